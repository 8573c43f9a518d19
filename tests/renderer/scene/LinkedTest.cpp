/*
 * Checks where a Scene puts pages opened from links. New pages go into a column to the right of
 * their opener, 256 units away, and move down or on to further columns when frames, link
 * reservations or landings are in the way. A reservation holds a slot under an id until
 * place_reserved_link uses it or release_link drops it. Slots are given as bodies, which begin 4
 * units above the end of an 88 unit header, so a body at y 84 belongs to a frame at y 0.
 */
#include "renderer/scene/Scene.h"

#include "renderer/scene/SceneFixtures.h"

#include <gtest/gtest.h>

namespace plenix::scene {
namespace {

using testing::make_frame;
using testing::webpage_frame;

// An opener whose body is (0, 84, 1200, 800); its first link column starts at x 1456 and a new
// 1200 × 800 page (header 88) has a body 800 high, so the first slot's body is (1456, 84).
class LinkPlacement : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scene.insert(webpage_frame(1, {0, 0, 1200, 884}))); }

    // Places a page from opener 1 and returns its id. Reservation 0 stands for none, which works
    // because reserve_link refuses that id. A failure is recorded and gives 0, so the test goes
    // on.
    std::uint64_t place(std::uint64_t reservation = 0)
    {
        const auto placed = scene.place_reserved_link(reservation, 1, 88, 1200, 800);
        EXPECT_TRUE(placed) << (placed ? 0 : static_cast<int>(placed.error()));
        return placed ? *placed : 0;
    }
    Rect bounds(std::uint64_t id) const { return scene.find(id)->bounds; }

    Scene scene = Scene::empty(1);
};

TEST_F(LinkPlacement, FirstChildBesideSecondBelow)
{
    const std::uint64_t first = place();
    EXPECT_EQ(first, 2u);
    // The height is 88 + 800 - 4 = 884, as the body overlaps the header by the rim.
    EXPECT_EQ(bounds(first), (Rect {1456, 0, 1200, 884}));
    EXPECT_EQ(scene.find(first)->body(), (Rect {1456, 84, 1200, 800}));
    EXPECT_EQ(scene.find(first)->kind, FrameKind::Webpage);
    EXPECT_GT(scene.placement_steps(), 0u);
    // Not yet connected: the first child blocks the slot beside the opener.
    const std::uint64_t second = place();
    EXPECT_EQ(bounds(second).x, 1456);
    // The slot below starts one gap under the first body, which ends at 884, so at 1140.
    EXPECT_EQ(scene.find(second)->body().y, 884 + 256);
}

TEST_F(LinkPlacement, ConnectedChildrenExtendTheColumn)
{
    const std::uint64_t first = place();
    ASSERT_TRUE(scene.connect(1, first, 0));
    const std::uint64_t second = place();
    ASSERT_TRUE(scene.connect(1, second, 1));
    // Connecting the children leaves the opener's column cached, and the third placement must
    // continue from it correctly: 1140 + 800 + 256 = 2196.
    EXPECT_TRUE(scene.connectors().has_cached_column(1));
    const std::uint64_t third = place();
    EXPECT_EQ(scene.find(second)->body().y, 1140);
    EXPECT_EQ(scene.find(third)->body().y, 1140 + 800 + 256);
    // Children in the first column keep horizontal connectors however far down they stand.
    ASSERT_TRUE(scene.connect(1, third, 2));
    // The connector leaves the opener at its right edge, halfway down the body: 84 + 800 / 2 =
    // 484.
    EXPECT_EQ(scene.connectors().curve(third)->p0, (CurvePoint {1200, 484}));
}

TEST_F(LinkPlacement, ReservationsGetDistinctSlotsAndAreConsumed)
{
    scene.reserve_link(1, 1, 88, 1200, 800);
    scene.reserve_link(2, 1, 88, 1200, 800);
    ASSERT_EQ(scene.link_reservations().size(), 2u);
    EXPECT_EQ(scene.link_reservations().find(1)->slot, (Rect {1456, 84, 1200, 800}));
    // The second reservation treats the first as occupied although no frame stands there yet.
    EXPECT_EQ(scene.link_reservations().find(2)->slot, (Rect {1456, 1140, 1200, 800}));

    // The second placed first still lands in its own slot.
    const std::uint64_t second = place(2);
    EXPECT_EQ(scene.find(second)->body().y, 1140);
    const std::uint64_t first = place(1);
    EXPECT_EQ(scene.find(first)->body().y, 84);
    EXPECT_TRUE(scene.link_reservations().empty());
}

