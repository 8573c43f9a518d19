/*
 * Checks that tasks posted to the main queue run later, in order and on the GUI thread, whichever
 * thread posts them, and that timers fire from the Qt event loop. Nothing posted here runs until
 * runEventLoopUntil turns the loop, so each test queues its work first and then waits for a
 * condition. What GUI tasks alone touch needs no lock, while state shared with workers or the
 * render queue is atomic, guarded by a mutex or read after a join.
 */
#include "platform/qt/MainQueue.h"

#include "QtTestEnvironment.h"
#include "platform/Actor.h"
#include "platform/qt/QtTimerDriver.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace plenix::platform {
namespace {

using namespace std::chrono_literals;
using testing::runEventLoopUntil;

TEST(MainQueue, PostedTasksRunLaterOnTheGuiThreadInOrder)
{
    testing::application();
    std::vector<int> order;
    bool onGui = true;
    for (int i = 0; i < 100; ++i)
        MainQueue::post([&, i] {
            onGui = onGui && MainQueue::isCurrent() && QThread::currentThread() == testing::application().thread();
            order.push_back(i);
        });
    EXPECT_TRUE(order.empty()) << "posting never runs the task inline";
    ASSERT_TRUE(runEventLoopUntil([&] { return order.size() == 100; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onGui);
}

TEST(MainQueue, TasksFromOtherThreadsArriveOnTheGuiThread)
{
    testing::application();
    std::mutex mutex;
    std::vector<int> fromWorker;
    bool workerWasCurrent = true;
    std::atomic<bool> allOnGui = true;
    std::thread worker([&] {
        workerWasCurrent = MainQueue::isCurrent();
        for (int i = 0; i < 50; ++i)
            MainQueue::executor().post([&, i] {
                if (!MainQueue::executor().isCurrent())
                    allOnGui = false;
                std::lock_guard lock(mutex);
                fromWorker.push_back(i);
            });
    });
    // Joining before the loop runs means that all 50 tasks are already queued, and that
    // workerWasCurrent can be read without a lock.
    worker.join();
    EXPECT_FALSE(workerWasCurrent);
    ASSERT_TRUE(runEventLoopUntil([&] {
        std::lock_guard lock(mutex);
        return fromWorker.size() == 50;
    }));
    EXPECT_TRUE(allOnGui);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(fromWorker[i], i);
}

// A reply may hold the last owner of a worker's queue; it must never be released on the worker.
TEST(MainQueue, WhatATaskFromAnotherThreadHoldsIsReleasedOnTheGuiThread)
{
    testing::application();
    // Counts each release and, separately, those that happen off the GUI thread. The counters are
    // atomic because a wrong release would come from a worker.
    struct Held {
        std::atomic<int>* offGui;
        std::atomic<int>* released;
        ~Held()
        {
            if (!MainQueue::isCurrent())
                ++*offGui;
            ++*released;
        }
    };
    std::atomic<int> offGui = 0;
    std::atomic<int> released = 0;
    std::atomic<int> ran = 0;
    constexpr int workers = 8;
    constexpr int perWorker = 400;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < perWorker; ++i) {
                auto held = std::make_shared<Held>(&offGui, &released);
                // The pointer is moved into the task, so the worker keeps no share of it. With a
                // copy, the worker could be the last to let go and release the object on its own
                // thread.
                MainQueue::post([held = std::move(held), &ran] { ++ran; });
                // Other posters get the processor meanwhile, as under load.
                std::this_thread::yield();
            }
        });
    // Waits for the releases, not the runs, because a task lets go of what it holds only when it
    // is itself destroyed. The workers are still posting meanwhile, so posting and running
    // overlap; 8 workers with 400 tasks each make 3200 releases.
    ASSERT_TRUE(runEventLoopUntil([&] { return released == workers * perWorker; }));
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ran, workers * perWorker);
    EXPECT_EQ(offGui, 0);
}

TEST(MainQueue, ActorRepliesArriveOnTheMainQueue)
{
    testing::application();
    Actor<std::vector<int>> actor("local.plenix.library", std::make_unique<std::vector<int>>());
    // Needs no lock: the replies run on this thread, inside runEventLoopUntil, and the work on the
    // actor's queue touches only rows.
    std::vector<std::size_t> replies;
    bool onGui = true;
    for (int i = 0; i < 5; ++i)
        actor.async(
            [i](std::vector<int>& rows) {
            rows.push_back(i);
            return rows.size();
            },
            MainQueue::executor(),
            [&](std::size_t size) {
            onGui = onGui && MainQueue::isCurrent();
            replies.push_back(size);
        });
    ASSERT_TRUE(runEventLoopUntil([&] { return replies.size() == 5; }));
    // Each task adds one row and returns the new size, so five tasks in order reply 1 to 5.
    EXPECT_EQ(replies, (std::vector<std::size_t> {1, 2, 3, 4, 5}));
    EXPECT_TRUE(onGui);
}

TEST(QtTimerDriver, FiresRealClockTimersFromTheEventLoop)
{
    testing::application();
    // The order of declaration matters. Locals are destroyed in reverse, so the driver goes before
    // the service it drives, and the service before its clock.
    SteadyClock clock;
    TimerService timers(clock);
    QtTimerDriver driver(timers);
    const Instant start = clock.now();
    std::optional<Instant> oneShotAt;
    int ticks = 0;
    auto oneShot = timers.after(15ms, MainQueue::executor(), [&] { oneShotAt = clock.now(); });
    auto repeating = timers.every(5ms, MainQueue::executor(), [&] { ++ticks; });
    ASSERT_TRUE(runEventLoopUntil([&] { return oneShotAt && ticks >= 3; }));
    // Only the lower bound is checked, since a busy machine may fire a timer late.
    EXPECT_GE(*oneShotAt - start, 15ms) << "a timer never fires early";
    repeating.cancel();
    const int stoppedAt = ticks;
    // The marker allows 20 ms, about four periods of the 5 ms timer, for a tick that cancel failed
    // to stop. Its own task is empty because the wait looks only at whether it is still active.
    auto marker = timers.after(20ms, MainQueue::executor(), [] {});
    runEventLoopUntil([&] { return !marker.isActive(); });
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(QtTimerDriver, TimerScheduledOnAnotherThreadWakesTheDriver)
{
    testing::application();
    SteadyClock clock;
    TimerService timers(clock);
    QtTimerDriver driver(timers);
    SerialQueue render("local.plenix.render");
    std::atomic<bool> drew = false;
    std::atomic<bool> onRenderQueue = false;
    // Declared out here to outlive the closure that sets it, but set and cancelled only on the
    // render queue.
    Timer drawTimer;
    render.sync([&] {
        drawTimer = timers.after(5ms, render, [&] {
            // Stored before drew, because the waiting thread goes on to read it as soon as drew
            // turns true.
            onRenderQueue = render.isCurrent();
            drew = true;
        });
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return drew.load(); }));
    EXPECT_TRUE(onRenderQueue);
    // The render queue is serial, so this also waits for the draw task to return before the
    // variables it refers to go away.
    render.sync([&] { drawTimer.cancel(); });
}

} // namespace
} // namespace plenix::platform
