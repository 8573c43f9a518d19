// Exports of pointer input, hit testing, the wheel recipient and resizing, as the native view calls them.
#include "renderer/capi/SceneHandle.h"

#include "renderer/capi/CapiFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using plenix::capi::testing::ScenePtr;

// One webpage frame 1: bounds (0, 0, 800, 636) with a 36 header, body from y 32.
ScenePtr pageScene()
{
    ScenePtr scene(plenix_scene_empty(3));
    // The record's 600 leaves out the header, so the bounds are 600 + 36 = 636 high.
    const PlenixRestoredFrame page {1, 1, 0, 0, 800, 600};
    EXPECT_TRUE(plenix_scene_restore(scene.get(), &page, PlenixFrameKindWebpage, 36));
    return scene;
}

TEST(InputExports, WheelRecipient)
{
    struct Row {
        uint64_t state, page;
        bool to_plenix, begins;
        uint64_t next;
    };
    // The state is one number. A page is stored as its id plus 2, so page 7 becomes 9, and 1
    // stands for the plenix. A beginning gesture picks its recipient anew; otherwise 9 and 1 stay
    // as they are, even when the pointer is over something else.
    const Row rows[] = {
        {0, 7, false, true, 9},
        {9, 0, false, false, 9},
        {0, 0, false, false, 2},
        {5, 7, true, true, 1},
        {5, 0, false, true, 1},
        {1, 7, false, false, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(plenix_gesture_recipient(r.state, r.page, r.to_plenix, r.begins), r.next) << r.state << " " << r.page;

    struct Removal {
        uint64_t state, page, next;
    };
    // Removing a page changes only a state that names it: 9 holds page 7 and falls to 2, while
    // removing page 8 leaves 9 alone. States 0, 1 and 2 name no page and stay.
    const Removal removals[] = {{9, 7, 2}, {1, 7, 1}, {2, 0, 2}, {9, 8, 9}, {0, 0, 0}};
    for (const Removal& r : removals)
        EXPECT_EQ(plenix_gesture_remove(r.state, r.page), r.next) << r.state << " " << r.page;
}

TEST(InputExports, ClickDragAndEvents)
{
    ScenePtr scene = pageScene();
    EXPECT_TRUE(plenix_scene_event(scene.get(), PlenixSceneEventPointerDown, 0, 400, 300, 0));
    // A move of 2.9 still counts as a click, while the move of 10 in the next press is a drag.
    EXPECT_TRUE(plenix_scene_event(scene.get(), PlenixSceneEventPointerMove, 0, 402.9, 300, 0));
    EXPECT_EQ(plenix_scene_end_pointer(scene.get()), 1u) << "a click";

    EXPECT_TRUE(plenix_scene_event(scene.get(), PlenixSceneEventPointerDown, 0, 400, 300, 0));
    EXPECT_TRUE(plenix_scene_event(scene.get(), PlenixSceneEventPointerMove, 0, 410, 300, 0));
    // The bad move is refused without ending the gesture or shifting the frame, which is why x is
    // still 10 after the release.
    EXPECT_FALSE(
        plenix_scene_event(scene.get(), PlenixSceneEventPointerMove, 0, std::numeric_limits<double>::infinity(), 0, 0));
    EXPECT_EQ(plenix_scene_end_pointer(scene.get()), 0u) << "a drag is no click";
    EXPECT_EQ(scene->scene.find(1)->bounds.x, 10);

    EXPECT_TRUE(plenix_scene_event(scene.get(), PlenixSceneEventPointerDown, PlenixSceneEventFlagExtend, 400, 300, 0));
    EXPECT_EQ(plenix_scene_end_pointer(scene.get()), 0u) << "an extend press starts no gesture";
    EXPECT_EQ(plenix_scene_status(scene.get()).selected, 0u);
    // Reset camera is code 6, so 7 is one above it and is refused.
    EXPECT_FALSE(plenix_scene_event(scene.get(), 7, 0, 0, 0, 0));
}

TEST(InputExports, HitExports)
{
    ScenePtr scene = pageScene();
    // 30 above the body top, inside the grab band.
    EXPECT_EQ(plenix_scene_hit(scene.get(), 100, 2), 1u);
    EXPECT_EQ(plenix_scene_header_hover(scene.get(), 100, 2), 1u);
    // The same point counts for the frame hit and the header hover but not for the body, which
    // starts at y 32.
    EXPECT_EQ(plenix_scene_body_hit(scene.get(), 100, 2), 0u);
    EXPECT_EQ(plenix_scene_hit(scene.get(), 4, 2), 0u) << "the band starts 8 points in";
    // Hover still answers at x 4, where the frame hit does not, so the two areas must not be
    // treated as one.
    EXPECT_EQ(plenix_scene_header_hover(scene.get(), 4, 2), 1u);
    EXPECT_EQ(plenix_scene_content_hit(scene.get(), 400, 300), 1u);
    EXPECT_TRUE(plenix_scene_press_displayed_frame(scene.get(), 1, false, 400, 300));
    EXPECT_FALSE(plenix_scene_press_displayed_frame(scene.get(), 1, false, 400, 300)) << "a gesture is in progress";
    // The press named its frame directly and no move followed, so its release counts as a click on
    // frame 1.
    EXPECT_EQ(plenix_scene_end_pointer(scene.get()), 1u);
    EXPECT_FALSE(plenix_scene_press_displayed_frame(scene.get(), 9, false, 400, 300));
}

TEST(InputExports, ResizeExports)
{
    ScenePtr scene = pageScene();
    // The two calls differ only in the last argument: 99 is refused and 100 accepted.
    EXPECT_FALSE(plenix_scene_resize_begin(scene.get(), 1, 800, 636, 99));
    ASSERT_TRUE(plenix_scene_resize_begin(scene.get(), 1, 800, 636, 100));
    // This dereferences the gesture, so the ASSERT above has to stop the test if no resize began.
    // A gesture of another type would give null here.
    const auto* resize = std::get_if<plenix::scene::ResizeGesture>(&*scene->scene.gesture());
    ASSERT_NE(resize, nullptr);
    EXPECT_EQ(resize->corner, plenix::scene::ResizeCorner::BottomRight);
    EXPECT_EQ(plenix_scene_status(scene.get()).selected_frame, 1u) << "beginning a resize selects the frame";
    // Ends the resize, since the capture below could not start while a gesture is held.
    EXPECT_TRUE(plenix_scene_event(scene.get(), PlenixSceneEventCancel, 0, 0, 0, 0));

    // Lies 2 left of and 2 above (0, 32), the top left of the body. The corner belongs to the body
    // and not to the bounds, whose top is at 0. Besides answering, this call starts a resize
    // gesture.
    const PlenixCornerHit hit = plenix_scene_capture_corner(scene.get(), -2, 30, 2000);
    EXPECT_EQ(hit.frame, 1u);
    EXPECT_EQ(hit.corner, static_cast<uint32_t>(PlenixResizeCornerTopLeft));
    EXPECT_TRUE(scene->scene.gesture());
    // Only asks and starts nothing, so unlike the capture below it may be used while a gesture is
    // held.
    const PlenixCornerHit busy = plenix_scene_resize_hit(scene.get(), -2, 30);
    EXPECT_EQ(busy.frame, 1u) << "hits are answered during the gesture";
    EXPECT_EQ(plenix_scene_capture_corner(scene.get(), -2, 30, 2000).frame, 0u) << "one gesture at a time";
    EXPECT_FALSE(plenix_scene_resize_frame(scene.get(), 1, 500, 400, 2000)) << "Captured during the gesture";
    plenix_scene_end_pointer(scene.get());
    // The gesture was ended just before, so this 0 comes from the position alone.
    EXPECT_EQ(plenix_scene_capture_corner(scene.get(), 400, 300, 2000).frame, 0u) << "no corner there";

    EXPECT_TRUE(plenix_scene_resize_frame(scene.get(), 1, 500, 400, 2000));
    // The requested 400 is the height without the header, so the bounds become 400 + 36 = 436
    // high.
    EXPECT_EQ(scene->scene.find(1)->bounds, (plenix::scene::Rect {0, 0, 500, 436}));
    EXPECT_FALSE(plenix_scene_resize_frame(scene.get(), 9, 500, 400, 2000));
    EXPECT_FALSE(plenix_scene_resize_frame(scene.get(), 1, -5, 400, 2000));

    ScenePtr single(plenix_scene_single(800, 600, 0, 0, 1));
    EXPECT_TRUE(plenix_scene_resize_page(single.get(), 5000, 4000));
    // The frame of a single scene gets exactly the requested height, with no header added to it.
    EXPECT_EQ(single->scene.find(1)->bounds, (plenix::scene::Rect {0, 0, 5000, 4000}));
}

TEST(InputExports, NullScenes)
{
    EXPECT_FALSE(plenix_scene_event(nullptr, PlenixSceneEventResetCamera, 0, 0, 0, 0));
    EXPECT_EQ(plenix_scene_end_pointer(nullptr), 0u);
    EXPECT_EQ(plenix_scene_hit(nullptr, 0, 0), 0u);
    EXPECT_EQ(plenix_scene_body_hit(nullptr, 0, 0), 0u);
    EXPECT_EQ(plenix_scene_content_hit(nullptr, 0, 0), 0u);
    EXPECT_EQ(plenix_scene_header_hover(nullptr, 0, 0), 0u);
    EXPECT_FALSE(plenix_scene_press_displayed_frame(nullptr, 1, false, 0, 0));
    EXPECT_EQ(plenix_scene_resize_hit(nullptr, 0, 0).frame, 0u);
    EXPECT_EQ(plenix_scene_capture_corner(nullptr, 0, 0, 1000).corner, 0u);
    EXPECT_FALSE(plenix_scene_resize_begin(nullptr, 1, 0, 0, 1000));
    EXPECT_FALSE(plenix_scene_resize_frame(nullptr, 1, 100, 100, 1000));
    EXPECT_FALSE(plenix_scene_resize_page(nullptr, 100, 100));
}

} // namespace