TEST_F(LinkPlacement, ReleasedReservationFreesItsSlot)
{
    scene.reserve_link(1, 1, 88, 1200, 800);
    scene.release_link(1);
    EXPECT_TRUE(scene.link_reservations().empty());
    EXPECT_EQ(scene.find(place())->body().y, 84);
}

TEST_F(LinkPlacement, ReservationRules)
{
    // Reservation id 0 and an opener that does not exist are both ignored without an error.
    scene.reserve_link(0, 1, 88, 1200, 800);
    scene.reserve_link(5, 99, 88, 1200, 800);
    EXPECT_TRUE(scene.link_reservations().empty());
    for (std::uint64_t id = 1; id <= 33; ++id)
        scene.reserve_link(id, 1, 88, 100, 100);
    EXPECT_EQ(scene.link_reservations().size(), kMaxLinkReservations);
    const LinkReservation first = *scene.link_reservations().find(1);
    scene.reserve_link(1, 1, 88, 300, 300);
    // Reserving an id again keeps the first slot and size, here 100 × 100, and does not replace
    // them with 300 × 300.
    EXPECT_EQ(*scene.link_reservations().find(1), first);
}

// Moving the opener makes the reserved slot, y 84 to 884, out of date, but it still occupies its
// place for other pages. The wanted slot at 584 overlaps it, so the page goes to 884 + 256 = 1140.
TEST_F(LinkPlacement, StaleReservationStillBlocks)
{
    scene.reserve_link(1, 1, 88, 1200, 800);
    ASSERT_TRUE(scene.set_bounds(1, {0, 500, 1200, 884}));
    // Centred on the moved opener the slot would be at 584; the old slot pushes it below.
    EXPECT_EQ(scene.find(place())->body().y, 1140);
    ASSERT_EQ(scene.link_reservations().size(), 1u);
}

// When the stale reservation is the one being used, its old slot neither receives the page nor
// blocks it. The page is placed afresh beside the moved opener, at 500 + 84 = 584, and the
// reservation is still consumed.
TEST_F(LinkPlacement, StaleReservationIsNotHonoured)
{
    scene.reserve_link(1, 1, 88, 1200, 800);
    ASSERT_TRUE(scene.set_bounds(1, {0, 500, 1200, 884}));
    EXPECT_EQ(scene.find(place(1))->body().y, 584);
    EXPECT_TRUE(scene.link_reservations().empty());
}

TEST_F(LinkPlacement, BlockedFirstColumnMovesToTheNext)
{
    // A wall of frames in the first column, closer than a slot apart, uses up its 24 attempts.
    for (std::uint64_t i = 0; i < 60; ++i)
        ASSERT_TRUE(scene.insert(make_frame(10 + i, {1456, 84 + static_cast<double>(i) * 900, 1200, 800})));
    const std::uint64_t placed = place();
    // The gaps in the wall are 100 high, too small for a body of 800. The next column starts one
    // page width and one gap further on, at 2912.
    EXPECT_EQ(bounds(placed).x, 1456 + 1200 + 256);
    EXPECT_EQ(scene.find(placed)->body().y, 84);
}

// The walls stand at x 1456, 2912 and 4368. With these columns full the placement gives up and
// must not leave a half inserted frame behind.
TEST_F(LinkPlacement, NoColumnWithRoomIsCapacity)
{
    for (std::uint64_t column = 0; column < 3; ++column)
        for (std::uint64_t i = 0; i < 60; ++i)
            ASSERT_TRUE(scene.insert(make_frame(100 * (column + 1) + i,
                {1456 + static_cast<double>(column) * 1456, 84 + static_cast<double>(i) * 900, 1200, 800})));
    const std::size_t frames = scene.frames().size();
    const auto placed = scene.place_link(1, 88, 1200, 800);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), SceneError::Capacity);
    EXPECT_EQ(scene.frames().size(), frames);
}

