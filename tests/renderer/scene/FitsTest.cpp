/*
 * Checks how a Scene moves its camera to show tab slots, frames, whole contents and linked pairs
 * in a viewport. A fit call picks a target rectangle, derives a scale and centre from it, and then
 * either jumps there or starts a travel that settle() steps to its end. The boolean before the
 * time selects the jump, so tests that pass true read the camera straight after the call. Most
 * expectations follow from a 0.9 share of the viewport, with 44 points kept free above webpage
 * bodies.
 */
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;
using testing::webpage_frame;

// At scale 1 with the camera at the origin, the centre of this view is (500, 400).
const Rect kView {0, 0, 1000, 800};

// The plenix point under the viewport's centre.
ScenePoint centre_shown(const Scene& scene, const Rect& view = kView)
{
    const Camera& c = scene.camera();
    // Inverts view = (point - camera) * scale at the middle of the view. The camera's x and y are
    // the point shown at the view's origin, not at its centre.
    return {c.x + (view.x + view.width / 2) / c.scale, c.y + (view.y + view.height / 2) / c.scale};
}

// Plays a travel to its end in steps of 1/120 second. The clock starts at 0, so the fit must have
// been started at time 0 as well.
void settle(Scene& scene)
{
    for (double now = 0; scene.advance_tab_fit(now);)
        now += 1.0 / 120;
}

// Four slots make a row, with a pitch of 760 across and 660 down. Slot 7 is column 3 of row 1, so
// x = 80 + 3 * 760 = 2360 and y = 112 + 660 = 772.
TEST(TabSlots, Rectangles)
{
    EXPECT_EQ(tab_slot_rect(0), (Rect {80, 112, 640, 360}));
    EXPECT_EQ(tab_slot_rect(5), (Rect {840, 772, 440, 440}));
    EXPECT_EQ(tab_slot_rect(7), (Rect {2360, 772, 340, 520}));
}

TEST(TabSlots, StoredSortedWithoutDuplicates)
{
    Scene scene = Scene::empty(1);
    const std::uint32_t slots[] = {5, 1, 5, 3};
    const std::uint64_t revision = scene.revision();
    scene.set_tab_slots(slots);
    EXPECT_EQ(scene.tab_slots(), (std::vector<std::uint32_t> {1, 3, 5}));
    // Sorting and dropping the second 5 still count as a single change.
    EXPECT_EQ(scene.revision(), revision + 1);
}

TEST(TabSlots, FitTabTravelsToTheSlot)
{
    Scene scene = Scene::empty(1);
    const std::uint32_t slots[] = {1, 2};
    scene.set_tab_slots(slots);
    // Refused fits come first, while no fit is running: a slot that is not in the list, a viewport
    // without width and a time that is not a number.
    EXPECT_FALSE(scene.fit_tab(3, kView, false, 0)) << "unlisted";
    EXPECT_FALSE(scene.fit_tab(1, {0, 0, 0, 800}, false, 0));
    EXPECT_FALSE(scene.fit_tab(1, kView, false, std::nan("")));

    ASSERT_TRUE(scene.fit_tab(1, kView, false, 0));
    // Slot 1 is 340 × 520 at (840, 112). The height decides: 0.9 * 800 / 520 = 1.3846, against 0.9
    // * 1000 / 340 = 2.647 for the width.
    EXPECT_NEAR(scene.travel()->target_scale, 1.3846153846, 1e-9);
    EXPECT_EQ(scene.travel()->target_centre, (ScenePoint {1010, 372}));
    EXPECT_EQ(scene.focused_tab(), 1u);
    // The scene holds no frames, so the focused tab alone counts as a selection.
    EXPECT_TRUE(scene.status().has_selection);
    settle(scene);
    EXPECT_NEAR(centre_shown(scene).x, 1010, 1e-9);
    EXPECT_NEAR(centre_shown(scene).y, 372, 1e-9);

    // The second fit keeps the camera saved by the first.
    ASSERT_TRUE(scene.fit_tab(2, kView, true, 1));
    // This is the camera from before any fit. If the second fit saved again, the view of slot 1
    // would replace it and the user's own camera would be lost.
    EXPECT_EQ(scene.camera_to_save(), (Camera {0, 0, 1}));
}

// The fit, its travel and the tab focus depend on the fitted slot staying listed. Dropping slot 1
// leaves all three alone; dropping slot 2 ends them together.
TEST(TabSlots, RemovingTheFittedSlotEndsTheFit)
{
    Scene scene = Scene::empty(1);
    const std::uint32_t slots[] = {1, 2, 3};
    scene.set_tab_slots(slots);
    ASSERT_TRUE(scene.fit_tab(2, kView, false, 0));
    const std::uint32_t without_other[] = {2, 3};
    scene.set_tab_slots(without_other);
    EXPECT_TRUE(scene.tab_fit());
    EXPECT_TRUE(scene.travel());
    const std::uint32_t without_fitted[] = {3};
    scene.set_tab_slots(without_fitted);
    EXPECT_FALSE(scene.tab_fit());
    EXPECT_FALSE(scene.travel());
    EXPECT_FALSE(scene.focused_tab());
}

