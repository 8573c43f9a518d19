// Exposure and content demand, header anchors, and selection by command.
#include "renderer/scene/Scene.h"
#include "renderer/scene/Visibility.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;
using testing::webpage_frame;

// A target counts as exposed as soon as any part of it is left uncovered, so the occluders have to
// be judged by their union, not one by one.
TEST(Exposure, Cases)
{
    const Rect target {0, 0, 10, 10};
    struct Case {
        const char* what;
        std::vector<Rect> occluders;
        bool exposed;
    };
    // Adding up areas would not do. The four quarters sum to 144 and the frame around the hole to
    // 160, both above the target's 100, yet the first covers it and the second leaves the square
    // from 4 to 6 open. The edges at -0 and +0 are equal in value but not in bits.
    const Case cases[] = {
        {"no occluders", {}, true},
        {"degenerate occluder", {{0, 0, 0, 10}, {0, 0, 10, 0}}, true},
        {"one occluder outside", {{10, 0, 5, 10}}, true},
        {"half covered", {{0, 0, 5, 10}}, true},
        {"covered by one", {{-1, -1, 20, 20}}, false},
        {"two halves edge to edge", {{0, 0, 5, 10}, {5, 0, 5, 10}}, false},
        {"top and bottom", {{0, 0, 10, 5}, {0, 5, 10, 5}}, false},
        {"an L leaves a corner", {{0, 0, 10, 5}, {0, 5, 5, 5}}, true},
        {"uncovered strip on the right", {{0, 0, 9, 10}}, true},
        {"uncovered strip between", {{0, 0, 4, 10}, {5, 0, 5, 10}}, true},
        {"edges at -0 and +0", {{-0.0, -0.0, 5, 10}, {5, 0.0, 5, 10}}, false},
        {"four overlapping quarters", {{0, 0, 6, 6}, {4, 0, 6, 6}, {0, 4, 6, 6}, {4, 4, 6, 6}}, false},
        {"a hole in the middle", {{0, 0, 10, 4}, {0, 6, 10, 4}, {0, 0, 4, 10}, {6, 0, 4, 10}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibility::exposed(target, c.occluders), c.exposed) << c.what;
}

TEST(ContentDemand, Cases)
{
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::vector<std::uint64_t> demanded;
    };
    // Stacking is set by hand here because the cases depend on who lies above whom.
    const auto image = [](std::uint64_t id, Rect r, std::uint64_t stacking) {
        Frame frame = make_frame(id, r, FrameKind::Image);
        frame.stacking = stacking;
        return frame;
    };
    const auto page = [](std::uint64_t id, Rect r) {
        Frame frame = make_frame(id, r, FrameKind::Webpage, 10);
        return frame;
    };
    // The demanded ids come from the lowest stacking to the highest, hence {2, 1} when frame 1 has
    // stacking 5 and frame 2 has 2. Pages have a header of 10, so 96 by 66 leaves a body of 96 by
    // 56, just enough, and a page at y = 995 has its body from 1005, below the view. The size
    // limit does not hold for images.
    const Case cases[] = {
        {"half covered by one above", {image(1, {0, 0, 100, 100}, 1), image(2, {50, 0, 100, 100}, 2)}, {1, 2}},
        {"covered exactly by two above",
            {image(1, {0, 0, 100, 100}, 1), image(2, {0, 0, 50, 100}, 2), image(3, {50, 0, 50, 100}, 2)}, {2, 3}},
        {"covering frames below", {image(1, {0, 0, 100, 100}, 5), image(2, {-10, -10, 200, 200}, 2)}, {2, 1}},
        {"equal stacking: the greater id covers", {image(1, {0, 0, 100, 100}, 1), image(2, {0, 0, 100, 100}, 1)}, {2}},
        {"blank never", {make_frame(1, {0, 0, 100, 100})}, {}},
        {"tiny image", {image(1, {0, 0, 2, 2}, 1)}, {1}},
        {"webpage without a page, 95 wide", {page(1, {0, 0, 95, 200})}, {}},
        {"webpage without a page, 96 by 56", {page(1, {0, 0, 96, 66})}, {1}},
        {"only the header strip on screen", {page(1, {0, 995, 400, 300})}, {}},
        {"outside the view", {image(1, {2000, 0, 100, 100}, 1)}, {}},
    };
    for (const Case& c : cases) {
        Scene scene = Scene::empty(1);
        for (const Frame& frame : c.frames)
            ASSERT_TRUE(scene.insert(frame)) << c.what;
        EXPECT_EQ(scene.content_demand(1000, 1000), c.demanded) << c.what;
    }

    // This is the same 95 wide page that was turned down above; binding a page is the only
    // difference.
    Scene bound = scene_with({page(1, {0, 0, 95, 200})});
    ASSERT_TRUE(bound.bind_page(1, true, 4));
    EXPECT_EQ(bound.content_demand(1000, 1000), (std::vector<std::uint64_t> {1})) << "a bound page is always demanded";
}

TEST(SubtractRegion, PiecesAroundTheCut)
{
    std::vector<Rect> out;
    subtract_region({0, 0, 10, 10}, {2, 2, 2, 2}, out);
    // The pieces above and below take the full width, and those left and right only the height of
    // the cut, so none overlap: 20 + 60 + 4 + 12 = 96, which is 100 less the cut's 4.
    EXPECT_EQ(out, (std::vector<Rect> {{0, 0, 10, 2}, {0, 4, 10, 6}, {0, 2, 2, 2}, {4, 2, 6, 2}}));
    out.clear();
    subtract_region({0, 0, 10, 10}, {10, 0, 5, 5}, out);
    EXPECT_EQ(out, (std::vector<Rect> {{0, 0, 10, 10}})) << "touching is no overlap";
    out.clear();
    subtract_region({0, 0, 10, 10}, {-5, -5, 20, 20}, out);
    EXPECT_TRUE(out.empty());
}

// Webpage frames with a 36 header at scale 1: the header box of (x, y, w, h) is (x + 8, y - 12, w - 8, 36).
TEST(Headers, RegionsLeftByFramesAbove)
{
    Scene scene = scene_with({webpage_frame(1, {0, 100, 400, 336}, 36)});
    std::vector<HeaderAnchor> anchors = scene.headers(std::nullopt, std::nullopt, 1000, 1000);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].header_view, (Rect {8, 88, 392, 36}));
    EXPECT_EQ(anchors[0].regions, (std::vector<Rect> {{8, 88, 392, 36}}));

    ASSERT_TRUE(scene.insert(make_frame(2, {100, 50, 50, 200})));
    anchors = scene.headers(std::nullopt, std::nullopt, 1000, 1000);
    ASSERT_EQ(anchors.size(), 1u) << "a frame without header height has no anchor";
    // The header runs from 8 to 400 and frame 2 covers 100 to 150, which leaves 8 to 100 and 150
    // to 400.
    EXPECT_EQ(anchors[0].regions, (std::vector<Rect> {{8, 88, 92, 36}, {150, 88, 250, 36}}));

    // Each thin frame across the header splits one piece in two.
    for (std::uint64_t i = 0; i < 14; ++i)
        ASSERT_TRUE(scene.insert(make_frame(3 + i, {160 + 15.0 * i, 50, 5, 200})));
    // Two pieces and fourteen further cuts make 16, the most that are kept. The last thin frame
    // ends at 360, leaving 360 to 400 for the cut that follows.
    EXPECT_EQ(scene.headers(std::nullopt, std::nullopt, 1000, 1000)[0].regions.size(), 16u);
    ASSERT_TRUE(scene.insert(make_frame(17, {390, 50, 5, 200})));
    // Beyond the limit the list is emptied, not shortened, so a caller sees the same as for a
    // header that is wholly covered.
    EXPECT_TRUE(scene.headers(std::nullopt, std::nullopt, 1000, 1000)[0].regions.empty()) << "more than 16 pieces";

    Scene under = scene_with({webpage_frame(1, {0, 100, 400, 336}, 36), make_frame(2, {-10, 0, 500, 500})});
    EXPECT_TRUE(under.headers(std::nullopt, std::nullopt, 1000, 1000)[0].regions.empty()) << "entirely under";

    Scene scrolled = scene_with({webpage_frame(1, {0, 100, 400, 336}, 36)});
    ASSERT_TRUE(scrolled.restore_camera({200, 0, 1}));
    // With the camera at x = 200 the header spans -192 to 200 in the view, and only the part from
    // 0 on remains.
    EXPECT_EQ(scrolled.headers(std::nullopt, std::nullopt, 1000, 1000)[0].regions,
        (std::vector<Rect> {{0, 88, 200, 36}}))
        << "clipped to the view";
}

