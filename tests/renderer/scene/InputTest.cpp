// The pointer gesture state machine and the hit tests, driven as the native view drives them.
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;
using testing::webpage_frame;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns the ids sorted, so tests compare which frames are selected and do not depend on the
// order of the selection itself.
std::vector<std::uint64_t> selected(const Scene& scene)
{
    std::vector<std::uint64_t> ids;
    scene.selection().for_each([&](std::uint64_t id) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Three blank frames side by side at scale 2; frame ids are their stackings.
class GestureTest : public ::testing::Test {
protected:
    // Scale 2 makes a mixup of view points and plenix units visible. Taking the changed frames
    // empties the list left by building the scene, so pending_changes later counts only what a
    // test moved.
    void SetUp() override
    {
        ASSERT_TRUE(scene.restore_camera({0, 0, 2}));
        (void)scene.take_changed_frames(16);
    }

    // In the event calls of these tests, type 0 pans, 1 zooms, 2 presses, 3 moves, 4 and 5 end the
    // gesture and 6 resets the camera. Positions are view points, twice the plenix units here.
    bool down(double x, double y, std::uint32_t flags = 0) { return scene.event(2, flags, x, y, 0); }
    bool move(double x, double y) { return scene.event(3, 0, x, y, 0); }

    // In view points the frames span x 0 to 200, 400 to 600 and 800 to 1000, each from y 0 to 200.
    Scene scene = scene_with(
        {make_frame(1, {0, 0, 100, 100}), make_frame(2, {200, 0, 100, 100}), make_frame(3, {400, 0, 100, 100})});
};

TEST_F(GestureTest, ClickBelowTheThresholdMovesNothing)
{
    ASSERT_TRUE(down(20, 20));
    ASSERT_TRUE(scene.gesture() && std::holds_alternative<MoveGesture>(*scene.gesture()));
    // 2.9 points is still under the drag threshold. The event is accepted although the frame stays
    // where it is.
    EXPECT_TRUE(move(22.9, 20));
    EXPECT_EQ(scene.find(1)->bounds, (Rect {0, 0, 100, 100}));
    const PointerEnd end = scene.end_pointer();
    EXPECT_TRUE(end.clicked);
    EXPECT_EQ(end.frame, 1u);
    EXPECT_FALSE(scene.gesture());
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t> {1}));
}

// A press on a frame that is already selected cannot narrow the selection at once, because a drag
// must still carry the whole group. The narrowing waits for the release and happens only when the
// press was a click.
TEST_F(GestureTest, PressOnOneOfSeveralSelected)
{
    for (const double distance : {0.0, 10.0}) {
        SCOPED_TRACE(distance);
        // Both runs begin from the same fixture state, so the first cannot affect the second.
        Scene copy = scene;
        // A marquee over all three frames selects them.
        ASSERT_TRUE(copy.event(2, 0, 1000, 150, 0));
        // The press at (1000, 150) is plenix point (500, 75), on the right edge of frame 3. That
        // edge does not belong to the frame, so a marquee starts instead of a move.
        ASSERT_TRUE(copy.event(3, 0, -10, -10, 0));
        // A marquee ends without a pressed frame, reported as 0.
        ASSERT_TRUE(copy.end_pointer().frame == 0);
        ASSERT_EQ(selected(copy), (std::vector<std::uint64_t> {1, 2, 3}));

        ASSERT_TRUE(copy.event(2, 0, 420, 20, 0));
        ASSERT_TRUE(copy.event(3, 0, 420 + distance, 20, 0));
        const PointerEnd end = copy.end_pointer();
        if (distance == 0) {
            EXPECT_TRUE(end.clicked);
            EXPECT_EQ(selected(copy), (std::vector<std::uint64_t> {2})) << "the click keeps only the pressed frame";
        } else {
            EXPECT_FALSE(end.clicked);
            EXPECT_EQ(selected(copy), (std::vector<std::uint64_t> {1, 2, 3}));
            // Ten view points are five plenix units at scale 2.
            EXPECT_EQ(copy.find(1)->bounds.x, 5);
            EXPECT_EQ(copy.find(2)->bounds.x, 205);
            EXPECT_EQ(copy.find(3)->bounds.x, 405);
            EXPECT_EQ(copy.pending_changes(), 3u);
        }
    }
}

