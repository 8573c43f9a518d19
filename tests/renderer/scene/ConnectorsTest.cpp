/*
 * Exercises the connectors a Scene keeps between frames: which connections are accepted, where a
 * curve starts, ends and bends, and how curves follow later edits. The tests join an origin to a
 * child with connect and read the curve back by the child's id, which works because a child has a
 * single origin. Edits such as insert and set_bounds mark affected curves as stale, and
 * prepare_connectors has to be called until it returns false before the curves are current again.
 * The closing random test compares the prepared curves with ones routed afresh.
 */
#include "renderer/scene/Connectors.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::scene_with;
using testing::webpage_frame;

// Each row runs on its own scene, so no row depends on another. Frame 3 exists but is unconnected,
// which makes the rows using it fail or pass for the stated reason and not for a missing frame.
TEST(Connectors, ConnectRules)
{
    struct Row {
        const char* name;
        std::uint64_t origin, child, order;
        std::optional<SceneError> error;
    };
    // Frame 2 is already connected to frame 1 with order 7.
    const Row rows[] = {
        {"self", 3, 3, 0, SceneError::InvalidGeometry},
        {"unknown origin", 9, 3, 0, SceneError::MissingFrame},
        {"unknown child", 1, 9, 0, SceneError::MissingFrame},
        {"child of another origin", 3, 2, 7, SceneError::DuplicateIdentity},
        {"same origin, other order", 1, 2, 8, SceneError::DuplicateIdentity},
        {"new child", 1, 3, 8, std::nullopt},
    };
    for (const Row& row : rows) {
        Scene scene = scene_with(
            {make_frame(1, {0, 0, 100, 100}), make_frame(2, {400, 0, 100, 100}), make_frame(3, {400, 400, 100, 100})});
        ASSERT_TRUE(scene.connect(1, 2, 7));
        // Read after the set-up connection, so the comparison below sees the tested call alone.
        const std::uint64_t revision = scene.revision();
        const SceneResult result = scene.connect(row.origin, row.child, row.order);
        if (row.error) {
            ASSERT_FALSE(result) << row.name;
            EXPECT_EQ(result.error(), *row.error) << row.name;
            // A refusal must leave no trace: the revision stays and the set-up connector is still
            // the only one.
            EXPECT_EQ(scene.revision(), revision) << row.name;
            EXPECT_EQ(scene.connectors().size(), 1u) << row.name;
        } else {
            EXPECT_TRUE(result) << row.name;
            EXPECT_EQ(scene.connectors().size(), 2u) << row.name;
        }
    }
}

TEST(Connectors, IdenticalRepeatChangesNoConnectorButEndsMotionAndAdvancesCounters)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100}), make_frame(2, {400, 0, 100, 100})});
    ASSERT_TRUE(scene.connect(1, 2, 7));
    // A copy, because the repeated connect could rewrite the stored curve, and a pointer would
    // then compare the curve with itself.
    const Curve before = *scene.connectors().curve(2);
    IdMap<ScenePoint> from;
    // The motion starts frame 2 at x 300 while it stands at x 400, so there is a distance left to
    // travel when the repeat arrives.
    from.insert(2, {300, 0});
    ASSERT_TRUE(scene.start_branch_motion(from));
    // Both counters are read once the motion has started, so the advance by one below belongs to
    // the repeated connect.
    const std::uint64_t revision = scene.revision();
    const std::uint64_t epoch = scene.branch_epoch();

    EXPECT_TRUE(scene.connect(1, 2, 7));
    EXPECT_FALSE(scene.branch_motion_running());
    EXPECT_EQ(scene.revision(), revision + 1);
    EXPECT_EQ(scene.branch_epoch(), epoch + 1);
    EXPECT_EQ(scene.connectors().size(), 1u);
    EXPECT_EQ(scene.connectors().curve(2)->p1, before.p1);
    EXPECT_TRUE(scene.connectors().dirty().empty());
}

