/*
 * Runs a session's periodic upkeep against a fake bridge, a fake save store and a clock moved by
 * hand. A test changes what the bridge reports, then advances the clock or calls the session
 * directly; the session compares the report with its held records and queues the differences for
 * the store. Saves stay under way until the test answers, drains or fails them, so the state in
 * between can be checked. The same clock drives storage cleanup and the polling of a flush, while
 * eviction is asked for directly.
 */
#include "tests/app/library/session/FakeSaveStore.h"
#include "tests/app/library/session/SessionTesting.h"

#include "platform/Clock.h"
#include "platform/Timers.h"

#include <limits>

namespace plenix::library::testing {
namespace {

using namespace std::chrono_literals;

// Work is the selected scene under handle 3 and Other an idle one under handle 4; the tests use
// these numbers directly. Store and readiness are set before maintenance starts, so the first tick
// can already save.
class MaintenanceTest : public ::testing::Test {
protected:
    MaintenanceTest()
    {
        session().saveQueue().setStore(store);
        session().ready.set(true);
        work = addScene("Work", 3);
        other = addScene("Other", 4);
        session().selected.set(work);
        session().startMaintenance(timers, main);
    }
    PlenixLibrarySession& session() { return *window.session; }
    FakeBridge& bridge() { return window.bridge; }

