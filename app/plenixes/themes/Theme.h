#pragma once

// The theme engine's values: colours and their conversions, the resolver's input, the
// colour roles, palettes and foundations. Everything here is an immutable value and every
// operation is a pure function, so any thread may use them.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plenix::themes {

// The one error type of the theme engine. It carries no text: whoever shows a failure
// chooses the words.
struct ThemeFailure {
    enum class Kind {
        unsupportedRecipe,
        invalidSeed,
        configurationLimit,
        incompleteRegistry,
        contrastFailure,
        gradientLimit,
    };

    Kind kind = Kind::invalidSeed;
    // Meaningful only for `unsupportedRecipe`.
    std::int64_t recipe = 0;

    static constexpr ThemeFailure unsupportedRecipe(std::int64_t number) { return {Kind::unsupportedRecipe, number}; }
    static constexpr ThemeFailure invalidSeed() { return {Kind::invalidSeed, 0}; }
    static constexpr ThemeFailure configurationLimit() { return {Kind::configurationLimit, 0}; }
    static constexpr ThemeFailure incompleteRegistry() { return {Kind::incompleteRegistry, 0}; }
    static constexpr ThemeFailure contrastFailure() { return {Kind::contrastFailure, 0}; }
    static constexpr ThemeFailure gradientLimit() { return {Kind::gradientLimit, 0}; }

    friend constexpr bool operator==(const ThemeFailure& left, const ThemeFailure& right)
    {
        return left.kind == right.kind && (left.kind != Kind::unsupportedRecipe || left.recipe == right.recipe);
    }
};

template <class T>
using ThemeResult = std::expected<T, ThemeFailure>;

// A displayable colour: encoded (non-linear) sRGB with straight alpha. Built unchecked;
// `isInGamut` tells whether it can be shown as is.
struct SRGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    // "#RRGGBB"; asked only of display colours, so alpha is not written.
    std::string hex() const;
    bool isInGamut() const;
    // WCAG 2 relative luminance; alpha is ignored.
    double luminance() const;
    // This colour laid over `on` by source-over in encoded sRGB.
    SRGB composited(const SRGB& on) const;
    // WCAG 2 contrast ratio of this colour composited over `on`, against `on`.
    double contrast(const SRGB& on) const;
    std::array<float, 4> premultipliedEncoded() const;

    friend bool operator==(const SRGB&, const SRGB&) = default;
};

// A colour in OKLCH. Every seed that exists has passed seed validation: lightness in 0…1,
// chroma in 0…0.5 and never in (0, 1e-7], hue in 0…360 and exactly 0 without chroma.
class ThemeSeed {
public:
    // Black, which is a valid seed, so records holding seeds can be default-built.
    ThemeSeed() = default;

    static ThemeResult<ThemeSeed> create(double lightness, double chroma, double hue);
    // The seed of an opaque, in-range sRGB colour.
    static ThemeResult<ThemeSeed> fromSRGB(const SRGB& color);
    // The seed of #F8C6E9, computed once.
    static const ThemeSeed& rose();

    double lightness() const { return lightness_; }
    double chroma() const { return chroma_; }
    double hue() const { return hue_; }

    SRGB displayColor() const;

    friend bool operator==(const ThemeSeed&, const ThemeSeed&) = default;

private:
    ThemeSeed(double lightness, double chroma, double hue)
        : lightness_(lightness)
        , chroma_(chroma)
        , hue_(hue)
    {
    }

    double lightness_ = 0;
    double chroma_ = 0;
    double hue_ = 0;
};

// A resolved colour in both forms: the OKLCH the engine reasons in and the sRGB shown.
struct ThemeColor {
    ThemeSeed oklch;
    SRGB display;

    // The gamut-mapped seed and its opaque display colour.
    static ThemeColor make(const ThemeSeed& seed);

    friend bool operator==(const ThemeColor&, const ThemeColor&) = default;
};

struct OKLab {
    double L = 0;
    double a = 0;
    double b = 0;

    friend bool operator==(const OKLab&, const OKLab&) = default;
};

