// The theme engine's hot paths: gamut mapping (each resolution maps hundreds of colours),
// gradient construction, preset matching and the decoding of a stored theme.

#include "app/plenixes/themes/ThemeGradient.h"
#include "app/plenixes/themes/ThemePreference.h"
#include "app/plenixes/themes/ThemePreset.h"

#include <benchmark/benchmark.h>

#include <string_view>

using namespace plenix::themes;

namespace {

// The seed is made before the loop, so only the mapping is timed. Its second component is 0.05,
// against 0.4 in `mapOutOfGamut`.
void mapInGamut(benchmark::State& state)
{
    const ThemeSeed seed = ThemeSeed::create(0.7, 0.05, 200).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(ColorMath::map(seed));
}
BENCHMARK(mapInGamut);

void mapOutOfGamut(benchmark::State& state)
{
    // `value()` throws if the seed is refused, so a bad constant cannot go on to be measured.
    const ThemeSeed seed = ThemeSeed::create(0.6, 0.4, 150).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(ColorMath::map(seed));
}
BENCHMARK(mapOutOfGamut);

void gradientFromShell(benchmark::State& state)
{
    // A seed whose gradient needs several splits (ten stops).
    const ThemeSeed seed = ThemeSeed::create(0.7, 0.2, 240).value();
    // The result is handed to `DoNotOptimize` because nothing else reads it, and an unused
    // gradient could be dropped from the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(ThemeGradient::make(seed));
}
BENCHMARK(gradientFromShell);

void presetMatching(benchmark::State& state)
{
    // The input comes from the default preference, so the time is for that one input and not an
    // average over the presets.
    const ThemeInput input = ThemePreset::defaultPlenixPreference().input(ThemeMode::dark, ThemeContrast::normal,
        ThemeTransparency::standard);
    for (auto _ : state)
        benchmark::DoNotOptimize(ThemePreset::matching(input));
}
BENCHMARK(presetMatching);

void decodeStoredTheme(benchmark::State& state)
{
    // Encoding the payload here gives `decode` the current stored form without a fixture to keep
    // in step with the format.
    const auto payload = encodeThemePayload(ThemePreset::defaultPlenixPreference()).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(StoredThemePreference::decode(payload));
}
BENCHMARK(decodeStoredTheme);

void encodeStoredTheme(benchmark::State& state)
{
    const ThemePreference& preference = ThemePreset::defaultPlenixPreference();
    // Each iteration encodes from the preference again, so making the payload is part of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeThemePayload(preference));
}
BENCHMARK(encodeStoredTheme);

} // namespace
