/*
 * Tests how FrameHistory::reconcileWebHistory merges a web engine's back and forward list, with
 * its current index, into the saved history of a frame. The fixture's report and delta run the
 * call on a copy, adopt the copy only when a delta comes back, and then check it with
 * brokenInvariant. Three outcomes are told apart: an error, a success without a delta, and a delta
 * naming the written, removed and created entries. Adopted state carries over from one call to the
 * next, so the order of reports inside a test matters.
 */
#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/HistoryAddresses.h"

#include "NavigationTesting.h"

#include <gtest/gtest.h>

namespace plenix::library::testing {
namespace {

// Groups the optional arguments of a reconciliation so that a test names only the one it sets; a
// default WebReport passes none of the four.
struct WebReport {
    std::optional<std::string> initialAddress;
    std::optional<EntryId> destination;
    std::optional<bool> reloadable;
    std::optional<HistoryEntry> acquiredPDF;
};

class NavigationWebHistory : public ::testing::Test {
protected:
    // Reconciles a copy, adopted only when a delta comes back, as the session does.
    FrameHistory::Reconciled report(const std::vector<EngineHistoryEntry>& items, std::int64_t currentIndex,
        const WebReport& extra = {})
    {
        // Each item gets identities, known or not, so no report through this overload lacks them;
        // a test about missing identities passes its own map to the other one.
        return report(items, currentIndex, identitiesFor(items), extra);
    }

    FrameHistory::Reconciled report(const std::vector<EngineHistoryEntry>& items, std::int64_t currentIndex,
        const Identities& identities, const WebReport& extra = {})
    {
        FrameHistory copy = history;
        auto result = copy.reconcileWebHistory(items, currentIndex, frame, identities, extra.initialAddress,
            extra.destination, extra.reloadable, extra.acquiredPDF);
        // The outer value is false for an error, the inner one for a report without a delta. In
        // both cases the copy is dropped and history stays as it was.
        if (result && *result) {
            history = std::move(copy);
            EXPECT_EQ(brokenInvariant(history), "");
        }
        return result;
    }

    // For reports that must yield a delta. The expectation records a failure without stopping, so
    // the empty HistoryDelta keeps the return from dereferencing a missing value.
    HistoryDelta delta(const std::vector<EngineHistoryEntry>& items, std::int64_t currentIndex,
        const WebReport& extra = {})
    {
        auto result = report(items, currentIndex, extra);
        EXPECT_TRUE(result.has_value() && result->has_value());
        return result && *result ? **result : HistoryDelta {};
    }

    // Needs a history whose current is set, since the optional is dereferenced unchecked.
    const HistoryEntry& currentEntry() const { return history.entries.at(*history.current); }

    // Three pages visited one after the other in one engine page (ids 1 to 3).
    void visitThree()
    {
        // The list grows by one item per report with the index on the newest, so each call appends
        // one entry. Afterwards engine ids 1, 2 and 3 map to order[0], order[1] and order[2], and
        // the last is current.
        delta({item(1, "https://a.test/", "A")}, 0);
        delta({item(1, "https://a.test/", "A"), item(2, "https://b.test/", "B")}, 1);
        delta({item(1, "https://a.test/", "A"), item(2, "https://b.test/", "B"), item(3, "https://c.test/", "C")}, 2);
        ASSERT_EQ(addresses(history),
            (std::vector<std::string> {"https://a.test/", "https://b.test/", "https://c.test/"}));
    }

