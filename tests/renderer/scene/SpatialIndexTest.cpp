#include "renderer/scene/SpatialIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace plenix::scene {
namespace {

std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(SpatialIndex, EmptyIndexFindsNothingAndSpendsNothing)
{
    SpatialIndex index;
    const QueryResult result = index.query(StrictOverlap {{-1e9, -1e9, 2e9, 2e9}});
    EXPECT_TRUE(result.keys.empty());
    EXPECT_EQ(result.visited, 0u);
    EXPECT_EQ(result.height, 0u);

    std::uint64_t budget = 0;
    EXPECT_EQ(index.first_overlap({0, 0, 1, 1}, budget, [](std::uint64_t) { return Visit::stop; }).outcome,
        OverlapSearch::Outcome::none);
    EXPECT_EQ(index.overlaps({0, 0, 1, 1}, budget), false);
}

TEST(SpatialIndex, EdgesCountOnlyWhereEachPredicateSaysSo)
{
    SpatialIndex index;
    ASSERT_TRUE(index.reserve());
    index.insert(1, {0, 0, 10, 10});
    ASSERT_TRUE(index.reserve());
    index.insert(2, {10, 0, 10, 10}); // shares the edge x = 10 with frame 1

    struct Row {
        const char* name;
        QueryResult result;
        std::vector<std::uint64_t> expected;
    };
    const Row rows[] = {
        {"neighbour's box does not overlap", index.query(StrictOverlap {{10, 0, 10, 10}}), {2}},
        {"touching from outside", index.query(StrictOverlap {{-5, 0, 5, 10}}), {}},
        {"left edge included", index.query(PointWithReach {0, 5, 0}), {1}},
        {"top edge included", index.query(PointWithReach {5, 0, 0}), {1}},
        {"right edge excluded", index.query(PointWithReach {20, 5, 0}), {}},
        {"bottom edge excluded", index.query(PointWithReach {5, 10, 0}), {}},
        {"shared edge belongs to the right frame", index.query(PointWithReach {10, 5, 0}), {2}},
        {"reach extends upward", index.query(PointWithReach {5, -3, 4}), {1}},
        {"reach does not extend downward", index.query(PointWithReach {5, 12, 4}), {}},
        {"tolerance includes the right edge", index.query(PointWithTolerance {20, 5, 0}), {2}},
        {"tolerance includes the bottom edge", index.query(PointWithTolerance {5, 10, 0}), {1}},
        {"tolerance grows every side", index.query(PointWithTolerance {-2, -2, 2}), {1}},
        {"positive overlap", index.query(PositiveOverlap {{5, 5, 10, 1}}), {1, 2}},
        {"zero-width marquee", index.query(PositiveOverlap {{5, 5, 0, 1}}), {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(sorted(row.result.keys), row.expected) << row.name;
}

// Far from the origin a united box's extent can round one step short of its child's far edge;
// the child's last sliver must still be found through every ancestor.
TEST(SpatialIndex, AFrameFarFromTheOriginIsFoundUpToItsFarEdgeThroughItsAncestors)
{
    struct Case {
        const char* name;
        double left;  // the far-left frame's x
        double right; // the other frame's right edge
    };
    const Case cases[] = {
        {"across the origin, wide", -938820033932.893, 802854915222.967},
        {"across the origin", -535647743873.9708, 720579557841.0991},
        {"nearer the origin on the right", -461441045117.15753, 95992618932.4978},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect far {c.right - 10, 0, 10, 10};
        ASSERT_LT(c.left + (far.right() - c.left), far.right()) << "the plain difference rounds short here";
        const Rect united = unite({c.left, 0, 10, 10}, far);
        EXPECT_GE(united.right(), far.right());
        EXPECT_EQ(united.x, c.left);
        SpatialIndex index;
        ASSERT_TRUE(index.reserve());
        index.insert(1, {c.left, 0, 10, 10});
        ASSERT_TRUE(index.reserve());
        index.insert(2, far);
        // The last representable point inside the far frame.
        const double x = std::nextafter(far.right(), -INFINITY);
        ASSERT_TRUE(contains(far, x, 5));
        EXPECT_EQ(sorted(index.query(PointWithReach {x, 5, 0}).keys), std::vector<std::uint64_t> {2});
        EXPECT_EQ(sorted(index.query(PositiveOverlap {{x, 4, 0.0001, 1}}).keys), std::vector<std::uint64_t> {2});
    }
}

TEST(SpatialIndex, ZeroWidthMarqueeStillVisitsTheRoot)
{
    SpatialIndex index;
    ASSERT_TRUE(index.reserve());
    index.insert(7, {0, 0, 1, 1});
    const QueryResult result = index.query(PositiveOverlap {{0, 0, 0, 5}});
    EXPECT_TRUE(result.keys.empty());
    EXPECT_EQ(result.visited, 1u);
}

TEST(SpatialIndex, GrowsFromALeafRootAndTiesGoRight)
{
    SpatialIndex index;
    ASSERT_TRUE(index.reserve());
    index.insert(1, {0, 0, 1, 1});
    EXPECT_EQ(index.height(), 0u);
    EXPECT_EQ(index.node_count(), 1u);

    ASSERT_TRUE(index.reserve());
    index.insert(2, {10, 0, 1, 1});
    EXPECT_EQ(index.height(), 1u);
    EXPECT_EQ(index.node_count(), 3u);

    // Halfway between the two: both children grow by the same half-perimeter, so the new key joins
    // the right child, and the left child stays a lone leaf.
    ASSERT_TRUE(index.reserve());
    index.insert(3, {5, 0, 1, 1});
    EXPECT_EQ(index.height(), 2u);
    EXPECT_EQ(index.check_invariants(), "");
    const QueryResult left = index.query(StrictOverlap {{-1, -1, 3, 3}});
    EXPECT_EQ(left.keys, std::vector<std::uint64_t>({1}));
    // Root, then the right pair (rejected at its box), then the left leaf: the left subtree was one leaf.
    EXPECT_EQ(left.visited, 3u);
}

TEST(SpatialIndex, RemovingTheOnlyKeyEmptiesTheTreeAndUnknownKeysAreIgnored)
{
    SpatialIndex index;
    ASSERT_TRUE(index.reserve());
    index.insert(4, {0, 0, 1, 1});
    index.remove(99);
    EXPECT_EQ(index.size(), 1u);
    index.remove(4);
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.height(), 0u);
    EXPECT_EQ(index.check_invariants(), "");
    // Freed slots are reused: no new nodes for the next two keys.
    ASSERT_TRUE(index.reserve());
    index.insert(5, {0, 0, 1, 1});
    EXPECT_EQ(index.node_count(), 1u);
}

TEST(SpatialIndex, BudgetsBoundTheSearch)
{
    SpatialIndex index;
    for (std::uint64_t key = 1; key <= 8; ++key) {
        ASSERT_TRUE(index.reserve());
        index.insert(key, {double(key) * 10, 0, 5, 5});
    }
    const Rect nowhere {1000, 1000, 1, 1};
    const Rect everywhere {-1, -1, 200, 10};

    std::uint64_t budget = 0;
    EXPECT_FALSE(index.overlaps(everywhere, budget).has_value());
    budget = 0;
    EXPECT_EQ(index.first_overlap(everywhere, budget, [](std::uint64_t) { return Visit::proceed; }).outcome,
        OverlapSearch::Outcome::exhausted);

    // A budget of one visit per node lets a full traversal finish.
    budget = index.node_count();
    std::vector<std::uint64_t> seen;
    const OverlapSearch full = index.first_overlap(everywhere, budget, [&](std::uint64_t key) {
        seen.push_back(key);
        return Visit::proceed;
    });
    EXPECT_EQ(full.outcome, OverlapSearch::Outcome::none);
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(budget, 0u);

    budget = 1;
    EXPECT_EQ(index.overlaps(nowhere, budget), false);
    EXPECT_EQ(budget, 0u);

    budget = 100;
    const OverlapSearch stopped = index.first_overlap(everywhere, budget,
        [](std::uint64_t key) { return key == 3 ? Visit::stop : Visit::proceed; });
    EXPECT_EQ(stopped.outcome, OverlapSearch::Outcome::found);
    EXPECT_EQ(stopped.key, 3u);
}

TEST(SpatialIndex, BulkBuildSplitsAlongTheLongerSide)
{
    std::vector<IndexItem> items;
    for (std::uint64_t key = 1; key <= 5; ++key)
        items.push_back({6 - key, {double(key) * 10, 0, 5, 5}});
    const SpatialIndex index = SpatialIndex::built(items);
    EXPECT_EQ(index.size(), 5u);
    EXPECT_EQ(index.check_invariants(), "");
    EXPECT_EQ(index.height(), 3u);
    // Sorted by centre x: the two leftmost boxes form the left subtree, explored last.
    EXPECT_EQ(index.query(StrictOverlap {{-1, -1, 100, 10}}).keys, std::vector<std::uint64_t>({1, 2, 3, 4, 5}));
}

// A board edited for a long time keeps storage for what it holds, not for what it ever held.
TEST(SpatialIndex, StorageStaysBoundedByTheLiveEntriesOverManyEdits)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> position(-5000, 5000);
    std::uniform_real_distribution<double> extent(1, 400);
    SpatialIndex index;
    std::vector<std::uint64_t> live;
    std::size_t peak = 0;
    std::uint64_t next_key = 1;
    for (int step = 0; step < 100000; ++step) {
        // Grows to about a thousand entries, then churns around that.
        const bool grow = live.size() < 1000 ? random() % 4 != 0 : random() % 2 == 0;
        if (grow || live.empty()) {
            ASSERT_TRUE(index.reserve());
            index.insert(next_key, {position(random), position(random), extent(random), extent(random)});
            live.push_back(next_key++);
        } else {
            const std::size_t at = random() % live.size();
            index.remove(live[at]);
            live[at] = live.back();
            live.pop_back();
        }
        peak = std::max(peak, live.size());
        // A leaf and an internal node per entry: 2n − 1 slots for n entries.
        ASSERT_LE(index.slot_count(), 2 * peak) << "after step " << step;
        if (step % 5000 == 0) {
            ASSERT_EQ(index.check_invariants(), "") << "after step " << step;
        }
    }
    EXPECT_EQ(index.check_invariants(), "");
    EXPECT_EQ(index.node_count(), live.empty() ? 0 : 2 * live.size() - 1);
    for (const std::uint64_t key : live)
        index.remove(key);
    EXPECT_EQ(index.check_invariants(), "") << "emptied";
    EXPECT_LE(index.slot_count(), 2 * peak);
}

// An index and the boxes it should hold, edited at random: what the scans below compare it against.
struct EditedBoard {
    std::mt19937_64 random;
    std::uniform_real_distribution<double> position;
    std::uniform_real_distribution<double> extent;
    SpatialIndex index;
    std::map<std::uint64_t, Rect> truth;
    std::uint64_t next_key = 1;

    EditedBoard(std::uint64_t seed, double half_side, double smallest, double largest)
        : random(seed)
        , position(-half_side, half_side)
        , extent(smallest, largest)
    {
    }

    Rect box() { return Rect {position(random), position(random), extent(random), extent(random)}; }
    void insert()
    {
        const Rect bounds = box();
        ASSERT_TRUE(index.reserve());
        index.insert(next_key, bounds);
        truth[next_key++] = bounds;
    }
    // Moves or removes a key chosen at random.
    void edit(bool move)
    {
        auto it = truth.begin();
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, truth.size() - 1)(random));
        if (move) {
            const Rect bounds = box();
            index.update(it->first, bounds);
            it->second = bounds;
        } else {
            index.remove(it->first);
            truth.erase(it);
        }
    }
};

