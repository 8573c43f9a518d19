/*
 * Checks the colours that a resolved theme hands to its parts: surfaces, dialogs, controls, text
 * fields and web frames. A seed with options for mode, contrast, transparency and background goes
 * through the resolver, and the results are compared with values rebuilt from the theme's own
 * foundations and palettes. Most expectations are therefore relations, such as a neutral ink at
 * the alpha of a given scale entry, with fixed numbers where a part does not depend on the seed.
 * Where a colour must stay readable, the tests measure its contrast, and a few call the make
 * functions directly with altered inputs to force the fallback.
 */
#include "app/plenixes/themes/ThemeResolver.h"

#include "app/plenixes/themes/ThemeResolverTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plenix::themes {
namespace {

using testing::color;
using testing::input;
using testing::InputOptions;
using testing::resolved;
using testing::seed;

// Replaces the alpha and does not multiply it, so a colour that is already translucent ends at
// exactly the alpha given.
SRGB rgbWithAlpha(const SRGB& color, double alpha)
{
    return SRGB {color.red, color.green, color.blue, alpha};
}

// Gives the neutral that stands out in the theme's mode, light on dark and dark on light. The
// alpha is set to 1 so that callers can compare or replace it without regard to the stored one.
SRGB ink(const ResolvedTheme& theme)
{
    const ThemeColor& neutral =
        theme.input.mode == ThemeMode::dark ? theme.foundations.neutralLight : theme.foundations.neutralDark;
    return rgbWithAlpha(neutral.display, 1);
}

// Reads just the strength of a scale entry, which the tests then put on the ink. A missing entry
// makes value() throw, so it fails the test instead of passing as some default alpha.
double scaleAlpha(const ResolvedTheme& theme, ThemeScaleFamily family, ThemeEmphasis emphasis)
{
    return theme.foundations.color(family, emphasis).value().display.alpha;
}

// Shared by most tests below; its chroma 0.13 and hue 200 come back as literals in the expected
// colours, so they have to change together.
const ThemeSeed chromatic = seed(0.74, 0.13, 200);
// The colour (1, 0, 0): white as gamut mapping leaves it, a hair below 1.
const ThemeColor white = color(1, 0, 0);

// Shell and content surfaces

TEST(ThemeSurfaceTest, ShellSurfaceByModeAndTransparency)
{
    // Two unlike hues show that the light results do not depend on the seed.
    for (const double hue : {10.0, 200.0}) {
        const ThemeSeed source = seed(0.8, 0.2, hue);
        const ResolvedTheme light = resolved(input(source));
        EXPECT_EQ(light.shellSurface.opacity, 245.0 / 255);
        EXPECT_EQ(light.shellSurface.backing, color(1, 0, 0));
        EXPECT_TRUE(light.shellSurface.addsSoftLightRim);
        EXPECT_EQ(light.shellSurface.rimStrong.display, rgbWithAlpha(white.display, 82.0 / 255));
        EXPECT_EQ(light.shellSurface.rimSoft.display, rgbWithAlpha(white.display, 26.0 / 255));

        const ResolvedTheme dark = resolved(input(source, {.mode = ThemeMode::dark}));
        EXPECT_EQ(dark.shellSurface.backing.display, (SRGB {0, 0, 0, 1}));
        EXPECT_FALSE(dark.shellSurface.addsSoftLightRim);
        EXPECT_EQ(dark.shellSurface.rimStrong.oklch.lightness(), 0.86);
        // The rim takes a little of the seed's tint, but a chroma of 0.2 must not show through, so
        // it is capped at 0.012.
        EXPECT_LE(dark.shellSurface.rimStrong.oklch.chroma(), 0.012);
        EXPECT_EQ(dark.shellSurface.rimStrong.display.alpha, 0.16);
        // The two dark rims are one colour at two strengths, and differ in alpha alone.
        EXPECT_EQ(dark.shellSurface.rimSoft.oklch, dark.shellSurface.rimStrong.oklch);
        EXPECT_EQ(dark.shellSurface.rimSoft.display.alpha, 0.06);
    }
}

TEST(ThemeSurfaceTest, ReducedTransparencyMakesOnlyTheBasesOpaque)
{
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        const ResolvedTheme standard = resolved(input(chromatic, {.mode = mode}));
        const ResolvedTheme reduced =
            resolved(input(chromatic, {.mode = mode, .transparency = ThemeTransparency::reduced}));
        // The standard theme has to be translucent to begin with, or the checks for opaque bases
        // would prove nothing.
        EXPECT_LT(standard.shellSurface.opacity, 1);
        EXPECT_LT(standard.contentSurface.base.display.alpha, 1);
        EXPECT_LT(standard.dialog.background.alpha, 1);
        EXPECT_EQ(reduced.shellSurface.opacity, 1);
        EXPECT_EQ(reduced.contentSurface.base.display.alpha, 1);
        EXPECT_EQ(reduced.dialog.background.alpha, 1);
        EXPECT_EQ(reduced.tooltip.background.alpha, 1);

        // The layers drawn over the bases must keep their alpha. The fade shares its colour with
        // the base, so taking over the base's new alpha of 1 would turn the fading end of the wash
        // into a solid one.
        EXPECT_EQ(reduced.contentSurface.wash, standard.contentSurface.wash);
        EXPECT_EQ(reduced.contentSurface.fade, standard.contentSurface.fade);
        EXPECT_EQ(reduced.contentSurface.rimStrong, standard.contentSurface.rimStrong);
        EXPECT_EQ(reduced.contentSurface.shadowSoft, standard.contentSurface.shadowSoft);
        EXPECT_EQ(reduced.dialog.gradientBottom, standard.dialog.gradientBottom);
        EXPECT_EQ(reduced.tooltip.gradientBottom, standard.tooltip.gradientBottom);
        EXPECT_EQ(reduced.shellSurface.rimStrong, standard.shellSurface.rimStrong);
    }
}

