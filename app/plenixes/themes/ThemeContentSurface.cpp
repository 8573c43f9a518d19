/*
 * Derives a theme's content surface from its input, then the dialog, tooltip and download row
 * colours that build on it. The surface comes first: its `make` fixes the base, wash, fade, rims
 * and shadows, then samples the gradient from wash to fade, and a failure on the way yields no
 * surface at all. The other three `make` functions read the finished surface and the foundations,
 * and return plain values with no way to report failure. Nothing is kept between calls.
 */
#include "app/plenixes/themes/ThemeContentSurface.h"

#include "app/plenixes/themes/ThemePaletteSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// Built without floating-point contraction: the wash stops are compared against a quarter
// of an 8-bit step, and equal inputs must give bit-equal themes on every build.

namespace plenix::themes {

using namespace palette;

namespace {

constexpr double pi = 3.141592653589793;
constexpr double washHueShift = 41.15206055359772;
constexpr double washChromaScale = 0.9394835493412467;
constexpr double washTolerance = 0.25 / 255;
// Both limits bound the loop in `sampleWash`. The stop count includes the two ends; the sample
// count includes samples from segments that are then split.
constexpr std::size_t washMaximumStops = 64;
constexpr int washMaximumSamples = 512;
// Points inside a segment where the fill is compared with the true blend. The ends need no test,
// since the fill equals its stops there.
constexpr std::array<double, 3> washFractions {0.25, 0.5, 0.75};

// OKLab in Cartesian form, scaled by alpha, so that plain mixing weights each end by how opaque it
// is.
struct PremultipliedLab {
    double L;
    double a;
    double b;
    double alpha;
};

// Turns chroma and hue into `a` and `b`, so blending never has to choose a way round the hue
// circle: halfway between 350 and 10 degrees comes out at 0, not 180.
PremultipliedLab premultipliedLab(const ThemeColor& color)
{
    const double radians = color.oklch.hue() * pi / 180;
    const double alpha = color.display.alpha;
    return {color.oklch.lightness() * alpha, color.oklch.chroma() * std::cos(radians) * alpha,
        color.oklch.chroma() * std::sin(radians) * alpha, alpha};
}

// The blend of the two ends in premultiplied OKLab, gamut-mapped, at its own alpha.
ThemeColor washReference(const PremultipliedLab& from, const PremultipliedLab& to, double p)
{
    // The mixed alpha is also the divisor that undoes the premultiplication, so it must not be
    // zero. With ends at 0.2 and 3/255, the middle has alpha 0.106 and takes about 94% of its
    // colour from the first end.
    const double alpha = (1 - p) * from.alpha + p * to.alpha;
    const double L = ((1 - p) * from.L + p * to.L) / alpha;
    const double a = ((1 - p) * from.a + p * to.a) / alpha;
    const double b = ((1 - p) * from.b + p * to.b) / alpha;
    // A blend of two valid colours is a valid colour.
    const ThemeSeed seed = ThemeSeed::create(L, std::hypot(a, b), std::atan2(b, a) * 180 / pi).value();
    return withAlpha(ThemeColor::make(seed), alpha);
}

struct SampledWash {
    std::vector<ThemeGradient::Stop> stops;
    double maximumError = 0;
};

// Refines the stop list in place from left to right. A segment that strays too far from the blend
// gets a stop at its middle, and `index` moves on only past a segment that passes, so earlier
// segments are final and positions stay ascending.
ThemeResult<SampledWash> sampleWash(const ThemeColor& from, const ThemeColor& to)
{
    const PremultipliedLab labFrom = premultipliedLab(from);
    const PremultipliedLab labTo = premultipliedLab(to);

    SampledWash wash;
    wash.stops = {ThemeGradient::Stop {0, from}, ThemeGradient::Stop {1, to}};
    wash.stops.reserve(washMaximumStops);
    int samples = 0;
    std::size_t index = 0;
    while (index + 1 < wash.stops.size()) {
        const double p0 = wash.stops[index].position;
        const double p1 = wash.stops[index + 1].position;
        const auto d0 = wash.stops[index].color.display.premultipliedEncoded();
        const auto d1 = wash.stops[index + 1].color.display.premultipliedEncoded();

        double segmentError = 0;
        for (const double f : washFractions) {
            // Counted before the sample is taken: number 512 is still allowed, number 513 fails.
            if (++samples > washMaximumSamples)
                return std::unexpected(ThemeFailure::gradientLimit());
            // Measured from the two original ends, not from the segment's stops, so repeated
            // splitting adds no drift.
            const auto drawn = washReference(labFrom, labTo, p0 + (p1 - p0) * f).display.premultipliedEncoded();
            for (std::size_t component = 0; component < 4; ++component) {
                // What a premultiplied linear fill shows between the two stops. The worst channel
                // at the worst of the three points decides the segment.
                const double blended = (1 - f) * double(d0[component]) + f * double(d1[component]);
                segmentError = std::max(segmentError, std::fabs(double(drawn[component]) - blended));
            }
        }

        if (segmentError > washTolerance) {
            if (wash.stops.size() >= washMaximumStops)
                return std::unexpected(ThemeFailure::gradientLimit());
            // The segment from 0 to 1 gets a stop at 0.5; if the left half still fails, the next
            // stop goes in at 0.25.
            const double middle = (p0 + p1) / 2;
            wash.stops.insert(wash.stops.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                ThemeGradient::Stop {middle, washReference(labFrom, labTo, middle)});
            continue; // the left half is examined next
        }
        // Only accepted segments are recorded, so the reported error never exceeds the tolerance.
        wash.maximumError = std::max(wash.maximumError, segmentError);
        ++index;
    }
    return wash;
}

} // namespace

ThemeResult<ThemeContentSurface> ThemeContentSurface::make(const ThemeInput& input)
{
    const bool dark = isDark(input);
    const bool reduced = input.transparency == ThemeTransparency::reduced;
    const double C = input.seed.chroma();
    const double h = input.seed.hue();

    const ThemeColor baseColour = dark ? colour(0.23, 0.12 * C, h) : colour(0.9910688966343141, 0, h);
    // Reduced transparency overrides the alpha of either mode and makes the base opaque.
    const ThemeColor base = withAlpha(baseColour, reduced ? 1.0 : (dark ? 0.96 : 230.0 / 255));
    // The shifted hue can be negative: a seed hue of 10 gives about -31. A seed chroma of 0.1
    // gives about 0.094 in light mode and 0.052 in dark.
    const ThemeColor wash = withAlpha(dark ? colour(0.34, (washChromaScale * C) * 0.55, h - washHueShift)
                                           : colour(0.876951426815807, washChromaScale * C, h - washHueShift),
        0.2);
    // The cap keeps the dark rim close to neutral: chroma 0.02 gives 0.011, but 0.1 would give
    // 0.055 and is held at 0.012.
    const ThemeColor rim = dark ? colour(0.86, std::min(0.55 * C, 0.012), h) : colour(1, 0, 0);

    // The three shadows share this one grey and differ only in alpha.
    const double grey = dark ? 0.0 : 13.0 / 255;
    const auto shadowSeed = ThemeSeed::fromSRGB(SRGB {grey, grey, grey, 1});
    if (!shadowSeed)
        return std::unexpected(shadowSeed.error());
    const ThemeColor shadow = ThemeColor::make(*shadowSeed);

    ThemeContentSurface surface {
        .base = base,
        .wash = wash,
        .fade = withAlpha(base, 3.0 / 255),
        .rimStrong = withAlpha(rim, dark ? 0.16 : 82.0 / 255),
        .rimSoft = withAlpha(rim, dark ? 0.06 : 26.0 / 255),
        .shadowSoft = withAlpha(shadow, dark ? 61.0 / 255 : 20.0 / 255),
        .shadowMid = withAlpha(shadow, dark ? 41.0 / 255 : 10.0 / 255),
        .shadowTight = withAlpha(shadow, dark ? 0.2 : 15.0 / 255),
        .washStops = {},
        .maximumSampledChannelError = 0,
    };
    // Runs on the stored fields, so the first and last stops are exactly `wash` and `fade`.
    auto sampled = sampleWash(surface.wash, surface.fade);
    if (!sampled)
        return std::unexpected(sampled.error());
    surface.washStops = std::move(sampled->stops);
    surface.maximumSampledChannelError = sampled->maximumError;
    return surface;
}

ThemeDialog ThemeDialog::make(const ThemeInput& input, const ThemeFoundations& foundations,
    const ThemeContentSurface& surface, const ThemePalette& content)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    const bool reduced = input.transparency == ThemeTransparency::reduced;
    const SRGB top = isDark(input) ? tone(foundations, 10) : foundations.white.display;
    // `border` as an argument is the scale family: the `using enum` in this block hides the field
    // of the same name. Reduced transparency changes only the background's alpha here; the
    // gradient layers keep theirs.
    return ThemeDialog {
        .background = withAlpha(surface.base.display, reduced ? 1.0 : 0.8),
        .gradientTop = withAlpha(top, 143.0 / 255),
        .gradientBottom = withAlpha(surface.base.display, 115.0 / 255),
        .border = ink(input, foundations, border, byContrast(input, shout, muted)),
        .title = ink(input, foundations, text, byContrast(input, shout, loud)),
        .description = content[ThemeRole::textSecondary].display,
    };
}

