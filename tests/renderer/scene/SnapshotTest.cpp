// Snapshots of the visible frames and connectors, what a displayed scene tells the host, and the
// pickup connector.
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;
using testing::webpage_frame;

// Keeps the order of the snapshot, so comparing the result checks the drawing order as well as the
// visible set.
std::vector<std::uint64_t> ids(const Snapshot& snapshot)
{
    std::vector<std::uint64_t> out;
    for (const FrameSnapshot& entry : snapshot.frames)
        out.push_back(entry.frame.id);
    return out;
}

TEST(Snapshot, VisibleSetAndDrawingOrder)
{
    Frame low = make_frame(1, {0, 0, 100, 100});
    low.stacking = 5;
    Frame high = make_frame(2, {50, 50, 100, 100});
    high.stacking = 2;
    Frame same = make_frame(3, {200, 0, 100, 100});
    same.stacking = 2;
    // Bounds from y 1000 in a 1000-high view: only its detached header box (from y 972) is inside.
    const Frame below = webpage_frame(4, {0, 1000, 400, 392}, 20);
    // Starts exactly at the right edge of the 1000-wide view, so it must not count as visible.
    const Frame touching = make_frame(5, {1000, 0, 100, 100});
    Scene scene = scene_with({low, high, same, below, touching});
    scene.select(3);

    const Snapshot snapshot = scene.snapshot(1000, 1000);
    // Lowest stacking first, with ties going to the smaller id: frames 2 and 3 share stacking 2,
    // frame 4 has 4 and frame 1 has 5.
    EXPECT_EQ(ids(snapshot), (std::vector<std::uint64_t> {2, 3, 4, 1}));
    EXPECT_TRUE(snapshot.frames[1].selected);
    EXPECT_FALSE(snapshot.frames[0].selected);
    EXPECT_EQ(snapshot.revision, scene.revision());
    EXPECT_EQ(snapshot.plenix, 1u);
    EXPECT_GT(snapshot.visited, 0u);
    EXPECT_FALSE(snapshot.focus);
    EXPECT_FALSE(snapshot.focus_pose);

    // At scale 2 a 400 by 400 view covers x -100 to 100 and y -50 to 150, which drops frames 3 and
    // 4. Frame 2 at (50, 50) lands at ((50 + 100) * 2, (50 + 50) * 2) = (300, 200).
    ASSERT_TRUE(scene.restore_camera({-100, -50, 2}));
    const Snapshot zoomed = scene.collect_frame_snapshot(400, 400);
    EXPECT_EQ(ids(zoomed), (std::vector<std::uint64_t> {2, 1}));
    EXPECT_EQ(zoomed.frames[0].view, (Rect {300, 200, 200, 200})) << "frame 2 in view points";
    EXPECT_EQ(zoomed.camera, (Camera {-100, -50, 2}));
}

TEST(Snapshot, ManyFramesSortLikeFew)
{
    Scene scene = Scene::empty(1);
    for (std::uint64_t id = 1; id <= 40; ++id) {
        Frame frame = make_frame(id, {static_cast<double>(id % 7) * 10, static_cast<double>(id % 5) * 10, 50, 50});
        // Gives only 11 different stacking values to 40 frames, so many ties must be settled by
        // id. The positions stay within 60 by 40, which keeps all of them in view.
        frame.stacking = (id * 37) % 11;
        ASSERT_TRUE(scene.insert(frame));
    }
    const Snapshot snapshot = scene.collect_frame_snapshot(1000, 1000);
    ASSERT_EQ(snapshot.frames.size(), 40u);
    for (std::size_t i = 1; i < snapshot.frames.size(); ++i) {
        const Frame& a = snapshot.frames[i - 1].frame;
        const Frame& b = snapshot.frames[i].frame;
        EXPECT_TRUE(a.stacking < b.stacking || (a.stacking == b.stacking && a.id < b.id)) << i;
    }
}

