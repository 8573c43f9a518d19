/*
 * Resolves themes and compares the results with the recipe, the resolver's published tables and
 * values worked out by hand. The grid fixture covers a broad spread of seeds and presets and
 * checks both palettes of each theme. The plain tests pin single outputs such as foundations,
 * tint, gradient and equality. The tables fixture replaces the constraint or candidate function in
 * a copy of the standard recipe source, which drives the resolver into its neutral-seed fallback
 * and its error results. Most colour comparisons are exact, since both sides should come from the
 * same arithmetic.
 */
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeRecipe.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include "app/plenixes/themes/ThemeResolverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace plenix::themes {
namespace {

using testing::color;
using testing::describe;
using testing::input;
using testing::InputOptions;
using testing::resolved;
using testing::seed;
using ThemeResolver::Recipe;
using ThemeResolver::RecipeSource;
using ThemeResolver::Requirement;
using ThemeResolver::RoleColors;

// Every seed, mode, contrast, transparency and background of the grid resolves to a theme
// that keeps the palette invariants.
class ThemeResolverInvariantsTest : public ::testing::Test {
protected:
    // Crosses 6 lightnesses, 5 chromas and 6 hues, so 180 seeds, with each mode and contrast, then
    // adds the presets. The ranges include both lightness ends and zero chroma, where a colour has
    // no real hue.
    static std::vector<ThemeInput> grid()
    {
        std::vector<ThemeInput> inputs;
        const double lightnesses[] = {0, 0.15, 0.5, 0.78, 0.97, 1};
        const double chromas[] = {0, 0.03, 0.12, 0.3, 0.5};
        const double hues[] = {0, 41, 100, 200, 265, 330};
        for (const double L : lightnesses) {
            for (const double C : chromas) {
                for (const double h : hues) {
                    for (const ThemeMode mode : allCases<ThemeMode>()) {
                        for (const ThemeContrast contrast : allCases<ThemeContrast>()) {
                            // Transparency and background are tied to one chroma and two hues
                            // instead of getting loops of their own, so the grid does not multiply
                            // further. The exact comparison of doubles works because C is an
                            // unchanged copy of the array literal 0.12, and the hue test below
                            // relies on the same.
                            const auto transparency =
                                (C == 0.12) ? ThemeTransparency::reduced : ThemeTransparency::standard;
                            const auto background =
                                (h == 100 || h == 330) ? ThemeBackground::gradient : ThemeBackground::solid;
                            inputs.push_back(input(seed(L, C, h),
                                {.mode = mode,
                                    .contrast = contrast,
                                    .transparency = transparency,
                                    .background = background}));
                        }
                    }
                }
            }
        }
        // Presets run with their own seed, background and id, so the path that looks a preset up
        // by id is covered too.
        for (const ThemePreset& preset : ThemePreset::all()) {
            for (const ThemeMode mode : allCases<ThemeMode>()) {
                for (const ThemeContrast contrast : allCases<ThemeContrast>())
                    inputs.push_back(input(preset.seed,
                        {.mode = mode, .contrast = contrast, .background = preset.background, .preset = preset.id}));
            }
        }
        return inputs;
    }

