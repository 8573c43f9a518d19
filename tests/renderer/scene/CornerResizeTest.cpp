// Grip zones, the corner under the pointer, resize gestures and programmatic resizes.
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;
using testing::webpage_frame;

// The corner numbers a CornerHit reports; 0 stands for no corner.
constexpr std::uint32_t kTopLeft = 1;
constexpr std::uint32_t kTopRight = 2;
constexpr std::uint32_t kBottomLeft = 3;
constexpr std::uint32_t kBottomRight = 4;

// A selected page (0, 0, 800, 636) with a 36 header: body (0, 32, 800, 604), scale 1.
class CornerTest : public ::testing::Test {
protected:
    // Corners react on selected frames only, so the page is selected first. Draining the changed
    // frames afterwards lets the tests count the changes of their own resize from zero.
    void SetUp() override
    {
        scene.select(1);
        (void)scene.take_changed_frames(16);
    }

    // The test framework builds a new fixture for each test, so edits to this scene never reach
    // another test.
    Scene scene = scene_with({webpage_frame(1, {0, 0, 800, 636}, 36)});
};

// The expected distances are measured from an arc of radius 28 around (24, 56) at the top-left
// corner. The point (20, 44) is 12.65 from that centre and so 15.35 from the arc, which is too
// far. The point (40, 72) lies near the full circle but on the side away from the corner, so it
// misses.
TEST_F(CornerTest, GripZones)
{
    struct Case {
        const char* what;
        double x, y;
        std::uint32_t corner;
    };
    const Case cases[] = {
        {"2 outside the top-left corner", -2, 30, kTopLeft},
        {"40 inside from both edges", 40, 72, 0},
        {"near the top-right corner", 801, 31, kTopRight},
        {"near the bottom-left corner", 1, 635, kBottomLeft},
        {"near the bottom-right corner", 799, 635, kBottomRight},
        {"about 6.76 from the arc's end", 20, 35, kTopLeft},
        {"about 15.35 from the arc", 20, 44, 0},
        {"on the arc", 24 - 28 * std::cos(0.7853981634), 32 + 24 - 28 * std::sin(0.7853981634), kTopLeft},
        {"beyond the zone outside", -15, 20, 0},
    };
    for (const Case& c : cases) {
        const CornerHit hit = scene.resize_hit(c.x, c.y);
        EXPECT_EQ(hit.corner, c.corner) << c.what;
        // A miss must clear the frame as well, not report frame 1 with corner 0.
        EXPECT_EQ(hit.frame, c.corner ? 1u : 0u) << c.what;
    }
}

TEST_F(CornerTest, NoCornersWithoutSelectionHeaderOrSize)
{
    // The same page and the same point as a hit in the grip zone table; the missing selection is
    // the one difference.
    Scene unselected = scene_with({webpage_frame(1, {0, 0, 800, 636}, 36)});
    EXPECT_EQ(unselected.resize_hit(-2, 30), CornerHit {});

    Scene pdf = scene_with({make_frame(1, {0, 0, 800, 636}, FrameKind::Pdf, 36)});
    pdf.select(1);
    EXPECT_EQ(pdf.resize_hit(-2, -2), CornerHit {}) << "no detached header, no corners";

    // A body 100 wide is 20 view points at scale 0.2.
    Scene small = scene_with({webpage_frame(1, {0, 0, 100, 636}, 36)});
    small.select(1);
    ASSERT_TRUE(small.restore_camera({0, 0, 0.2}));
    // The points are in view coordinates, so the scene position is multiplied by the scale: the
    // body's top at 32 becomes 6.4, its right edge at 100 becomes 20, and 635 near its bottom
    // becomes 127.
    for (const ScenePoint p : {ScenePoint {0, 6.4}, ScenePoint {20, 6.4}, ScenePoint {0, 127}})
        EXPECT_EQ(small.resize_hit(p.x, p.y), CornerHit {});
    EXPECT_EQ(scene.resize_hit(std::nan(""), 30), CornerHit {});
}

TEST_F(CornerTest, AFrameAboveTheCornerTakesIt)
{
    // The new frame spans -50 to 50 on both axes. It covers the top-left corner of the page but
    // leaves the bottom-right one free.
    ASSERT_TRUE(scene.insert(make_frame(2, {-50, -50, 100, 100})));
    EXPECT_EQ(scene.resize_hit(-2, 30), CornerHit {});
    EXPECT_EQ(scene.resize_hit(799, 635), (CornerHit {1, kBottomRight}));
}

