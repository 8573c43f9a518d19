/*
 * Follows a plenix's theme from the stored preference to the colours handed to the plenix view.
 * The first tests check the single decisions as tables: which colours a resolved theme gives,
 * whether a change animates, what is selected and whether it must wait, and how system settings
 * become theme inputs. The later ones run a WindowThemeFlow on a manual executor with a recording
 * bridge: a test changes the window or the environment, runs the executor until idle, then reads
 * the displayed theme and its animation. A theme selected during a swipe or while a temporary
 * plenix exists is held until it lands.
 */
#include "ContentTesting.h"

#include "app/uikit/ThemeQt.h"

#include <gtest/gtest.h>

#include <functional>

namespace plenix::window::content {
namespace {

using themes::ThemeAppearance;
using themes::ThemeMode;
using themes::ThemePreference;
using themes::ThemeRole;
using namespace testing;

// Lays the preset over the default preference and sets the appearance last, so the argument wins
// over whatever the preset brings. The index is checked by at(), which throws when it is past the
// end.
ThemePreference preference(std::size_t preset, ThemeAppearance appearance)
{
    ThemePreference chosen =
        themes::ThemePreset::all().at(preset).applying(themes::ThemePreset::defaultPlenixPreference());
    chosen.appearance = appearance;
    return chosen;
}

// Light is passed as the surrounding mode throughout. A preference with a dark appearance still
// resolves to dark, which the colour test asserts before it relies on it.
themes::ResolvedTheme resolved(const ThemePreference& chosen)
{
    return themes::ThemeResolver::resolve(
        chosen.input(ThemeMode::light, themes::ThemeContrast::normal, themes::ThemeTransparency::standard))
        .value();
}

// One row for each colour, so two arguments swapped where the colours are put together show up
// under their own names.
TEST(ThemeSelectionColorsTest, EachArgumentTakesItsNamedColour)
{
    using Pick = std::function<QColor(const ThemeSelectionColors&)>;
    using Expect = std::function<QColor(const themes::ResolvedTheme&)>;
    // Takes a role and returns a function that looks it up in a theme. The role is captured by
    // value because the returned function outlives this call.
    const auto content = [](ThemeRole role) {
        return Expect(
            [role](const themes::ResolvedTheme& theme) { return uikit::toQColor(theme.content[role].display); });
    };
    const Expect shellFocus = [](const themes::ResolvedTheme& theme) {
        return uikit::toQColor(theme.shell[ThemeRole::focus].display);
    };
    // In light mode the shadow and ambient colours are fixed and do not come from the theme: the
    // same near-black, 10 of 255 in each channel, at an alpha of 10/255 (about 0.04) here and
    // 5/255 (about 0.02) below. In dark mode both are taken from the theme's content surface.
    const QColor lightShadow = QColor::fromRgbF(10 / 255.0, 10 / 255.0, 10 / 255.0, 10 / 255.0);
    const QColor lightAmbient = QColor::fromRgbF(10 / 255.0, 10 / 255.0, 10 / 255.0, 5 / 255.0);
    struct Row {
        const char* argument;
        // The rows give pointers to data members. std::function accepts these and, called with a
        // colour set, returns that field.
        Pick pick;
        // Light and dark have their own expectation because shadow and ambient come from different
        // sources in the two modes; the other rows give the same one twice.
        Expect light;
        Expect dark;
    };
    const Row rows[] = {
        {"selection", &ThemeSelectionColors::selection, content(ThemeRole::frameSelection),
            content(ThemeRole::frameSelection)},
        {"backing", &ThemeSelectionColors::selectionBacking, content(ThemeRole::frameSelectionBacking),
            content(ThemeRole::frameSelectionBacking)},
        {"connector", &ThemeSelectionColors::connector, shellFocus, shellFocus},
        {"shell", &ThemeSelectionColors::shell, [](const auto& t) { return uikit::toQColor(t.webFrameSurface()); },
            [](const auto& t) { return uikit::toQColor(t.webFrameSurface()); }},
        {"edge", &ThemeSelectionColors::edge, content(ThemeRole::borderDefault), content(ThemeRole::borderDefault)},
        {"shadow", &ThemeSelectionColors::shadow, [&](const auto&) { return lightShadow; },
            [](const auto& t) { return uikit::toQColor(t.contentSurface.shadowSoft.display); }},
        {"ambient", &ThemeSelectionColors::ambient, [&](const auto&) { return lightAmbient; },
            [](const auto& t) { return uikit::toQColor(t.contentSurface.shadowMid.display); }},
        {"focus", &ThemeSelectionColors::focus, shellFocus, shellFocus},
        {"grip", &ThemeSelectionColors::grip, [](const auto& t) { return uikit::toQColor(t.webFrameResizeGrip()); },
            [](const auto& t) { return uikit::toQColor(t.webFrameResizeGrip()); }},
        {"loadingFill", &ThemeSelectionColors::loadingFill,
            [](const auto& t) { return uikit::toQColor(t.webFrameLoadingFill()); },
            [](const auto& t) { return uikit::toQColor(t.webFrameLoadingFill()); }},
        {"loadingEdge", &ThemeSelectionColors::loadingEdge,
            [](const auto& t) { return uikit::toQColor(t.webFrameLoadingEdge()); },
            [](const auto& t) { return uikit::toQColor(t.webFrameLoadingEdge()); }},
    };
    // The same preset in both appearances, so the two sets of colours differ by mode alone.
    const themes::ResolvedTheme light = resolved(preference(2, ThemeAppearance::light));
    const themes::ResolvedTheme dark = resolved(preference(2, ThemeAppearance::dark));
    // Stops the test if a mode came out wrong, since the dark column would otherwise be checked
    // against a light theme.
    ASSERT_EQ(light.input.mode, ThemeMode::light);
    ASSERT_EQ(dark.input.mode, ThemeMode::dark);
    const ThemeSelectionColors lightColours = themeSelectionColors(light);
    const ThemeSelectionColors darkColours = themeSelectionColors(dark);
    for (const Row& row : rows) {
        EXPECT_EQ(row.pick(lightColours), row.light(light)) << row.argument << " (light)";
        EXPECT_EQ(row.pick(darkColours), row.dark(dark)) << row.argument << " (dark)";
    }
    // The connector is drawn in the focus colour, never in the palette's connector role.
    EXPECT_NE(lightColours.connector, uikit::toQColor(light.content[ThemeRole::connector].display));
}

// A change animates when another plenix replaces one that is displayed. The first theme, the same
// plenix again and a change away from the stand-by theme apply at once, but going back to the
// stand-by theme animates. While a plenix is being created all of these animate. Reduced motion
// chooses the shorter form and does not by itself decide whether there is an animation.
TEST(ThemeAnimationTest, DecisionTable)
{
    // Default-built identities have to differ from one another: the stand-by one, a and b are told
    // apart by nothing else.
    const PlenixIdentity standBy;
    const PlenixIdentity a;
    const PlenixIdentity b;
    const themes::ResolvedTheme theme = resolved(preference(0, ThemeAppearance::light));
    // Revision and theme are the same in every row, so the outcome can depend only on the
    // identities and the two flags.
    const auto applied = [&](const PlenixIdentity& plenix) { return Applied {plenix, 1, theme}; };
    enum class Expected { none, standard, reduced };
    struct Row {
        const char* name;
        std::optional<Applied> displayed;
        PlenixIdentity next;
        bool temporary;
        bool reduced;
        Expected expected;
    };
    const Row rows[] = {
        {"first theme", std::nullopt, a, false, false, Expected::none},
        {"first theme while creating", std::nullopt, a, true, false, Expected::standard},
        {"same plenix again", applied(a), a, false, false, Expected::none},
        {"same plenix while creating", applied(a), a, true, true, Expected::reduced},
        {"from the stand-by theme", applied(standBy), a, false, false, Expected::none},
        {"from the stand-by theme while creating", applied(standBy), a, true, false, Expected::standard},
        {"another plenix", applied(a), b, false, false, Expected::standard},
        {"another plenix, reduced", applied(a), b, false, true, Expected::reduced},
        {"back to the stand-by theme", applied(a), standBy, false, false, Expected::standard},
    };
    for (const Row& row : rows) {
        const auto animation =
            themeApplicationAnimation(row.displayed, applied(row.next), standBy, row.temporary, row.reduced);
        switch (row.expected) {
        case Expected::none:
            EXPECT_FALSE(animation.has_value()) << row.name;
            break;
        // The braces give curve its own scope; without them the jump to the next case would cross
        // its initialisation, which C++ does not allow.
        case Expected::standard: {
            ASSERT_TRUE(animation.has_value()) << row.name;
            EXPECT_DOUBLE_EQ(animation->duration, 0.24) << row.name;
            // The control points (0.25, 0.1) and (0.25, 1) are those of the CSS "ease" timing
            // function. The curve is built by hand here so that the check does not lean on the
            // constant it tests.
            QEasingCurve curve(QEasingCurve::BezierSpline);
            curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1, 1));
            EXPECT_EQ(animation->curve, curve) << row.name;
            break;
        }
        case Expected::reduced:
            ASSERT_TRUE(animation.has_value()) << row.name;
            // Reduced motion keeps an animation, at half the standard 0.24 and with a plain
            // ease-out.
            EXPECT_DOUBLE_EQ(animation->duration, 0.12) << row.name;
            EXPECT_EQ(animation->curve, uikit::ChromeMotion::easeOut()) << row.name;
            break;
        }
    }
}