    // Checks one palette against the recipe for the same input. The diagnostics must be this
    // palette's entries alone, in reported order, and content must say which palette it is,
    // because it selects both the expected group name and the candidate colours.
    static void expectPalette(const ThemePalette& palette, const std::vector<ThemeDiagnostic>& diagnostics,
        const ThemeInput& in, bool content)
    {
        const auto roles = allCases<ThemeRole>();
        // An equal count together with the presence of each role below also rules out extra
        // entries.
        EXPECT_EQ(palette.colors.size(), roles.size());
        for (const ThemeRole role : roles)
            EXPECT_TRUE(palette.colors.contains(role)) << rawValue(role);
        EXPECT_EQ(palette.aliases, ThemeResolver::aliasTable());
        EXPECT_EQ(palette.exemptions, ThemeResolver::exemptionTable());
        for (const auto& [alias, target] : palette.aliases)
            EXPECT_EQ(palette[alias], palette[target]) << rawValue(alias);

        // One check per pair, in requirement order, each measured on the final colours.
        const auto requirements = Recipe(in.seed, in).constraints();
        const auto expected = testing::pairs(requirements);
        // This has to be an assertion, because the loop below indexes checks without a bounds
        // test. It leaves only this helper on a mismatch, and the calling test goes on.
        ASSERT_EQ(palette.checks.size(), expected.size());
        // Runs across requirement boundaries: a requirement with two backings followed by one with
        // a single backing uses checks 0, 1 and then 2.
        std::size_t index = 0;
        for (const Requirement& requirement : requirements) {
            for (const ThemeRole backing : requirement.backings) {
                const ContrastCheck& check = palette.checks[index++];
                EXPECT_EQ(check.foreground, requirement.role);
                EXPECT_EQ(check.backing, backing);
                EXPECT_EQ(check.use, requirement.use);
                EXPECT_EQ(check.target, requirement.target);
                EXPECT_GE(check.ratio, check.target);
                // Recomputing from the finished palette shows that the stored ratio is not left
                // over from a colour that was replaced later.
                EXPECT_EQ(check.ratio, palette[requirement.role].display.contrast(palette[backing].display));
            }
        }

        // Adjustments name distinct roles in requirement order; roles that passed as
        // proposed keep the recipe's colour exactly.
        const auto candidates = Recipe(in.seed, in).candidates(content);
        // Keeps the roles as reported, repeats included, so that the comparison below can notice
        // them.
        std::vector<ThemeRole> adjusted;
        for (const ThemeDiagnostic& diagnostic : diagnostics) {
            EXPECT_EQ(diagnostic.kind, ThemeDiagnosticKind::contrastAdjusted);
            EXPECT_EQ(diagnostic.group, content ? "content" : "shell");
            adjusted.push_back(diagnostic.role);
        }
        // Rebuilds the expected list by walking the requirements and keeping the adjusted roles. A
        // role reported out of order, reported more often than it is required, or absent from the
        // requirements makes the two lists differ.
        std::vector<ThemeRole> inOrder;
        for (const Requirement& requirement : requirements) {
            if (std::ranges::find(adjusted, requirement.role) != adjusted.end())
                inOrder.push_back(requirement.role);
        }
        EXPECT_EQ(adjusted, inOrder);
        for (const auto& [role, proposed] : candidates) {
            if (std::ranges::find(adjusted, role) != adjusted.end()) {
                // A replacement is one of the lightness samples j/64.
                const double steps = palette[role].oklch.lightness() * 64;
                // Multiplying by 64 is exact in binary floating point, so no tolerance is needed:
                // a lightness of 37/64 = 0.578125 gives exactly 37, while an unsampled 0.58 gives
                // 37.12 and fails.
                EXPECT_EQ(steps, std::round(steps)) << rawValue(role);
                // A replacement is opaque, even if the proposed colour was not.
                EXPECT_EQ(palette[role].display.alpha, 1);
            } else {
                EXPECT_EQ(palette[role], proposed) << rawValue(role);
            }
        }
    }
};

TEST_F(ThemeResolverInvariantsTest, EveryInputOfTheGridResolvesToACompleteVerifiedTheme)
{
    // Totals the diagnostics over the whole grid, so the test can tell at the end whether the
    // search was really used.
    std::size_t adjustments = 0;
    for (const ThemeInput& in : grid()) {
        // Adds the input's description to any failure below, including those raised inside
        // expectPalette. Without it a failure could not be traced to its grid entry.
        SCOPED_TRACE(describe(in));
        const auto theme = ThemeResolver::resolve(in);
        ASSERT_TRUE(theme.has_value());
        EXPECT_EQ(theme->input, in);
        EXPECT_EQ(theme->roleVersion, 3);

        // The shell palette's diagnostics come first.
        const auto firstContent = std::ranges::find_if(theme->diagnostics,
            [](const ThemeDiagnostic& diagnostic) { return diagnostic.group == "content"; });
        // With no content entries firstContent is the end, so the shell list takes everything. A
        // shell entry placed after a content one would land in the content list and fail the group
        // check there.
        const std::vector<ThemeDiagnostic> shellDiagnostics(theme->diagnostics.begin(), firstContent);
        const std::vector<ThemeDiagnostic> contentDiagnostics(firstContent, theme->diagnostics.end());
        expectPalette(theme->shell, shellDiagnostics, in, false);
        expectPalette(theme->content, contentDiagnostics, in, true);
        adjustments += theme->diagnostics.size();

        EXPECT_EQ(theme->gradient.has_value(), in.background == ThemeBackground::gradient);
        // Resolving the same input a second time must give an equal theme, so the result may not
        // depend on earlier calls.
        EXPECT_EQ(*theme, resolved(in));
    }
    // The grid must exercise the lightness search, not only proposals that already pass.
    EXPECT_GT(adjustments, 100u);
}

TEST(ThemeResolverTest, OnlyRecipeOneIsAccepted)
{
    // Covers both neighbours of the accepted number, a negative and a large one. The failure must
    // carry the rejected number back unchanged.
    for (const std::int64_t recipe : {0, 2, -1, 1000}) {
        const auto theme = ThemeResolver::resolve(input(seed(0.7, 0.1, 200), {.recipe = recipe}));
        ASSERT_FALSE(theme.has_value());
        EXPECT_EQ(theme.error().kind, ThemeFailure::Kind::unsupportedRecipe);
        EXPECT_EQ(theme.error().recipe, recipe);
    }
    EXPECT_EQ(ThemeResolver::recipeVersion, 1);
    EXPECT_EQ(ThemeResolver::roleVersion, 3);
}

TEST(ThemeResolverTest, FoundationsComeFromTheInputSeed)
{
    const ThemeSeed source = seed(0.66, 0.09, 140);
    const ResolvedTheme theme = resolved(input(source, {.mode = ThemeMode::dark}));
    const ThemeFoundations& base = theme.foundations;
    EXPECT_EQ(base.seed, ThemeColor::make(source));
    // Black and white have no chroma, yet they keep the seed's hue of 140 instead of resetting it
    // to 0.
    EXPECT_EQ(base.black, color(0, 0, 140));
    EXPECT_EQ(base.white, color(1, 0, 140));
    // The chroma is a share of the seed's, with a cap. Here 0.18 * 0.09 = 0.0162 stays under 0.02,
    // while the light neutral's 0.08 * 0.09 = 0.0072 is cut to 0.006, so this one seed covers both
    // sides of the minimum.
    EXPECT_EQ(base.neutralDark, color(0.22, std::min(0.18 * 0.09, 0.02), 140));
    EXPECT_EQ(base.neutralLight, color(0.985, std::min(0.08 * 0.09, 0.006), 140));
    // These two are taken from the resolved shell palette, not computed from the seed, so they
    // follow any adjustment or fallback made there.
    EXPECT_EQ(base.strong, theme.shell[ThemeRole::background]);
    EXPECT_EQ(base.subtle, theme.shell[ThemeRole::selected]);

    // Stops before the loop can index past the end. The tones run from the lightest, 0.99, to the
    // darkest, 0.16.
    ASSERT_EQ(base.tones.size(), 12u);
    EXPECT_EQ(base.tones.front().oklch.lightness(), 0.99);
    EXPECT_EQ(base.tones.back().oklch.lightness(), 0.16);
    // Each tone has the same chroma, 0.0162 for this seed, and the same hue, so only lightness
    // changes along the ramp.
    for (std::size_t index = 0; index < 12; ++index)
        EXPECT_EQ(base.tones[index], color(ThemeResolver::toneLightness[index], std::min(0.18 * 0.09, 0.02), 140));

    ASSERT_EQ(base.darkOverlays.size(), 16u);
    ASSERT_EQ(base.lightOverlays.size(), 16u);
    // An overlay is its neutral with another alpha. Its OKLCH part stays the same, and the red
    // channel is compared to show that the display colour is not scaled by alpha.
    for (std::size_t index = 0; index < 16; ++index) {
        EXPECT_EQ(base.darkOverlays[index].oklch, base.neutralDark.oklch);
        EXPECT_EQ(base.lightOverlays[index].oklch, base.neutralLight.oklch);
        EXPECT_EQ(base.darkOverlays[index].display.alpha, ThemeResolver::overlayAlpha[index]);
        EXPECT_EQ(base.lightOverlays[index].display.red, base.neutralLight.display.red);
    }
    EXPECT_EQ(base.darkOverlays.front().display.alpha, 0.01);
    EXPECT_EQ(base.lightOverlays.back().display.alpha, 1.0);
}

// With zero chroma the share taken from the seed is 0 as well, below either cap, so no neutral,
// tone or overlay may pick up a tint.
TEST(ThemeResolverTest, AchromaticSeedGivesNeutralFoundations)
{
    const ResolvedTheme theme = resolved(input(seed(0.4, 0, 0)));
    const ThemeFoundations& base = theme.foundations;
    std::vector<ThemeColor> neutrals {base.neutralDark, base.neutralLight};
    neutrals.insert(neutrals.end(), base.tones.begin(), base.tones.end());
    neutrals.insert(neutrals.end(), base.darkOverlays.begin(), base.darkOverlays.end());
    neutrals.insert(neutrals.end(), base.lightOverlays.begin(), base.lightOverlays.end());
    for (const ThemeColor& neutral : neutrals) {
        EXPECT_EQ(neutral.oklch.chroma(), 0);
        EXPECT_EQ(neutral.oklch.hue(), 0);
    }
}

// One expected tint for a pair of mode and contrast.
struct TintRow {
    ThemeMode mode;
    ThemeContrast contrast;
    std::optional<double> lightness; // none: the shell accent itself
};

TEST(ThemeResolverTest, AppearanceSelectionTint)
{
    const TintRow rows[] = {
        {ThemeMode::light, ThemeContrast::normal, std::nullopt},
        {ThemeMode::light, ThemeContrast::increased, std::nullopt},
        {ThemeMode::dark, ThemeContrast::normal, 0.46},
        {ThemeMode::dark, ThemeContrast::increased, 0.38},
    };
    for (const TintRow& row : rows) {
        const ResolvedTheme theme = resolved(input(seed(0.7, 0.08, 25), {.mode = row.mode, .contrast = row.contrast}));
        const ThemeColor& accent = theme.shell[ThemeRole::accent];
        // In light mode the tint must equal the accent in full, alpha included, so there is
        // nothing further to compare.
        if (!row.lightness) {
            EXPECT_EQ(theme.appearanceSelectionTint, accent);
            continue;
        }
        // In dark mode the accent's chroma and hue are kept and only its lightness is replaced, by
        // 0.46 at normal contrast and the darker 0.38 at increased contrast.
        EXPECT_EQ(theme.appearanceSelectionTint, color(*row.lightness, accent.oklch.chroma(), accent.oklch.hue()));
        EXPECT_EQ(theme.appearanceSelectionTint.display.alpha, 1);
    }
}

TEST(ThemeResolverTest, GradientComesFromThePresetOrTheShellBackground)
{
    // Takes the first preset that has both gradients, since the loop below asks the same preset
    // for a gradient in each mode.
    const ThemePreset* gradientPreset = nullptr;
    for (const ThemePreset& preset : ThemePreset::all()) {
        if (preset.lightGradient && preset.darkGradient) {
            gradientPreset = &preset;
            break;
        }
    }
    // Must stop the test here, because the pointer is dereferenced below.
    ASSERT_NE(gradientPreset, nullptr);
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        SCOPED_TRACE(rawValue(mode));
        const ThemeInput matching = input(gradientPreset->seed,
            {.mode = mode, .background = ThemeBackground::gradient, .preset = gradientPreset->id});
        EXPECT_EQ(resolved(matching).gradient, gradientPreset->gradient(mode));

        // A solid background has no gradient, preset or not.
        ThemeInput solid = matching;
        // Only the background differs from the matching input, so the preset id is still set and
        // must not bring a gradient in by itself.
        solid.background = ThemeBackground::solid;
        EXPECT_FALSE(resolved(solid).gradient.has_value());

        // Without a matching preset the gradient is made from the shell background's seed.
        ThemeInput unmatched = matching;
        unmatched.preset = std::nullopt;
        const ResolvedTheme made = resolved(unmatched);
        ASSERT_TRUE(made.gradient.has_value());
        // Built from the background after resolution, so an adjusted shell background would change
        // the gradient too.
        EXPECT_EQ(*made.gradient, ThemeGradient::make(made.shell[ThemeRole::background].oklch).value());
    }
}