TEST(Snapshot, MarqueeAndLinkReveal)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100})});
    EXPECT_FALSE(scene.snapshot(500, 500).marquee);
    ASSERT_TRUE(scene.event(2, 0, 300, 300, 0));
    EXPECT_FALSE(scene.snapshot(500, 500).marquee) << "not started";
    ASSERT_TRUE(scene.event(3, 0, 250, 280, 0));
    // The second point lies up and to the left of the first, so the rectangle must be turned round
    // to keep its size positive: from (300, 300) to (250, 280) it is 50 by 20 at (250, 280).
    EXPECT_EQ(scene.snapshot(500, 500).marquee, (Rect {250, 280, 50, 20}));
}

TEST(Snapshot, PlacementOfAnEmbeddedPage)
{
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 300}, 36), webpage_frame(2, {500, 0, 400, 300}, 36)});
    ASSERT_TRUE(scene.bind_page(1, true, 7));
    ASSERT_TRUE(scene.attach_embedded(1, 7));
    ASSERT_TRUE(scene.bind_page(2, true, 8)) << "bound but not attached: no placement";
    ASSERT_TRUE(scene.restore_camera({0, 0, 2}));
    const std::vector<EmbeddedPlacement> placements = scene.snapshot(2000, 2000).embedded_placements();
    ASSERT_EQ(placements.size(), 1u);
    const EmbeddedPlacement& p = placements[0];
    EXPECT_EQ(p.page, 7u);
    EXPECT_EQ(p.frame, 1u);
    // The content area is (4, 36, 392, 260) in scene units, below the header of 36 and inside the
    // inset of 4. Scale 2 doubles it for the view, while the page size below stays unscaled.
    EXPECT_EQ(p.view, (Rect {8, 72, 784, 520}));
    EXPECT_EQ(p.offset_x, 4);
    EXPECT_EQ(p.offset_y, 0);
    EXPECT_EQ(p.page_width, 392);
    EXPECT_EQ(p.page_height, 260);
    EXPECT_EQ(p.corner_radius, 20);
    EXPECT_EQ(p.pose_factor, 1);
    EXPECT_FALSE(p.focused);

    Snapshot focused = scene.snapshot(2000, 2000);
    // Focus is set on the copied snapshot, not on the scene. The placement then takes the whole
    // frame, 400 by 300 at scale 2, without header, inset or rounded corners.
    focused.focus = 1;
    EXPECT_EQ(focused.embedded_placements()[0].view, (Rect {0, 0, 800, 600}));
    EXPECT_EQ(focused.embedded_placements()[0].corner_radius, 0);
    focused.focus_pose = FocusPose {9, 2, 12, 0.5, true};
    const EmbeddedPlacement posed = focused.embedded_placements()[0];
    // With a pose the page is laid out at the frame's full width of 400 instead of the content
    // width of 392, and the corner radius, factor and flag come from the pose.
    EXPECT_EQ(posed.page_width, 400);
    EXPECT_EQ(posed.corner_radius, 12);
    EXPECT_EQ(posed.pose_factor, 0.5);
    EXPECT_TRUE(posed.pose_flag);
    EXPECT_TRUE(posed.focused);
}

TEST(Snapshot, AccessiblePagesSkipCoveredAndScrolledOutPages)
{
    // Stacked above frame 1 and reaching past it on each side, so page 11 is hidden although it
    // lies within the view.
    Frame cover = make_frame(3, {-10, -10, 500, 500});
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 300}, 36), webpage_frame(2, {600, 0, 400, 300}, 36),
        webpage_frame(4, {3000, 0, 400, 300}, 36), cover});
    // The three pages get the same setup, so only where their frames lie can tell them apart. Page
    // 14 starts beyond x 3000 and is out of view.
    for (const std::uint64_t frame : {1, 2, 4}) {
        ASSERT_TRUE(scene.bind_page(frame, true, frame + 10));
        ASSERT_TRUE(scene.attach_embedded(frame, frame + 10));
        ASSERT_TRUE(scene.set_embedded_viewport(frame, frame + 10, 1));
    }
    Snapshot snapshot = scene.snapshot(1200, 800);
    EXPECT_EQ(snapshot.accessible_pages(1200, 800), (std::vector<std::uint64_t> {12}));
    EXPECT_TRUE(snapshot.accessible_pages(500, 800).empty()) << "page 12 starts beyond a narrower view";
}

