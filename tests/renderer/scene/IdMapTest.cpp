/*
 * Tests the two id containers, IdMap against std::unordered_map as a reference and IdRing against
 * the plain order of its pushes. The map must agree after each random step, and a reserved map
 * must keep its entries in place.
 */
#include "renderer/scene/IdMap.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace plenix::scene {
namespace {

// Random inserts and erasures over a small key range, so probe runs collide, wrap and shift.
TEST(IdMap, AgreesWithAStandardMap)
{
    // The fixed seed repeats the same sequence on each run, so the step number in a failure
    // message can be reproduced.
    std::mt19937_64 random(5);
    IdMap<std::uint64_t> map;
    std::unordered_map<std::uint64_t, std::uint64_t> truth;
    for (int step = 0; step < 50000; ++step) {
        const std::uint64_t key = random() % 300;
        if (random() % 3 == 0) {
            EXPECT_EQ(map.erase(key), truth.erase(key) == 1);
        } else {
            // The step is part of the value, so inserting a key that is already present must
            // overwrite it. A stale value fails the comparison below.
            map.insert(key, key * 3 + step);
            truth[key] = key * 3 + step;
        }
        ASSERT_EQ(map.size(), truth.size());
        // A second random key, so lookups also cover absent keys and entries that the last step
        // did not touch.
        const std::uint64_t probe = random() % 300;
        const std::uint64_t* found = map.find(probe);
        const auto expected = truth.find(probe);
        ASSERT_EQ(found != nullptr, expected != truth.end()) << "key " << probe << " at step " << step;
        if (found) {
            ASSERT_EQ(*found, expected->second);
        }
    }
    std::size_t visited = 0;
    map.for_each([&](std::uint64_t key, std::uint64_t value) {
        ++visited;
        EXPECT_EQ(truth.at(key), value);
    });
    EXPECT_EQ(visited, truth.size());
}

TEST(IdMap, ReservedRoomIsUsedWithoutGrowing)
{
    IdMap<int> map;
    ASSERT_TRUE(map.reserve(100));
    // insert returns a reference to the stored value, whose address shows whether the entry moves
    // later.
    const int* first = &map.insert(1, 1);
    for (std::uint64_t key = 2; key <= 100; ++key)
        map.insert(key, 0);
    // No rehash happened: the first entry has not moved.
    EXPECT_EQ(map.find(1), first);
}

TEST(IdRing, KeepsArrivalOrderAcrossGrowth)
{
    IdRing ring;
    for (std::uint64_t id = 1; id <= 10; ++id)
        ring.push_back(id);
    // Taking five out first means that the next thirty ids arrive with the front already advanced,
    // and the order must survive that.
    for (std::uint64_t id = 1; id <= 5; ++id)
        EXPECT_EQ(ring.pop_front(), id);
    for (std::uint64_t id = 11; id <= 40; ++id)
        ring.push_back(id);
    for (std::uint64_t id = 6; id <= 40; ++id)
        ASSERT_EQ(ring.pop_front(), id);
    EXPECT_TRUE(ring.empty());
}

} // namespace
} // namespace plenix::scene
