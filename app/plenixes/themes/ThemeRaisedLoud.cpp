/*
 * Derives the colours of a loud raised surface from the input, the foundations and a finished
 * shell palette. The two gradient ends and the selection come first, because the destination text
 * is then picked by its contrast against the selection composited on each end. Increased contrast
 * finally reuses that text for the section heading.
 */
#include "app/plenixes/themes/ThemeRaisedLoud.h"

#include "app/plenixes/themes/ThemePaletteSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace plenix::themes {

using namespace palette;

namespace {

// (hue, offset) in degrees; the last anchor is the first one a full turn on, so the
// correction is continuous around the circle.
constexpr std::array<std::pair<double, double>, 6> hueAnchors {{
    {16.06, 1.26},
    {44.64, -5.20},
    {136.69, -0.37},
    {228.22, 0.70},
    {290.02, 1.94},
    {376.06, 1.26},
}};

} // namespace

// Interpolates the offset linearly between the anchors around the hue. Hue 10 lies before the
// first anchor, so it is looked up as 370, between 290.02 and 376.06: the offset is about 1.31 and
// the result 11.31. The offset is added to the original hue, not the turned one.
double ThemeRaisedLoud::lightNeutralHue(double hue)
{
    const double turned = hue < hueAnchors.front().first ? hue + 360 : hue;
    for (std::size_t index = 1; index < hueAnchors.size(); ++index) {
        const auto [d, e] = hueAnchors[index];
        if (d < turned)
            continue;
        const auto [c, b] = hueAnchors[index - 1];
        return hue + b + (turned - c) / (d - c) * (e - b);
    }
    return hue;
}

ThemeRaisedLoud ThemeRaisedLoud::make(const ThemeInput& input, const ThemeFoundations& foundations,
    const ThemePalette& shell)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    const bool dark = isDark(input);
    const ThemeSeed& seed = input.seed;
    const double c = std::round(0.17 * seed.chroma() * 1000) / 1000;

    SRGB bottomColour;
    if (dark) {
        bottomColour = colour(foundations.neutralDark.oklch.lightness(), c, seed.hue()).display;
    } else {
        // At least the inset's lightness and 0.1 above the seed's, but the neutral's lightness is
        // the ceiling and wins over both.
        const double lightness = std::min(std::max(shell[ThemeRole::inset].oklch.lightness(), seed.lightness() + 0.1),
            foundations.neutralLight.oklch.lightness());
        bottomColour = colour(lightness, c, lightNeutralHue(seed.hue())).display;
    }

    ThemeRaisedLoud raised {
        .top = dark ? shell[ThemeRole::elevated].display : foundations.white.display,
        .bottom = bottomColour,
        .selection = ink(input, foundations, backgroundDark, muted),
        .destinationText = shell[ThemeRole::textPrimary].display,
        .sectionHeading = ink(input, foundations, text, muted),
    };

    // The faintest ink that reads on both ends of the gradient under the selection.
    const SRGB onTop = raised.selection.composited(raised.top);
    const SRGB onBottom = raised.selection.composited(raised.bottom);
    const double target = isIncreased(input) ? 7.0 : 4.5;
    // Runs from faintest to strongest and stops at the first pass. If none passes, the shell's
    // primary text set above stays.
    for (const ThemeEmphasis emphasis : {default_, strong, loud, shout}) {
        const SRGB candidate = ink(input, foundations, text, emphasis);
        if (candidate.contrast(onTop) >= target && candidate.contrast(onBottom) >= target) {
            raised.destinationText = candidate;
            break;
        }
    }
    // Must follow the loop, which may still replace destinationText.
    if (isIncreased(input))
        raised.sectionHeading = raised.destinationText;
    return raised;
}

} // namespace plenix::themes