// Conversions between OKLCH, OKLab and sRGB, and the gamut mapping.
namespace ColorMath {
// The seed in linear-light sRGB, unclamped.
std::array<double, 3> rgb(const ThemeSeed& seed);
// OKLab of an encoded sRGB colour; alpha is ignored.
OKLab lab(const SRGB& color);
// The seed with its chroma reduced until it is displayable, and its opaque display colour.
std::pair<ThemeSeed, SRGB> map(const ThemeSeed& seed);
} // namespace ColorMath

// Options and roles. Each enumeration has a text raw value, which is also its JSON form.

enum class ThemeMode { light, dark };
enum class ThemeContrast { normal, increased };
enum class ThemeBackground { solid, gradient };
enum class ThemeTransparency { standard, reduced };
enum class ContrastUse { text, essential };
enum class ThemeExemption { decoration, disabled };
enum class ThemeDiagnosticKind { contrastAdjusted, safetyFallback };
enum class ThemeScaleFamily { backgroundLight, backgroundDark, text, icon, border };
// `default` is a C++ keyword, hence the trailing underscore; its raw value is "default".
enum class ThemeEmphasis { shout, loud, strong, default_, muted, faint };

// The 66 colour roles of role version 3, in registry order.
enum class ThemeRole {
    background,
    chrome,
    elevated,
    inset,
    hover,
    pressed,
    selected,
    scrim,
    textPrimary,
    textSecondary,
    textTertiary,
    placeholder,
    textDisabled,
    textInverse,
    textOnAccent,
    iconPrimary,
    iconSecondary,
    iconTertiary,
    iconDisabled,
    iconInverse,
    iconAccent,
    iconOnAccent,
    borderSubtle,
    borderDefault,
    borderStrong,
    boundary,
    focus,
    invalid,
    accent,
    accentHover,
    accentPressed,
    accentDisabled,
    onAccentHover,
    onAccentPressed,
    onAccentDisabled,
    selectedText,
    selectedBoundary,
    inactiveSelection,
    success,
    successIcon,
    successBacking,
    successBoundary,
    successFill,
    onSuccess,
    warning,
    warningIcon,
    warningBacking,
    warningBoundary,
    warningFill,
    onWarning,
    error,
    errorIcon,
    errorBacking,
    errorBoundary,
    errorFill,
    onError,
    information,
    informationIcon,
    informationBacking,
    informationBoundary,
    informationFill,
    onInformation,
    frameSelection,
    frameSelectionBacking,
    frameHover,
    connector,
};

// The raw values of an enumeration, indexed by case; `listsAllCases` says whether the
// type offers `allCases`.
template <class E>
struct ThemeEnumCases;

template <class E>
concept ThemeEnum = std::is_enum_v<E> && requires
{
    ThemeEnumCases<E>::rawValues;
    {
        ThemeEnumCases<E>::listsAllCases
        } -> std::convertible_to<bool>;
};

