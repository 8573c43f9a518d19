/*
 * Tests a queue that runs its tasks one at a time on a thread of its own. Tasks record what they
 * saw in plain local variables, and the test thread reads these only after sync, a future or the
 * queue's destruction has shown that the tasks are finished. Order, overlap, thread identity,
 * shutdown and nested calls are each covered.
 */
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace plenix::platform {
namespace {

TEST(SerialQueue, RunsTasksInPostingOrderOnOneThreadOfItsOwn)
{
    SerialQueue queue("local.plenix.test");
    EXPECT_EQ(queue.label(), "local.plenix.test");
    std::vector<int> order;
    std::set<std::thread::id> threads;
    bool everCurrent = true;
    for (int i = 0; i < 1000; ++i) {
        queue.post([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            everCurrent = everCurrent && queue.isCurrent();
        });
    }
    // An empty task acts as a barrier: once it returns, the thousand tasks before it have run, so
    // order and threads can be read without a lock.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(order[i], i);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_TRUE(everCurrent);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, KeepsEachProducersOrderAndNeverOverlapsTasks)
{
    SerialQueue queue("local.plenix.test");
    constexpr int producers = 4;
    constexpr int perProducer = 500;
    std::vector<std::vector<int>> seen(producers);
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                queue.post([&, p, i] {
                    // fetch_add returns the count before the addition, so anything but 0 means
                    // another task was between its two counter updates.
                    if (running.fetch_add(1) != 0)
                        overlapped = true;
                    seen[p].push_back(i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    // Joining first makes sure every post has happened; the sync after it then waits for all 2000
    // tasks.
    for (auto& thread : threads)
        thread.join();
    queue.sync([] {});
    EXPECT_FALSE(overlapped);
    for (const auto& values : seen) {
        ASSERT_EQ(values.size(), static_cast<std::size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i)
            EXPECT_EQ(values[i], i);
    }
}

TEST(SerialQueue, IsCurrentOnlyOnItsOwnThread)
{
    SerialQueue first("local.plenix.first");
    SerialQueue second("local.plenix.second");
    bool firstOnFirst = false;
    // Starts with the wrong answer, so the check passes only if the task really ran.
    bool secondOnFirst = true;
    first.sync([&] {
        firstOnFirst = first.isCurrent();
        secondOnFirst = second.isCurrent();
    });
    EXPECT_TRUE(firstOnFirst);
    EXPECT_FALSE(secondOnFirst);
}

TEST(SerialQueue, DestructionRunsEverythingQueuedIncludingWorkQueuedMeanwhile)
{
    std::promise<void> release;
    auto released = release.get_future();
    std::vector<int> ran;
    {
        SerialQueue queue("local.plenix.test");
        // Holds the queue busy so the rest is still queued when destruction starts.
        queue.post([&] { released.wait(); });
        for (int i = 0; i < 100; ++i)
            queue.post([&, i] {
                // Task 99 posts one more while the queue may already be shutting down, so 101
                // entries are expected, with 100 last.
                ran.push_back(i);
                if (i == 99)
                    queue.post([&] { ran.push_back(100); });
            });
        release.set_value();
    }
    ASSERT_EQ(ran.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(ran[i], i);
}

TEST(SerialQueue, ReleasedByItsOwnTaskFinishesTheRestWithoutDeadlock)
{
    auto queue = std::make_unique<SerialQueue>("local.plenix.test");
    std::promise<void> later;
    auto laterRan = later.get_future();
    std::promise<void> gate;
    auto opened = gate.get_future();
    // The tasks are posted through a raw pointer because the first one resets queue, the
    // unique_ptr, from the queue's own thread.
    auto* raw = queue.get();
    raw->post([&] {
        // Holds the first task until the second is posted; otherwise the queue could be gone
        // before that post.
        opened.wait();
        queue.reset();
    });
    raw->post([&] { later.set_value(); });
    gate.set_value();
    // The time limit turns a deadlock into a failed check.
    EXPECT_EQ(laterRan.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(queue, nullptr);
}

TEST(SerialQueue, SyncOnItsOwnQueueRunsAtOnce)
{
    SerialQueue queue("local.plenix.test");
    std::vector<int> order;
    queue.sync([&] {
        order.push_back(1);
        // Waiting for its own thread would never end, so the inner call runs in place, between 1
        // and 3.
        queue.sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
}

TEST(SerialQueue, SyncWaitsForWorkPostedBeforeIt)
{
    SerialQueue queue("local.plenix.test");
    std::atomic<int> count = 0;
    for (int i = 0; i < 50; ++i)
        queue.post([&] { ++count; });
    int seen = -1;
    queue.sync([&] { seen = count; });
    EXPECT_EQ(seen, 50);
}

} // namespace
} // namespace plenix::platform
