/*
 * Checks the action button at two levels. The first tests call the style directly and compare its
 * fill, text and metrics with tables by variant and state, with and without a theme. The fixture
 * tests then put a live button in a themed window, send it hover, press, enable and hide events,
 * and read back its colours, fade and reports. Fades are stepped by setting the animation's time,
 * so no test waits for a real clock.
 */
#include "app/uikit/ChromeActionButtonStyle.h"

#include "app/uikit/ChromeTypography.h"
#include "app/uikit/ViewEnvironment.h"
#include "UikitTestSupport.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace plenix::uikit {
namespace {

using Variant = ChromeActionButtonStyle::Variant;
using State = ChromeActionButtonStyle::State;
using Role = themes::SRGB themes::ThemeActionButton::*;

// The variants walked by the test without a theme; a new variant is covered there only once it is
// added here.
const Variant allVariants[] = {Variant::primary, Variant::secondary, Variant::destructive, Variant::ghost,
    Variant::downloadRow};

// Labels failures in the table tests. The switch has no default, so a compiler that warns about
// unhandled enumerators can point out a missing name; a value outside the enum gives "?".
const char* variantName(Variant variant)
{
    switch (variant) {
    case Variant::primary:
        return "primary";
    case Variant::secondary:
        return "secondary";
    case Variant::destructive:
        return "destructive";
    case Variant::ghost:
        return "ghost";
    case Variant::downloadRow:
        return "downloadRow";
    }
    return "?";
}

// The expected colour of a cell: a role of the palette, or clear when null.
StyleColor expected(const themes::ResolvedTheme& theme, Role role)
{
    // Null marks a cell with no plate, such as ghost at rest or disabled. Dereferencing a null
    // member pointer would be undefined, so it is handled first.
    if (role == nullptr)
        return transparentColor;
    return theme.actionButton.*role;
}

TEST(UikitActionButtonStyle, fillFollowsVariantAndStateWithATheme)
{
    // The comparisons can catch a mixed-up role only if the roles compared have different colours,
    // so the theme used here matters.
    const themes::ResolvedTheme theme = testing::distinctActionTheme();
    // The three flags are enabled, hovered and pressed, in that order; `disabledHoveredPressed` is
    // therefore false, true, true.
    const State rest {true, false, false};
    const State hovered {true, true, false};
    const State pressed {true, false, true};
    const State hoveredPressed {true, true, true};
    const State disabled {false, false, false};
    const State disabledHoveredPressed {false, true, true};
    // One row per variant, giving the palette role for each state. Some roles are shared under
    // other names: ghost hovers with `secondary` and presses with `secondaryHover`, while the
    // download row rests on `secondaryHover` and hovers with `secondaryActive`.
    const struct {
        Variant variant;
        Role rest, hovered, pressed, disabled;
    } rows[] = {
        {Variant::primary, &themes::ThemeActionButton::primary, &themes::ThemeActionButton::primaryHover,
            &themes::ThemeActionButton::primaryActive, &themes::ThemeActionButton::disabled},
        {Variant::secondary, &themes::ThemeActionButton::secondary, &themes::ThemeActionButton::secondaryHover,
            &themes::ThemeActionButton::secondaryActive, &themes::ThemeActionButton::disabled},
        {Variant::destructive, &themes::ThemeActionButton::destructive, &themes::ThemeActionButton::destructiveHover,
            &themes::ThemeActionButton::destructiveActive, &themes::ThemeActionButton::disabled},
        {Variant::ghost, nullptr, &themes::ThemeActionButton::secondary, &themes::ThemeActionButton::secondaryHover,
            nullptr},
        {Variant::downloadRow, &themes::ThemeActionButton::secondaryHover, &themes::ThemeActionButton::secondaryActive,
            &themes::ThemeActionButton::rowPressed, &themes::ThemeActionButton::disabled},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(variantName(row.variant));
        const auto fill = [&](State state) { return ChromeActionButtonStyle::fill(row.variant, theme, state); };
        EXPECT_EQ(fill(rest), expected(theme, row.rest));
        EXPECT_EQ(fill(hovered), expected(theme, row.hovered));
        EXPECT_EQ(fill(pressed), expected(theme, row.pressed));
        // Pressed wins over hovered; disabled wins over both.
        EXPECT_EQ(fill(hoveredPressed), expected(theme, row.pressed));
        EXPECT_EQ(fill(disabled), expected(theme, row.disabled));
        EXPECT_EQ(fill(disabledHoveredPressed), expected(theme, row.disabled));
    }
}

TEST(UikitActionButtonStyle, textFollowsVariantAndEnabledStateOnly)
{
    const themes::ResolvedTheme theme = testing::distinctActionTheme();
    // Only the enabled role differs by variant; when disabled they all use `disabledText`. The
    // loops below run through the four hover and press combinations to show that neither flag
    // changes the text.
    const struct {
        Variant variant;
        Role enabled;
    } rows[] = {
        {Variant::primary, &themes::ThemeActionButton::primaryText},
        {Variant::secondary, &themes::ThemeActionButton::secondaryText},
        {Variant::destructive, &themes::ThemeActionButton::destructiveText},
        {Variant::ghost, &themes::ThemeActionButton::secondaryText},
        {Variant::downloadRow, &themes::ThemeActionButton::primary},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(variantName(row.variant));
        for (bool hovered : {false, true}) {
            for (bool pressed : {false, true}) {
                EXPECT_EQ(ChromeActionButtonStyle::text(row.variant, theme, {true, hovered, pressed}),
                    expected(theme, row.enabled));
                EXPECT_EQ(ChromeActionButtonStyle::text(row.variant, theme, {false, hovered, pressed}),
                    expected(theme, &themes::ThemeActionButton::disabledText));
            }
        }
    }
}

TEST(UikitActionButtonStyle, withoutAThemeEveryCellUsesPlatformColours)
{
    for (Variant variant : allVariants) {
        for (int bits = 0; bits < 8; ++bits) {
            // Counts through all eight states: bit 0 is enabled, bit 1 hovered and bit 2 pressed.
            // For example, 5 is enabled and pressed but not hovered.
            const State state {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
            EXPECT_EQ(ChromeActionButtonStyle::fill(variant, std::nullopt, state), StyleColor(PlatformColor::control))
                << variantName(variant) << bits;
            EXPECT_EQ(ChromeActionButtonStyle::text(variant, std::nullopt, state),
                StyleColor(PlatformColor::primaryForeground))
                << variantName(variant) << bits;
        }
    }
    QPalette palette;
    // Two unusual colours are set so that a match can only come from this palette. Control
    // resolves to its Button entry and primary foreground to WindowText, while a theme colour
    // ignores the palette and keeps its alpha of 0.5.
    palette.setColor(QPalette::Button, Qt::darkCyan);
    palette.setColor(QPalette::WindowText, Qt::darkMagenta);
    EXPECT_EQ(resolveStyleColor(PlatformColor::control, palette), QColor(Qt::darkCyan));
    EXPECT_EQ(resolveStyleColor(PlatformColor::primaryForeground, palette), QColor(Qt::darkMagenta));
    EXPECT_EQ(resolveStyleColor(themes::SRGB {1, 0, 0, 0.5}, palette), QColor::fromRgbF(1, 0, 0, 0.5));
}

TEST(UikitActionButtonStyle, metricsByVariant)
{
    // The presets are built once, on first read, from the application's UI font: read before the
    // application exists, they would keep the fallback font for every later test in the process.
    testing::testApplication();
    // Expected font, letter spacing, insets, height and corner radius. Ghost is the uneven one,
    // with no leading inset and 4 on the trailing side.
    const struct {
        Variant variant;
        const QFont& font;
        double tracking, leading, trailing, height, radius;
    } rows[] = {
        {Variant::primary, ChromeTypography::label(), -0.065, 10, 10, 32, 10},
        {Variant::secondary, ChromeTypography::label(), -0.065, 10, 10, 32, 10},
        {Variant::destructive, ChromeTypography::label(), -0.065, 10, 10, 32, 10},
        {Variant::ghost, ChromeTypography::label(), -0.065, 0, 4, 28, 8},
        {Variant::downloadRow, ChromeTypography::downloadAction(), -0.144, 5, 5, 24, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(variantName(row.variant));
        const auto metrics = ChromeActionButtonStyle::metrics(row.variant);
        // Compares addresses, not font values: the metrics must point at the shared preset itself.
        EXPECT_EQ(metrics.font, &row.font);
        EXPECT_EQ(metrics.tracking, row.tracking);
        EXPECT_EQ(metrics.leadingInset, row.leading);
        EXPECT_EQ(metrics.trailingInset, row.trailing);
        EXPECT_EQ(metrics.height, row.height);
        EXPECT_EQ(metrics.cornerRadius, row.radius);

        ChromeActionButton button(QStringLiteral("Keep"), {row.variant, {}});
        QFont font = row.font;
        font.setLetterSpacing(QFont::AbsoluteSpacing, row.tracking);
        // The hint is the insets plus the text's advance with tracking applied, rounded up so the
        // text is not cut. If "Keep" measured 30.2, a primary button would be 10 + 30.2 + 10 =
        // 50.2, so 51 wide and 32 high.
        const double width = row.leading + QFontMetricsF(font).horizontalAdvance(QStringLiteral("Keep")) + row.trailing;
        EXPECT_EQ(button.sizeHint(), QSize(int(std::ceil(width)), int(row.height)));
    }
}

// A button in a themed window, with the pointer and the press driven by real events.
class UikitActionButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget, so this has to come before the
        // window is made.
        testing::testApplication();
        window = std::make_unique<QWidget>();
        window->resize(200, 80);
        setBrowserTheme(window.get(), theme);
        // Set explicitly, so the fades do not depend on the accessibility setting of the machine;
        // tests that want no fade turn it on themselves.
        setAccessibilityReduceMotion(window.get(), false);
    }

    // Returns a shown button owned by the window. The window has no layout, so the button is given
    // its size hint by hand; without that its rectangle would not match the style's metrics. Pass
    // `pressChanged` to collect press reports. A test may delete the button itself, which also
    // takes it out of the window.
    ChromeActionButton* makeButton(Variant variant, std::function<void(bool)> pressChanged = {})
    {
        auto* button = new ChromeActionButton(QStringLiteral("Save"), {variant, std::move(pressChanged)}, window.get());
        button->resize(button->sizeHint());
        window->show();
        button->show(); // children added to a shown window stay hidden until shown
        return button;
    }

    // Sends the enter or leave event straight to the button without moving the real pointer.
    // `sendEvent` is synchronous, so the effect can be checked on the next line.
    static void hover(ChromeActionButton* button, bool inside)
    {
        if (inside) {
            const QPointF centre = QRectF(button->rect()).center();
            QEnterEvent enter(centre, button->mapTo(button->window(), centre), button->mapToGlobal(centre));
            QCoreApplication::sendEvent(button, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
        }
    }

    // Finds the fade as a child of the button, so the button must own one; `animating` uses the
    // result without a null check.
    static QVariantAnimation* animation(ChromeActionButton* button) { return button->findChild<QVariantAnimation*>(); }

    static bool animating(ChromeActionButton* button)
    {
        return animation(button)->state() == QAbstractAnimation::Running;
    }

    QColor role(Role member) const { return toQColor(theme.actionButton.*member); }

    themes::ResolvedTheme theme = testing::distinctActionTheme();
    std::unique_ptr<QWidget> window;
};

TEST_F(UikitActionButton, hoverFadesWithEmphasisUnlessReduceMotionIsOn)
{
    ChromeActionButton* button = makeButton(Variant::primary);
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::primary));