template <class E>
requires ThemeEnum<E>
constexpr std::string_view rawValue(E value)
{
    return ThemeEnumCases<E>::rawValues[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match of a raw value; any other text yields none.
template <class E>
requires ThemeEnum<E>
constexpr std::optional<E> fromRawValue(std::string_view text)
{
    const auto& values = ThemeEnumCases<E>::rawValues;
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (values[index] == text)
            return static_cast<E>(index);
    }
    return std::nullopt;
}

template <class E>
requires(ThemeEnum<E>&& ThemeEnumCases<E>::listsAllCases) constexpr auto allCases()
{
    std::array<E, ThemeEnumCases<E>::rawValues.size()> cases {};
    for (std::size_t index = 0; index < cases.size(); ++index)
        cases[index] = static_cast<E>(index);
    return cases;
}

template <>
struct ThemeEnumCases<ThemeMode> {
    static constexpr std::array<std::string_view, 2> rawValues {"light", "dark"};
    static constexpr bool listsAllCases = true;
};

template <>
struct ThemeEnumCases<ThemeContrast> {
    static constexpr std::array<std::string_view, 2> rawValues {"normal", "increased"};
    static constexpr bool listsAllCases = true;
};

template <>
struct ThemeEnumCases<ThemeBackground> {
    static constexpr std::array<std::string_view, 2> rawValues {"solid", "gradient"};
    static constexpr bool listsAllCases = true;
};

template <>
struct ThemeEnumCases<ThemeTransparency> {
    static constexpr std::array<std::string_view, 2> rawValues {"standard", "reduced"};
    static constexpr bool listsAllCases = false;
};

template <>
struct ThemeEnumCases<ContrastUse> {
    static constexpr std::array<std::string_view, 2> rawValues {"text", "essential"};
    static constexpr bool listsAllCases = false;
};

template <>
struct ThemeEnumCases<ThemeExemption> {
    static constexpr std::array<std::string_view, 2> rawValues {"decoration", "disabled"};
    static constexpr bool listsAllCases = false;
};

template <>
struct ThemeEnumCases<ThemeDiagnosticKind> {
    static constexpr std::array<std::string_view, 2> rawValues {"contrastAdjusted", "safetyFallback"};
    static constexpr bool listsAllCases = false;
};

template <>
struct ThemeEnumCases<ThemeScaleFamily> {
    static constexpr std::array<std::string_view, 5> rawValues {"background-light", "background-dark", "text", "icon",
        "border"};
    static constexpr bool listsAllCases = true;
};

template <>
struct ThemeEnumCases<ThemeEmphasis> {
    static constexpr std::array<std::string_view, 6> rawValues {"shout", "loud", "strong", "default", "muted", "faint"};
    static constexpr bool listsAllCases = true;
};

// Token names; the export uses them as token ids, so they never change.
template <>
struct ThemeEnumCases<ThemeRole> {
    static constexpr std::array<std::string_view, 66> rawValues {
        "background-base",
        "background-chrome",
        "background-elevated",
        "background-inset",
        "background-hover",
        "background-pressed",
        "background-selected",
        "background-scrim",
        "text-primary",
        "text-secondary",
        "text-tertiary",
        "text-placeholder",
        "text-disabled",
        "text-inverse",
        "text-on-accent",
        "icon-primary",
        "icon-secondary",
        "icon-tertiary",
        "icon-disabled",
        "icon-inverse",
        "icon-accent",
        "icon-on-accent",
        "border-subtle",
        "border-default",
        "border-strong",
        "border-boundary",
        "border-focus",
        "border-invalid",
        "background-accent",
        "background-accent-hover",
        "background-accent-pressed",
        "background-accent-disabled",
        "text-on-accent-hover",
        "text-on-accent-pressed",
        "text-on-accent-disabled",
        "text-selected",
        "border-selected",
        "background-selected-inactive",
        "text-success",
        "icon-success",
        "background-success-backing",
        "border-success",
        "background-success-fill",
        "text-on-success",
        "text-warning",
        "icon-warning",
        "background-warning-backing",
        "border-warning",
        "background-warning-fill",
        "text-on-warning",
        "text-error",
        "icon-error",
        "background-error-backing",
        "border-error",
        "background-error-fill",
        "text-on-error",
        "text-information",
        "icon-information",
        "background-information-backing",
        "border-information",
        "background-information-fill",
        "text-on-information",
        "border-frame-selected",
        "background-frame-selected-backing",
        "border-frame-hover",
        "border-connector",
    };
    static constexpr bool listsAllCases = true;
};

} // namespace plenix::themes

// Enumerations hash by their raw value text.
template <class E>
requires plenix::themes::ThemeEnum<E>
struct std::hash<E> {
    std::size_t operator()(E value) const noexcept
    {
        return std::hash<std::string_view> {}(plenix::themes::rawValue(value));
    }
};

namespace plenix::themes {

// The smallest acceptable WCAG 2 contrast ratio for a use at a contrast setting.
double minimum(ThemeContrast contrast, ContrastUse use);

// Everything the resolver needs to resolve one theme.
struct ThemeInput {
    ThemeSeed seed;
    ThemeMode mode;
    ThemeContrast contrast;
    ThemeTransparency transparency;
    ThemeBackground background;
    std::optional<std::string> preset;
    std::int64_t recipe;

