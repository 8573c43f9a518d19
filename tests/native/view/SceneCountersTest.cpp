// The scene preparation counts alone: a sum of times and the largest of each measure.
#include "native/view/SceneCounters.h"

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

TEST(SceneCountersAlone, TimesAddUpAndEachMeasureKeepsItsLargest)
{
    struct Row {
        std::uint64_t placementSteps;
        std::uint64_t visited;
        std::uint64_t snapshotFrames;
        std::uint64_t start;
        std::uint64_t end;
    };
    // Each measure peaks at a different preparation, so none is taken from another.
    const Row rows[] = {
        {5, 1, 2, 100, 130},
        {2, 9, 1, 200, 205},
        {1, 3, 7, 300, 300},
        {4, 2, 6, 400, 460},
    };
    SceneCounters counters;
    EXPECT_EQ(counters.preparations(), 0u);
    EXPECT_EQ(counters.maxVisible(), 0u);
    for (const Row& row : rows) {
        PlenixSceneStatus status {};
        status.placement_steps = row.placementSteps;
        status.visited = row.visited;
        status.snapshot_frames = row.snapshotFrames;
        counters.record(status, row.start, row.end);
    }
    EXPECT_EQ(counters.preparations(), 4u);
    EXPECT_EQ(counters.preparationTicks(), 30u + 5u + 0u + 60u);
    EXPECT_EQ(counters.maxPlacementVisits(), 5u);
    EXPECT_EQ(counters.maxVisited(), 9u);
    EXPECT_EQ(counters.maxVisible(), 7u);
}

} // namespace
} // namespace plenix::view
