/*
 * Measures installs into the favicon cache under ever new addresses, and lookups in a cache filled
 * beforehand. The install benchmarks reuse one raster, so building it isn't timed, and report what
 * the cache holds at the end.
 */
#include "app/library/session/SavedFaviconCache.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace plenix::library;

// The data is two bytes for the sides, then four bytes per pixel: side 16 gives 2 + 16 * 16 * 4 =
// 1026 bytes. The result is dereferenced unchecked, so the data must be valid.
FaviconRaster icon(std::uint8_t fill, std::uint8_t side)
{
    std::vector<std::uint8_t> data(2 + std::size_t(side) * side * 4, fill);
    data[0] = side;
    data[1] = side;
    return *FaviconRaster::create(std::move(data));
}

// Installs of 128 × 128 icons for ever new addresses: every install past the fiftieth evicts.
void installFullSizeIcons(benchmark::State& state)
{
    SavedFaviconCache cache;
    const auto raster = icon(9, 128);
    std::size_t next = 0, peak = 0;
    for (auto _ : state) {
        // The number in the address never repeats, so no install replaces an earlier entry.
        cache.install(raster, BookmarkIconUpdate::usePage(), "https://site" + std::to_string(next++) + ".test/");
        // Sampled after every install, because the final size alone would hide a higher value on
        // the way.
        peak = std::max(peak, cache.decodedBytes());
    }
    state.counters["peak_decoded_bytes"] = double(peak);
    state.counters["budget_bytes"] = double(SavedFaviconCache::decodedBudget);
    state.counters["entries"] = double(cache.count());
}
BENCHMARK(installFullSizeIcons);

// Installs of 16 × 16 icons: the 256-address ring is the bound.
void installSmallIcons(benchmark::State& state)
{
    SavedFaviconCache cache;
    const auto raster = icon(9, 16);
    std::size_t next = 0;
    for (auto _ : state)
        cache.install(raster, BookmarkIconUpdate::preserve(), "https://site" + std::to_string(next++) + ".test/");
    state.counters["entries"] = double(cache.count());
    state.counters["decoded_bytes"] = double(cache.decodedBytes());
}
BENCHMARK(installSmallIcons);

// A view's read of a cached icon.
void readCachedIcon(benchmark::State& state)
{
    SavedFaviconCache cache;
    for (std::size_t index = 0; index < 256; ++index)
        cache.install(icon(9, 32), BookmarkIconUpdate::usePage(), "https://site" + std::to_string(index) + ".test/");
    // One of the 256 addresses installed above, built once so that the loop times only the lookup.
    const std::string address = "https://site100.test/";
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.favicon(address));
}
BENCHMARK(readCachedIcon);

} // namespace

BENCHMARK_MAIN();