TEST(Headers, AtMost64WithHeldAndPointerFirst)
{
    Scene scene = Scene::empty(1);
    // All 70 pages lie inside the view, at (100, 0) up to (0, 700), so it is the limit of 64 that
    // leaves some out. Frame 71 has no header and would not get an anchor in any case.
    for (std::uint64_t id = 1; id <= 70; ++id)
        ASSERT_TRUE(scene.insert(webpage_frame(id, {(id % 10) * 100.0, (id / 10) * 100.0, 90, 90}, 36)));
    ASSERT_TRUE(scene.insert(make_frame(71, {0, 800, 50, 50})));
    const std::vector<HeaderAnchor> anchors = scene.headers(3, 70, 1000, 1000);
    ASSERT_EQ(anchors.size(), 64u);
    // The two frames passed in come first, in the order of the arguments, so the limit cannot drop
    // them.
    EXPECT_EQ(anchors[0].frame.id, 3u);
    EXPECT_EQ(anchors[1].frame.id, 70u);
}

TEST(Headers, RoomyAndGrip)
{
    struct Case {
        double width;
        double header;
        bool roomy;
    };
    // Both limits are inclusive, and each failing case misses just one of them by 1.
    for (const Case c : {Case {419, 72, false}, Case {420, 72, true}, Case {420, 71, false}}) {
        const Scene scene = scene_with({make_frame(1, {10, 10, c.width, 300}, FrameKind::Pdf, c.header)});
        EXPECT_EQ(scene.headers(std::nullopt, std::nullopt, 1000, 1000)[0].roomy, c.roomy)
            << c.width << " " << c.header;
    }
    Scene covered =
        scene_with({make_frame(1, {10, 10, 420, 300}, FrameKind::Pdf, 72), make_frame(2, {300, 0, 50, 20})});
    // The width and header are enough here, but frame 2 covers part of the header, and that alone
    // takes the room away.
    EXPECT_FALSE(covered.headers(std::nullopt, std::nullopt, 1000, 1000)[0].roomy);

    // The grip needs three things: the frame is selected, its lower right corner (410, 310) is in
    // the view, and nothing covers that corner. Frame 2 starts far off so that it does not
    // interfere until it is moved.
    Scene grip = scene_with({webpage_frame(1, {10, 10, 400, 300}, 36), make_frame(2, {900, 900, 50, 50})});
    EXPECT_FALSE(grip.headers(std::nullopt, std::nullopt, 1000, 1000)[0].grip_visible) << "unselected";
    grip.select(1);
    EXPECT_TRUE(grip.headers(std::nullopt, std::nullopt, 1000, 1000)[0].grip_visible);
    EXPECT_FALSE(grip.headers(std::nullopt, std::nullopt, 300, 1000)[0].grip_visible) << "corner off screen";
    // Frame 2 now spans (400, 300) to (450, 350) and so contains the corner.
    ASSERT_TRUE(grip.set_bounds(2, {400, 300, 50, 50}));
    EXPECT_FALSE(grip.headers(std::nullopt, std::nullopt, 1000, 1000)[0].grip_visible) << "corner covered";
}