TEST(ThemeResolverTest, AdjustedRoleIsStillRepeatedByItsAlias)
{
    // Mid-light seeds push the shell background to 0.86, where the proposed tertiary text
    // misses its target, so text roles are adjusted somewhere in the grid below.
    bool sawAdjustedAliasTarget = false;
    for (const double L : {0.5, 0.86, 0.9}) {
        for (const ThemeContrast contrast : allCases<ThemeContrast>()) {
            const ResolvedTheme theme = resolved(input(seed(L, 0.1, 250), {.contrast = contrast}));
            for (const ThemeDiagnostic& diagnostic : theme.diagnostics) {
                for (const auto& [alias, target] : ThemeResolver::aliasTable()) {
                    // A diagnostic may name a role that no alias points to, and such a role proves
                    // nothing here.
                    if (target != diagnostic.role)
                        continue;
                    // The same role can be adjusted in one palette and not in the other, so the
                    // group decides which palette to inspect.
                    const ThemePalette& palette = diagnostic.group == "shell" ? theme.shell : theme.content;
                    EXPECT_EQ(palette[alias], palette[target]);
                    sawAdjustedAliasTarget = true;
                }
            }
        }
    }
    // Without this the test would pass even if no alias target had ever been adjusted.
    EXPECT_TRUE(sawAdjustedAliasTarget);
}

