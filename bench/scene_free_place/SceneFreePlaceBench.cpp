// Creating frames at a free place on boards of 10^2 to 10^4 frames: a new tab in the middle of the
// view and a page beside an anchor. Each iteration creates one frame and removes it again outside
// the timed part, so every iteration searches the same board.
#include "renderer/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using plenix::scene::Frame;
using plenix::scene::FrameKind;
using plenix::scene::Rect;
using plenix::scene::Scene;

constexpr Rect kView {0, 0, 1600, 1000};

enum class Layout {
    // Page-sized frames scattered over a board that grows with their number: free places are near.
    scattered,
    // Frames tiled edge to edge around the view: all 32 candidates are taken.
    tiled,
};

Scene board(std::size_t count, Layout layout)
{
    std::mt19937_64 random(count);
    const double side = std::sqrt(double(count)) * 1600;
    std::uniform_real_distribution<double> position(-side / 2, side / 2);
    std::uniform_real_distribution<double> width(320, 1600);
    std::uniform_real_distribution<double> height(200, 1000);
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(double(count))));
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        Frame frame;
        frame.id = i + 1;
        frame.stacking = i + 1;
        frame.kind = FrameKind::Webpage;
        frame.header_height = 88;
        if (layout == Layout::scattered) {
            frame.bounds = {position(random), position(random), width(random), height(random)};
        } else {
            const double x = double(i % columns) - double(columns) / 2;
            const double y = double(i / columns) - double(columns) / 2;
            frame.bounds = {x * 1200, y * 900, 1200, 900};
        }
        frames.push_back(frame);
    }
    Scene scene = *Scene::create(1, std::move(frames));
    scene.reserve_frame_ids(count, count);
    return scene;
}

void report(benchmark::State& state, std::uint64_t steps, std::uint64_t placed)
{
    state.counters["index_visits"] = double(steps);
    state.counters["placed_share"] = benchmark::Counter(double(placed), benchmark::Counter::kAvgIterations);
}

void BM_Insert(benchmark::State& state, Layout layout)
{
    Scene scene = board(std::size_t(state.range(0)), layout);
    std::uint64_t steps = 0;
    std::uint64_t placed = 0;
    for (auto _ : state) {
        const auto id = scene.create_frame(false, kView, true, 88, 1200, 800, 0);
        benchmark::DoNotOptimize(id);
        state.PauseTiming();
        steps = scene.placement_steps();
        // (240, 98) is the fallback: the centred start (200, 58) moved by 40 each way.
        const Rect shown = scene.find(*id)->bounds;
        placed += shown.x == 240 && shown.y == 98 ? 0 : 1;
        (void)scene.remove(*id);
        (void)scene.restore_camera({0, 0, 1});
        state.ResumeTiming();
    }
    report(state, steps, placed);
}

void BM_Adjacent(benchmark::State& state, Layout layout)
{
    Scene scene = board(std::size_t(state.range(0)), layout);
    // The frame nearest the board's middle, where its neighbours are.
    std::uint64_t anchor = 1;
    double nearest = INFINITY;
    scene.frames().for_each([&](std::uint64_t id, const Frame& frame) {
        const double distance = std::hypot(frame.bounds.x, frame.bounds.y);
        if (distance < nearest) {
            nearest = distance;
            anchor = id;
        }
    });
    std::uint64_t steps = 0;
    std::uint64_t placed = 0;
    for (auto _ : state) {
        const auto id = scene.place_webpage(anchor, kView, false, 88, 1200, 800, 40);
        benchmark::DoNotOptimize(id);
        state.PauseTiming();
        steps = scene.placement_steps();
        if (id) {
            ++placed;
            (void)scene.remove(*id);
        }
        state.ResumeTiming();
    }
    report(state, steps, placed);
}

} // namespace

BENCHMARK_CAPTURE(BM_Insert, scattered, Layout::scattered)->RangeMultiplier(10)->Range(100, 10000);
BENCHMARK_CAPTURE(BM_Insert, tiled, Layout::tiled)->RangeMultiplier(10)->Range(100, 10000);
BENCHMARK_CAPTURE(BM_Adjacent, scattered, Layout::scattered)->RangeMultiplier(10)->Range(100, 10000);
BENCHMARK_CAPTURE(BM_Adjacent, tiled, Layout::tiled)->RangeMultiplier(10)->Range(100, 10000);