    const Identity<FrameTag> frame;
    FrameHistory history;
};

// Follows what a delta writes as the list grows: a new entry, then only the second of two, then a
// retitled one, then nothing.
TEST_F(NavigationWebHistory, GrowsWithEachNewNavigation)
{
    auto first = delta({item(1, "https://a.test/", "A")}, 0);
    ASSERT_EQ(history.order.size(), 1u);
    EXPECT_EQ(first.created, std::unordered_set<EntryId> {history.order[0]});
    EXPECT_EQ(currentEntry().title, "A");
    EXPECT_EQ(currentEntry().frame, frame);
    EXPECT_EQ(currentEntry().restoration, ViewerRestoration::none());

    const auto a = history.order[0];
    auto second = delta({item(1, "https://a.test/", "A"), item(2, "https://b.test/", "B")}, 1);
    EXPECT_EQ(history.order.size(), 2u);
    EXPECT_EQ(history.order[0], a);
    EXPECT_EQ(idsOf(second.entries), std::vector<EntryId> {history.order[1]}) << "an unchanged entry is not written";
    EXPECT_TRUE(second.removed.empty());
    EXPECT_EQ(history.engine.at(2), history.order[1]);

    // The same engine id with another title updates its entry in place, so the entry is written
    // but not listed as created.
    auto titled = delta({item(1, "https://a.test/", "A"), item(2, "https://b.test/", "B, titled")}, 1);
    EXPECT_EQ(idsOf(titled.entries), std::vector<EntryId> {history.order[1]});
    EXPECT_TRUE(titled.created.empty());

    // An identical report still returns a delta, only an empty one; delta would fail the test if
    // none came back.
    auto same = delta({item(1, "https://a.test/", "A"), item(2, "https://b.test/", "B, titled")}, 1);
    EXPECT_TRUE(same.entries.empty() && same.removed.empty() && same.created.empty());
}

TEST_F(NavigationWebHistory, NewNavigationAfterGoingBackCutsTheForwardEntries)
{
    visitThree();
    const auto [a, b, c] = std::tuple {history.order[0], history.order[1], history.order[2]};
    // With index 0, items 2 and 3 are the forward list. They arrive without titles, and nothing is
    // cut, because a user who went back can still go forward.
    auto backTwo = delta({item(1, "https://a.test/", "A"), item(2, "https://b.test/"), item(3, "https://c.test/")}, 0);
    EXPECT_EQ(history.current, a);
    EXPECT_EQ(history.order.size(), 3u) << "the forward list is never reconciled";
    EXPECT_TRUE(backTwo.removed.empty());
    EXPECT_EQ(history.engine.at(3), c) << "forward items keep their mapping";

    // The engine has dropped 2 and 3 and put 4 at index 1. The order goes from [a, b, c] to [a,
    // d], and the engine mappings of b and c go with their entries.
    auto fresh = delta({item(1, "https://a.test/", "A"), item(4, "https://d.test/", "D")}, 1);
    ASSERT_EQ(history.order.size(), 2u);
    const auto d = history.order[1];
    EXPECT_EQ(history.current, d);
    // Compared as sets, so the test does not depend on the order in which the removed ids are
    // listed.
    EXPECT_EQ(std::unordered_set<EntryId>(fresh.removed.begin(), fresh.removed.end()),
        (std::unordered_set<EntryId> {b, c}));
    EXPECT_EQ(fresh.created, std::unordered_set<EntryId> {d});
    EXPECT_EQ(idsOf(fresh.entries), std::vector<EntryId> {d});
    EXPECT_FALSE(history.engine.contains(2));
    EXPECT_FALSE(history.engine.contains(3));
}

TEST_F(NavigationWebHistory, KeepsAtMost128EntriesDroppingTheOldest)
{
    std::vector<HistoryEntry> stored;
    // The history starts exactly full, with orders 0 to 127, so a single addition must push one
    // entry out.
    for (std::int64_t i = 0; i < 128; ++i)
        stored.push_back(webEntry(frame, "https://a.test/" + std::to_string(i), i));
    history = FrameHistory(stored, stored.back().id);

    // A new page created at the newest entry, then a navigation from it.
    auto result = delta({item(1, "https://a.test/127"), item(2, "https://new.test/")}, 1,
        WebReport {.initialAddress = "https://a.test/127"});
    ASSERT_EQ(history.order.size(), 128u);
    // Item 1 matches the initial address and takes stored[127]; item 2 is appended and makes 129.
    // Dropping stored[0] brings the count back to 128 and moves each stored entry down by one.
    EXPECT_EQ(history.order.front(), stored[1].id);
    EXPECT_EQ(history.order[126], stored[127].id);
    EXPECT_EQ(result.removed, std::vector<EntryId> {stored[0].id});
    // 127 kept entries have a new number and one entry is new, which makes 128 written.
    EXPECT_EQ(result.entries.size(), 128u) << "every remaining entry is renumbered";
    EXPECT_EQ(result.created.size(), 1u);
    EXPECT_EQ(history.entries.at(stored[1].id).order, 0);
}

TEST_F(NavigationWebHistory, NewPageAtTheInitialAddressReusesTheCurrentEntry)
{
    const auto saved = webEntry(frame, "https://saved.test/", 0, "Saved");
    const auto older = webEntry(frame, "https://older.test/", 0, "Older");
    // The copy keeps the id and takes order 1, because older already holds 0 and the stored number
    // must match the position.
    auto current = saved;
    current.order = 1;
    const FrameHistory stored({older, current}, current.id);

    history = stored;
    // The initial address equals the item's address, so engine id 40 is tied to the current entry.
    // Title and address agree with what is saved, which leaves nothing to write.
    auto reused =
        delta({item(40, "https://saved.test/", "Saved")}, 0, WebReport {.initialAddress = "https://saved.test/"});
    EXPECT_EQ(history.order, stored.order);
    EXPECT_TRUE(reused.created.empty());
    EXPECT_TRUE(reused.entries.empty());
    EXPECT_EQ(history.engine.at(40), current.id);

    // Another initial address (or none) makes the item a new navigation after the current entry.
    for (const auto& initial : {std::optional<std::string> {"https://other.test/"}, std::optional<std::string> {}}) {
        // Each round needs the two stored entries again, as the round before may have appended
        // one. The item then becomes a third entry even though its address equals that of the
        // current one.
        history = stored;
        auto appended = delta({item(40, "https://saved.test/", "Saved")}, 0, WebReport {.initialAddress = initial});
        EXPECT_EQ(history.order.size(), 3u);
        EXPECT_EQ(appended.created.size(), 1u);
    }
}

TEST_F(NavigationWebHistory, TraversalLandsOnItsDestination)
{
    visitThree();
    const auto a = history.order[0];
    const auto c = history.order[2];
    // The page went away; a new page restores the frame and is sent back to the oldest entry.
    history.engine.clear();
    // The two maps are inverses of each other, so they are cleared together; clearing just one
    // would break the invariant that report checks.
    history.engineEntries.clear();
    // The destination picks the entry by id: a becomes current, b and c stay, and only a is
    // written because its title changed.
    auto landed = delta({item(70, "https://a.test/", "A again")}, 0, WebReport {.destination = a});
    EXPECT_EQ(history.current, a);
    EXPECT_EQ(history.order.size(), 3u);
    EXPECT_EQ(idsOf(landed.entries), std::vector<EntryId> {a});
    EXPECT_EQ(history.engine, (std::unordered_map<std::int64_t, EntryId> {{70, a}}));

    // A destination that was mapped to another engine entry moves to the current item.
    auto moved = delta({item(70, "https://a.test/", "A again"), item(71, "https://c.test/", "C")}, 1,
        WebReport {.destination = c});
    EXPECT_EQ(history.current, c);
    // Engine id 71 has no mapping before this report, so the destination is what ties it to c and
    // nothing has to be created.
    EXPECT_TRUE(moved.created.empty());
    EXPECT_EQ(history.engine.at(71), c);
}

TEST_F(NavigationWebHistory, UnheldDestinationBehavesAsNone)
{
    visitThree();
    const auto before = history;
    const std::vector<EngineHistoryEntry> items {item(1, "https://a.test/", "A"), item(2, "https://b.test/", "B"),
        item(5, "https://e.test/")};
    // Both runs share one set of identities. Item 5 becomes a new entry, and separately drawn
    // identities would make the two results differ even when the behavior is the same.
    const auto identities = identitiesFor(items);

    FrameHistory withDestination = before;
    FrameHistory without = before;
    // EntryId {} is an id that no entry of the history holds, in contrast to the run below, which
    // passes no destination at all.
    const auto one = withDestination.reconcileWebHistory(items, 2, frame, identities, std::nullopt, EntryId {},
        std::nullopt, std::nullopt);
    const auto two = without.reconcileWebHistory(items, 2, frame, identities, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt);
    ASSERT_TRUE(one.has_value() && two.has_value());
    EXPECT_EQ(*one, *two);
    EXPECT_EQ(withDestination, without);
}

TEST_F(NavigationWebHistory, ReportsThatChangeNothing)
{
    visitThree();
    const auto before = history;
    std::vector<EngineHistoryEntry> tooMany;
    // 129 items are one more than the 128 entries a history keeps.
    for (std::int64_t i = 0; i < 129; ++i)
        tooMany.push_back(item(i + 1, "https://a.test/" + std::to_string(i)));
    const std::vector<EngineHistoryEntry> three {item(1, "https://a.test/"), item(2, "https://b.test/"),
        item(3, "https://c.test/")};
    const std::vector<EngineHistoryEntry> emptyCurrent {item(1, "https://a.test/"), item(9, "about:blank")};
    const std::vector<EngineHistoryEntry> onlyEmpty {item(9, "about:blank")};
    // Item 8 is not mapped yet, and its row below supplies identities for item 1 alone, so there
    // is no id for the entry it would need.
    const std::vector<EngineHistoryEntry> unknownNew {item(1, "https://a.test/"), item(8, "https://new.test/")};

    struct Row {
        const char* name;
        std::vector<EngineHistoryEntry> items;
        std::int64_t currentIndex;
        Identities identities;
    };
    const std::vector<Row> rows {
        {"129 items", tooMany, 0, identitiesFor(tooMany)},
        {"index -1", three, -1, identitiesFor(three)},
        {"index past the end", three, 3, identitiesFor(three)},
        {"current item is the empty page", emptyCurrent, 1, identitiesFor(emptyCurrent)},
        {"only the empty page", onlyEmpty, 0, identitiesFor(onlyEmpty)},
        {"new item without identities", unknownNew, 1, identitiesFor({1})},
    };
    for (const auto& row : rows) {
        const auto result = report(row.items, row.currentIndex, row.identities);
        // Each row must be a success without a delta, not an error. The assertion also guards the
        // dereference on the next line.
        ASSERT_TRUE(result.has_value()) << row.name;
        EXPECT_FALSE(result->has_value()) << row.name;
        EXPECT_EQ(history, before) << row.name;
    }
}

TEST_F(NavigationWebHistory, RefusesAnOverlongAddressOnlyWhereItIsProcessed)
{
    visitThree();
    const std::string prefix = "https://long.test/";
    // The prefix has 18 characters, so 16,367 fillers give 16,385 in total, one over the limit,
    // and 16,366 give exactly 16,384, the longest address accepted.
    const std::string overlong = prefix + std::string(16'385 - prefix.size(), 'x');
    const std::string longest = prefix + std::string(16'384 - prefix.size(), 'x');

    const auto refused =
        report({item(1, "https://a.test/"), item(2, "https://b.test/"), item(3, "https://c.test/"), item(9, overlong)},
            3);
    // Unlike the reports that change nothing, this one is an error. report drops its copy, so the
    // three visited pages are still in place for the next calls.
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "The history address cannot be saved.");

    // An old item before the mapped one is not processed again.
    const auto skipped = report({item(8, overlong), item(2, "https://b.test/"), item(3, "https://c.test/")}, 2);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_TRUE(skipped->has_value());

    // Item 3 is already mapped and item 10 comes after it as the current item, so the address of
    // exactly 16,384 characters does get processed and saved.
    const auto accepted = report({item(3, "https://c.test/"), item(10, longest)}, 1);
    ASSERT_TRUE(accepted.has_value());
    ASSERT_TRUE(accepted->has_value());
    EXPECT_EQ(currentEntry().content, FrameContent::webpage(longest));
}

TEST_F(NavigationWebHistory, ReloadableMarksTheCurrentEntry)
{
    visitThree();
    // Index 2 makes the third entry current, so it alone takes the false; the second keeps no
    // value.
    delta({item(1, "https://a.test/"), item(2, "https://b.test/"), item(3, "https://c.test/")}, 2,
        WebReport {.reloadable = false});
    EXPECT_EQ(currentEntry().reloadable, std::optional<bool>(false));
    EXPECT_EQ(history.entries.at(history.order[1]).reloadable, std::nullopt);
    // Now the second entry is current and takes the true. The third keeps the false from the
    // earlier report, so the mark is stored per entry.
    delta({item(1, "https://a.test/"), item(2, "https://b.test/"), item(3, "https://c.test/")}, 1,
        WebReport {.reloadable = true});
    EXPECT_EQ(currentEntry().reloadable, std::optional<bool>(true));
    EXPECT_EQ(history.entries.at(history.order[2]).reloadable, std::optional<bool>(false));
}

TEST_F(NavigationWebHistory, AnAcquiredPDFBecomesTheCurrentEntry)
{
    const std::vector<EngineHistoryEntry> items {item(1, "https://a.test/"), item(2, "https://a.test/doc.pdf", "doc")};
    delta(items, 1);
    const auto pageEntry = currentEntry();

    // Copying the page's entry keeps its id, which is how the acquired PDF is recognized as
    // belonging to the current entry.
    auto pdf = pageEntry;
    MediaSource source {.asset = {},
        .kind = MediaKind::pdf,
        .originalName = "doc.pdf",
        .originalPath = "https://a.test/doc.pdf",
        .remote = RemoteResource {.originalURL = "https://a.test/doc.pdf",
            .finalURL = "https://a.test/doc.pdf",
            .sourceFrame = frame}};
    pdf.content = FrameContent::media(source);
    pdf.title = "doc.pdf";

    // Each variant breaks one condition: elsewhere has a final URL that is not the page's address,
    // and notCurrent has another id. Both are ignored without an error, so delta still gets its
    // value and the entry stays a web page.
    auto elsewhere = pdf;
    std::get<FrameContent::Media>(elsewhere.content.value).source.remote->finalURL = "https://b.test/doc.pdf";
    auto notCurrent = pdf;
    notCurrent.id = {};
    for (const auto& refused : {elsewhere, notCurrent}) {
        delta(items, 1, WebReport {.acquiredPDF = refused});
        EXPECT_EQ(currentEntry(), pageEntry);
    }

    auto taken = delta(items, 1, WebReport {.acquiredPDF = pdf});
    EXPECT_EQ(currentEntry(), pdf);
    // The medium replaces the content under the same id, so the entry is written and the history
    // does not grow.
    EXPECT_EQ(idsOf(taken.entries), std::vector<EntryId> {pdf.id});

    // Later reports of the same address keep the medium, title included.
    delta({item(1, "https://a.test/"), item(2, "https://a.test/doc.pdf", "other title")}, 1);
    EXPECT_EQ(currentEntry(), pdf);
}

TEST_F(NavigationWebHistory, EmptyPagesAreSkippedInTheBackList)
{
    // The empty pages at indexes 0 and 2 lie before the current item and leave no entry. The two
    // real pages are numbered 0 and 1 despite their engine indexes 1 and 3, and the invariant
    // check in report would flag a gap.
    auto result =
        delta({item(1, "about:blank"), item(2, "https://a.test/"), item(3, "about:blank"), item(4, "https://b.test/")},
            3);
    EXPECT_EQ(addresses(history), (std::vector<std::string> {"https://a.test/", "https://b.test/"}));
    EXPECT_EQ(result.created.size(), 2u);
    EXPECT_FALSE(history.engine.contains(1));
}

} // namespace
} // namespace plenix::library::testing
