// Point hit tests and rectangle queries on the scene's frame index, with boost's
// R-tree over the same boxes as the reference.
#include "renderer/scene/SpatialIndex.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoostPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostValue = std::pair<BoostBox, std::uint64_t>;
using plenix::scene::Rect;
using plenix::scene::SpatialIndex;

// Frames of web-page size spread over a board that grows with their number, so that a view
// shows a few dozen of them whatever the count.
struct Board {
    // The frame at position i has key i + 1 in every index built below.
    std::vector<Rect> frames;
    std::vector<std::pair<double, double>> points;
    std::vector<Rect> views;
    // Grows with the square root of the count, which keeps the board's area per frame at 1600 ×
    // 1600.
    double side = 0;

    explicit Board(std::size_t count)
    {
        // Seeding with the count gives the same board in each run, so results for one size stay
        // comparable.
        std::mt19937_64 random(count);
        side = std::sqrt(double(count)) * 1600;
        std::uniform_real_distribution<double> position(0, side);
        std::uniform_real_distribution<double> width(320, 1600);
        std::uniform_real_distribution<double> height(200, 1000);
        // Positions are corners, so frames near the far edges reach beyond side.
        for (std::size_t i = 0; i < count; ++i)
            frames.push_back({position(random), position(random), width(random), height(random)});
        // 4096 is a power of two, which lets the benchmarks wrap their counter with & 4095.
        // Changing one means changing the other.
        for (int i = 0; i < 4096; ++i) {
            points.emplace_back(position(random), position(random));
            views.push_back({position(random), position(random), 5120, 3200});
        }
    }

    // Builds a board on first request and keeps it for the rest of the program, so benchmarks of
    // one size, and repeated calls of the same benchmark, share it.
    static const Board& of(std::size_t count)
    {
        // A deque, because callers hold references to boards: adding at its end leaves existing
        // elements in place, where a growing vector would move them.
        static std::deque<std::pair<std::size_t, Board>> boards;
        for (const auto& [size, board] : boards)
            if (size == count)
                return board;
        return boards.emplace_back(count, Board(count)).second;
    }
};

SpatialIndex ours(const Board& board)
{
    // Built the way a scene grows: one insertion per frame.
    SpatialIndex index;
    for (std::size_t i = 0; i < board.frames.size(); ++i) {
        // Room is reserved before each insertion, and a failure ends the program rather than
        // timing an incomplete index.
        if (!index.reserve())
            std::abort();
        index.insert(i + 1, board.frames[i]);
    }
    return index;
}

// Same keys and boxes as ours, but handed over in one list, so the two differ only in how the
// index came about.
SpatialIndex bulk(const Board& board)
{
    std::vector<plenix::scene::IndexItem> items;
    for (std::size_t i = 0; i < board.frames.size(); ++i)
        items.push_back({i + 1, board.frames[i]});
    return SpatialIndex::built(std::move(items));
}

bgi::rtree<BoostValue, bgi::rstar<16>> reference(const Board& board)
{
    std::vector<BoostValue> values;
    for (std::size_t i = 0; i < board.frames.size(); ++i) {
        const Rect& r = board.frames[i];
        // Boost boxes take two corners instead of a corner and a size: a frame at (100, 50) of 400
        // × 300 becomes (100, 50) to (500, 350).
        values.emplace_back(BoostBox({r.x, r.y}, {r.x + r.width, r.y + r.height}), i + 1);
    }
    // The packing constructor gives boost its best query layout.
    return bgi::rtree<BoostValue, bgi::rstar<16>>(values);
}

// Shared by the index's own point queries and the boost one, so both search the same distance.
constexpr double kReach = 48;

// The index is built before the loop, so only queries are timed. The label gives the tree's
// height, to compare with the bulk build.
void OursPointHit(benchmark::State& state)
{
    const Board& board = Board::of(state.range(0));
    const SpatialIndex index = ours(board);
    std::size_t i = 0;
    for (auto _ : state) {
        // The counter runs on while the mask wraps it: after point 4095 comes point 0 again.
        const auto& [x, y] = board.points[i++ & 4095];
        benchmark::DoNotOptimize(index.query(plenix::scene::PointWithReach {x, y, kReach}));
    }
    state.SetLabel("height " + std::to_string(index.height()));
}

