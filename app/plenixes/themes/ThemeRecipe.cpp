/*
 * Computes a complete role palette from a seed and an input, with contrast enforced on chosen
 * pairs. A recipe source proposes a colour per role and lists which roles must read on which
 * backings; the resolver then walks that list, moving a failing foreground to the nearest
 * lightness that passes. If no lightness passes, it starts over with a neutral seed. Aliases are
 * copied after the adjustments, and a last pass measures each required pair again before the
 * palette is returned.
 */
#include "app/plenixes/themes/ThemeRecipe.h"

#include "app/plenixes/themes/ThemePaletteSupport.h"
#include "app/plenixes/themes/ThemePreset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

// Built without floating-point contraction: the lightness search compares distances and
// contrast ratios exactly, and equal inputs must give bit-equal palettes on every build.

namespace plenix::themes::ThemeResolver {

using palette::colour;
using palette::withAlpha;

namespace {

constexpr double pi = 3.141592653589793;
// Limits the role and backing pairs a source may demand, checked before any contrast is measured.
// The standard constraints use 67 pairs plus five per status.
constexpr std::size_t maximumPairs = 512;
// Number of steps, not of samples: the search visits both ends, so 65 lightnesses spaced 1/64
// apart.
constexpr int lightnessSamples = 64;

// Step 1 rows: lightness in light and dark mode (first value for normal contrast, second
// for increased) and a chroma picked from the derived chromas.
enum class Chroma { text, content, c10, c12, c20, c40, accent, focus, none };

struct BaseRow {
    ThemeRole role;
    double light;
    double lightIncreased;
    double dark;
    double darkIncreased;
    Chroma chroma;
};

// Surfaces keep one lightness for both contrast settings, while text, boundary and focus move away
// from them: primary text goes from 0.22 to 0.16 in light mode and from 0.94 to 0.98 in dark. The
// background has no row because its shell version depends on the seed's lightness.
constexpr std::array<BaseRow, 18> baseRows {{
    {ThemeRole::chrome, 0.974, 0.974, 0.25, 0.25, Chroma::c10},
    {ThemeRole::elevated, 0.995, 0.995, 0.30, 0.30, Chroma::content},
    {ThemeRole::inset, 0.96, 0.96, 0.18, 0.18, Chroma::c10},
    {ThemeRole::hover, 0.944, 0.944, 0.31, 0.31, Chroma::c20},
    {ThemeRole::pressed, 0.91, 0.91, 0.35, 0.35, Chroma::c20},
    {ThemeRole::selected, 0.922, 0.922, 0.34, 0.34, Chroma::c40},
    {ThemeRole::textPrimary, 0.22, 0.16, 0.94, 0.98, Chroma::text},
    {ThemeRole::textSecondary, 0.38, 0.28, 0.80, 0.92, Chroma::text},
    {ThemeRole::textTertiary, 0.46, 0.34, 0.70, 0.86, Chroma::text},
    {ThemeRole::placeholder, 0.46, 0.34, 0.70, 0.86, Chroma::text},
    {ThemeRole::textDisabled, 0.60, 0.60, 0.52, 0.52, Chroma::c12},
    {ThemeRole::borderSubtle, 0.90, 0.90, 0.34, 0.34, Chroma::c12},
    {ThemeRole::borderDefault, 0.86, 0.86, 0.38, 0.38, Chroma::c12},
    {ThemeRole::borderStrong, 0.78, 0.78, 0.46, 0.46, Chroma::c12},
    {ThemeRole::boundary, 0.58, 0.42, 0.62, 0.78, Chroma::text},
    {ThemeRole::focus, 0.46, 0.38, 0.78, 0.86, Chroma::focus},
    {ThemeRole::selectedText, 0.22, 0.16, 0.94, 0.98, Chroma::text},
    {ThemeRole::frameHover, 0.58, 0.42, 0.62, 0.78, Chroma::text},
}};

// Roles that repeat another base row's colour exactly.
constexpr std::array<std::pair<ThemeRole, ThemeRole>, 4> sameAsRows {{
    {ThemeRole::selectedBoundary, ThemeRole::focus},
    {ThemeRole::iconAccent, ThemeRole::focus},
    {ThemeRole::connector, ThemeRole::boundary},
    {ThemeRole::frameSelection, ThemeRole::focus},
}};

// Chromas scale with the seed's and then hit a cap, so vivid seeds do not tint text or surfaces
// strongly. A seed chroma of 0.05 gives text 0.009 and accent 0.07; 0.2 reaches the caps 0.02 and
// 0.14. A grey seed gives zero throughout.
struct Derived {
    double text;
    double content;
    double c10;
    double c12;
    double c20;
    double c40;
    double accent;
    double focus;
    double accentLightness;

