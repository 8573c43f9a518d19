// The live index folding scripted batches: through its real queue with replies on a pumped main
// executor, and its tables directly where a rule is about the tables alone.

#include "LiveIndexTesting.h"

#include <gtest/gtest.h>

namespace plenix::commandbar::testing {
namespace {

using Group = CommandBarCatalog::Group;
using ID = CommandBarResult::ID;

// Builds the batch that most tests here start from. Each frame is recorded under its own id and
// its own plenix, so a test that needs a removal, or a frame named under some other plenix, has to
// call setFrame itself.
CommandBarChanges plenixAndFrames(const library::PlenixNavigationItem& plenix,
    const std::vector<CommandBarFrame>& frames)
{
    CommandBarChanges changes;
    changes.plenixes.emplace(plenix.id, plenix);
    for (const auto& frame : frames)
        changes.setFrame(frame.id, frame.plenix, frame);
    return changes;
}

// Leaves the plenix out of the batch, so the outcome depends on what the index already holds:
// frames of a stored plenix are updated, frames of an unknown one are dropped.
CommandBarChanges framesOnly(const std::vector<CommandBarFrame>& frames)
{
    CommandBarChanges changes;
    for (const auto& frame : frames)
        changes.setFrame(frame.id, frame.plenix, frame);
    return changes;
}

// Every visit gets a random id, so two visits to one address stay separate records and only time
// and sequence can decide between them.
CommandBarVisit visitOf(const std::string& address, double time, std::uint64_t sequence, const std::string& title = "")
{
    return {platform::Uuid::random(), {library::FrameIdentity {}, 1, 1}, address, title, library::Date {time},
        sequence};
}

// The index on its real queue, its replies on a main executor the test pumps.
class LiveIndex : public ::testing::Test {
protected:
    // Pumps the main executor until the reply is in, so the next statement of a test sees the
    // batch folded. If no reply comes the expectation fails and an empty list is returned, which
    // lets the test go on without reading an empty optional.
    CommandBarResultList apply(CommandBarChanges changes)
    {
        std::optional<CommandBarResultList> answer;
        index.apply(std::move(changes), [&](CommandBarResultList recents) { answer = std::move(recents); });
        EXPECT_TRUE(main.runUntil([&] { return answer.has_value(); }));
        return answer.value_or(CommandBarResultList::recents({}));
    }
    // Waits like apply does. The snapshot is returned by value, so a test can hold several of them
    // and compare the states before and after a batch.
    CommandBarCatalog catalog()
    {
        std::optional<CommandBarCatalog> answer;
        index.catalog([&](CommandBarCatalog snapshot) { answer = std::move(snapshot); });
        EXPECT_TRUE(main.runUntil([&] { return answer.has_value(); }));
        return answer.value_or(CommandBarCatalog({}, {}, {}, std::nullopt, false));
    }
    // The pointer leads into the list that was passed in. It is good only while that snapshot
    // lives and is not assigned to, so look the entry up again after fetching a new catalog. An id
    // that is not there gives nullptr.
    static const CommandBarCatalog::Entry* find(const CommandBarCatalog::EntryList& entries, const ID& id)
    {
        for (const auto& entry : entries) {
            if (entry.row.id() == id)
                return &entry;
        }
        return nullptr;
    }