TEST(Snapshot, DisplayedBodyHitReadsTheDisplayedPositions)
{
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 392})});
    const Snapshot displayed = scene.snapshot(1000, 1000);
    // Moves the frame after the snapshot was taken. From here the scene and the snapshot disagree
    // about x 200, and each must answer from its own positions.
    ASSERT_TRUE(scene.set_bounds(1, {500, 0, 400, 392}));
    EXPECT_EQ(displayed.displayed_body_hit(200, 200).frame, 1u);
    EXPECT_TRUE(displayed.displayed_body_hit(200, 200).in_body);
    EXPECT_FALSE(scene.body_hit(200, 200));
    // The header is 88 and the inset 4, so the body starts at y 84 and this point lies above it.
    const DisplayedHit band = displayed.displayed_body_hit(100, 54);
    EXPECT_EQ(band.frame, 1u);
    EXPECT_FALSE(band.in_body) << "the grab band takes the point but is no content";
    // The moved frame covers this point in the scene, but the snapshot still holds the old place
    // and finds empty board.
    EXPECT_EQ(displayed.displayed_body_hit(700, 200).frame, 0u);
}

TEST(Snapshot, ResumingTheDisplayedFocusCamera)
{
    Scene scene = scene_with({webpage_frame(1, {100, 100, 400, 392}), make_frame(2, {0, 0, 50, 50})});
    Snapshot displayed = scene.snapshot(1000, 1000);
    displayed.focus = 1;
    const std::uint64_t revision = scene.revision();
    scene.resume_displayed_focus(displayed);
    // Frame 2 has the higher stacking and so comes last in the snapshot; a focused frame that is
    // not last must leave the camera alone.
    EXPECT_EQ(scene.revision(), revision) << "the focused frame is not on top";

    std::swap(displayed.frames.front(), displayed.frames.back());
    // Content area (104, 188, 392, 300) shown 784 wide at (0, 50): scale 2.
    displayed.frames.back().view = {0, 50, 784, 600};
    scene.resume_displayed_focus(displayed);
    // The scale is the shown width over the content width, 784 / 392 = 2. The camera then puts the
    // content's corner where it was shown: x = 104 - 0 / 2 = 104 and y = 188 - 50 / 2 = 163.
    EXPECT_EQ(scene.camera(), (Camera {104, 163, 2}));
    EXPECT_EQ(scene.revision(), revision + 1);

    displayed.plenix = 2;
    scene.resume_displayed_focus(displayed);
    EXPECT_EQ(scene.revision(), revision + 1) << "another plenix";
}

TEST(Snapshot, ResumingALinkRevealTakesTheDisplayedCamera)
{
    Scene scene = scene_with({webpage_frame(1, {3000, 3000, 400, 392})});
    Snapshot displayed = scene.snapshot(1000, 1000);
    // A camera the scene never had, so finding it in the scene later proves that it was taken from
    // the snapshot.
    displayed.camera = {5, 6, 1.5};
    scene.resume_displayed_link(displayed);
    EXPECT_EQ(scene.camera(), Camera {}) << "no link reveal";
    ASSERT_TRUE(scene.fit_frame(1, {0, 0, 1000, 1000}, FitMode::link_reveal, false, 0));
    ASSERT_TRUE(scene.travel());
    // During the travel the snapshot already names the revealed frame but does not yet report the
    // reveal as active.
    EXPECT_FALSE(scene.snapshot(1000, 1000).link_reveal.active) << "still travelling";
    EXPECT_EQ(scene.snapshot(1000, 1000).link_reveal.frame, 1u);
    scene.resume_displayed_link(displayed);
    EXPECT_EQ(scene.camera(), (Camera {5, 6, 1.5}));
    // Taking over the displayed camera also ends the travel; otherwise the next step would pull
    // the camera away again.
    EXPECT_FALSE(scene.travel());

    ASSERT_TRUE(scene.fit_frame(1, {0, 0, 1000, 1000}, FitMode::link_reveal, true, 0));
    EXPECT_TRUE(scene.snapshot(1000, 1000).link_reveal.active) << "the reveal's travel has ended";
}

class ConnectorSnapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.connect(1, 2, 0));
        // Repeats until no connector work is left, so each test starts with a stored curve and not
        // a pending one.
        while (scene.prepare_connectors()) { }
    }

    static CurvePoint view_of(CurvePoint p, const Camera& camera)
    {
        return {(p.x - camera.x) * camera.scale, (p.y - camera.y) * camera.scale};
    }

    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 392}), webpage_frame(2, {700, 0, 400, 392})});
};

TEST_F(ConnectorSnapshot, StoredPendingAndOutsideConnectors)
{
    scene.select(2);
    Snapshot snapshot = scene.snapshot(2000, 1000);
    ASSERT_EQ(snapshot.connectors.size(), 1u);
    EXPECT_EQ(snapshot.connectors[0].child, 2u);
    EXPECT_TRUE(snapshot.connectors[0].selected);
    // The camera is still at the origin with scale 1, so view points equal scene points and the
    // stored curve can be compared directly.
    EXPECT_EQ(snapshot.connectors[0].p0, scene.connectors().curve(2)->p0);

    // Moving the child marks its connector for rerouting. No preparation runs before the next
    // snapshot, so that one has to draw a pending connector.
    ASSERT_TRUE(scene.set_bounds(2, {700, 600, 400, 392}));
    ASSERT_TRUE(scene.connectors().dirty().contains(2));
    snapshot = scene.snapshot(2000, 2000);
    ASSERT_EQ(snapshot.connectors.size(), 1u);
    const Curve plain = Curve::make(*scene.find(1), *scene.find(2), 0);
    EXPECT_EQ(snapshot.connectors[0].p3, plain.p3) << "drawn plain at the new place until rerouted";

    // The curve's box ends well before x 5000 - 16 in view points.
    ASSERT_TRUE(scene.restore_camera({5000, 0, 1}));
    EXPECT_TRUE(scene.snapshot(1000, 1000).connectors.empty());
    const Rect box = plain.bounds;
    // Connectors are kept up to 16 view points outside the view. Here the box ends at view x -16,
    // which only touches that margin; with the camera at 15.5 it ends at -15.5, half a point
    // inside, and is drawn.
    ASSERT_TRUE(scene.restore_camera({box.right() + 16, 0, 1}));
    EXPECT_TRUE(scene.snapshot(1000, 1000).connectors.empty()) << "touching the margin's edge";
    ASSERT_TRUE(scene.restore_camera({box.right() + 15.5, 0, 1}));
    EXPECT_EQ(scene.snapshot(1000, 1000).connectors.size(), 1u);
}

TEST_F(ConnectorSnapshot, MovingConnectorsFollowTheShownFramesOnce)
{
    ASSERT_TRUE(scene.set_bounds(2, {700, 1000, 400, 392}));
    // Finishes the rerouting first, so a difference from the stored curve can come only from the
    // motion and not from a pending route.
    while (scene.prepare_connectors()) { }
    IdMap<ScenePoint> from;
    from.insert(2, {700, 0});
    ASSERT_TRUE(scene.start_branch_motion(from));
    ASSERT_EQ(scene.advance_branch_motion(false, 1), MotionStep::running);
    ASSERT_EQ(scene.advance_branch_motion(false, 1.075), MotionStep::running);
    const Snapshot snapshot = scene.snapshot(2000, 2000);
    ASSERT_EQ(snapshot.connectors.size(), 1u);
    // Built from the frames as presented, halfway between y 0 and y 1000. A connector that applied
    // the motion's shift twice would end 500 too high.
    const Curve shown = Curve::make(*scene.presented_frame(1), *scene.presented_frame(2), 0);
    EXPECT_EQ(snapshot.connectors[0].p3, shown.p3);
    EXPECT_NEAR(scene.presented_frame(2)->bounds.y, 500, 1e-9);
}

