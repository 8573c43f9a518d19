#pragma once

// The window shell under the chrome: how opaque it is, what backs it and its rims.

#include "app/plenixes/themes/Theme.h"

namespace plenix::themes {

struct ThemeShellSurface {
    double opacity = 1;
    ThemeColor backing;
    ThemeColor rimStrong;
    ThemeColor rimSoft;
    // Whether the shell view adds its soft-light rim.
    bool addsSoftLightRim = false;

    // `base` is the shell palette's background colour.
    static ThemeShellSurface make(const ThemeInput& input, const ThemeColor& base);

    friend bool operator==(const ThemeShellSurface&, const ThemeShellSurface&) = default;
};

} // namespace plenix::themes