// Extending toggles the frame at the press itself, so no gesture is left for the release to finish
// and the release reports no click. Unlike a plain press on empty plenix, it also leaves the other
// frames selected.
TEST_F(GestureTest, ExtendTogglesWithoutAGesture)
{
    scene.select(1);
    const std::uint64_t revision = scene.revision();
    ASSERT_TRUE(down(20, 20, kPointerExtend));
    EXPECT_FALSE(scene.gesture());
    EXPECT_TRUE(selected(scene).empty());
    EXPECT_EQ(scene.revision(), revision + 1);
    EXPECT_FALSE(scene.end_pointer().clicked);
    ASSERT_TRUE(down(420, 20, kPointerExtend));
    ASSERT_TRUE(down(20, 20, kPointerExtend));
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t> {1, 2}));
}

TEST_F(GestureTest, MarqueeRectangleAndStrictOverlap)
{
    ASSERT_TRUE(down(700, 300));
    ASSERT_TRUE(move(701, 301)) << "under the threshold";
    // Until the pointer passes the threshold the gesture exists but has no effect, so a shaky
    // click on empty plenix is not taken for a marquee.
    EXPECT_FALSE(std::get<MarqueeGesture>(*scene.gesture()).started);
    ASSERT_TRUE(move(695, 295));
    const auto& marquee = std::get<MarqueeGesture>(*scene.gesture());
    EXPECT_TRUE(marquee.started);
    // The rectangle is in view points and has a positive size even though the pointer went up and
    // left from (700, 300).
    EXPECT_EQ(marquee.rect, (Rect {695, 295, 5, 5}));

    // Frame 3 starts at view x 800 and frame 2 ends at 600: a band ending on an edge only touches it.
    ASSERT_TRUE(move(800, 100));
    EXPECT_TRUE(selected(scene).empty());
    ASSERT_TRUE(move(801, 100));
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t> {3}));
    ASSERT_TRUE(move(599, 100));
    // The selection is worked out anew on each move: frame 3, caught one step earlier, drops out
    // when the band leaves it.
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t> {2}));
    scene.cancel();
    EXPECT_TRUE(selected(scene).empty()) << "cancel restores the selection of the press";
}

TEST(MarqueeHeaders, BandOverADetachedHeaderSelectsTheFrame)
{
    // Body (0, 84, 400, 304); at scale 1 its grab band is (8, 48, 392, 20).
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 392})});
    ASSERT_TRUE(scene.event(2, 0, 100, 30, 0));
    // The band spans y 30 to 55 and so overlaps the grab band, which starts at 48. It stays well
    // above the body, so the header alone causes the selection.
    ASSERT_TRUE(scene.event(3, 0, 200, 55, 0));
    EXPECT_EQ(selected(scene), (std::vector<std::uint64_t> {1}));
    ASSERT_TRUE(scene.event(3, 0, 200, 47, 0));
    EXPECT_TRUE(selected(scene).empty()) << "above the band";
}

TEST_F(GestureTest, CancelPutsFramesBackToStoredBoundsNotPresented)
{
    IdMap<ScenePoint> from;
    // The motion starts frame 1 at (0, 500), while its stored place remains (0, 0).
    from.insert(1, {0, 500});
    ASSERT_TRUE(scene.start_branch_motion(from));
    ASSERT_EQ(scene.advance_branch_motion(false, 1), MotionStep::running);
    // Shown at (0, 500) for now: the press finds it there.
    ASSERT_TRUE(down(20, 1020));
    ASSERT_TRUE(move(40, 1020));
    // The pointer went 20 view points, 10 units, so x becomes 10 while y keeps the shown 500.
    EXPECT_EQ(scene.find(1)->bounds, (Rect {10, 500, 100, 100})) << "dragged from where it was shown";
    EXPECT_FALSE(scene.branch_motion_running());
    scene.cancel();
    // Cancelling goes back to the stored place, not to the shown place where the drag began.
    // Otherwise a passing position of the motion would become permanent.
    EXPECT_EQ(scene.find(1)->bounds, (Rect {0, 0, 100, 100}));
    // The index has to return together with the frame, or lookups through it would find the frame
    // at its dragged place.
    EXPECT_EQ(scene.index().bounds(1)->y, 0);
}

