#include "platform/Timers.h"

#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace plenix::platform {
namespace {

using namespace std::chrono_literals;

class TimerTest : public ::testing::Test {
protected:
    // Milliseconds since the fixture started, on the fake clock.
    long long elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
    }

    FakeClock clock;
    TimerService timers {clock};
    ManualExecutor main;
    Instant start = clock.now();
};

TEST_F(TimerTest, TimersFireAtTheirFakeClockTimes)
{
    struct Case {
        const char* name;
        Duration delay;
        bool repeating;
        Duration advanceBy;
        std::vector<long long> firedAt;
    };
    const Case cases[] = {
        {"one-shot before the deadline", 300ms, false, 299ms, {}},
        {"one-shot at the deadline", 300ms, false, 300ms, {300}},
        {"one-shot well past the deadline", 300ms, false, 5s, {300}},
        {"one-shot with no delay", 0ms, false, 1ms, {0}},
        {"repeating quarter second over a second", 250ms, true, 1s, {250, 500, 750, 1000}},
        {"repeating, just short of a tick", 250ms, true, 749ms, {250, 500}},
        {"draw timer over 50 ms", std::chrono::nanoseconds(8'333'333), true, 50ms, {8, 16, 24, 33, 41, 49}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        start = clock.now();
        std::vector<long long> fired;
        auto timer = row.repeating ? timers.every(row.delay, main, [&] { fired.push_back(elapsed()); })
                                   : timers.after(row.delay, main, [&] { fired.push_back(elapsed()); });
        clock.advance(row.advanceBy);
        main.runUntilIdle();
        EXPECT_EQ(fired, row.firedAt);
    }
}

TEST_F(TimerTest, TimersWithOneDeadlineFireInSchedulingOrderAndEarlierOnesFirst)
{
    std::vector<int> order;
    auto late = timers.after(20ms, main, [&] { order.push_back(3); });
    auto first = timers.after(10ms, main, [&] { order.push_back(1); });
    auto second = timers.after(10ms, main, [&] { order.push_back(2); });
    clock.advance(1s);
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
}

TEST_F(TimerTest, CancelledTimersNeverFire)
{
    int fired = 0;
    auto cancelled = timers.after(100ms, main, [&] { ++fired; });
    auto repeating = timers.every(100ms, main, [&] { ++fired; });
    {
        auto dropped = timers.after(100ms, main, [&] { ++fired; });
    }
    clock.advance(50ms);
    cancelled.cancel();
    repeating.cancel();
    EXPECT_FALSE(cancelled.isActive());
    clock.advance(1s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(timers.nextDeadline(), std::nullopt);
}

TEST_F(TimerTest, RepeatingTimerCanStopItselfFromItsTask)
{
    int fired = 0;
    Timer timer;
    timer = timers.every(10ms, main, [&] {
        if (++fired == 3)
            timer.cancel();
    });
    clock.advance(1s);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(TimerTest, OneShotStopsBeingActiveOnceFired)
{
    auto timer = timers.after(10ms, main, [] {});
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timers.nextDeadline(), start + 10ms);
    clock.advance(10ms);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(TimerTest, TaskHandedToAnotherExecutorIsSkippedWhenCancelledBeforeItRuns)
{
    // An executor whose thread is gone: fired tasks wait in it until pumped.
    std::unique_ptr<ManualExecutor> elsewhere;
    std::thread([&] { elsewhere = std::make_unique<ManualExecutor>(); }).join();
    int fired = 0;
    auto timer = timers.after(10ms, *elsewhere, [&] { ++fired; });
    clock.advance(10ms);
    EXPECT_EQ(elsewhere->pendingCount(), 1u);
    timer.cancel();
    elsewhere->runUntilIdle();
    EXPECT_EQ(fired, 0);
}

TEST_F(TimerTest, TimerOnASerialQueueRunsOnTheQueue)
{
    SerialQueue queue("local.plenix.render");
    std::vector<long long> firedAt;
    bool onQueue = true;
    auto timer = timers.every(100ms, queue, [&] {
        onQueue = onQueue && queue.isCurrent();
        firedAt.push_back(elapsed());
    });
    clock.advance(300ms);
    queue.sync([] {});
    EXPECT_EQ(firedAt.size(), 3u);
    EXPECT_TRUE(onQueue);
}

TEST_F(TimerTest, TimerScheduledByATaskFiresInTheSameAdvance)
{
    std::vector<long long> firedAt;
    Timer inner;
    auto outer = timers.after(10ms, main, [&] {
        firedAt.push_back(elapsed());
        inner = timers.after(5ms, main, [&] { firedAt.push_back(elapsed()); });
    });
    clock.advance(100ms);
    EXPECT_EQ(firedAt, (std::vector<long long> {10, 15}));
}

// A clock that does not drive its timers, as the real clock does not.
class SettableClock final : public Clock {
public:
    Instant now() const override { return value; }
    Instant value {std::chrono::hours(1)};
};

TEST(TimerService, MissedRepeatingTicksAreCoalescedIntoOne)
{
    SettableClock clock;
    TimerService timers(clock);
    ManualExecutor main;
    int fired = 0;
    const Instant start = clock.now();
    auto timer = timers.every(250ms, main, [&] { ++fired; });
    clock.value = start + 1100ms;
    timers.fireDue();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timers.nextDeadline(), start + 1250ms);
}

TEST(TimerService, WakeUpIsCalledWhenATimerIsScheduled)
{
    FakeClock clock;
    TimerService timers(clock);
    ManualExecutor main;
    int wakeUps = 0;
    timers.setWakeUp([&] { ++wakeUps; });
    auto a = timers.after(1s, main, [] {});
    auto b = timers.every(1s, main, [] {});
    EXPECT_EQ(wakeUps, 2);
}

TEST(TimerService, TimersOutliveTheirServiceHarmlessly)
{
    FakeClock clock;
    ManualExecutor main;
    Timer timer;
    {
        TimerService timers(clock);
        timer = timers.after(10ms, main, [] {});
    }
    clock.advance(1s);
    timer.cancel();
    EXPECT_FALSE(timer.isActive());
}

TEST(ManualExecutor, RunsOnlyWhenPumpedAndOnlyItsOwnThreadIsCurrent)
{
    ManualExecutor main;
    std::vector<int> ran;
    main.post([&] {
        ran.push_back(1);
        main.post([&] { ran.push_back(2); });
    });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(main.runPending(), 1u);
    EXPECT_EQ(ran, (std::vector<int> {1}));
    EXPECT_EQ(main.runUntilIdle(), 1u);
    EXPECT_EQ(ran, (std::vector<int> {1, 2}));
    EXPECT_TRUE(main.isCurrent());
    bool currentElsewhere = true;
    std::thread([&] { currentElsewhere = main.isCurrent(); }).join();
    EXPECT_FALSE(currentElsewhere);
}

} // namespace
} // namespace plenix::platform