// Without a selection the request falls back to the stand-by identity and a missing preference.
// Without a session the identity stays and only the preference goes missing. Any one of the last
// three inputs, a swipe, a temporary plenix or a deletion, is enough to make the request wait for
// its landing, and it leaves identity and preference untouched.
TEST(ThemeSelectionTest, IdentityPreferenceAndLanding)
{
    const PlenixIdentity standBy;
    const PlenixIdentity a;
    const auto valid = stored(preference(1, ThemeAppearance::system));
    // What a request carries when there is nothing stored to read; the valid preference in the
    // same row's inputs must not get through.
    const themes::StoredThemePreference missing {themes::StoredThemePreference::Missing {}};
    struct Row {
        const char* name;
        ThemeSelectionInputs inputs;
        ThemeSelectionRequest expected;
    };
    const Row rows[] = {
        {"selected plenix", {a, true, valid, false, false, false}, {a, valid, false}},
        {"no selection", {std::nullopt, true, valid, false, false, false}, {standBy, missing, false}},
        {"no session", {a, false, valid, false, false, false}, {a, missing, false}},
        {"swipe not landed", {a, true, valid, true, false, false}, {a, valid, true}},
        {"temporary plenix", {a, true, valid, false, true, false}, {a, valid, true}},
        {"deletion landing", {a, true, valid, false, false, true}, {a, valid, true}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(themeSelection(row.inputs, standBy), row.expected) << row.name;
}

// Contrast and transparency are switched on one at a time, so two flags passed in the wrong order
// would fail.
TEST(ThemeEnvironmentTest, SystemSettingsBecomeThemeInputs)
{
    using themes::ThemeContrast;
    using themes::ThemeTransparency;
    EXPECT_EQ(themeEnvironment(ThemeMode::dark, false, false),
        (ThemeEnvironment {ThemeMode::dark, ThemeContrast::normal, ThemeTransparency::standard}));
    EXPECT_EQ(themeEnvironment(ThemeMode::light, true, false),
        (ThemeEnvironment {ThemeMode::light, ThemeContrast::increased, ThemeTransparency::standard}));
    EXPECT_EQ(themeEnvironment(ThemeMode::light, false, true),
        (ThemeEnvironment {ThemeMode::light, ThemeContrast::normal, ThemeTransparency::reduced}));
}

class WindowThemeFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = manualThemePresentation(main);
        window.hasLibrary.set(true);
        // Reduced motion is asked for through the lambda, so a test can flip systemReducesMotion
        // between two selections without building a new flow.
        flow = std::make_unique<WindowThemeFlow>(
            *theme, bridge, window, [this] { return systemReducesMotion; }, standBy);
    }

    // Writes the preference and the selection into the window before telling the flow, because
    // selectionChanged carries only the identity and the preference has to be found in the window
    // by then. Running the executor until idle lets the theme settle before the caller looks at
    // it.
    void select(const std::optional<PlenixIdentity>& plenix, const ThemePreference& chosen)
    {
        window.selectedTheme.set(stored(chosen));
        window.selected.set(plenix);
        flow->selectionChanged(plenix);
        main.runUntilIdle();
    }

    platform::ManualExecutor main;
    std::unique_ptr<themes::ThemePresentation> theme;
    RecordingBridge bridge;
    ContentWindow window;
    PlenixIdentity standBy;
    PlenixIdentity a;
    PlenixIdentity b;
    bool systemReducesMotion = false;
    // Declared last and so destroyed first, while the theme, bridge and window it was built on
    // still exist.
    std::unique_ptr<WindowThemeFlow> flow;
};

