#pragma once

// The palettes of the interactive controls: utility controls, icon buttons, push buttons,
// a plenix's name and text fields. Some colours are chosen by measuring contrast.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeContentSurface.h"
#include "app/plenixes/themes/ThemeGradient.h"
#include "app/plenixes/themes/ThemeRaisedLoud.h"
#include "app/plenixes/themes/ThemeShellSurface.h"

#include <optional>

namespace plenix::themes {

struct ThemeUtilityControl {
    // Present only in dark mode, where the fills are laid over them.
    std::optional<SRGB> backing;
    std::optional<SRGB> hoverBacking;
    SRGB background;
    SRGB hover;
    SRGB pressed;
    SRGB border;
    SRGB icon;
    SRGB activeIcon;

    static ThemeUtilityControl make(const ThemeInput& input, const ThemeFoundations& foundations);

    friend bool operator==(const ThemeUtilityControl&, const ThemeUtilityControl&) = default;
};

// Also the buttons of the frame headers.
struct ThemeIconButton {
    SRGB hover;
    SRGB active;
    SRGB disabled;
    SRGB icon;
    SRGB disabledIcon;
    SRGB divider;

    static ThemeIconButton make(const ThemeInput& input, const ThemeFoundations& foundations);

    friend bool operator==(const ThemeIconButton&, const ThemeIconButton&) = default;
};

struct ThemeActionButton {
    SRGB primary;
    SRGB primaryHover;
    SRGB primaryActive;
    SRGB primaryText;
    SRGB secondary;
    SRGB secondaryHover;
    SRGB secondaryActive;
    SRGB secondaryText;
    SRGB rowPressed;
    SRGB destructive;
    SRGB destructiveHover;
    SRGB destructiveActive;
    SRGB destructiveText;
    SRGB disabled;
    SRGB disabledText;

    static ThemeActionButton make(const ThemeInput& input, const ThemeFoundations& foundations);

    friend bool operator==(const ThemeActionButton&, const ThemeActionButton&) = default;
};

// The ink of a plenix's name.
struct ThemePlenixIdentity {
    SRGB name;

    static ThemePlenixIdentity make(const ThemeInput& input, const ThemeFoundations& foundations);

    friend bool operator==(const ThemePlenixIdentity&, const ThemePlenixIdentity&) = default;
};

struct ThemeTextInput {
    SRGB idle;
    SRGB hover;
    SRGB focused;
    SRGB disabled;
    SRGB text;
    SRGB placeholder;
    SRGB commandPlaceholder;
    SRGB disabledPlaceholder;
    SRGB icon;
    SRGB disabledIcon;
    SRGB focusRing;

    // Placeholders and the focus ring are measured against every backdrop a field sits on:
    // the shell (over each gradient stop), elevated chrome, dialogs and loud raised surfaces.
    static ThemeTextInput make(const ThemeInput& input, const ThemeFoundations& foundations, const ThemePalette& shell,
        const ThemeShellSurface& shellSurface, const std::optional<ThemeGradient>& gradient, const ThemeDialog& dialog,
        const ThemeRaisedLoud& raisedLoud);

    friend bool operator==(const ThemeTextInput&, const ThemeTextInput&) = default;
};

} // namespace plenix::themes