    hover(button, true);
    EXPECT_TRUE(button->isHovered());
    ASSERT_TRUE(animating(button));
    EXPECT_EQ(animation(button)->duration(), 120);
    // The fade has started but stands at time 0, so the resting colour still shows. At 60 of 120
    // ms the fill must differ from both ends, and at 120 the animation stops on the hover colour.
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::primary));
    animation(button)->setCurrentTime(60);
    EXPECT_NE(button->fillColor(), role(&themes::ThemeActionButton::primary));
    EXPECT_NE(button->fillColor(), role(&themes::ThemeActionButton::primaryHover));
    animation(button)->setCurrentTime(120);
    EXPECT_FALSE(animating(button));
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::primaryHover));

    // The app's own flag is not what this style reads.
    setChromeReduceMotion(window.get(), true);
    hover(button, false);
    EXPECT_TRUE(animating(button));
    // Runs the leave fade to its end, so that the next hover starts from a settled button and not
    // from a fade still running.
    animation(button)->setCurrentTime(120);

    setAccessibilityReduceMotion(window.get(), true);
    hover(button, true);
    EXPECT_FALSE(animating(button));
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::primaryHover));
}

TEST_F(UikitActionButton, pressSwitchesColoursAtOnceAndWinsOverHover)
{
    ChromeActionButton* button = makeButton(Variant::downloadRow);
    hover(button, true);
    ASSERT_TRUE(animating(button));
    // The press lands while the hover fade is still running: it must stop that fade and show the
    // pressed colour at once. After the release the pointer is still inside, so the fill goes
    // straight to the hover colour, `secondaryActive`, not to the resting one.
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_FALSE(animating(button));
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::rowPressed));
    EXPECT_EQ(button->textColor(), role(&themes::ThemeActionButton::primary));
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_FALSE(animating(button));
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::secondaryActive));
}