    // Recipe comes before preset here, unlike the field order.
    ThemeInput(ThemeSeed seed, ThemeMode mode, ThemeContrast contrast, ThemeTransparency transparency,
        ThemeBackground background, std::int64_t recipe, std::optional<std::string> preset)
        : seed(seed)
        , mode(mode)
        , contrast(contrast)
        , transparency(transparency)
        , background(background)
        , preset(std::move(preset))
        , recipe(recipe)
    {
    }

    friend bool operator==(const ThemeInput&, const ThemeInput&) = default;
};

// One verified pair of a foreground role over a backing role.
struct ContrastCheck {
    ThemeRole foreground;
    ThemeRole backing;
    ContrastUse use;
    double ratio;
    double target;

    friend bool operator==(const ContrastCheck&, const ContrastCheck&) = default;
};

// One adjustment the resolver made; `group` is "shell" or "content".
struct ThemeDiagnostic {
    using Kind = ThemeDiagnosticKind;

    Kind kind;
    std::string group;
    ThemeRole role;

    friend bool operator==(const ThemeDiagnostic&, const ThemeDiagnostic&) = default;
};

// One complete palette: a colour for every role. Only the resolver builds palettes, and it
// never returns one that lacks a role.
struct ThemePalette {
    std::unordered_map<ThemeRole, ThemeColor> colors;
    std::unordered_map<ThemeRole, ThemeRole> aliases;
    std::vector<ContrastCheck> checks;
    std::unordered_map<ThemeRole, ThemeExemption> exemptions;

    const ThemeColor& operator[](ThemeRole role) const { return colors.at(role); }

    friend bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

// The base colours of one resolved theme. Consumers address tones and overlays by
// position, so their order is part of the record.
struct ThemeFoundations {
    ThemeColor seed;
    ThemeColor black;
    ThemeColor white;
    ThemeColor neutralDark;
    ThemeColor neutralLight;
    ThemeColor strong;
    ThemeColor subtle;
    std::vector<ThemeColor> tones;
    std::vector<ThemeColor> darkOverlays;
    std::vector<ThemeColor> lightOverlays;

    // Lightness of tone i, lightest first.
    static constexpr std::array<double, 12> toneLightness {0.99, 0.97, 0.94, 0.90, 0.84, 0.75, 0.64, 0.53, 0.43, 0.34,
        0.25, 0.16};
    // Display alpha of overlay i.
    static constexpr std::array<double, 16> overlayAlphas {0.01, 0.02, 0.04, 0.06, 0.08, 0.10, 0.16, 0.20, 0.30, 0.40,
        0.50, 0.60, 0.70, 0.80, 0.90, 1.00};

    // The scale colour of a family at an emphasis; none only for `border` at `faint`.
    std::optional<ThemeColor> color(ThemeScaleFamily family, ThemeEmphasis emphasis) const;

    // One entry of a family's scale: 1000 is the solid colour (white for the light family,
    // black for the others), any other step is per cent of the family's neutral.
    struct ScaleStep {
        ThemeEmphasis emphasis;
        int step;
    };
    static constexpr int solidStep = 1000;
    // The family's entries, strongest first; `border` has no faint entry.
    static std::span<const ScaleStep> scaleSteps(ThemeScaleFamily family);

    friend bool operator==(const ThemeFoundations&, const ThemeFoundations&) = default;
};

namespace detail {
std::size_t hashDouble(double value);
inline void combineHash(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace detail

} // namespace plenix::themes

template <>
struct std::hash<plenix::themes::ThemeSeed> {
    std::size_t operator()(const plenix::themes::ThemeSeed& seed) const noexcept;
};

template <>
struct std::hash<plenix::themes::ThemeInput> {
    std::size_t operator()(const plenix::themes::ThemeInput& input) const noexcept;
};