struct WashHueRow {
    double seedHue;
    double washHue;
};

TEST(ThemeSurfaceTest, WashHueTurnsBackFromTheSeed)
{
    // The wash lies 41.15206055359772 degrees below the seed. Hue 200 gives 158.848, hue 10 gives
    // -31.152 and wraps to 328.848, and a seed at exactly the offset gives 0.
    const WashHueRow rows[] = {
        {10, 328.8479394464023},
        {41.15206055359772, 0},
        {0.5, 319.3479394464023},
        {200, 158.84793944640228},
    };
    for (const WashHueRow& row : rows) {
        for (const ThemeMode mode : allCases<ThemeMode>()) {
            const ResolvedTheme theme = resolved(input(seed(0.7, 0.05, row.seedHue), {.mode = mode}));
            const ThemeColor& wash = theme.contentSurface.wash;
            EXPECT_NEAR(wash.oklch.hue(), row.washHue, 1e-9) << row.seedHue;
            EXPECT_EQ(wash.display.alpha, 0.2);
            // The lightness is fixed for the mode and does not follow the seed's 0.7.
            EXPECT_EQ(wash.oklch.lightness(), mode == ThemeMode::light ? 0.876951426815807 : 0.34);
        }
    }
    // Seeds below the offset must wrap to the top of the circle: 0.01 gives about 318.858 and 41
    // about 359.848. The lower bound is 360 minus the offset.
    for (const double hue : {0.01, 20.0, 41.0}) {
        const ResolvedTheme theme = resolved(input(seed(0.7, 0.05, hue)));
        EXPECT_GE(theme.contentSurface.wash.oklch.hue(), 318.8479394464023) << hue;
        EXPECT_LT(theme.contentSurface.wash.oklch.hue(), 360) << hue;
    }
}

TEST(ThemeSurfaceTest, AchromaticSeedGivesANeutralWashAndBase)
{
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        const ResolvedTheme theme = resolved(input(seed(0.3, 0, 0), {.mode = mode}));
        // Turning the hue must not bring colour into a grey theme; with chroma 0 the hue stays 0
        // as well, in place of the turned one.
        for (const ThemeColor& colour :
            {theme.contentSurface.wash, theme.contentSurface.base, theme.contentSurface.fade}) {
            EXPECT_EQ(colour.oklch.chroma(), 0);
            EXPECT_EQ(colour.oklch.hue(), 0);
        }
    }
}

