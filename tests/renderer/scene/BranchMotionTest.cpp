/*
 * Moves a frame in the scene while it is still shown at its old place, and checks how the shown
 * place catches up. The scene's own bounds hold the destination from the start; the motion adds
 * the starting point and the share of the way that remains. Times passed to advance_branch_motion
 * drive it, and presented_frame and presented_hits give the place between. The fixture starts the
 * motion last, because an edit to the scene ends it.
 */
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;

// Frame 2 jumped from (400, 0) to (400, 1000); frame 1 stays; they are connected.
class BranchMotionTest : public ::testing::Test {
protected:
    // The new bounds must be set before the motion starts, since set_bounds drops a running one.
    // `from` names the old place of frame 2 only; frame 1 has no entry and stays put.
    void SetUp() override
    {
        ASSERT_TRUE(scene.connect(1, 2, 0));
        ASSERT_TRUE(scene.set_bounds(2, {400, 1000, 100, 100}));
        IdMap<ScenePoint> from;
        from.insert(2, {400, 0});
        ASSERT_TRUE(scene.start_branch_motion(from));
    }

    double shown_y() const { return scene.presented_frame(2)->bounds.y; }

    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100}), make_frame(2, {400, 0, 100, 100})});
};

TEST_F(BranchMotionTest, GlidesOverItsDuration)
{
    EXPECT_EQ(shown_y(), 0) << "before the first advance, where it was shown";
    EXPECT_EQ(scene.presented_frame(1)->bounds, scene.find(1)->bounds);
    EXPECT_FALSE(scene.presented_frame(9));

    struct Step {
        double now;
        MotionStep result;
        double remaining;
    };
    // The first advance fixes the start at 10.0, and the duration is 0.15. At 10.03 a fifth has
    // passed: 1 - (3 × 0.2² - 2 × 0.2³) = 0.896 remains, so y is 104. That row steps back in time,
    // which shows that the result depends on the time given and not on earlier steps.
    const Step steps[] = {
        {10.0, MotionStep::running, 1},
        {10.075, MotionStep::running, 0.5},
        {10.03, MotionStep::running, 0.896},
        {10.15, MotionStep::ended, 0},
        {10.2, MotionStep::none, 0},
    };
    for (const Step& step : steps) {
        const std::uint64_t revision = scene.revision();
        EXPECT_EQ(scene.advance_branch_motion(false, step.now), step.result) << step.now;
        // Running and ending steps each raise the revision by one; with no motion left it stays as
        // it is.
        EXPECT_EQ(scene.revision(), revision + (step.result == MotionStep::none ? 0 : 1)) << step.now;
        if (step.result == MotionStep::running) {
            EXPECT_NEAR(scene.branch_motion()->remaining, step.remaining, 1e-12) << step.now;
            EXPECT_NEAR(shown_y(), 1000 * (1 - step.remaining), 1e-9) << step.now;
            EXPECT_EQ(scene.presented_frame(2)->bounds.height, 100);
        }
    }
    EXPECT_EQ(shown_y(), 1000);
}

TEST_F(BranchMotionTest, FinishAndUnusableTimesEndIt)
{
    for (const auto& [finish, now] : {std::pair {true, 1.0}, std::pair {false, std::nan("")},
             std::pair {false, std::numeric_limits<double>::infinity()}}) {
        // Each pass ends the motion, so a new one is started here. connect and set_bounds must
        // therefore succeed again on the same scene.
        SetUp();
        EXPECT_EQ(scene.advance_branch_motion(finish, now), MotionStep::ended);
        EXPECT_FALSE(scene.branch_motion_running());
    }
}

TEST_F(BranchMotionTest, HitsFollowThePresentedPlace)
{
    const auto hits = [&](double x, double y) { return scene.presented_hits(PointWithReach {x, y, 0}).keys; };
    using Keys = std::vector<std::uint64_t>;
    EXPECT_EQ(hits(450, 50), Keys {2}) << "shown at its old place";
    EXPECT_EQ(hits(450, 1050), Keys {}) << "not yet at its real place";
    EXPECT_EQ(hits(50, 50), Keys {1});

    // This call only sets the start time. The next one, half the duration later, puts the frame at
    // y 500 to 600, where the point at 550 hits it.
    ASSERT_EQ(scene.advance_branch_motion(false, 0), MotionStep::running);
    ASSERT_EQ(scene.advance_branch_motion(false, 0.075), MotionStep::running);
    EXPECT_EQ(hits(450, 50), Keys {}) << "it left its old place";
    EXPECT_EQ(hits(450, 550), Keys {2}) << "halfway";
    EXPECT_EQ(scene.presented_hits(StrictOverlap {{0, 0, 1000, 2000}}).keys.size(), 2u);
}

TEST_F(BranchMotionTest, ConnectorBoxCoversBothBodiesAtBothPlaces)
{
    const SpatialIndex& connectors = scene.branch_motion()->connectors;
    ASSERT_TRUE(connectors.contains(2));
    // Bodies (0, 0)–(100, 100), (400, 0)–(500, 100) and (400, 1000)–(500, 1100), grown by 201.
    EXPECT_EQ(*connectors.bounds(2), (Rect {-201, -201, 500 + 402, 1100 + 402}));
    EXPECT_EQ(*scene.branch_motion()->frames.bounds(2), (Rect {400, 0, 100, 1100}));
}

TEST_F(BranchMotionTest, EditsDropIt)
{
    // Frame 1 is not the one moving, yet changing it ends the motion too.
    ASSERT_TRUE(scene.set_bounds(1, {0, 0, 120, 100}));
    EXPECT_FALSE(scene.branch_motion_running());
    EXPECT_EQ(scene.advance_branch_motion(false, 1), MotionStep::none);
}

TEST(BranchMotion, RefusesFramesNotInTheScene)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100})});
    IdMap<ScenePoint> from;
    from.insert(7, {0, 0});
    const SceneResult started = scene.start_branch_motion(from);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), SceneError::MissingFrame);
    EXPECT_FALSE(scene.branch_motion_running());
}

} // namespace
} // namespace plenix::scene
