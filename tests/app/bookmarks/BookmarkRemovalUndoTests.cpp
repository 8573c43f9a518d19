// Removal undo and the dock's artwork under memory pressure, over a real undo manager whose
// event groups close when the test pumps its event loop.

#include "app/bookmarks/BookmarksDockSession.h"

#include <gtest/gtest.h>

namespace plenix::bookmarks {
namespace {

using Kind = BookmarksDockSession::HistoryChange::Kind;

// Its address is what matters: origin() stores a pointer to it, so the origins built here agree on
// that field.
const int libraryObject = 0;

std::string address(int n)
{
    return "https://site" + std::to_string(n) + ".example/";
}

// The tabs share one id and differ by address, so what tells the added bookmarks apart is the
// address and the random id passed to the session.
library::FrameNavigationFixture tab(int n)
{
    return {{"tab"}, "Tab", "Tab", std::nullopt, library::FrameIdentity {}, {}, address(n)};
}

// QImage leaves the pixels of this constructor uninitialised. That is enough here, since the tests
// ask whether a picture is present and not what it shows.
ArtworkImage image()
{
    return std::make_shared<const QImage>(2, 2, QImage::Format_ARGB32);
}

// Bundles a session that starts empty with an undo manager and the executor that drives it. Tests
// change the bookmarks through the helpers or the session, then read the outcome from order(), the
// history change and the target counts.
struct Dock {
    explicit Dock(int capacity = 10)
        : session(BookmarkFixtureSet::empty, capacity)
    {
    }

    // Adds bookmarks 0..count-1, each with an artwork holding a cover.
    void fill(int count)
    {
        for (int n = 0; n < count; ++n)
            add(n);
    }
    // Adds through the session as for an open tab, with a random UUID as id. A refused addition
    // fails the test but returns an empty bookmark, so the test continues without dereferencing
    // null.
    BookmarkFixture add(int n)
    {
        auto artwork = SavedFrameArtwork::create(library::FrameIdentity {}, address(n), origin());
        artwork->cover.set(image());
        artwork->favicon.set(image());
        const auto outcome = session.add(tab(n), library::Uuid::random(), std::nullopt, std::move(artwork));
        const auto* entry = std::get_if<BookmarkAddition::Added>(&outcome.value);
        EXPECT_NE(entry, nullptr) << outcome.message();
        return entry ? entry->entry : BookmarkFixture {};
    }
    // Removes the bookmark at `at` with the window's undo; the event's group closes.
    BookmarkFixture removeAt(std::size_t at)
    {
        const auto removed = session.remove(session.entries().at(at).id, undo);
        EXPECT_TRUE(removed);
        // Without this, consecutive removals would stay in one event group and a single undo would
        // take them all back.
        loop.runUntilIdle();
        return removed.value_or(BookmarkFixture {});
    }
    // Writes one digit per bookmark, so "023" means that bookmark 1 is absent. Numbers of 10 and
    // above would show their first digit alone, so tests that read the order use single digits.
    std::string order() const
    {
        std::string text;
        for (const auto& entry : session.entries())
            text += entry.savedURL.substr(12, 1);
        return text;
    }
    // The static identities are shared by the calls, so an origin passed to readCover later
    // matches the one stored with the artwork. Fresh identities on each call could make that match
    // fail.
    static SavedFrameArtwork::Origin origin()
    {
        static const library::PlenixIdentity plenix;
        static const library::FrameIdentity frame;
        static const library::ArtifactIdentity artifact;
        return {&libraryObject, plenix, frame, artifact, "https://a.example/", std::nullopt};
    }

