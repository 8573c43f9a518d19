#include "app/plenixes/themes/Theme.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

// This file is built without floating-point contraction: a fused multiply-add would change
// the last bits of mapped colours, and presets match seeds exactly.

namespace plenix::themes {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double chromaFloor = 1e-7;
constexpr double linearTolerance = 1e-7;
constexpr int bisectionSteps = 24;

double decodeTransfer(double channel)
{
    if (channel <= 0.04045)
        return channel / 12.92;
    return std::pow((channel + 0.055) / 1.055, 2.4);
}

double encodeTransfer(double channel)
{
    if (channel <= 0.0031308)
        return 12.92 * channel;
    return 1.055 * std::pow(channel, 0.4166666666666667) - 0.055;
}

// Clamp to 0…1 with a NaN becoming 0.
double unitClamp(double value)
{
    if (!(value > 0))
        return 0;
    return value < 1 ? value : 1;
}

bool isUnitChannel(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// Seed validation, shared by every way a seed comes into being.
ThemeResult<std::array<double, 3>> validate(double lightness, double chroma, double hue)
{
    if (!std::isfinite(lightness) || !std::isfinite(chroma) || !std::isfinite(hue))
        return std::unexpected(ThemeFailure::invalidSeed());
    if (!(lightness >= 0 && lightness <= 1) || !(chroma >= 0 && chroma <= 0.5))
        return std::unexpected(ThemeFailure::invalidSeed());
    if (chroma <= chromaFloor)
        chroma = 0;
    hue = std::fmod(hue, 360.0);
    if (chroma == 0)
        hue = 0;
    else if (hue < 0)
        hue += 360; // a remainder such as -1e-14 rounds to exactly 360 here, which is kept
    return std::array<double, 3> {lightness, chroma, hue};
}

bool linearInGamut(const std::array<double, 3>& linear)
{
    return std::ranges::all_of(linear,
        [](double channel) { return channel >= -linearTolerance && channel <= 1 + linearTolerance; });
}

} // namespace

// SRGB

std::string SRGB::hex() const
{
    // Only finite display colours are asked; anything else prints as 0 rather than
    // converting an unrepresentable value.
    const auto byte = [](double channel) -> long long {
        const double scaled = std::round(channel * 255);
        if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15)
            return 0;
        return static_cast<long long>(scaled);
    };
    char text[64];
    std::snprintf(text, sizeof text, "#%02llX%02llX%02llX", byte(red), byte(green), byte(blue));
    return text;
}

bool SRGB::isInGamut() const
{
    return isUnitChannel(red) && isUnitChannel(green) && isUnitChannel(blue) && isUnitChannel(alpha);
}

double SRGB::luminance() const
{
    return 0.2126 * decodeTransfer(red) + 0.7152 * decodeTransfer(green) + 0.0722 * decodeTransfer(blue);
}

SRGB SRGB::composited(const SRGB& on) const
{
    const double outAlpha = alpha + on.alpha * (1 - alpha);
    if (!(outAlpha > 0))
        return SRGB {0, 0, 0, 0};
    const auto channel = [&](double source, double backdrop) {
        return (source * alpha + backdrop * on.alpha * (1 - alpha)) / outAlpha;
    };
    return SRGB {channel(red, on.red), channel(green, on.green), channel(blue, on.blue), outAlpha};
}

double SRGB::contrast(const SRGB& on) const
{
    const double foreground = composited(on).luminance();
    const double background = on.luminance();
    return (std::max(foreground, background) + 0.05) / (std::min(foreground, background) + 0.05);
}

std::array<float, 4> SRGB::premultipliedEncoded() const
{
    return {static_cast<float>(red * alpha), static_cast<float>(green * alpha), static_cast<float>(blue * alpha),
        static_cast<float>(alpha)};
}

// ThemeSeed

ThemeResult<ThemeSeed> ThemeSeed::create(double lightness, double chroma, double hue)
{
    const auto valid = validate(lightness, chroma, hue);
    if (!valid)
        return std::unexpected(valid.error());
    return ThemeSeed((*valid)[0], (*valid)[1], (*valid)[2]);
}

