#pragma once

// Colour rules shared by the component palettes; private to the theme engine.

#include "app/plenixes/themes/Theme.h"

namespace plenix::themes::palette {

// The colour (L, C, h): a seed the caller knows to be valid, gamut-mapped, opaque.
inline ThemeColor colour(double lightness, double chroma, double hue)
{
    return ThemeColor::make(ThemeSeed::create(lightness, chroma, hue).value());
}

inline ThemeColor withAlpha(ThemeColor color, double alpha)
{
    color.display.alpha = alpha;
    return color;
}

inline SRGB withAlpha(SRGB color, double alpha)
{
    color.alpha = alpha;
    return color;
}

inline bool isDark(const ThemeInput& input)
{
    return input.mode == ThemeMode::dark;
}

inline bool isIncreased(const ThemeInput& input)
{
    return input.contrast == ThemeContrast::increased;
}

// Every pair the palettes ask for has an entry; only border/faint has none.
inline SRGB scale(const ThemeFoundations& foundations, ThemeScaleFamily family, ThemeEmphasis emphasis)
{
    return foundations.color(family, emphasis).value().display;
}

inline double scaleAlpha(const ThemeFoundations& foundations, ThemeScaleFamily family, ThemeEmphasis emphasis)
{
    return scale(foundations, family, emphasis).alpha;
}

// The neutral that reads on the mode's surfaces: dark on light, light on dark.
inline SRGB ink(const ThemeInput& input, const ThemeFoundations& foundations)
{
    return withAlpha(isDark(input) ? foundations.neutralLight.display : foundations.neutralDark.display, 1);
}

inline SRGB ink(const ThemeInput& input, const ThemeFoundations& foundations, ThemeScaleFamily family,
    ThemeEmphasis emphasis)
{
    return withAlpha(ink(input, foundations), scaleAlpha(foundations, family, emphasis));
}

// The emphasis that increased contrast asks for, else the ordinary one.
inline ThemeEmphasis byContrast(const ThemeInput& input, ThemeEmphasis increased, ThemeEmphasis normal)
{
    return isIncreased(input) ? increased : normal;
}

inline const SRGB& tone(const ThemeFoundations& foundations, std::size_t index)
{
    return foundations.tones.at(index).display;
}

} // namespace plenix::themes::palette