TEST(ThemeSurfaceTest, ContentSurfaceColours)
{
    const ResolvedTheme light = resolved(input(chromatic));
    const ThemeContentSurface& surface = light.contentSurface;
    // The light base is a grey whatever the seed, near white, at alpha 230/255.
    EXPECT_EQ(surface.base,
        (ThemeColor {color(0.9910688966343141, 0, 0).oklch,
            rgbWithAlpha(color(0.9910688966343141, 0, 0).display, 230.0 / 255)}));
    // The fade is the base colour almost gone, not transparent black, so the wash does not darken
    // on its way out.
    EXPECT_EQ(surface.fade.oklch, surface.base.oklch);
    EXPECT_EQ(surface.fade.display, rgbWithAlpha(surface.base.display, 3.0 / 255));
    EXPECT_EQ(surface.rimStrong, (ThemeColor {white.oklch, rgbWithAlpha(white.display, 82.0 / 255)}));
    EXPECT_EQ(surface.rimSoft.display, rgbWithAlpha(white.display, 26.0 / 255));

    // The light shadow is 13/255 grey taken through OKLab and mapped back; the dark one black.
    const ThemeColor lightGrey =
        ThemeColor::make(ThemeSeed::fromSRGB(SRGB {13.0 / 255, 13.0 / 255, 13.0 / 255, 1}).value());
    // The three shadow layers share one grey and differ in alpha, which is why the colour is
    // checked on one and the strength on the others.
    EXPECT_EQ(surface.shadowSoft.oklch, lightGrey.oklch);
    EXPECT_EQ(surface.shadowMid.display, rgbWithAlpha(lightGrey.display, 10.0 / 255));
    EXPECT_EQ(surface.shadowTight.display.alpha, 15.0 / 255);

    const ResolvedTheme dark = resolved(input(chromatic, {.mode = ThemeMode::dark}));
    // In dark mode the base does take the seed's hue, with its chroma scaled down: 0.12 * 0.13 =
    // 0.0156.
    EXPECT_EQ(dark.contentSurface.base,
        (ThemeColor {color(0.23, 0.12 * 0.13, 200).oklch, rgbWithAlpha(color(0.23, 0.12 * 0.13, 200).display, 0.96)}));
    EXPECT_EQ(dark.contentSurface.shadowSoft.display, (SRGB {0, 0, 0, 61.0 / 255}));
    EXPECT_EQ(dark.contentSurface.shadowTight.display, (SRGB {0, 0, 0, 0.2}));
    // 0.55 * 0.13 is 0.0715, so the cap of 0.012 decides here.
    EXPECT_EQ(dark.contentSurface.rimStrong.oklch, color(0.86, std::min(0.55 * 0.13, 0.012), 200).oklch);
}

// The wash stops must draw the premultiplied OKLab blend within a quarter of an 8-bit step.
TEST(ThemeSurfaceTest, WashStopsSpanWashToFadeWithinTolerance)
{
    // Runs from a grey to the largest chroma a seed may have, 0.5, so that gamut mapping is
    // involved in some of the cases.
    for (const double chroma : {0.0, 0.05, 0.2, 0.5}) {
        for (const double hue : {30.0, 210.0}) {
            for (const ThemeMode mode : allCases<ThemeMode>()) {
                const ResolvedTheme theme = resolved(input(seed(0.6, chroma, hue), {.mode = mode}));
                const ThemeContentSurface& surface = theme.contentSurface;
                // Stops here on a short list, since front and back must not be called on an empty
                // one.
                ASSERT_GE(surface.washStops.size(), 2u);
                EXPECT_LE(surface.washStops.size(), 64u);
                EXPECT_EQ(surface.washStops.front(), (ThemeGradient::Stop {0, surface.wash}));
                EXPECT_EQ(surface.washStops.back(), (ThemeGradient::Stop {1, surface.fade}));
                // Positions rise strictly from 0 to 1. Two equal positions would make a hard edge
                // and leave nothing to interpolate between.
                for (std::size_t index = 1; index < surface.washStops.size(); ++index)
                    EXPECT_LT(surface.washStops[index - 1].position, surface.washStops[index].position);
                // The surface reports its own largest sampled error, and 0.25/255 is about 0.00098
                // of a channel.
                EXPECT_LE(surface.maximumSampledChannelError, 0.25 / 255);
                EXPECT_GE(surface.maximumSampledChannelError, 0);
            }
        }
    }
    // A strong green-blue wash fading out is not linear in premultiplied sRGB, so stops get inserted.
    EXPECT_GT(resolved(input(seed(0.6, 0.2, 210))).contentSurface.washStops.size(), 2u);
}