// The same boxes in one bulk build, as a scene created with its frames present has them.
void OursBulkPointHit(benchmark::State& state)
{
    const Board& board = Board::of(state.range(0));
    const SpatialIndex index = bulk(board);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = board.points[i++ & 4095];
        benchmark::DoNotOptimize(index.query(plenix::scene::PointWithReach {x, y, kReach}));
    }
    state.SetLabel("height " + std::to_string(index.height()));
}

void RtreePointHit(benchmark::State& state)
{
    const Board& board = Board::of(state.range(0));
    const auto tree = reference(board);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = board.points[i++ & 4095];
        // The same reach above each frame, as a segment from the point down by the reach.
        std::vector<BoostValue> hits;
        // A box without width: for a point at y = 100 it spans 100 to 148, so a frame whose top is
        // at 140 is hit. The hits are collected in a fresh vector each time, and that cost is part
        // of the measurement.
        tree.query(bgi::intersects(BoostBox({x, y}, {x, y + kReach})), std::back_inserter(hits));
        benchmark::DoNotOptimize(hits);
    }
}

void OursRectQuery(benchmark::State& state)
{
    const Board& board = Board::of(state.range(0));
    const SpatialIndex index = ours(board);
    std::size_t i = 0;
    std::size_t found = 0;
    std::size_t visited = 0;
    for (auto _ : state) {
        const auto result = index.query(plenix::scene::StrictOverlap {board.views[i++ & 4095]});
        found += result.keys.size();
        visited += result.visited;
        benchmark::DoNotOptimize(result);
    }
    // Both counters are means per query. The distance between them shows how much the search
    // visits beyond what it returns.
    state.counters["frames_per_view"] = double(found) / double(state.iterations());
    state.counters["visited"] = double(visited) / double(state.iterations());
}

// The same views on the bulk-built index, without the counting, for comparison with OursRectQuery.
void OursBulkRectQuery(benchmark::State& state)
{
    const Board& board = Board::of(state.range(0));
    const SpatialIndex index = bulk(board);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.query(plenix::scene::StrictOverlap {board.views[i++ & 4095]}));
}

void RtreeRectQuery(benchmark::State& state)
{
    const Board& board = Board::of(state.range(0));
    const auto tree = reference(board);
    std::size_t i = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const Rect& v = board.views[i++ & 4095];
        std::vector<BoostValue> hits;
        // bgi::intersects also accepts boxes that merely touch the view's edge.
        tree.query(bgi::intersects(BoostBox({v.x, v.y}, {v.x + v.width, v.y + v.height})), std::back_inserter(hits));
        found += hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["frames_per_view"] = double(found) / double(state.iterations());
}

// Moves one frame per iteration, taking the frames in turn and starting again after the last.
void OursIncrementalMove(benchmark::State& state)
{
    const Board& board = Board::of(state.range(0));
    SpatialIndex index = ours(board);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ % board.frames.size();
        // Starts from the board's original box, not the last moved one, so a frame never drifts
        // more than 63 from its place.
        Rect moved = board.frames[k];
        // i has already advanced. With 1000 frames, frame 0 is shifted by 1 at first and by 1001 &
        // 63 = 41 on the next round, so repeated updates bring a new box.
        moved.x += double(i & 63);
        index.update(k + 1, moved);
    }
}

// What growing a board one frame at a time costs, the index's own rebuilds included.
void OursGrowByInsertion(benchmark::State& state)
{
    const Board& board = Board::of(state.range(0));
    // Each iteration builds a whole index and destroys it again; using the size keeps the build
    // from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(ours(board).size());
    // Counts every insertion as an item, so the reported rate is insertions per second.
    state.SetItemsProcessed(state.iterations() * std::int64_t(board.frames.size()));
}

} // namespace

// The query benchmarks use the same three sizes, so their rows compare directly on identical
// boards.
BENCHMARK(OursPointHit)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(OursBulkPointHit)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(RtreePointHit)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(OursRectQuery)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(OursBulkRectQuery)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(RtreeRectQuery)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(OursIncrementalMove)->Arg(1000)->Arg(10000)->Arg(100000);
// Reported in milliseconds, as one iteration covers all insertions of a board and not a single
// query.
BENCHMARK(OursGrowByInsertion)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
