#pragma once

// The table-driven half of theme resolution and the palette step that enforces it. Private
// to the theme engine: views read resolved themes, never recipes. The palette step takes
// its tables from a source so that its failure and fallback paths can be exercised with
// tables the built-in recipe never produces.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <array>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plenix::themes::ThemeResolver {

using RoleColors = std::unordered_map<ThemeRole, ThemeColor>;

// A foreground role that must reach `target` on each of its backings.
struct Requirement {
    ThemeRole role;
    std::vector<ThemeRole> backings;
    ContrastUse use;
    double target;

    friend bool operator==(const Requirement&, const Requirement&) = default;
};

class Recipe {
public:
    // One status family: its five roles and the hue they are drawn at.
    struct Status {
        ThemeRole status;
        ThemeRole backing;
        ThemeRole boundary;
        ThemeRole fill;
        ThemeRole onFill;
        double hue;
    };

    static constexpr std::array<Status, 4> statuses {{
        {ThemeRole::success, ThemeRole::successBacking, ThemeRole::successBoundary, ThemeRole::successFill,
            ThemeRole::onSuccess, 145},
        {ThemeRole::warning, ThemeRole::warningBacking, ThemeRole::warningBoundary, ThemeRole::warningFill,
            ThemeRole::onWarning, 85},
        {ThemeRole::error, ThemeRole::errorBacking, ThemeRole::errorBoundary, ThemeRole::errorFill, ThemeRole::onError,
            25},
        {ThemeRole::information, ThemeRole::informationBacking, ThemeRole::informationBoundary,
            ThemeRole::informationFill, ThemeRole::onInformation, 245},
    }};

    // `seed` is the seed being resolved: the input's, or the neutral seed in the safety
    // fallback. The input must outlive the recipe.
    Recipe(const ThemeSeed& seed, const ThemeInput& input)
        : seed_(seed)
        , input_(input)
    {
    }

    // Starting colours of the 52 roles that are not aliases.
    RoleColors candidates(bool content) const;
    // The 28 requirements, in the order they are enforced.
    std::vector<Requirement> constraints() const;
    // The neutral with the better contrast on `on`; ties go to the dark one.
    ThemeColor endpoint(const ThemeColor& on) const;

private:
    ThemeSeed seed_;
    const ThemeInput& input_;
};

// Where the palette step takes its tables from.
struct RecipeSource {
    std::function<RoleColors(const ThemeSeed& seed, const ThemeInput& input, bool content)> candidates;
    std::function<std::vector<Requirement>(const ThemeSeed& seed, const ThemeInput& input)> constraints;

    // The built-in recipe.
    static const RecipeSource& standard();
};

struct PaletteResult {
    ThemePalette palette;
    std::vector<ThemeDiagnostic> diagnostics;
};

// The seed a palette falls back to when a requirement cannot be met.
const ThemeSeed& neutralSeed();

// One palette: the shell palette when `content` is false, the content palette when true.
ThemeResult<PaletteResult> palette(const ThemeSeed& seed, const ThemeInput& input, bool content,
    const RecipeSource& source = RecipeSource::standard());

// The whole resolution with the palettes built from `source`.
ThemeResult<ResolvedTheme> resolve(const ThemeInput& input, const RecipeSource& source);

// The 14 alias rows and 8 exemption rows every palette carries.
const std::unordered_map<ThemeRole, ThemeRole>& aliasTable();
const std::unordered_map<ThemeRole, ThemeExemption>& exemptionTable();

} // namespace plenix::themes::ThemeResolver