    // The order of these members matters: the undo manager is built from the executor, so the
    // executor comes first. The session is destroyed before both.
    platform::ManualExecutor loop;
    std::shared_ptr<platform::UndoManager> undo = std::make_shared<platform::UndoManager>(loop);
    BookmarksDockSession session;
};

TEST(BookmarkRemovalUndo, UndoAndRedoAlternateAndPutTheBookmarkBackWhereItWas)
{
    Dock dock;
    dock.fill(4);
    std::vector<std::string> admitted;
    // Set after the fill, so the four additions are not counted and the list holds restores alone.
    dock.session.didAdmit = [&](const BookmarkFixture& entry) { admitted.push_back(entry.savedURL); };
    const auto removed = dock.removeAt(1);
    EXPECT_EQ(dock.order(), "023");
    EXPECT_EQ(dock.undo->undoActionName(), "Remove Bookmark");
    // Several rounds, because each undo has to register a redo and each redo a new undo; a single
    // round would not show that the chain continues.
    for (int round = 0; round < 3; ++round) {
        dock.undo->undo();
        EXPECT_EQ(dock.order(), "0123") << round;
        ASSERT_TRUE(dock.session.historyChange.peek());
        EXPECT_EQ(dock.session.historyChange.peek()->kind, Kind::restored);
        EXPECT_EQ(dock.session.historyChange.peek()->bookmark.id, removed.id);
        EXPECT_EQ(dock.undo->redoActionName(), "Remove Bookmark");
        dock.undo->redo();
        EXPECT_EQ(dock.order(), "023") << round;
        ASSERT_TRUE(dock.session.historyChange.peek());
        EXPECT_EQ(dock.session.historyChange.peek()->kind, Kind::removed);
        // Bookmark 1 left index 1 and bookmark 2 moved into it, so the focus is expected at
        // entries()[1].
        EXPECT_EQ(dock.session.historyChange.peek()->focus, dock.session.entries()[1].id)
            << "the entry that took its place";
    }
    EXPECT_EQ(admitted.size(), 3u) << "each restore is admitted as after an addition";

    // The restored bookmark moved before the redo: redo takes it from where it is now, and
    // undo puts it back there.
    dock.undo->undo();
    // Moving to index 3 turns 0123 into 0231. The redo then removes from index 3 instead of 1, and
    // the next undo must use 3 as well.
    ASSERT_TRUE(dock.session.move(removed.id, 3));
    EXPECT_EQ(dock.order(), "0231");
    dock.undo->redo();
    EXPECT_EQ(dock.order(), "023");
    EXPECT_EQ(dock.session.historyChange.peek()->focus, dock.session.entries()[2].id) << "the new last one";
    dock.undo->undo();
    EXPECT_EQ(dock.order(), "0231");

    // Removing the last of the dock leaves no focus.
    Dock single;
    single.fill(1);
    single.removeAt(0);
    single.undo->undo();
    single.undo->redo();
    EXPECT_EQ(single.session.historyChange.peek()->focus, std::nullopt);
}

TEST(BookmarkRemovalUndo, ARestoreGoesToTheEndOfAShorterDockAndIsRefusedWhenItCannotFit)
{
    {
        Dock dock;
        dock.fill(4);
        dock.removeAt(3);
        dock.removeAt(0);
        dock.removeAt(0);
        EXPECT_EQ(dock.order(), "2");
        // Undo the newest removal (1 at 0), then the next (0 at 0); 3 was at 3, now past the end.
        dock.undo->undo();
        dock.undo->undo();
        EXPECT_EQ(dock.order(), "012");
        // This removal of bookmark 2 lies on top of the older removal of 3, so two undos are
        // needed: the first puts 2 back at index 2, the second puts 3 at index 3, the end of a
        // list of three.
        dock.session.remove(dock.session.entries()[2].id, dock.undo);
        dock.loop.runUntilIdle();
        dock.undo->undo();
        dock.undo->undo();
        EXPECT_EQ(dock.order(), "0123");
    }
    struct Row {
        const char* rule;
        // Runs after the removal and before the undo, so it changes the dock the restore will
        // meet.
        std::function<void(Dock&)> between;
        std::string after;
    };
    const std::vector<Row> rows {
        {"the dock filled another way",
            [](Dock& dock) {
        auto entries = dock.session.entries();
        // A copy with a fresh id and address 8 counts as another bookmark. Entries 0, 2, 3 and 8
        // reach the limit of 4, which leaves no room for bookmark 1.
        auto extra = entries.front();
        extra.id = {library::Uuid::random().uuidString()};
        extra.savedURL = address(8);
        entries.push_back(extra);
        dock.session.setEntries(entries);
         },
            "0238"},
        {"the same address came back",
            [](Dock& dock) {
        auto entries = dock.session.entries();
        auto again = entries.front();
        // The id is new as well, so the address is all that this entry shares with the removed
        // bookmark.
        again.id = {library::Uuid::random().uuidString()};
        again.savedURL = address(1);
        entries.push_back(again);
        dock.session.setEntries(entries);
         },
            "0231"},
        {"edits suspended", [](Dock& dock) { dock.session.editsSuspended.set(true); }, "023"},
        };
    for (const auto& row : rows) {
        Dock dock(4);
        dock.fill(4);
        dock.removeAt(1);
        row.between(dock);
        dock.undo->undo();
        EXPECT_EQ(dock.order(), row.after) << row.rule;
        EXPECT_FALSE(dock.undo->canRedo()) << row.rule << ": a refused undo leaves no redo";
    }

    // A dock that held more than its limit takes the restore while below its old count.
    Dock over(2);
    auto entries = std::vector<BookmarkFixture> {};
    for (int n = 0; n < 3; ++n)
        entries.push_back({{library::Uuid::random().uuidString()}, "T", address(n), {}, nullptr});
    // Setting the entries directly accepts three bookmarks although the limit is 2. The removal
    // leaves two, which is the limit but below the old count of three, so the undo still succeeds.
    over.session.setEntries(entries);
    over.removeAt(0);
    over.undo->undo();
    EXPECT_EQ(over.order(), "012");

    // A redo that finds the bookmark gone (a membership update) does nothing and leaves no undo.
    Dock gone;
    gone.fill(3);
    gone.removeAt(1);
    gone.undo->undo();
    // The undo has put bookmark 1 back, and this update takes it out again behind the undo
    // manager, so the redo has nothing to remove.
    gone.session.applyMembership({});
    gone.undo->redo();
    EXPECT_FALSE(gone.undo->canUndo());
}

TEST(BookmarkRemovalUndo, TargetsRetireWhenTheirRestoreCanNoLongerHappen)
{
    // An addition that fills the dock to its old count withdraws the removal's undo.
    Dock full(3);
    full.fill(3);
    full.removeAt(0);
    ASSERT_TRUE(full.undo->canUndo());
    // Three bookmarks less one plus this one makes three again, which is both the limit and the
    // count before the removal.
    full.add(7);
    full.loop.runUntilIdle();
    // The first count covers removals that can still be undone, the second those given up but
    // still waiting to leave the undo manager. Both must reach zero once the loop has run.
    EXPECT_EQ(full.session.undoTargetCount(), 0u);
    EXPECT_EQ(full.session.retiredUndoTargetCount(), 0u);
    EXPECT_NE(full.undo->undoActionName(), "Remove Bookmark");

    // Adding the removed address again withdraws it too.
    Dock readded;
    readded.fill(3);
    readded.removeAt(1);
    // The dock has room for ten, so it is the returning address and not a lack of space that
    // withdraws the undo. The new bookmark has a different id.
    readded.add(1);
    readded.loop.runUntilIdle();
    EXPECT_EQ(readded.session.undoTargetCount(), 0u);
    EXPECT_EQ(readded.session.retiredUndoTargetCount(), 0u);

    // The same bookmark removed twice: only the newest removal is undoable.
    Dock twice;
    twice.fill(3);
    const auto removed = twice.removeAt(1);
    twice.undo->undo();
    // The second removal of the same id replaces the first target. Two targets would leave an undo
    // step for a bookmark that is already back.
    twice.session.remove(removed.id, twice.undo);
    twice.loop.runUntilIdle();
    EXPECT_EQ(twice.session.undoTargetCount(), 1u);
    twice.undo->undo();
    EXPECT_EQ(twice.order(), "012");
    EXPECT_FALSE(twice.undo->canUndo());

    // Without an undo manager nothing is undoable, but earlier targets of that id still go.
    Dock plain;
    plain.fill(3);
    const auto first = plain.removeAt(1);
    plain.undo->undo();
    // An empty undo manager registers nothing new, yet the target left from the first removal has
    // to go as well.
    plain.session.remove(first.id, {});
    EXPECT_EQ(plain.session.undoTargetCount(), 0u);

    // The 65th removal retires the oldest.
    Dock many(100);
    many.fill(70);
    for (int n = 0; n < 65; ++n)
        many.removeAt(0);
    EXPECT_EQ(many.session.undoTargetCount(), 64u);
    // Bookmarks 0 to 64 were removed in that order. Sixty-four undos bring back 64 down to 1, each
    // at the front, so bookmark 1 ends up first and 0 stays out.
    for (int n = 0; n < 64; ++n)
        many.undo->undo();
    EXPECT_EQ(many.session.entries().front().savedURL, address(1)) << "bookmark 0's removal left the manager";
    EXPECT_FALSE(many.undo->canUndo()) << "no 65th step";

    // Closing the window's content withdraws every removal.
    Dock closing;
    closing.fill(3);
    closing.removeAt(0);
    closing.removeAt(0);
    closing.session.stopUndo();
    EXPECT_FALSE(closing.undo->canUndo());
}

TEST(BookmarkRemovalUndo, ARetirementInsideAnOpenGroupWaitsUntilTheGroupCloses)
{
    Dock dock;
    dock.fill(3);
    const auto removed = dock.removeAt(1);
    dock.undo->beginUndoGrouping();
    dock.session.stopUndo();
    // The repeated call must not queue the same target again or watch the group a second time.
    dock.session.stopUndo();
    EXPECT_EQ(dock.session.retiredUndoTargetCount(), 1u) << "once, with one observer";
    EXPECT_TRUE(dock.undo->canUndo()) << "the manager keeps its actions while the group is open";
    dock.undo->endUndoGrouping();
    EXPECT_EQ(dock.session.retiredUndoTargetCount(), 0u);
    EXPECT_NE(dock.undo->undoActionName(), "Remove Bookmark");

    // A target retired from inside an undo (an earlier one of a refused restore) finishes
    // once the undo is over.
    Dock inside(3);
    inside.fill(3);
    inside.removeAt(0);
    inside.removeAt(0);
    inside.add(5);
    // One bookmark was left, and the two additions bring the dock to its limit of 3, so neither
    // removal has room to be restored.
    inside.add(6);
    inside.loop.runUntilIdle();
    EXPECT_EQ(inside.session.retiredUndoTargetCount(), 0u);
    EXPECT_EQ(inside.session.undoTargetCount(), 0u);
    EXPECT_FALSE(removed.id.rawValue.empty());

    // An undo whose restore leaves an older removal no room retires it from inside the undo,
    // and its step goes once the undo is over.
    Dock during(2);
    during.fill(2);
    during.removeAt(0);
    during.removeAt(0);
    // The dock now holds one of two, so either removal taken alone could still be restored and
    // both targets stay.
    during.add(5);
    during.loop.runUntilIdle();
    ASSERT_EQ(during.session.undoTargetCount(), 2u);
    // Bringing back bookmark 1 fills the dock to its limit of 2, which leaves no room for bookmark
    // 0. The checks below run without pumping the loop, so the cleanup must be complete when
    // undo() returns.
    during.undo->undo();
    EXPECT_EQ(during.session.entries().size(), 2u);
    EXPECT_EQ(during.session.undoTargetCount(), 1u) << "the restored one stays for its redo";
    EXPECT_EQ(during.session.retiredUndoTargetCount(), 0u) << "finished after the undo";
    EXPECT_FALSE(during.undo->canUndo()) << "the older removal's step went";
    EXPECT_TRUE(during.undo->canRedo());
}

TEST(BookmarkRemovalUndo, TheTenNewestRemovalsKeepTheirCovers)
{
    Dock dock(20);
    dock.fill(12);
    // These copies point to the same artwork holders as the session, so a cover dropped by the
    // session is seen as missing here.
    std::vector<BookmarkFixture> removed;
    EXPECT_TRUE(dock.session.undoCoverIDs().empty());
    for (int n = 0; n < 11; ++n)
        removed.push_back(dock.removeAt(0));
    // Eleven removals are one more than the ten that keep a cover, and removed[0] is the oldest.
    // Its favicon stays.
    EXPECT_FALSE(removed[0].pageArtwork->cover.peek()) << "the eleventh newest lost its cover";
    EXPECT_TRUE(removed[0].pageArtwork->favicon.peek());
    for (int n = 1; n < 11; ++n)
        EXPECT_TRUE(removed[static_cast<std::size_t>(n)].pageArtwork->cover.peek()) << n;
    const auto ids = dock.session.undoCoverIDs();
    ASSERT_EQ(ids.size(), 10u);
    EXPECT_EQ(ids.front().uuidString(), removed[10].id.rawValue) << "newest first";
    EXPECT_EQ(ids.back().uuidString(), removed[1].id.rawValue);
    // A restored one is not listed; the next older removal takes its place.
    dock.undo->undo();
    const auto after = dock.session.undoCoverIDs();
    ASSERT_EQ(after.size(), 10u);
    EXPECT_EQ(after.front().uuidString(), removed[9].id.rawValue);
    // The oldest removal is listed again although its cover was dropped above. The list follows
    // the order of the removals and not whether a picture is still held.
    EXPECT_EQ(after.back().uuidString(), removed[0].id.rawValue);
}

TEST(DockArtworkPressure, PressureStopsReadsAndDropsCoversWithoutBringingThemBack)
{
    Dock dock;
    dock.fill(3);
    const auto removed = dock.removeAt(2);
    // Deliveries are kept instead of run, so the test decides whether a picture arrives before or
    // after the pressure changes.
    std::vector<std::function<void(ArtworkImage)>> pending;
    int readers = 0;
    const auto reader = [&](std::function<void(ArtworkImage)> deliver) {
        ++readers;
        pending.push_back(std::move(deliver));
        return true;
    };
    int captured = 0;
    dock.session.didCapture = [&](const BookmarkCoverKey&, const ArtworkImage&) { ++captured; };
    const auto entry = dock.session.entries()[0];
    // Cleared so that a cover seen later can only have come from a delivery.
    entry.pageArtwork->cover.set(nullptr);
    dock.session.readCover(
        entry, Dock::origin(), [] { return true; }, reader);
    ASSERT_EQ(readers, 1);

    dock.session.setArtworkPressure(true);
    EXPECT_FALSE(dock.session.entries()[1].pageArtwork->cover.peek());
    EXPECT_FALSE(removed.pageArtwork->cover.peek()) << "an undoable removal's cover goes too";
    EXPECT_TRUE(removed.pageArtwork->favicon.peek());
    dock.session.readCover(
        entry, Dock::origin(), [] { return true; }, reader);
    EXPECT_EQ(readers, 1) << "no read under pressure";
    // Pressure is lifted before the late delivery, so the refusal comes from the cancelled read
    // and not from the flag.
    dock.session.setArtworkPressure(false);
    pending[0](image());
    EXPECT_FALSE(entry.pageArtwork->cover.peek()) << "the cancelled read stays cancelled";
    EXPECT_EQ(captured, 0);
    EXPECT_FALSE(dock.session.entries()[1].pageArtwork->cover.peek()) << "nothing comes back by itself";

    // The cancelled read must not count as still under way, or this entry could not be read again.
    dock.session.readCover(
        entry, Dock::origin(), [] { return true; }, reader);
    ASSERT_EQ(readers, 2);
    pending[1](image());
    EXPECT_TRUE(entry.pageArtwork->cover.peek());
    EXPECT_EQ(captured, 1);

    // The flag written alone keeps covers and refuses deliveries.
    const auto other = dock.session.entries()[1];
    // This entry's cover has been empty since the pressure above, so a picture appearing here
    // could only come from pending[2].
    dock.session.readCover(
        other, Dock::origin(), [] { return true; }, reader);
    ASSERT_EQ(readers, 3);
    dock.session.underPressure.set(true);
    EXPECT_TRUE(entry.pageArtwork->cover.peek());
    pending[2](image());
    EXPECT_FALSE(other.pageArtwork->cover.peek());
}

TEST(DockArtworkPressure, ACoverLandsOnlyOnTheArtworkItWasAskedForWhileItIsCurrent)
{
    struct Row {
        const char* rule;
        std::function<void(Dock&, const BookmarkFixture&)> between;
        bool current;
        bool lands;
    };
    const std::vector<Row> rows {
        {"delivered while current", [](Dock&, const BookmarkFixture&) {}, true, true},
        {"no longer current", [](Dock&, const BookmarkFixture&) {}, false, false},
        {"removed meanwhile", [](Dock& dock, const BookmarkFixture& b) { dock.session.remove(b.id, {}); }, true, false},
        {"another artwork meanwhile",
            [](Dock& dock, const BookmarkFixture&) {
        auto entries = dock.session.entries();
        // Same address and equal origin but a new holder, so comparing addresses would not be
        // enough to refuse the delivery.
        entries[0].pageArtwork = SavedFrameArtwork::create(library::FrameIdentity {}, address(0), Dock::origin());
        dock.session.setEntries(entries);
         },
            true, false},
        };
    for (const auto& row : rows) {
        Dock dock;
        dock.fill(2);
        // This copy keeps the original artwork alive after the session drops or replaces it, so
        // the final check looks at the holder the read was asked for.
        const auto entry = dock.session.entries()[0];
        entry.pageArtwork->cover.set(nullptr);
        std::function<void(ArtworkImage)> deliver;
        int asked = 0;
        dock.session.readCover(
            entry, Dock::origin(),
            [&] {
            ++asked;
            return row.current;
            },
            [&](auto d) {
            deliver = std::move(d);
            return true;
        });
        // Stops here if no read began, because calling an empty std::function throws.
        ASSERT_TRUE(deliver) << row.rule;
        row.between(dock, entry);
        deliver(image());
        EXPECT_EQ(entry.pageArtwork->cover.peek() != nullptr, row.lands) << row.rule;
        // At most once, since a removed bookmark or a replaced artwork may be refused without
        // asking.
        EXPECT_LE(asked, 1) << row.rule;
    }

    // Not read: no stored origin, an origin it does not accept, a read already under way.
    Dock dock;
    dock.fill(1);
    auto entry = dock.session.entries()[0];
    entry.pageArtwork->cover.set(nullptr);
    int readers = 0;
    // Never delivers, so a read that starts stays under way for the last check of this dock.
    const auto reader = [&](auto) {
        ++readers;
        return true;
    };
    auto moved = Dock::origin();
    moved.address = "https://b.example/";
    dock.session.readCover(
        entry, moved, [] { return true; }, reader);
    EXPECT_EQ(readers, 0);
    entry.pageArtwork->bookmarkOrigin.set(std::nullopt);
    dock.session.readCover(
        entry, Dock::origin(), [] { return true; }, reader);
    EXPECT_EQ(readers, 0);
    entry.pageArtwork->bookmarkOrigin.set(Dock::origin());
    dock.session.readCover(
        entry, Dock::origin(), [] { return true; }, reader);
    dock.session.readCover(
        entry, Dock::origin(), [] { return true; }, reader);
    // The origin is back, so the first call starts a read. The second finds it unfinished and must
    // not reach the reader, which leaves the count at one.
    EXPECT_EQ(readers, 1);

    // A bookmark whose id is no UUID gets its cover without being captured.
    Dock samples;
    auto list = std::vector<BookmarkFixture> {{{"harbor"}, "Harbor", address(0), {},
        SavedFrameArtwork::create(library::FrameIdentity {}, address(0), Dock::origin())}};
    samples.session.setEntries(list);
    int captured = 0;
    samples.session.didCapture = [&](const auto&, const auto&) { ++captured; };
    samples.session.readCover(
        list[0], Dock::origin(), [] { return true; },
        [](auto deliver) {
        // Delivers before the reader has returned, so the session must be ready to take a picture
        // while it is still starting the read.
        deliver(image());
        return true;
        });
    EXPECT_TRUE(list[0].pageArtwork->cover.peek());
    EXPECT_EQ(captured, 0);
}

} // namespace
} // namespace plenix::bookmarks