ThemeResult<ThemeSeed> ThemeSeed::fromSRGB(const SRGB& color)
{
    if (!isUnitChannel(color.red) || !isUnitChannel(color.green) || !isUnitChannel(color.blue) || color.alpha != 1)
        return std::unexpected(ThemeFailure::invalidSeed());
    const OKLab lab = ColorMath::lab(color);
    const double lightness = unitClamp(lab.L);
    const double chroma = std::hypot(lab.a, lab.b);
    const double hue = std::atan2(lab.b, lab.a) * 180 / pi;
    return create(lightness, chroma, hue);
}

const ThemeSeed& ThemeSeed::rose()
{
    // A failure here would be a broken constant, not user input.
    static const ThemeSeed seed = fromSRGB(SRGB {248.0 / 255, 198.0 / 255, 233.0 / 255, 1}).value();
    return seed;
}

SRGB ThemeSeed::displayColor() const
{
    return ColorMath::map(*this).second;
}

ThemeColor ThemeColor::make(const ThemeSeed& seed)
{
    auto [oklch, display] = ColorMath::map(seed);
    return ThemeColor {oklch, display};
}

// ColorMath

std::array<double, 3> ColorMath::rgb(const ThemeSeed& seed)
{
    const double radians = seed.hue() * pi / 180;
    const double L = seed.lightness();
    const double a = seed.chroma() * std::cos(radians);
    const double b = seed.chroma() * std::sin(radians);

    const double lp = L + 0.3963377774 * a + 0.2158037573 * b;
    const double mp = L - 0.1055613458 * a - 0.0638541728 * b;
    const double sp = L - 0.0894841775 * a - 1.2914855480 * b;

    const double l = lp * lp * lp;
    const double m = mp * mp * mp;
    const double s = sp * sp * sp;

    return {
        4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
        -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
        -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s,
    };
}

OKLab ColorMath::lab(const SRGB& color)
{
    const double r = decodeTransfer(color.red);
    const double g = decodeTransfer(color.green);
    const double b = decodeTransfer(color.blue);

    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);

    return OKLab {
        0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
        0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s,
    };
}

std::pair<ThemeSeed, SRGB> ColorMath::map(const ThemeSeed& seed)
{
    // Candidates keep a valid seed's lightness and hue and a chroma between 0 and the seed's,
    // so they always pass validation.
    const auto candidate = [&](double chroma) {
        return ThemeSeed::create(seed.lightness(), chroma, seed.hue()).value();
    };

    // The linear colour of the mapped seed is the one last found in gamut, so the display
    // colour costs no further conversion.
    ThemeSeed mapped = seed;
    std::array<double, 3> linear = rgb(seed);
    if (!linearInGamut(linear)) {
        double low = 0;
        double high = seed.chroma();
        std::optional<std::array<double, 3>> lowLinear;
        for (int step = 0; step < bisectionSteps; ++step) {
            const double middle = (low + high) * 0.5;
            const auto tested = rgb(candidate(middle));
            if (linearInGamut(tested)) {
                low = middle;
                lowLinear = tested;
            } else {
                high = middle;
            }
        }
        mapped = candidate(low);
        linear = lowLinear ? *lowLinear : rgb(mapped);
    }

    const SRGB display {
        encodeTransfer(unitClamp(linear[0])),
        encodeTransfer(unitClamp(linear[1])),
        encodeTransfer(unitClamp(linear[2])),
        1,
    };
    return {mapped, display};
}

// Roles and foundations

double minimum(ThemeContrast contrast, ContrastUse use)
{
    switch (use) {
    case ContrastUse::text:
        return contrast == ThemeContrast::normal ? 4.5 : 7.0;
    case ContrastUse::essential:
        return contrast == ThemeContrast::normal ? 3.0 : 4.5;
    }
    return 4.5;
}

