/*
 * Builds fixed lists of tab entries and hands them out by set. Small helpers turn two sample
 * services and a roadmap picture into entries, Lists arranges these into one vector per list, and
 * a single static Lists holds them for the rest of the run. Callers get spans into that storage,
 * so nothing is copied per request and the vectors must not change once built. A separate name
 * table converts between a set and its text.
 */
#include "app/library/session/FrameNavigationFixtureSets.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace plenix::library {

namespace {

using Set = FrameNavigationFixtureSet;
using Artwork = FrameNavigationArtworkKind;

// Read in both directions, so a set without a row cannot be reached by text and gets an empty name
// back. The count must grow with the rows: too many rows do not compile, and too few leave a pair
// with an empty name that would match empty text.
constexpr std::array<std::pair<std::string_view, Set>, 6> names {{{"compact", Set::compact}, {"single", Set::single},
    {"overflow", Set::overflow}, {"empty", Set::empty}, {"preview", Set::preview}, {"bookmarking", Set::bookmarking}}};

// The two sample services: a chat service and an issue tracker.
struct Service {
    std::string_view name;
    std::string_view home; // ends with "/"
    Artwork artwork;
};
const Service chat {"Parlor", "https://parlor.example/", {Artwork::ChatSample {}}};
const Service tracker {"Ledger", "https://ledger.example/", {Artwork::TrackerSample {}}};
constexpr std::string_view bookmarkingSite = "https://pages.example";

// Makes an entry with no saved frame behind it, so savedID stays empty.
FrameNavigationFixture entry(std::string id, std::string title, std::uint32_t slot, Artwork artwork,
    std::optional<std::string> address)
{
    // Copied before the title is moved below; the tab title and the bookmark title of such an
    // entry are equal.
    auto bookmarkTitle = title;
    return FrameNavigationFixture {FrameNavigationFixture::ID {std::move(id)}, std::move(title),
        std::move(bookmarkTitle), slot, std::nullopt, std::move(artwork), std::move(address)};
}

// Changes ASCII letters only and ignores the locale, so the IDs built from it come out the same on
// every machine.
std::string lowered(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

FrameNavigationFixture home(const Service& service, std::uint32_t slot)
{
    return entry(lowered(service.name), std::string(service.name), slot, service.artwork, std::string(service.home));
}

// Relies on the service's home ending with a slash, since the word is appended directly. For the
// chat service, word "design" and topic "Design", the ID is "parlor.design", the title "Parlor —
// Design", and the address is the home followed by "design".
FrameNavigationFixture page(const Service& service, std::string_view word, std::string_view topic, std::uint32_t slot)
{
    return entry(lowered(service.name) + "." + std::string(word),
        std::string(service.name) + " — " + std::string(topic), slot, service.artwork,
        std::string(service.home) + std::string(word));
}

FrameNavigationFixture roadmap(std::string id, std::string title, std::uint32_t slot)
{
    return entry(std::move(id), std::move(title), slot, {Artwork::Roadmap {}}, std::nullopt);
}

// One row yields three entries: a chat page, a tracker page and a roadmap.
struct Extra {
    std::string_view chatWord, chatTopic, trackerWord, trackerTopic, roadmapID, roadmapTitle;
};
constexpr std::array<Extra, 7> extras {{
    {"design", "Design", "planning", "Planning", "roadmap.release", "Release roadmap"},
    {"engineering", "Engineering", "backlog", "Backlog", "roadmap.product", "Product roadmap"},
    {"research", "Research", "triage", "Triage", "roadmap.mobile", "Mobile roadmap"},
    {"launch", "Launch", "current", "Current cycle", "roadmap.desktop", "Desktop roadmap"},
    {"feedback", "Feedback", "next", "Next cycle", "roadmap.platform", "Platform roadmap"},
    {"support", "Support", "quality", "Quality", "roadmap.research", "Research roadmap"},
    {"team", "Team", "archive", "Completed work", "roadmap.next", "Next quarter roadmap"},
}};

struct Lists {
    std::vector<FrameNavigationFixture> compact, alternateCompact, overflow, alternateOverflow, single, previewExamples,
        bookmarking;

    Lists()
    {
        const auto chatHome = home(chat, 0);
        const auto trackerHome = home(tracker, 1);
        const auto roadmapEntry = roadmap("roadmap", "Roadmap image", 2);
        compact = {chatHome, trackerHome, roadmapEntry};
        // The entries keep their slots when reordered, so this list runs through slots 1, 2, 0.
        alternateCompact = {trackerHome, roadmapEntry, chatHome};

        std::vector<FrameNavigationFixture> more;
        // Slots 0 to 2 belong to the compact entries. The first row of extras takes 3, 4 and 5,
        // and the seventh ends at 23, so the overflow lists hold 24 entries with distinct slots.
        std::uint32_t slot = 3;
        for (const auto& extra : extras) {
            more.push_back(page(chat, extra.chatWord, extra.chatTopic, slot++));
            more.push_back(page(tracker, extra.trackerWord, extra.trackerTopic, slot++));
            more.push_back(roadmap(std::string(extra.roadmapID), std::string(extra.roadmapTitle), slot++));
        }
        overflow = compact;
        overflow.insert(overflow.end(), more.begin(), more.end());
        // Only the first three entries differ in order from the plain overflow list; the 21 added
        // ones follow in the same order.
        alternateOverflow = alternateCompact;
        alternateOverflow.insert(alternateOverflow.end(), more.begin(), more.end());

        single = {chatHome};
        // The long roadmap title stands under the same ID and slot as the usual roadmap entry.
        previewExamples = {chatHome, trackerHome,
            roadmap("roadmap",
                "Roadmap — A detailed plan for the next release across navigation, browsing, and all the little "
                "details",
                2)};

        // Pages count from 1 but slots from 0: "Page 1" has slot 0 and the chat picture, "Page 2"
        // slot 1 and the tracker picture, up to "Page 12" in slot 11.
        for (std::uint32_t n = 1; n <= 12; ++n) {
            const auto number = std::to_string(n);
            bookmarking.push_back(entry("bookmark-page-" + number, "Page " + number, n - 1,
                n % 2 == 1 ? Artwork {Artwork::ChatSample {}} : Artwork {Artwork::TrackerSample {}},
                std::string(bookmarkingSite) + "/page/" + number));
        }
        // The thirteenth entry is the only one in this list without an address.
        bookmarking.push_back(roadmapEntry);
    }
};

// Built once, on first use; thread-safe as a function-local static.
const Lists& lists()
{
    static const Lists built;
    return built;
}

} // namespace

// The match is exact and case-sensitive: "compact" is found, "Compact" is not.
std::optional<FrameNavigationFixtureSet> frameNavigationFixtureSet(std::string_view rawValue)
{
    for (const auto& [name, set] : names)
        if (name == rawValue)
            return set;
    return std::nullopt;
}

std::string_view rawValue(FrameNavigationFixtureSet set)
{
    for (const auto& [name, named] : names)
        if (named == set)
            return name;
    return {};
}

std::span<const FrameNavigationFixture> entries(FrameNavigationFixtureSet set, const Identity<PlenixTag>& plenix)
{
    const bool alternate = (plenix.rawValue.bytes()[0] & 1) != 0;
    const auto& all = lists();
    switch (set) {
    case Set::compact:
        // Both arms are lvalues of the same type, so the conditional copies nothing and the span
        // refers to the static list. A copy made here would be gone before the caller read it.
        return alternate ? all.alternateCompact : all.compact;
    case Set::single:
        return all.single;
    case Set::overflow:
        return alternate ? all.alternateOverflow : all.overflow;
    case Set::empty:
        return {};
    case Set::preview:
        return all.previewExamples;
    case Set::bookmarking:
        return all.bookmarking;
    }
    // A value outside the cases above gives an empty span, just as the empty set does.
    return {};
}

} // namespace plenix::library