// The header may be 0 to 256 high. The frame is header + height - 4, so 256 gives 1052, but
// without a header there is no rim to overlap and the height stays 800. A height of 1.1 passes the
// lower limit for the body yet leaves no content once the rims are taken off.
TEST_F(LinkPlacement, Sizes)
{
    struct Row {
        const char* name;
        double header, width, height;
        std::optional<SceneError> error;
        double frame_height;
    };
    const Row rows[] = {
        {"header 88", 88, 1200, 800, std::nullopt, 884},
        {"header 0", 0, 1200, 800, std::nullopt, 800},
        {"header 256", 256, 1200, 800, std::nullopt, 1052},
        {"header 256.5", 256.5, 1200, 800, SceneError::InvalidGeometry, 0},
        {"negative header", -1, 1200, 800, SceneError::InvalidGeometry, 0},
        {"NaN header", std::nan(""), 1200, 800, SceneError::InvalidGeometry, 0},
        {"width below 1", 88, 0.5, 800, SceneError::InvalidGeometry, 0},
        {"height beyond 1e12", 88, 1200, 2e12, SceneError::InvalidGeometry, 0},
        {"content below 1", 88, 1200, 1.1, SceneError::InvalidGeometry, 0},
    };
    for (const Row& row : rows) {
        // A fresh scene for each row, so that a page placed by an earlier row does not push the
        // next one away.
        Scene fresh = Scene::empty(1);
        ASSERT_TRUE(fresh.insert(webpage_frame(1, {0, 0, 1200, 884})));
        const auto placed = fresh.place_link(1, row.header, row.width, row.height);
        if (row.error) {
            ASSERT_FALSE(placed) << row.name;
            EXPECT_EQ(placed.error(), *row.error) << row.name;
        } else {
            ASSERT_TRUE(placed) << row.name;
            EXPECT_EQ(fresh.find(*placed)->bounds.height, row.frame_height) << row.name;
            EXPECT_EQ(fresh.find(*placed)->header_height, row.header) << row.name;
        }
    }
    const auto missing = scene.place_link(9, 88, 1200, 800);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), SceneError::MissingFrame);
}

TEST_F(LinkPlacement, IdentifiersFollowTheHighest)
{
    // Raises the highest known id to 100 and the highest stacking to 7, so the next page gets 101
    // and 8.
    scene.reserve_frame_ids(100, 7);
    const std::uint64_t placed = place();
    EXPECT_EQ(placed, 101u);
    EXPECT_EQ(scene.find(placed)->stacking, 8u);
    // With the largest id taken there is no next one, and the call fails instead of wrapping round
    // to 0.
    scene.reserve_frame_ids(UINT64_MAX, 0);
    const auto exhausted = scene.place_link(1, 88, 1200, 800);
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error(), SceneError::Capacity);
}

// At most five landings are held at once, and an id can be used if it is neither a frame nor
// reserved already. These lie from y 15000 down, out of the way of the page placed later.
TEST_F(LinkPlacement, Landings)
{
    EXPECT_FALSE(scene.reserve_landing(1, {0, 0, 10, 10})) << "an existing frame";
    for (std::uint64_t id = 50; id < 55; ++id)
        EXPECT_TRUE(scene.reserve_landing(id, {0, 10000 + static_cast<double>(id) * 100, 10, 10}));
    EXPECT_FALSE(scene.reserve_landing(55, {0, 0, 10, 10})) << "a sixth";
    scene.release_landing(50);
    EXPECT_FALSE(scene.reserve_landing(51, {0, 0, 10, 10})) << "already reserved";

    // Landing rectangles lie below the header strip; the body reaches up by the rim.
    EXPECT_TRUE(scene.reserve_landing(60, {1456, 88, 1200, 796}));
    // The top moves up by the rim, 88 - 4 = 84, and the height grows by the same 4, so the landing
    // covers the first slot exactly.
    EXPECT_EQ(*scene.landings().find(60), (Rect {1456, 84, 1200, 800}));
    EXPECT_EQ(scene.find(place())->body().y, 1140);
    scene.release_landing(60);
    // The page placed at 1140 does not block this slot: the body ends at 884 and leaves exactly
    // the gap of 256.
    EXPECT_EQ(scene.find(place())->body().y, 84);
}

} // namespace
} // namespace plenix::scene
