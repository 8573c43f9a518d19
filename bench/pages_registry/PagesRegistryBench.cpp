// Admission, activation and maintenance of a window's page registry holding 10^4 pages, driven
// through the pages_ exports as the bridge drives it: one page opening at a time, every effect
// taken before the next command.
#include "renderer/capi/plenix.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

constexpr std::uint64_t kPages = 10'000;
constexpr std::uint64_t kPlenix = 1;

std::uint64_t drain(PageRegistry* registry)
{
    std::uint64_t taken = 0;
    while (pages_next_effect(registry).kind != PageEffectNone)
        ++taken;
    return taken;
}

// Admits a frame's page in the foreground and brings it to the screen: created, ready, painted.
std::uint64_t admit(PageRegistry* registry, std::uint64_t plenix, std::uint64_t frame, std::uint64_t now)
{
    const PageReservation reserved = pages_admit_frame(registry, plenix, frame, true, now);
    drain(registry);
    pages_event(registry, PageEventCreated, reserved.page, 0, false, now);
    pages_event(registry, PageEventDocumentReady, reserved.page, 0, true, now);
    drain(registry);
    return reserved.page;
}

PageRegistry* filled(std::uint64_t count)
{
    PageRegistry* registry = pages_create();
    for (std::uint64_t frame = 1; frame <= count; ++frame)
        admit(registry, kPlenix, frame, frame);
    return registry;
}

void BM_FillTo10kPages(benchmark::State& state)
{
    for (auto _ : state) {
        PageRegistry* registry = filled(kPages);
        benchmark::DoNotOptimize(registry);
        state.PauseTiming();
        pages_destroy(registry);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPages));
}
BENCHMARK(BM_FillTo10kPages)->Unit(benchmark::kMillisecond);

// One admission into a registry of 10^4 pages (it grows by one page per iteration, so the count
// of iterations is fixed).
void BM_AdmitWith10kPages(benchmark::State& state)
{
    PageRegistry* registry = filled(kPages);
    std::uint64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        benchmark::DoNotOptimize(admit(registry, kPlenix + 1, frame, kPages + frame));
    }
    pages_destroy(registry);
}
BENCHMARK(BM_AdmitWith10kPages)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

// Admission and explicit close of a page, holding the registry at 10^4 pages.
void BM_AdmitAndCloseWith10kPages(benchmark::State& state)
{
    PageRegistry* registry = filled(kPages);
    std::uint64_t frame = 0;
    for (auto _ : state) {
        const std::uint64_t now = kPages + ++frame;
        const std::uint64_t page = admit(registry, kPlenix + 1, frame, now);
        pages_event(registry, PageEventClose, page, 0, true, now);
        drain(registry);
        pages_event(registry, PageEventClosed, page, 0, false, now);
        drain(registry);
    }
    pages_destroy(registry);
}
BENCHMARK(BM_AdmitAndCloseWith10kPages)->Unit(benchmark::kMicrosecond);

// Moving focus to a random one of 10^4 shown pages: Deactivate the old, Activate the new.
void BM_ActivateAmong10kPages(benchmark::State& state)
{
    PageRegistry* registry = filled(kPages);
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> frames(1, kPages);
    std::uint64_t now = kPages;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pages_activate(registry, kPlenix, frames(random), ++now));
        drain(registry);
    }
    pages_destroy(registry);
}
BENCHMARK(BM_ActivateAmong10kPages)->Unit(benchmark::kMicrosecond);

// A whole maintenance pass over 10^4 pages, 32 pages per tick, nothing to freeze or close.
void BM_MaintenancePassOver10kPages(benchmark::State& state)
{
    PageRegistry* registry = filled(kPages);
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        while (pages_tick(registry, kPages + 1, 1'000'000, false, true) == 1)
            ++ticks;
        ++ticks;
    }
    state.counters["ticks_per_pass"] = benchmark::Counter(static_cast<double>(ticks) / state.iterations());
    pages_destroy(registry);
}
BENCHMARK(BM_MaintenancePassOver10kPages)->Unit(benchmark::kMicrosecond);

} // namespace
