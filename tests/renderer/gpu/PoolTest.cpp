// The surface pool alone: owners and their storage, the 256 MiB budget, publication rules,
// holds, render claims and suspension.
#include "renderer/gpu/Ownership.h"

#include <gtest/gtest.h>

namespace {

using namespace plenix::renderer;

constexpr std::uint32_t side = 4096; // one 4096 × 4096 texture is 64 MiB

// The eight page slots, the main view and the popup share 26 storage indexes. Main and page slot 0
// are the same owner, 0, with indexes 0 to 2, and the popup has just 3 and 4. In the rows a page
// slot above 0 has owner slot + 1 and starts at 5 + 3 × (slot − 1), so slot 4 starts at 14.
TEST(PoolTest, OwnersAndTheirStorage)
{
    struct Row {
        OwnerKind kind;
        std::uint8_t slot;
        std::size_t owner;
        std::size_t first;
        std::size_t count;
    } rows[] = {
        {OwnerKind::Main, 0, 0, 0, 3},
        {OwnerKind::Popup, 0, 1, 3, 2},
        {OwnerKind::Page, 0, 0, 0, 3},
        {OwnerKind::Page, 1, 2, 5, 3},
        {OwnerKind::Page, 4, 5, 14, 3},
        {OwnerKind::Page, 7, 8, 23, 3},
    };
    for (const Row& row : rows) {
        const std::size_t owner = ownerOf(row.kind, row.slot);
        EXPECT_EQ(owner, row.owner) << "slot " << int(row.slot);
        const StorageRange range = rangeOf(owner);
        EXPECT_EQ(range.first, row.first);
        EXPECT_EQ(range.count, row.count);
        // The two mappings must be inverses: each index in an owner's range has to lead back to
        // that owner.
        for (std::size_t index = range.first; index < range.first + range.count; ++index)
            EXPECT_EQ(ownerOfIndex(index), owner) << "index " << index;
    }
    EXPECT_THROW(ownerOf(OwnerKind::Page, 8), std::logic_error);
    // Slot 7 covers 23, 24 and 25, so 26 is the first index outside the storage.
    EXPECT_THROW(Pool().idle(26), std::logic_error);
}

TEST(PoolTest, FourLargeSurfacesFitTheBudgetAndAFifthIsRefused)
{
    Pool pool;
    pool.configure(OwnerKind::Main, 0, side, side, 1);
    pool.configure(OwnerKind::Page, 1, side, side, 1);
    // Indexes 0 to 2 belong to the main owner and 5 to page slot 1, so the budget is shared by
    // owners rather than split between them.
    for (const std::size_t index : {0, 1, 2, 5})
        ASSERT_TRUE(pool.reserve(index).has_value()) << "index " << index;
    EXPECT_EQ(pool.bytes(), storageCeiling) << "exactly 256 MiB";
    // Index 6 is idle and its owner wants a size, which leaves the budget as the only reason to
    // refuse.
    EXPECT_FALSE(pool.reserve(6).has_value()) << "a fifth 64 MiB surface";
    EXPECT_EQ(pool.obligations(), 4u);

    // Rewriting an idle entry in place charges only the difference.
    const auto first = pool.entry(0).lease;
    pool.cancel(*first);
    // The cancelled entry keeps its 64 MiB charged, so a new lease of the same size adds nothing
    // and succeeds although the pool is full.
    const auto again = pool.reserve(0);
    ASSERT_TRUE(again.has_value());
    EXPECT_GT(again->id, first->id) << "every lease gets a new id";
    EXPECT_EQ(pool.bytes(), storageCeiling);

    pool.cancel(*again);
    // Cancelling alone gives no bytes back; discarding the idle entry does, which leaves three
    // surfaces, 201,326,592 bytes.
    EXPECT_TRUE(pool.discard_idle(0));
    EXPECT_EQ(pool.bytes(), 3ull * side * side * 4);
    EXPECT_TRUE(pool.reserve(6).has_value()) << "room again";
}

TEST(PoolTest, ReservationNeedsAWantedSizeAndAnIdleIndex)
{
    Pool pool;
    EXPECT_TRUE(pool.idle(3));
    EXPECT_FALSE(pool.reserve(3).has_value()) << "the popup owner wants nothing";

    pool.configure(OwnerKind::Popup, 0, 300, 200, 9);
    const auto lease = pool.reserve(3);
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(lease->index, 3u);
    EXPECT_EQ(lease->document, 9u);
    EXPECT_EQ(lease->width, 300u);
    EXPECT_EQ(lease->height, 200u);
    EXPECT_FALSE(pool.idle(3)) << "reserved";
    EXPECT_FALSE(pool.reserve(3).has_value());

    ASSERT_TRUE(pool.publish(*lease));
    EXPECT_EQ(pool.latest(OwnerKind::Popup, 0)->id, lease->id);
    EXPECT_FALSE(pool.idle(3)) << "an owner's latest paint is not idle even without readers";
    EXPECT_FALSE(pool.discard_idle(3));
    EXPECT_FALSE(pool.publish(*lease)) << "a lease publishes once";

    // Hiding the popup drops both its wanted size and its latest paint, and without the latter
    // index 3 becomes idle.
    pool.hide_popup();
    EXPECT_TRUE(pool.idle(3));
    EXPECT_FALSE(pool.desired(OwnerKind::Popup, 0).has_value());
}

TEST(PoolTest, PaintsOfAnOutdatedSizeAreDropped)
{
    Pool pool;
    pool.configure(OwnerKind::Page, 2, 800, 600, 4);
    const auto lease = pool.reserve(8);
    ASSERT_TRUE(lease.has_value());
    // The size changes between reserve and publish, as when a resize overtakes a paint. The
    // refused publish must still clear the reservation, or index 8 could not be reserved again
    // below.
    pool.configure(OwnerKind::Page, 2, 1024, 768, 4);
    EXPECT_FALSE(pool.publish(*lease));
    EXPECT_FALSE(pool.entry(8).reserved);
    EXPECT_FALSE(pool.latest(OwnerKind::Page, 2).has_value());

    // The same size for a new document is outdated too.
    pool.configure(OwnerKind::Page, 2, 800, 600, 4);
    const auto second = pool.reserve(8);
    ASSERT_TRUE(second.has_value());
    pool.configure(OwnerKind::Page, 2, 800, 600, 5);
    EXPECT_FALSE(pool.publish(*second));

    pool.configure(OwnerKind::Page, 2, 800, 600, 4);
    const auto third = pool.reserve(8);
    ASSERT_TRUE(third.has_value());
    // Here size and document match and only the id differs. Unlike an outdated lease, a foreign
    // one must leave the entry's own reservation standing.
    PlenixSurfaceLease forged = *third;
    forged.id += 1;
    EXPECT_FALSE(pool.publish(forged)) << "a lease that is not the entry's";
    EXPECT_TRUE(pool.entry(8).reserved);
}

TEST(PoolTest, HoldsAndRenderClaimsKeepIndexesRead)
{
    Pool pool;
    pool.configure(OwnerKind::Main, 0, 100, 100, 1);
    const auto shown = pool.reserve(0);
    ASSERT_TRUE(shown && pool.publish(*shown));
    const auto reserved = pool.reserve(1);
    ASSERT_TRUE(reserved.has_value());
    EXPECT_FALSE(pool.hold(*reserved).has_value()) << "a reserved entry is not held";

    const auto first = pool.hold(*shown);
    const auto second = pool.hold(*shown);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(pool.hold(*shown).has_value()) << "two holds at most";
    EXPECT_EQ(pool.entry(0).holds, 2);

    // Each claim adds a hold on the latest paint, so the count goes from 2 to 4. The limit of two
    // applies to explicit holds and claims separately.
    const auto frameA = pool.begin_render();
    const auto frameB = pool.begin_render();
    ASSERT_TRUE(frameA && frameB);
    EXPECT_FALSE(pool.begin_render().has_value()) << "both claims in flight";
    EXPECT_EQ(pool.entry(0).holds, 4);
    // One reservation on index 1, two holds and two render claims.
    EXPECT_EQ(pool.obligations(), 1u + 2 + 2);

    pool.complete_render(frameB->id + 100);
    EXPECT_EQ(pool.entry(0).holds, 4) << "no claim carries that id";
    pool.complete_render(frameA->id);
    pool.release(*first);
    pool.release(*first);
    EXPECT_EQ(pool.entry(0).holds, 2) << "a hold releases once";

    // A claim keeps reading the paint it saw after a newer one replaced it.
    pool.configure(OwnerKind::Main, 0, 100, 100, 2);
    pool.cancel(*reserved);
    const auto newer = pool.reserve(1);
    ASSERT_TRUE(newer && pool.publish(*newer));
    // Frame A and the first hold are already gone, so after this frame B's claim is the last
    // reader of index 0.
    pool.release(*second);
    EXPECT_FALSE(pool.idle(0)) << "frame B still reads it";
    pool.complete_render(frameB->id);
    EXPECT_TRUE(pool.idle(0));
}

TEST(PoolTest, ASuspendedPoolRefusesButClearsReservations)
{
    Pool pool;
    pool.configure(OwnerKind::Main, 0, 100, 100, 1);
    const auto lease = pool.reserve(0);
    ASSERT_TRUE(lease.has_value());
    pool.suspend();
    EXPECT_FALSE(pool.desired(OwnerKind::Main, 0).has_value());
    EXPECT_FALSE(pool.publish(*lease));
    EXPECT_FALSE(pool.entry(0).reserved);
    EXPECT_FALSE(pool.begin_render().has_value());
    // Configuring again does not lift the suspension. Index 1 was never reserved, so its refusal
    // comes from the suspension and not from a busy entry.
    pool.configure(OwnerKind::Main, 0, 100, 100, 1);
    EXPECT_FALSE(pool.reserve(1).has_value());
}

TEST(PoolTest, ConfigurationCharges)
{
    // The main size is charged for three surfaces and the popup size for two: 3 × 67,108,864 + 2 ×
    // 16,777,216 bytes, below the ceiling of 268,435,456. At 3000 × 3000 the popup's two surfaces
    // add 72,000,000 and go over it.
    EXPECT_TRUE(Pool::configuration_fits(side, side, std::pair {2048u, 2048u})) << "234,881,024 bytes";
    EXPECT_FALSE(Pool::configuration_fits(side, side, std::pair {3000u, 3000u})) << "273,326,592 bytes";
    EXPECT_TRUE(Pool::configuration_fits(side, side, std::nullopt));
}

} // namespace
