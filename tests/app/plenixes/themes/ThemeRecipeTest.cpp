/*
 * Pins the numbers a Recipe produces before colours are adjusted for contrast. candidates() gives
 * one colour per role, for the shell when passed false and for content when passed true;
 * endpoint() picks a readable neutral for a given backing; constraints() lists which roles must
 * reach which contrast on which backings. Expected colours are built from lightness, chroma and
 * hue with the same helper throughout, so a change to a constant in the recipe has to be matched
 * here.
 */
#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeRecipe.h"

#include "app/plenixes/themes/ThemeResolverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace plenix::themes {
namespace {

using testing::color;
using testing::input;
using testing::InputOptions;
using testing::seed;
using ThemeResolver::Recipe;

// Roles that get no candidate of their own. These 14 and the 52 candidates must add up to the
// whole enum, so a newly added role has to be given a candidate or be listed here.
constexpr ThemeRole aliasRoles[] = {ThemeRole::iconPrimary, ThemeRole::iconSecondary, ThemeRole::iconTertiary,
    ThemeRole::iconDisabled, ThemeRole::iconInverse, ThemeRole::iconOnAccent, ThemeRole::invalid,
    ThemeRole::accentDisabled, ThemeRole::onAccentDisabled, ThemeRole::inactiveSelection, ThemeRole::successIcon,
    ThemeRole::warningIcon, ThemeRole::errorIcon, ThemeRole::informationIcon};

// Crosses the modes with the contrasts and leaves the other input options at their defaults.
std::vector<InputOptions> everyOption()
{
    std::vector<InputOptions> options;
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        for (const ThemeContrast contrast : allCases<ThemeContrast>())
            options.push_back({.mode = mode, .contrast = contrast});
    }
    return options;
}

TEST(ThemeRecipeTest, CandidatesAreTheFiftyTwoRolesThatAreNotAliases)
{
    for (const InputOptions& options : everyOption()) {
        const ThemeInput in = input(seed(0.7, 0.12, 200), options);
        for (const bool content : {false, true}) {
            const auto candidates = Recipe(in.seed, in).candidates(content);
            EXPECT_EQ(candidates.size(), 52u);
            for (const ThemeRole alias : aliasRoles)
                EXPECT_FALSE(candidates.contains(alias)) << rawValue(alias);
            // Together with the check above, this shows that no role is missing from both groups.
            EXPECT_EQ(candidates.size() + std::size(aliasRoles), allCases<ThemeRole>().size());
        }
    }
}

TEST(ThemeRecipeTest, AchromaticSeedKeepsOnlyTheStatusHues)
{
    // Chroma 0 stands for a grey seed, so any colour left in the candidates must come from the
    // recipe itself.
    const ThemeInput in = input(seed(0.6, 0, 0), {.mode = ThemeMode::dark});
    const auto candidates = Recipe(in.seed, in).candidates(false);
    std::set<ThemeRole> status;
    for (const Recipe::Status& row : Recipe::statuses) {
        // Drawn at their own hue, before gamut mapping at chroma 0.12 and 0.03.
        EXPECT_EQ(candidates.at(row.status), color(0.78, 0.12, row.hue));
        EXPECT_EQ(candidates.at(row.backing), color(0.28, 0.03, row.hue));
        EXPECT_EQ(candidates.at(row.boundary), candidates.at(row.status));
        EXPECT_EQ(candidates.at(row.fill), color(0.76, 0.12, row.hue));
        // Remembers the four roles of this status so that the loop below can demand grey from the
        // rest.
        status.insert({row.status, row.backing, row.boundary, row.fill});
    }
    for (const auto& [role, colour] : candidates) {
        if (status.contains(role))
            continue;
        EXPECT_EQ(colour.oklch.chroma(), 0) << rawValue(role);
        // Hue has no visible effect at zero chroma, but it must be exactly 0 as well, so that
        // equal greys also compare equal.
        EXPECT_EQ(colour.oklch.hue(), 0) << rawValue(role);
    }
}