TEST(Connectors, RefusesTheConnectorBeyondTheLimit)
{
    // Children to the origin's left are never routed, which keeps 32,768 insertions quick.
    std::vector<Frame> frames;
    // The children reach x 255 * 200 + 100 = 51,100 at most, far to the left of this origin.
    frames.push_back(make_frame(1, {1e7, 0, 100, 100}));
    // The inclusive bound makes one child more than the limit, with ids 2 to kMaxConnectors + 2.
    // They stand in rows of 256, 200 apart, so none overlap.
    for (std::uint64_t i = 0; i <= kMaxConnectors; ++i)
        frames.push_back(
            make_frame(i + 2, {static_cast<double>(i % 256) * 200, static_cast<double>(i / 256) * 200, 100, 100}));
    auto created = Scene::create(1, std::move(frames));
    ASSERT_TRUE(created);
    Scene& scene = *created;
    for (std::uint64_t i = 0; i < kMaxConnectors; ++i)
        ASSERT_TRUE(scene.connect(1, i + 2, i)) << i;
    // This child exists, has no origin yet and brings an unused order, so the limit is the one
    // reason left to refuse it.
    const SceneResult refused = scene.connect(1, kMaxConnectors + 2, kMaxConnectors);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), SceneError::Capacity);
    EXPECT_EQ(scene.connectors().size(), kMaxConnectors);
}

// A curve leaves from the middle of one side of the origin and ends at the middle of the facing
// side of the child. The larger gap normally picks the axis: a child at (713, 5000) is 613 away
// across but 4,900 down, so it is joined bottom to top. With column_aware set, a child exactly on
// the second column, 100 + 256 + 100 + 256 = 712, is joined side to side however far down it
// stands.
TEST(Connectors, CurveOrientation)
{
    struct Row {
        const char* name;
        Rect child;
        bool column_aware;
        CurvePoint p0, p3;
    };
    const Rect origin {0, 0, 100, 100};
    // The second link column: horizontal gap 256 + width + 256.
    const Row rows[] = {
        {"second column far below", {712, 5000, 100, 100}, true, {100, 50}, {712, 5050}},
        {"second column without the exception", {712, 5000, 100, 100}, false, {50, 100}, {762, 5000}},
        {"just off the column", {713, 5000, 100, 100}, true, {50, 100}, {763, 5000}},
        {"mirrored to the left", {-812, 5000, 100, 100}, true, {50, 100}, {-762, 5000}},
        {"beside, to the left", {-400, 0, 100, 100}, true, {0, 50}, {-300, 50}},
        {"above", {0, -400, 100, 100}, true, {50, 0}, {50, -300}},
    };
    for (const Row& row : rows) {
        const CurvePoints c = connector_points(origin, row.child, row.column_aware);
        EXPECT_EQ(c.p0, row.p0) << row.name;
        EXPECT_EQ(c.p3, row.p3) << row.name;
    }
    // Handles: half the run, at most 200; overlapping bodies fall back to half the distance, at least 8.
    const CurvePoints wide = connector_points(origin, {1000, 400, 100, 100}, true);
    EXPECT_EQ(wide.p1, (CurvePoint {300, 50}));
    EXPECT_EQ(wide.p2, (CurvePoint {800, 450}));
    // A gap of 10 gives a handle of 5. The minimum of 8 does not apply here, because the bodies do
    // not overlap.
    const CurvePoints close = connector_points(origin, {110, 0, 100, 100}, true);
    EXPECT_EQ(close.p1, (CurvePoint {105, 50}));
    // The child begins at x 90, behind the origin's right edge at 100. Half the distance of 10 is
    // 5, which is raised to 8 and gives 108.
    const CurvePoints overlapping = connector_points(origin, {90, 0, 100, 100}, true);
    EXPECT_EQ(overlapping.p1, (CurvePoint {108, 50}));
}

