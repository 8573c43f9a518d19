// The plenix deletion on its own, with a host whose answers each case sets.

#include "app/library/session/PlenixDeletion.h"

#include "tests/app/library/session/FakeSaveStore.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

using namespace std::chrono_literals;

// Sets the name and leaves the other fields at their defaults. The identity made with the record
// is what the tests use to tell the two plenixes apart.
PlenixRecord plenixNamed(std::string name)
{
    PlenixRecord record;
    record.name = std::move(name);
    return record;
}

// Stands in for the window's view. It notes the handles it was called with, and keeps the
// page-close question open until a test answers it.
class ScriptedBridge final : public LibrarySessionBridge {
public:
    native::BrowserSavedFrame savedFrame(std::uint64_t, std::uint64_t) override { return {}; }
    void bringWindowForward() override { }
    bool ensurePlenix(std::uint64_t handle) override
    {
        ensured.push_back(handle);
        return makesScenes;
    }
    bool discardPlenix(std::uint64_t handle) override
    {
        discarded.push_back(handle);
        return true;
    }
    void preparePlenixDeletion(std::uint64_t handle, std::function<void(bool)> completion) override
    {
        // The completion is stored and not called, so a test can choose whether the pages close,
        // refuse, or answer after the limit has run out.
        prepared.push_back(handle);
        pagesClose = std::move(completion);
    }
    void endPlenixDeletion(std::uint64_t handle) override { ended.push_back(handle); }

    bool makesScenes = true;
    std::function<void(bool)> pagesClose;
    std::vector<std::uint64_t> ensured, discarded, prepared, ended;
};

class ScriptedFrameWork final : public SessionFrameWork {
public:
    void stop(const FrameTarget& target) override { stopped.push_back(target); }
    // Counts down with each look: with busyPolls at 2 it answers true, true and then false. It
    // goes on below zero afterwards, so the work does not start running again.
    bool running(std::uint64_t) override { return busyPolls-- > 0; }
    int busyPolls = 0;
    std::vector<FrameTarget> stopped;
};

// Gives the deletion its surroundings and records what is asked of it. Timers are queued and not
// run, and commits wait in the fake store, so each test moves the deletion from one stage to the
// next by hand.
class ScriptedHost final : public PlenixDeletionHost {
public:
    // The deletion receives a weak reference. Resetting `alive` makes it expire, which is how a
    // test ends the session while a callback is still outstanding.
    std::weak_ptr<void> lifetime() override { return alive; }
    bool retired() const override { return isRetired; }
    LibrarySessionBridge& bridge() override { return scenes; }
    PlenixHandles& handles() override { return numbers; }
    const std::vector<PlenixRecord>& catalogue() const override { return records; }
    bool ownedElsewhere(const Identity<PlenixTag>& plenix) const override { return elsewhere.contains(plenix); }
    bool resident(const Identity<PlenixTag>& plenix) const override { return residents.contains(plenix); }
    void collectAndSave() override { ++saves; }
    // Each look at a running save brings its end one step nearer.
    bool saving() const override { return savingFor-- > 0; }
    // Nothing is left over once saving has ended, so the wait depends on savingFor and on the
    // persistence error alone.
    bool drained() const override { return true; }
    const std::optional<std::string>& persistenceError() const override { return failedPersistence; }
    bool after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        // Returning false means the work was not taken and will not run, so the deletion has to
        // end itself instead of waiting.
        if (!hasTimers)
            return false;
        waits.push_back({delay, std::move(work)});
        return true;
    }
    SaveQueueStore* saveStore() override { return &store; }
    std::int64_t acknowledgedRevision() const override { return acknowledged; }
    void setAcknowledgedRevision(std::int64_t revision) override { acknowledged = revision; }
    // Answers before it returns, either with the failure a test has set or with handle 7, which
    // the tests later look for as the handle of the remaining plenix.
    void prepare(const Identity<PlenixTag>& plenix,
        std::function<void(Expected<std::uint64_t, LibraryFailure>)> completion) override
    {
        preparedPlenixes.push_back(plenix);
        if (preparation)
            completion(failure(*preparation));
        else
            completion(std::uint64_t {7});
    }
    SessionFrameWork* frameWork() override { return &work; }
    std::vector<FrameTarget> framesOn(std::uint64_t handle) const override
    {
        // Two frames are reported for whatever handle is asked, so stopping media work must reach
        // both.
        return {FrameTarget {handle, 1}, FrameTarget {handle, 2}};
    }
    void showDeleting(const std::optional<Identity<PlenixTag>>& plenix) override { shown.push_back(plenix); }
    void retireBranchUndo(const Identity<PlenixTag>& plenix) override { retiredUndo.push_back(plenix); }
    void removeDeleted(const DeletedPlenix& deleted) override { removed.push_back(deleted); }

    // Runs the waits the deletion asked for until none is left, or the page-close limit only.
    void runWaits(bool includingCloseLimit)
    {
        // The cap ends the loop even if the deletion keeps asking for another wait, so such a case
        // fails its expectations instead of hanging.
        for (int step = 0; step < 100; ++step) {
            // The page-close limit is skipped unless it is asked for. Polling can then be run to
            // its end without also making the pages run out of time.
            const auto next = std::ranges::find_if(waits,
                [&](const auto& wait) { return includingCloseLimit || wait.delay != PlenixDeletion::pageCloseLimit; });
            if (next == waits.end())
                return;
            // The work is moved out and its entry erased before it runs, because it may ask for a
            // further wait, and adding to the deque would invalidate the iterator.
            auto work = std::move(next->work);
            waits.erase(next);
            work();
        }
    }

    struct Wait {
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    bool isRetired = false;
    bool hasTimers = true;
    // Mutable because saving() is const in the interface but counts down here with each look.
    mutable int savingFor = 0;
    int saves = 0;
    ScriptedBridge scenes;
    ScriptedFrameWork work;
    PlenixHandles numbers;
    // The first record is the one deleted by the fixture, and the second is the candidate to
    // remain open afterwards.
    std::vector<PlenixRecord> records {plenixNamed("Doomed"), plenixNamed("Neighbour")};
    std::set<Identity<PlenixTag>> elsewhere;
    std::set<Identity<PlenixTag>> residents;
    std::optional<std::string> failedPersistence;
    std::optional<LibraryFailure> preparation;
    std::deque<Wait> waits;
    testing::FakeSaveStore store;
    // Starts above the revisions the fake store hands out in these tests, so an answer with a
    // lower one can be seen to leave it alone.
    std::int64_t acknowledged = 40;
    std::vector<Identity<PlenixTag>> preparedPlenixes;
    std::vector<std::optional<Identity<PlenixTag>>> shown;
    std::vector<Identity<PlenixTag>> retiredUndo;
    std::vector<DeletedPlenix> removed;
};