TEST(TabSlots, ResizeRefitsTheSameSlot)
{
    Scene scene = Scene::empty(1);
    const std::uint32_t slot = 0;
    scene.set_tab_slots({&slot, 1});
    ASSERT_TRUE(scene.fit_tab(0, kView, true, 0));
    // Read after the fit, so the checks below count only what the resizes and the cancel change.
    const std::uint64_t revision = scene.revision();
    scene.resize_tab_fit(kView, true, 1);
    EXPECT_EQ(scene.revision(), revision) << "same viewport";
    const Rect wider {0, 0, 2000, 800};
    scene.resize_tab_fit(wider, true, 1);
    EXPECT_EQ(scene.tab_fit()->viewport, wider);
    // The height decides: 800 / 360 = 2.22 is below 2000 / 640 = 3.125, which gives a scale of 2.
    EXPECT_DOUBLE_EQ(scene.camera().scale, 0.9 * std::min(2000 / 640.0, 800 / 360.0));
    EXPECT_NEAR(centre_shown(scene, wider).x, 400, 1e-9);
    scene.cancel_tab_fit();
    scene.resize_tab_fit(kView, true, 2);
    // The one step comes from the wider viewport. Neither the cancel nor the resize after it adds
    // another.
    EXPECT_EQ(scene.revision(), revision + 1) << "no fit to repeat";
}

TEST(TabSlots, VisibleTabs)
{
    Scene scene = Scene::empty(1);
    const std::uint32_t slots[] = {0, 3, 4, 9, 40};
    scene.set_tab_slots(slots);
    const auto listed = [&](const Rect& view) {
        std::vector<std::uint32_t> found;
        for (const VisibleTab& tab : scene.visible_tabs(view))
            found.push_back(tab.slot);
        return found;
    };
    // The view covers y 0 to 800, so slot 4, which starts at 772, just shows. Slot 3 starts at x
    // 2360, to the right of the view.
    EXPECT_EQ(listed(kView), (std::vector<std::uint32_t> {0, 4}));
    ASSERT_TRUE(scene.restore_camera({0, 700, 0.5}));
    // At scale 0.5 the view covers x 0 to 4000 and y 700 to 2300. Slot 0 ends at 472, above it,
    // and slot 40 in row 10 starts at 6712, below it.
    EXPECT_EQ(listed({0, 0, 2000, 800}), (std::vector<std::uint32_t> {4, 9}));
    const std::vector<VisibleTab> tabs = scene.visible_tabs({0, 0, 2000, 800});
    // Rectangles come back in view points. Slot 4 at (80, 772, 340, 520) gives x = 80 * 0.5 = 40
    // and y = (772 - 700) * 0.5 = 36.
    EXPECT_EQ(tabs[0].rect, (Rect {40, 36, 170, 260}));
}

TEST(Fits, ContentsReserveRoomForTheHeader)
{
    Scene scene = scene_with({webpage_frame(1, {0, 0, 1000, 888})});
    ASSERT_TRUE(scene.fit_contents(false, kView, true, 0));
    // Body (0, 84, 1000, 804): the scale leaves 44 points above it.
    const double scale = std::min({0.9, 0.9 * 800 / 804, (0.9 * 800 - 44) / 804});
    // The third limit wins: (720 - 44) / 804 is about 0.841, against 0.9 and 0.896.
    EXPECT_DOUBLE_EQ(scene.camera().scale, scale);
    const double top_view = (84 - 44 / scale - scene.camera().y) * scale;
    const double bottom_view = (888 - scene.camera().y) * scale;
    EXPECT_NEAR(top_view, 800 - bottom_view, 1e-9) << "body and header room centred";
}

TEST(Fits, ContentsOfTheSelection)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100}), make_frame(2, {5000, 0, 100, 100})});
    EXPECT_FALSE(scene.fit_contents(true, kView, true, 0)) << "nothing selected, no focused tab";
    scene.select(2);
    ASSERT_TRUE(scene.fit_contents(true, kView, true, 0));
    // 0.9 * 800 / 100, the limit set by the height.
    EXPECT_DOUBLE_EQ(scene.camera().scale, 7.2);
    EXPECT_NEAR(centre_shown(scene).x, 5050, 1e-9);

    const std::uint32_t slot = 1;
    scene.set_tab_slots({&slot, 1});
    ASSERT_TRUE(scene.fit_tab(1, kView, true, 0));
    ASSERT_TRUE(scene.fit_contents(true, kView, true, 0)) << "the focused tab";
    // The fit goes to slot 1 with its centre at 1010, not back to frame 2 at 5050. It also drops
    // the camera that fit_tab had saved.
    EXPECT_NEAR(centre_shown(scene).x, 1010, 1e-9);
    EXPECT_FALSE(scene.saved_camera());

    ASSERT_TRUE(scene.fit_contents(false, kView, true, 0));
    // Frame 1 starts at 0 and frame 2 ends at 5100, so the middle is 2550. Slot 1 lies between
    // them and does not widen the span.
    EXPECT_NEAR(centre_shown(scene).x, 2550, 1e-9) << "all frames and slots";
    EXPECT_FALSE(scene.fit_contents(false, {0, 0, 1000, std::nan("")}, true, 0));
    EXPECT_FALSE(scene_with({}).fit_contents(false, kView, true, 0));
}

