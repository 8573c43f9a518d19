/*
 * Turns a theme input into a complete `ResolvedTheme`. The shell and content palettes are built
 * first from the same seed; the foundations, surfaces and controls are then derived from them,
 * each step taking earlier results as arguments, so the order of the calls matters. The first step
 * that fails ends the resolution and its error is returned, so no partly filled theme gets out.
 * The web-frame methods at the end work on the finished value and pick their colours by light or
 * dark mode on each call.
 */
#include "app/plenixes/themes/ThemeResolver.h"

#include "app/plenixes/themes/ThemePaletteSupport.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeRecipe.h"

#include <algorithm>

namespace plenix::themes {

using namespace palette;

namespace {

// Needs the finished shell palette, because `strong` and `subtle` are copied from it. The rest
// comes from the seed: hue is kept, while chroma is scaled down and capped so the neutrals stay
// near grey. A seed chroma of 0.1 gives `neutralDark` 0.018, and 0.2 would give 0.036 but is held
// at 0.02.
ThemeFoundations foundations(const ThemeSeed& seed, const ThemePalette& shell)
{
    const double L = seed.lightness();
    const double C = seed.chroma();
    const double h = seed.hue();
    ThemeFoundations base {
        .seed = colour(L, C, h),
        .black = colour(0, 0, h),
        .white = colour(1, 0, h),
        .neutralDark = colour(0.22, std::min(0.18 * C, 0.02), h),
        .neutralLight = colour(0.985, std::min(0.08 * C, 0.006), h),
        .strong = shell[ThemeRole::background],
        .subtle = shell[ThemeRole::selected],
        .tones = {},
        .darkOverlays = {},
        .lightOverlays = {},
    };
    for (const double lightness : ThemeResolver::toneLightness)
        base.tones.push_back(colour(lightness, std::min(0.18 * C, 0.02), h));
    // Both lists grow together, so the same index means the same alpha in each, in the order of
    // `overlayAlpha`.
    for (const double alpha : ThemeResolver::overlayAlpha) {
        base.darkOverlays.push_back(withAlpha(base.neutralDark, alpha));
        base.lightOverlays.push_back(withAlpha(base.neutralLight, alpha));
    }
    return base;
}

ThemeResult<std::optional<ThemeGradient>> gradient(const ThemeInput& input, const ThemePalette& shell)
{
    // An empty optional is a success here, not a failure: a solid background has no gradient.
    if (input.background == ThemeBackground::solid)
        return std::nullopt;
    // A preset's own gradient wins. A matching preset with none for this mode falls through to the
    // generated one.
    if (const ThemePreset* preset = ThemePreset::matching(input)) {
        if (const auto& own = preset->gradient(input.mode))
            return own;
    }
    auto made = ThemeGradient::make(shell[ThemeRole::background].oklch);
    if (!made)
        return std::unexpected(made.error());
    return std::optional<ThemeGradient>(std::move(*made));
}

} // namespace

ThemeResult<ResolvedTheme> ThemeResolver::resolve(const ThemeInput& input)
{
    return resolve(input, RecipeSource::standard());
}

ThemeResult<ResolvedTheme> ThemeResolver::resolve(const ThemeInput& input, const RecipeSource& source)
{
    // Checked before any work, so an input with another recipe number fails without building a
    // palette.
    if (input.recipe != recipeVersion)
        return std::unexpected(ThemeFailure::unsupportedRecipe(input.recipe));

    auto shell = palette(input.seed, input, false, source);
    if (!shell)
        return std::unexpected(shell.error());
    auto content = palette(input.seed, input, true, source);
    if (!content)
        return std::unexpected(content.error());
    // These refer into the results that the return statement moves from, so everything that reads
    // them, `accent` included, has to run before it.
    const ThemePalette& shellPalette = shell->palette;
    const ThemePalette& contentPalette = content->palette;

    // Takes the input's seed even when a palette fell back to the neutral one.
    ThemeFoundations base = foundations(input.seed, shellPalette);
    auto contentSurface = ThemeContentSurface::make(input);
    if (!contentSurface)
        return std::unexpected(contentSurface.error());
    const ThemeShellSurface shellSurface = ThemeShellSurface::make(input, shellPalette[ThemeRole::background]);
    auto backgroundGradient = gradient(input, shellPalette);
    if (!backgroundGradient)
        return std::unexpected(backgroundGradient.error());
    const ThemeDialog dialog = ThemeDialog::make(input, base, *contentSurface, contentPalette);
    const ThemeRaisedLoud raisedLoud = ThemeRaisedLoud::make(input, base, shellPalette);

    const ThemeColor& accent = shellPalette[ThemeRole::accent];
    // Light mode uses the accent unchanged. Dark mode keeps its chroma and hue but fixes the
    // lightness at 0.46, or 0.38 with increased contrast.
    const ThemeColor tint = input.mode == ThemeMode::light
        ? accent
        : colour(isIncreased(input) ? 0.38 : 0.46, accent.oklch.chroma(), accent.oklch.hue());

    // Moves only the diagnostics; the shell palette beside them stays intact for the controls
    // below.
    std::vector<ThemeDiagnostic> diagnostics = std::move(shell->diagnostics);
    diagnostics.insert(diagnostics.end(), content->diagnostics.begin(), content->diagnostics.end());

    ThemeUtilityControl utilityControl = ThemeUtilityControl::make(input, base);
    ThemePlenixIdentity plenixIdentity = ThemePlenixIdentity::make(input, base);
    // The text input reads the gradient, dialog and raised surface, so those are made earlier.
    ThemeTextInput textInput =
        ThemeTextInput::make(input, base, shellPalette, shellSurface, *backgroundGradient, dialog, raisedLoud);
    ThemeIconButton iconButton = ThemeIconButton::make(input, base);
    ThemeArtworkArrival artworkArrival = ThemeArtworkArrival::make(input, accent);
    ThemeTooltip tooltip = ThemeTooltip::make(input, base, *contentSurface);
    ThemeDownloadRow downloadRow = ThemeDownloadRow::make(input, base, *contentSurface);
    ThemeActionButton actionButton = ThemeActionButton::make(input, base);

    return ResolvedTheme {
        .input = input,
        .roleVersion = roleVersion,
        .foundations = std::move(base),
        .shell = std::move(shell->palette),
        .content = std::move(content->palette),
        .appearanceSelectionTint = tint,
        .shellSurface = shellSurface,
        .contentSurface = std::move(*contentSurface),
        .utilityControl = utilityControl,
        .plenixIdentity = plenixIdentity,
        .textInput = textInput,
        .iconButton = iconButton,
        .artworkArrival = artworkArrival,
        .tooltip = tooltip,
        .downloadRow = downloadRow,
        .dialog = dialog,
        .raisedLoud = raisedLoud,
        .actionButton = actionButton,
        .gradient = std::move(*backgroundGradient),
        .diagnostics = std::move(diagnostics),
    };
}

// Web-frame colours

SRGB ResolvedTheme::webFrameSurface() const
{
    return isDark(input) ? content[ThemeRole::chrome].display : SRGB {1, 1, 1, 1};
}

SRGB ResolvedTheme::webFrameResizeGrip() const
{
    return isDark(input) ? content[ThemeRole::boundary].display
                         : scale(foundations, ThemeScaleFamily::border, ThemeEmphasis::loud);
}

SRGB ResolvedTheme::webFrameLoadingFill() const
{
    if (isDark(input))
        return content[ThemeRole::hover].display;
    // The scale colour is laid over the content background, so the fill already includes what lies
    // beneath it.
    return scale(foundations, ThemeScaleFamily::backgroundDark, ThemeEmphasis::default_)
        .composited(content[ThemeRole::background].display);
}

SRGB ResolvedTheme::webFrameLoadingEdge() const
{
    return isDark(input) ? content[ThemeRole::borderDefault].display : SRGB {221.0 / 255, 221.0 / 255, 221.0 / 255, 1};
}

SRGB ResolvedTheme::webFrameCaptionInk() const
{
    // The neutral opposite to the mode supplies the colour, and the text scale supplies only the
    // alpha, at an emphasis chosen by the contrast setting.
    const SRGB& neutral = isDark(input) ? foundations.neutralLight.display : foundations.neutralDark.display;
    return withAlpha(neutral,
        scaleAlpha(foundations, ThemeScaleFamily::text,
            byContrast(input, ThemeEmphasis::shout, ThemeEmphasis::default_)));
}

} // namespace plenix::themes