TEST(ThemeResolverTest, EqualityCoversEveryField)
{
    // Asks for a gradient so that removing it further down is a real change.
    const ThemeInput in = input(seed(0.7, 0.1, 200), {.background = ThemeBackground::gradient});
    const ResolvedTheme theme = resolved(in);
    EXPECT_EQ(theme, resolved(in));

    ResolvedTheme changedComponent = theme;
    // A change this small still has to count, which shows that the comparison uses no tolerance,
    // even for a value nested in a component.
    changedComponent.iconButton.divider.alpha += 1e-12;
    EXPECT_NE(changedComponent, theme);

    ResolvedTheme withoutGradient = theme;
    withoutGradient.gradient.reset();
    EXPECT_NE(withoutGradient, theme);

    ResolvedTheme reordered = theme;
    // The two entries differ only in their group, so swapping them changes nothing but the order,
    // and the order must count.
    reordered.diagnostics = {{ThemeDiagnosticKind::contrastAdjusted, "shell", ThemeRole::textTertiary},
        {ThemeDiagnosticKind::contrastAdjusted, "content", ThemeRole::textTertiary}};
    ResolvedTheme swapped = reordered;
    std::swap(swapped.diagnostics[0], swapped.diagnostics[1]);
    EXPECT_NE(reordered, swapped);

    ResolvedTheme otherPalette = theme;
    // Changes a single channel of one role in the content palette, so equality has to reach down
    // through the palette to the display colour.
    otherPalette.content.colors[ThemeRole::scrim].display.alpha = 0.5;
    EXPECT_NE(otherPalette, theme);
}