// Variants are tried in the order default, quarter, three-quarter, and the default returns when
// all are blocked. The default has handles at x 300 and 800. The other two put both handles at one
// x along the run of 900: 100 + 225 = 325 and 100 + 675 = 775. In the last row the page's body
// lies far below the curve, so only the reach above its header can block the first two variants.
TEST(Connectors, RoutingPicksTheFirstUnblockedVariant)
{
    // The default curve runs from (100, 50) to (1000, 450) and crosses x 550 at mid-height; the
    // quarter variant crosses it near x 381, the three-quarter variant near x 719.
    struct Row {
        const char* name;
        std::vector<Frame> obstacles;
        double handle_x; // p1.x of the routed curve
    };
    const Row rows[] = {
        {"nothing in the way", {}, 300},
        {"middle blocked", {make_frame(3, {520, 230, 60, 40})}, 325},
        {"middle and quarter blocked", {make_frame(3, {520, 230, 60, 40}), make_frame(4, {360, 230, 40, 40})}, 775},
        {"all three blocked", {make_frame(3, {300, 240, 500, 20})}, 300},
        {"header reach of a page below", {webpage_frame(3, {520, 2300, 60, 400})}, 775},
    };
    for (const Row& row : rows) {
        Scene scene = scene_with({make_frame(1, {0, 0, 100, 100}), make_frame(2, {1000, 400, 100, 100})});
        // The obstacles go in before connect, so the curve is already routed around them when it
        // is first made.
        for (const Frame& obstacle : row.obstacles)
            ASSERT_TRUE(scene.insert(obstacle)) << row.name;
        ASSERT_TRUE(scene.connect(1, 2, 0)) << row.name;
        const Curve& curve = *scene.connectors().curve(2);
        EXPECT_EQ(curve.p1.x, row.handle_x) << row.name;
        // The value 300 stands for the default curve, whose second handle is at 800; in the routed
        // variants both handles share one x.
        EXPECT_EQ(curve.p2.x, row.handle_x == 300 ? 800 : row.handle_x) << row.name;
        // A routed variant keeps the default curve's box.
        EXPECT_EQ(curve.bounds, (Rect {99, 49, 902, 402})) << row.name;
    }
}

// Frame 3 lies across the midpoint (550, 250) of the straight line between the two ends, yet the
// handles must equal those connector_points gives without looking at obstacles.
TEST(Connectors, ChildToTheLeftIsNeverRouted)
{
    Scene scene = scene_with(
        {make_frame(1, {1000, 400, 100, 100}), make_frame(2, {0, 0, 100, 100}), make_frame(3, {300, 240, 500, 20})});
    ASSERT_TRUE(scene.connect(1, 2, 0));
    const CurvePoints plain = connector_points(scene.find(1)->body(), scene.find(2)->body(), true);
    EXPECT_EQ(scene.connectors().curve(2)->p1, plain.p1);
    EXPECT_EQ(scene.connectors().curve(2)->p2, plain.p2);
}

// The connectors form a small tree: 1 leads to 2 and 3, and 2 leads to 4. Removing a leaf drops
// one connector, while removing the root drops the two it is the origin of.
TEST(Connectors, RemovingFramesDropsTheirConnectors)
{
    Scene scene = scene_with({make_frame(1, {0, 0, 100, 100}), make_frame(2, {400, 0, 100, 100}),
        make_frame(3, {400, 400, 100, 100}), make_frame(4, {800, 0, 100, 100})});
    ASSERT_TRUE(scene.connect(1, 2, 0));
    ASSERT_TRUE(scene.connect(1, 3, 1));
    ASSERT_TRUE(scene.connect(2, 4, 0));

    ASSERT_TRUE(scene.remove(4));
    EXPECT_EQ(scene.connectors().size(), 2u);
    // What remains at frame 2 is its connector from frame 1.
    EXPECT_EQ(scene.connectors().incident(2)->size(), 1u);
    // A frame that has lost its last child yields null, not an empty list, so callers must test
    // the pointer.
    EXPECT_EQ(scene.connectors().children(2), nullptr);

    ASSERT_TRUE(scene.remove(1));
    EXPECT_EQ(scene.connectors().size(), 0u);
    EXPECT_EQ(scene.connectors().curve(2), nullptr);
    EXPECT_EQ(scene.connectors().curve(3), nullptr);
    EXPECT_EQ(scene.connectors().incident(2), nullptr);
    EXPECT_EQ(scene.connectors().children(1), nullptr);
    // The spatial index must lose the curves as well, or later lookups would find connectors that
    // no longer exist.
    EXPECT_TRUE(scene.connectors().index().empty());
    // The former children are free to get a new origin.
    EXPECT_TRUE(scene.connect(3, 2, 0));
}

