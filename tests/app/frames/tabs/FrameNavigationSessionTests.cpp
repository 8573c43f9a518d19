/*
 * Drives a navigation session through install, update, archive, reopen, undo and redo against a
 * fake library, and reads back the listed tabs, the archive order and the undo steps. A saved
 * tab's archive request goes from the session to the fake, which holds the completion until a test
 * calls complete(); then the tab leaves the list. Restoring answers at once through a return
 * value, so undo and reopen need no completion. The fixture shares one executor, one undo manager,
 * one library and one session within a test, and the executor runs when a test tells it to.
 */
#include "app/frames/tabs/FrameNavigationSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace plenix::frames {
namespace {

using ID = FrameNavigationFixture::ID;
using library::Date;
using library::FrameContent;

// The library session as the tab model sees it: archives complete when the test says so.
class FakeLibrary final : public library::SavedTabActions {
public:
    // Answers true whatever it is given; the tests read the recorded frame and motion flag
    // instead. The plenix is not recorded.
    bool revealTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>&, bool reducedMotion) override
    {
        revealed.push_back({frame, reducedMotion});
        return true;
    }
    // Records the request even when refusing, so a test can tell a refusal from a request that
    // never came. A refusal drops the completion: the session gets no error, it is just never
    // called back.
    void archiveTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>&,
        std::function<void()> completion) override
    {
        archiving.push_back(frame);
        if (!refuseArchive)
            pending.push_back(std::move(completion));
    }
    // Answers straight away, unlike archiving. The refused request is recorded too, with the
    // switching flag as the pair's second value.
    bool restoreTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>&, bool switchingPlenix) override
    {
        restoring.push_back({frame, switchingPlenix});
        return !refuseRestore;
    }
    // Takes the whole list out before running any of it. A completion that archives another tab
    // then adds to the emptied list, not to the vector being walked, where growth would invalidate
    // the loop's iterators. Such a new completion waits for the next call.
    void complete()
    {
        auto completions = std::exchange(pending, {});
        for (auto& completion : completions)
            completion();
    }

    struct Reveal {
        Identity<FrameTag> frame;
        bool reducedMotion;
    };
    std::vector<Reveal> revealed;
    std::vector<Identity<FrameTag>> archiving;
    std::vector<std::pair<Identity<FrameTag>, bool>> restoring;
    std::vector<std::function<void()>> pending;
    // Read when a request arrives, so setting it later does not touch completions already held.
    bool refuseArchive = false;
    bool refuseRestore = false;
};

// Makes a live frame unless an archive date is given. The name also becomes the page's host, and
// the id is left as FrameRecord makes it; the tests count on records having different ids.
FrameRecord record(const Identity<PlenixTag>& plenix, const std::string& name, std::optional<Date> archivedAt = {})
{
    FrameRecord made;
    made.plenix = plenix;
    made.name = name;
    made.content = FrameContent::webpage("https://" + name + ".test/");
    made.archivedAt = archivedAt;
    return made;
}

// Counts blocks of 24 hours back from now, not calendar days: daysAgo(7) is 168 hours ago and
// daysAgo(0) is the present moment.
Date daysAgo(int days)
{
    return Date::fromTimePoint(std::chrono::system_clock::now() - std::chrono::hours(24 * days));
}

class FrameNavigationSessionTest : public ::testing::Test {
protected:
    void SetUp() override { session.setActions(library); }

    // The titles of the listed tabs, and of the archive in archiving order.
    std::string listed() const
    {
        // Passes the empty fixture set, and shortens a title to its first letter, so "Alpha" still
        // reads as "A". An untitled entry becomes "?" so that it shows up in the comparison
        // instead of vanishing.
        std::string text;
        for (const auto& entry : session.entries(plenix, FrameNavigationFixtureSet::empty))
            text += entry.title.empty() ? "?" : entry.title.substr(0, 1);
        return text;
    }
    // Reads oldest archive first, so the last letter is the next one to reopen. A plenix with no
    // archive gives an empty string. Looking up records with at() makes an id that is in the order
    // but has no record throw and fail the test.
    std::string archivedOrder() const
    {
        std::string text;
        const auto found = session.archives().find(plenix);
        if (found == session.archives().end())
            return text;
        for (const auto& id : found->second.order)
            text += found->second.records.at(id).entry.title.substr(0, 1);
        return text;
    }
    // Throws when the plenix has no draft, so install or archive has to come first. The session
    // owns the draft; retain({}) empties the map, so fetch it again instead of keeping the
    // reference.
    FrameNavigationDraft& draft() { return *session.drafts().at(plenix); }
    ID id(const FrameRecord& made) const { return ID::of(made.id); }
    // Builds new records on every call. A test has to keep the returned vector to name the same
    // frames later.
    std::vector<FrameRecord> liveABC() { return {record(plenix, "A"), record(plenix, "B"), record(plenix, "C")}; }