namespace {

using ScaleStep = ThemeFoundations::ScaleStep;
constexpr int solidStep = ThemeFoundations::solidStep;

// Steps are per cent of the family's neutral; 1000 is the solid colour.
struct ScaleFamilySteps {
    std::array<ScaleStep, 6> steps;
    std::size_t count;
};

constexpr std::array<ScaleFamilySteps, 5> scaleTable {{
    {{{{ThemeEmphasis::shout, solidStep}, {ThemeEmphasis::loud, 90}, {ThemeEmphasis::strong, 80},
         {ThemeEmphasis::default_, 40}, {ThemeEmphasis::muted, 20}, {ThemeEmphasis::faint, 2}}},
        6},
    {{{{ThemeEmphasis::shout, solidStep}, {ThemeEmphasis::loud, 20}, {ThemeEmphasis::strong, 8},
         {ThemeEmphasis::default_, 6}, {ThemeEmphasis::muted, 4}, {ThemeEmphasis::faint, 2}}},
        6},
    {{{{ThemeEmphasis::shout, 100}, {ThemeEmphasis::loud, 90}, {ThemeEmphasis::strong, 70},
         {ThemeEmphasis::default_, 60}, {ThemeEmphasis::muted, 40}, {ThemeEmphasis::faint, 30}}},
        6},
    {{{{ThemeEmphasis::shout, 100}, {ThemeEmphasis::loud, 80}, {ThemeEmphasis::strong, 60},
         {ThemeEmphasis::default_, 50}, {ThemeEmphasis::muted, 30}, {ThemeEmphasis::faint, 20}}},
        6},
    // The border family has no faint step.
    {{{{ThemeEmphasis::shout, 80}, {ThemeEmphasis::loud, 10}, {ThemeEmphasis::strong, 8}, {ThemeEmphasis::default_, 6},
         {ThemeEmphasis::muted, 4}, {ThemeEmphasis::shout, 0}}},
        5},
}};

} // namespace

std::span<const ThemeFoundations::ScaleStep> ThemeFoundations::scaleSteps(ThemeScaleFamily family)
{
    const auto& familySteps = scaleTable[static_cast<std::size_t>(family)];
    return std::span<const ScaleStep>(familySteps.steps.data(), familySteps.count);
}

std::optional<ThemeColor> ThemeFoundations::color(ThemeScaleFamily family, ThemeEmphasis emphasis) const
{
    const bool light = family == ThemeScaleFamily::backgroundLight;
    for (const ScaleStep& pair : scaleSteps(family)) {
        if (pair.emphasis != emphasis)
            continue;
        if (pair.step == solidStep)
            return light ? white : black;
        ThemeColor scaled = ThemeColor::make((light ? neutralLight : neutralDark).oklch);
        scaled.display.alpha = static_cast<double>(pair.step) / 100.0;
        return scaled;
    }
    return std::nullopt;
}

namespace detail {

std::size_t hashDouble(double value)
{
    // Adding zero turns -0 into +0, which compare equal and so must hash equal.
    return std::hash<std::uint64_t> {}(std::bit_cast<std::uint64_t>(value + 0.0));
}

} // namespace detail

} // namespace plenix::themes

std::size_t std::hash<plenix::themes::ThemeSeed>::operator()(const plenix::themes::ThemeSeed& seed) const noexcept
{
    using plenix::themes::detail::combineHash;
    using plenix::themes::detail::hashDouble;
    std::size_t result = 0;
    combineHash(result, hashDouble(seed.lightness()));
    combineHash(result, hashDouble(seed.chroma()));
    combineHash(result, hashDouble(seed.hue()));
    return result;
}

std::size_t std::hash<plenix::themes::ThemeInput>::operator()(const plenix::themes::ThemeInput& input) const noexcept
{
    using plenix::themes::rawValue;
    using plenix::themes::detail::combineHash;
    using plenix::themes::detail::hashDouble;
    const std::hash<std::string_view> text;
    std::size_t result = 0;
    combineHash(result, hashDouble(input.seed.lightness()));
    combineHash(result, hashDouble(input.seed.chroma()));
    combineHash(result, hashDouble(input.seed.hue()));
    combineHash(result, text(rawValue(input.mode)));
    combineHash(result, text(rawValue(input.contrast)));
    combineHash(result, text(rawValue(input.transparency)));
    combineHash(result, text(rawValue(input.background)));
    if (input.preset) {
        combineHash(result, 1);
        combineHash(result, text(*input.preset));
    } else {
        combineHash(result, 0);
    }
    combineHash(result, std::hash<std::int64_t> {}(input.recipe));
    return result;
}