// Random edits against a brute-force scan of the same boxes: every query must agree, and the tree
// must stay balanced with exact boxes after every step.
TEST(SpatialIndex, RandomEditsMatchABruteForceScan)
{
    EditedBoard board(20261231, 500, 0.5, 80);
    std::uniform_int_distribution<int> action(0, 9);
    std::mt19937_64& random = board.random;
    const auto box = [&] { return board.box(); };
    const SpatialIndex& index = board.index;
    const std::map<std::uint64_t, Rect>& truth = board.truth;
    std::uniform_real_distribution<double>& position = board.position;
    for (int step = 0; step < 10000; ++step) {
        const int what = action(random);
        if (what < 5 || truth.size() < 2)
            board.insert();
        else
            board.edit(what < 8);
        ASSERT_EQ(index.check_invariants(), "") << "after step " << step;
        ASSERT_EQ(index.size(), truth.size());

        if (step % 10 != 0)
            continue;
        const Rect area = box();
        const double px = position(random);
        const double py = position(random);
        std::vector<std::uint64_t> overlapping;
        std::vector<std::uint64_t> under_point;
        std::vector<std::uint64_t> near_point;
        for (const auto& [key, bounds] : truth) {
            if (overlaps(bounds, area))
                overlapping.push_back(key);
            if (PointWithReach {px, py, 10}(bounds))
                under_point.push_back(key);
            if (PointWithTolerance {px, py, 3}(bounds))
                near_point.push_back(key);
        }
        ASSERT_EQ(sorted(index.query(StrictOverlap {area}).keys), overlapping) << "step " << step;
        ASSERT_EQ(sorted(index.query(PointWithReach {px, py, 10}).keys), under_point) << "step " << step;
        ASSERT_EQ(sorted(index.query(PointWithTolerance {px, py, 3}).keys), near_point) << "step " << step;
        std::uint64_t budget = UINT64_MAX;
        ASSERT_EQ(index.overlaps(area, budget), !overlapping.empty()) << "step " << step;
    }
}

