/*
 * Times calls on the renderer's CPU side, with a recording GPU instance from the tests in place of
 * a device. Extent fitting runs on its own; the other benchmarks get a handle from makeRenderer,
 * bring its state into shape before the loop and destroy it afterwards. Setup goes partly through
 * the C interface and partly straight into the locked state.
 */
#include "tests/renderer/gpu/fake/RecordingGpu.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Presentation.h"
#include "renderer/gpu/Renderer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace plenix::renderer;

bool observe(void*, void*, uint8_t*)
{
    return true;
}

// Returns null when creation fails. Otherwise the renderer moves into the handle, which the caller
// has to end with plenix_destroy.
PlenixRenderer* makeRenderer()
{
    char* layer = const_cast<char*>("bench");
    auto recording = std::make_shared<plenix::gpu::fake::Recording>();
    auto renderer = Renderer::create(plenix::gpu::fake::makeRecordingInstance(recording), layer, observe, nullptr,
        plenix::renderer::RendererSwitches::read());
    return renderer ? toHandle(std::move(*renderer)) : nullptr;
}

// A budget that forces the bisection to run its full course.
void BM_ExtentFitWithinBudget(benchmark::State& state)
{
    // Room for three drawables of about 5.1 million pixels, while the loop asks for 144 million.
    const std::uint64_t budget = 3 * Extent::drawableBytes(3001, 1700);
    std::uint32_t width = 16000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Extent::fit(width, 9000, 16384, budget));
        // Alternating the width keeps the input changing, so one computed result can't serve every
        // iteration.
        width = width == 16000 ? 15999 : 16000;
    }
}
BENCHMARK(BM_ExtentFitWithinBudget);

void BM_Statistics(benchmark::State& state)
{
    PlenixRenderer* renderer = makeRenderer();
    {
        // The inner block releases the lock before the timed calls begin.
        auto locked = fromHandle(renderer)->lockState();
        for (std::size_t slot = 0; slot < surfaceSlotCount; ++slot)
            locked->slots[slot] = SurfaceSlot {true, slot + 1};
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(plenix_statistics(renderer));
    plenix_destroy(renderer);
}
BENCHMARK(BM_Statistics);

// One grab of a page taken in: configuration check, sequence and size rules, a lease of an
// idle storage texture and its publication, for eight pages with slots.
void BM_PaintIntake(benchmark::State& state)
{
    PlenixRenderer* renderer = makeRenderer();
    Renderer* object = fromHandle(renderer);
    PlenixConfiguration configuration {};
    configuration.page_pixels[0] = 1280;
    configuration.page_pixels[1] = 800;
    configuration.backing_scale = 2;
    configuration.viewport_generation = 1;
    for (std::uint64_t page = 1; page <= surfaceSlotCount; ++page) {
        plenix_configure_page(renderer, page, &configuration, false);
        plenix_promote_surface(renderer, page);
    }
    {
        auto locked = object->lockState();
        // Every image matches the paint below in size, at 4 bytes per pixel: 1280 * 800 * 4 =
        // 4,096,000.
        for (auto& image : locked->images)
            image = StorageImage {1280, 800, 1, 1280 * 800 * 4, nullptr};
    }
    PlenixPagePaint paint {1280, 800, 1280, 800, 0, 1, 1, {}};
    std::uint64_t page = 1;
    for (auto _ : state) {
        // One sequence serves all pages, so each page sees it rise by surfaceSlotCount between its
        // turns.
        ++paint.sequence;
        PlenixPageAcquired acquired {};
        // Finishing hands the lease back in the same iteration, so leases don't pile up over the
        // run.
        if (plenix_acquire_page(renderer, page, false, &paint, &acquired))
            benchmark::DoNotOptimize(plenix_finish(renderer, acquired.lease, true));
        // Cycles through 1 to surfaceSlotCount; with eight slots, page 8 is followed by 1.
        page = page % surfaceSlotCount + 1;
    }
    state.counters["copied"] = static_cast<double>(plenix_statistics(renderer).copied);
    plenix_destroy(renderer);
}
BENCHMARK(BM_PaintIntake);

void BM_IdleNeedsService(benchmark::State& state)
{
    PlenixRenderer* renderer = makeRenderer();
    for (auto _ : state)
        benchmark::DoNotOptimize(plenix_needs_service(renderer));
    plenix_destroy(renderer);
}
BENCHMARK(BM_IdleNeedsService);

} // namespace
