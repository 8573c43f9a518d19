// The services a view makes for itself alone: each is made once when first asked, and the end
// of the render queue runs what it still holds before it returns.
#include "native/view/OwnServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace plenix::view {
namespace {

TEST(OwnServicesAlone, EachIsMadeOnceAndTheRenderQueueEndsOnlyAfterWhatItHolds)
{
    OwnServices own;
    platform::TimerService& timers = own.timers();
    EXPECT_EQ(&own.timers(), &timers);
    platform::Executor& queue = own.renderQueue();
    EXPECT_EQ(&own.renderQueue(), &queue);
    EXPECT_FALSE(queue.isCurrent());

    std::atomic<bool> release = false;
    std::atomic<int> ran = 0;
    // The first task holds the queue until the second is queued behind it.
    queue.post([&] {
        while (!release)
            std::this_thread::yield();
        ++ran;
    });
    queue.post([&] { ++ran; });
    release = true;
    own.endRenderQueue();
    EXPECT_EQ(ran, 2);
}

} // namespace
} // namespace plenix::view