ThemeTooltip ThemeTooltip::make(const ThemeInput& input, const ThemeFoundations& foundations,
    const ThemeContentSurface& surface)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    const SRGB top = isDark(input) ? tone(foundations, 10) : foundations.white.display;
    // The background keeps the base's own alpha, so reduced transparency reaches the tooltip
    // through the surface.
    return ThemeTooltip {
        .background = surface.base.display,
        .gradientTop = withAlpha(top, 184.0 / 255),
        .gradientBottom = withAlpha(surface.base.display, 148.0 / 255),
        .text = ink(input, foundations, text, byContrast(input, shout, loud)),
        .border = isIncreased(input) ? ink(input, foundations, border, shout) : surface.shadowMid.display,
        .shadow = surface.shadowMid.display,
        .tightShadow = surface.shadowTight.display,
    };
}

ThemeDownloadRow ThemeDownloadRow::make(const ThemeInput& input, const ThemeFoundations& foundations,
    const ThemeContentSurface& surface)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    const bool dark = isDark(input);
    const SRGB grey {10.0 / 255, 10.0 / 255, 10.0 / 255, 1};
    const SRGB tile = dark ? foundations.neutralLight.display : grey;
    const SRGB lit = dark ? tone(foundations, 9) : surface.base.display;
    // `tileInk` takes only its alpha from the text scale; its colour is that of the tile, so base
    // and ink stay one hue.
    return ThemeDownloadRow {
        .groupText = ink(input, foundations, text, byContrast(input, loud, default_)),
        .progressFill = ink(input, foundations, backgroundDark, default_),
        .tileBase = withAlpha(tile, 15.0 / 255),
        .tileShadow = withAlpha(grey, 10.0 / 255),
        .tileHighlight = withAlpha(lit, 148.0 / 255),
        .tileEdge = withAlpha(lit, 3.0 / 255),
        .tileInk = withAlpha(tile, scaleAlpha(foundations, text, byContrast(input, strong, muted))),
    };
}

} // namespace plenix::themes
