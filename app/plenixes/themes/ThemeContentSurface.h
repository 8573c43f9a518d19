#pragma once

// The content surface inside the shell and the surfaces drawn from it: dialogs, tooltips
// and download rows. Views take these colours as they are and never mix their own.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeGradient.h"

#include <vector>

namespace plenix::themes {

struct ThemeContentSurface {
    ThemeColor base;
    ThemeColor wash;
    // The base colour nearly clear: where the wash fades to.
    ThemeColor fade;
    ThemeColor rimStrong;
    ThemeColor rimSoft;
    ThemeColor shadowSoft;
    ThemeColor shadowMid;
    ThemeColor shadowTight;
    // From `wash` at 0 to `fade` at 1, dense enough that a premultiplied linear fill stays
    // within a quarter of an 8-bit step of the premultiplied OKLab blend.
    std::vector<ThemeGradient::Stop> washStops;
    double maximumSampledChannelError = 0;

    // Fails with `gradientLimit` when the wash needs more than 64 stops or 512 samples.
    static ThemeResult<ThemeContentSurface> make(const ThemeInput& input);

    friend bool operator==(const ThemeContentSurface&, const ThemeContentSurface&) = default;
};

struct ThemeDialog {
    SRGB background;
    SRGB gradientTop;
    SRGB gradientBottom;
    SRGB border;
    SRGB title;
    SRGB description;

    static ThemeDialog make(const ThemeInput& input, const ThemeFoundations& foundations,
        const ThemeContentSurface& surface, const ThemePalette& content);

    friend bool operator==(const ThemeDialog&, const ThemeDialog&) = default;
};

struct ThemeTooltip {
    SRGB background;
    SRGB gradientTop;
    SRGB gradientBottom;
    SRGB text;
    SRGB border;
    SRGB shadow;
    SRGB tightShadow;

    static ThemeTooltip make(const ThemeInput& input, const ThemeFoundations& foundations,
        const ThemeContentSurface& surface);

    friend bool operator==(const ThemeTooltip&, const ThemeTooltip&) = default;
};

struct ThemeDownloadRow {
    SRGB groupText;
    SRGB progressFill;
    SRGB tileBase;
    SRGB tileShadow;
    SRGB tileHighlight;
    SRGB tileEdge;
    SRGB tileInk;

    static ThemeDownloadRow make(const ThemeInput& input, const ThemeFoundations& foundations,
        const ThemeContentSurface& surface);

    friend bool operator==(const ThemeDownloadRow&, const ThemeDownloadRow&) = default;
};

} // namespace plenix::themes