TEST(ThemeSurfaceTest, DialogTooltipAndDownloadRow)
{
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        for (const ThemeContrast contrast : allCases<ThemeContrast>()) {
            const ResolvedTheme theme = resolved(input(chromatic, {.mode = mode, .contrast = contrast}));
            const bool increased = contrast == ThemeContrast::increased;
            const bool dark = mode == ThemeMode::dark;
            // The base is translucent itself. Below, the dialog and its gradient put their own
            // alpha on it, whereas the tooltip background uses it unchanged.
            const SRGB base = theme.contentSurface.base.display;
            const SRGB top = dark ? theme.foundations.tones[10].display : theme.foundations.white.display;
            using enum ThemeScaleFamily;
            using enum ThemeEmphasis;

            EXPECT_EQ(theme.dialog.background, rgbWithAlpha(base, 0.8));
            EXPECT_EQ(theme.dialog.gradientTop, rgbWithAlpha(top, 143.0 / 255));
            EXPECT_EQ(theme.dialog.gradientBottom, rgbWithAlpha(base, 115.0 / 255));
            EXPECT_EQ(theme.dialog.border,
                rgbWithAlpha(ink(theme), scaleAlpha(theme, border, increased ? shout : muted)));
            // Increased contrast keeps the ink and moves to a stronger emphasis, loud to shout for
            // the title.
            EXPECT_EQ(theme.dialog.title,
                rgbWithAlpha(ink(theme), scaleAlpha(theme, ThemeScaleFamily::text, increased ? shout : loud)));
            EXPECT_EQ(theme.dialog.description, theme.content[ThemeRole::textSecondary].display);

            EXPECT_EQ(theme.tooltip.background, base);
            EXPECT_EQ(theme.tooltip.gradientTop, rgbWithAlpha(top, 184.0 / 255));
            // At normal contrast the tooltip's edge is merely its shadow colour; increased
            // contrast needs a real line and takes the ink instead.
            EXPECT_EQ(theme.tooltip.border,
                increased ? rgbWithAlpha(ink(theme), scaleAlpha(theme, border, shout))
                          : theme.contentSurface.shadowMid.display);
            EXPECT_EQ(theme.tooltip.shadow, theme.contentSurface.shadowMid.display);
            EXPECT_EQ(theme.tooltip.tightShadow, theme.contentSurface.shadowTight.display);

            const SRGB grey {10.0 / 255, 10.0 / 255, 10.0 / 255, 1};
            // The tile follows the mode, light neutral on dark and a fixed grey on light, while
            // its shadow below keeps the grey in both.
            const SRGB tile = dark ? theme.foundations.neutralLight.display : grey;
            EXPECT_EQ(theme.downloadRow.tileBase, rgbWithAlpha(tile, 15.0 / 255));
            EXPECT_EQ(theme.downloadRow.tileShadow, rgbWithAlpha(grey, 10.0 / 255));
            EXPECT_EQ(theme.downloadRow.tileHighlight,
                rgbWithAlpha(dark ? theme.foundations.tones[9].display : base, 148.0 / 255));
            // The symbol is made from the tile's own colour, so in light mode it is the fixed grey
            // and not the theme's dark neutral used for the group text.
            EXPECT_EQ(theme.downloadRow.tileInk,
                rgbWithAlpha(tile, scaleAlpha(theme, ThemeScaleFamily::text, increased ? strong : muted)));
            EXPECT_EQ(theme.downloadRow.groupText,
                rgbWithAlpha(ink(theme), scaleAlpha(theme, ThemeScaleFamily::text, increased ? loud : default_)));
        }
    }
}

// Loud raised surfaces

struct HueRow {
    double hue;
    // This may pass 360, since the function does not wrap its result.
    double corrected;
};

TEST(ThemeRaisedLoudTest, LightNeutralHue)
{
    // The first four rows are anchor points, and hues between them are interpolated linearly. For
    // 100 that is 39.44 + (100 - 44.64) / (136.69 - 44.64) * (136.32 - 39.44) = 97.7048. Past the
    // last anchor the next one is the first plus a full turn, 376.06 to 377.32, which gives
    // 361.288 for 359.9 and, less a turn, 1.387 for 0, so the curve has no jump at red.
    const HueRow rows[] = {
        {16.06, 17.32},
        {44.64, 39.44},
        {136.69, 136.32},
        {290.02, 291.96},
        {100, 97.70482129277566},
        {0, 1.386927010692701},
        {359.9, 361.28771734077174},
    };
    for (const HueRow& row : rows)
        EXPECT_NEAR(ThemeRaisedLoud::lightNeutralHue(row.hue), row.corrected, 1e-12) << row.hue;
    // Making a seed wraps the result, 361.2877 to 1.2877, so callers can pass the corrected hue on
    // without reducing it.
    EXPECT_NEAR(seed(0.5, 0.1, ThemeRaisedLoud::lightNeutralHue(359.9)).hue(), 1.287717340771735, 1e-9);
    // A hue outside the circle matches no segment and comes back unchanged.
    EXPECT_EQ(ThemeRaisedLoud::lightNeutralHue(400), 400);
}

