/*
 * Checks the bookmark rules that work on plain values: reordering, the neighbour after a removal,
 * equality and saved form, the sample sets, the sentence for each addition outcome, and which tabs
 * stay listed beside the bookmarks. The tests build entries and tabs from short ids, call the rule
 * directly and mostly compare the resulting ids, so a failure prints a readable list. Nothing is
 * kept between tests, so they can run in any order.
 */
#include "app/bookmarks/BookmarkEntries.h"

#include <gtest/gtest.h>

#include <set>

namespace plenix::bookmarks {
namespace {

BookmarkFixture entry(const char* id, const char* address = nullptr)
{
    return {{id}, std::string("Title ") + id, address ? address : std::string("https://") + id + ".example/", {},
        nullptr};
}

// Keeps order and duplicates, so comparing the result checks positions as well as membership.
std::vector<std::string> idsOf(const std::vector<BookmarkFixture>& list)
{
    std::vector<std::string> ids;
    for (const auto& item : list)
        ids.push_back(item.id.rawValue);
    return ids;
}

// A nullopt address makes a tab that has no page to compare with a bookmark.
library::FrameNavigationFixture tab(const char* id, std::optional<std::string> address)
{
    return {{id}, id, id, std::nullopt, std::nullopt, {}, std::move(address)};
}

TEST(BookmarkOrdering, MovesTheFirstOccurrenceToTheIndexAndNeverClamps)
{
    const std::vector<BookmarkFixture> abc {entry("a"), entry("b"), entry("c")};
    struct Row {
        const char* rule;
        std::vector<BookmarkFixture> list;
        const char* id;
        // Signed, so that a row can ask for -1. The index is the place in the finished list: "a"
        // moved to 2 in a, b, c gives b, c, a.
        std::ptrdiff_t index;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows {
        {"index -1 is no move", abc, "a", -1, {"a", "b", "c"}},
        {"the count is no move", abc, "a", 3, {"a", "b", "c"}},
        {"an empty list stays empty", {}, "a", 0, {}},
        {"an unknown id changes nothing", abc, "z", 0, {"a", "b", "c"}},
        {"already there", abc, "b", 1, {"a", "b", "c"}},
        {"the last goes first", abc, "c", 0, {"c", "a", "b"}},
        {"the first goes last", abc, "a", 2, {"b", "c", "a"}},
        {"a repeated id moves its first occurrence", {entry("a"), entry("b"), entry("a", "https://other.example/")},
            "a", 1, {"b", "a", "a"}},
    };
    for (const auto& row : rows) {
        const auto moved = BookmarkOrdering::moving(row.list, {row.id}, row.index);
        EXPECT_EQ(idsOf(moved), row.expected) << row.rule;
        // The ids b, a, a can't show which "a" moved, so this row also checks the address. The
        // text must match the row's label exactly, or the check is skipped.
        if (std::string(row.rule) == "a repeated id moves its first occurrence") {
            EXPECT_EQ(moved[1].savedURL, "https://a.example/") << row.rule;
        }
    }
}

TEST(BookmarkOrdering, AOnePlaceMoveStopsAtTheEnds)
{
    const std::vector<BookmarkFixture> abc {entry("a"), entry("b"), entry("c")};
    using D = BookmarkMoveDirection;
    EXPECT_EQ(BookmarkOrdering::destination(D::earlier, {"a"}, abc), std::nullopt);
    EXPECT_EQ(BookmarkOrdering::destination(D::later, {"c"}, abc), std::nullopt);
    // "b" stands at 1, so one place earlier is 0 and one place later is 2.
    EXPECT_EQ(BookmarkOrdering::destination(D::earlier, {"b"}, abc), std::optional<std::size_t>(0));
    EXPECT_EQ(BookmarkOrdering::destination(D::later, {"b"}, abc), std::optional<std::size_t>(2));
    for (const auto direction : {D::earlier, D::later}) {
        // A lone entry is first and last at once, so neither direction has a destination.
        EXPECT_EQ(BookmarkOrdering::destination(direction, {"a"}, {entry("a")}), std::nullopt);
        EXPECT_EQ(BookmarkOrdering::destination(direction, {"z"}, abc), std::nullopt);
    }
    EXPECT_EQ(rawValue(D::earlier), "bookmark.move.earlier");
    EXPECT_EQ(rawValue(D::later), "bookmark.move.later");
}

TEST(BookmarkOrdering, TheNeighbourAfterARemovalIsTheEntryNowThereElseTheLast)
{
    // The lists are what is left once an entry went from `index`.
    const std::vector<BookmarkFixture> ab {entry("a"), entry("b")};
    // The index is where the removed entry stood. Taking x out of a, x, b leaves a, b with index
    // 1, and "b" has moved into that place.
    EXPECT_EQ(BookmarkOrdering::neighbourAfterRemoval(ab, 0), BookmarkFixture::ID {"a"});
    EXPECT_EQ(BookmarkOrdering::neighbourAfterRemoval(ab, 1), BookmarkFixture::ID {"b"});
    // Index 2 equals the size of the list, as after removing the last of three, so the answer
    // falls back to the last entry.
    EXPECT_EQ(BookmarkOrdering::neighbourAfterRemoval(ab, 2), BookmarkFixture::ID {"b"});
    EXPECT_EQ(BookmarkOrdering::neighbourAfterRemoval({}, 0), std::nullopt);
}

TEST(BookmarkFixture, EntriesWithDistinctHoldersDifferAndOnlyUuidIdsHaveASavedForm)
{
    const library::FrameIdentity frame;
    // Both artworks are made from the same arguments, so the entries below differ by the holder
    // they point to and not by what it contains.
    const auto one = SavedFrameArtwork::create(frame, "https://a.example/", std::nullopt);
    const auto two = SavedFrameArtwork::create(frame, "https://a.example/", std::nullopt);
    auto first = entry("a");
    auto second = entry("a");
    first.pageArtwork = one;
    second.pageArtwork = two;
    EXPECT_NE(first, second);
    second.pageArtwork = one;
    EXPECT_EQ(first, second);
    // Canonically equivalent titles are equal: "é" composed and decomposed.
    first.title = "Caf\xc3\xa9";
    // The bytes differ, C3 A9 against a plain e followed by CC 81, so equality can't be a byte
    // comparison of the titles.
    second.title = "Cafe\xcc\x81";
    EXPECT_EQ(first, second);

    EXPECT_FALSE(entry("harbor").savedForm());
    const auto lower = entry("6f9619ff-8b86-d011-b42d-00c04fc964ff").savedForm();
    ASSERT_TRUE(lower);
    // The id comes back in upper case, while the address keeps the lower case it was given.
    EXPECT_EQ(lower->id.text(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(lower->address, "https://6f9619ff-8b86-d011-b42d-00c04fc964ff.example/");
}

TEST(BookmarkFixtureSet, FourExactNamesChooseTheSamples)
{
    EXPECT_EQ(bookmarkFixtureSet("compact"), BookmarkFixtureSet::compact);
    EXPECT_EQ(bookmarkFixtureSet("overflow"), BookmarkFixtureSet::overflow);
    // Matching is case-sensitive, and an empty name gives no set at all instead of the empty set.
    EXPECT_EQ(bookmarkFixtureSet("Compact"), std::nullopt);
    EXPECT_EQ(bookmarkFixtureSet(""), std::nullopt);
    EXPECT_EQ(entries(BookmarkFixtureSet::compact).size(), 3u);
    EXPECT_EQ(idsOf(entries(BookmarkFixtureSet::single)),
        std::vector<std::string> {entries(BookmarkFixtureSet::compact)[0].id.rawValue});
    EXPECT_TRUE(entries(BookmarkFixtureSet::empty).empty());
    const auto overflow = entries(BookmarkFixtureSet::overflow);
    ASSERT_EQ(overflow.size(), 10u);
    // Sets drop duplicates, so a size of 10 further down proves that the ten samples have distinct
    // ids and distinct addresses.
    std::set<std::string> ids, addresses;
    for (const auto& item : overflow) {
        ids.insert(item.id.rawValue);
        addresses.insert(item.savedURL);
        // Sample ids are not UUIDs and so have no saved form, yet their addresses must be ones a
        // saved bookmark accepts.
        EXPECT_FALSE(item.savedForm()) << item.id.rawValue;
        EXPECT_TRUE(library::SavedBookmark::accepts(item.savedURL)) << item.savedURL;
    }
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(addresses.size(), 10u);
}

TEST(BookmarkAddition, EachOutcomeHasItsSentence)
{
    EXPECT_EQ((BookmarkAddition {BookmarkAddition::Added {entry("a")}}).message(), "Bookmarked Title a");
    auto untitled = entry("a");
    untitled.title.clear();
    // An empty title is not replaced by the address, so the sentence ends in a space.
    EXPECT_EQ((BookmarkAddition {BookmarkAddition::Added {untitled}}).message(), "Bookmarked ");
    EXPECT_EQ((BookmarkAddition {BookmarkAddition::Duplicate {entry("a")}}).message(), "Already bookmarked");
    EXPECT_EQ((BookmarkAddition {BookmarkAddition::Full {0}}).message(), "Bookmarks are full (0)");
    EXPECT_EQ((BookmarkAddition {BookmarkAddition::Full {10}}).message(), "Bookmarks are full (10)");
    EXPECT_EQ((BookmarkAddition {BookmarkAddition::Unavailable {}}).message(), "Only webpages can be bookmarked");
}

TEST(BookmarkTabVisibility, BookmarkedTabsLeaveTheRailUnlessRetainedOrKept)
{
    const std::vector<BookmarkFixture> dock {entry("a", "https://a.example/page")};
    // "slash" differs from the bookmarked address by its final slash alone and still counts as
    // another page.
    const std::vector<library::FrameNavigationFixture> tabs {tab("saved", "https://a.example/page"),
        tab("slash", "https://a.example/page/"), tab("blank", std::nullopt), tab("other", "https://b.example/")};
    int asked = 0;
    const auto keepNone = [&](const library::FrameNavigationFixture&) {
        ++asked;
        return false;
    };
    const auto listed = [](const std::vector<library::FrameNavigationFixture>& list) {
        std::vector<std::string> ids;
        for (const auto& item : list)
            ids.push_back(item.id.rawValue);
        return ids;
    };
    EXPECT_EQ(listed(BookmarkTabVisibility::entries(tabs, dock, std::nullopt, keepNone)),
        (std::vector<std::string> {"slash", "blank", "other"}));
    EXPECT_EQ(asked, 1) << "asked only for the tab otherwise left out";
    EXPECT_EQ(listed(
                  BookmarkTabVisibility::entries(tabs, dock, library::FrameNavigationFixture::ID {"saved"}, keepNone))
                  .size(),
        4u);
    EXPECT_EQ(listed(BookmarkTabVisibility::entries(tabs, dock, std::nullopt, [](const auto&) { return true; })).size(),
        4u);
    // Reset because the earlier call has already counted one question. With no bookmarks no tab
    // would be left out, so the callback must not run.
    asked = 0;
    EXPECT_EQ(listed(BookmarkTabVisibility::entries(tabs, {}, std::nullopt, keepNone)).size(), 4u);
    EXPECT_EQ(asked, 0);
}

} // namespace
} // namespace plenix::bookmarks
