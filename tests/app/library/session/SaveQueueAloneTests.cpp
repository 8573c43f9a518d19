// The save queue on its own, with a host that records what the queue tells its session.

#include "tests/app/library/session/FakeSaveStore.h"

#include "app/library/session/SaveQueue.h"
#include "app/library/session/SessionStatus.h"
#include "app/library/session/StorageCleanup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plenix::library::testing {
namespace {

using namespace std::chrono_literals;

// Stands in for the session. Its clock moves only when a test moves it, so save times and ages
// come out as exact numbers.
class RecordingHost final : public SaveQueueHost {
public:
    std::weak_ptr<void> lifetime() override { return m_alive; }
    std::chrono::steady_clock::time_point now() const override { return clock; }
    double uptime() const override { return 0; }
    bool measuresBranchSaves() const override { return false; }
    LibraryChange changeForSave(const LibraryChange& change) const override { return change; }
    std::vector<Uuid> coverLeases() override { return {}; }
    std::optional<std::uint64_t> bookmarkRevision() override { return std::nullopt; }
    // Adds up the records over all calls, so the total counts writes and not different frames.
    void framesWritten(const std::vector<const FrameRecord*>& records) override { written += records.size(); }
    bool collectGeometry() override { return false; }
    void saveEnded() override { ++ended; }
    void showStatus(std::string_view shown) override { status = std::string(shown); }
    const std::optional<std::string>& persistenceError() const override { return error; }
    void failPersistence(std::string message) override { error = std::move(message); }
    void showSaveDelayed(bool shown) override { delayed = shown; }
    bool saveDelayed() const override { return delayed; }
    void showSetAsideNotice(std::optional<std::string> message) override { notice = std::move(message); }

    std::chrono::steady_clock::time_point clock {std::chrono::hours(1)};
    std::string status;
    std::optional<std::string> error;
    bool delayed = false;
    std::optional<std::string> notice;
    std::size_t written = 0;
    int ended = 0;

private:
    // The one owner behind lifetime(): the weak pointer expires together with the host, which lets
    // late answers notice that it is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The queue keeps to the host it is built with, so host is declared before it and outlives it. The
// store is set in the constructor's body, when all members exist.
class SaveQueueAloneTest : public ::testing::Test {
protected:
    SaveQueueAloneTest() { queue.setStore(store); }

    SaveKey queueFrame(const FrameRecord& record)
    {
        const auto key = queue.recordKey(record.id.rawValue);
        queue.enqueue(LibraryChange::frame(record), key);
        return key;
    }

    RecordingHost host;
    SaveQueue queue {host};
    std::shared_ptr<FakeSaveStore> store = std::make_shared<FakeSaveStore>();
};

// Save n takes n milliseconds and lands in slot (n - 1) % 512. Save 513 overwrites slot 0 and save
// 600 slot 87, so the cursor stands at 88, where the oldest sample, 89, is kept.
TEST_F(SaveQueueAloneTest, SaveSamplesKeepTheLatest512AsARing)
{
    FrameRecord frame;
    for (int save = 1; save <= 600; ++save) {
        queueFrame(frame);
        queue.save();
        // Moved between the save and its answer, because that interval is what a sample measures.
        host.clock += std::chrono::milliseconds(save);
        store->answer();
    }
    ASSERT_EQ(queue.samples().size(), 512u);
    EXPECT_EQ(queue.sampleCursor(), 88u);
    EXPECT_EQ(queue.samples()[0], 513.0);
    EXPECT_EQ(queue.samples()[87], 600.0);
    EXPECT_EQ(queue.samples()[88], 89.0);
    EXPECT_EQ(host.ended, 600);
    EXPECT_EQ(host.written, 600u) << "every written frame is told to the other windows";
    EXPECT_EQ(host.status, "Saved");
}

// The value at rank p times the count, rounded up, in sorted order. For ten samples 0.95 gives
// 9.5, so the tenth, 10; 0.5 gives the fifth, 5. Without samples the answer is 0.
TEST(SaveQueueSamples, PercentilesAreNearestRank)
{
    struct Case {
        const char* name;
        std::vector<double> samples;
        double p50, p95, p99;
    };
    // Filled from 100 down, so a percentile that reads the samples in the order they arrived would
    // fail.
    std::vector<double> hundred;
    for (int value = 100; value >= 1; --value)
        hundred.push_back(value);
    for (const auto& test : std::vector<Case> {
             {"none", {}, 0, 0, 0},
             {"one", {7.25}, 7.25, 7.25, 7.25},
             {"ten", {4, 9, 1, 10, 2, 8, 3, 7, 5, 6}, 5, 10, 10},
             {"hundred", hundred, 50, 95, 99},
         }) {
        SCOPED_TRACE(test.name);
        RecordingHost host;
        SaveQueue queue {host};
        for (const auto sample : test.samples)
            queue.recordSample(sample);
        EXPECT_EQ(queue.percentile(0.5), test.p50);
        EXPECT_EQ(queue.percentile(0.95), test.p95);
        EXPECT_EQ(queue.percentile(0.99), test.p99);
    }
}

TEST_F(SaveQueueAloneTest, AWholeDatabaseFailureHaltsTheQueueAndKeepsEveryChange)
{
    FrameRecord first;
    FrameRecord second;
    queueFrame(first);
    queueFrame(second);
    queue.save();
    // One answer fails the whole batch, and both changes are still pending afterwards.
    store->fail("disk I/O error");
    EXPECT_EQ(host.error, "Could not save: disk I/O error");
    EXPECT_EQ(host.status, sessionStatus::unsaved);
    EXPECT_EQ(queue.pending().size(), 2u);
    EXPECT_FALSE(queue.saving());
    // The standing error makes save() return without asking the store, so a failing database is
    // not tried over and over.
    queue.save();
    EXPECT_TRUE(store->waiting.empty()) << "nothing more is tried while the error stands";
}

TEST_F(SaveQueueAloneTest, TheOldestUnsavedChangeDelaysSavingPastTwoSeconds)
{
    queueFrame(FrameRecord {});
    queue.updateSaveAge();
    EXPECT_FALSE(host.delayed);
    // The age runs from the moment the change was queued, and updateSaveAge has to be called for
    // the delay to show.
    host.clock += 2001ms;
    queue.updateSaveAge();
    EXPECT_TRUE(host.delayed);
    EXPECT_EQ(host.status, sessionStatus::delayed);
    queue.save();
    // The delay is withdrawn by the successful answer, without another call to updateSaveAge.
    store->answer();
    EXPECT_FALSE(host.delayed);
}

class CleanupHost final : public StorageCleanupHost {
public:
    std::weak_ptr<void> lifetime() override { return m_alive; }
    SaveQueueStore* cleanupStore() override { return store.get(); }
    void showCleanupError(std::optional<std::string> shown) override { error = std::move(shown); }
    // False means that no timer could be set and the work will not run. Otherwise the work is kept
    // and the test runs it by hand, so no real time passes.
    bool after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        if (!timers)
            return false;
        delays.push_back(delay);
        waiting.push_back(std::move(work));
        return true;
    }

