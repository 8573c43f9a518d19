// The picker searches the catalogue on every keystroke, on the main thread: one search of a
// short query must stay under 1 ms. Also the one-time build that a regular window runs off
// the main thread (measured in a fresh process by its first iteration only).

#include "app/plenixes/emoji/EmojiCatalog.h"

#include <benchmark/benchmark.h>

#include <chrono>

using plenix::emoji::EmojiCatalog;

namespace {

void searchShortQuery(benchmark::State& state, const char* query)
{
    EmojiCatalog::prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(EmojiCatalog::search(query));
}

// One letter matches most of the catalogue, the widest result a keystroke builds; "face" is
// a typical word; "flag wales" has two terms; "zzz" matches nothing.
BENCHMARK_CAPTURE(searchShortQuery, oneLetter, "a")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchShortQuery, face, "face")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchShortQuery, twoTerms, "flag wales")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchShortQuery, accented, "Réunion")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchShortQuery, noMatch, "zzz")->Unit(benchmark::kMicrosecond);

void prepareOnce(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        EmojiCatalog::prepare();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
// Only the first call builds; one iteration in its own run shows the build.
BENCHMARK(prepareOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
