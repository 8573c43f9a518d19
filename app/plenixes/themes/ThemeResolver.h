#pragma once

// The resolved theme, the one value through which colour reaches the interface, and the
// resolver that makes it from a seed colour. Resolution is a pure function of its input,
// so it runs on any thread and equal inputs give equal themes.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeArtworkArrival.h"
#include "app/plenixes/themes/ThemeContentSurface.h"
#include "app/plenixes/themes/ThemeControls.h"
#include "app/plenixes/themes/ThemeGradient.h"
#include "app/plenixes/themes/ThemeRaisedLoud.h"
#include "app/plenixes/themes/ThemeShellSurface.h"
#include "app/plenixes/themes/ThemeToken.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace plenix::themes {

// Immutable once resolved; a window shows a new theme by replacing the whole value.
// Compared field by field in declaration order, floating-point values exactly.
struct ResolvedTheme {
    ThemeInput input;
    std::int64_t roleVersion;
    ThemeFoundations foundations;
    // The window chrome around the plenix.
    ThemePalette shell;
    // The surfaces inside it.
    ThemePalette content;
    // Tint of the theme selector's appearance picker.
    ThemeColor appearanceSelectionTint;
    ThemeShellSurface shellSurface;
    ThemeContentSurface contentSurface;
    ThemeUtilityControl utilityControl;
    ThemePlenixIdentity plenixIdentity;
    ThemeTextInput textInput;
    ThemeIconButton iconButton;
    ThemeArtworkArrival artworkArrival;
    ThemeTooltip tooltip;
    ThemeDownloadRow downloadRow;
    ThemeDialog dialog;
    ThemeRaisedLoud raisedLoud;
    ThemeActionButton actionButton;
    // Absent for a solid background.
    std::optional<ThemeGradient> gradient;
    // The shell palette's, then the content palette's.
    std::vector<ThemeDiagnostic> diagnostics;

    // Colours of the frames on the plenix, derived on every read.
    SRGB webFrameSurface() const;
    SRGB webFrameResizeGrip() const;
    SRGB webFrameLoadingFill() const;
    SRGB webFrameLoadingEdge() const;
    SRGB webFrameCaptionInk() const;

    // The foundations, the scales and both palettes as 212 named tokens, made on every read.
    std::vector<ThemeToken> tokens() const;

    friend bool operator==(const ResolvedTheme&, const ResolvedTheme&) = default;
};

namespace ThemeResolver {

// The only recipe number `resolve` accepts.
inline constexpr std::int64_t recipeVersion = 1;
// Stored in every resolved theme.
inline constexpr std::int64_t roleVersion = 3;
inline constexpr std::array<double, 12> toneLightness = ThemeFoundations::toneLightness;
inline constexpr std::array<double, 16> overlayAlpha = ThemeFoundations::overlayAlphas;

// Every role gets a colour in both palettes and every contrast requirement is met, or
// the call fails; a seed that cannot meet one falls back to the neutral seed instead
// and says so in the diagnostics.
ThemeResult<ResolvedTheme> resolve(const ThemeInput& input);

} // namespace ThemeResolver

} // namespace plenix::themes