// B's body starts at y 304 + 32 = 336, so A's bottom-right corner and B's top-left corner are the
// same point. B is the higher frame and wins there, even 2 points inside A's body.
TEST(CornerHits, TheHigherOfTwoSelectedFramesWins)
{
    // A's body ends at (400, 336) where B's body begins.
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 336}, 36), webpage_frame(2, {400, 304, 400, 336}, 36)});
    // Two extending clicks, one inside each body, build the double selection.
    ASSERT_TRUE(scene.event(2, kPointerExtend, 200, 200, 0));
    ASSERT_TRUE(scene.event(2, kPointerExtend, 600, 500, 0));
    ASSERT_EQ(scene.selection().size(), 2u);
    EXPECT_EQ(scene.resize_hit(400, 336), (CornerHit {2, kTopLeft}));
    EXPECT_EQ(scene.resize_hit(398, 334), (CornerHit {2, kTopLeft})) << "within B's outer band too";
    EXPECT_EQ(scene.resize_hit(5, 35), (CornerHit {1, kTopLeft}));
}

// The opposite corner stays put: dragging the top-left by (-10, -20) moves the origin there and
// grows the size to 810 by 656, leaving the far corner at (800, 636). Widths stop at 100,
// fractions such as 810.4 are brought to whole points, and the maxima apply to the body, so a
// height limit of 1200 gives bounds of 1200 + 36 = 1236.
TEST_F(CornerTest, DraggingAPageCorner)
{
    struct Case {
        ResizeCorner corner;
        ScenePoint start, to;
        Rect bounds;
    };
    const Case cases[] = {
        {ResizeCorner::BottomRight, {800, 636}, {810.4, 636}, {0, 0, 810, 636}},
        {ResizeCorner::BottomRight, {800, 636}, {-9200, 636}, {0, 0, 100, 636}},
        {ResizeCorner::BottomRight, {800, 636}, {900, 5000}, {0, 0, 900, 1236}},
        {ResizeCorner::TopLeft, {0, 32}, {-10, 12}, {-10, -20, 810, 656}},
        {ResizeCorner::BottomLeft, {0, 636}, {30, 646}, {30, 0, 770, 646}},
    };
    for (const Case& c : cases) {
        // Every case drags a copy, so each begins from the original bounds and without a running
        // gesture.
        Scene copy = scene;
        ASSERT_TRUE(copy.begin_resize(1, c.corner, c.start.x, c.start.y, 1200, 1200));
        ASSERT_TRUE(copy.pointer_move(c.to.x, c.to.y));
        EXPECT_EQ(copy.find(1)->bounds, c.bounds) << static_cast<int>(c.corner) << " to " << c.to.x;
        // The index has to follow at every step, or hit tests during the drag would use the old
        // bounds.
        EXPECT_EQ(*copy.index().bounds(1), c.bounds);
        EXPECT_EQ(copy.pending_changes(), 0u) << "steps mark nothing";
        EXPECT_EQ(copy.frame_to_save(1)->bounds, (Rect {0, 0, 800, 636})) << "a half-done resize is never stored";
        (void)copy.end_pointer();
        // The whole gesture counts as one change, reported when the pointer is released.
        EXPECT_EQ(copy.take_changed_frames(4), (std::vector<std::uint64_t> {1}));
        EXPECT_EQ(copy.frame_to_save(1)->bounds, c.bounds);
    }
}

TEST_F(CornerTest, SubPointMovesAndReturningToTheStart)
{
    ASSERT_TRUE(scene.begin_resize(1, ResizeCorner::BottomRight, 800, 636, 2000, 2000));
    // Read after the gesture has begun, so the moves alone are counted.
    const std::uint64_t revision = scene.revision();
    ASSERT_TRUE(scene.pointer_move(800.4, 636));
    EXPECT_EQ(scene.revision(), revision);
    EXPECT_EQ(scene.find(1)->bounds.width, 800);
    ASSERT_TRUE(scene.pointer_move(850, 700));
    EXPECT_EQ(scene.revision(), revision + 1);
    // Bounds follow from the distance to the starting point, not from adding up steps, so coming
    // back gives exactly the original size.
    ASSERT_TRUE(scene.pointer_move(800, 636));
    EXPECT_EQ(scene.find(1)->bounds, (Rect {0, 0, 800, 636}));
    (void)scene.end_pointer();
    EXPECT_EQ(scene.pending_changes(), 0u) << "ended where it began";
}

// Cancelling has to restore the frame and its index entry together; otherwise the frame would be
// found where it no longer is.
TEST_F(CornerTest, CancelRestoresTheBounds)
{
    ASSERT_TRUE(scene.begin_resize(1, ResizeCorner::BottomRight, 800, 636, 2000, 2000));
    ASSERT_TRUE(scene.pointer_move(900, 700));
    scene.cancel();
    EXPECT_FALSE(scene.gesture());
    EXPECT_EQ(scene.find(1)->bounds, (Rect {0, 0, 800, 636}));
    EXPECT_EQ(*scene.index().bounds(1), (Rect {0, 0, 800, 636}));
}