// Palettes built from tables other than the built-in recipe, to reach the failure and
// fallback paths that the built-in tables never take.
class ThemeResolverTablesTest : public ::testing::Test {
protected:
    // Replaces the requirements and keeps the standard candidates. The function also receives the
    // seed, which lets a test treat the neutral retry differently from the first run.
    static RecipeSource withConstraints(
        std::function<std::vector<Requirement>(const ThemeSeed&, const ThemeInput&)> constraints)
    {
        RecipeSource source = RecipeSource::standard();
        source.constraints = std::move(constraints);
        return source;
    }

    // Starts from the standard candidates and applies the edit to them. The edit is not told which
    // palette it works on, so it applies to shell and content alike, and under the neutral seed
    // too.
    static RecipeSource withCandidates(std::function<void(RoleColors&)> edit)
    {
        RecipeSource source = RecipeSource::standard();
        // Captures the edit by value, because the returned source is used after this function has
        // ended.
        source.candidates = [edit](const ThemeSeed& seed, const ThemeInput& in, bool content) {
            RoleColors colors = Recipe(seed, in).candidates(content);
            edit(colors);
            return colors;
        };
        return source;
    }

    // The standard requirements plus one that only the neutral seed can meet (or none can).
    static RecipeSource unmeetable(ThemeRole role, bool neutralToo)
    {
        return withConstraints([role, neutralToo](const ThemeSeed& seed, const ThemeInput& in) {
            auto list = Recipe(seed, in).constraints();
            const bool neutral = seed == ThemeResolver::neutralSeed();
            // Inserting at position 2 needs at least two standard requirements. Contrast ratios
            // run from 1:1 to 21:1, so a target of 22 cannot be met and a target of 1.0 is met by
            // any pair.
            list.insert(list.begin() + 2,
                Requirement {role, {ThemeRole::background}, ContrastUse::text, neutral && !neutralToo ? 1.0 : 22.0});
            return list;
        });
    }