// Insertions rebuild the tree or move its nodes back into place now and then; whatever the mix of
// edits, every query answers what a scan answers, in the order a walk over the whole tree meets the
// keys, and a relayout leaves no free slot behind.
TEST(SpatialIndex, RebuildsAndRelayoutsKeepEveryAnswerAndItsOrder)
{
    struct Row {
        const char* name;
        int steps;
        int inserts; // of every 10 edits; the rest split between moves and removals
        int moves;
        std::size_t start;
    };
    const Row rows[] = {
        {"growing", 6000, 9, 1, 0},
        {"moving and growing", 6000, 5, 4, 300},
        {"churning around a thousand", 8000, 5, 0, 1000},
        {"shrinking, then growing again", 6000, 3, 2, 3000},
    };
    for (const Row& row : rows) {
        EditedBoard board(row.steps + row.start, 4000, 1, 300);
        std::uniform_int_distribution<int> action(0, 9);
        const SpatialIndex& index = board.index;
        const std::map<std::uint64_t, Rect>& truth = board.truth;
        for (std::size_t i = 0; i < row.start; ++i)
            board.insert();
        std::uint64_t rebuilds = index.rebuilds();
        std::uint64_t relayouts = index.relayouts();
        for (int step = 0; step < row.steps; ++step) {
            // The last third of a shrinking row grows again, across the relayouts that compact it.
            const bool regrow = row.inserts < 5 && step > row.steps * 2 / 3;
            const int what = action(board.random);
            if (what < (regrow ? 9 : row.inserts) || truth.size() < 2)
                board.insert();
            else
                board.edit(what < row.inserts + row.moves);
            const bool relaid = index.relayouts() != relayouts;
            const bool rebuilt = index.rebuilds() != rebuilds;
            relayouts = index.relayouts();
            rebuilds = index.rebuilds();
            if (relaid) {
                ASSERT_EQ(index.slot_count(), index.node_count()) << row.name << " step " << step;
            }
            if (!relaid && !rebuilt && step % 50 != 0)
                continue;
            ASSERT_EQ(index.check_invariants(), "") << row.name << " step " << step;
            ASSERT_EQ(index.size(), truth.size()) << row.name;

            const std::vector<std::uint64_t> walk = index.query(StrictOverlap {{-1e12, -1e12, 2e12, 2e12}}).keys;
            ASSERT_EQ(sorted(walk).size(), truth.size()) << row.name << " step " << step;
            const Rect area = board.box();
            const double px = board.position(board.random);
            const double py = board.position(board.random);
            const auto expect_walk_order = [&](const auto& passes, const char* what) {
                std::vector<std::uint64_t> scanned;
                std::vector<std::uint64_t> in_walk_order;
                for (const auto& [key, bounds] : truth)
                    if (passes(bounds))
                        scanned.push_back(key);
                for (const std::uint64_t key : walk)
                    if (passes(truth.at(key)))
                        in_walk_order.push_back(key);
                const std::vector<std::uint64_t> found = index.query(passes).keys;
                EXPECT_EQ(sorted(found), scanned) << row.name << " step " << step << " " << what;
                EXPECT_EQ(found, in_walk_order) << row.name << " step " << step << " " << what;
            };
            expect_walk_order(StrictOverlap {area}, "rectangle");
            expect_walk_order(PointWithReach {px, py, 48}, "point");
            expect_walk_order(PointWithTolerance {px, py, 3}, "near a point");
        }
        EXPECT_GT(index.relayouts(), 0u) << row.name;
        EXPECT_GT(index.rebuilds(), 0u) << row.name;
    }
}

