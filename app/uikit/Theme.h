#pragma once

#include <map>
#include <optional>

class QColor;

namespace plenix::uikit {

// A display colour: sRGB-encoded components, not premultiplied, each from 0 to 1.
struct SRGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    bool operator==(const SRGB&) const = default;

    // Drawn in the sRGB colour space with the components unchanged and alpha as opacity.
    QColor toQColor() const;
};

// The clear colour of the view layer.
inline constexpr SRGB transparentColor{0, 0, 0, 0};

struct ThemeColor {
    SRGB display;

    bool operator==(const ThemeColor&) const = default;
};

// The colour roles every palette assigns. The order is the registry's declaration order.
enum class ThemeRole {
    // surfaces
    background, chrome, elevated, inset, hover, pressed, selected, scrim,
    // text
    textPrimary, textSecondary, textTertiary, placeholder, textDisabled, textInverse, textOnAccent,
    // icons
    iconPrimary, iconSecondary, iconTertiary, iconDisabled, iconInverse, iconAccent, iconOnAccent,
    // borders
    borderSubtle, borderDefault, borderStrong, boundary, focus, invalid,
    // accent
    accent, accentHover, accentPressed, accentDisabled, onAccentHover, onAccentPressed, onAccentDisabled,
    // selection
    selectedText, selectedBoundary, inactiveSelection,
    // success
    success, successIcon, successBacking, successBoundary, successFill, onSuccess,
    // warning
    warning, warningIcon, warningBacking, warningBoundary, warningFill, onWarning,
    // error
    error, errorIcon, errorBacking, errorBoundary, errorFill, onError,
    // information
    information, informationIcon, informationBacking, informationBoundary, informationFill, onInformation,
    // plenix frames
    frameSelection, frameSelectionBacking, frameHover, connector,
};

// The part of a palette the UI kit reads: the colour of each role.
struct ThemePalette {
    std::map<ThemeRole, ThemeColor> colors;

    bool operator==(const ThemePalette&) const = default;

    // The role's colour. Resolved themes assign every role; a palette without it (a fault of
    // whoever built it) reads as clear rather than taking a view down.
    ThemeColor operator[](ThemeRole role) const;
};

struct ThemeIconButton {
    SRGB hover;
    SRGB active;
    SRGB disabled;
    SRGB icon;
    SRGB disabledIcon;
    SRGB divider;

    bool operator==(const ThemeIconButton&) const = default;
};

struct ThemeUtilityControl {
    std::optional<SRGB> backing;
    std::optional<SRGB> hoverBacking;
    SRGB background;
    SRGB hover;
    SRGB pressed;
    SRGB border;
    SRGB icon;
    SRGB activeIcon;

    bool operator==(const ThemeUtilityControl&) const = default;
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

    bool operator==(const ThemeActionButton&) const = default;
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

    bool operator==(const ThemeTextInput&) const = default;
};

struct ThemeTooltip {
    SRGB background;
    SRGB gradientTop;
    SRGB gradientBottom;
    SRGB text;
    SRGB border;
    SRGB shadow;
    SRGB tightShadow;

    bool operator==(const ThemeTooltip&) const = default;
};

struct ThemeDialog {
    SRGB background;
    SRGB gradientTop;
    SRGB gradientBottom;
    SRGB border;
    SRGB title;
    SRGB description;

    bool operator==(const ThemeDialog&) const = default;
};

// The resolved theme of a window or plenix, as far as the UI kit controls read it. The theme
// engine fills it; views receive it through the view environment.
struct ResolvedTheme {
    ThemeIconButton iconButton;
    ThemeUtilityControl utilityControl;
    ThemeActionButton actionButton;
    ThemeTextInput textInput;
    ThemeTooltip tooltip;
    ThemeDialog dialog;
    ThemePalette shell;

    bool operator==(const ResolvedTheme&) const = default;
};

} // namespace plenix::uikit