    // Declared first so that it exists when the undo manager is constructed from it, and is
    // destroyed after the session and the manager.
    platform::ManualExecutor loop;
    std::shared_ptr<platform::UndoManager> undo = std::make_shared<platform::UndoManager>(loop);
    std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
    FrameNavigationSession session;
    Identity<PlenixTag> plenix;
};

TEST_F(FrameNavigationSessionTest, InstallListsLiveTabsAndArchivesTheRestByDate)
{
    const std::vector<FrameRecord> records {record(plenix, "A"), record(plenix, "B", daysAgo(1)), record(plenix, "C"),
        record(plenix, "D", daysAgo(7))};
    session.install(records, plenix, FrameNavigationFixtureSet::empty);
    EXPECT_EQ(listed(), "AC");
    // Places are given to archived records as well: A, B, C and D hold 0, 1, 2 and 3. That is how
    // B can later return to its old position.
    for (std::size_t index = 0; index < records.size(); ++index)
        EXPECT_EQ(draft().order(id(records[index])), static_cast<std::int64_t>(index));
    EXPECT_EQ(archivedOrder(), "DB");

    session.install(records, plenix, FrameNavigationFixtureSet::empty);
    EXPECT_EQ(listed(), "AC") << "install is idempotent";
    EXPECT_EQ(archivedOrder(), "DB");
    // The four records took places 0 to 3. Had the second install handed out new ones, this would
    // read 8.
    EXPECT_EQ(draft().nextOrder(), 4);

    // B is last in "DB", so it is the one taken. Its kept place 1 lies between A's 0 and C's 2,
    // which gives "ABC" and not "ACB".
    const auto reopened = session.reopen(plenix, false);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->title, "B") << "the most recent archive reopens first";
    EXPECT_EQ(listed(), "ABC");
    EXPECT_FALSE(undo->canUndo()) << "an installed archive has no undo step";
}

TEST_F(FrameNavigationSessionTest, InstallKeepsTestEntriesFirstAndDropsASelectionNoLongerListed)
{
    const auto fixtures = library::entries(FrameNavigationFixtureSet::compact, plenix);
    ASSERT_FALSE(fixtures.empty());
    session.seedFixturePlenixes({plenix});
    session.seedFixturePlenixes({});
    EXPECT_TRUE(session.fixturePlenixes().contains(plenix)) << "seeding twice keeps the first set";
    auto records = liveABC();
    session.install(records, plenix, FrameNavigationFixtureSet::compact);
    auto entries = session.entries(plenix, FrameNavigationFixtureSet::compact);
    // The three live records follow the test entries, so the first fixture leads and C ends the
    // list.
    ASSERT_EQ(entries.size(), fixtures.size() + 3);
    EXPECT_EQ(entries.front().id, fixtures.front().id);
    EXPECT_EQ(entries.back().title, "C");

    draft().setSelection(id(records[1]));
    // Changes the record behind the session's back and installs again, so the list has to be
    // brought in line with the records. The selected B is gone from it, and the selection is
    // cleared, not handed to a neighbour as remove() does.
    records[1].archivedAt = daysAgo(0);
    session.install(records, plenix, FrameNavigationFixtureSet::compact);
    EXPECT_FALSE(draft().selectedID());
    EXPECT_EQ(session.entries(plenix, FrameNavigationFixtureSet::compact).size(), fixtures.size() + 2);
}

