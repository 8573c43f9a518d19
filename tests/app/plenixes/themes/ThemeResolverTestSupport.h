/*
 * Builds theme inputs from named options, resolves them or fails loudly, and turns requirements
 * and inputs into forms that tests can compare or print.
 */
#pragma once

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeRecipe.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/plenixes/themes/ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plenix::themes::testing {

// The defaults describe a plain light theme that uses the accepted recipe. Designated initialisers
// must follow the order of these fields.
struct InputOptions {
    ThemeMode mode = ThemeMode::light;
    ThemeContrast contrast = ThemeContrast::normal;
    ThemeTransparency transparency = ThemeTransparency::standard;
    ThemeBackground background = ThemeBackground::solid;
    std::optional<std::string> preset = std::nullopt;
    std::int64_t recipe = 1;
};

// The constructor takes the recipe before the preset, the reverse of their order in the options.
inline ThemeInput input(const ThemeSeed& seed, const InputOptions& options = {})
{
    return ThemeInput(seed, options.mode, options.contrast, options.transparency, options.background, options.recipe,
        options.preset);
}

inline ResolvedTheme resolved(const ThemeInput& input)
{
    auto theme = ThemeResolver::resolve(input);
    // The error is read only when the check fails, because the message is not evaluated otherwise.
    EXPECT_TRUE(theme.has_value()) << "resolution failed: " << static_cast<int>(theme.error().kind);
    // A theme must be returned, and a fatal assertion works only in a void function, so throwing
    // ends the test.
    if (!theme)
        throw std::runtime_error("resolution failed");
    return std::move(*theme);
}

// The (role, backing) pairs of a requirement list, in order.
inline std::vector<std::pair<ThemeRole, ThemeRole>> pairs(const std::vector<ThemeResolver::Requirement>& requirements)
{
    std::vector<std::pair<ThemeRole, ThemeRole>> list;
    // Repeated backings are kept, so the length equals the number of checks expected.
    for (const auto& requirement : requirements) {
        for (const ThemeRole backing : requirement.backings)
            list.emplace_back(requirement.role, backing);
    }
    return list;
}

inline std::string describe(const ThemeInput& input)
{
    return "seed (" + std::to_string(input.seed.lightness()) + ", " + std::to_string(input.seed.chroma()) + ", "
        + std::to_string(input.seed.hue()) + ") " + std::string(rawValue(input.mode)) + " "
        + std::string(rawValue(input.contrast)) + " " + std::string(rawValue(input.transparency)) + " "
        + std::string(rawValue(input.background)) + (input.preset ? " preset " + *input.preset : "");
}

} // namespace plenix::themes::testing