TEST(Selection, SelectNextCycles)
{
    // Frame 4 lies outside a view 1000 wide, so the cycle runs through frames 1 to 3 only.
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100}), make_frame(2, {200, 0, 100, 100}),
        make_frame(3, {400, 0, 100, 100}), make_frame(4, {5000, 0, 100, 100})});
    const auto only = [&] { return scene.status().selected_frame; };
    ASSERT_TRUE(scene.select_next(1000, 1000));
    EXPECT_EQ(only(), 1u) << "nothing selected: the first";
    ASSERT_TRUE(scene.select_next(1000, 1000));
    EXPECT_EQ(only(), 2u);
    ASSERT_TRUE(scene.select_next(1000, 1000));
    EXPECT_EQ(only(), 3u);
    ASSERT_TRUE(scene.select_next(1000, 1000));
    EXPECT_EQ(only(), 1u) << "wraps after the last";
    scene.select(4);
    ASSERT_TRUE(scene.select_next(1000, 1000));
    EXPECT_EQ(only(), 1u) << "the selected frame is out of view";
    // The camera now looks at an empty stretch. With no frame in view there is nothing to select
    // and the call reports false.
    ASSERT_TRUE(scene.restore_camera({-5000, 0, 1}));
    EXPECT_FALSE(scene.select_next(1000, 1000));
}

TEST(Selection, SelectAllInViewAndTargets)
{
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 392}), make_frame(2, {500, 0, 100, 100}, FrameKind::Image),
        make_frame(3, {5000, 0, 100, 100})});
    EXPECT_FALSE(scene.browsing_target()) << "a tracked scene has no default target";
    // This selects frames outside the view too, such as frame 3, which selected_in_view then
    // leaves out. With several frames selected there is no focus target.
    ASSERT_TRUE(scene.select_all());
    EXPECT_EQ(scene.selection().size(), 3u);
    EXPECT_FALSE(scene.focus_target());
    const std::vector<SelectedFrame> in_view = scene.selected_in_view(1000, 1000, 10);
    ASSERT_EQ(in_view.size(), 2u);
    EXPECT_EQ(in_view[0].frame, 1u);
    // The body is the frame without its header: 84 off the top of 392 leaves 308.
    EXPECT_EQ(in_view[0].body, (Rect {0, 84, 400, 308}));
    // The last argument caps the result: two selected frames are in view, but only one is
    // returned.
    EXPECT_EQ(scene.selected_in_view(1000, 1000, 1).size(), 1u);

    scene.select(2);
    EXPECT_EQ(scene.focus_target(), 2u);
    EXPECT_FALSE(scene.browsing_target()) << "an image is no browsing target";
    scene.select(1);
    EXPECT_EQ(scene.browsing_target(), 1u);

    // The event opens a gesture that is not ended, and until it is, selecting by command is
    // refused with an error.
    ASSERT_TRUE(scene.event(2, 0, 200, 200, 0));
    EXPECT_EQ(scene.select_all().error(), SceneError::Captured);
}

} // namespace
} // namespace plenix::scene