TEST_F(FrameNavigationSessionTest, UpdateRemoveAndRetainKeepTheDraftInStep)
{
    auto records = liveABC();
    session.install(records, plenix, FrameNavigationFixtureSet::empty);
    int told = 0;
    // The first closure reads the draft's entries so that these are what is watched; the second
    // counts the notifications.
    auto token = library::trackObservation([&] { draft().entries(); }, [&] { ++told; });
    session.update(records[0]);
    EXPECT_EQ(told, 0) << "an unchanged update notifies nobody";
    records[0].name = "Alpha";
    session.update(records[0]);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(draft().entries().front().title, "Alpha");

    draft().setSelection(id(records[1]));
    // Removing the selected B moves the selection on to C, the entry that followed it.
    session.remove(records[1].id, plenix);
    EXPECT_EQ(listed(), "AC");
    EXPECT_EQ(draft().selectedID(), id(records[2]));
    EXPECT_FALSE(draft().order(id(records[1]))) << "a removed frame's place is forgotten";
    // With its old place 1 forgotten, B is treated as new and goes to the end. A reopened archive
    // differs: it keeps its place.
    session.append(records[1], false, FrameNavigationFixtureSet::empty);
    EXPECT_EQ(listed(), "ACB");

    // Puts a tab in the archive and a step on the undo stack. Without them the checks after
    // retain() would pass on a session that had nothing to clear.
    session.archive(id(records[2]), plenix, {}, undo, false);
    library->complete();
    loop.runUntilIdle();
    ASSERT_TRUE(undo->canUndo());
    session.retain({});
    EXPECT_TRUE(session.drafts().empty());
    EXPECT_TRUE(session.archives().empty());
    EXPECT_FALSE(undo->canUndo()) << "retaining nothing withdraws every undo step";
}

TEST_F(FrameNavigationSessionTest, ArchiveUndoRedoOfASavedTabGoThroughTheLibrary)
{
    const auto records = liveABC();
    session.install(records, plenix, FrameNavigationFixtureSet::empty);
    draft().setSelection(id(records[1]));
    session.archive(id(records[1]), plenix, {}, undo, true);
    EXPECT_EQ(listed(), "ABC") << "the tab stays listed until the library completes";
    ASSERT_EQ(library->archiving.size(), 1u);
    EXPECT_EQ(library->archiving[0], records[1].id);
    // Runs the held completion, and then the executor, before the list and the undo name are read.
    // The selection was on B, so the reveal goes to C, the next tab.
    library->complete();
    loop.runUntilIdle();
    EXPECT_EQ(listed(), "AC");
    EXPECT_EQ(archivedOrder(), "B");
    ASSERT_EQ(library->revealed.size(), 1u);
    EXPECT_EQ(library->revealed[0].frame, records[2].id) << "the neighbour is revealed";
    EXPECT_TRUE(library->revealed[0].reducedMotion);
    EXPECT_EQ(undo->undoActionName(), "Archive Tab");

    // No completion is needed here, since restoreTab() answers at once. The tab returns to its
    // place and takes the selection back.
    undo->undo();
    EXPECT_EQ(listed(), "ABC");
    EXPECT_EQ(draft().selectedID(), id(records[1]));
    ASSERT_EQ(library->restoring.size(), 1u);
    EXPECT_FALSE(library->restoring[0].second) << "undo never switches plenix";
    EXPECT_EQ(undo->redoActionName(), "Archive Tab");

    // Redo archives through the library again, so it has to be completed like the first archive.
    undo->redo();
    library->complete();
    loop.runUntilIdle();
    EXPECT_EQ(listed(), "AC");
    EXPECT_EQ(undo->undoActionName(), "Archive Tab");
    undo->undo();
    EXPECT_EQ(listed(), "ABC");
    EXPECT_TRUE(undo->canRedo());

    session.archive(id(records[1]), plenix, {}, undo, true);
    library->complete();
    loop.runUntilIdle();
    // Reopens by frame id while an undo step for that same tab is waiting. The step has to go,
    // because undoing it would restore a tab that is already back.
    ASSERT_TRUE(session.reopen(records[1].id, plenix, true, false, true));
    EXPECT_FALSE(undo->canUndo()) << "reopening withdraws the tab's steps";
    EXPECT_FALSE(undo->canRedo());
    EXPECT_EQ(library->restoring.back().second, true);
    EXPECT_EQ(library->revealed.back().frame, records[1].id);
    EXPECT_FALSE(library->revealed.back().reducedMotion);
}

TEST_F(FrameNavigationSessionTest, ARefusingLibraryKeepsTabsWhereTheyWere)
{
    const auto records = liveABC();
    session.install(records, plenix, FrameNavigationFixtureSet::empty);
    library->refuseArchive = true;
    session.archive(id(records[0]), plenix, {}, undo, true);
    // Gives a late undo step the chance to appear; the refused archive must leave none behind.
    loop.runUntilIdle();
    EXPECT_EQ(listed(), "ABC");
    EXPECT_FALSE(undo->canUndo());

    library->refuseArchive = false;
    // This archive is completed before restores are refused, so A is really archived when the
    // reopen and the undo fail.
    session.archive(id(records[0]), plenix, {}, undo, true);
    library->complete();
    library->refuseRestore = true;
    EXPECT_FALSE(session.reopen(plenix, true));
    EXPECT_TRUE(session.canReopen(plenix)) << "a refused restore keeps the tab archived";
    EXPECT_EQ(listed(), "BC");
    // The step is used up although the restore is refused: it does not become a redo. A stays
    // archived, which is why the reopen below still succeeds once the library agrees.
    undo->undo();
    EXPECT_EQ(listed(), "BC");
    EXPECT_FALSE(undo->canRedo()) << "a refused undo registers nothing";

    library->refuseRestore = false;
    EXPECT_TRUE(session.reopen(plenix, false));
    EXPECT_FALSE(session.canReopen(plenix));
    // A was the only archive, so a second reopen finds nothing and answers false.
    EXPECT_FALSE(session.reopen(plenix, false));
}