// Frame 1 with n children stacked to its left (curves to the left are never routed).
Scene fan_of_children(std::uint64_t n)
{
    // The children get ids 2 to n + 1 and orders 0 to n - 1, and stand 200 apart from y 0
    // downwards.
    Scene scene = Scene::empty(1);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a Scene.
    EXPECT_TRUE(scene.insert(make_frame(1, {0, 0, 100, 100})));
    for (std::uint64_t i = 0; i < n; ++i) {
        EXPECT_TRUE(scene.insert(make_frame(i + 2, {-400, static_cast<double>(i) * 200, 100, 100})));
        EXPECT_TRUE(scene.connect(1, i + 2, i));
    }
    return scene;
}

// One call reroutes at most 256 curves and returns true while stale ones remain. Of 300 curves the
// first call leaves 44, the second finishes them and returns false, and a further call finds
// nothing to do.
TEST(Connectors, PrepareReroutesInBatches)
{
    Scene scene = fan_of_children(300);
    // Each inserted frame marked the curves near it.
    while (scene.prepare_connectors()) { }
    EXPECT_TRUE(scene.connectors().dirty().empty());
    EXPECT_FALSE(scene.prepare_connectors()) << "nothing to do";

    // Moving the origin makes all 300 curves stale.
    ASSERT_TRUE(scene.set_bounds(1, {0, 5000, 100, 100}));
    EXPECT_EQ(scene.connectors().dirty().size(), 300u);
    EXPECT_TRUE(scene.prepare_connectors());
    EXPECT_EQ(scene.connectors().dirty().size(), 44u);
    EXPECT_FALSE(scene.prepare_connectors());
    EXPECT_FALSE(scene.prepare_connectors());
    // The children have ids 2 to 301. Curve and index entry are both compared, since a reroute has
    // to update them together.
    for (std::uint64_t child = 2; child < 302; ++child) {
        const CurvePoints expected = connector_points(scene.find(1)->body(), scene.find(child)->body(), true);
        ASSERT_EQ(scene.connectors().curve(child)->p0, expected.p0) << child;
        ASSERT_EQ(*scene.connectors().index().bounds(child), scene.connectors().curve(child)->bounds);
    }
}

// Marking stops after a bounded number of index nodes. When a frame touches more than that, the
// scene stops looking for single curves and schedules a pass over all 300 connectors, which
// prepare_connectors works off in two calls.
TEST(Connectors, MarkingBeyondItsBudgetSchedulesASweep)
{
    Scene scene = fan_of_children(300);
    // A frame over every curve: more than 256 index nodes to visit.
    ASSERT_TRUE(scene.insert(make_frame(500, {-300, 0, 300, 60000})));
    EXPECT_EQ(scene.connectors().sweep(), 300u);
    EXPECT_TRUE(scene.prepare_connectors());
    EXPECT_FALSE(scene.prepare_connectors());
    EXPECT_EQ(scene.connectors().sweep(), 0u);
}

// Frame 3 starts far below the curve, so the default handle at 300 is used. Once moved onto the
// middle at (550, 250) it blocks the default, and the prepared curve takes the quarter variant at
// 325.
TEST(Connectors, MovingAFrameNearACurveMarksIt)
{
    Scene scene = scene_with(
        {make_frame(1, {0, 0, 100, 100}), make_frame(2, {1000, 400, 100, 100}), make_frame(3, {520, 3000, 60, 40})});
    ASSERT_TRUE(scene.connect(1, 2, 0));
    EXPECT_EQ(scene.connectors().curve(2)->p1.x, 300);
    ASSERT_TRUE(scene.set_bounds(3, {520, 230, 60, 40}));
    EXPECT_TRUE(scene.connectors().dirty().contains(2));
    EXPECT_FALSE(scene.prepare_connectors());
    EXPECT_EQ(scene.connectors().curve(2)->p1.x, 325);
}