    Identity<PlenixTag> addScene(const std::string& name, std::uint64_t handle)
    {
        return residentScene(session(), name, handle);
    }
    // A loaded frame at the origin, 100 by 100.
    FrameRecord addFrame(std::uint64_t handle, std::uint64_t frame, const Identity<PlenixTag>& plenix)
    {
        FrameRecord record;
        record.plenix = plenix;
        record.placement = {0, 0, 100, 100, 1};
        heldFrames(session()).records.insert_or_assign(FrameTarget {handle, frame}, record);
        heldFrames(session()).frameTargets.insert_or_assign(record.id, FrameTarget {handle, frame});
        // The bridge starts with the record's own placement, so a frame counts as moved only after
        // a test edits this entry. The key is the frame number alone: scenes in one test need
        // different numbers to keep separate entries.
        bridge().frames[frame] = {frame, 1, 0, 0, 100, 100};
        return record;
    }
    // Moving the clock is enough here; the tests check the tick's effects without running main.
    void ticks(int count) { clock.advance(PlenixLibrarySession::maintenanceInterval * count); }

    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    RegularWindowLibrary windows {main};
    Window window {&windows};
    std::shared_ptr<FakeSaveStore> store = std::make_shared<FakeSaveStore>();
    Identity<PlenixTag> work, other;
};

TEST_F(MaintenanceTest, OnlyMovedFramesAreQueuedOnTheNextTick)
{
    const auto moved = addFrame(3, 1, work);
    const auto still = addFrame(3, 2, work);
    auto archived = addFrame(3, 3, work);
    archived.archivedAt = Date {};
    // The local record is a copy, so the held one has to be replaced for the archive date to
    // count.
    heldFrames(session()).records.insert_or_assign(FrameTarget {3, 3}, archived);
    bridge().frames[1].x = 1;
    bridge().frames[3].x = 5;
    // These are only candidates: 1 moved by 1, 2 is where its record says, 3 moved but is
    // archived, and 99 has no record. One change is queued, for frame 1.
    bridge().changed[3] = {1, 2, 3, 99};
    ticks(1);
    ASSERT_EQ(store->waiting.size(), 1u);
    ASSERT_EQ(store->waiting.front().changes.size(), 1u);
    const auto& saved = std::get<LibraryChange::Frame>(store->waiting.front().changes[0].value).record;
    EXPECT_EQ(saved.id, moved.id);
    EXPECT_EQ(saved.placement.x, 1);
    EXPECT_EQ(heldFrames(session()).records.at(FrameTarget {3, 1}).placement.x, 1);
    EXPECT_FALSE(session().hasPending(session().recordKey(still.id.rawValue)));
    store->answer();
    EXPECT_EQ(session().status.peek(), "Saved");
}

// One pass takes at most 256 frames. The first therefore queues 256 and returns true, the second
// adds the remaining 44 and returns false. Calling the pass directly leaves the clock still, so no
// tick disturbs the counts.
TEST_F(MaintenanceTest, ThreeHundredMovedFramesTakeTwoTicks)
{
    for (std::uint64_t frame = 1; frame <= 300; ++frame) {
        addFrame(3, frame, work);
        bridge().frames[frame].y = 7;
        bridge().changed[3].push_back(frame);
    }
    EXPECT_TRUE(session().collectGeometry());
    EXPECT_TRUE(session().saveQueue().sourceChangesPending());
    EXPECT_EQ(session().saveQueue().pending().size(), 256u);
    EXPECT_EQ(session().status.peek(), "Saving…");
    EXPECT_FALSE(session().collectGeometry());
    EXPECT_FALSE(session().saveQueue().sourceChangesPending());
    EXPECT_EQ(session().saveQueue().pending().size(), 300u);
}

TEST_F(MaintenanceTest, OnlyAFiniteChangedPositiveCameraIsSaved)
{
    // Zero, negative, infinite and not a number are all refused. x and y differ from the current
    // camera, so the scale alone keeps these out of the queue.
    for (const double scale : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        bridge().cameras[3] = {1, 2, scale};
        session().collectGeometry();
    }
    EXPECT_TRUE(session().saveQueue().pending().empty());
    bridge().cameras[3] = {0, 0, 1};
    session().collectGeometry();
    EXPECT_TRUE(session().saveQueue().pending().empty()) << "the camera it already has";
    bridge().cameras[3] = {5, 6, 2};
    session().collectGeometry();
    const auto key = session().recordKey(work.rawValue);
    ASSERT_TRUE(session().hasPending(key));
    EXPECT_EQ(std::get<LibraryChange::Plenix>(session().saveQueue().pending().at(key).change.value).record.camera.scale,
        2);
    EXPECT_EQ(session().plenixes().peek()[*session().catalogIndex(work)].camera.x, 5);
}

TEST_F(MaintenanceTest, CleanupRunsEveryFourthTickAndRetriesAfterAFailure)
{
    ticks(3);
    EXPECT_TRUE(store->cleanLimits.empty());
    store->cleanAnswers.push_back(failure(StoreFailure(LibraryFailure {"The disk is busy."})));
    ticks(1);
    EXPECT_EQ(session().cleanupError.peek(), "Storage cleanup will retry: The disk is busy.");
    EXPECT_FALSE(session().storageCleanup().running());
    // A full batch is followed 50 ms later by another; a short one ends the pass.
    store->cleanAnswers.push_back(true);
    store->cleanAnswers.push_back(false);
    ticks(4);
    // The failed call came with the fourth tick and the retry comes with the eighth. That makes
    // two calls so far; the true answer asks for a third after the 50 ms pause, and its false
    // answer ends the pass.
    EXPECT_EQ(store->cleanLimits.size(), 2u);
    EXPECT_TRUE(session().storageCleanup().running());
    clock.advance(50ms);
    EXPECT_EQ(store->cleanLimits, (std::vector<std::int64_t> {16, 16, 16}));
    EXPECT_FALSE(session().storageCleanup().running());
    EXPECT_FALSE(session().cleanupError.peek());
}

// A second holds four quarter-second ticks, so visible content is serviced four times. The store
// is attached all the same: a save or cleanup would be counted rather than pass unnoticed.
TEST(PrivateMaintenance, APrivateTickCollectsButNeverSaves)
{
    platform::ManualExecutor main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    Window window(nullptr);
    auto store = std::make_shared<FakeSaveStore>();
    window.session->saveQueue().setStore(store);
    int serviced = 0;
    int progress = 0;
    window.session->setServiceVisibleContent([&] { ++serviced; });
    window.session->setCollectProgress([&] { ++progress; });
    window.session->startMaintenance(timers, main);
    clock.advance(1s);
    EXPECT_EQ(serviced, 4);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(store->commits, 0);
    EXPECT_TRUE(store->cleanLimits.empty());
    EXPECT_EQ(window.session->storageCleanup().ticks(), 0);
}

// Each obstacle is lifted before the next is set, so a refusal has one cause. The successful
// eviction has to come last: after it only the selected scene is left, and further calls are
// refused for that reason.
TEST_F(MaintenanceTest, EvictionSkipsBusyScenesAndWaitsForChangesItCannotJudge)
{
    addFrame(4, 1, other);
    session().enqueue(LibraryChange::bookmarks({}), SaveKey::bookmarks());
    EXPECT_FALSE(session().evictCleanScene()) << "a queued bookmark list blocks every eviction";
    withdrawPending(session().saveQueue());
    // Only frame changes of the selected plenix: the idle other one goes.
    const auto shown = addFrame(3, 9, work);
    // This queued change stays for the rest of the test; it belongs to Work and must not hold back
    // the eviction of Other.
    session().enqueue(LibraryChange::frame(shown), session().recordKey(shown.id.rawValue));
    session().setHoldsFrameWork([](std::uint64_t handle) { return handle == 4; });
    EXPECT_FALSE(session().evictCleanScene()) << "media or an import on it";
    session().setHoldsFrameWork({});
    session().temporaryPlenix.set(temporaryPlenix(Identity<PlenixTag> {}, other));
    EXPECT_FALSE(session().evictCleanScene()) << "the creation sheet's origin";
    session().temporaryPlenix.set(std::nullopt);
    // Here the bridge itself refuses the discard, and the session must report that nothing was
    // evicted.
    bridge().refusesDiscard.insert(4);
    EXPECT_FALSE(session().evictCleanScene());
    bridge().refusesDiscard.clear();

    std::vector<std::uint64_t> told;
    session().setEvicted([&](std::uint64_t handle) { told.push_back(handle); });
    EXPECT_TRUE(session().evictCleanScene());
    EXPECT_EQ(told, std::vector<std::uint64_t> {4});
    EXPECT_FALSE(session().residentScenes().holds(other));
    EXPECT_FALSE(heldFrames(session()).records.contains(FrameTarget {4, 1}));
    EXPECT_TRUE(heldFrames(session()).records.contains(FrameTarget {3, 9}));
    EXPECT_TRUE(session().plenixHandles().contains(other)) << "the handle mapping stays";
    EXPECT_FALSE(session().evictCleanScene()) << "the selected plenix is never evicted";
}

TEST_F(MaintenanceTest, FlushCollectsEverythingBeforeAnsweringTrue)
{
    // At 256 a pass, 1000 frames need four passes: 256, 512, 768 and then all 1000. Answering
    // after the first would leave 744 unsaved.
    for (std::uint64_t frame = 1; frame <= 1000; ++frame) {
        addFrame(3, frame, work);
        bridge().frames[frame].x = 3;
        bridge().changed[3].push_back(frame);
    }
    std::optional<bool> flushed;
    session().flush([&](bool result) { flushed = result; });
    for (int step = 0; step < 200 && !flushed; ++step) {
        // A step finishes the saves under way, runs posted passes, then moves the clock to the
        // next look, so the flush can go on whichever it waits for.
        store->drain();
        main.runPending();
        clock.advance(20ms);
    }
    ASSERT_EQ(flushed, true);
    EXPECT_TRUE(session().saveQueue().pending().empty());
    EXPECT_EQ(store->written.size(), 1000u);
}

// Looks fall at 20, 40 and 60 ms. The first two find the deletion still set; it is cleared at 40,
// yet the answer comes only with the look at 60.
TEST_F(MaintenanceTest, FlushWaitsForADeletionInTwentyMillisecondSteps)
{
    session().deletingPlenix.set(other);
    std::optional<bool> flushed;
    session().flush([&](bool result) { flushed = result; });
    clock.advance(19ms);
    EXPECT_FALSE(flushed);
    clock.advance(21ms);
    EXPECT_FALSE(flushed);
    session().deletingPlenix.set(std::nullopt);
    clock.advance(20ms);
    EXPECT_EQ(flushed, true);
}

TEST_F(MaintenanceTest, AChangeMadeWhileTheFlushWaitsIsSavedBeforeItAnswers)
{
    const auto first = addFrame(3, 1, work);
    const auto second = addFrame(3, 2, work);
    session().enqueue(LibraryChange::frame(first), session().recordKey(first.id.rawValue));
    // The outer optional says whether the flush has answered, the inner one whether it gave a
    // warning.
    std::optional<std::optional<LibraryFailure>> told;
    session().flushBeforeClosing([&](std::optional<LibraryFailure> warning) { told = std::move(warning); });
    ASSERT_EQ(store->drain(), 1);
    // The flush's save is done; a change comes before the flush looks again, as a page's
    // title or the end of a pan does while the window closes.
    session().enqueue(LibraryChange::frame(second), session().recordKey(second.id.rawValue));
    for (int step = 0; step < 50 && !told; ++step) {
        clock.advance(20ms);
        main.runPending();
        store->drain();
    }
    ASSERT_TRUE(told.has_value());
    // The message is read only if the check fails, which is when the inner optional holds a
    // warning; reading it from an empty one would be undefined.
    EXPECT_FALSE(told->has_value()) << (*told)->message;
    EXPECT_TRUE(session().saveQueue().pending().empty());
    EXPECT_EQ(store->written.size(), 2u);
    EXPECT_TRUE(session().notices.peek().empty());
}

TEST_F(MaintenanceTest, ClosingAfterAFailedFlushTellsTheUser)
{
    const auto frame = addFrame(3, 1, work);
    session().enqueue(LibraryChange::frame(frame), session().recordKey(frame.id.rawValue));
    std::optional<std::optional<LibraryFailure>> told;
    session().flushBeforeClosing([&](std::optional<LibraryFailure> warning) { told = std::move(warning); });
    store->fail("database or disk is full");
    clock.advance(20ms);
    ASSERT_TRUE(told.has_value());
    const std::string expected = "1 change could not be saved (Could not save: database or disk is full). "
                                 "Closing now would lose it; keep the window open to retry.";
    EXPECT_EQ(*told, expected);
    EXPECT_EQ((*told)->kind, LibraryRefusal::unsavedChanges);
    ASSERT_FALSE(session().notices.peek().empty());
    EXPECT_EQ(session().notices.peek().back().message, expected);
    EXPECT_EQ(session().saveQueue().pending().size(), 1u) << "the change is still there to retry";

    // With everything saved nothing is said.
    told.reset();
    // The change kept from the failed save is tried again by this call, and the store's answer
    // empties the queue before the next look.
    session().flushBeforeClosing([&](std::optional<LibraryFailure> warning) { told = std::move(warning); });
    store->answer();
    clock.advance(20ms);
    ASSERT_TRUE(told.has_value());
    EXPECT_FALSE(told->has_value());
}

} // namespace
} // namespace plenix::library::testing