TEST_F(GestureTest, DragStepThatWouldLeaveTheRangeMovesNothing)
{
    scene.update_bounds(1, {1e12 - 200, 0, 100, 100});
    // Presses by id without a hit test, since the frame is far outside the view.
    ASSERT_TRUE(scene.press_displayed_frame(1, false, 0, 0));
    // 10000 view points are 5000 units, which would carry the frame past 1e12. The whole step is
    // refused, not clamped.
    EXPECT_EQ(scene.pointer_move(10000, 0).error(), SceneError::InvalidGeometry);
    EXPECT_EQ(scene.find(1)->bounds.x, 1e12 - 200);
    EXPECT_EQ(scene.pointer_move(kNaN, 0).error(), SceneError::InvalidGeometry);
    EXPECT_TRUE(scene.pointer_move(100, 0));
    // Moves are measured from the press, so the refused ones leave no trace: 100 view points add
    // 50 to 1e12 - 200.
    EXPECT_EQ(scene.find(1)->bounds.x, 1e12 - 150) << "a later valid move continues the gesture";
}

TEST(HitTest, StackingThenIdDecides)
{
    struct Case {
        std::uint64_t stacking_a, stacking_b, winner;
    };
    // With equal stacking the higher id wins. Otherwise the higher stacking does, whichever id it
    // belongs to.
    for (const Case c : {Case {3, 3, 2}, Case {4, 3, 1}, Case {3, 4, 2}}) {
        Frame a = make_frame(1, {0, 0, 100, 100});
        Frame b = make_frame(2, {50, 50, 100, 100});
        a.stacking = c.stacking_a;
        b.stacking = c.stacking_b;
        const Scene scene = scene_with({a, b});
        EXPECT_EQ(scene.hit(60, 60), c.winner) << c.stacking_a << "/" << c.stacking_b;
        // Both frames contain (60, 60), so both are counted although one wins.
        EXPECT_EQ(scene.hit_test(60, 60).matched, 2u);
        EXPECT_FALSE(scene.hit(300, 300));
    }
}

TEST(HitTest, HeadersBandsAndRoundedCorners)
{
    // Webpage (0, 0, 400, 392), header 88: body top 84, content area (4, 88, 392, 300).
    Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 392})});
    struct Case {
        const char* what;
        double x, y;
        // The expected frame for each of the four queries, where nullopt means that nothing is
        // hit. hit takes the frame with its rim and grab band, body_hit and content_hit need the
        // rounded content area, and header_hover accepts the widest region.
        std::optional<std::uint64_t> hit, body, content, header;
    };
    const Case cases[] = {
        {"header band, 30 above the body", 100, 54, 1, std::nullopt, std::nullopt, 1},
        {"header box left of the band", 4, 54, std::nullopt, std::nullopt, std::nullopt, 1},
        {"content", 200, 200, 1, 1, 1, 1},
        {"rounded corner of the content", 5, 89, 1, std::nullopt, std::nullopt, 1},
        {"rim under the header", 200, 85, 1, std::nullopt, std::nullopt, 1},
        {"empty plenix", 600, 600, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scene.hit(c.x, c.y), c.hit) << c.what;
        EXPECT_EQ(scene.body_hit(c.x, c.y), c.body) << c.what;
        EXPECT_EQ(scene.content_hit(c.x, c.y), c.content) << c.what;
        EXPECT_EQ(scene.header_hover(c.x, c.y), c.header) << c.what;
    }
    ASSERT_TRUE(scene.set_kind(1, FrameKind::Image));
    // An image still answers body_hit, which shows that the two queries differ by frame kind and
    // not by area.
    EXPECT_EQ(scene.body_hit(200, 200), 1u);
    EXPECT_FALSE(scene.content_hit(200, 200)) << "content hits are for webpages";
    ASSERT_TRUE(scene.set_kind(1, FrameKind::Blank));
    EXPECT_FALSE(scene.body_hit(200, 200)) << "a blank frame has no content";
    EXPECT_FALSE(scene.hit(kNaN, 0));
}

