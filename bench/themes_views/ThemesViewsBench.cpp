// One animation frame of a theme change (blend two paint vectors and read their stops), and
// the flattened layers a window renders again on every resize.

#include "app/plenixes/themes/views/ShellSurface.h"
#include "app/plenixes/themes/views/ThemeBackgroundView.h"
#include "app/plenixes/themes/views/ThemePaintVector.h"
#include "app/plenixes/themes/ThemePreference.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string_view>

namespace plenix::themes {
namespace {

// Finds a preset by its exact name and resolves it in the given mode. A name that is not found and
// a preset that does not resolve both end in the exception, so callers always get a usable theme.
ResolvedTheme presetTheme(std::string_view name, ThemeMode mode)
{
    for (const ThemePreset& preset : ThemePreset::all()) {
        if (preset.name != name)
            continue;
        const ThemePreference preference(preset.seed, preset.id, ThemeAppearance::system, preset.background);
        auto theme = ThemeResolver::resolve(preference.input(mode, ThemeContrast::normal, ThemeTransparency::standard));
        // Moves the theme out of the local result, which is not used again.
        if (theme)
            return std::move(*theme);
    }
    throw std::runtime_error("no such preset");
}

void interpolationFrame(benchmark::State& state)
{
    // Both ends are resolved and painted before the loop, since a running animation only blends
    // them.
    const ThemePaintVector from = ThemeBackgroundView::paint(presetTheme("Rich Rose", ThemeMode::light));
    const ThemePaintVector to = ThemeBackgroundView::paint(presetTheme("Rich Sky Gradient", ThemeMode::dark));
    double progress = 0;
    for (auto _ : state) {
        // Computes from + (to - from) * progress: 0 gives `from`, 1 gives `to`, and 0.5 the
        // midpoint. The difference is taken anew because `scale` changes the vector in place.
        ThemePaintVector frame = to - from;
        frame.scale(progress);
        frame += from;
        benchmark::DoNotOptimize(frame.stops());
        // Steps by a sixtieth and starts again after a frame at 1 or just above it, as the rounded
        // sum need not hit 1 exactly.
        progress = progress >= 1 ? 0 : progress + 1.0 / 60;
    }
}
BENCHMARK(interpolationFrame);

void backgroundLayer(benchmark::State& state)
{
    // Must be a gradient preset, because the loop reads `theme.gradient->angle` without a check.
    const ResolvedTheme theme = presetTheme("Rich Sky Gradient", ThemeMode::light);
    const ThemePaintVector paint = ThemeBackgroundView::paint(theme);
    for (auto _ : state)
        benchmark::DoNotOptimize(ThemeBackgroundView::render(theme.gradient->angle, paint, QSizeF(1440, 900), 2));
}
BENCHMARK(backgroundLayer)->Unit(benchmark::kMillisecond);

void shellLayer(benchmark::State& state)
{
    // The first argument picks the mode, 0 for light, and the second the pixel ratio, so the
    // product below makes four runs.
    const ResolvedTheme theme = presetTheme("Rich Sky Gradient", state.range(0) ? ThemeMode::dark : ThemeMode::light);
    const qreal ratio = static_cast<qreal>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(ShellSurface::render(theme, QSizeF(1440, 900), ratio));
}
// Light (with the soft-light rim) and dark, at one and two pixels per point.
BENCHMARK(shellLayer)->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace plenix::themes
