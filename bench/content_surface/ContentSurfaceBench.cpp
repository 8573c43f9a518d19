// One window-sized paint of the content surface: what a theme animation costs on each frame, when
// the surface redraws with the next paint vector (base, vertical wash, three radial washes, rim
// and shadows) and keeps nothing from the frame before.

#include "app/uikit/ContentSurface.h"

#include "app/plenixes/themes/ThemePreference.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string_view>

namespace plenix::uikit {
namespace {

themes::ResolvedTheme presetTheme(std::string_view name, themes::ThemeMode mode)
{
    for (const themes::ThemePreset& preset : themes::ThemePreset::all()) {
        if (preset.name != name)
            continue;
        const themes::ThemePreference preference(preset.seed, preset.id, themes::ThemeAppearance::system,
            preset.background);
        auto theme = themes::ThemeResolver::resolve(
            preference.input(mode, themes::ThemeContrast::normal, themes::ThemeTransparency::standard));
        if (theme)
            return std::move(*theme);
    }
    throw std::runtime_error("no such preset");
}

themes::ThemePaintVector paintOf(const themes::ResolvedTheme& theme)
{
    return themes::ThemePaintVector(theme.contentSurface.base.display, theme.contentSurface.washStops);
}

// A frame of an animation from a light theme to a dark one: the blended vector, then the paint
// of a 1424 × 884-point sheet (a 1440 × 900 window less the shell's inset) at the ratio given.
void themeAnimationFrame(benchmark::State& state)
{
    const themes::ResolvedTheme from = presetTheme("Rich Rose", themes::ThemeMode::light);
    const themes::ResolvedTheme to = presetTheme("Rich Sky Gradient", themes::ThemeMode::dark);
    const themes::ThemePaintVector start = paintOf(from), end = paintOf(to);
    const qreal ratio = static_cast<qreal>(state.range(0));
    const QRectF sheet(8, 8, 1424, 884);
    QImage image = themes::surface::clearLayer(QSizeF(1440, 900), ratio);
    double progress = 0;
    for (auto _ : state) {
        themes::ThemePaintVector frame = end - start;
        frame.scale(progress);
        frame += start;
        image.fill(Qt::transparent);
        ContentSurface {to.contentSurface, std::move(frame)}.paint(image, sheet);
        benchmark::DoNotOptimize(image.constBits());
        progress = progress >= 1 ? 0 : progress + 1.0 / 60;
    }
}
BENCHMARK(themeAnimationFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace plenix::uikit
