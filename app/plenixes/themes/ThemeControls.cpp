/*
 * Picks the colours of the interactive controls, mostly by scale family and emphasis, and in a few
 * places by measuring contrast. The utility control searches for an icon alpha, while the text
 * input tests candidate inks against the backdrops it may sit on and falls back to the shell's
 * primary text. Text input therefore comes last: it needs the finished shell palette, shell
 * surface, dialog and loud raised colours. The other controls need only the input and the
 * foundations.
 */
#include "app/plenixes/themes/ThemeControls.h"

#include "app/plenixes/themes/ThemePaletteSupport.h"

#include <vector>

namespace plenix::themes {

using namespace palette;

// Dark fills are flattened onto a tone, while light fills stay as the scale gives them and leave
// both backings empty.
ThemeUtilityControl ThemeUtilityControl::make(const ThemeInput& input, const ThemeFoundations& foundations)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    ThemeUtilityControl control;
    if (isDark(input)) {
        control.backing = tone(foundations, 9);
        control.hoverBacking = tone(foundations, 8);
        control.background = scale(foundations, backgroundDark, muted).composited(tone(foundations, 9));
        control.hover = scale(foundations, backgroundDark, strong).composited(tone(foundations, 8));
        // Pressed shares the hover tone, so pressing a hovered control changes the fill but not
        // what lies beneath it.
        control.pressed = scale(foundations, backgroundDark, loud).composited(tone(foundations, 8));
    } else {
        control.background = scale(foundations, backgroundLight, default_);
        control.hover = scale(foundations, backgroundLight, strong);
        control.pressed = scale(foundations, backgroundLight, loud);
    }
    control.border = ink(input, foundations, border, byContrast(input, shout, default_));
    control.activeIcon = ink(input, foundations, icon, byContrast(input, loud, default_));

    // The faintest ink alpha that still reads on the control, found by bisection; 1 when
    // no alpha reads.
    const SRGB surface = control.background.composited(foundations.neutralLight.display);
    // The search assumes contrast grows with alpha. It measures the resting background only, not
    // the hover or pressed fill.
    const double target = isIncreased(input) ? 4.5 : 3.0;
    double low = 0.3;
    double high = 1;
    // Sixteen halvings shrink the 0.7 range to about 0.00001. The first try is 0.65; if that
    // reads, the next is 0.475, otherwise 0.825.
    for (int step = 0; step < 16; ++step) {
        const double middle = (low + high) / 2;
        if (withAlpha(ink(input, foundations), middle).contrast(surface) >= target)
            high = middle;
        else
            low = middle;
    }
    // `high` is the last alpha that met the target, or the untouched 1. `low` may be one that
    // failed, so it must not be used here. The result never drops below 0.3, even if a fainter ink
    // would read.
    control.icon = withAlpha(ink(input, foundations), high);
    return control;
}

ThemeIconButton ThemeIconButton::make(const ThemeInput& input, const ThemeFoundations& foundations)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    // `icon` and `border` as arguments are scale families, not this struct's fields, because the
    // `using enum` lines in this block hide the members.
    return ThemeIconButton {
        .hover = ink(input, foundations, backgroundDark, default_),
        .active = ink(input, foundations, backgroundDark, strong),
        .disabled = ink(input, foundations, backgroundDark, faint),
        .icon = ink(input, foundations, icon, byContrast(input, shout, strong)),
        .disabledIcon = ink(input, foundations, icon, faint),
        .divider = ink(input, foundations, border, strong),
    };
}

ThemeActionButton ThemeActionButton::make(const ThemeInput& input, const ThemeFoundations& foundations)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    // The red is fixed rather than taken from the seed, and is darker when contrast is increased.
    const SRGB destructive = isIncreased(input) ? SRGB {167.0 / 255, 25.0 / 255, 25.0 / 255, 1}
                                                : SRGB {222.0 / 255, 33.0 / 255, 33.0 / 255, 1};
    // Secondary and disabled fills are left as the scale gives them, to be laid over whatever is
    // behind the button. The destructive states are composited onto the red here, so they come out
    // as finished opaque colours.
    return ThemeActionButton {
        .primary = ink(input, foundations, text, loud),
        .primaryHover = ink(input, foundations, text, shout),
        .primaryActive = ink(input, foundations, icon, loud),
        .primaryText = isDark(input) ? foundations.neutralDark.display : foundations.neutralLight.display,
        .secondary = scale(foundations, backgroundDark, muted),
        .secondaryHover = scale(foundations, backgroundDark, default_),
        .secondaryActive = scale(foundations, backgroundDark, strong),
        .secondaryText = ink(input, foundations, text, byContrast(input, shout, strong)),
        .rowPressed = scale(foundations, backgroundDark, loud),
        .destructive = destructive,
        .destructiveHover = scale(foundations, backgroundDark, strong).composited(destructive),
        .destructiveActive = scale(foundations, backgroundDark, loud).composited(destructive),
        .destructiveText = foundations.neutralLight.display,
        .disabled = scale(foundations, backgroundDark, faint),
        .disabledText = ink(input, foundations, text, faint),
    };
}