// The left and top edges belong to the body and the right edge does not, so two frames that touch
// never both claim a point on their shared vertical edge.
TEST(ContainsBody, FramesWithoutDetachedHeaderUseTheStripBelowTheHeader)
{
    const Frame pdf = make_frame(1, {0, 0, 100, 100}, FrameKind::Pdf, 10);
    EXPECT_FALSE(contains_body(pdf, {50, 9}));
    EXPECT_TRUE(contains_body(pdf, {0, 10}));
    EXPECT_FALSE(contains_body(pdf, {100, 50}));
}

TEST(CameraEvents, ZoomPanAndResetRules)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100})});
    EXPECT_TRUE(scene.event(1, 0, 0, 0, 100));
    // Zooming by 100 stops at scale 8. The anchor is the view's origin, so the camera's position
    // does not change.
    EXPECT_EQ(scene.camera().scale, 8);
    for (const double factor : {0.0, -1.0, kNaN}) {
        const Camera before = scene.camera();
        EXPECT_FALSE(scene.event(1, 0, 0, 0, factor)) << factor;
        EXPECT_EQ(scene.camera(), before);
    }
    EXPECT_TRUE(scene.event(0, 0, 80, -16, 0));
    // A pan moves the camera against the delta, divided by the scale: -80 / 8 = -10 and 16 / 8 =
    // 2.
    EXPECT_EQ(scene.camera(), (Camera {-10, 2, 8}));
    EXPECT_FALSE(scene.event(7, 0, 0, 0, 0)) << "unknown event";

    // This press is plenix point (5, 7), inside frame 1, so a gesture is running for the checks
    // below.
    ASSERT_TRUE(scene.event(2, 0, 40, 40, 0));
    ASSERT_TRUE(scene.gesture());
    const std::uint64_t revision = scene.revision();
    EXPECT_FALSE(scene.event(0, 0, 5, 5, 0));
    EXPECT_FALSE(scene.event(1, 0, 5, 5, 2));
    // During a gesture a reset is accepted but does nothing, whereas pan and zoom report false.
    // After the release the same event resets the camera.
    EXPECT_TRUE(scene.event(6, 0, 0, 0, 0));
    EXPECT_EQ(scene.camera(), (Camera {-10, 2, 8}));
    EXPECT_EQ(scene.revision(), revision);
    EXPECT_TRUE(scene.event(4, 0, 0, 0, 0));
    EXPECT_TRUE(scene.event(6, 0, 0, 0, 0));
    EXPECT_EQ(scene.camera(), Camera {});
}

TEST(PanGesture, DragsTheCameraAndCancelRestoresIt)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100})});
    ASSERT_TRUE(scene.restore_camera({10, 10, 2}));
    const std::uint64_t revision = scene.revision();
    // The point lies on frame 1. The pan flag takes precedence, so the camera is dragged and not
    // the frame.
    ASSERT_TRUE(scene.event(2, kPointerPan, 50, 50, 0));
    EXPECT_EQ(scene.revision(), revision) << "a pan press changes nothing yet";
    ASSERT_TRUE(scene.event(3, 0, 70, 30, 0));
    // A drag of (20, -20) at scale 2 moves the camera by (-10, 10).
    EXPECT_EQ(scene.camera(), (Camera {0, 20, 2}));
    EXPECT_EQ(scene.pointer_move(1e13, 0).error(), SceneError::InvalidGeometry);
    scene.cancel();
    EXPECT_EQ(scene.camera(), (Camera {10, 10, 2}));
}