// A maximum of 99 is below the smallest size of 100 and is refused, while exactly 100 is accepted.
// A second begin is refused as long as the first gesture holds the pointer.
TEST_F(CornerTest, BeginningARefusesBadArguments)
{
    EXPECT_EQ(scene.begin_resize(1, ResizeCorner::BottomRight, 0, 0, 99, 1000).error(), SceneError::InvalidGeometry);
    EXPECT_EQ(scene.begin_resize(1, ResizeCorner::BottomRight, std::nan(""), 0, 1000, 1000).error(),
        SceneError::InvalidGeometry);
    EXPECT_EQ(scene.begin_resize(9, ResizeCorner::BottomRight, 0, 0, 1000, 1000).error(), SceneError::MissingFrame);
    ASSERT_TRUE(scene.begin_resize(1, ResizeCorner::BottomRight, 0, 0, 100, 100));
    EXPECT_EQ(scene.begin_resize(1, ResizeCorner::BottomRight, 0, 0, 100, 100).error(), SceneError::Captured);
    EXPECT_TRUE(scene.pointer_move(5000, 5000));
    EXPECT_EQ(scene.find(1)->bounds, (Rect {0, 0, 100, 136})) << "clamped to the maxima";
}

// An image (0, 0, 400, 336), header 36: content area 392 × 296.
TEST(ImageResize, KeepsProportionsAndNeverDropsBelow32)
{
    // The content loses 400 - 392 = 8 in width and 336 - 296 = 40 in height, of which 36 is the
    // header.
    Scene scene = scene_with({make_frame(1, {0, 0, 400, 336}, FrameKind::Image, 36)});
    struct Case {
        ScenePoint to;
        double content_width;
    };
    // The pointer's movement is projected on the content's diagonal. Moving by (100, 0) gives 1 +
    // 39200 / 241280, about 1.162, and so a content width near 455.7.
    const double f = 1 + 100 * 392.0 / (392.0 * 392 + 296 * 296);
    // The far negative drag stops when the shorter side, the height, reaches 32, which makes the
    // width about 42.4. The far positive one stops at the maximum width of 1000 less the 8 around
    // the content, 992.
    const Case cases[] = {{{500, 336}, 392 * f}, {{-100000, -100000}, 392 * 32.0 / 296}, {{1e6, 1e6}, 992}};
    for (const Case& c : cases) {
        Scene copy = scene;
        ASSERT_TRUE(copy.begin_resize(1, ResizeCorner::BottomRight, 400, 336, 1000, 2000));
        ASSERT_TRUE(copy.pointer_move(c.to.x, c.to.y));
        const Frame& frame = *copy.find(1);
        const Rect area = frame.content_area();
        EXPECT_NEAR(area.width, c.content_width, 1e-9) << c.to.x;
        EXPECT_NEAR(area.width / area.height, 392.0 / 296, 1e-12) << c.to.x;
        EXPECT_GE(std::min(area.width, area.height), 32 - 1e-9);
        EXPECT_NEAR(frame.body().y, 32, 1e-12) << "the body's top edge stays";
    }
}

// The requested size is that of the frame without its header: 336.5 - 36 = 300.5. Asking for the
// present size, exact or rounded down, must return the bounds untouched so that fractions are not
// lost.
TEST(ImageResize, ProgrammaticResizeOfAnImage)
{
    const Frame image = make_frame(1, {0, 0, 400.5, 336.5}, FrameKind::Image, 36);
    EXPECT_EQ(resized_body(image, 400.5, 300.5, 5000), image.bounds);
    EXPECT_EQ(resized_body(image, 400, 300, 5000), image.bounds) << "floors count as unchanged";

    const Frame square = make_frame(1, {0, 0, 400, 336}, FrameKind::Image, 36);
    const std::optional<Rect> wider = resized_body(square, 500, 300, 5000);
    ASSERT_TRUE(wider);
    EXPECT_NEAR(wider->width, 500, 1e-9);
    // The content width goes from 392 to 500 - 8 = 492, and the height follows by the same factor
    // to about 371.5; the requested 300 does not decide it.
    EXPECT_NEAR(wider->height - 36 - 4, 296 * 492.0 / 392, 1e-9) << "both content sides grow by the width's factor";
    // A zero side yields no rectangle at all, so callers must test the result before using it.
    EXPECT_FALSE(resized_body(square, 0, 300, 5000));

    const Frame page = webpage_frame(1, {10, 20, 400, 336}, 36);
    // The position is kept and the header added, 480 + 36 = 516. The last argument, 0 here, does
    // not limit a page.
    EXPECT_EQ(resized_body(page, 640, 480, 0), (Rect {10, 20, 640, 516})) << "pages take the size as asked";
}

} // namespace
} // namespace plenix::scene
