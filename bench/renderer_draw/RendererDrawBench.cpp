// CPU time of one full draw (upkeep, composition, encoding, submission and presentation) of a
// board whose frames are all visible, after their previews have settled. Run under a display:
// `xvfb-run -a bench_renderer_draw`.
#include "tests/renderer/gpu/GlTestContext.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using plenix::gpu::testing::GlTestContext;

constexpr std::uint32_t viewWidth = 1600;
constexpr std::uint32_t viewHeight = 1000;

bool observeAll(void*, void*, uint8_t*)
{
    return true;
}

void FullDraw(benchmark::State& state)
{
    std::string error;
    GlTestContext* context = GlTestContext::shared(error);
    if (context == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto device = context->makeDevice(error);
    auto host = device->createTexture("host", {viewWidth, viewHeight}, plenix::gpu::TextureFormat::Bgra8Unorm);
    PlenixGlLayer layer = context->layer(context->framebufferOf(*host), viewWidth, viewHeight);
    PlenixRenderer* renderer = plenix_create(&layer, observeAll, nullptr);
    double clock = 0;
    plenix::renderer::fromHandle(renderer)->setClock([&clock] { return clock; });

    const auto frames = static_cast<std::uint32_t>(state.range(0));
    PlenixScene* scene = plenix_scene_create(frames, false, 0, 1);
    // The grid is 25 frames of 900 units wide and 700 units per row: zoom out until all show.
    const double columns = std::min<double>(frames, 25);
    const double rows = std::ceil(frames / 25.0);
    const double zoom = std::max(0.02, std::min(viewWidth / (columns * 900 + 80), viewHeight / (rows * 700 + 80)));
    plenix_scene_restore_camera(scene, 0, 0, zoom);
    PlenixConfiguration configuration{};
    configuration.drawable_pixels[0] = viewWidth;
    configuration.drawable_pixels[1] = viewHeight;
    configuration.backing_scale = 1;
    configuration.connector_width = 2;
    configuration.connector_arrow = 8;
    plenix_scene_submit(renderer, scene, &configuration);
    for (int i = 0; i < 200000 && plenix_needs_service(renderer); ++i) {
        plenix_draw(renderer);
        clock += 1.0 / 120;
    }

    for (auto _ : state) {
        plenix_scene_submit(renderer, scene, &configuration);
        if (!plenix_draw(renderer))
            state.SkipWithError("draw failed");
        clock += 1.0 / 120;
    }
    const PlenixStatistics statistics = plenix_statistics(renderer);
    state.counters["resident_previews"] = static_cast<double>(statistics.resident_previews);
    state.counters["rendered"] = static_cast<double>(statistics.rendered);
    plenix_shutdown(renderer);
    plenix_destroy(renderer);
    plenix_scene_destroy(scene);
}
BENCHMARK(FullDraw)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
