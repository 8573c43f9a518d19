// Exports of the camera, fits, reveals, tab navigation and frame creation, as the native view drives them.
#include "renderer/capi/SceneHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Lets the smart pointer end a scene through the C export instead of delete. A null pointer never
// reaches it, because unique_ptr skips its deleter when empty.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using ScenePtr = std::unique_ptr<PlenixScene, SceneDeleter>;

ScenePtr emptyScene()
{
    return ScenePtr(plenix_scene_empty(4));
}

TEST(CameraExports, RestoreAndSave)
{
    ScenePtr scene = emptyScene();
    // The accepted scales run from 0.02 to 8 with both ends included: 0.019 and 8.001 fall just
    // outside, while 8 and 0.02 themselves pass below.
    EXPECT_FALSE(plenix_scene_restore_camera(scene.get(), 0, 0, 0.019));
    EXPECT_FALSE(plenix_scene_restore_camera(scene.get(), 0, 0, 8.001));
    EXPECT_TRUE(plenix_scene_restore_camera(scene.get(), 0, 0, 8));
    EXPECT_TRUE(plenix_scene_restore_camera(scene.get(), 3, 4, 0.02));
    // No tab fit is under way, so the camera to save is simply the last one accepted, (3, 4) at
    // 0.02.
    const PlenixCamera saved = plenix_scene_camera_to_save(scene.get());
    EXPECT_EQ(saved.x, 3);
    EXPECT_EQ(saved.y, 4);
    EXPECT_EQ(saved.scale, 0.02);
}

TEST(CameraExports, TabNavigation)
{
    ScenePtr scene = emptyScene();
    std::vector<uint32_t> many(257);
    // Fills the buffer with 0 to 256, one entry more than the limit. The later call with 256
    // reuses it and leaves the last entry out.
    std::iota(many.begin(), many.end(), 0u);
    plenix_scene_tab_slots(scene.get(), many.data(), 257);
    EXPECT_TRUE(scene->scene.tab_slots().empty()) << "more than 256 slots are ignored";
    // A null list with a nonzero count is ignored. Null with a count of 0, at the end of this
    // test, is the valid way to clear the slots.
    plenix_scene_tab_slots(scene.get(), nullptr, 3);
    EXPECT_TRUE(scene->scene.tab_slots().empty());
    plenix_scene_tab_slots(scene.get(), many.data(), 256);
    EXPECT_EQ(scene->scene.tab_slots().size(), 256u);

    ASSERT_TRUE(plenix_scene_fit_tab(scene.get(), 1, false, 0, 0, 1000, 800, 5));
    // The time stays at 6, one second after the start at 5, so the loop ends only if the fit is
    // already over at that moment and the advance returns false.
    while (plenix_scene_advance_tab_fit(scene.get(), 6)) { }
    const PlenixSceneStatus status = plenix_scene_status(scene.get());
    // The tighter axis decides: 1000 / 340 is about 2.94 and 800 / 520 about 1.54, so the scale is
    // 0.9 * 1.54, about 1.385.
    EXPECT_NEAR(status.camera_scale, 0.9 * std::min(1000 / 340.0, 800 / 520.0), 1e-12);
    // The camera holds the scene point at the view's top left. Adding half the view divided by the
    // scale gives the point at its centre, here (1010, 372).
    EXPECT_NEAR(status.camera_x + 500 / status.camera_scale, 1010, 1e-9);
    EXPECT_NEAR(status.camera_y + 400 / status.camera_scale, 372, 1e-9);
    // During a tab fit the status shows the travelling camera, about 1.385, but saving still
    // yields the earlier one at scale 1. Saving the status camera instead would keep a temporary
    // view.
    const PlenixCamera saved = plenix_scene_camera_to_save(scene.get());
    EXPECT_EQ(saved.scale, 1) << "the camera from before the navigation";

    // Height still limits the wider view, since 2000 / 340 is about 5.88, so the expected scale is
    // unchanged. No advance follows, so the resized fit has to hold at once.
    plenix_scene_resize_tab_fit(scene.get(), true, 0, 0, 2000, 800, 7);
    EXPECT_NEAR(plenix_scene_status(scene.get()).camera_scale, 0.9 * std::min(2000 / 340.0, 800 / 520.0), 1e-12);
    plenix_scene_cancel_tab_fit(scene.get());
    EXPECT_FALSE(scene->scene.tab_fit());
    plenix_scene_tab_slots(scene.get(), nullptr, 0);
    EXPECT_TRUE(scene->scene.tab_slots().empty());
}

TEST(CameraExports, ZoomCommandsTravel)
{
    ScenePtr scene = emptyScene();
    EXPECT_TRUE(plenix_scene_zoom_command(scene.get(), true, false, 1.25, 500, 400, 1));
    // Arrives 0.05 after the first command, while that one is still travelling. It multiplies the
    // first command's target, not the scale reached so far: 1.25 * 1.25 = 1.5625.
    EXPECT_TRUE(plenix_scene_zoom_command(scene.get(), true, false, 1.25, 500, 400, 1.05));
    double now = 1.05;
    // Zoom commands travel through the same advance call as tab fits. The exact comparison below
    // requires the last step to land on the target itself, not merely near it.
    while (plenix_scene_advance_tab_fit(scene.get(), now))
        now += 1.0 / 120;
    EXPECT_EQ(plenix_scene_status(scene.get()).camera_scale, 1.5625);
    EXPECT_FALSE(plenix_scene_zoom_command(scene.get(), true, false, -2, 500, 400, now));
}

