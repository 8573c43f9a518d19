#pragma once

// The built-in themes: 24 colour presets, their 24 gradient twins and 6 neutral greys,
// built once in memory from constant tables.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeGradient.h"
#include "app/plenixes/themes/ThemePreference.h"

#include <optional>
#include <string>
#include <vector>

namespace plenix::themes {

struct ThemePreset {
    std::string id;
    std::string name;
    // Always the OKLCH of `light`.
    ThemeSeed seed;
    ThemeBackground background = ThemeBackground::solid;
    ThemeColor light;
    ThemeColor dark;
    // Present exactly for gradient presets.
    std::optional<ThemeGradient> lightGradient;
    std::optional<ThemeGradient> darkGradient;

    // The catalogue, in the order the selector shows it. Shared; built on first use.
    static const std::vector<ThemePreset>& all();
    // The preset an input still is: its id, exact seed and background; else null.
    static const ThemePreset* matching(const ThemeInput& input);
    // The theme of a plenix that has no stored theme.
    static const ThemePreference& defaultPlenixPreference();

    // The preference with this preset chosen; schema, appearance and recipe are kept.
    ThemePreference applying(const ThemePreference& preference) const;
    const ThemeColor& color(ThemeMode mode) const;
    const std::optional<ThemeGradient>& gradient(ThemeMode mode) const;
    bool isNeutral() const;

    friend bool operator==(const ThemePreset&, const ThemePreset&) = default;
};

} // namespace plenix::themes