TEST_F(WindowThemeFlowTest, FirstPlenixAfterTheStandByThemeAppliesAtOnceThenSwitchesAnimate)
{
    // With nothing displayed yet, the stand-by theme goes up without animation; it is also the
    // starting point that lets the first real plenix apply at once.
    flow->selectionChanged(std::nullopt);
    main.runUntilIdle();
    ASSERT_TRUE(flow->displayedTheme());
    EXPECT_EQ(flow->displayedTheme()->plenix, standBy);
    EXPECT_FALSE(flow->lastAnimation());

    select(a, preference(1, ThemeAppearance::light));
    EXPECT_EQ(flow->displayedTheme()->plenix, a);
    EXPECT_FALSE(flow->lastAnimation());

    select(b, preference(3, ThemeAppearance::light));
    EXPECT_EQ(flow->displayedTheme()->plenix, b);
    ASSERT_TRUE(flow->lastAnimation());
    EXPECT_DOUBLE_EQ(flow->lastAnimation()->duration, 0.24);

    // Changed after the flow was built, and the very next switch already uses the shorter
    // duration.
    systemReducesMotion = true;
    select(a, preference(1, ThemeAppearance::light));
    ASSERT_TRUE(flow->lastAnimation());
    EXPECT_DOUBLE_EQ(flow->lastAnimation()->duration, 0.12);

    // Every applied theme reached the plenix view with its revision and colours.
    ASSERT_EQ(bridge.themeSelections.size(), 4u);
    // The four are the stand-by theme, a, b and a again. The last one recorded has to be the one
    // now displayed.
    EXPECT_EQ(bridge.themeSelections.back().revision, flow->displayedTheme()->revision);
    EXPECT_TRUE(sameColors(bridge.themeSelections.back().colors, themeSelectionColors(flow->displayedTheme()->theme)));
}