TEST_F(UikitActionButton, enabledChangeFadesOnlyTheRowVariantEvenUnderReduceMotion)
{
    // Reduce motion is on for every row, so a fade seen here shows that the download row's enabled
    // change does not follow that setting.
    setAccessibilityReduceMotion(window.get(), true);
    const struct {
        Variant variant;
        bool animates;
    } rows[] = {
        {Variant::primary, false},
        {Variant::secondary, false},
        {Variant::destructive, false},
        {Variant::ghost, false},
        {Variant::downloadRow, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(variantName(row.variant));
        ChromeActionButton* button = makeButton(row.variant);
        const QColor enabledFill = button->fillColor();
        button->setEnabled(false);
        EXPECT_EQ(animating(button), row.animates);
        if (row.animates) {
            // At time 0 the fill still has its enabled colour; stepping to 120 ms ends the fade,
            // so the disabled colours below can be checked for all variants alike.
            EXPECT_EQ(button->fillColor(), enabledFill);
            animation(button)->setCurrentTime(120);
        }
        // Ghost has no plate when disabled, so its fill is fully transparent and only its text
        // shows the state.
        const QColor disabledFill =
            row.variant == Variant::ghost ? QColor::fromRgbF(0, 0, 0, 0) : role(&themes::ThemeActionButton::disabled);
        EXPECT_EQ(button->fillColor(), disabledFill);
        EXPECT_EQ(button->textColor(), role(&themes::ThemeActionButton::disabledText));
        delete button;
    }
}

TEST_F(UikitActionButton, disabledButtonKeepsDisabledColoursWhileHoveredAndPressed)
{
    setAccessibilityReduceMotion(window.get(), true);
    ChromeActionButton* button = makeButton(Variant::secondary);
    hover(button, true);
    button->setDown(true);
    // Disabling comes last, after hover and press are in place, so the disabled colours have to
    // replace ones already showing.
    button->setEnabled(false);
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::disabled));
    EXPECT_EQ(button->textColor(), role(&themes::ThemeActionButton::disabledText));
}

