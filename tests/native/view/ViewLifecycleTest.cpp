// The view's life alone: it starts once, closes once, never starts once closed, and its
// maintenance runs only until the close.
#include "native/view/ViewLifecycle.h"

#include "platform/Clock.h"
#include "platform/Executor.h"

#include <gtest/gtest.h>

#include <chrono>

namespace plenix::view {
namespace {

using std::chrono::milliseconds;

TEST(ViewLifecycleAlone, StartsOnceClosesOnceAndNeverStartsOnceClosed)
{
    ViewLifecycle life;
    EXPECT_FALSE(life.started());
    EXPECT_FALSE(life.running());
    EXPECT_TRUE(life.start());
    // A second start is refused but changes nothing: the life is still running afterwards.
    EXPECT_FALSE(life.start());
    EXPECT_TRUE(life.running());
    EXPECT_TRUE(life.close());
    EXPECT_FALSE(life.close());
    // Closing does not undo the start. Started stays true while running turns false, so the two
    // must not be used for each other.
    EXPECT_TRUE(life.started());
    EXPECT_TRUE(life.closing());
    EXPECT_FALSE(life.running());

    ViewLifecycle closedFirst;
    // A close before any start still succeeds once, and it bars the start for good.
    EXPECT_TRUE(closedFirst.close());
    EXPECT_FALSE(closedFirst.start());
    EXPECT_FALSE(closedFirst.started());
}

TEST(ViewLifecycleAlone, TheMaintenanceRunsUntilTheCloseAndATimerHandedAfterItNever)
{
    platform::FakeClock clock;
    platform::TimerService timers(clock);
    platform::ManualExecutor main;
    int ticks = 0;
    ViewLifecycle life;
    ASSERT_TRUE(life.start());
    life.keepMaintenance(timers.every(milliseconds(10), main, [&ticks] { ++ticks; }));
    // With a period of 10 ms, 25 ms covers the ticks at 10 and 20, hence two once the main queue
    // has run.
    clock.advance(milliseconds(25));
    main.runUntilIdle();
    EXPECT_EQ(ticks, 2);
    life.close();
    clock.advance(milliseconds(50));
    main.runUntilIdle();
    EXPECT_EQ(ticks, 2);

    // Left alive, this timer would tick five times in the next 50 ms; handed over after the close,
    // it adds nothing to the two.
    life.keepMaintenance(timers.every(milliseconds(10), main, [&ticks] { ++ticks; }));
    clock.advance(milliseconds(50));
    main.runUntilIdle();
    EXPECT_EQ(ticks, 2);
}

} // namespace
} // namespace plenix::view