TEST(ThemeRaisedLoudTest, GradientEndsAndText)
{
    const ThemeSeed source = seed(0.8, 0.123, 100);
    // The product 0.02091 is rounded to three decimals; the expected ends are built from the
    // rounded value, so leaving the rounding out would shift both colours.
    const double c = std::round(0.17 * 0.123 * 1000) / 1000; // 0.021
    EXPECT_EQ(c, 0.021);

    const ResolvedTheme light = resolved(input(source));
    EXPECT_EQ(light.raisedLoud.top, light.foundations.white.display);
    // The lower end is at least 0.1 lighter than the seed, here 0.9, and not darker than the inset
    // role, but stops at the light neutral.
    const double lightness = std::min(std::max(light.shell[ThemeRole::inset].oklch.lightness(), 0.8 + 0.1),
        light.foundations.neutralLight.oklch.lightness());
    // Light mode uses the corrected hue, about 97.7 for this seed, while the dark end further down
    // keeps the seed's own 100.
    EXPECT_EQ(light.raisedLoud.bottom, color(lightness, c, ThemeRaisedLoud::lightNeutralHue(100)).display);
    EXPECT_EQ(light.raisedLoud.selection,
        rgbWithAlpha(ink(light), scaleAlpha(light, ThemeScaleFamily::backgroundDark, ThemeEmphasis::muted)));
    EXPECT_EQ(light.raisedLoud.sectionHeading,
        rgbWithAlpha(ink(light), scaleAlpha(light, ThemeScaleFamily::text, ThemeEmphasis::muted)));

    const ResolvedTheme dark = resolved(input(source, {.mode = ThemeMode::dark, .contrast = ThemeContrast::increased}));
    EXPECT_EQ(dark.raisedLoud.top, dark.shell[ThemeRole::elevated].display);
    EXPECT_EQ(dark.raisedLoud.bottom, color(dark.foundations.neutralDark.oklch.lightness(), c, 100).display);
    // With increased contrast the heading gives up its muted alpha and takes the colour already
    // solved for readability.
    EXPECT_EQ(dark.raisedLoud.sectionHeading, dark.raisedLoud.destinationText);

    // The destination text is the faintest ink reaching the target on both selected ends.
    for (const ResolvedTheme* theme : {&light, &dark}) {
        const double target = theme->input.contrast == ThemeContrast::increased ? 7.0 : 4.5;
        const SRGB text = theme->raisedLoud.destinationText;
        EXPECT_EQ(rgbWithAlpha(text, 1), ink(*theme));
        // The selection is translucent, so the text is measured against the selection laid over
        // the gradient. Both ends are checked because the text has to read at either one.
        EXPECT_GE(text.contrast(theme->raisedLoud.selection.composited(theme->raisedLoud.top)), target);
        EXPECT_GE(text.contrast(theme->raisedLoud.selection.composited(theme->raisedLoud.bottom)), target);
    }
}

TEST(ThemeRaisedLoudTest, UnreadableInkFallsBackToPrimaryText)
{
    // A copy that can be changed. Altering the foundations does not touch the raised colours
    // already resolved in it, so they have to be made again below.
    ResolvedTheme theme = resolved(input(chromatic));
    // Mid-grey ink cannot reach 4.5:1 on a light gradient.
    theme.foundations.neutralDark = color(0.7, 0, 0);
    const ThemeRaisedLoud raised = ThemeRaisedLoud::make(theme.input, theme.foundations, theme.shell);
    // The fallback is the shell's primary text as it stands, not a stronger version of the ink
    // that failed.
    EXPECT_EQ(raised.destinationText, theme.shell[ThemeRole::textPrimary].display);
}

// Control palettes

TEST(ThemeControlTest, UtilityControlByMode)
{
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    const ResolvedTheme light = resolved(input(chromatic));
    // Light controls have no backing: their fills are scale colours meant to lie directly on the
    // surface below.
    EXPECT_FALSE(light.utilityControl.backing.has_value());
    EXPECT_FALSE(light.utilityControl.hoverBacking.has_value());
    EXPECT_EQ(light.utilityControl.background, light.foundations.color(backgroundLight, default_)->display);
    EXPECT_EQ(light.utilityControl.hover, light.foundations.color(backgroundLight, strong)->display);
    EXPECT_EQ(light.utilityControl.pressed, light.foundations.color(backgroundLight, loud)->display);

    const ResolvedTheme dark = resolved(input(chromatic, {.mode = ThemeMode::dark}));
    const SRGB tone9 = dark.foundations.tones[9].display;
    const SRGB tone8 = dark.foundations.tones[8].display;
    EXPECT_EQ(dark.utilityControl.backing, tone9);
    EXPECT_EQ(dark.utilityControl.hoverBacking, tone8);
    // In dark mode the fill is already flattened onto its tone. The pressed state uses tone 8,
    // like the hover backing, so pressing a hovered control does not change what lies beneath.
    EXPECT_EQ(dark.utilityControl.background, dark.foundations.color(backgroundDark, muted)->display.composited(tone9));
    EXPECT_EQ(dark.utilityControl.pressed, dark.foundations.color(backgroundDark, loud)->display.composited(tone8));
}