TEST(ThemeRecipeTest, StrongSeedChromaIsCappedPerRole)
{
    // A chroma of 0.5 lies above the caps checked here, so each expected colour shows its role's
    // own cap: 0.1 for the background, 0.14 for the accent, 0.11 for focus.
    const ThemeSeed strong = seed(0.7, 0.5, 300);
    const ThemeInput in = input(strong);
    const auto shell = Recipe(strong, in).candidates(false);
    EXPECT_EQ(shell.at(ThemeRole::background), color(0.86, 0.1, 300));
    EXPECT_EQ(shell.at(ThemeRole::accent), color(0.52, 0.14, 300));
    // Written as a subtraction because the comparison is exact and 0.52 - 0.03 need not give the
    // same double as the literal 0.49.
    EXPECT_EQ(shell.at(ThemeRole::accentHover), color(0.52 - 0.03, 0.14, 300));
    EXPECT_EQ(shell.at(ThemeRole::focus), color(0.46, 0.11, 300));
    EXPECT_EQ(shell.at(ThemeRole::textPrimary), color(0.22, 0.02, 300));
    EXPECT_EQ(shell.at(ThemeRole::selected), color(0.922, 0.035, 300));
    // The scrim is black with an alpha of 0.32, which exists only in the display colour, so the
    // expected value is put together by hand.
    EXPECT_EQ(shell.at(ThemeRole::scrim), (ThemeColor {seed(0, 0, 0), SRGB {0, 0, 0, 0.32}}));

    const ThemeInput dark = input(strong, {.mode = ThemeMode::dark, .contrast = ThemeContrast::increased});
    const auto darkShell = Recipe(strong, dark).candidates(false);
    // In dark mode the shell background rises with the seed: 0.24 + 0.1 * 0.7 = 0.31 for this seed
    // lightness.
    EXPECT_EQ(darkShell.at(ThemeRole::background), color(0.24 + 0.1 * 0.7, 0.05, 300));
    EXPECT_EQ(darkShell.at(ThemeRole::textPrimary), color(0.98, 0.02, 300));
    EXPECT_EQ(darkShell.at(ThemeRole::boundary), color(0.78, 0.02, 300));
    EXPECT_EQ(darkShell.at(ThemeRole::accent), color(0.82, 0.14, 300));
    EXPECT_EQ(darkShell.at(ThemeRole::scrim).display.alpha, 0.56);
    EXPECT_EQ(darkShell.at(ThemeRole::frameSelectionBacking), color(0, 0, 0));
}

// The expected background lightness for one seed lightness, in the shell and in content.
struct BackgroundRow {
    ThemeMode mode;
    double seedLightness;
    double shell;
    double content;
};

TEST(ThemeRecipeTest, BackgroundLightnessFollowsSeedInShellOnly)
{
    // In light mode the shell clamps the seed lightness to 0.86 and 0.96, so 0.5 becomes 0.86, 0.9
    // stays and 0.99 becomes 0.96. In dark mode it is 0.24 plus a tenth of the seed, so 0.5 gives
    // 0.29. Content ignores the seed.
    const BackgroundRow rows[] = {
        {ThemeMode::light, 0.5, 0.86, 0.985},
        {ThemeMode::light, 0.9, 0.9, 0.985},
        {ThemeMode::light, 0.99, 0.96, 0.985},
        {ThemeMode::dark, 1, 0.34, 0.205},
        {ThemeMode::dark, 0, 0.24, 0.205},
        {ThemeMode::dark, 0.5, 0.29, 0.205},
    };
    for (const BackgroundRow& row : rows) {
        const ThemeInput in = input(seed(row.seedLightness, 0.04, 60), {.mode = row.mode});
        const Recipe recipe(in.seed, in);
        // The shell value is computed, so it may differ in the last bits. The content value below
        // is a constant and is compared exactly.
        EXPECT_DOUBLE_EQ(recipe.candidates(false).at(ThemeRole::background).oklch.lightness(), row.shell)
            << row.seedLightness;
        EXPECT_EQ(recipe.candidates(true).at(ThemeRole::background).oklch.lightness(), row.content)
            << row.seedLightness;
    }
}

TEST(ThemeRecipeTest, AccentStatesMoveAwayFromTheSurfaces)
{
    for (const InputOptions& options : everyOption()) {
        const ThemeInput in = input(seed(0.6, 0.1, 20), options);
        const auto candidates = Recipe(in.seed, in).candidates(false);
        const double accent = candidates.at(ThemeRole::accent).oklch.lightness();
        const double hover = candidates.at(ThemeRole::accentHover).oklch.lightness();
        const double pressed = candidates.at(ThemeRole::accentPressed).oklch.lightness();
        // Hover and pressed go darker step by step in light mode and lighter in dark mode, so the
        // states keep a fixed order in both.
        if (options.mode == ThemeMode::light) {
            EXPECT_LT(hover, accent);
            EXPECT_LT(pressed, hover);
        } else {
            EXPECT_GT(hover, accent);
            EXPECT_GT(pressed, hover);
        }
    }
}

TEST(ThemeRecipeTest, EndpointIsTheNeutralThatReadsBetter)
{
    const ThemeInput in = input(seed(0.6, 0.1, 20));
    const Recipe recipe(in.seed, in);
    // The seed's chroma is scaled and then capped: 0.18 * 0.1 = 0.018 stays under 0.02 here, while
    // 0.08 * 0.1 = 0.008 is cut to 0.006 for the light neutral.
    const ThemeColor dark = color(0.22, std::min(0.18 * 0.1, 0.02), 20);
    const ThemeColor light = color(0.985, std::min(0.08 * 0.1, 0.006), 20);
    EXPECT_EQ(recipe.endpoint(color(0.95, 0, 0)), dark);
    EXPECT_EQ(recipe.endpoint(color(0.2, 0, 0)), light);
    // Each neutral used as a backing gets the other one, so an endpoint does not return the colour
    // it has to be read on.
    EXPECT_EQ(recipe.endpoint(light), dark);
    EXPECT_EQ(recipe.endpoint(dark), light);

    const auto candidates = recipe.candidates(false);
    // Text on a fill follows the candidate of that fill, so changing the lightness of the accent
    // or the error fill can flip its text between dark and light.
    EXPECT_EQ(candidates.at(ThemeRole::textOnAccent), recipe.endpoint(candidates.at(ThemeRole::accent)));
    EXPECT_EQ(candidates.at(ThemeRole::textInverse), candidates.at(ThemeRole::textOnAccent));
    EXPECT_EQ(candidates.at(ThemeRole::onError), recipe.endpoint(candidates.at(ThemeRole::errorFill)));
}

