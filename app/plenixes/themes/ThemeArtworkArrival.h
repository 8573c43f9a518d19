#pragma once

// The colours of the arrival animation of content artwork, drawn from the shell accent.

#include "app/plenixes/themes/Theme.h"

namespace plenix::themes {

struct ThemeArtworkArrival {
    SRGB light;
    SRGB spark;
    SRGB halo;
    SRGB contrast;

    // `accent` is the shell palette's accent colour.
    static ThemeArtworkArrival make(const ThemeInput& input, const ThemeColor& accent);

    friend bool operator==(const ThemeArtworkArrival&, const ThemeArtworkArrival&) = default;
};

} // namespace plenix::themes