TEST(ThemeControlTest, UtilityIconIsTheFaintestInkThatReads)
{
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        for (const ThemeContrast contrast : allCases<ThemeContrast>()) {
            const ResolvedTheme theme = resolved(input(chromatic, {.mode = mode, .contrast = contrast}));
            const double target = contrast == ThemeContrast::increased ? 4.5 : 3.0;
            // The same light neutral stands in for the backdrop in both modes, so the contrast is
            // measured on what shows through a translucent fill.
            const SRGB surface = theme.utilityControl.background.composited(theme.foundations.neutralLight.display);
            const SRGB icon = theme.utilityControl.icon;
            EXPECT_EQ(rgbWithAlpha(icon, 1), ink(theme));
            // The alpha stays above 0.3 even where a fainter icon would do.
            EXPECT_GT(icon.alpha, 0.3);
            EXPECT_LE(icon.alpha, 1);
            // Below full alpha the icon must reach the target, and lowering its alpha by about
            // 0.00001 must miss it; together these show that it is the faintest one that works.
            if (icon.alpha < 1) {
                EXPECT_GE(icon.contrast(surface), target);
                EXPECT_LT(rgbWithAlpha(icon, icon.alpha - 0.7 / 65536).contrast(surface), target);
            } else {
                // Dark ink shows as light neutral on a light surface: no alpha reaches the target.
                EXPECT_LT(rgbWithAlpha(icon, 1 - 0.7 / 65536).contrast(surface), target);
            }
        }
    }
}

// The reds are fixed for a contrast and do not come from the seed, so a theme cannot change the
// meaning of the button.
struct DestructiveRow {
    ThemeContrast contrast;
    SRGB destructive;
};

TEST(ThemeControlTest, ActionButtonColours)
{
    const DestructiveRow rows[] = {
        {ThemeContrast::normal, {222.0 / 255, 33.0 / 255, 33.0 / 255, 1}},
        {ThemeContrast::increased, {167.0 / 255, 25.0 / 255, 25.0 / 255, 1}},
    };
    using enum ThemeScaleFamily;
    using enum ThemeEmphasis;
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        for (const DestructiveRow& row : rows) {
            const ResolvedTheme theme = resolved(input(chromatic, {.mode = mode, .contrast = row.contrast}));
            const ThemeActionButton& button = theme.actionButton;
            EXPECT_EQ(button.destructive, row.destructive);
            // Hover and active lay a scale colour over the row's red, which is opaque, so the
            // results are opaque too and darker or lighter with the mode's ink.
            EXPECT_EQ(button.destructiveHover,
                theme.foundations.color(backgroundDark, strong)->display.composited(row.destructive));
            EXPECT_EQ(button.destructiveActive,
                theme.foundations.color(backgroundDark, loud)->display.composited(row.destructive));
            EXPECT_EQ(button.destructiveText, theme.foundations.neutralLight.display);
            // The text is the opposite neutral to the ink, because the primary button is itself
            // filled with ink.
            EXPECT_EQ(button.primaryText,
                mode == ThemeMode::light ? theme.foundations.neutralLight.display
                                         : theme.foundations.neutralDark.display);
            EXPECT_EQ(button.primary, rgbWithAlpha(ink(theme), scaleAlpha(theme, ThemeScaleFamily::text, loud)));
            EXPECT_EQ(button.secondary, theme.foundations.color(backgroundDark, muted)->display);
            EXPECT_EQ(button.disabled, theme.foundations.color(backgroundDark, faint)->display);
            // Secondary text starts from a lower emphasis than the primary fill but goes to the
            // strongest one when contrast is increased.
            EXPECT_EQ(button.secondaryText,
                rgbWithAlpha(ink(theme),
                    scaleAlpha(theme, ThemeScaleFamily::text,
                        row.contrast == ThemeContrast::increased ? shout : strong)));
        }
    }
}