    std::shared_ptr<FakeSaveStore> store = std::make_shared<FakeSaveStore>();
    bool timers = true;
    // Starts filled, so that clearing it can be seen.
    std::optional<std::string> error {"an earlier failure"};
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> waiting;

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

TEST(StorageCleanupAlone, EveryFourthTickCleansAndAFullBatchIsFollowedAfterAPause)
{
    CleanupHost host;
    StorageCleanup cleanup {host};
    // True reports a full batch, which may leave more to clean, and false one that was not full
    // and ends the run.
    host.store->cleanAnswers = {SaveQueueStore::CleanResult(true), SaveQueueStore::CleanResult(false)};
    for (int tick = 0; tick < 3; ++tick)
        cleanup.tick();
    EXPECT_TRUE(host.store->cleanLimits.empty());
    cleanup.tick();
    EXPECT_EQ(host.store->cleanLimits, std::vector<std::int64_t> {16});
    ASSERT_EQ(host.delays, std::vector<std::chrono::milliseconds> {50ms});
    // The run counts as going on during the 50 ms pause, until the follow-up has its answer.
    EXPECT_TRUE(cleanup.running());
    host.waiting.front()();
    EXPECT_EQ(host.store->cleanLimits.size(), 2u);
    EXPECT_FALSE(cleanup.running());
    EXPECT_FALSE(host.error) << "a batch that is not full clears the error";
    // The follow-up is not a tick, so the count stays at 4 after two batches.
    EXPECT_EQ(cleanup.ticks(), 4);
}

TEST(StorageCleanupAlone, AFailureIsShownAndAFullBatchWithoutTimersEndsTheRun)
{
    CleanupHost host;
    StorageCleanup cleanup {host};
    // The first batch fails and the second is full: ticks 1 to 4 use up the failure, ticks 5 to 8
    // the full batch.
    host.store->cleanAnswers = {SaveQueueStore::CleanResult(
                                    failure(StoreFailure(LibraryFailure {"The disk is busy."}))),
        SaveQueueStore::CleanResult(true)};
    for (int tick = 0; tick < 4; ++tick)
        cleanup.tick();
    EXPECT_EQ(host.error, "Storage cleanup will retry: The disk is busy.");
    // A failure ends the run without a timer; the retry it promises comes with the next fourth
    // tick.
    EXPECT_FALSE(cleanup.running());
    host.timers = false;
    for (int tick = 0; tick < 4; ++tick)
        cleanup.tick();
    EXPECT_EQ(host.store->cleanLimits.size(), 2u);
    EXPECT_TRUE(host.delays.empty());
    // With no timer for the follow-up the run has to end here, or it would count as running with
    // nothing left to finish it.
    EXPECT_FALSE(cleanup.running());
    EXPECT_FALSE(host.error);
}

} // namespace
} // namespace plenix::library::testing