    // Light mode, normal contrast, a solid background and no preset, as the option defaults give.
    ThemeInput in = input(seed(0.72, 0.11, 290));
};

TEST_F(ThemeResolverTablesTest, UnmeetableRequirementFallsBackToTheNeutralSeed)
{
    const auto theme = ThemeResolver::resolve(in, unmeetable(ThemeRole::textTertiary, false));
    ASSERT_TRUE(theme.has_value());

    // Resolves the neutral seed directly with the same tables. For that seed the extra target is
    // 1.0, so this run succeeds and shows what the fallback should produce.
    const auto neutralShell =
        ThemeResolver::palette(ThemeResolver::neutralSeed(), in, false, unmeetable(ThemeRole::textTertiary, false));
    ASSERT_TRUE(neutralShell.has_value());
    EXPECT_EQ(theme->shell, neutralShell->palette);
    EXPECT_EQ(theme->foundations.strong, neutralShell->palette[ThemeRole::background]);
    EXPECT_EQ(theme->foundations.subtle, neutralShell->palette[ThemeRole::selected]);
    // The foundations still come from the input's own seed.
    EXPECT_EQ(theme->foundations.seed, ThemeColor::make(in.seed));

    // Exactly one fallback entry per palette replaces whatever either run reported.
    ASSERT_EQ(theme->diagnostics.size(), 2u);
    // The entry names the role whose requirement failed, and the group tells the two palettes
    // apart.
    EXPECT_EQ(theme->diagnostics[0],
        (ThemeDiagnostic {ThemeDiagnosticKind::safetyFallback, "shell", ThemeRole::textTertiary}));
    EXPECT_EQ(theme->diagnostics[1],
        (ThemeDiagnostic {ThemeDiagnosticKind::safetyFallback, "content", ThemeRole::textTertiary}));
}