// A slot is the body height of 100 plus a gap of 256, so slots begin at y 0, 356, 712 and so on. A
// child counts when its x is exactly 356 and it sits on this grid within 32 slots; slot 30 is
// accepted although those before it are empty. The bottom stays unset until a child is accepted.
TEST(Connectors, ColumnAcceptsChildrenOnItsGrid)
{
    const Rect origin {0, 0, 100, 100};
    struct Row {
        const char* name;
        std::vector<Rect> children;
        std::optional<double> bottom;
    };
    // x 356 is the column; the first child is centred at 50.
    const Row rows[] = {
        {"none", {}, std::nullopt},
        {"first beside", {{356, 0, 100, 100}}, 100},
        {"stacked", {{356, 0, 100, 100}, {356, 356, 100, 100}}, 456},
        {"off the column", {{357, 0, 100, 100}}, std::nullopt},
        {"far away, off the grid", {{356, 100000.5, 100, 100}}, std::nullopt},
        {"far away, on the grid", {{356, 356 * 30, 100, 100}}, 356 * 30 + 100},
        {"beyond 32 slots", {{356, 356 * 40, 100, 100}}, std::nullopt},
        {"far above", {{356, -5000, 100, 100}}, std::nullopt},
    };
    for (const Row& row : rows) {
        Column column = Column::of_body(origin);
        EXPECT_EQ(column.x, 356) << row.name;
        EXPECT_EQ(column.center, 50) << row.name;
        for (const Rect& child : row.children)
            column.include(child);
        EXPECT_EQ(column.bottom, row.bottom) << row.name;
    }
}

TEST(Connectors, InvariantsHoldOverRandomEdits)
{
    // A fixed seed repeats the same edits on each run with the same standard library, so a failing
    // step number can be reproduced.
    std::mt19937_64 random(121);
    std::uniform_int_distribution<int> operation(0, 5);
    // With 60 ids for 4,000 steps, edits often hit missing frames, existing ids and connected
    // children. The results are discarded because a refusal is as valid here as a success.
    std::uniform_int_distribution<std::uint64_t> id(1, 60);
    std::uniform_real_distribution<double> position(-3000, 3000);
    Scene scene = Scene::empty(1);
    for (int step = 0; step < 4000; ++step) {
        const std::uint64_t a = id(random);
        const std::uint64_t b = id(random);
        switch (operation(random)) {
        case 0:
            // Every third frame is a page with a header, whose reach above it blocks curves.
            (void)scene.insert(make_frame(a, {position(random), position(random), 300, 200},
                a % 3 ? FrameKind::Blank : FrameKind::Webpage, a % 3 ? 0 : 40));
            break;
        case 1:
            (void)scene.connect(a, b, b % 7);
            break;
        case 2:
            (void)scene.set_bounds(a, {position(random), position(random), 300, 200});
            break;
        case 3:
            (void)scene.remove(a);
            break;
        case 4:
            (void)scene.set_kind(a, a % 2 ? FrameKind::Webpage : FrameKind::Blank);
            break;
        default:
            (void)scene.prepare_connectors();
            break;
        }
        // An empty string means that nothing is broken. Asking after every step ties a failure to
        // the edit that caused it.
        ASSERT_EQ(scene.connectors().check_invariants(), "") << step;
    }
    // Once prepared, every curve is the routed curve of its frames where they stand.
    while (scene.prepare_connectors()) { }
    // Compares each stored curve with one routed from the current frames, which would expose an
    // edit that failed to mark a curve as stale.
    for (const std::uint64_t key : scene.connectors().all().items()) {
        const Curve& curve = *scene.connectors().curve(key);
        const Curve fresh =
            Curve::routed(*scene.find(curve.origin), *scene.find(key), curve.order, scene.frames(), scene.index());
        ASSERT_EQ(curve.p0, fresh.p0) << key;
        ASSERT_EQ(curve.p1, fresh.p1) << key;
        ASSERT_EQ(curve.p3, fresh.p3) << key;
    }
    // Without a surviving connector the loop above would pass without comparing anything.
    EXPECT_GT(scene.connectors().size(), 0u);
}

} // namespace
} // namespace plenix::scene
