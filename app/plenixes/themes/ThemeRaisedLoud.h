#pragma once

// Loud raised surfaces: a top-to-bottom gradient with a selection, destination text and
// section headings laid on it.

#include "app/plenixes/themes/Theme.h"

namespace plenix::themes {

struct ThemeRaisedLoud {
    SRGB top;
    SRGB bottom;
    SRGB selection;
    SRGB destinationText;
    SRGB sectionHeading;

    static ThemeRaisedLoud make(const ThemeInput& input, const ThemeFoundations& foundations,
        const ThemePalette& shell);

    // The hue correction light-mode neutrals need to look neutral; the result may leave
    // 0…360 and is normalised by whoever makes a seed of it.
    static double lightNeutralHue(double hue);

    friend bool operator==(const ThemeRaisedLoud&, const ThemeRaisedLoud&) = default;
};

} // namespace plenix::themes
