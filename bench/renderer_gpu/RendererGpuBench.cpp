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

PlenixRenderer* makeRenderer()
{
    char* layer = const_cast<char*>("bench");
    auto recording = std::make_shared<plenix::gpu::fake::Recording>();
    auto renderer = Renderer::create(plenix::gpu::fake::makeRecordingInstance(recording), layer, observe, nullptr);
    return renderer ? toHandle(std::move(*renderer)) : nullptr;
}

// A budget that forces the bisection to run its full course.
void BM_ExtentFitWithinBudget(benchmark::State& state)
{
    const std::uint64_t budget = 3 * Extent::drawableBytes(3001, 1700);
    std::uint32_t width = 16000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Extent::fit(width, 9000, 16384, budget));
        width = width == 16000 ? 15999 : 16000;
    }
}
BENCHMARK(BM_ExtentFitWithinBudget);

void BM_Statistics(benchmark::State& state)
{
    PlenixRenderer* renderer = makeRenderer();
    {
        auto locked = fromHandle(renderer)->lockState();
        for (std::size_t slot = 0; slot < 9; ++slot)
            locked->slot_pages[slot] = slot + 1;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(plenix_statistics(renderer));
    plenix_destroy(renderer);
}
BENCHMARK(BM_Statistics);

void BM_IdleNeedsService(benchmark::State& state)
{
    PlenixRenderer* renderer = makeRenderer();
    for (auto _ : state)
        benchmark::DoNotOptimize(plenix_needs_service(renderer));
    plenix_destroy(renderer);
}
BENCHMARK(BM_IdleNeedsService);

} // namespace