// Filling enlarges a small frame up to scale 8: 0.9 * 800 / 50 would be 14.4. Revealing stops at
// 1. The 1840 wide frame gets 0.5, which is (1000 - 80) / 1840, whereas a 0.9 share would give
// 0.489.
TEST(Fits, RevealScales)
{
    struct Row {
        const char* name;
        FitMode mode;
        Rect frame;
        double scale;
    };
    const Row rows[] = {
        {"on creation, small frame", FitMode::fill, {0, 0, 50, 50}, 8},
        {"on creation, large frame", FitMode::fill, {0, 0, 2000, 800}, 0.45},
        {"reveal, small frame", FitMode::reveal, {0, 0, 50, 50}, 1},
        {"reveal, large frame", FitMode::reveal, {0, 0, 1840, 720}, 0.5},
        {"reveal, tiny viewport share", FitMode::reveal, {0, 0, 1e9, 10}, kMinScale},
    };
    for (const Row& row : rows) {
        Scene scene = scene_with({make_frame(1, row.frame)});
        ASSERT_TRUE(scene.fit_frame(1, kView, row.mode, true, 0)) << row.name;
        EXPECT_DOUBLE_EQ(scene.camera().scale, row.scale) << row.name;
        EXPECT_NEAR(centre_shown(scene).x, row.frame.x + row.frame.width / 2, 1e-6) << row.name;
        EXPECT_EQ(scene.status().selected_frame, 1u) << row.name;
    }
}

TEST(Fits, RevealErrors)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 50, 50})});
    EXPECT_EQ(scene.fit_frame(9, kView, FitMode::reveal, true, 0).error(), SceneError::MissingFrame);
    EXPECT_EQ(scene.fit_frame(1, kView, FitMode::reveal, true, INFINITY).error(), SceneError::InvalidGeometry);
    EXPECT_EQ(scene.fit_frame(1, {0, 0, -1, 10}, FitMode::reveal, true, 0).error(), SceneError::InvalidGeometry);
    // The second and third calls name an existing frame, so this shows that a refused fit does not
    // select it either.
    EXPECT_EQ(scene.selection().size(), 0u);
}

TEST(Fits, LinkRevealOfAVisibleFrameOnlySelects)
{
    Scene scene = scene_with({webpage_frame(1, {100, 100, 400, 400}), webpage_frame(2, {100, 900, 400, 400})});
    const std::uint64_t revision = scene.revision();
    ASSERT_TRUE(scene.fit_frame(1, kView, FitMode::link_reveal, false, 0));
    EXPECT_FALSE(scene.travel());
    EXPECT_EQ(scene.status().selected_frame, 1u);
    EXPECT_TRUE(scene.link_reveal().active);
    // The link reveal records the revision that its own selection produced.
    EXPECT_EQ(scene.link_reveal().revision, revision + 1);

    ASSERT_TRUE(scene.fit_frame(2, kView, FitMode::link_reveal, false, 0)) << "below the view";
    ASSERT_TRUE(scene.travel());
    EXPECT_TRUE(scene.link_reveal().active);
    EXPECT_EQ(scene.link_reveal().frame, 2u);
    // Any later travel start ends the link reveal.
    ASSERT_TRUE(scene.zoom_command(true, false, 2, {1, 1}, 0));
    EXPECT_FALSE(scene.link_reveal().active);
}

TEST(Fits, RelationshipFramesBothAtOnce)
{
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 488}), webpage_frame(2, {656, 0, 400, 488})});
    // Starts a travel first, so that the check below proves the relationship fit ends it.
    ASSERT_TRUE(scene.zoom_command(true, false, 2, {0, 0}, 0));
    ASSERT_TRUE(scene.fit_relationship(1, 2, kView));
    EXPECT_FALSE(scene.travel());
    // Bodies span 1056 × 404 from y 84: the width decides.
    const double scale = 0.9 * 1000 / 1056;
    // About 0.852. The height would allow (720 - 44) / 404 = 1.67.
    EXPECT_DOUBLE_EQ(scene.camera().scale, scale);
    const double header_top = 84 - 44 / scale;
    // The vertical centre includes the header room: its top is 84 - 44 / 0.852, about 32.4, so the
    // centre lies near 260 and not at the bodies' own middle, 286.
    EXPECT_NEAR(centre_shown(scene).y, (header_top + 488) / 2, 1e-9);
    EXPECT_NEAR(centre_shown(scene).x, 528, 1e-9);
    EXPECT_EQ(scene.fit_relationship(1, 9, kView).error(), SceneError::MissingFrame);
    EXPECT_EQ(scene.fit_relationship(1, 2, {0, 0, 0, 0}).error(), SceneError::InvalidGeometry);
}

} // namespace
} // namespace plenix::scene