TEST(ThemeControlTest, IconButtonIdentityAndArtwork)
{
    using enum ThemeEmphasis;
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        for (const ThemeContrast contrast : allCases<ThemeContrast>()) {
            const ResolvedTheme theme = resolved(input(chromatic, {.mode = mode, .contrast = contrast}));
            const bool increased = contrast == ThemeContrast::increased;
            EXPECT_EQ(theme.iconButton.icon,
                rgbWithAlpha(ink(theme), scaleAlpha(theme, ThemeScaleFamily::icon, increased ? shout : strong)));
            // The divider is the one colour in this group that ignores the contrast setting.
            EXPECT_EQ(theme.iconButton.divider,
                rgbWithAlpha(ink(theme), scaleAlpha(theme, ThemeScaleFamily::border, strong)));
            EXPECT_EQ(theme.plenixIdentity.name,
                rgbWithAlpha(ink(theme), scaleAlpha(theme, ThemeScaleFamily::text, increased ? shout : loud)));

            // The artwork colours keep the accent's hue and a share of its chroma, and set their
            // own lightness, so they follow the seed without inheriting how light the accent is.
            const ThemeColor& accent = theme.shell[ThemeRole::accent];
            const double c = accent.oklch.chroma();
            const double h = accent.oklch.hue();
            const ThemeArtworkArrival& artwork = theme.artworkArrival;
            EXPECT_EQ(artwork.halo.alpha, mode == ThemeMode::light ? 0.38 : 0.25);
            // Increased contrast decides first: it gives 0.92 in both modes, and the mode matters
            // only at normal contrast.
            EXPECT_EQ(artwork.contrast.alpha, increased ? 0.92 : (mode == ThemeMode::light ? 0.78 : 0.52));
            if (mode == ThemeMode::light) {
                // More contrast means darker in light mode, 0.63 to 0.59, but lighter in dark
                // mode, 0.84 to 0.90, so the spark moves away from its background either way.
                EXPECT_EQ(artwork.spark, rgbWithAlpha(color(increased ? 0.59 : 0.63, c, h).display, 0.98));
                EXPECT_EQ(artwork.contrast,
                    rgbWithAlpha(color(increased ? 0.40 : 0.46, 0.7 * c, h).display, artwork.contrast.alpha));
            } else {
                EXPECT_EQ(artwork.spark, rgbWithAlpha(color(increased ? 0.90 : 0.84, 0.75 * c, h).display, 0.98));
                EXPECT_EQ(artwork.light, rgbWithAlpha(color(0.96, 0.3 * c, h).display, 0.98));
            }
        }
    }
}

TEST(ThemeControlTest, TextInputStatesAndReadableColours)
{
    for (const ThemeBackground background : allCases<ThemeBackground>()) {
        for (const ThemeMode mode : allCases<ThemeMode>()) {
            const ResolvedTheme theme = resolved(input(chromatic, {.mode = mode, .background = background}));
            const ThemeTextInput& field = theme.textInput;
            // Four states share two looks: hovering leaves the idle field as it is, and a disabled
            // field looks like a focused one.
            EXPECT_EQ(field.hover, field.idle);
            EXPECT_EQ(field.disabled, field.focused);
            EXPECT_EQ(field.idle,
                theme.foundations.color(ThemeScaleFamily::backgroundDark, ThemeEmphasis::muted)->display);
            const SRGB textSecondary = theme.shell[ThemeRole::textSecondary].display;
            const SRGB textPrimary = theme.shell[ThemeRole::textPrimary].display;
            // Which of the two is chosen depends on contrast, so this accepts either and the next
            // test forces the fallback. A third colour would be an error.
            EXPECT_TRUE(field.placeholder == textSecondary || field.placeholder == textPrimary);
            const SRGB focus = theme.shell[ThemeRole::focus].display;
            EXPECT_TRUE(field.focusRing == focus || field.focusRing == textPrimary);
            // This placeholder sits on the raised gradient and not on the shell, so it must read
            // at both of its ends.
            EXPECT_GE(field.commandPlaceholder.contrast(theme.raisedLoud.top), 4.5);
            EXPECT_GE(field.commandPlaceholder.contrast(theme.raisedLoud.bottom), 4.5);
        }
    }
}