ThemePlenixIdentity ThemePlenixIdentity::make(const ThemeInput& input, const ThemeFoundations& foundations)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    return ThemePlenixIdentity {.name = ink(input, foundations, text, byContrast(input, shout, loud))};
}

ThemeTextInput ThemeTextInput::make(const ThemeInput& input, const ThemeFoundations& foundations,
    const ThemePalette& shell, const ThemeShellSurface& shellSurface, const std::optional<ThemeGradient>& gradient,
    const ThemeDialog& dialog, const ThemeRaisedLoud& raisedLoud)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    // Two fills serve four states: hover repeats idle, and disabled repeats focused.
    const SRGB idle = scale(foundations, backgroundDark, muted);
    const SRGB focused = scale(foundations, backgroundDark, faint);
    const SRGB textPrimary = shell[ThemeRole::textPrimary].display;

    // The opposite extreme from the shell's own backing: what shows through a translucent shell.
    const SRGB behind = isDark(input) ? foundations.white.display : foundations.black.display;
    // The dialog background can be translucent, so it is flattened first; both gradient layers are
    // then laid over the result.
    const SRGB dialogBacking = dialog.background.composited(behind);
    std::vector<SRGB> backdrops;
    const auto addShell = [&](const SRGB& color) {
        backdrops.push_back(withAlpha(color, shellSurface.opacity).composited(behind));
    };
    // A gradient replaces the plain shell background and adds one backdrop per stop: three stops
    // make six backdrops in all, no gradient makes four.
    if (gradient) {
        for (const auto& stop : gradient->stops)
            addShell(stop.color.display);
    } else {
        addShell(shell[ThemeRole::background].display);
    }
    backdrops.push_back(shell[ThemeRole::elevated].display);
    backdrops.push_back(dialog.gradientTop.composited(dialogBacking));
    backdrops.push_back(dialog.gradientBottom.composited(dialogBacking));

    // Returns the role's own colour only if it meets the target on every backdrop, both bare and
    // under the idle fill. One miss is enough to give primary text instead, which is not measured
    // itself. The focus ring uses the same fallback.
    const auto readable = [&](ThemeRole role, ContrastUse use) {
        const SRGB candidate = shell[role].display;
        const double target = minimum(input.contrast, use);
        for (const SRGB& backdrop : backdrops) {
            if (candidate.contrast(backdrop) < target || candidate.contrast(idle.composited(backdrop)) < target)
                return textPrimary;
        }
        return candidate;
    };

    SRGB commandPlaceholder = textPrimary;
    const double commandTarget = isIncreased(input) ? 7.0 : 4.5;
    // Tried in this order, and the first ink that passes on both ends of the raised surface wins.
    // At a target of 4.5, an ink with 5.2 on the top and 4.3 on the bottom is passed over. If none
    // passes, primary text stays.
    for (const ThemeEmphasis emphasis : {muted, default_, strong, loud, shout}) {
        const SRGB candidate = ink(input, foundations, text, emphasis);
        if (candidate.contrast(raisedLoud.top) >= commandTarget
            && candidate.contrast(raisedLoud.bottom) >= commandTarget) {
            commandPlaceholder = candidate;
            break;
        }
    }

    // `commandPlaceholder` is judged on the raised surface alone and `placeholder` on the
    // collected backdrops, so the two can differ within one theme.
    return ThemeTextInput {
        .idle = idle,
        .hover = idle,
        .focused = focused,
        .disabled = focused,
        .text = ink(input, foundations, text, byContrast(input, shout, loud)),
        .placeholder = readable(ThemeRole::textSecondary, ContrastUse::text),
        .commandPlaceholder = commandPlaceholder,
        .disabledPlaceholder = ink(input, foundations, text, faint),
        .icon = ink(input, foundations, icon, default_),
        .disabledIcon = ink(input, foundations, icon, faint),
        .focusRing = readable(ThemeRole::focus, ContrastUse::essential),
    };
}

} // namespace plenix::themes