TEST(CameraExports, CreateRevealAndFit)
{
    ScenePtr scene = emptyScene();
    // Differs from the next call only in the 300, which is refused. The refusal uses up no id,
    // because the next insert still returns 1.
    EXPECT_EQ(plenix_scene_insert(scene.get(), false, true, 0, 0, 1000, 800, 300, 600, 400, 0), 0u);
    const uint64_t first = plenix_scene_insert(scene.get(), false, true, 0, 0, 1000, 800, 0, 600, 400, 0);
    ASSERT_EQ(first, 1u);
    // The frame is centred in the view: (1000 - 600) / 2 = 200 across and (800 - 400) / 2 = 200
    // down.
    EXPECT_EQ(scene->scene.find(first)->bounds, (plenix::scene::Rect {200, 200, 600, 400}));
    const uint64_t second = plenix_scene_adjacent(scene.get(), first, false, 0, 0, 1000, 800, 0, 600, 400, 40);
    // The first frame's right edge is at 200 + 600 = 800, and the gap of 40 puts the neighbour at
    // 840.
    EXPECT_EQ(scene->scene.find(second)->bounds.x, 840);
    EXPECT_EQ(plenix_scene_adjacent(scene.get(), 9, false, 0, 0, 1000, 800, 0, 600, 400, 40), 0u);
    EXPECT_EQ(plenix_scene_adjacent(scene.get(), first, false, 0, 0, 1000, 800, 0, 600, 400, 257), 0u);

    EXPECT_TRUE(plenix_scene_reveal(scene.get(), second, false, true, 0, 0, 1000, 800, 0));
    EXPECT_EQ(plenix_scene_status(scene.get()).selected_frame, second);
    EXPECT_FALSE(plenix_scene_reveal(scene.get(), 9, false, true, 0, 0, 1000, 800, 0));
    EXPECT_TRUE(plenix_scene_reveal_link(scene.get(), first, false, 0, 0, 1000, 800, 0));
    EXPECT_TRUE(plenix_scene_fit_relationship(scene.get(), first, second, 0, 0, 1000, 800));
    EXPECT_FALSE(plenix_scene_fit_relationship(scene.get(), first, 9, 0, 0, 1000, 800));
    EXPECT_TRUE(plenix_scene_fit_contents(scene.get(), false, true, 0, 0, 1000, 800, 0));
    // Repeats the call that just succeeded with only the last argument changed to NaN, so that
    // value alone causes the refusal.
    EXPECT_FALSE(plenix_scene_fit_contents(scene.get(), false, true, 0, 0, 1000, 800, NAN));
}

TEST(CameraExports, NullHandlesAreHarmless)
{
    // A real slot to point at, so the null scene is the only thing wrong with the tab slots call
    // below.
    const uint32_t slot = 0;
    EXPECT_FALSE(plenix_scene_restore_camera(nullptr, 0, 0, 1));
    const PlenixCamera camera = plenix_scene_camera_to_save(nullptr);
    EXPECT_EQ(camera.x, 0);
    EXPECT_EQ(camera.y, 0);
    // The fallback scale is 1 rather than 0, so a caller that divides by it still gets a finite
    // result.
    EXPECT_EQ(camera.scale, 1);
    EXPECT_FALSE(plenix_scene_zoom_command(nullptr, true, true, 2, 0, 0, 0));
    EXPECT_FALSE(plenix_scene_advance_tab_fit(nullptr, 0));
    EXPECT_FALSE(plenix_scene_fit_contents(nullptr, false, true, 0, 0, 10, 10, 0));
    EXPECT_FALSE(plenix_scene_reveal(nullptr, 1, true, true, 0, 0, 10, 10, 0));
    EXPECT_FALSE(plenix_scene_reveal_link(nullptr, 1, true, 0, 0, 10, 10, 0));
    EXPECT_FALSE(plenix_scene_fit_relationship(nullptr, 1, 2, 0, 0, 10, 10));
    plenix_scene_tab_slots(nullptr, &slot, 1);
    EXPECT_FALSE(plenix_scene_fit_tab(nullptr, 0, true, 0, 0, 10, 10, 0));
    plenix_scene_resize_tab_fit(nullptr, true, 0, 0, 10, 10, 0);
    plenix_scene_cancel_tab_fit(nullptr);
    EXPECT_EQ(plenix_scene_insert(nullptr, true, true, 0, 0, 10, 10, 0, 10, 10, 0), 0u);
    EXPECT_EQ(plenix_scene_adjacent(nullptr, 0, true, 0, 0, 10, 10, 0, 10, 10, 0), 0u);
}

} // namespace
