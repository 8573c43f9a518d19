/*
 * Checks how the scene's camera is moved, limited and animated. The camera holds the plenix point
 * at the view's origin and a scale, so a view point p shows x + p / scale; most expected values
 * follow from that. Direct calls such as pan and zoom change the camera at once, while
 * zoom_command and travel_to can start a travel that advance_tab_fit carries forward with the
 * times it is given. Tab fits keep the earlier camera aside until another command takes over.
 */
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plenix::scene {
namespace {

using testing::webpage_frame;

// A point in the view, not in the plenix: at scale 1 with the camera at the origin the two are the
// same.
constexpr ScenePoint kAnchor {500, 400};

// Advances the travel from `start` in display-frame steps until it ends; returns the steps taken.
int run_travel(Scene& scene, double start, double step = 1.0 / 120)
{
    // The call that ends the travel is not counted. The limit of 10000 steps stops the loop if a
    // travel does not settle.
    int steps = 0;
    for (double now = start; scene.advance_tab_fit(now) && steps < 10000; now += step)
        ++steps;
    return steps;
}

TEST(Camera, PanAndZoomRules)
{
    Scene scene = Scene::empty(1);
    ASSERT_TRUE(scene.pan(100, 50));
    // Panning moves the content, so the camera goes the opposite way.
    EXPECT_EQ(scene.camera(), (Camera {-100, -50, 1}));

    ASSERT_TRUE(scene.zoom(100, 200, 100));
    EXPECT_EQ(scene.camera().scale, kMaxScale);
    // The plenix point under the anchor stays under it.
    EXPECT_DOUBLE_EQ(scene.camera().x + 200 / kMaxScale, -100 + 200);
    EXPECT_DOUBLE_EQ(scene.camera().y + 100 / kMaxScale, -50 + 100);
    ASSERT_TRUE(scene.zoom(1e-9, 0, 0));
    EXPECT_EQ(scene.camera().scale, kMinScale);

    const Camera before = scene.camera();
    const std::uint64_t revision = scene.revision();
    // The last pair has a usable factor, so it is the anchor at 2e12 that gets refused. None of
    // the refusals may change the camera or the revision.
    for (const auto& [factor, x] :
        {std::pair {0.0, 0.0}, std::pair {-1.0, 0.0}, std::pair {std::nan(""), 0.0}, std::pair {2.0, 2e12}})
        EXPECT_EQ(scene.zoom(factor, x, 0).error(), SceneError::InvalidGeometry) << factor;
    EXPECT_EQ(scene.pan(std::nan(""), 0).error(), SceneError::InvalidGeometry);
    EXPECT_EQ(scene.camera(), before);
    EXPECT_EQ(scene.revision(), revision);
}

TEST(Camera, RefusedPanStillStopsTheTravel)
{
    Scene scene = Scene::empty(1);
    ASSERT_TRUE(scene.restore_camera({1, 0, 1}));
    // The travel is started but not advanced, so the camera is still exactly where it was restored
    // when the pan stops it.
    ASSERT_TRUE(scene.zoom_command(true, false, 1.25, kAnchor, 0));
    ASSERT_TRUE(scene.travel());
    // A pan of 1e12 points would put the camera at 1e12 + 1.
    EXPECT_EQ(scene.pan(-1e12, 0).error(), SceneError::InvalidGeometry);
    EXPECT_FALSE(scene.travel());
    EXPECT_EQ(scene.camera(), (Camera {1, 0, 1}));
}

TEST(Camera, RestoreChecksTheScale)
{
    struct Row {
        Camera camera;
        bool accepted;
    };
    // Both scale limits, 0.02 and 8, are accepted themselves, and so are coordinates of 1e12 in
    // either direction.
    const Row rows[] = {
        {{0, 0, 0.019}, false},
        {{0, 0, 8.001}, false},
        {{0, 0, 0.02}, true},
        {{0, 0, 8}, true},
        {{0, 0, std::nan("")}, false},
        {{1e12, -1e12, 1}, true},
        {{1.5e12, 0, 1}, false},
    };
    for (const Row& row : rows) {
        Scene scene = Scene::empty(1);
        EXPECT_EQ(scene.restore_camera(row.camera).has_value(), row.accepted) << row.camera.scale;
        // Every row differs from the camera of an empty scene, so equality means that it was taken
        // over and inequality that it was left alone.
        EXPECT_EQ(scene.camera() == row.camera, row.accepted);
    }
}

TEST(Camera, TravelSettlesExactlyOnItsTarget)
{
    Scene scene = Scene::empty(1);
    scene.travel_to(PointTarget {1000, -300}, false, 2, kAnchor, 10);
    const std::uint64_t revision = scene.revision();
    EXPECT_EQ(scene.camera(), (Camera {0, 0, 1})) << "starting changes nothing";
    EXPECT_EQ(scene.revision(), revision);

    EXPECT_TRUE(scene.advance_tab_fit(10));
    EXPECT_EQ(scene.camera(), (Camera {0, 0, 1})) << "no time passed";
    EXPECT_TRUE(scene.advance_tab_fit(9));
    EXPECT_EQ(scene.camera(), (Camera {0, 0, 1})) << "a time before the start";
    // Both advances count as changes although the camera stayed the same; starting the travel did
    // not count.
    EXPECT_EQ(scene.revision(), revision + 2);

    // Without carried velocity the spring approaches without overshoot.
    double previous_x = kAnchor.x;
    double previous_scale = 1;
    double now = 10;
    while (scene.travel()) {
        now += 1.0 / 120;
        scene.advance_tab_fit(now);
        // The plenix point under the anchor, which is what the travel moves towards its target. It
        // starts at 0 + 500 / 1 = 500, the first value of previous_x.
        const double centre_x = scene.camera().x + kAnchor.x / scene.camera().scale;
        ASSERT_GE(centre_x, previous_x);
        ASSERT_LE(centre_x, 1000);
        ASSERT_GE(scene.camera().scale, previous_scale);
        ASSERT_LE(scene.camera().scale, 2);
        previous_x = centre_x;
        previous_scale = scene.camera().scale;
        // Fails the test after 10 seconds of travel instead of looping on if the spring does not
        // settle.
        ASSERT_LT(now, 20);
    }
    // Compared exactly, so the last step has to set the target itself and not a value close to it.
    // It works out as (750, -500) at scale 2.
    EXPECT_EQ(scene.camera(), (Camera {1000 - 500 / 2.0, -300 - 400 / 2.0, 2}));

    scene.travel_to(PointTarget {0, 0}, false, 1, kAnchor, 0);
    EXPECT_FALSE(scene.advance_tab_fit(1000)) << "a far later time settles at once";
    EXPECT_EQ(scene.camera(), (Camera {-500, -400, 1}));
}

TEST(Camera, RepeatedZoomCommandsAccumulate)
{
    Scene scene = Scene::empty(1);
    ASSERT_TRUE(scene.zoom_command(true, false, 1.25, kAnchor, 0));
    scene.advance_tab_fit(0.025);
    ASSERT_TRUE(scene.zoom_command(true, false, 1.25, kAnchor, 0.05));
    ASSERT_TRUE(scene.travel());
    // The second command multiplies the target of the running travel, not the scale reached so
    // far: 1.25 × 1.25 = 1.5625. Otherwise quick repeated presses would zoom less than slow ones.
    EXPECT_DOUBLE_EQ(scene.travel()->target_scale, 1.5625);
    EXPECT_GT(scene.travel()->start_log_velocity, 0) << "the second continues the first";
    run_travel(scene, 0.05);
    EXPECT_DOUBLE_EQ(scene.camera().scale, 1.5625);
    // The point under the anchor stayed put.
    EXPECT_NEAR(scene.camera().x + kAnchor.x / scene.camera().scale, kAnchor.x, 1e-9);

    Scene reduced = Scene::empty(1);
    const std::uint64_t revision = reduced.revision();
    // With the second argument true the zoom is applied at once: no travel starts, and each
    // command raises the revision by one.
    ASSERT_TRUE(reduced.zoom_command(true, true, 1.25, kAnchor, 0));
    EXPECT_EQ(reduced.camera().scale, 1.25);
    ASSERT_TRUE(reduced.zoom_command(true, true, 1.25, kAnchor, 0.05));
    EXPECT_EQ(reduced.camera().scale, 1.5625);
    EXPECT_FALSE(reduced.travel());
    EXPECT_EQ(reduced.revision(), revision + 2);
}

TEST(Camera, ZoomCommandRules)
{
    Scene scene = Scene::empty(1);
    const std::uint64_t revision = scene.revision();
    EXPECT_TRUE(scene.zoom_command(false, false, 1, kAnchor, 0)) << "absolute, already there";
    EXPECT_FALSE(scene.travel());
    EXPECT_EQ(scene.revision(), revision);

    EXPECT_FALSE(scene.zoom_command(true, false, 0, kAnchor, 0));
    EXPECT_FALSE(scene.zoom_command(true, false, INFINITY, kAnchor, 0));
    EXPECT_FALSE(scene.zoom_command(true, false, 2, {2e12, 0}, 0));
    EXPECT_FALSE(scene.zoom_command(true, false, 2, kAnchor, std::nan("")));
    EXPECT_EQ(scene.revision(), revision);

    EXPECT_TRUE(scene.zoom_command(false, false, 20, kAnchor, 0));
    EXPECT_EQ(scene.travel()->target_scale, kMaxScale) << "clamped";
    const Travel first = *scene.travel();
    // 9 is limited to the same maximum as 20 was, so the running travel goes on with its old start
    // time instead of starting over.
    EXPECT_TRUE(scene.zoom_command(false, false, 9, kAnchor, 0.01)) << "same target";
    EXPECT_EQ(scene.travel()->start_time, first.start_time);

    // An absolute command to the current scale clears a saved tab-fit camera.
    Scene tabs = Scene::empty(1);
    const std::uint32_t slot = 0;
    tabs.set_tab_slots({&slot, 1});
    ASSERT_TRUE(tabs.fit_tab(0, {0, 0, 1000, 800}, true, 0));
    ASSERT_TRUE(tabs.saved_camera());
    const std::uint64_t before = tabs.revision();
    EXPECT_TRUE(tabs.zoom_command(false, false, tabs.camera().scale, kAnchor, 0));
    EXPECT_FALSE(tabs.saved_camera());
    EXPECT_FALSE(tabs.tab_fit());
    // The same kind of command left the revision alone at the top of this test; here it counts
    // once, because the saved camera was dropped.
    EXPECT_EQ(tabs.revision(), before + 1);
}

TEST(Camera, CameraToSaveIgnoresTabFits)
{
    Scene scene = Scene::empty(1);
    ASSERT_TRUE(scene.restore_camera({10, 20, 0.5}));
    const std::uint32_t slots[] = {0, 1};
    scene.set_tab_slots(slots);
    ASSERT_TRUE(scene.fit_tab(0, {0, 0, 1000, 800}, true, 0));
    // The second fit must not replace the saved camera with the one the first fit led to.
    // Cancelling keeps the saved one as well; the pan below makes the current camera the one to
    // save.
    ASSERT_TRUE(scene.fit_tab(1, {0, 0, 1000, 800}, false, 0));
    EXPECT_EQ(scene.camera_to_save(), (Camera {10, 20, 0.5}));
    scene.cancel_tab_fit();
    EXPECT_EQ(scene.camera_to_save(), (Camera {10, 20, 0.5}));
    ASSERT_TRUE(scene.pan(1, 1));
    EXPECT_EQ(scene.camera_to_save(), scene.camera());
}

TEST(Camera, FinishPickupTakesOnlyAFreshDifferentCamera)
{
    const Camera shown {5, 5, 2};
    struct Row {
        const char* name;
        DisplayedView displayed;
        std::uint64_t minimum;
        Camera expected;
        bool adopted;
    };
    // Each later row changes one thing in the first, so its name gives the reason for the refusal.
    // An equal minimum, 10 and 10, is fresh enough. The fifth row expects scale 1.5 while the
    // scene has 1, and the last shows a scale above the limit of 8.
    const Row rows[] = {
        {"adopted", {1, false, 10, shown}, 10, {0, 0, 1}, true},
        {"another plenix", {2, false, 10, shown}, 10, {0, 0, 1}, false},
        {"focus shown", {1, true, 10, shown}, 10, {0, 0, 1}, false},
        {"older than asked", {1, false, 9, shown}, 10, {0, 0, 1}, false},
        {"camera changed meanwhile", {1, false, 10, shown}, 10, {0, 0, 1.5}, false},
        {"nothing to take", {1, false, 10, {0, 0, 1}}, 10, {0, 0, 1}, false},
        {"unusable camera", {1, false, 10, {0, 0, 9}}, 10, {0, 0, 1}, false},
    };
    for (const Row& row : rows) {
        Scene scene = Scene::empty(1);
        EXPECT_EQ(scene.finish_pickup_camera(row.displayed, row.minimum, row.expected), row.adopted) << row.name;
        EXPECT_EQ(scene.camera() == shown, row.adopted) << row.name;
    }
}

} // namespace
} // namespace plenix::scene