    // Declared before the index because the index is constructed with it. Members are destroyed in
    // reverse order, so the index also goes while its executor still exists.
    PumpedMain main;
    CommandBarLiveIndex index {main};
};

TEST_F(LiveIndex, AFrameAheadOfItsPlenixIsDroppedAndStaysDropped)
{
    const auto plenix = plenixItem("Research");
    const auto early = frameOn(plenix, "Early");
    apply(framesOnly({early}));
    apply(plenixAndFrames(plenix, {}));
    const auto snapshot = catalog();
    // The one placement is the plenix itself. The early frame is not kept waiting for its plenix,
    // so whoever feeds the index has to send the plenix first or in the same batch.
    EXPECT_EQ(snapshot.placements.size(), 1u);
    EXPECT_EQ(find(snapshot.placements, placementKey(early)), nullptr);
}

TEST_F(LiveIndex, APlenixAndItsFramesInOneBatchAreAllIndexed)
{
    const auto plenix = plenixItem("Research");
    const auto first = frameOn(plenix, "First");
    const auto second = frameOn(plenix, "Second", std::nullopt);
    const auto recents = apply(plenixAndFrames(plenix, {first, second}));
    const auto snapshot = catalog();
    // One entry for the plenix and one for each of the two frames, the plenix first and the frames
    // in the order of the batch. The assertion guards the indexing below.
    ASSERT_EQ(snapshot.placements.size(), 3u);
    EXPECT_EQ(snapshot.placements[0].row.id(), (ID {ID::Plenix {plenix.id}}));
    EXPECT_EQ(snapshot.placements[1].group, Group::tabs);
    EXPECT_EQ(snapshot.placements[2].group, Group::frames);
    EXPECT_FALSE(snapshot.allowsInlineSearch);
    EXPECT_EQ(tabRows(recents), (std::vector {first.id})); // the frame without an address is no tab
}

TEST_F(LiveIndex, ARenameReindexesFramesAndHomeAndUntitledStaySearchable)
{
    auto plenix = plenixItem("Untitled Plenix");
    const auto frame = frameOn(plenix, "Notes");
    apply(plenixAndFrames(plenix, {frame}));
    auto snapshot = catalog();
    const auto* entry = find(snapshot.placements, placementKey(frame));
    ASSERT_NE(entry, nullptr);
    // A plenix still called "Untitled Plenix" is shown to the user as "Home", but its entries must
    // answer to both names.
    EXPECT_EQ(std::get<CommandBarResult::Placement>(entry->row.value).owner, "Home");
    EXPECT_TRUE(searchable(*entry, "Home"));
    EXPECT_TRUE(searchable(*entry, "Untitled Plenix"));
    const auto* plenixEntry = find(snapshot.placements, ID {ID::Plenix {plenix.id}});
    ASSERT_NE(plenixEntry, nullptr);
    EXPECT_TRUE(searchable(*plenixEntry, "home"));
    EXPECT_TRUE(searchable(*plenixEntry, "untitled plenix"));

    // The rename batch holds only the plenix. The frame is not sent again, yet its entry carries
    // the owner's name, so the tables have to find the plenix's frames and index them anew.
    plenix.name = "Travel";
    CommandBarChanges rename;
    rename.plenixes.emplace(plenix.id, plenix);
    apply(rename);
    snapshot = catalog();
    // The old pointer led into the snapshot that was just replaced, so the entry is looked up
    // again before it is read.
    entry = find(snapshot.placements, placementKey(frame));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::get<CommandBarResult::Placement>(entry->row.value).owner, "Travel");
    EXPECT_TRUE(searchable(*entry, "travel"));
    // "Home" was an alias of the untitled name alone. Once the plenix has a real name, the old
    // alias must not keep matching.
    EXPECT_FALSE(searchable(*entry, "home"));
}

TEST(LiveIndexTables, AChangeOfEmojiAloneReputsOneEntryAndAnUnchangedFrameNothing)
{
    CommandBarIndexTables tables;
    auto plenix = plenixItem("Research");
    const auto first = frameOn(plenix, "First");
    const auto second = frameOn(plenix, "Second");
    (void)tables.apply(plenixAndFrames(plenix, {first, second}));
    // The baseline is read after the first batch, so the checks below count only what the later
    // batches write.
    const auto puts = tables.puts();
    const auto orderOfFirst = tables.order(placementKey(first));

    plenix.emoji = "\xF0\x9F\x8C\x8A";
    CommandBarChanges emoji;
    emoji.plenixes.emplace(plenix.id, plenix);
    (void)tables.apply(emoji);
    // Only the plenix's own entry carries the emoji. If the two frames were indexed again, as
    // after a rename, the count would have risen by 3 instead of 1.
    EXPECT_EQ(tables.puts(), puts + 1);
    EXPECT_EQ(std::get<CommandBarResult::Plenix>(tables.entry(ID {ID::Plenix {plenix.id}})->row.value).item.emoji,
        plenix.emoji);

    const auto before = tables.entry(placementKey(first));
    (void)tables.apply(framesOnly({first}));
    // Still the single put from the emoji: a frame equal to the stored one writes nothing, which
    // also keeps its entry and its place in the order.
    EXPECT_EQ(tables.puts(), puts + 1);
    EXPECT_EQ(tables.entry(placementKey(first)), before); // the very same entry, not a copy
    EXPECT_EQ(tables.order(placementKey(first)), orderOfFirst);
}

TEST_F(LiveIndex, ArchivingAndRestoringMoveKeysGroupAliasesAndOpenTabOrder)
{
    const auto plenix = plenixItem("Research");
    auto frame = frameOn(plenix, "Report");
    const auto other = frameOn(plenix, "Other");
    apply(plenixAndFrames(plenix, {frame, other}));

    // The archive date is the only thing that changes, and it decides which key the frame is filed
    // under. The entry under the placement key has to go when the one under the archive key
    // appears, or the frame would be listed twice.
    frame.archivedAt = library::Date {700000000.0};
    auto recents = apply(framesOnly({frame}));
    auto snapshot = catalog();
    EXPECT_EQ(find(snapshot.placements, placementKey(frame)), nullptr);
    const auto* archived = find(snapshot.placements, archiveKey(frame));
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(archived->group, Group::archives);
    // Being archived adds search words of its own, so the frame can be found by them although its
    // title is "Report".
    EXPECT_TRUE(searchable(*archived, "archived frames"));
    EXPECT_TRUE(searchable(*archived, "reopen"));
    EXPECT_EQ(tabRows(recents), (std::vector {other.id}));

    // Clearing the date takes the same path back: the archive key disappears, the placement key
    // returns, and the extra search words go with the archive entry.
    frame.archivedAt.reset();
    recents = apply(framesOnly({frame}));
    snapshot = catalog();
    EXPECT_EQ(find(snapshot.placements, archiveKey(frame)), nullptr);
    ASSERT_EQ(snapshot.placements.size(), 3u);
    EXPECT_EQ(snapshot.placements.back().row.id(), placementKey(frame)); // a new order, at the end
    EXPECT_FALSE(searchable(snapshot.placements.back(), "reopen"));
    // Restoring counts as opening. In the first batch the other frame came last and so was the
    // newer tab; now the restored one stands ahead of it.
    EXPECT_EQ(tabRows(recents), (std::vector {frame.id, other.id})); // newest opened first
}

TEST(LiveIndexTables, EmptyIneligibleAndMissingAddressesAreGroupedAndCountedByTheRecentTabRule)
{
    // Two separate decisions are checked. Having an address at all puts a frame into the tabs
    // group; whether it may be a recent tab depends on which address it is. The file: row shows
    // the difference, since it is grouped as a tab but missing from the open tab order.
    struct Case {
        const char* name;
        std::optional<std::string> address;
        Group group;
        bool recentTab;
    };
    const Case cases[] = {
        {"an empty address is a new tab", std::string(), Group::tabs, true},
        {"a web address", std::string("https://example.com/"), Group::tabs, true},
        {"another scheme is no visit", std::string("file:///etc/hosts"), Group::tabs, false},
        {"a frame without an address", std::nullopt, Group::frames, false},
    };
    for (const auto& row : cases) {
        // Fresh tables for every row, so the open tab order can hold only this row's frame and its
        // size is 0 or 1.
        CommandBarIndexTables tables;
        const auto plenix = plenixItem("Research");
        const auto frame = frameOn(plenix, "Tab", row.address);
        (void)tables.apply(plenixAndFrames(plenix, {frame}));
        // Has to be an assertion that stops the test, since the next line reads through the
        // pointer.
        ASSERT_NE(tables.entry(placementKey(frame)), nullptr) << row.name;
        EXPECT_EQ(tables.entry(placementKey(frame))->group, row.group) << row.name;
        EXPECT_EQ(tables.openTabOrder().size(), row.recentTab ? 1u : 0u) << row.name;
    }
}

TEST(LiveIndexTables, RemovingAPlenixLeavesRecentTabsAndRemovesItsFramesEverywhereElse)
{
    CommandBarIndexTables tables;
    const auto plenix = plenixItem("Research");
    const auto frame = frameOn(plenix, "Report");
    auto changes = plenixAndFrames(plenix, {frame});
    // Makes the frame a recent tab as well, so there is an id left to look for after its plenix is
    // gone.
    changes.recentTabs = std::vector {frame.id};
    (void)tables.apply(changes);

    CommandBarChanges removal;
    // An empty value under a plenix id means removal. The batch does not name the frame, so the
    // tables must remove the plenix's frames on their own.
    removal.plenixes.emplace(plenix.id, std::nullopt);
    const auto recents = tables.apply(removal);
    // The list of recent tabs is kept as it was given and may name frames that are no longer
    // stored. Such ids are passed over when the rows are built, which is why the answer has no
    // rows although the list has one id.
    EXPECT_EQ(tables.recentTabs(), (std::vector {frame.id}));
    EXPECT_TRUE(tables.openTabOrder().empty());
    EXPECT_EQ(tables.entry(placementKey(frame)), nullptr);
    EXPECT_EQ(tables.entry(ID {ID::Plenix {plenix.id}}), nullptr);
    EXPECT_TRUE(recents.rows.empty());
    EXPECT_TRUE(tables.catalog().placements.empty());
}

TEST(LiveIndexTables, RemovingAFrameThatIsNotStoredStillDropsItsEntries)
{
    CommandBarIndexTables tables;
    const auto plenix = plenixItem("Research");
    const auto frame = frameOn(plenix, "Report");
    (void)tables.apply(plenixAndFrames(plenix, {frame}));
    CommandBarChanges removal;
    removal.setFrame(frame.id, library::PlenixIdentity {}, std::nullopt); // named under another plenix
    (void)tables.apply(removal);
    EXPECT_EQ(tables.entry(placementKey(frame)), nullptr);
    // What is left is the plenix. The frame's entry was found by the frame's id, without relying
    // on the plenix named in the removal.
    EXPECT_EQ(tables.catalog().placements.size(), 1u);
}

TEST_F(LiveIndex, TheNewerOfTwoVisitsToOneAddressWinsByTimeThenSequence)
{
    // Time is compared first: the visit at 200 wins with sequence 1 against the one at 100 with
    // sequence 9. Sequence decides only between equal times, so at 50 the visit with 4 beats the
    // one with 3.
    const auto older = visitOf("https://a.test/", 100, 9, "Older");
    const auto newer = visitOf("https://a.test/", 200, 1, "Newer");
    const auto tie = visitOf("https://b.test/", 50, 3, "Tie low");
    const auto tieWins = visitOf("https://b.test/", 50, 4, "Tie high");
    CommandBarChanges changes;
    // The visits of a batch are optional and must be created before anything is put in. A batch
    // without them leaves the stored history as it is.
    changes.visits.emplace();
    for (const auto& visit : {older, newer, tie, tieWins})
        changes.visits->emplace(visit.id, visit);
    apply(changes);
    const auto snapshot = catalog();
    // Four visits to two addresses leave two rows, the newest first: time 200 before time 50.
    ASSERT_EQ(snapshot.history.size(), 2u);
    EXPECT_EQ(snapshot.history[0].row.id(), (ID {ID::Visit {newer.id}}));
    EXPECT_EQ(snapshot.history[1].row.id(), (ID {ID::Visit {tieWins.id}}));
}

TEST_F(LiveIndex, ABatchOfOnlyVisitsBookmarksOrFlagsAnswersThePreviousRecents)
{
    const auto plenix = plenixItem("Research");
    const auto frame = frameOn(plenix, "Report");
    const auto first = apply(plenixAndFrames(plenix, {frame}));

    CommandBarChanges visits;
    visits.visits.emplace();
    const auto visit = visitOf("https://a.test/", 1, 1);
    visits.visits->emplace(visit.id, visit);
    CommandBarChanges bookmarks;
    bookmarks.bookmarks = std::vector {CommandBarPage {"b1", "Docs", "https://docs.test/", std::nullopt, std::nullopt}};
    CommandBarChanges flags;
    flags.canChangeTheme = true;
    flags.canSendFeedback = true;
    // None of the three batches touches what recents are built from, but each is still answered,
    // and with the same rows as the first. A caller can therefore take every reply as the current
    // list.
    for (auto& batch : {visits, bookmarks, flags})
        EXPECT_EQ(apply(batch).rows, first.rows);

    const auto snapshot = catalog();
    // One bookmark and the two actions switched on by the flags. Each batch set only its own part,
    // so the parts add up instead of replacing one another.
    ASSERT_EQ(snapshot.shortcuts.size(), 3u);
    EXPECT_EQ(snapshot.shortcuts[0].group, Group::bookmarks);
    EXPECT_EQ(snapshot.shortcuts[1].row.id(), (ID {ID::ChangeTheme {}}));
    EXPECT_EQ(snapshot.shortcuts[2].row.id(), (ID {ID::SendFeedback {}}));
    EXPECT_EQ(snapshot.history.size(), 1u);
}

TEST(LiveIndexRecents, AtMost32TabRowsWithoutSearchesAndThreeBesideThem)
{
    CommandBarIndexTables tables;
    const auto plenix = plenixItem("Research");
    std::vector<CommandBarFrame> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(frameOn(plenix, "Tab " + std::to_string(i)));
    auto recents = tables.apply(plenixAndFrames(plenix, frames));
    // 40 tabs are open and 32 are listed. With no searches there is one section, and the limit
    // applies to it alone.
    EXPECT_EQ(tabRows(recents).size(), 32u);
    ASSERT_EQ(recents.sections.size(), 1u);
    EXPECT_EQ(recents.sections[0].title, "Recently visited tabs");

    CommandBarChanges search;
    search.searches = std::vector {CommandBarActivity::Search {platform::Uuid::random(), "cats", "cats", {}},
        CommandBarActivity::Search {platform::Uuid::random(), "dogs", "dogs", {}}};
    recents = tables.apply(search);
    // The batch brought only searches, but the tab rows shrink from 32 to 3 to make room for them.
    // The limit is worked out again for every answer.
    EXPECT_EQ(tabRows(recents).size(), 3u);
    ASSERT_EQ(recents.sections.size(), 2u);
    EXPECT_EQ(recents.sections[1].title, "Recent searches");
    ASSERT_EQ(recents.sections[1].rows.size(), 2u);
    EXPECT_EQ(recents.sections[1].rows[0].id(), (ID {ID::Search {search.searches->at(0).id.text()}}));
}

TEST(LiveIndexRecents, RecentTabsComeFirstThenTheNewestOpenedAndGoneTabsTakeNoPlace)
{
    CommandBarIndexTables tables;
    const auto plenix = plenixItem("Research");
    auto a = frameOn(plenix, "A");
    const auto b = frameOn(plenix, "B");
    const auto c = frameOn(plenix, "C");
    const auto d = frameOn(plenix, "D");
    (void)tables.apply(plenixAndFrames(plenix, {a, c, d}));
    CommandBarChanges later = framesOnly({b});
    (void)tables.apply(later);
    // B is no longer among the opened tabs but still a stored recent one.
    CommandBarChanges focus;
    focus.recentTabs = std::vector {a.id, b.id};
    // Newest first, the opened tabs are b, d, c, a. The recent tabs a and b come first in their
    // own order, then the opened ones not yet listed, which leaves d and c.
    auto recents = tables.apply(focus);
    EXPECT_EQ(tabRows(recents),
        (std::vector {
            a.id,
            b.id,
            d.id,
            c.id,
        }));

    // Archived, removed and ineligible tabs are skipped without using up places.
    a.archivedAt = library::Date {1};
    auto e = frameOn(plenix, "E", std::string("ftp://files.test/"));
    CommandBarChanges gone = framesOnly({a, e});
    gone.setFrame(c.id, plenix.id, std::nullopt);
    // Five ids of which only two can be shown: a is archived, e has an address that does not
    // qualify, and c is removed in this same batch.
    gone.recentTabs = std::vector {a.id, e.id, c.id, b.id, d.id};
    CommandBarChanges search;
    // One search is enough to bring the limit for tabs down to three. If skipped tabs used up
    // places, a, e and c would fill all three and no row would be left; instead b and d are shown.
    search.searches = std::vector {CommandBarActivity::Search {platform::Uuid::random(), "x", "x", {}}};
    (void)tables.apply(gone);
    recents = tables.apply(search);
    EXPECT_EQ(tabRows(recents), (std::vector {b.id, d.id}));
}

TEST_F(LiveIndex, SnapshotsWithNothingChangedBetweenAreIdenticalAndLaterBatchesLeaveThemAlone)
{
    const auto plenix = plenixItem("Research");
    std::vector<CommandBarFrame> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(frameOn(plenix, "Tab " + std::to_string(i)));
    apply(plenixAndFrames(plenix, frames));
    const auto first = catalog();
    const auto second = catalog();
    ASSERT_EQ(first.placements.size(), second.placements.size());
    // Rows and search fields are both compared, because two entries could look alike and still
    // match different queries.
    for (std::size_t i = 0; i < first.placements.size(); ++i) {
        EXPECT_EQ(first.placements[i].row, second.placements[i].row);
        EXPECT_EQ(first.placements[i].fields, second.placements[i].fields);
    }
    auto renamed = frames[0];
    renamed.title = "Renamed";
    apply(framesOnly({renamed}));
    // Index 1 is the first frame, since the plenix is at 0. A snapshot already handed out must
    // keep the old title, so a batch may not alter entries that a snapshot can still reach.
    EXPECT_EQ(std::get<CommandBarResult::Placement>(first.placements[1].row.value).frame.title, "Tab 0");
    const auto third = catalog();
    // The renamed frame is found at the same index: a new title replaces the entry without moving
    // it to the end.
    EXPECT_EQ(std::get<CommandBarResult::Placement>(third.placements[1].row.value).frame.title, "Renamed");
}

TEST(LiveIndexTables, AnEmptyIndexGivesNoSectionsAndAnEmptySnapshot)
{
    CommandBarIndexTables tables;
    EXPECT_TRUE(tables.recents().sections.empty());
    const auto snapshot = tables.catalog();
    EXPECT_TRUE(snapshot.placements.empty() && snapshot.shortcuts.empty() && snapshot.history.empty());
    // The recents are present in the snapshot even when they have no sections, so a reader has to
    // tell an empty list from an absent one.
    EXPECT_TRUE(snapshot.liveRecents.has_value());
    EXPECT_FALSE(snapshot.allowsInlineSearch);
}

TEST(LiveIndexTables, InstallIndexesRecordsInOrderWithTheirCatalogueEmoji)
{
    // The predicate stands for the catalogue of known emoji and accepts a single symbol, so one
    // record passes and the other does not.
    CommandBarIndexTables tables([](std::string_view symbol) { return symbol == "\xF0\x9F\x8C\x8A"; });
    library::PlenixRecord known;
    known.name = "Sea";
    known.emoji = "\xF0\x9F\x8C\x8A";
    library::PlenixRecord unknown;
    unknown.name = "Other";
    unknown.emoji = "nope";
    library::SavedFrameMetadata metadata {library::FrameIdentity {}, known.id, library::ArtifactIdentity {}, "Waves",
        library::FrameContent::webpage("https://waves.test/"), std::nullopt, std::nullopt};
    const auto recents = tables.install({known, unknown}, {metadata});
    const auto snapshot = tables.catalog();
    ASSERT_EQ(snapshot.placements.size(), 3u);
    EXPECT_EQ(std::get<CommandBarResult::Plenix>(snapshot.placements[0].row.value).item.emoji, known.emoji);
    // An emoji that the predicate rejects is replaced by a default, while the accepted one above
    // is kept as stored.
    EXPECT_EQ(std::get<CommandBarResult::Plenix>(snapshot.placements[1].row.value).item.emoji, "\xF0\x9F\x8F\xA1");
    // Installing answers with recents just as a batch does, so the installed page is listed as a
    // tab without a further batch.
    EXPECT_EQ(tabRows(recents), (std::vector {metadata.id}));
}

} // namespace
} // namespace plenix::commandbar::testing