TEST(ThemeRecipeTest, ConstraintsAreTwentyEightRequirementsOverEightySevenPairs)
{
    struct TargetRow {
        ThemeContrast contrast;
        double text;
        double essential;
    };
    for (const TargetRow row :
        {TargetRow {ThemeContrast::normal, 4.5, 3.0}, TargetRow {ThemeContrast::increased, 7.0, 4.5}}) {
        const ThemeInput in = input(seed(0.6, 0.1, 20), {.contrast = row.contrast});
        const auto requirements = Recipe(in.seed, in).constraints();
        // Fatal, because the checks below index up to 27.
        ASSERT_EQ(requirements.size(), 28u);
        // Counts single role and backing combinations, since one requirement may name several
        // backings.
        EXPECT_EQ(testing::pairs(requirements).size(), 87u);

        std::set<ThemeRole> backings;
        for (const auto& requirement : requirements) {
            EXPECT_EQ(requirement.target, requirement.use == ContrastUse::text ? row.text : row.essential);
            backings.insert(requirement.backings.begin(), requirement.backings.end());
        }
        // Runs after the set of backings is complete. No role with a requirement is itself a
        // backing, so moving such a role to reach its contrast cannot change the surface another
        // requirement is measured against.
        for (const auto& requirement : requirements)
            EXPECT_FALSE(backings.contains(requirement.role)) << rawValue(requirement.role);

        using enum ThemeRole;
        const std::vector<ThemeRole> surfaces {background, chrome, elevated, inset, hover, pressed, selected};
        // The fixed indices make the order of the list part of the contract. Success starts at 16
        // and information at 25, with onInformation last at 27, so inserting a requirement earlier
        // shifts these checks.
        EXPECT_EQ(requirements[0], (ThemeResolver::Requirement {textPrimary, surfaces, ContrastUse::text, row.text}));
        EXPECT_EQ(requirements[8].backings, (std::vector {selected, hover}));
        EXPECT_EQ(requirements[13],
            (ThemeResolver::Requirement {frameSelection, {background, frameSelectionBacking}, ContrastUse::essential,
                row.essential}));
        EXPECT_EQ(requirements[16].role, success);
        EXPECT_EQ(requirements[17],
            (ThemeResolver::Requirement {successBoundary, {successBacking, inset, chrome}, ContrastUse::essential,
                row.essential}));
        EXPECT_EQ(requirements[25].role, information);
        EXPECT_EQ(requirements[27],
            (ThemeResolver::Requirement {onInformation, {informationFill}, ContrastUse::text, row.text}));
    }
}

TEST(ThemeRecipeTest, OnlyTheShellOfAnUnchangedPresetTakesItsBackground)
{
    const ThemePreset& preset = ThemePreset::all().front();
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        // Seed, background and id are all the preset's own, which is what makes the input match
        // it.
        const ThemeInput matching =
            input(preset.seed, {.mode = mode, .background = preset.background, .preset = preset.id});
        // Without a match the recipe would have no preset colour to take, and the check for
        // equality below would fail for the wrong reason.
        ASSERT_NE(ThemePreset::matching(matching), nullptr);
        const Recipe recipe(matching.seed, matching);
        EXPECT_EQ(recipe.candidates(false).at(ThemeRole::background), preset.color(mode));
        // Content keeps its own background even when the preset matches.
        EXPECT_NE(recipe.candidates(true).at(ThemeRole::background), preset.color(mode));

        // The safety fallback resolves the neutral seed, which never takes the preset colour.
        const Recipe neutral(ThemeResolver::neutralSeed(), matching);
        EXPECT_NE(neutral.candidates(false).at(ThemeRole::background), preset.color(mode));

        // One degree of hue is enough to lose the match although the id is still set, and the
        // shell then gets the computed background.
        const ThemeInput edited = input(seed(preset.seed.lightness(), preset.seed.chroma(), preset.seed.hue() + 1),
            {.mode = mode, .background = preset.background, .preset = preset.id});
        EXPECT_NE(Recipe(edited.seed, edited).candidates(false).at(ThemeRole::background), preset.color(mode));
    }
}

} // namespace
} // namespace plenix::themes
