// Exports of connectors, link placement, landings and branch motion, as the native view drives them.
#include "renderer/capi/SceneHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Ends the scene through its C export, so an early return from a failed ASSERT still frees it.
struct SceneDeleter {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using ScenePtr = std::unique_ptr<PlenixScene, SceneDeleter>;

// A scene with one webpage opener whose body is (0, 84, 1200, 800).
ScenePtr withOpener()
{
    ScenePtr scene(plenix_scene_empty(3));
    // The record's height leaves out the header: 796 + 88 gives bounds 884 high. The body begins 4
    // above the header's lower edge, at 84, which makes it 884 - 84 = 800 high.
    const PlenixRestoredFrame opener {1, 1, 0, 0, 1200, 796};
    // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and so cannot
    // compile in a function that returns one.
    EXPECT_TRUE(plenix_scene_restore(scene.get(), &opener, PlenixFrameKindWebpage, 88));
    return scene;
}

TEST(ConnectorExports, PlacedLinksConnectAndReroute)
{
    ScenePtr scene = withOpener();
    // The opener holds id 1, so the placed frame takes the next id, 2.
    const PlenixPlacedLink first = plenix_scene_place_link(scene.get(), 0, 1, 88, 1200, 800);
    ASSERT_EQ(first.frame, 2u);
    EXPECT_FALSE(first.no_space);
    EXPECT_TRUE(plenix_scene_connect(scene.get(), 1, first.frame, 0));
    // Connecting is repeatable only with the same order value. The next call names the same pair
    // with order 1 and is refused rather than changing the stored connector.
    EXPECT_TRUE(plenix_scene_connect(scene.get(), 1, first.frame, 0)) << "identical repeat";
    EXPECT_FALSE(plenix_scene_connect(scene.get(), 1, first.frame, 1)) << "other order";
    EXPECT_FALSE(plenix_scene_connect(scene.get(), 1, 1, 0)) << "self";
    EXPECT_FALSE(plenix_scene_connect(scene.get(), 1, 9, 0)) << "unknown child";

    EXPECT_TRUE(plenix_scene_place(scene.get(), 1, 0, 3000));
    // False is no failure here: the curve can be read straight afterwards. Prepare comes first
    // because the opener has just moved.
    EXPECT_FALSE(plenix_scene_prepare_connectors(scene.get()));
    const plenix::scene::Curve* curve = scene->scene.connectors().curve(first.frame);
    ASSERT_NE(curve, nullptr);
    // The child still stands in the first link column, so the curve leaves the moved opener's side.
    EXPECT_EQ(curve->p0, (plenix::scene::CurvePoint {1200, 3484}));
}

TEST(ConnectorExports, PlaceLinkReportsWhyItFailed)
{
    ScenePtr scene = withOpener();
    const PlenixPlacedLink missing = plenix_scene_place_link(scene.get(), 0, 9, 88, 1200, 800);
    EXPECT_EQ(missing.frame, 0u);
    EXPECT_FALSE(missing.no_space);
    // Reserving the largest 64-bit id leaves none for a new frame. Placement reports that as no
    // space, unlike the unknown opener above, where the flag stays false.
    plenix_scene_reserve_frame_ids(scene.get(), std::numeric_limits<uint64_t>::max(), 0);
    const PlenixPlacedLink exhausted = plenix_scene_place_link(scene.get(), 0, 1, 88, 1200, 800);
    EXPECT_EQ(exhausted.frame, 0u);
    EXPECT_TRUE(exhausted.no_space);
}

TEST(ConnectorExports, ReservedLinksAndLandings)
{
    ScenePtr scene = withOpener();
    plenix_scene_reserve_link(scene.get(), 1, 1, 88, 1200, 800);
    plenix_scene_reserve_link(scene.get(), 2, 1, 88, 1200, 800);
    // Request 2 was reserved while request 1 still held its place. The body placed for it starts
    // at 1140, which is 1056 below the opener's body top at 84, although request 1 is gone by
    // then.
    plenix_scene_release_link(scene.get(), 1);
    const PlenixPlacedLink second = plenix_scene_place_link(scene.get(), 2, 1, 88, 1200, 800);
    EXPECT_EQ(scene->scene.find(second.frame)->body().y, 1140);

    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        PlenixSavedGeometry geometry;
        bool accepted;
    };
    // The header counts towards the limit: in the bottom row, 1e12 - 100 + 100 only reaches 1e12,
    // and the 88 header takes it over. The last row is refused because id 1 is the opener.
    const Row rows[] = {
        {"ordinary", {50, 0, 0, 5000, 100, 100}, true},
        {"zero width", {51, 0, 0, 6000, 0, 100}, false},
        {"zero height", {52, 0, 0, 6000, 100, 0}, false},
        {"infinite height", {53, 0, 0, 6000, 100, inf}, false},
        {"NaN x", {54, 0, std::nan(""), 6000, 100, 100}, false},
        {"bottom beyond 1e12", {55, 0, 0, 1e12 - 100, 100, 100}, false},
        {"an existing frame", {1, 0, 0, 7000, 100, 100}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(plenix_scene_reserve_landing(scene.get(), &row.geometry, 88), row.accepted) << row.name;
    // A landing is stored as a body rectangle, not as the saved geometry: y is 5000 + 88 - 4 =
    // 5084 and the height is 100 + 4 = 104.
    EXPECT_EQ(*scene->scene.landings().find(50), (plenix::scene::Rect {0, 5084, 100, 104}));
    // Only id 50 was accepted, so releasing it has to empty the set. A refused row that had left
    // an entry behind would show up here.
    plenix_scene_release_landing(scene.get(), 50);
    EXPECT_TRUE(scene->scene.landings().empty());
    EXPECT_FALSE(plenix_scene_reserve_landing(scene.get(), nullptr, 88));
}

TEST(ConnectorExports, AdvanceBranchMotion)
{
    ScenePtr scene = withOpener();
    EXPECT_EQ(plenix_scene_advance_branch_motion(scene.get(), false, 1), PlenixBranchMotionNone);
    plenix::scene::IdMap<plenix::scene::ScenePoint> from;
    // Keyed by frame id: frame 1, which stands at (0, 0), is to travel from (0, -500).
    from.insert(1, {0, -500});
    ASSERT_TRUE(scene->scene.start_branch_motion(from));
    // The start call was given no time, so this first advance at 1 sets the clock. The motion
    // still runs 0.075 later and has ended 0.15 later.
    EXPECT_EQ(plenix_scene_advance_branch_motion(scene.get(), false, 1), PlenixBranchMotionRunning);
    EXPECT_EQ(plenix_scene_advance_branch_motion(scene.get(), false, 1.075), PlenixBranchMotionRunning);
    EXPECT_EQ(plenix_scene_advance_branch_motion(scene.get(), false, 1.15), PlenixBranchMotionEnded);
    // Ended is reported a single time. A caller has to act on it then, because the next advance
    // already answers None.
    EXPECT_EQ(plenix_scene_advance_branch_motion(scene.get(), false, 1.2), PlenixBranchMotionNone);
}

TEST(ConnectorExports, NullHandlesAreHarmless)
{
    const PlenixSavedGeometry geometry {9, 0, 0, 0, 10, 10};
    EXPECT_FALSE(plenix_scene_connect(nullptr, 1, 2, 0));
    EXPECT_FALSE(plenix_scene_prepare_connectors(nullptr));
    plenix_scene_reserve_link(nullptr, 1, 1, 88, 100, 100);
    const PlenixPlacedLink placed = plenix_scene_place_link(nullptr, 1, 1, 88, 100, 100);
    EXPECT_EQ(placed.frame, 0u);
    // A null scene answers like an unknown opener, not like a scene that has run out of room.
    EXPECT_FALSE(placed.no_space);
    plenix_scene_release_link(nullptr, 1);
    EXPECT_FALSE(plenix_scene_reserve_landing(nullptr, &geometry, 88));
    plenix_scene_release_landing(nullptr, 9);
    EXPECT_EQ(plenix_scene_advance_branch_motion(nullptr, true, 0), 0u);
}

} // namespace
