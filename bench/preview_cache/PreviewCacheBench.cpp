/*
 * Times the preview cache on a board of 1000 frames whose pictures are all present, and the making
 * of one fixture picture. A recording GPU stands behind the device, so the figures hold CPU work
 * only. The board supplies the GPU objects and the snapshot, the cache is filled by hand before
 * the loop, and each iteration then services it and looks up every frame.
 */
#include "tests/renderer/gpu/fake/RecordingGpu.h"

#include "renderer/gpu/PreviewCache.h"

#include <benchmark/benchmark.h>

namespace {

using namespace plenix::renderer;
namespace gpu = plenix::gpu;

// Members are destroyed in reverse order, so the sampler and layout go before the device, and the
// device before its surface.
struct Board {
    std::shared_ptr<gpu::fake::Recording> recording = std::make_shared<gpu::fake::Recording>();
    std::unique_ptr<gpu::Surface> surface;
    std::unique_ptr<gpu::Device> device;
    std::shared_ptr<gpu::BindGroupLayout> layout;
    std::shared_ptr<gpu::Sampler> sampler;
    plenix::scene::Snapshot snapshot;

    Board()
    {
        auto instance = gpu::fake::makeRecordingInstance(recording);
        surface = std::move(*instance->createSurface(this));
        device = std::move(*(*instance->requestAdapter(*surface))->requestDevice({"bench", {}}));
        layout = device->createBindGroupLayout("layout");
        sampler = device->createSampler({});
        snapshot.plenix = 1;
        snapshot.revision = 1;
        for (std::uint64_t id = 1; id <= 1000; ++id) {
            plenix::scene::FrameSnapshot record;
            record.frame.id = id;
            record.frame.artifact = 10000 + id;
            record.frame.preview = noPreviewToken | id; // pictures the draw made itself
            record.view = {0, 0, 120, 80};
            snapshot.frames.push_back(record);
        }
    }
    PreviewGpu context() { return PreviewGpu {*device, *layout, sampler}; }
};

// A settled board: every frame's preview resident, the snapshot unchanged between draws.
void BM_ServiceSettledBoard(benchmark::State& state)
{
    // The cache works with the board's device and layout, so the board is declared first and
    // outlives it.
    Board board;
    PreviewCache cache(board.context(), PreviewSwitches {});
    std::uint64_t allowance = 0;
    cache.service(&board.snapshot, 256ull << 20, allowance, {}, board.context(), 2);
    for (const auto& record : board.snapshot.frames) {
        const PreviewKey key = sizedKey(1, record.frame, 128);
        auto image = std::make_shared<CachedImage>();
        // A thousand pictures of 65536 bytes come to 62.5 MiB, well below the 256 MiB passed to
        // `service`. The bytes are charged by hand because the pictures bypass the cache's own
        // loading.
        image->bytes = 65536;
        cache.charge(image->bytes);
        cache.insert(key, image);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.service(&board.snapshot, 256ull << 20, allowance, {}, board.context(), 2));
        for (const auto& record : board.snapshot.frames)
            benchmark::DoNotOptimize(cache.image(1, record.frame));
    }
    state.counters["frames"] = 1000;
}
BENCHMARK(BM_ServiceSettledBoard)->Unit(benchmark::kMicrosecond);

void BM_FixturePicture(benchmark::State& state)
{
    const PreviewKey key {1, 10001, 1, 1024, 1024, 640};
    for (auto _ : state)
        benchmark::DoNotOptimize(pixels(key));
    // The size follows the key's last two numbers at four bytes a pixel: 1024 * 640 * 4 = 2621440
    // bytes per picture. Change them together.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 640 * 4);
}
BENCHMARK(BM_FixturePicture)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