class PlenixDeletionAloneTest : public ::testing::Test {
public:
    // Starts deleting the first plenix, shown on number 3.
    void start()
    {
        deletion.start(
            host.records[0].id, 3,
            [&](const std::function<void()>& removal) {
            ++published;
            removal();
            removal();
            },
            [&](PlenixDeletion::Outcome outcome) { outcomes.push_back(std::move(outcome)); });
    }

    ScriptedHost host;
    PlenixDeletion deletion {host};
    int published = 0;
    std::vector<PlenixDeletion::Outcome> outcomes;
};

TEST_F(PlenixDeletionAloneTest, ADeletionWaitsForSavesAndMediaThenCommitsOneBatchAndRemovesOnce)
{
    // Two looks at a running save and two at running media work, so both stages have to go through
    // timed waits before they can continue.
    host.savingFor = 2;
    host.work.busyPolls = 2;
    host.store.revision = 12; // below the acknowledged revision, which stays
    start();
    EXPECT_EQ(host.shown, (std::vector<std::optional<Identity<PlenixTag>>> {host.records[0].id}));
    // Runs the save polls to their end. The page-close limit is left out, because the pages are
    // answered by hand below.
    host.runWaits(false);
    ASSERT_EQ(host.preparedPlenixes, std::vector {host.records[1].id});
    ASSERT_EQ(host.scenes.prepared, std::vector<std::uint64_t> {3});
    // Media work is stopped only after the pages agree to close. A page that stays open must not
    // lose its media to a deletion that does not happen.
    host.scenes.pagesClose(true);
    EXPECT_EQ(host.work.stopped, (std::vector {FrameTarget {3, 1}, FrameTarget {3, 2}}));
    host.runWaits(false);
    ASSERT_EQ(host.store.waiting.size(), 1u);
    // The deletion counts as committing from the moment the batch is handed over until the store
    // answers.
    EXPECT_TRUE(deletion.committing());
    const auto batch = host.store.answer();
    EXPECT_FALSE(deletion.committing());

    // One batch holds both changes, so the store cannot end up with the plenix removed and no
    // other one marked open. The remaining plenix comes first, the removal second.
    ASSERT_EQ(batch.size(), 2u);
    const auto* kept = std::get_if<LibraryChange::Plenix>(&batch[0].value);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->record.id, host.records[1].id);
    EXPECT_TRUE(kept->record.open);
    const auto* gone = std::get_if<LibraryChange::RemovePlenix>(&batch[1].value);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->plenix, host.records[0].id);
    // The store answered from revision 12, which is below 40. The acknowledged revision must not
    // go backwards.
    EXPECT_EQ(host.acknowledged, 40);
    EXPECT_EQ(host.retiredUndo, std::vector {host.records[0].id});
    EXPECT_EQ(published, 1);
    ASSERT_EQ(host.removed.size(), 1u);
    // This is the handle prepare answered with. `fresh` is false because an existing plenix took
    // over and none had to be made.
    EXPECT_EQ(host.removed[0].remainingHandle, 7u);
    EXPECT_FALSE(host.removed[0].fresh);
    EXPECT_EQ(host.removed[0].targets.size(), 2u);
    EXPECT_EQ(host.store.cleanLimits, std::vector<std::int64_t> {16});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].has_value());
    EXPECT_EQ(host.shown.back(), std::nullopt);
    EXPECT_EQ(host.scenes.ended, std::vector<std::uint64_t> {3});
}

