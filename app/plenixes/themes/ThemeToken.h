#pragma once

// Named design tokens: the colours of a resolved theme's foundations and palettes as one
// flat, ordered list.

#include "app/plenixes/themes/Theme.h"

#include <optional>
#include <string>

namespace plenix::themes {

enum class ThemeTokenGroup { base, neutral, text, border, surface };
enum class ThemeTokenScope { foundation, shell, content };

template <>
struct ThemeEnumCases<ThemeTokenGroup> {
    static constexpr std::array<std::string_view, 5> rawValues {"base", "neutral", "text", "border", "surface"};
    static constexpr bool listsAllCases = true;
};

template <>
struct ThemeEnumCases<ThemeTokenScope> {
    static constexpr std::array<std::string_view, 3> rawValues {"foundation", "shell", "content"};
    static constexpr bool listsAllCases = true;
};

struct ThemeToken {
    // Unique within one token list.
    std::string id;
    ThemeTokenGroup group;
    ThemeTokenScope scope;
    ThemeColor color;
    // The id of the token whose colour this one repeats.
    std::optional<std::string> alias;
    // Set on scale tokens only.
    std::optional<ThemeScaleFamily> scale;

    friend bool operator==(const ThemeToken&, const ThemeToken&) = default;
};

} // namespace plenix::themes