TEST_F(UikitActionButton, themeFromTheEnvironmentIsReadAgainWhenItChanges)
{
    ChromeActionButton* button = makeButton(Variant::secondary);
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::secondary));
    setBrowserTheme(window.get(), std::nullopt);
    // Without a theme the button falls back to its palette. The expected colours come from the
    // Active group, whichever group the test window happens to be in.
    EXPECT_EQ(button->fillColor(), button->palette().color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(button->textColor(), button->palette().color(QPalette::Active, QPalette::WindowText));
}

TEST_F(UikitActionButton, ghostTakesHoverAndClicksOverItsWholeRoundedPlate)
{
    setAccessibilityReduceMotion(window.get(), true);
    ChromeActionButton* button = makeButton(Variant::ghost);
    EXPECT_EQ(button->height(), 28);
    EXPECT_EQ(button->fillColor(), QColor::fromRgbF(0, 0, 0, 0));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // The centre and two points one pixel in from the top and left edges. The last two lie midway
    // along straight sides, where the rounding does not reach, so all three must click.
    const QPoint inside[] = {button->rect().center(), QPoint(button->width() / 2, 1), QPoint(1, button->height() / 2)};
    for (const QPoint& point : inside)
        QTest::mouseClick(button, Qt::LeftButton, {}, point);
    EXPECT_EQ(clicked.count(), 3);
    // The square corner lies outside the plate's 8-point rounding. (QTest reads (0, 0) as the centre.)
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 3);

    QMouseEvent move(QEvent::MouseMove, QPointF(button->rect().center()),
        button->mapToGlobal(QPointF(button->rect().center())), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &move);
    EXPECT_TRUE(button->isHovered());
    EXPECT_EQ(button->fillColor(), role(&themes::ThemeActionButton::secondary));
    // Hover follows the position inside the widget, not just enter and leave: the move to the
    // centre turns it on, and this one turns it off without a leave event. With radius 8 the
    // corner's arc is centred on (8, 8), and (0.5, 0.5) is about 10.6 away, so it falls outside
    // the plate.
    QMouseEvent corner(QEvent::MouseMove, QPointF(0.5, 0.5), button->mapToGlobal(QPointF(0.5, 0.5)), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &corner);
    EXPECT_FALSE(button->isHovered());
}