TEST_F(ThemeResolverTablesTest, FallbackNamesTheFirstUnmeetableRequirementAndDropsEarlierAdjustments)
{
    // A seed whose shell adjusts roles before the unmet requirement.
    const ThemeInput adjusting = input(seed(0.5, 0.1, 250));
    const auto plain = ThemeResolver::resolve(adjusting);
    ASSERT_TRUE(plain.has_value());
    // If the unmodified tables made no adjustments for this seed, there would be nothing for the
    // fallback to drop.
    ASSERT_FALSE(plain->diagnostics.empty());

    const RecipeSource source = withConstraints([](const ThemeSeed& seed, const ThemeInput& in) {
        auto list = Recipe(seed, in).constraints();
        // Leaves the neutral seed's requirements alone so that the retry succeeds. Adding the two
        // at the end lets the ordinary adjustments happen first.
        if (seed != ThemeResolver::neutralSeed()) {
            list.push_back(Requirement {ThemeRole::connector, {ThemeRole::background}, ContrastUse::essential, 22});
            list.push_back(Requirement {ThemeRole::frameHover, {ThemeRole::background}, ContrastUse::essential, 22});
        }
        return list;
    });
    const auto shell = ThemeResolver::palette(adjusting.seed, adjusting, false, source);
    ASSERT_TRUE(shell.has_value());
    // Comparing the whole list shows three things at once: connector is named as the first
    // failure, frameHover is not reported, and the earlier adjustments are gone.
    EXPECT_EQ(shell->diagnostics,
        (std::vector<ThemeDiagnostic> {{ThemeDiagnosticKind::safetyFallback, "shell", ThemeRole::connector}}));
}

TEST_F(ThemeResolverTablesTest, NeutralSeedThatCannotMeetARequirementFails)
{
    // With true the neutral seed gets the target of 22 as well, so the retry fails and an error is
    // returned in place of a theme.
    const auto theme = ThemeResolver::resolve(in, unmeetable(ThemeRole::textTertiary, true));
    ASSERT_FALSE(theme.has_value());
    EXPECT_EQ(theme.error(), ThemeFailure::contrastFailure());

    // Starts at the neutral seed itself, where no other seed is left to fall back to, and uses the
    // content palette and another role.
    const auto neutral =
        ThemeResolver::palette(ThemeResolver::neutralSeed(), in, true, unmeetable(ThemeRole::focus, true));
    ASSERT_FALSE(neutral.has_value());
    EXPECT_EQ(neutral.error(), ThemeFailure::contrastFailure());
}

TEST_F(ThemeResolverTablesTest, PairLimitIsFiveHundredTwelve)
{
    for (const std::size_t count : {std::size_t {512}, std::size_t {513}}) {
        const RecipeSource source = withConstraints([count](const ThemeSeed&, const ThemeInput&) {
            // Repeats one backing, so duplicates count as separate pairs. A target of 1 is met by
            // any two colours, which leaves the number of pairs as the only reason to fail.
            return std::vector<Requirement> {
                {ThemeRole::textPrimary, std::vector<ThemeRole>(count, ThemeRole::background), ContrastUse::text, 1}};
        });
        const auto shell = ThemeResolver::palette(in.seed, in, false, source);
        if (count == 512) {
            ASSERT_TRUE(shell.has_value());
            // Exactly 512 pairs are still accepted, and each repeated pair gets its own check.
            EXPECT_EQ(shell->palette.checks.size(), 512u);
        } else {
            ASSERT_FALSE(shell.has_value());
            EXPECT_EQ(shell.error(), ThemeFailure::configurationLimit());
        }
    }
}

