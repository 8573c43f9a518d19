/*
 * Tests that a frame is promoted once the pointer has rested on it for 150 ms. The fixture is
 * itself the host that HoverPromotion calls back, and it writes promotions and their effects into
 * one list so their order can be checked. Time moves only through advance(), which makes the waits
 * exact.
 */
#include "native/bridge/HoverPromotion.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;

// A bridge side on a fake clock that records the promotions asked of it.
class HoverPromotionTest : public ::testing::Test, public HoverPromotionHost {
protected:
    std::uint64_t lifecycleNow() const override
    {
        // Reads the same fake clock as the timers, so measured rest and timer delays cannot drift
        // apart.
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    }
    platform::Executor& mainQueue() const override { return queue; }
    platform::TimerService& timers() const override { return service; }
    bool hoverSuspended() const override { return suspended; }
    bool hoverPromotionAllowed() const override { return allowed; }
    void promoteHoveredFrame(std::uint64_t frame, std::uint64_t) override
    {
        calls.push_back("promote " + std::to_string(frame));
    }
    void hoverPromoted() override { calls.push_back("effects"); }

    void advance(platform::Duration by)
    {
        // The clock moves first so that timers fall due, then the queue runs the work they posted.
        clock.advance(by);
        queue.runUntilIdle();
    }

    // The clock, timers and queue are mutable because const accessors use them or return them as
    // non-const references.
    mutable platform::FakeClock clock;
    mutable platform::TimerService service {clock};
    mutable platform::ManualExecutor queue;
    bool suspended = false;
    bool allowed = true;
    std::vector<std::string> calls;
    // Declared last, so everything it reaches through the host is built before it and destroyed
    // after it.
    HoverPromotion hover {*this};
};

TEST_F(HoverPromotionTest, ARestOf150MsPromotesOnceAndRunsTheEffectsAfter)
{
    hover.hovered(3, true);
    advance(149ms);
    EXPECT_TRUE(calls.empty());
    advance(1ms);
    EXPECT_EQ(calls, (std::vector<std::string> {"promote 3", "effects"}));
    EXPECT_EQ(hover.candidate(), 0u);
    advance(1s);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(HoverPromotionTest, AnotherFrameRestartsTheWaitAndAnUnpromotableOneEndsIt)
{
    hover.hovered(3, true);
    advance(100ms);
    hover.hovered(4, true);
    advance(50ms); // the first wait ends unsettled for frame 4 and waits again
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(hover.candidate(), 4u);
    advance(150ms);
    EXPECT_EQ(calls, (std::vector<std::string> {"promote 4", "effects"}));

    calls.clear();
    hover.hovered(5, true);
    hover.hovered(6, false);
    EXPECT_EQ(hover.candidate(), 0u);
    advance(1s);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HoverPromotionTest, NoWaitStartsWhileSuspendedAndNoPromotionWhileRefused)
{
    suspended = true;
    hover.hovered(3, true);
    advance(1s);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(hover.candidate(), 3u);

    // Frame 3 is still the candidate from before, so schedule() can start its wait without a new
    // hover.
    suspended = false;
    allowed = false;
    hover.schedule();
    advance(1s);
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace plenix::native