TEST_F(PlenixDeletionAloneTest, WithEveryOtherPlenixElsewhereAFreshOneIsMadeAndDiscardedWhenTheDeletionFails)
{
    // The neighbour is open in another window and cannot be taken over, so the deletion has to
    // make a new plenix to leave something in this one.
    host.elsewhere.insert(host.records[1].id);
    start();
    EXPECT_TRUE(host.preparedPlenixes.empty());
    // No handle has been bound in this host, so the fresh plenix gets the first number there is.
    EXPECT_EQ(host.scenes.ensured, std::vector<std::uint64_t> {PlenixHandles::first});
    host.scenes.pagesClose(true);
    host.store.fail("The disk is full.");
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_FALSE(outcomes[0].has_value());
    EXPECT_EQ(outcomes[0].error().message, "The disk is full.");
    EXPECT_TRUE(host.removed.empty());
    // The scene made for the fresh plenix goes with the failed deletion.
    EXPECT_EQ(host.scenes.discarded, std::vector<std::uint64_t> {PlenixHandles::first});
}

// Every refusal answers once, leaves nothing removed and shows no deletion any more.
TEST_F(PlenixDeletionAloneTest, EachFailureEndsTheDeletionOnceAndRemovesNothing)
{
    // A row prepares the host, may act after the start, and names either the refusal kind or,
    // where the failure carries text of its own, the exact message.
    struct Case {
        const char* name;
        std::function<void(ScriptedHost&)> arrange;
        // Run once the deletion has started.
        std::function<void(ScriptedHost&)> act;
        std::optional<LibraryRefusal> kind;
        std::string message;
    };
    const std::vector<Case> cases {
        {"no timers while a save runs", [](ScriptedHost& host) { host.savingFor = 5, host.hasTimers = false; }, {},
            LibraryRefusal::deletionCancelled, ""},
        {"the window retires while saving", [](ScriptedHost& host) { host.savingFor = 5; },
            [](ScriptedHost& host) { host.isRetired = true, host.runWaits(false); }, LibraryRefusal::deletionCancelled,
            ""},
        {"saving fails", [](ScriptedHost& host) { host.failedPersistence = "The library could not be saved."; }, {},
            std::nullopt, "The library could not be saved."},
        {"the plenix left the catalogue", [](ScriptedHost& host) { host.records.erase(host.records.begin()); }, {},
            LibraryRefusal::lastPlenix, ""},
        {"the remaining plenix does not open", [](ScriptedHost& host) { host.preparation = "Unreadable."; }, {},
            std::nullopt, "Unreadable."},
        {"a page keeps itself open", {}, [](ScriptedHost& host) { host.scenes.pagesClose(false); },
            LibraryRefusal::pagesKept, ""},
        {"a page never answers its close", {},
            [](ScriptedHost& host) {
        // Running the waits with the limit included ends the deletion as refused. The page's
        // answer on the next line must then be ignored, or a second outcome would be recorded.
        host.runWaits(true);
        host.scenes.pagesClose(true); // too late: the limit answered
         },
            LibraryRefusal::pagesKept, ""},
        {"the window retires while media work ends", [](ScriptedHost& host) { host.work.busyPolls = 3; },
            [](ScriptedHost& host) {
        host.scenes.pagesClose(true);
        host.isRetired = true;
        host.runWaits(false);
         },
            LibraryRefusal::deletionCancelled, ""},
        };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new host and deletion for each row, so that waits and answers from one case cannot
        // reach the next.
        ScriptedHost host;
        PlenixDeletion deletion {host};
        if (test.arrange)
            test.arrange(host);
        std::vector<PlenixDeletion::Outcome> outcomes;
        // No publishing callback is given, since each of these cases ends before there is anything
        // to remove.
        deletion.start(host.records.front().id, 3, {},
            [&](PlenixDeletion::Outcome outcome) { outcomes.push_back(std::move(outcome)); });
        if (test.act)
            test.act(host);
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_FALSE(outcomes[0].has_value());
        if (test.kind)
            EXPECT_EQ(outcomes[0].error().kind, test.kind);
        else
            EXPECT_EQ(outcomes[0].error().message, test.message);
        EXPECT_TRUE(host.removed.empty());
        // The refusals all come before the commit, so the library on disk is not touched and
        // nothing has to be taken back.
        EXPECT_EQ(host.store.commits, 0);
        EXPECT_EQ(host.shown.back(), std::nullopt);
        // The view is told once that the deletion is over, also in the cases that end before the
        // pages were asked to close.
        EXPECT_EQ(host.scenes.ended, std::vector<std::uint64_t> {3});
    }
}

TEST_F(PlenixDeletionAloneTest, NothingAnswersOnceTheSessionHasGone)
{
    start();
    // The start has run as far as the page-close question. With the session gone, a late yes from
    // the pages must neither stop media work nor call the completion.
    host.alive.reset();
    host.scenes.pagesClose(true);
    EXPECT_TRUE(host.work.stopped.empty());
    EXPECT_TRUE(outcomes.empty());
}

} // namespace
} // namespace plenix::library