// A board grown one frame at a time answers like a scan and keeps the shape of one built at once: the
// insertion order (shuffled or row by row) must not leave it deep or slow.
TEST(SpatialIndex, IndexesGrownByInsertionStayShallowAndExact)
{
    struct Row {
        const char* name;
        std::size_t count;
        bool sorted_rows;
    };
    const Row rows[] = {{"shuffled", 5000, false}, {"in rows", 5000, true}, {"just past the first rebuild", 129, false},
        {"large enough for huge-page storage", 20000, false}};
    for (const Row& row : rows) {
        std::mt19937_64 random(row.count);
        std::uniform_real_distribution<double> position(0, 40000);
        std::vector<IndexItem> items;
        for (std::size_t i = 0; i < row.count; ++i) {
            const double x = row.sorted_rows ? double(i % 70) * 600 : position(random);
            const double y = row.sorted_rows ? double(i / 70) * 400 : position(random);
            items.push_back({i + 1, {x, y, 500, 300}});
        }
        SpatialIndex grown;
        for (const IndexItem& item : items) {
            ASSERT_TRUE(grown.reserve());
            grown.insert(item.id, item.bounds);
        }
        const SpatialIndex bulk = SpatialIndex::built(items);
        EXPECT_EQ(grown.check_invariants(), "") << row.name;
        EXPECT_LE(grown.height(), bulk.height() + 2) << row.name;
        EXPECT_LE(grown.slot_count(), 2 * row.count) << row.name;
        for (int q = 0; q < 200; ++q) {
            const Rect area {position(random), position(random), 3000, 2000};
            const double px = position(random);
            const double py = position(random);
            std::vector<std::uint64_t> overlapping;
            std::vector<std::uint64_t> under_point;
            for (const IndexItem& item : items) {
                if (overlaps(item.bounds, area))
                    overlapping.push_back(item.id);
                if (PointWithReach {px, py, 40}(item.bounds))
                    under_point.push_back(item.id);
            }
            ASSERT_EQ(sorted(grown.query(StrictOverlap {area}).keys), overlapping) << row.name << " query " << q;
            ASSERT_EQ(sorted(grown.query(PointWithReach {px, py, 40}).keys), under_point) << row.name << " query " << q;
        }
    }
}

} // namespace
} // namespace plenix::scene