TEST_F(WindowThemeFlowTest, ASwipeHoldsTheNewThemeUntilItLands)
{
    select(a, preference(1, ThemeAppearance::light));
    // Set before the selection, since select runs the executor until idle and would otherwise
    // already have applied the new theme.
    flow->setAwaitingLanding(true);
    select(b, preference(3, ThemeAppearance::dark));
    // The executor has nothing left to run at this point, so seeing a here means the theme is held
    // and not merely late.
    EXPECT_EQ(flow->displayedTheme()->plenix, a);
    // No second selection is made: ending the wait is enough to bring up the theme that was held.
    flow->setAwaitingLanding(false);
    main.runUntilIdle();
    EXPECT_EQ(flow->displayedTheme()->plenix, b);
    EXPECT_EQ(flow->displayedTheme()->theme.input.mode, ThemeMode::dark);
}

TEST_F(WindowThemeFlowTest, ADeletionLandingOrTemporaryPlenixHoldsTheTheme)
{
    select(a, preference(1, ThemeAppearance::light));
    // Here the hold comes from the window's state and not from setAwaitingLanding.
    window.hasTemporaryPlenix.set(true);
    select(b, preference(3, ThemeAppearance::light));
    EXPECT_EQ(flow->displayedTheme()->plenix, a);
    // Lets the held theme through although hasTemporaryPlenix is still set.
    flow->land();
    main.runUntilIdle();
    EXPECT_EQ(flow->displayedTheme()->plenix, b);
    // While a plenix is being created even a theme of the same plenix animates.
    ASSERT_TRUE(flow->lastAnimation());
}

TEST_F(WindowThemeFlowTest, ContrastAndTransparencyResolveAgainWithoutAnimation)
{
    select(a, preference(1, ThemeAppearance::light));
    const auto before = flow->displayedTheme()->revision;
    flow->updateThemeEnvironment(ThemeMode::light, true, false);
    main.runUntilIdle();
    EXPECT_EQ(flow->displayedTheme()->plenix, a);
    EXPECT_EQ(flow->displayedTheme()->theme.input.contrast, themes::ThemeContrast::increased);
    // The plenix is the same, so the higher revision is what shows that the theme was resolved
    // again and applied.
    EXPECT_GT(flow->displayedTheme()->revision, before);
    EXPECT_FALSE(flow->lastAnimation());
    // Every call states the whole environment, so the increased contrast is passed again along
    // with the reduced transparency.
    flow->updateThemeEnvironment(ThemeMode::light, true, true);
    main.runUntilIdle();
    EXPECT_EQ(flow->displayedTheme()->theme.input.transparency, themes::ThemeTransparency::reduced);
}

TEST_F(WindowThemeFlowTest, DeselectingSelectsTheMissingPreferenceUnderTheStandByIdentity)
{
    select(a, preference(5, ThemeAppearance::dark));
    // The dark preference is still stored in the window, yet with no plenix selected it must not
    // count.
    select(std::nullopt, preference(5, ThemeAppearance::dark));
    EXPECT_EQ(flow->displayedTheme()->plenix, standBy);
    // The missing preference resolves to the default one, not to the dark preset 5 that was
    // committed before.
    EXPECT_EQ(theme->committed(), themes::ThemePreset::defaultPlenixPreference());
}

} // namespace
} // namespace plenix::window::content
