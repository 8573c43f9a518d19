// The focus travel's bookkeeping alone: each callback it keeps runs once, and only for the page
// it waits on.
#include "native/view/FocusTravel.h"

#include <gtest/gtest.h>

#include <string>

namespace plenix::view {
namespace {

// The tests drive a bare FocusTravel with no view around it and count what its stored callbacks
// do. Much of it works in pairs: one call stores a page or a callback, and a later one takes it
// and leaves nothing behind, so repeating the second call answers false, page 0 or an empty
// function. Page 0 stands for no page, which is why asking with it must not match anything.
TEST(FocusTravelAlone, TheReturnsChromeStepsRunOnceEachDepartureFirst)
{
    struct Row {
        const char* name;
        bool releaseFirst;
        std::string calls;
    };
    const Row rows[] = {
        {"the landing releases the departure first", false, "dl"},
        {"a departure released early is not run again", true, "dl"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FocusTravel travel;
        std::string calls;
        travel.observeReturn([&calls] { calls += 'd'; }, [&calls] { calls += 'l'; });
        if (row.releaseFirst) {
            // The first release adds the d and the second adds nothing, so the finish has only the
            // l left to add.
            travel.releaseDeparture();
            travel.releaseDeparture();
        }
        travel.finishReturn();
        travel.finishReturn();
        EXPECT_EQ(calls, row.calls);
    }
}

TEST(FocusTravelAlone, APreparedPageHandsOverWhatWaitedOnItOnceAndOnlyItself)
{
    FocusTravel travel;
    int ready = 0;
    travel.prepare(5);
    travel.whenPrepared([&ready] { ++ready; });
    EXPECT_EQ(travel.state().preparingPage, 5u);
    // A wrong page must not use up the callback: after 6 and 0 are refused, page 5 still receives
    // it.
    EXPECT_FALSE(travel.takePrepared(6));
    EXPECT_FALSE(travel.takePrepared(0));
    auto waited = travel.takePrepared(5);
    ASSERT_TRUE(waited);
    // Taking hands the function over without running it, so the count of one comes from this call.
    waited();
    EXPECT_FALSE(travel.takePrepared(5));
    EXPECT_EQ(ready, 1);
    // An ended preparation drops what waited.
    travel.whenPrepared([&ready] { ++ready; });
    travel.endPreparation();
    EXPECT_EQ(travel.preparingPage(), 0u);
    EXPECT_FALSE(travel.takePrepared(5));
    EXPECT_EQ(ready, 1);
}

TEST(FocusTravelAlone, AHeldSurfaceAndAWaitingLayoutEndOnce)
{
    FocusTravel travel;
    EXPECT_FALSE(travel.endSurfaceHold(0));
    // No delay passed here is negative, so -1 would show that the release never ran.
    double told = -1;
    int releases = 0;
    travel.holdSurface(9, 4, [&](double delay) {
        told = delay;
        ++releases;
    });
    EXPECT_EQ(travel.heldSurfacePage(), 9u);
    EXPECT_EQ(travel.state().heldSourceGeneration, 4u);
    EXPECT_TRUE(travel.endSurfaceHold(0.25));
    // The second end finds no hold, so its 0.5 reaches nobody and the delay told stays 0.25.
    EXPECT_FALSE(travel.endSurfaceHold(0.5));
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(told, 0.25);
    EXPECT_EQ(travel.heldSurfacePage(), 0u);
    // A hold without a release still ends.
    travel.holdSurface(9, 4, nullptr);
    EXPECT_TRUE(travel.endSurfaceHold(0));

    travel.holdLayout(7);
    travel.setPending(true);
    EXPECT_TRUE(travel.pending());
    EXPECT_EQ(travel.pendingLayoutPage(), 7u);
    // Reading the pending layout page leaves it in place, while taking it clears it to 0.
    EXPECT_EQ(travel.takeLayoutPage(), 7u);
    EXPECT_EQ(travel.takeLayoutPage(), 0u);
}

TEST(FocusTravelAlone, TheReducedMotionSourceIsReadAtEachAskAndAFrameKeepsItsHeaderUntilANewOne)
{
    FocusTravel travel;
    EXPECT_FALSE(travel.reducedMotion());
    bool reduced = false;
    // The source captures the flag by reference, so flipping the flag must change the next answer;
    // an answer stored when the source was set would still be false.
    travel.setReducedMotionSource([&reduced] { return reduced; });
    EXPECT_FALSE(travel.reducedMotion());
    reduced = true;
    EXPECT_TRUE(travel.reducedMotion());
    travel.setReducedMotionSource(nullptr);
    EXPECT_FALSE(travel.reducedMotion());

    travel.setFrame(12, 28);
    EXPECT_EQ(travel.frame(), 12u);
    EXPECT_EQ(travel.headerHeight(), 28);
    // Switching plenix keeps the header height of focus mode.
    travel.setFrame(13);
    EXPECT_EQ(travel.frame(), 13u);
    EXPECT_EQ(travel.headerHeight(), 28);
    travel.setFrame(0, 0);
    EXPECT_EQ(travel.frame(), 0u);
}

} // namespace
} // namespace plenix::view
