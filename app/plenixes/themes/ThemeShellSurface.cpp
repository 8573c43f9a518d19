/*
 * Derives the shell's opacity, backing and rims from the mode and transparency setting; the base
 * colour matters only in dark mode.
 */
#include "app/plenixes/themes/ThemeShellSurface.h"

#include "app/plenixes/themes/ThemePaletteSupport.h"

#include <algorithm>

namespace plenix::themes {

using namespace palette;

ThemeShellSurface ThemeShellSurface::make(const ThemeInput& input, const ThemeColor& base)
{
    const bool dark = isDark(input);
    // Dark rims keep the base's hue with chroma capped at 0.012; both rims share this colour and
    // differ in alpha.
    const ThemeColor rim =
        dark ? colour(0.86, std::min(base.oklch.chroma(), 0.012), base.oklch.hue()) : colour(1, 0, 0);
    return ThemeShellSurface {
        .opacity = input.transparency == ThemeTransparency::reduced ? 1.0 : 245.0 / 255,
        .backing = dark ? colour(0, 0, 0) : colour(1, 0, 0),
        .rimStrong = withAlpha(rim, dark ? 0.16 : 82.0 / 255),
        .rimSoft = withAlpha(rim, dark ? 0.06 : 26.0 / 255),
        .addsSoftLightRim = !dark,
    };
}

} // namespace plenix::themes