// The state each event leaves, from each state.
TEST(GestureStates, EveryEventFromEveryState)
{
    // The order matters: state_of casts the numbers 1 to 4 from its visitor to this type, with
    // idle as 0. Reordering the names would mislabel the gestures.
    enum class State { idle, marquee, move, pan, resize };
    const auto state_of = [](const Scene& scene) {
        if (!scene.gesture())
            return State::idle;
        return static_cast<State>(std::visit(
            [](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            return std::is_same_v<G, MarqueeGesture> ? 1
                : std::is_same_v<G, MoveGesture>     ? 2
                : std::is_same_v<G, PanGesture>      ? 3
                                                     : 4;
            },
            *scene.gesture()));
    };
    const auto enter = [](Scene& scene, State state) {
        switch (state) {
        case State::idle:
            break;
        case State::marquee:
            scene.event(2, 0, 900, 900, 0);
            break;
        case State::move:
            // On the frame's content. The pan case presses the same point, so the flag alone
            // separates the two.
            scene.event(2, 0, 100, 200, 0);
            break;
        case State::pan:
            scene.event(2, kPointerPan, 100, 200, 0);
            break;
        case State::resize:
            (void)scene.begin_resize(1, ResizeCorner::BottomRight, 400, 392, 2000, 2000);
            break;
        }
    };
    // From idle; during a gesture only pointer up and cancel leave it, every other event keeps it.
    struct Row {
        std::uint32_t event;
        State after_idle;
    };
    // From idle only the press changes the state, and it gives a move because (150, 250) is inside
    // the frame.
    const Row rows[] = {{0, State::idle}, {1, State::idle}, {2, State::move}, {3, State::idle}, {4, State::idle},
        {5, State::idle}, {6, State::idle}};
    for (const State start : {State::idle, State::marquee, State::move, State::pan, State::resize}) {
        for (const Row& row : rows) {
            Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 392})});
            enter(scene, start);
            // Confirms that enter reached the wanted state; without this a failed start would be
            // tested as idle.
            ASSERT_EQ(state_of(scene), start);
            scene.event(row.event, 0, 150, 250, 1.5);
            State expected = start == State::idle ? row.after_idle : start;
            if (row.event == 4 || row.event == 5)
                expected = State::idle;
            EXPECT_EQ(state_of(scene), expected) << static_cast<int>(start) << " event " << row.event;
        }
    }
}

// Any order of events leaves the scene consistent, and pointer up or cancel always ends idle.
TEST(GestureStates, RandomEventSequencesEndInADefinedState)
{
    // The fixed seed makes a failing round and step repeatable.
    std::mt19937_64 random(7);
    // Wide enough to land on the frames, between them and outside a usual view.
    std::uniform_real_distribution<double> coordinate(-200, 1400);
    for (int round = 0; round < 200; ++round) {
        Scene scene = scene_with({webpage_frame(1, {0, 0, 400, 392}),
            make_frame(2, {300, 300, 300, 300}, FrameKind::Image, 20), make_frame(3, {800, 0, 200, 200})});
        // The connector gives the moves and resizes something that must follow the frames, which
        // the invariant check at the end inspects.
        ASSERT_TRUE(scene.connect(1, 2, 0));
        for (int step = 0; step < 40; ++step) {
            // Type 7 is not a known event and is included on purpose.
            const std::uint32_t type = static_cast<std::uint32_t>(random() % 8);
            const std::uint32_t flags = static_cast<std::uint32_t>(random() % 4);
            double x = coordinate(random);
            double y = coordinate(random);
            if (random() % 10 == 0)
                x = kNaN;
            // Resizes start through their own call and not through an event, so they are mixed in
            // separately, also while another gesture runs. The checks below are skipped for such a
            // step, but the next event meets the state it leaves.
            if (random() % 7 == 0) {
                (void)scene.begin_resize(1 + random() % 3, static_cast<ResizeCorner>(1 + random() % 4), x, y, 1500,
                    1500);
                continue;
            }
            const std::uint64_t revision = scene.revision();
            scene.event(type, flags, x, y, 0.5 + (random() % 4) * 0.5);
            EXPECT_GE(scene.revision(), revision);
            if (type == 4 || type == 5) {
                EXPECT_FALSE(scene.gesture()) << "round " << round << " step " << step;
            }
            // A refused or partial step must not leave a frame with invalid bounds, nor an index
            // entry that differs from its frame.
            scene.frames().for_each([&](std::uint64_t id, const Frame& frame) {
                EXPECT_TRUE(valid_rect(frame.bounds)) << id;
                EXPECT_EQ(*scene.index().bounds(id), frame.bounds) << id;
            });
            EXPECT_TRUE(valid_camera(scene.camera()));
        }
        scene.cancel();
        EXPECT_FALSE(scene.gesture());
        EXPECT_EQ(scene.index().check_invariants(), "");
        EXPECT_EQ(scene.connectors().check_invariants(), "");
    }
}

} // namespace
} // namespace plenix::scene
