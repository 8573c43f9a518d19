/*
 * Checks the bookkeeping for ending a window or deleting one plenix. Both kinds of ending take a
 * completion in begin and pass it a single bool, however often an end is reported. A quit can also
 * be abandoned, which answers false and lets a new one begin, while a deletion keeps its id after
 * completing until end is called.
 */
#include "native/bridge/WindowEnding.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;

TEST(QuitSequenceTest, AQuitIsAskedForOnceAndItsCompletionHearsOnce)
{
    QuitSequence quit;
    std::vector<bool> heard;
    ASSERT_TRUE(quit.begin([&](bool closed) { heard.push_back(closed); }));
    EXPECT_FALSE(quit.begin([&](bool) { heard.push_back(true); })); // a quit while quitting does nothing
    EXPECT_TRUE(quit.quitting());
    quit.finishing();
    EXPECT_TRUE(quit.isFinishing());
    quit.complete(true);
    // The second result conflicts on purpose: heard must stay {true}, so the first answer wins and
    // a late one is dropped.
    quit.complete(false);
    EXPECT_EQ(heard, std::vector<bool> {true});
}

TEST(QuitSequenceTest, AGivenUpQuitStopsItsStallWatchAndMayBeAskedForAgain)
{
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    QuitSequence quit;
    std::vector<bool> heard;
    int stalls = 0;
    ASSERT_TRUE(quit.begin([&](bool closed) { heard.push_back(closed); }));
    quit.watchStall(timers.after(5s, queue, [&] { ++stalls; }));
    quit.abandon();
    // Ten seconds is past the 5s watch, and the queue is run as well, so a watch that survived
    // abandon would have counted a stall.
    clock.advance(10s);
    queue.runUntilIdle();
    EXPECT_EQ(stalls, 0);
    EXPECT_FALSE(quit.quitting());
    EXPECT_EQ(heard, std::vector<bool> {false});
    EXPECT_TRUE(quit.begin({}));
}

TEST(PlenixDeletionTest, TheDeletingPlenixIsHeldUntilItEndsAndTheCompletionHearsOnce)
{
    PlenixDeletion deletion;
    // With no deletion begun, id 0 must not match the idle state.
    EXPECT_FALSE(deletion.deletes(0));
    std::vector<bool> heard;
    deletion.begin(7, [&](bool closed) { heard.push_back(closed); });
    EXPECT_TRUE(deletion.deletes(7));
    EXPECT_FALSE(deletion.deletes(8));
    EXPECT_TRUE(deletion.waiting());
    deletion.complete(true);
    deletion.complete(false);
    EXPECT_EQ(heard, std::vector<bool> {true});
    EXPECT_FALSE(deletion.waiting());
    EXPECT_TRUE(deletion.active()); // the plenix stays held until the deletion ends
    deletion.end();
    EXPECT_FALSE(deletion.active());

    deletion.begin(9, {}); // an empty completion still waits
    EXPECT_TRUE(deletion.waiting());
}

} // namespace
} // namespace plenix::native