TEST(ThemeControlTest, UnreadableTextInputColoursFallBackToPrimaryText)
{
    const ResolvedTheme theme = resolved(input(chromatic));
    ThemePalette shell = theme.shell;
    // Colours that vanish on the shell and raised surfaces they sit on.
    shell.colors[ThemeRole::textSecondary] = shell[ThemeRole::background];
    // Text on the shell and the ring around a raised field are spoiled separately, each by
    // matching a surface it is seen against, which leaves a contrast of 1.
    shell.colors[ThemeRole::focus] = shell[ThemeRole::elevated];
    ThemeRaisedLoud raised = theme.raisedLoud;
    // A grey of 0.45 has a luminance near 0.171, so even black reaches just 0.221 / 0.05 = 4.41 on
    // it and no dark ink can make 4.5. Both ends are set alike so that neither can pass.
    raised.top = SRGB {0.45, 0.45, 0.45, 1};
    raised.bottom = SRGB {0.45, 0.45, 0.45, 1};
    const ThemeTextInput field = ThemeTextInput::make(theme.input, theme.foundations, shell, theme.shellSurface,
        theme.gradient, theme.dialog, raised);
    EXPECT_EQ(field.placeholder, shell[ThemeRole::textPrimary].display);
    EXPECT_EQ(field.focusRing, shell[ThemeRole::textPrimary].display);
    // The fallback is returned although it cannot reach the target on this grey either; it is the
    // last choice and is not measured again.
    EXPECT_EQ(field.commandPlaceholder, shell[ThemeRole::textPrimary].display);

    // With the resolved colours the proposed roles read.
    EXPECT_EQ(theme.textInput.placeholder, theme.shell[ThemeRole::textSecondary].display);
}

// Web-frame colours

TEST(ThemeWebFrameTest, LightModeUsesFixedSurfaceAndEdge)
{
    // Includes a strongly coloured dark seed and a colourless white one, to show that the page
    // surface and loading edge stay fixed in light mode.
    for (const ThemeSeed& source : {chromatic, seed(0.2, 0.3, 30), seed(1, 0, 0)}) {
        const ResolvedTheme theme = resolved(input(source));
        EXPECT_EQ(theme.webFrameSurface(), (SRGB {1, 1, 1, 1}));
        EXPECT_EQ(theme.webFrameLoadingEdge(), (SRGB {221.0 / 255, 221.0 / 255, 221.0 / 255, 1}));
        // Pins the exact double, so a value shortened to fewer digits would fail.
        EXPECT_EQ(theme.webFrameLoadingEdge().red, 0.8666666666666667);
        EXPECT_EQ(theme.webFrameResizeGrip(),
            theme.foundations.color(ThemeScaleFamily::border, ThemeEmphasis::loud)->display);
        const SRGB fill = theme.webFrameLoadingFill();
        // The scale colour is translucent, and laying it over the content background, checked
        // below to be opaque, is what makes the fill opaque.
        EXPECT_EQ(fill,
            theme.foundations.color(ThemeScaleFamily::backgroundDark, ThemeEmphasis::default_)
                ->display.composited(theme.content[ThemeRole::background].display));
        EXPECT_EQ(theme.content[ThemeRole::background].display.alpha, 1);
        EXPECT_EQ(fill.alpha, 1);
    }
}

TEST(ThemeWebFrameTest, DarkModeReadsTheContentPalette)
{
    const ResolvedTheme theme = resolved(input(chromatic, {.mode = ThemeMode::dark}));
    // In dark mode the four colours are roles taken directly from the content palette, with no
    // compositing and no fixed values.
    EXPECT_EQ(theme.webFrameSurface(), theme.content[ThemeRole::chrome].display);
    EXPECT_EQ(theme.webFrameResizeGrip(), theme.content[ThemeRole::boundary].display);
    EXPECT_EQ(theme.webFrameLoadingFill(), theme.content[ThemeRole::hover].display);
    EXPECT_EQ(theme.webFrameLoadingEdge(), theme.content[ThemeRole::borderDefault].display);
}

TEST(ThemeWebFrameTest, CaptionInkChangesOnlyItsAlphaWithContrast)
{
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        const ResolvedTheme normal = resolved(input(chromatic, {.mode = mode}));
        const ResolvedTheme increased =
            resolved(input(chromatic, {.mode = mode, .contrast = ThemeContrast::increased}));
        // Taken from the normal theme and used for both checks, so this also shows that the
        // neutral itself does not change with contrast, just its alpha from 0.6 to 1.
        const SRGB neutral =
            mode == ThemeMode::light ? normal.foundations.neutralDark.display : normal.foundations.neutralLight.display;
        EXPECT_EQ(normal.webFrameCaptionInk(), rgbWithAlpha(neutral, 0.6));
        EXPECT_EQ(increased.webFrameCaptionInk(), rgbWithAlpha(neutral, 1.0));
    }
}

} // namespace
} // namespace plenix::themes