    double chroma(Chroma kind) const
    {
        switch (kind) {
        case Chroma::text:
            return text;
        case Chroma::content:
            return content;
        case Chroma::c10:
            return c10;
        case Chroma::c12:
            return c12;
        case Chroma::c20:
            return c20;
        case Chroma::c40:
            return c40;
        case Chroma::accent:
            return accent;
        case Chroma::focus:
            return focus;
        case Chroma::none:
            return 0;
        }
        // Reached only by a value outside the enumerators; it counts as no chroma.
        return 0;
    }
};

Derived derive(const ThemeSeed& seed, const ThemeInput& input)
{
    const double C = seed.chroma();
    const bool dark = input.mode == ThemeMode::dark;
    const bool increased = input.contrast == ThemeContrast::increased;
    return Derived {
        .text = std::min(0.18 * C, 0.02),
        .content = std::min(0.08 * C, 0.006),
        .c10 = std::min(0.10 * C, 0.008),
        .c12 = std::min(0.12 * C, 0.012),
        .c20 = std::min(0.20 * C, 0.016),
        .c40 = std::min(0.40 * C, 0.035),
        .accent = std::min(1.4 * C, 0.14),
        .focus = std::min(1.4 * C, 0.11),
        .accentLightness = increased ? (dark ? 0.82 : 0.44) : (dark ? 0.76 : 0.52),
    };
}

} // namespace

RoleColors Recipe::candidates(bool content) const
{
    const bool dark = input_.mode == ThemeMode::dark;
    const bool increased = input_.contrast == ThemeContrast::increased;
    const Derived d = derive(seed_, input_);
    const double Ls = seed_.lightness();
    const double Cs = seed_.chroma();
    const double hs = seed_.hue();

    RoleColors colors;
    colors.reserve(66);

    // Step 1: base roles at the seed's hue.
    if (content)
        colors[ThemeRole::background] = colour(dark ? 0.205 : 0.985, d.content, hs);
    else if (dark)
        colors[ThemeRole::background] = colour(0.24 + 0.1 * Ls, std::min(0.55 * Cs, 0.05), hs);
    else
        colors[ThemeRole::background] = colour(std::min(std::max(Ls, 0.86), 0.96), std::min(Cs, 0.1), hs);
    for (const BaseRow& row : baseRows) {
        const double lightness =
            dark ? (increased ? row.darkIncreased : row.dark) : (increased ? row.lightIncreased : row.light);
        colors[row.role] = colour(lightness, d.chroma(row.chroma), hs);
    }
    // Needs the base rows in place, since at() throws for an absent role. The colours are equal
    // only at this stage: each of these roles has its own requirement and can be adjusted
    // separately.
    for (const auto& [role, same] : sameAsRows)
        colors[role] = colors.at(same);
    colors[ThemeRole::scrim] = withAlpha(colour(0, 0, hs), dark ? 0.56 : 0.32);
    const double A = d.accentLightness;
    // Hover and pressed move away from the accent, lighter in dark mode and darker in light. With
    // normal contrast, light mode gives 0.52, 0.49 and 0.46.
    const double step = dark ? 0.03 : -0.03;
    colors[ThemeRole::accent] = colour(A, d.accent, hs);
    colors[ThemeRole::accentHover] = colour(A + step, d.accent, hs);
    colors[ThemeRole::accentPressed] = colour(A + 2 * step, d.accent, hs);
    // Pure black or white, the second backing that frameSelection and frameHover must read on
    // besides the background.
    colors[ThemeRole::frameSelectionBacking] = dark ? colour(0, 0, hs) : colour(1, 0, hs);

    // Step 2: the neutral that reads on each accent fill.
    colors[ThemeRole::textOnAccent] = endpoint(colors.at(ThemeRole::accent));
    colors[ThemeRole::textInverse] = endpoint(colors.at(ThemeRole::accent));
    colors[ThemeRole::onAccentHover] = endpoint(colors.at(ThemeRole::accentHover));
    colors[ThemeRole::onAccentPressed] = endpoint(colors.at(ThemeRole::accentPressed));

    // Step 3: status families at their own hues.
    for (const Status& status : statuses) {
        // Status colours use a fixed chroma and their own hue, so they stay distinct even under a
        // grey seed. The fill shares the accent's lightness, and its text is picked by endpoint
        // like the accent's.
        colors[status.status] = colour(dark ? 0.78 : 0.48, 0.12, status.hue);
        colors[status.backing] = colour(dark ? 0.28 : 0.96, 0.03, status.hue);
        colors[status.boundary] = colors.at(status.status);
        colors[status.fill] = colour(A, 0.12, status.hue);
        colors[status.onFill] = endpoint(colors.at(status.fill));
    }

    // Step 4: a shell still showing its preset keeps the preset's own background.
    if (!content && seed_ == input_.seed) {
        // The fallback calls this with the neutral seed but the original input. The seed
        // comparison above keeps it from bringing back the preset's background unless the input's
        // own seed is that neutral.
        if (const ThemePreset* preset = ThemePreset::matching(input_))
            colors[ThemeRole::background] = preset->color(input_.mode);
    }
    return colors;
}

// Order matters, because palette() adjusts foregrounds one by one against the backings as they are
// at that moment. In the fixed list no adjusted role serves as a backing, so no fix undoes an
// earlier one. A new requirement that can change a backing has to come before those that read on
// it; otherwise the final check may fail.
std::vector<Requirement> Recipe::constraints() const
{
    const double T = minimum(input_.contrast, ContrastUse::text);
    const double E = minimum(input_.contrast, ContrastUse::essential);
    const std::vector<ThemeRole> surfaces {ThemeRole::background, ThemeRole::chrome, ThemeRole::elevated,
        ThemeRole::inset, ThemeRole::hover, ThemeRole::pressed, ThemeRole::selected};
    using enum ThemeRole;
    using enum ContrastUse;

    std::vector<Requirement> list {
        {textPrimary, surfaces, text, T},
        {textSecondary, surfaces, text, T},
        {textTertiary, surfaces, text, T},
        {placeholder, surfaces, text, T},
        {boundary, surfaces, essential, E},
        {focus, surfaces, essential, E},
        {selectedBoundary, surfaces, essential, E},
        {iconAccent, surfaces, essential, E},
        {selectedText, {selected, hover}, text, T},
        {textOnAccent, {accent}, text, T},
        {textInverse, {accent}, text, T},
        {onAccentHover, {accentHover}, text, T},
        {onAccentPressed, {accentPressed}, text, T},
        {frameSelection, {background, frameSelectionBacking}, essential, E},
        {connector, {background}, essential, E},
        {frameHover, {background, frameSelectionBacking}, essential, E},
    };
    // Each status adds five pairs. Its text and boundary start out as the same colour but have
    // different backings and targets, so they may end up different.
    for (const Status& status : statuses) {
        list.push_back({status.status, {status.backing}, text, T});
        list.push_back({status.boundary, {status.backing, inset, chrome}, essential, E});
        list.push_back({status.onFill, {status.fill}, text, T});
    }
    return list;
}

// Returns whichever of a near-black and a near-white, both tinted with the seed's hue, contrasts
// more with the given colour; a tie goes to the dark one. The winner may still miss the target,
// which palette() checks later.
ThemeColor Recipe::endpoint(const ThemeColor& on) const
{
    const Derived d = derive(seed_, input_);
    const ThemeColor dark = colour(0.22, d.text, seed_.hue());
    const ThemeColor light = colour(0.985, d.content, seed_.hue());
    return dark.display.contrast(on.display) >= light.display.contrast(on.display) ? dark : light;
}

// Each call builds a short-lived Recipe from the seed it is given. That lets palette() run the
// same source again with the neutral seed while the input stays the same.
const RecipeSource& RecipeSource::standard()
{
    static const RecipeSource source {
        .candidates = [](const ThemeSeed& seed, const ThemeInput& input,
                          bool content) { return Recipe(seed, input).candidates(content); },
        .constraints = [](const ThemeSeed& seed, const ThemeInput& input) { return Recipe(seed, input).constraints(); },
    };
    return source;
}

// The seed of the fallback palette. palette() recognises it by lightness 0.5 and chroma 0, so
// these numbers and that test have to change together.
const ThemeSeed& neutralSeed()
{
    static const ThemeSeed seed = ThemeSeed::create(0.5, 0, 0).value();
    return seed;
}

// Maps a role to the one whose final colour it repeats. A target must not itself be an alias:
// palette() resolves a single step and rejects chains, so the map's iteration order has no effect.
const std::unordered_map<ThemeRole, ThemeRole>& aliasTable()
{
    using enum ThemeRole;
    static const std::unordered_map<ThemeRole, ThemeRole> table {
        {iconPrimary, textPrimary},
        {iconSecondary, textSecondary},
        {iconTertiary, textTertiary},
        {iconDisabled, textDisabled},
        {iconInverse, textInverse},
        {iconOnAccent, textOnAccent},
        {invalid, errorBoundary},
        {accentDisabled, inset},
        {onAccentDisabled, textDisabled},
        {inactiveSelection, hover},
        {successIcon, success},
        {warningIcon, warning},
        {errorIcon, error},
        {informationIcon, information},
    };
    return table;
}

// Labels roles that the standard constraints leave out. The table is passed on with the palette
// and is not consulted during checking, so adding a role here does not lift a requirement on it.
const std::unordered_map<ThemeRole, ThemeExemption>& exemptionTable()
{
    using enum ThemeRole;
    static const std::unordered_map<ThemeRole, ThemeExemption> table {
        {scrim, ThemeExemption::decoration},
        {borderSubtle, ThemeExemption::decoration},
        {borderDefault, ThemeExemption::decoration},
        {borderStrong, ThemeExemption::decoration},
        {textDisabled, ThemeExemption::disabled},
        {iconDisabled, ThemeExemption::disabled},
        {accentDisabled, ThemeExemption::disabled},
        {onAccentDisabled, ThemeExemption::disabled},
    };
    return table;
}

namespace {

// Turns lightness, chroma and hue in degrees into rectangular coordinates, where straight-line
// distance works. Hues 359 and 1 then lie close together instead of 358 apart.
std::array<double, 3> labOf(const ThemeSeed& seed)
{
    const double radians = seed.hue() * pi / 180;
    return {seed.lightness(), seed.chroma() * std::cos(radians), seed.chroma() * std::sin(radians)};
}

// Uses the display colours, not the OKLCH values. An empty backing list passes.
bool passes(const ThemeColor& foreground, const std::vector<SRGB>& backings, double target)
{
    return std::ranges::all_of(backings,
        [&](const SRGB& backing) { return foreground.display.contrast(backing) >= target; });
}

// The colour nearest the current one in OKLab, among lightness samples at the role's
// chroma and hue, that reaches the target on every backing.
std::optional<ThemeColor> nearestPassing(const ThemeColor& current, const std::vector<SRGB>& backings, double target)
{
    const ThemeSeed& seed = current.oklch;
    const auto [L0, a0, b0] = labOf(seed);

    struct Best {
        ThemeColor color;
        double distance;
        double lightnessGap;
        double chroma;
    };
    std::optional<Best> best;
    // The result comes from a fixed grid, not from the exact threshold. From lightness 0.46 the
    // closest samples are 29/64 (0.453) and 30/64 (0.469); the darker is nearer and wins if both
    // pass and keep their chroma and hue.
    for (int j = 0; j <= lightnessSamples; ++j) {
        const ThemeColor sample = colour(double(j) / lightnessSamples, seed.chroma(), seed.hue());
        if (!passes(sample, backings, target))
            continue;
        const auto [L, a, b] = labOf(sample.oklch);
        const Best candidate {sample, (L0 - L) * (L0 - L) + (a0 - a) * (a0 - a) + (b0 - b) * (b0 - b),
            std::fabs(L0 - L), sample.oklch.chroma()};
        // Strictly better only, so a complete tie keeps the earlier, darker sample.
        const bool better = !best || candidate.distance < best->distance
            || (candidate.distance == best->distance
                && (candidate.lightnessGap < best->lightnessGap
                    || (candidate.lightnessGap == best->lightnessGap && candidate.chroma < best->chroma)));
        if (better)
            best = candidate;
    }
    // Happens when the backings are too far apart, for example one black and one white with a
    // target of 7: no colour reaches 7:1 against both.
    if (!best)
        return std::nullopt;
    return best->color;
}

} // namespace

// Returns a palette that meets each requirement, or a failure. Only foregrounds are adjusted,
// never the backings of the requirement at hand. The content flag goes to the source and picks the
// group name used in diagnostics.
ThemeResult<PaletteResult> palette(const ThemeSeed& seed, const ThemeInput& input, bool content,
    const RecipeSource& source)
{
    const std::string group = content ? "content" : "shell";
    RoleColors colors = source.candidates(seed, input, content);
    const std::vector<Requirement> requirements = source.constraints(seed, input);

    std::size_t pairs = 0;
    for (const Requirement& requirement : requirements)
        pairs += requirement.backings.size();
    if (pairs > maximumPairs)
        return std::unexpected(ThemeFailure::configurationLimit());

    std::vector<ThemeDiagnostic> diagnostics;
    for (const Requirement& requirement : requirements) {
        const auto current = colors.find(requirement.role);
        if (current == colors.end())
            return std::unexpected(ThemeFailure::incompleteRegistry());
        std::vector<SRGB> backings;
        backings.reserve(requirement.backings.size());
        for (const ThemeRole backing : requirement.backings) {
            const auto found = colors.find(backing);
            if (found == colors.end())
                return std::unexpected(ThemeFailure::incompleteRegistry());
            // Read afresh for each requirement, so a backing that an earlier requirement adjusted
            // is seen in its new colour.
            backings.push_back(found->second.display);
        }
        if (passes(current->second, backings, requirement.target))
            continue;

        if (auto replacement = nearestPassing(current->second, backings, requirement.target)) {
            current->second = *replacement;
            diagnostics.push_back({ThemeDiagnosticKind::contrastAdjusted, group, requirement.role});
            continue;
        }
        // Stops the recursion: if the neutral seed itself cannot satisfy the requirement, trying
        // it again would never end.
        if (seed.lightness() == 0.5 && seed.chroma() == 0)
            return std::unexpected(ThemeFailure::contrastFailure());
        // Everything this seed produced is dropped: the whole palette is the neutral one.
        auto neutral = palette(neutralSeed(), input, content, source);
        if (!neutral)
            return std::unexpected(neutral.error());
        // Replaces the neutral run's own adjustments with one entry naming the role that forced
        // the fallback.
        neutral->diagnostics = {{ThemeDiagnosticKind::safetyFallback, group, requirement.role}};
        return neutral;
    }

    // Runs after the adjustments, so an alias gets the final colour: iconPrimary follows
    // textPrimary even if that was moved.
    const auto& aliases = aliasTable();
    for (const auto& [alias, target] : aliases) {
        const auto found = colors.find(target);
        if (aliases.contains(target) || found == colors.end())
            return std::unexpected(ThemeFailure::incompleteRegistry());
        colors[alias] = found->second;
    }
    // Aliases above may only have added roles, so the size check catches stray roles too.
    const auto roles = allCases<ThemeRole>();
    // Equal size plus presence of each role means the two sets are identical. A role the source
    // forgot fails here, as does one outside the enumeration.
    if (colors.size() != roles.size()
        || !std::ranges::all_of(roles, [&](ThemeRole role) { return colors.contains(role); }))
        return std::unexpected(ThemeFailure::incompleteRegistry());

    // Measures again with the final colours, because a later adjustment could have changed a
    // backing that an earlier requirement relied on. The ratios are also recorded for the caller.
    std::vector<ContrastCheck> checks;
    checks.reserve(pairs);
    for (const Requirement& requirement : requirements) {
        const ThemeColor& foreground = colors.at(requirement.role);
        for (const ThemeRole backing : requirement.backings) {
            const double ratio = foreground.display.contrast(colors.at(backing).display);
            // Written as a negated comparison so that a NaN ratio fails too; a plain less-than
            // would let it through.
            if (!(ratio >= requirement.target))
                return std::unexpected(ThemeFailure::contrastFailure());
            checks.push_back({requirement.role, backing, requirement.use, ratio, requirement.target});
        }
    }

    return PaletteResult {
        .palette = ThemePalette {.colors = std::move(colors),
            .aliases = aliases,
            .checks = std::move(checks),
            .exemptions = exemptionTable()},
        .diagnostics = std::move(diagnostics),
    };
}

} // namespace plenix::themes::ThemeResolver
