// One theme resolution: what a theme switch costs before the window can repaint. Both
// palettes, the foundations, every component palette and, for gradient themes, the gradient.

#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <benchmark/benchmark.h>

using namespace plenix::themes;

namespace {

ThemeInput presetInput(ThemeMode mode, ThemeContrast contrast)
{
    const ThemePreference& preference = ThemePreset::defaultPlenixPreference();
    const ThemePreset* preset = nullptr;
    for (const ThemePreset& candidate : ThemePreset::all()) {
        if (candidate.id == preference.preset)
            preset = &candidate;
    }
    const ThemePreset& chosen = preset ? *preset : ThemePreset::all().front();
    return ThemeInput(chosen.seed, mode, contrast, ThemeTransparency::standard, chosen.background,
        ThemeResolver::recipeVersion, chosen.id);
}

void resolveDefaultPreset(benchmark::State& state)
{
    const ThemeInput input = presetInput(static_cast<ThemeMode>(state.range(0)), ThemeContrast::normal);
    for (auto _ : state)
        benchmark::DoNotOptimize(ThemeResolver::resolve(input));
}
BENCHMARK(resolveDefaultPreset)->Arg(0)->Arg(1)->ArgName("dark")->Unit(benchmark::kMicrosecond);

// A free seed with a made gradient and increased contrast: the most searching and sampling.
void resolveGradientSeed(benchmark::State& state)
{
    const ThemeInput input(ThemeSeed::create(0.6, 0.25, 210).value(), static_cast<ThemeMode>(state.range(0)),
        ThemeContrast::increased, ThemeTransparency::standard, ThemeBackground::gradient, ThemeResolver::recipeVersion,
        std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(ThemeResolver::resolve(input));
}
BENCHMARK(resolveGradientSeed)->Arg(0)->Arg(1)->ArgName("dark")->Unit(benchmark::kMicrosecond);

// Every preset in both modes, as a sweep through the selector would resolve them.
void resolveEveryPreset(benchmark::State& state)
{
    std::vector<ThemeInput> inputs;
    for (const ThemePreset& preset : ThemePreset::all()) {
        for (const ThemeMode mode : allCases<ThemeMode>())
            inputs.emplace_back(preset.seed, mode, ThemeContrast::normal, ThemeTransparency::standard,
                preset.background, ThemeResolver::recipeVersion, preset.id);
    }
    for (auto _ : state) {
        for (const ThemeInput& input : inputs)
            benchmark::DoNotOptimize(ThemeResolver::resolve(input));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}
BENCHMARK(resolveEveryPreset)->Unit(benchmark::kMillisecond);

} // namespace
