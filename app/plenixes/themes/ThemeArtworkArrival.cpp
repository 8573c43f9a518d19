/*
 * Derives four translucent display colours from one accent: each keeps the accent's hue, takes a
 * fixed lightness for the mode and requests a share of the accent's chroma.
 */
#include "app/plenixes/themes/ThemeArtworkArrival.h"

#include "app/plenixes/themes/ThemePaletteSupport.h"

namespace plenix::themes {

using namespace palette;

ThemeArtworkArrival ThemeArtworkArrival::make(const ThemeInput& input, const ThemeColor& accent)
{
    const double c = accent.oklch.chroma();
    const double h = accent.oklch.hue();
    const bool increased = isIncreased(input);
    // With an accent chroma of 0.2 in dark mode, `light` asks for chroma 0.06, `spark` for 0.15
    // and `halo` for the full 0.2.
    const auto paint = [&](double lightness, double chroma, double alpha) {
        return withAlpha(colour(lightness, chroma, h).display, alpha);
    };
    if (isDark(input)) {
        return ThemeArtworkArrival {
            .light = paint(0.96, 0.3 * c, 0.98),
            .spark = paint(increased ? 0.90 : 0.84, 0.75 * c, 0.98),
            .halo = paint(0.84, c, 0.25),
            .contrast = paint(0.38, 0.7 * c, increased ? 0.92 : 0.52),
        };
    }
    // Increased contrast darkens `spark` here, 0.63 to 0.59, but lightens it in dark mode.
    return ThemeArtworkArrival {
        .light = paint(0.94, 0.3 * c, 0.98),
        .spark = paint(increased ? 0.59 : 0.63, c, 0.98),
        .halo = paint(0.72, c, 0.38),
        .contrast = paint(increased ? 0.40 : 0.46, 0.7 * c, increased ? 0.92 : 0.78),
    };
}

} // namespace plenix::themes
