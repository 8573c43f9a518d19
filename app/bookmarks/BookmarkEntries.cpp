/*
 * Builds the sample bookmark lists and holds the pure rules by which lists are reordered and tabs
 * are hidden. Both sample lists grow from one table of three sites, are made on first use and then
 * handed out by reference. The ordering functions never touch the list they are given: they answer
 * with a new list, an index or an id, and the caller applies it. Titles and addresses are compared
 * through platform::composedText on both sides, while ids are compared as they stand.
 */
#include "app/bookmarks/BookmarkEntries.h"

#include "platform/TextFolding.h"

#include <algorithm>
#include <unordered_set>

namespace plenix::bookmarks {

namespace {

using Kind = library::FrameNavigationArtworkKind;

struct Site {
    const char* word;
    const char* title;
    const char* address;
    Kind artwork;
};

const Site sites[] = {
    {"harbor", "Harbor", "https://harbor.example/", Kind {Kind::ChatSample {}}},
    {"meadow", "Meadow", "https://meadow.example/", Kind {Kind::TrackerSample {}}},
    {"lantern", "Lantern", "https://lantern.example/", Kind {Kind::Unavailable {}}},
};

BookmarkFixture example(const Site& site)
{
    // The site's word serves as the id, which is what keeps samples out of the saved list:
    // savedForm finds no UUID in it.
    return {{site.word}, site.title, site.address, site.artwork, nullptr};
}

} // namespace

std::optional<library::SavedBookmark> BookmarkFixture::savedForm() const
{
    const auto uuid = library::Uuid::parse(id.rawValue);
    if (!uuid)
        return std::nullopt;
    // The record takes the address before the title, the reverse of the order in which the entry
    // declares these two strings.
    return library::SavedBookmark {*uuid, savedURL, title};
}

const std::vector<BookmarkFixture>& BookmarkFixture::examples()
{
    static const std::vector<BookmarkFixture> made {example(sites[0]), example(sites[1]), example(sites[2])};
    return made;
}

const std::vector<BookmarkFixture>& BookmarkFixture::overflow()
{
    static const std::vector<BookmarkFixture> made = [] {
        struct Topic {
            std::size_t site;
            const char* word;
            const char* title;
        };
        // The first number of each topic is an index into `sites`, so it must stay below three.
        const Topic topics[] = {{0, "tides", "Tides"}, {1, "clover", "Clover"}, {2, "wicks", "Wicks"},
            {0, "ferries", "Ferries"}, {1, "hedges", "Hedges"}, {2, "glass", "Glass"}, {1, "hay", "Hay bales"}};
        // Starts from a copy of the three samples, so the finished list has 3 + 7 = 10 entries.
        // The topic {0, "tides", "Tides"} becomes id "harbor-tides" with the title "Harbor —
        // Tides"; its address is the site's with the word appended, which relies on the site
        // addresses ending in a slash.
        std::vector<BookmarkFixture> list = examples();
        for (const auto& topic : topics) {
            const Site& site = sites[topic.site];
            list.push_back(
                {{std::string(site.word) + "-" + topic.word}, std::string(site.title) + " \u2014 " + topic.title,
                    std::string(site.address) + topic.word, site.artwork, nullptr});
        }
        return list;
    }();
    return made;
}

bool operator==(const BookmarkFixture& a, const BookmarkFixture& b)
{
    // The ids are compared first, so entries with different ids are told apart without composing
    // four strings.
    return a.id == b.id && platform::composedText(a.title) == platform::composedText(b.title)
        && platform::composedText(a.savedURL) == platform::composedText(b.savedURL) && a.artwork == b.artwork
        && a.pageArtwork == b.pageArtwork;
}

std::optional<BookmarkFixtureSet> bookmarkFixtureSet(std::string_view rawValue)
{
    if (rawValue == "compact")
        return BookmarkFixtureSet::compact;
    if (rawValue == "single")
        return BookmarkFixtureSet::single;
    if (rawValue == "empty")
        return BookmarkFixtureSet::empty;
    if (rawValue == "overflow")
        return BookmarkFixtureSet::overflow;
    return std::nullopt;
}

std::vector<BookmarkFixture> entries(BookmarkFixtureSet set)
{
    switch (set) {
    case BookmarkFixtureSet::compact:
        return BookmarkFixture::examples();
    case BookmarkFixtureSet::single:
        return {BookmarkFixture::examples().front()};
    case BookmarkFixtureSet::empty:
        return {};
    case BookmarkFixtureSet::overflow:
        return BookmarkFixture::overflow();
    }
    // Reached only by a value outside the four enumerators; the switch has no default.
    return {};
}

std::string BookmarkAddition::message() const
{
    // One overload for each alternative of the variant: std::visit does not compile if an
    // alternative is added without a sentence here.
    struct Message {
        std::string operator()(const Added& added) const { return "Bookmarked " + added.entry.title; }
        std::string operator()(const Duplicate&) const { return "Already bookmarked"; }
        std::string operator()(const Full& full) const
        {
            return "Bookmarks are full (" + std::to_string(full.limit) + ")";
        }
        std::string operator()(const Unavailable&) const { return "Only webpages can be bookmarked"; }
    };
    return std::visit(Message {}, value);
}

std::string_view rawValue(BookmarkMoveDirection direction)
{
    switch (direction) {
    case BookmarkMoveDirection::earlier:
        return "bookmark.move.earlier";
    case BookmarkMoveDirection::later:
        return "bookmark.move.later";
    }
    return {};
}

namespace BookmarkOrdering {

std::vector<BookmarkFixture> moving(const std::vector<BookmarkFixture>& entries, const BookmarkFixture::ID& id,
    std::ptrdiff_t index)
{
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(entries.size()))
        return entries;
    const auto found = std::ranges::find(entries, id, &BookmarkFixture::id);
    if (found == entries.end() || found - entries.begin() == index)
        return entries;
    std::vector<BookmarkFixture> moved = entries;
    // `index` is the place in the finished list, so the entry is taken out before it is put in.
    // Moving a to 2 in [a, b, c, d] leaves [b, c, d] and then gives [b, c, a, d]. The largest
    // index allowed, 3, is then the end of the shortened list and still a valid place to insert.
    BookmarkFixture entry = std::move(moved[found - entries.begin()]);
    moved.erase(moved.begin() + (found - entries.begin()));
    moved.insert(moved.begin() + index, std::move(entry));
    return moved;
}

std::optional<std::size_t> destination(BookmarkMoveDirection direction, const BookmarkFixture::ID& id,
    const std::vector<BookmarkFixture>& entries)
{
    const auto found = std::ranges::find(entries, id, &BookmarkFixture::id);
    if (found == entries.end())
        return std::nullopt;
    const std::ptrdiff_t position = found - entries.begin();
    // Signed arithmetic lets a step before the first entry become -1, which the range check
    // refuses, instead of wrapping to a huge index.
    const std::ptrdiff_t candidate = direction == BookmarkMoveDirection::earlier ? position - 1 : position + 1;
    if (candidate < 0 || candidate >= static_cast<std::ptrdiff_t>(entries.size()))
        return std::nullopt;
    return static_cast<std::size_t>(candidate);
}

std::optional<BookmarkFixture::ID> neighbourAfterRemoval(const std::vector<BookmarkFixture>& left, std::size_t index)
{
    if (left.empty())
        return std::nullopt;
    // `left` is the list after the removal. Taking index 2 from three entries leaves two, and
    // min(2, 1) picks the new last one. The empty check has to come first, since size() - 1 would
    // wrap.
    return left[std::min(index, left.size() - 1)].id;
}

} // namespace BookmarkOrdering

namespace BookmarkTabVisibility {

std::vector<library::FrameNavigationFixture> entries(const std::vector<library::FrameNavigationFixture>& tabs,
    const std::vector<BookmarkFixture>& bookmarks, const std::optional<library::FrameNavigationFixture::ID>& retain,
    const std::function<bool(const library::FrameNavigationFixture&)>& keep)
{
    // Composed once per bookmark, so each tab costs one lookup instead of a walk over the
    // bookmarks.
    std::unordered_set<std::string> saved;
    for (const auto& bookmark : bookmarks)
        saved.insert(platform::composedText(bookmark.savedURL));
    std::vector<library::FrameNavigationFixture> listed;
    for (const auto& tab : tabs) {
        // The order matters: the address is dereferenced only after the test that it exists, and
        // `keep` comes last so that it is asked only about tabs that would be hidden. An empty
        // `keep` counts as no.
        const bool kept = (retain && *retain == tab.id) || !tab.webpageURL || saved.empty()
            || !saved.contains(platform::composedText(*tab.webpageURL)) || (keep && keep(tab));
        if (kept)
            listed.push_back(tab);
    }
    return listed;
}

} // namespace BookmarkTabVisibility

} // namespace plenix::bookmarks