TEST_F(ThemeResolverTablesTest, MissingRolesAreAnIncompleteRegistry)
{
    // Each row removes a role that the resolver would miss for a different reason, and the text
    // names that reason when the row fails.
    struct Row {
        const char* what;
        ThemeRole removed;
    };
    const Row rows[] = {
        {"a requirement's role", ThemeRole::placeholder},
        {"a backing", ThemeRole::pressed},
        {"an alias target", ThemeRole::textDisabled},
        {"a role nothing else names", ThemeRole::scrim},
    };
    for (const Row& row : rows) {
        const ThemeRole removed = row.removed;
        // Copies the role into the lambda and erases it from each candidate set, so changing the
        // seed cannot bring it back.
        const auto theme =
            ThemeResolver::resolve(in, withCandidates([removed](RoleColors& colors) { colors.erase(removed); }));
        ASSERT_FALSE(theme.has_value()) << row.what;
        EXPECT_EQ(theme.error(), ThemeFailure::incompleteRegistry()) << row.what;
    }

    // A stray candidate for an alias role is overwritten by the alias, so it does no harm.
    const auto extra = ThemeResolver::resolve(in,
        withCandidates([](RoleColors& colors) { colors[ThemeRole::iconPrimary] = color(0.5, 0.1, 10); }));
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(extra->shell[ThemeRole::iconPrimary], extra->shell[ThemeRole::textPrimary]);
}

TEST_F(ThemeResolverTablesTest, FinalCheckCatchesABackingMovedAfterItsForeground)
{
    // The second requirement darkens the background under already accepted primary text.
    const RecipeSource source = withConstraints([](const ThemeSeed&, const ThemeInput&) {
        // Order matters here: the text is accepted against the proposed background, and only then
        // is the background moved to reach 15:1 against chrome. The list ignores the seed, so a
        // retry with the neutral seed meets the same conflict.
        return std::vector<Requirement> {
            {ThemeRole::textPrimary, {ThemeRole::background}, ContrastUse::text, 4.5},
            {ThemeRole::background, {ThemeRole::chrome}, ContrastUse::text, 15},
        };
    });
    const auto shell = ThemeResolver::palette(in.seed, in, false, source);
    ASSERT_FALSE(shell.has_value());
    EXPECT_EQ(shell.error(), ThemeFailure::contrastFailure());
}

TEST_F(ThemeResolverTablesTest, ShellFailureIsReportedBeforeTheContentPalette)
{
    // A mid-grey content background that no text reaches 7:1 on, at any seed.
    const auto source = [](bool breakShell) {
        RecipeSource source = RecipeSource::standard();
        source.candidates = [breakShell](const ThemeSeed& seed, const ThemeInput& in, bool content) {
            RoleColors colors = Recipe(seed, in).candidates(content);
            // A grey of OKLCH lightness 0.6 has a luminance of about 0.6^3 = 0.216. Black on it
            // reaches 0.266 / 0.05, about 5.3:1, and white 1.05 / 0.266, about 3.9:1, so both stay
            // below 7:1.
            if (content)
                colors[ThemeRole::background] = color(0.6, 0, 0);
            else if (breakShell)
                colors.erase(ThemeRole::scrim);
            return colors;
        };
        return source;
    };
    const ThemeInput increased = input(in.seed, {.contrast = ThemeContrast::increased});
    // Confirms first that the content palette fails by itself. Otherwise the second case would say
    // nothing about which failure takes precedence.
    const auto contentOnly = ThemeResolver::resolve(increased, source(false));
    ASSERT_FALSE(contentOnly.has_value());
    EXPECT_EQ(contentOnly.error(), ThemeFailure::contrastFailure());

    const auto both = ThemeResolver::resolve(increased, source(true));
    ASSERT_FALSE(both.has_value());
    EXPECT_EQ(both.error(), ThemeFailure::incompleteRegistry());
}

} // namespace
} // namespace plenix::themes