TEST_F(UikitActionButton, pressChangedReportsTrueThenFalseOnAClick)
{
    std::vector<bool> reports;
    ChromeActionButton* button = makeButton(Variant::downloadRow, [&](bool pressed) { reports.push_back(pressed); });
    EXPECT_TRUE(reports.empty()); // being shown reports nothing
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Exactly two reports: true on the press and false on the release.
    EXPECT_EQ(reports, (std::vector<bool> {true, false}));
}

TEST_F(UikitActionButton, goingAwayWhilePressedReportsASingleFalse)
{
    // Ways for a pressed button to go away. The pointer is passed by reference so that the
    // deleting row can null the test's copy, which then skips the checks on a live button. Hiding
    // the window does not spoil the next row, because `makeButton` shows it again.
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<QWidget>&, ChromeActionButton*&)> remove;
    } rows[] =
        {
            {"hidden", [](auto&, ChromeActionButton*& button) { button->hide(); }},
            {"window hidden", [](auto& window, ChromeActionButton*&) { window->hide(); }},
            {"deleted",
                [](auto&, ChromeActionButton*& button) {
        delete button;
        button = nullptr;
             }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<bool> reports;
        ChromeActionButton* button =
            makeButton(Variant::downloadRow, [&](bool pressed) { reports.push_back(pressed); });
        QSignalSpy* clicked = new QSignalSpy(button, &QAbstractButton::clicked);
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        row.remove(window, button);
        // The false must already have been reported here, before any release, or a listener would
        // go on believing the button is held down.
        EXPECT_EQ(reports, (std::vector<bool> {true, false}));
        if (button != nullptr) {
            // A release that arrives after the button was hidden must add no third report and no
            // click, since the press has already ended.
            QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
            EXPECT_EQ(reports, (std::vector<bool> {true, false}));
            EXPECT_EQ(clicked->count(), 0);
            EXPECT_FALSE(button->isDown());
            delete button;
        }
        delete clicked;
        // Checked again after the surviving buttons are deleted: their destructor must not report
        // a second false for a press that is over.
        EXPECT_EQ(reports.size(), 2u);
    }
}

} // namespace
} // namespace plenix::uikit
