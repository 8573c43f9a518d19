// The snapshot a scene publication takes and the displayed scene made from it, for a view of about
// 1,000 frames on a board of 10,000 page frames in a 100 × 100 grid, each connected to its left
// neighbour. A view of 40 × 25 grid cells holds 1,000 frames.
#include "renderer/capi/DisplayedScene.h"
#include "renderer/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using plenix::scene::Frame;
using plenix::scene::FrameKind;
using plenix::scene::Scene;
using plenix::scene::Snapshot;

constexpr std::size_t kColumns = 100;
constexpr double kCellWidth = 500;
constexpr double kCellHeight = 400;
constexpr double kScale = 0.1;
// 40 × 25 cells in view points at that scale.
constexpr double kViewWidth = 40 * kCellWidth * kScale;
constexpr double kViewHeight = 25 * kCellHeight * kScale;

Scene board(bool connected)
{
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < kColumns * kColumns; ++i) {
        Frame frame;
        frame.id = i + 1;
        frame.stacking = i + 1;
        frame.kind = FrameKind::Webpage;
        frame.header_height = 36;
        frame.bounds = {double(i % kColumns) * kCellWidth, double(i / kColumns) * kCellHeight, 400, 300};
        frames.push_back(frame);
    }
    Scene scene = *Scene::create(1, std::move(frames));
    if (connected) {
        for (std::size_t i = 0; i < kColumns * kColumns; ++i) {
            if (i % kColumns != 0)
                (void)scene.connect(i, i + 1, 0);
        }
        while (scene.prepare_connectors()) { }
    }
    // Well inside the board, so the view is full on every side.
    (void)scene.restore_camera({20 * kCellWidth + 1, 30 * kCellHeight + 1, kScale});
    return scene;
}

void SnapshotAndDisplayedScene(benchmark::State& state)
{
    const Scene scene = board(state.range(0) != 0);
    std::size_t frames = 0;
    std::size_t connectors = 0;
    for (auto _ : state) {
        auto snapshot = std::make_shared<const Snapshot>(scene.snapshot(kViewWidth, kViewHeight));
        frames = snapshot->frames.size();
        connectors = snapshot->connectors.size();
        PlenixDisplayedScene* displayed = PlenixDisplayedScene::create(std::move(snapshot));
        benchmark::DoNotOptimize(displayed);
        displayed->release();
    }
    state.counters["frames"] = double(frames);
    state.counters["connectors"] = double(connectors);
}
BENCHMARK(SnapshotAndDisplayedScene)->Arg(0)->Arg(1)->ArgName("connected")->Unit(benchmark::kMicrosecond);

void FramesOnly(benchmark::State& state)
{
    const Scene scene = board(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.collect_frame_snapshot(kViewWidth, kViewHeight));
}
BENCHMARK(FramesOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