TEST_F(FrameNavigationSessionTest, AGoneSessionOrLibraryDoesNothing)
{
    const auto records = liveABC();
    session.install(records, plenix, FrameNavigationFixtureSet::empty);
    session.archive(id(records[0]), plenix, {}, undo, true);
    {
        // A second session over the same library and undo manager is destroyed while its archive
        // of B is still held. Two completions are then pending: A's for the fixture's session and
        // B's for the one that is gone.
        FrameNavigationSession gone;
        gone.setActions(library);
        gone.install(records, plenix, FrameNavigationFixtureSet::empty);
        gone.archive(id(records[1]), plenix, {}, undo, true);
    }
    library->complete(); // one completion finds its session gone
    loop.runUntilIdle();
    // Just A has left this session's list; B was archived in the other session. The single undo
    // brings A back, so the gone session put no step in front of it.
    EXPECT_EQ(listed(), "BC");
    undo->undo();
    EXPECT_EQ(listed(), "ABC");

    library.reset();
    // The undo above made the list whole again, so an archive that wrongly went through would show
    // as a missing A.
    session.archive(id(records[0]), plenix, {}, undo, true);
    EXPECT_EQ(listed(), "ABC") << "a saved tab is not archived without the library";
}

TEST_F(FrameNavigationSessionTest, TestEntriesNeedNoLibraryAndNoUndoManagerRegistersNothing)
{
    const auto fixtures = library::entries(FrameNavigationFixtureSet::compact, plenix);
    ASSERT_GE(fixtures.size(), 2u);
    const std::vector<FrameNavigationFixture> list(fixtures.begin(), fixtures.end());
    // Takes the library away, so the archives below cannot be going through it.
    session.setActions({});
    // Nothing was installed for this plenix, so the list passed in supplies the draft. The test
    // entry leaves at once, with no completion.
    session.archive(list[1].id, plenix, list, undo, true);
    EXPECT_EQ(session.entries(plenix, FrameNavigationFixtureSet::empty).size(), list.size() - 1)
        << "a draft is made from the given list, then archived from";
    loop.runUntilIdle();
    undo->undo();
    EXPECT_EQ(session.entries(plenix, FrameNavigationFixtureSet::empty), list);
    undo->redo();
    EXPECT_EQ(session.entries(plenix, FrameNavigationFixtureSet::empty).size(), list.size() - 1);

    // The redo has already archived list[1], so list[0] is the second one out and two are missing.
    // The empty manager means this archive cannot be undone.
    session.archive(list[0].id, plenix, {}, {}, true);
    EXPECT_EQ(session.entries(plenix, FrameNavigationFixtureSet::empty).size(), list.size() - 2);
    loop.runUntilIdle();
    EXPECT_EQ(undo->undoActionName(), "Archive Tab");
    undo->undo(); // the redo's step: list[1] comes back
    EXPECT_EQ(session.entries(plenix, FrameNavigationFixtureSet::empty).size(), list.size() - 1);
    EXPECT_FALSE(undo->canUndo()) << "archiving without a manager registered nothing";
    // Brings back list[0], the latest archive, although it has no undo step. Both entries are
    // listed again from here on.
    EXPECT_TRUE(session.reopen(plenix, false));
    EXPECT_TRUE(library->revealed.empty());

    session.archive(ID {"missing"}, plenix, {}, undo, true);
    loop.runUntilIdle();
    EXPECT_FALSE(undo->canUndo()) << "an unknown tab registers nothing";

    session.archive(list[0].id, plenix, {}, undo, true);
    // Withdraws the undo step but does not restore the tab: the list stays one short.
    session.stop();
    EXPECT_FALSE(undo->canUndo()) << "stop withdraws the session's steps";
    EXPECT_EQ(session.entries(plenix, FrameNavigationFixtureSet::empty).size(), list.size() - 1);
}

} // namespace
} // namespace plenix::frames