// The board's hit rule lives in three places: the scene's own hit test, the hit on what was last
// displayed, and the pickup's "over empty board" check. One table holds all three to it: the upper
// of two overlapping frames takes the point, and a shared edge belongs to the frame that starts there.
TEST(HitRule, EveryPlaceAgreesOnOverlapsAndSharedEdges)
{
    // 1 under 2; 3 starts on 2's right edge, 4 on its bottom edge.
    Scene scene = scene_with({make_frame(1, {0, 0, 400, 300}), make_frame(2, {200, 100, 400, 300}),
        make_frame(3, {600, 100, 200, 300}), make_frame(4, {200, 400, 400, 100})});
    const Snapshot displayed = scene.snapshot(1000, 1000);
    struct Case {
        const char* name;
        ScenePoint point;
        std::uint64_t frame; // 0: empty board
    };
    // Left and top edges belong to a frame, right and bottom edges do not. The shared corner (600,
    // 400) is therefore empty: it is the right edge of frames 2 and 4 and the bottom edge of
    // frames 2 and 3.
    const std::vector<Case> cases {
        {"the lower frame alone", {100, 50}, 1},
        {"the overlap goes to the upper frame", {300, 200}, 2},
        {"the lower frame's own right edge", {400, 50}, 0},
        {"just inside the upper frame's right edge", {599.999, 200}, 2},
        {"the shared right edge", {600, 200}, 3},
        {"the shared bottom edge", {300, 400}, 4},
        {"the shared corner", {600, 400}, 0},
        {"just before the upper frame's left edge", {199.999, 350}, 0},
        {"the last frame's right edge", {800, 200}, 0},
        {"the last frame's bottom edge", {300, 500}, 0},
        {"the first frame's top-left corner", {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero can stand for empty board because a scene refuses a frame with id 0.
        EXPECT_EQ(scene.hit(c.point.x, c.point.y).value_or(0), c.frame);
        EXPECT_EQ(displayed.displayed_body_hit(c.point.x, c.point.y).frame, c.frame);
        // A pickup from frame 1 lands only on empty board.
        EXPECT_EQ(accepts_pickup(scene, 1, c.point), c.frame == 0);
    }
}

TEST(Pickup, AcceptanceAndLandingConnector)
{
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 392}), make_frame(2, {600, 0, 200, 200})});
    EXPECT_FALSE(accepts_pickup(scene, 1, {100, 200})) << "still inside the body";
    EXPECT_FALSE(accepts_pickup(scene, 1, {650, 50})) << "over another frame";
    EXPECT_TRUE(accepts_pickup(scene, 1, {500, 600}));
    // An unknown source frame is refused even over empty board.
    EXPECT_FALSE(accepts_pickup(scene, 9, {500, 600}));

    const Rect card {650, 50, 100, 60};
    // The point lies over frame 2, so no connector is shown while the card is carried there. The
    // landing call below takes no point and does not ask what lies under the card.
    EXPECT_FALSE(pickup_connector(scene, 1, card, {650, 50}));
    const std::optional<CurvePoints> landing = landing_connector(scene, 1, card);
    ASSERT_TRUE(landing) << "a landing connects even over another frame";
    const CurvePoints expected = connector_points(scene.find(1)->body(), card, false);
    EXPECT_EQ(landing->p3, expected.p3);
    EXPECT_FALSE(landing_connector(scene, 1, {0, 0, 0, 10}));
    // A card without width, or one beyond the 1e12 coordinate limit, gets no connector even though
    // the source frame exists.
    EXPECT_FALSE(landing_connector(scene, 1, {2e12, 0, 10, 10}));
}

} // namespace
} // namespace plenix::scene
