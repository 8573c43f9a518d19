/*
 * Checks that request passes coalesce until requestsRan() and that each new maintenance pass makes
 * the earlier token stale.
 */
#include "native/bridge/LifecyclePasses.h"

#include <gtest/gtest.h>

namespace plenix::native {
namespace {

TEST(LifecyclePassesTest, OneRequestServiceWaitsAtATimeAndOnlyTheLatestMaintenanceRePosts)
{
    LifecyclePasses passes;
    EXPECT_TRUE(passes.postRequests());
    EXPECT_FALSE(passes.postRequests()); // coalesced into the one already posted
    passes.requestsRan();
    EXPECT_TRUE(passes.postRequests());

    const std::uint64_t first = passes.beginMaintenance();
    EXPECT_TRUE(passes.latestMaintenance(first));
    const std::uint64_t second = passes.beginMaintenance();
    // Beginning the second pass is enough to outdate the first, so an older pass can tell that it
    // must not post itself again.
    EXPECT_FALSE(passes.latestMaintenance(first));
    EXPECT_TRUE(passes.latestMaintenance(second));
    EXPECT_EQ(passes.maintenanceGeneration(), second);
}

} // namespace
} // namespace plenix::native
