/*
 * Checks a chrome button on two levels: the pure derivations of its style, fed with hand-set
 * inputs, and the live widget inside a window. The widget tests share a fixture whose window
 * starts with reduced motion, whose make() builds and shows a button that counts its activations,
 * and whose clock is advanced by hand for tooltip delays. Input arrives as mouse, key and hover
 * events, and results are read back from state, colours, geometry, accessibility and grabbed
 * pixels. A theme with distinct colours makes a mixed-up role visible. The last test covers the
 * emoji label on its own.
 */
#include "app/uikit/ChromeButton.h"

#include "app/uikit/ChromeClock.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ViewEnvironment.h"
#include "UikitTestSupport.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/qt/MainQueue.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <chrono>

namespace plenix::uikit {
namespace {

using namespace std::chrono_literals;
using Variant = ChromeButtonVariant;
using Size = ChromeButtonSize;
using State = ChromeButtonState;
using Layout = ChromeButtonStyle::Layout;

// A theme whose icon-button and utility roles all differ.
themes::ResolvedTheme buttonTheme()
{
    // Starts from the preset and overrides just what these tests compare. The red values climb in
    // steps of 0.1 so that two swapped roles can't compare equal. The first entry is the hover
    // fill, and the fifth one's alpha, 0.35, comes back as the opacity of a disabled emoji in the
    // last test.
    themes::ResolvedTheme theme = testing::presetTheme();
    theme.iconButton = {{0.1, 0, 0, 0.2}, {0.2, 0, 0, 0.3}, {0.3, 0, 0, 0.4}, {0.4, 0, 0, 1}, {0.5, 0, 0, 0.35},
        {0.6, 0, 0, 1}};
    // Pure green for the base and pure blue for the border, against the red icon roles, so
    // layoutAndDrawnFills can tell the layers apart by colour channel.
    theme.utilityControl.background = {0, 0.7, 0, 1};
    theme.utilityControl.border = {0, 0, 0.8, 1};
    return theme;
}

// ---- style: pure derivations

TEST(UikitChromeButtonStyle, metricsBySizeAndLayout)
{
    // With a fixed width and no explicit one, the button is square: the shown width equals the
    // height. An explicit 60 replaces that width and leaves height and radius alone. The
    // frameTitle layout reports no width, even when 60 is given, because its label decides, and
    // its radius is 12 at both sizes tried.
    const struct {
        Size size;
        Layout layout;
        std::optional<double> width;
        double height;
        double radius;
        std::optional<double> shownWidth;
    } rows[] = {
        {Size::extraLarge, Layout::fixedWidth, {}, 40, 10, 40},
        {Size::standalone, Layout::fixedWidth, {}, 36, 12, 36},
        {Size::large, Layout::fixedWidth, {}, 32, 10, 32},
        {Size::medium, Layout::fixedWidth, {}, 24, 8, 24},
        {Size::medium, Layout::fixedWidth, 60, 24, 8, 60},
        {Size::large, Layout::frameTitle, 60, 32, 12, std::nullopt},
        {Size::medium, Layout::frameTitle, {}, 24, 12, std::nullopt},
    };
    for (const auto& row : rows) {
        ChromeButtonStyle style;
        style.size = row.size;
        style.layout = row.layout;
        style.width = row.width;
        const auto metrics = style.metrics();
        EXPECT_EQ(metrics.height, row.height);
        EXPECT_EQ(metrics.cornerRadius, row.radius);
        EXPECT_EQ(metrics.width, row.shownWidth);
    }
}

TEST(UikitChromeButtonStyle, stateDerivation)
{
    // The order of precedence is disabled, then pressed, then hovered, then idle. Being presented
    // or selected counts as pressed. So the sixth row, which is presented, selected, pressed and
    // hovered but not enabled, still comes out disabled.
    const struct {
        bool preview, presented, selected, enabled, pressed, hovered;
        State expected;
    } rows[] = {
        {false, false, false, true, false, false, State::idle},
        {false, false, false, true, false, true, State::hovered},
        {false, false, false, true, true, true, State::pressed},
        {false, true, false, true, false, false, State::pressed},
        {false, false, true, true, false, false, State::pressed},
        {false, true, true, false, true, true, State::disabled},
        {false, false, false, false, false, true, State::disabled},
        // A preview ignores enabling, hover and press.
        {true, false, false, false, true, true, State::idle},
        {true, true, false, false, false, false, State::pressed},
        {true, false, true, true, false, false, State::pressed},
    };
    for (const auto& row : rows) {
        ChromeButtonStyle style;
        style.isPreview = row.preview;
        style.isPresented = row.presented;
        style.isSelected = row.selected;
        ChromeButtonStyle::Inputs inputs;
        inputs.enabled = row.enabled;
        inputs.pressed = row.pressed;
        inputs.hovered = row.hovered;
        // On failure the six flags print as digits in the order of the struct, so 011011 names the
        // presented, selected, disabled, pressed and hovered row.
        EXPECT_EQ(style.state(inputs), row.expected)
            << row.preview << row.presented << row.selected << row.enabled << row.pressed << row.hovered;
    }
}

TEST(UikitChromeButtonStyle, fillsByVariantAndState)
{
    const themes::ResolvedTheme theme = buttonTheme();
    const themes::ThemeIconButton& p = theme.iconButton;
    const themes::SRGB clear = transparentColor;
    // Artwork has a clear hover fill because it answers a hover by growing instead. The other
    // three variants share the same fills and differ in their base, border or label size.
    const struct {
        Variant variant;
        themes::SRGB idle, hovered, pressed, disabled;
    } rows[] = {
        {Variant::utility, clear, p.hover, p.active, p.disabled},
        {Variant::expandingGhost, clear, p.hover, p.active, p.disabled},
        {Variant::ghost, clear, p.hover, p.active, p.disabled},
        {Variant::artwork, clear, clear, p.active, p.disabled},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ChromeButtonStyle::stateFill(row.variant, theme, State::idle), StyleColor(row.idle));
        EXPECT_EQ(ChromeButtonStyle::stateFill(row.variant, theme, State::hovered), StyleColor(row.hovered));
        EXPECT_EQ(ChromeButtonStyle::stateFill(row.variant, theme, State::pressed), StyleColor(row.pressed));
        EXPECT_EQ(ChromeButtonStyle::stateFill(row.variant, theme, State::disabled), StyleColor(row.disabled));
        // The base fill and the border belong to the utility variant alone; for the others the
        // functions return nothing rather than a clear colour, so there is nothing to paint.
        const bool utility = row.variant == Variant::utility;
        EXPECT_EQ(ChromeButtonStyle::baseFill(row.variant, theme).has_value(), utility);
        EXPECT_EQ(ChromeButtonStyle::border(row.variant, theme).has_value(), utility);
    }
    EXPECT_EQ(ChromeButtonStyle::baseFill(Variant::utility, theme), StyleColor(theme.utilityControl.background));
    EXPECT_EQ(ChromeButtonStyle::border(Variant::utility, theme), StyleColor(theme.utilityControl.border));

    // Without a theme: platform colours, and a clear disabled fill.
    const std::optional<themes::ResolvedTheme> none;
    EXPECT_EQ(ChromeButtonStyle::stateFill(Variant::ghost, none, State::hovered),
        StyleColor(PlatformColor::quaternaryLabel));
    EXPECT_EQ(ChromeButtonStyle::stateFill(Variant::ghost, none, State::pressed),
        StyleColor(PlatformColor::tertiaryLabel));
    EXPECT_EQ(ChromeButtonStyle::stateFill(Variant::ghost, none, State::disabled), StyleColor(clear));
    EXPECT_EQ(ChromeButtonStyle::stateFill(Variant::ghost, none, State::idle), StyleColor(clear));
    EXPECT_EQ(ChromeButtonStyle::baseFill(Variant::utility, none), StyleColor(PlatformColor::controlBackground));
    EXPECT_EQ(ChromeButtonStyle::border(Variant::utility, none), StyleColor(PlatformColor::secondaryForeground));

    // Label colour: icon when enabled or a preview, disabledIcon otherwise.
    EXPECT_EQ(ChromeButtonStyle::labelColor(theme, true, false), StyleColor(p.icon));
    EXPECT_EQ(ChromeButtonStyle::labelColor(theme, false, true), StyleColor(p.icon));
    EXPECT_EQ(ChromeButtonStyle::labelColor(theme, false, false), StyleColor(p.disabledIcon));
    // Without a theme there is no disabled icon colour to fall back on, so a disabled label keeps
    // the primary foreground.
    EXPECT_EQ(ChromeButtonStyle::labelColor(none, false, false), StyleColor(PlatformColor::primaryForeground));
}

TEST(UikitChromeButtonStyle, artworkGrowsOnlyWhenEverythingAllows)
{
    // This style and the hovered inputs below meet every condition for growth. Each row then
    // breaks exactly one, so a failing name points at the condition that is no longer checked.
    ChromeButtonStyle artwork;
    artwork.variant = Variant::artwork;
    artwork.artworkHoverEnabled = true;
    ChromeButtonStyle::Inputs hovered;
    hovered.hovered = true;
    // The inputs' defaults must count as enabled, with motion allowed and a window state that
    // permits growth, since hovered is the one input set here.
    EXPECT_EQ(artwork.artworkScale(hovered), 1.1);

    const struct {
        const char* name;
        std::function<void(ChromeButtonStyle&, ChromeButtonStyle::Inputs&)> change;
    } rows[] = {
        {"not hovered", [](auto&, auto& i) { i.hovered = false; }},
        {"reduce motion", [](auto&, auto& i) { i.reduceMotion = true; }},
        {"disabled", [](auto&, auto& i) { i.enabled = false; }},
        {"inactive window", [](auto&, auto& i) { i.activeState = ControlActiveState::inactive; }},
        {"preview", [](auto& s, auto&) { s.isPreview = true; }},
        {"hover growth off", [](auto& s, auto&) { s.artworkHoverEnabled = false; }},
        {"ghost", [](auto& s, auto&) { s.variant = Variant::ghost; }},
    };
    for (const auto& row : rows) {
        // Each row changes fresh copies; otherwise one row's change would carry over and hide a
        // missing check in the next.
        ChromeButtonStyle style = artwork;
        ChromeButtonStyle::Inputs inputs = hovered;
        row.change(style, inputs);
        EXPECT_EQ(style.artworkScale(inputs), 1) << row.name;
    }
    ChromeButtonStyle::Inputs active = hovered;
    active.activeState = ControlActiveState::active;
    EXPECT_EQ(artwork.artworkScale(active), 1.1);

    ChromeButtonStyle expanding;
    expanding.variant = Variant::expandingGhost;
    // The label's side is 16 at rest and 20 while hovered or presented.
    EXPECT_EQ(expanding.expandingSide({}), 16);
    EXPECT_EQ(expanding.expandingSide(hovered), 20);
    expanding.isPresented = true;
    EXPECT_EQ(expanding.expandingSide({}), 20);
    ChromeButtonStyle::Inputs reduced = hovered;
    reduced.reduceMotion = true;
    // The style is still presented from above and the inputs are hovered, so this shows that
    // reduced motion overrides both reasons to expand.
    EXPECT_EQ(expanding.expandingSide(reduced), 16);
}

// ---- the button widget

class ChromeButtonTest : public testing::KitWindowTest {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        // With motion reduced, fills and label sizes take their final value at once and can be
        // read straight after an event. Tests about fades or springs switch this off themselves,
        // before they build the button.
        setAccessibilityReduceMotion(&window, true);
        KitWindowTest::SetUp();
    }

    // Fills in the identifier and the counting action where the caller left them empty. The
    // configuration is taken by value, so the caller's own copy doesn't get these defaults. The
    // label is a medium emoji whatever the button's size.
    ChromeButton* make(ChromeButton::Configuration configuration)
    {
        if (configuration.identifier.isEmpty())
            configuration.identifier = QStringLiteral("island.reload");
        if (!configuration.action)
            configuration.action = [this] { ++activations; };
        auto* button =
            new ChromeButton(std::move(configuration), new ChromeEmoji(QStringLiteral("🔄"), Size::medium), &window);
        button->move(20, 20);
        // No layout manages the window, so the button must be given its hinted size. A default
        // button becomes 24 by 24, which is why the tests click and hover at (12, 12), its centre.
        button->resize(button->sizeHint());
        button->show();
        return button;
    }

    // Sends the event straight to the target, whether or not it has focus, and returns once it is
    // handled. Qt still passes a key event that the target doesn't accept on to its parent, and
    // the tests that record key presses on the window depend on that.
    static void sendKey(QWidget* target, QEvent::Type type, bool autoRepeat = false)
    {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QCoreApplication::sendEvent(target, &event);
    }

    // Counts runs of the default action from make(). A test that supplies its own action leaves it
    // at 0.
    int activations = 0;
};

TEST_F(ChromeButtonTest, holdingSpaceActivatesOnce)
{
    ChromeButton* button = make({});
    EXPECT_EQ(button->objectName(), QStringLiteral("island.reload"));
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
    // Sees the key presses that reach the window, meaning those the button let through.
    testing::EventRecorder parentKeys(&window, QEvent::KeyPress);
    button->setFocus();
    sendKey(button, QEvent::KeyPress);
    // A held key arrives as repeated presses with the auto-repeat flag set. They must not activate
    // again, but the button still has to accept them, or the window would receive five stray
    // presses.
    for (int i = 0; i < 5; ++i)
        sendKey(button, QEvent::KeyPress, true);
    sendKey(button, QEvent::KeyRelease);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(parentKeys.count(), 0);
    EXPECT_FALSE(button->isDown());
}

TEST_F(ChromeButtonTest, spaceOnADisabledButtonGoesToTheParent)
{
    ChromeButton* button = make({});
    // Disables the button through its parent, so this also checks that the focus policy follows an
    // inherited change, in both directions.
    window.setEnabled(false);
    EXPECT_EQ(button->buttonState(), State::disabled);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    testing::EventRecorder parentKeys(&window, QEvent::KeyPress);
    sendKey(button, QEvent::KeyPress);
    EXPECT_EQ(activations, 0);
    // The press isn't swallowed by the disabled button, so a shortcut handled further up can still
    // react.
    EXPECT_EQ(parentKeys.count(), 1);
    window.setEnabled(true);
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
}

TEST_F(ChromeButtonTest, aPreviewIsInert)
{
    setBrowserTheme(&window, buttonTheme());
    ChromeButton::Configuration configuration;
    // Title, tooltip and help are all filled in below, so the empty results later on come from the
    // preview flag and not from a lack of text.
    configuration.isPreview = true;
    configuration.showsHelp = true;
    configuration.title = QStringLiteral("Reload");
    configuration.tooltip = QStringLiteral("Reload this page");
    ChromeButton* button = make(configuration);
    testing::EventRecorder parentKeys(&window, QEvent::KeyPress);

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // The focus policy governs Tab and clicks; asking for focus from code is another path, and a
    // preview has to refuse that too.
    button->setFocus();
    EXPECT_FALSE(button->hasFocus());
    sendKey(button, QEvent::KeyPress);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(parentKeys.count(), 1);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_TRUE(button->helpTag().isEmpty());
    EXPECT_TRUE(button->toolTip().isEmpty());
    // No tooltip, and a hover changes nothing visible.
    hover(button, {12, 12});
    EXPECT_EQ(button->buttonState(), State::idle);
    EXPECT_EQ(button->stateFillColor(), QColor(Qt::transparent));
    // One second is longer than the 650 ms after which hoverShowsTheChromeTooltipUnderTheHost
    // finds a bubble, so a pending tooltip would have had its time.
    clock.advance(1s);
    auto* trigger = button->findChild<ChromeTooltipTrigger*>();
    ASSERT_NE(trigger, nullptr);
    // The trigger is still a child of the button; it is switched off, not left out.
    EXPECT_FALSE(trigger->isTooltipEnabled());
    // Its label looks enabled even in a disabled environment.
    window.setEnabled(false);
    EXPECT_EQ(button->labelColor(), toQColor(buttonTheme().iconButton.icon));
    // The palette is checked as well as the getter, because a text label draws with its palette's
    // WindowText colour.
    EXPECT_EQ(button->label()->palette().color(QPalette::WindowText), toQColor(buttonTheme().iconButton.icon));
}

TEST_F(ChromeButtonTest, accessibilityValueHintAndHelpTag)
{
    // The spoken value is the status if there is one, else the selection, else whether the button
    // is presented. A selection of false still counts as an answer and gives "Not selected", even
    // with the button presented. In the last row a status that is set but holds no text wins too,
    // so the value stays empty instead of "Open".
    const struct {
        std::optional<QString> status;
        std::optional<bool> selected;
        bool presented;
        QString value;
    } values[] = {
        {{}, {}, false, QStringLiteral("Closed")},
        {{}, {}, true, QStringLiteral("Open")},
        {{}, true, false, QStringLiteral("Selected")},
        {{}, false, true, QStringLiteral("Not selected")},
        {QStringLiteral("Playing"), true, true, QStringLiteral("Playing")},
        {QString(), {}, true, QString()},
    };
    for (const auto& row : values) {
        ChromeButton::Configuration configuration;
        configuration.title = QStringLiteral("Downloads");
        configuration.accessibilityStatus = row.status;
        configuration.isSelected = row.selected;
        configuration.isPresented = row.presented;
        ChromeButton* button = make(configuration);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Value), row.value);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Downloads"));
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        // The label inside must not appear as a separate element; assistive technology meets one
        // button with one name.
        EXPECT_EQ(accessible->childCount(), 0);
        delete button;
    }

    // The native help tag is a fallback: it shows the title, and only when help is on and there is
    // no tooltip, so two bubbles never compete. The spoken hint is the tooltip whether or not help
    // is on, and otherwise whatever the help tag holds.
    const struct {
        bool showsHelp;
        std::optional<QString> tooltip;
        QString helpTag;
        QString hint;
    } help[] = {
        {true, QStringLiteral("Show downloads"), QString(), QStringLiteral("Show downloads")},
        {true, {}, QStringLiteral("Downloads"), QStringLiteral("Downloads")},
        {false, {}, QString(), QString()},
        {false, QStringLiteral("Show downloads"), QString(), QStringLiteral("Show downloads")},
    };
    for (const auto& row : help) {
        ChromeButton::Configuration configuration;
        configuration.title = QStringLiteral("Downloads");
        configuration.showsHelp = row.showsHelp;
        configuration.tooltip = row.tooltip;
        ChromeButton* button = make(configuration);
        EXPECT_EQ(button->toolTip(), row.helpTag);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description), row.hint);
        delete button;
    }
}

// An owner's actions replace the widget's own; its hidden moment and a preview both take the
// button away from assistive technology, and the button's texts stay its own.
TEST_F(ChromeButtonTest, anOwnersNamedActionsAndHiddenMomentReachAssistiveTechnology)
{
    const struct {
        const char* name;
        bool preview;
        bool ownerHides;
        bool invisible;
    } rows[] = {
        {"shown", false, false, false},
        {"hidden by its owner", false, true, true},
        {"a preview", true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChromeButton::Configuration configuration;
        configuration.title = QStringLiteral("Harbor");
        configuration.accessibilityStatus = QStringLiteral("Open");
        configuration.isPreview = row.preview;
        ChromeButton* button = make(configuration);
        QStringList performed;
        // The callbacks hold references to this iteration's list and row, so the interface has to
        // be gone before the iteration ends.
        QAccessibleInterface* accessible = chromeButtonAccessible(button,
            {
                .actionNames =
                    [] {
            return QStringList {QStringLiteral("Move Earlier"), QStringLiteral("Remove")};
                },
                .performAction = [&performed](const QString& name) { performed << name; },
                .hidden = [&row] { return row.ownerHides; },
        });
        // Registering hands the interface to Qt's accessibility cache, which then owns it. It is
        // released by its id below, before the button it describes is deleted.
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Harbor"));
        EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Open"));
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->state().invisible, row.invisible);
        // An element that is hidden must not be offered as focusable, even where the widget itself
        // would still accept focus, as in the row where the owner hides it.
        EXPECT_EQ(accessible->state().focusable, !row.invisible && button->focusPolicy() != Qt::NoFocus);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        // The list must match exactly, so the button's own press action may not be added to the
        // owner's. The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(actions->actionNames(), (QStringList {QStringLiteral("Move Earlier"), QStringLiteral("Remove")}));
        EXPECT_TRUE(actions->keyBindingsForAction(QStringLiteral("Remove")).isEmpty());
        actions->doAction(QStringLiteral("Remove"));
        EXPECT_EQ(performed, QStringList {QStringLiteral("Remove")});
        EXPECT_EQ(activations, 0) << "an owner's action is no press";
        QAccessible::deleteAccessibleInterface(id);
        delete button;
    }
}

TEST_F(ChromeButtonTest, clicksInTheSquareCornerOutsideTheRadiusDoNotPress)
{
    int presses = 0;
    ChromeButton::Configuration configuration;
    configuration.size = Size::large;
    // Counts the reports that a press began and ignores those that it ended, so a full click adds
    // one.
    configuration.pressChanged = [&](bool pressed) { presses += pressed ? 1 : 0; };
    ChromeButton* button = make(configuration);
    ASSERT_EQ(button->size(), QSize(32, 32));
    // The corner's arc has a radius of 10 and its centre at (10, 10). From there (1, 1) is 9 *
    // 1.41 = 12.7 away, inside the widget's square but outside the rounded shape. Hover uses the
    // same shape, as checked below.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(presses, 0);
    hover(button, {1, 1});
    EXPECT_FALSE(button->isHovered());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(presses, 1);
}

TEST_F(ChromeButtonTest, pressReportsAndFocusOnActivation)
{
    std::vector<bool> reports;
    bool focusedWhenActing = false;
    ChromeButton::Configuration configuration;
    configuration.focusOnActivation = true;
    configuration.pressChanged = [&](bool pressed) { reports.push_back(pressed); };
    // Declared before the action that refers to it: the lambda reads the pointer when it runs, by
    // which time make() has returned the button.
    ChromeButton* button = nullptr;
    configuration.action = [&] { focusedWhenActing = button->hasFocus(); };
    button = make(configuration);
    std::vector<bool> focus;
    QObject::connect(button, &ChromeButton::focusChanged, [&](bool f) { focus.push_back(f); });

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(reports, (std::vector<bool> {true, false}));
    // Focus has to move before the action runs, so that the action can open something and remember
    // the button as the place to return to.
    EXPECT_TRUE(focusedWhenActing);
    // A single entry means that focus was gained once and not lost and regained during the click.
    EXPECT_EQ(focus, (std::vector<bool> {true}));

    // Removed mid-press: one false.
    reports.clear();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(12, 12));
    // The owner must hear that the press ended even though no release will come; without it, it
    // would go on treating the button as held. The report arrives during deletion, so what the
    // callback uses must still exist then.
    delete button;
    EXPECT_EQ(reports, (std::vector<bool> {true, false}));
}

TEST_F(ChromeButtonTest, tooltipFollowsPresentationAndSelection)
{
    // The tooltip needs its own switch on, the button not presented and the button not selected. A
    // selection of false behaves like no selection at all, as the fourth row shows.
    const struct {
        bool tooltipEnabled;
        bool presented;
        std::optional<bool> selected;
        bool enabled;
    } rows[] = {
        {true, false, {}, true},
        {true, true, {}, false},
        {true, false, true, false},
        {true, false, false, true},
        {false, false, {}, false},
    };
    for (const auto& row : rows) {
        ChromeButton::Configuration configuration;
        configuration.tooltip = QStringLiteral("Reload");
        configuration.tooltipEnabled = row.tooltipEnabled;
        configuration.isPresented = row.presented;
        configuration.isSelected = row.selected;
        ChromeButton* button = make(configuration);
        auto* trigger = button->findChild<ChromeTooltipTrigger*>();
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->isTooltipEnabled(), row.enabled);
        EXPECT_EQ(trigger->identifier(), QStringLiteral("island.reload"));
        EXPECT_EQ(trigger->size(), ChromeTooltipSize::small);
        delete button;
    }
}

TEST_F(ChromeButtonTest, hoverFadesAndPressSwitchesAtOnce)
{
    setBrowserTheme(&window, buttonTheme());
    // Undoes the fixture's setting, since with motion reduced no fade would run.
    setAccessibilityReduceMotion(&window, false);
    ChromeButton* button = make({});
    QVariantAnimation* fade = nullptr;
    for (QVariantAnimation* animation : button->findChildren<QVariantAnimation*>()) {
        // The button also owns spring animations, which are QVariantAnimations too. Leaving them
        // out by type finds the fade without needing a name for it.
        if (qobject_cast<ChromeSpringAnimation*>(animation) == nullptr)
            fade = animation;
    }
    ASSERT_NE(fade, nullptr);
    hover(button, {12, 12});
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), 120);
    // Moves the fade to its halfway point directly, so the test doesn't wait in real time or
    // depend on the machine's speed.
    fade->setCurrentTime(60);
    const QColor hoverFill = toQColor(buttonTheme().iconButton.hover);
    // The hover fill has an alpha of 0.2, so halfway the value must lie strictly between 0.01 and
    // 0.19, showing neither the start nor the end of the fade.
    EXPECT_GT(button->stateFillColor().alphaF(), 0.01);
    EXPECT_LT(button->stateFillColor().alphaF(), hoverFill.alphaF() - 0.01);
    // Pressing mid-fade shows the pressed fill at once, by the mouse or set from code.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(button->stateFillColor(), toQColor(buttonTheme().iconButton.active));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(12, 12));
    // Leaving and coming back starts a new fade, so the second press, this time from code, also
    // lands in the middle of one.
    QEvent away(QEvent::Leave);
    QCoreApplication::sendEvent(button, &away);
    hover(button, {12, 12});
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    button->setDown(true);
    EXPECT_EQ(button->stateFillColor(), toQColor(buttonTheme().iconButton.active));
    button->setDown(false);

    // The app's own reduce-motion flag turns the fade off too.
    setChromeReduceMotion(&window, true);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    // Leaving would normally fade the fill out. With the flag set the idle fill, which is clear,
    // must already be in place when the event returns.
    EXPECT_NE(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(button->stateFillColor().alpha(), 0);
}

TEST_F(ChromeButtonTest, hoverShowsTheChromeTooltipUnderTheHost)
{
    setBrowserTheme(&window, buttonTheme());
    // The bubble belongs to this host on the window, not to the button, so it is looked up there.
    ChromeTooltipHost* host = ChromeTooltipHost::apply(&window);
    ChromeButton::Configuration configuration;
    configuration.title = QStringLiteral("Reload");
    configuration.tooltip = QStringLiteral("Reload this page");
    ChromeButton* button = make(configuration);
    hover(button, {12, 12});
    // The delay runs on the fixture's clock, so advancing it brings up the bubble without real
    // waiting.
    clock.advance(650ms);
    ASSERT_NE(host->bubble(), nullptr);
    EXPECT_EQ(host->bubble()->objectName(), QStringLiteral("tooltip.island.reload"));
    EXPECT_EQ(host->bubble()->content().text, QStringLiteral("Reload this page"));
    // Presenting what the button opens hides the bubble at once.
    configuration.isPresented = true;
    // make() completed its own copy, so this configuration carries no identifier and no action.
    // The bubble has to go although the identifier it was shown under changes in the same call.
    button->setConfiguration(configuration);
    EXPECT_EQ(host->bubble(), nullptr);
}

TEST_F(ChromeButtonTest, screenshotOfVariantsAndStates)
{
    // A separate widget with its own theme and reduced motion, because the fixture's settings
    // apply to its window and don't reach this sheet.
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette background = sheet.palette();
    background.setColor(QPalette::Window, QColor(245, 245, 247));
    sheet.setPalette(background);
    setBrowserTheme(&sheet, testing::presetTheme());
    setAccessibilityReduceMotion(&sheet, true);
    const Variant variants[] = {Variant::utility, Variant::expandingGhost, Variant::ghost, Variant::artwork};
    for (int row = 0; row < 4; ++row) {
        // Each row is a variant; the columns are idle, hovered, selected and disabled. Motion is
        // reduced, so the hovered artwork doesn't grow and the picture is the same on every run.
        for (int column = 0; column < 4; ++column) {
            ChromeButton::Configuration configuration;
            configuration.variant = variants[row];
            configuration.size = Size::large;
            configuration.artworkHoverEnabled = true;
            configuration.isSelected = column == 2 ? std::optional<bool>(true) : std::nullopt;
            auto* button = new ChromeButton(configuration, new ChromeEmoji(QStringLiteral("★"), Size::large), &sheet);
            // A pitch of 48 is a 32 button plus a gap of 16. With the margin in front, four of
            // them need 16 + 4 * 48 = 208, the size given to the sheet below.
            button->setGeometry(16 + column * 48, 16 + row * 48, 32, 32);
            if (column == 1)
                hover(button, {16, 16});
            if (column == 3)
                button->setEnabled(false);
        }
    }
    sheet.resize(16 + 4 * 48, 16 + 4 * 48);
    sheet.show();
    const QImage image = sheet.grab().toImage();
    // Saving doesn't create missing folders, so the folder is made first. The test checks that the
    // picture was written, not what it shows; it is there for a person to look at.
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/uikit-chrome-buttons.png")));
}

TEST_F(ChromeButtonTest, layoutAndDrawnFills)
{
    setBrowserTheme(&window, buttonTheme());
    ChromeButton::Configuration wide;
    wide.width = 60;
    EXPECT_EQ(make(wide)->sizeHint(), QSize(60, 24));
    ChromeButton::Configuration title;
    title.size = Size::large;
    title.width = 60;
    title.layout = Layout::frameTitle;
    // Built directly because make() puts in an emoji, and here the width has to come from a long
    // text.
    auto* titleButton = new ChromeButton(title, new QLabel(QStringLiteral("A rather long page title")), &window);
    EXPECT_EQ(titleButton->sizeHint().height(), 32);
    // The width of 60 set above is ignored: in this layout the button is as wide as its label
    // asks.
    EXPECT_EQ(titleButton->sizeHint().width(), titleButton->label()->sizeHint().width());

    ChromeButton::Configuration utility;
    utility.variant = Variant::utility;
    utility.size = Size::large;
    ChromeButton* button = make(utility);
    // The fixture's reduced motion makes the hover fill complete at once, so the grab below
    // doesn't catch it half faded.
    hover(button, {16, 16});
    EXPECT_EQ(button->buttonState(), State::hovered);
    const QImage image = button->grab().toImage();
    // The centre shows the hover fill over the base; the edge shows the border.
    const QColor centre = image.pixelColor(image.width() / 2, image.height() - 6);
    // The hover fill (0.1, 0, 0) at 0.2 over the opaque base (0, 0.7, 0).
    EXPECT_NEAR(centre.redF(), 0.1 * 0.2, 0.01);
    // What remains of the base under a fill of alpha 0.2 is 0.8 of its green, 0.7 * 0.8 = 0.56,
    // while red becomes 0.1 * 0.2 = 0.02. The sample is taken near the bottom to stay off the
    // label in the middle.
    EXPECT_NEAR(centre.greenF(), 0.7 * 0.8, 0.01);
    const QColor edge = image.pixelColor(image.width() / 2, 0);
    // Neither the base nor the hover fill has any blue, so blue here can only come from the
    // border. Its full value is 0.8; the lower limit leaves room for blending along the edge.
    EXPECT_GT(edge.blueF(), 0.6);
}

// Artwork of a fixed natural size.
class Artwork : public QWidget {
public:
    // A known size makes the label's rectangles exact, which an emoji's font metrics would not.
    QSize sizeHint() const override { return {20, 20}; }
};

TEST_F(ChromeButtonTest, artworkAndExpandingLabelsGrowOnHover)
{
    setAccessibilityReduceMotion(&window, false);
    ChromeButton::Configuration artwork;
    artwork.variant = Variant::artwork;
    artwork.artworkHoverEnabled = true;
    artwork.size = Size::large;
    ChromeButton* button = make(artwork);
    button->setLabel(new Artwork);
    // The label is centred at its natural size: (32 - 20) / 2 = 6 on each side.
    EXPECT_EQ(button->label()->geometry(), QRect(6, 6, 20, 20));
    hover(button, {16, 16});
    // Part way along the spring, then at rest.
    auto settle = [](QWidget* owner, int milliseconds) {
        // Sets every spring below the owner to the given time, so growth can be examined without
        // waiting. The animations exist as soon as the hover has been handled.
        for (ChromeSpringAnimation* spring : owner->findChildren<ChromeSpringAnimation*>())
            spring->setCurrentTime(milliseconds);
    };
    settle(button, 40);
    EXPECT_GT(button->shownArtworkScale(), 1.0);
    EXPECT_LT(button->shownArtworkScale(), 1.1);
    settle(button, 2000);
    EXPECT_NEAR(button->shownArtworkScale(), 1.1, 1e-3);
    // At a scale of 1.1 the 20 side becomes 22 and the margin (32 - 22) / 2 = 5, so the label
    // grows about its centre.
    EXPECT_EQ(button->label()->geometry(), QRect(5, 5, 22, 22));

    // Reduce motion from the app's own flag: no growth, at once.
    setChromeReduceMotion(&window, true);
    // The pointer is still over the button, so the change of the flag itself has to drop the
    // scale, with no further event.
    EXPECT_EQ(button->shownArtworkScale(), 1);

    ChromeButton::Configuration expanding;
    expanding.variant = Variant::expandingGhost;
    ChromeButton* ghost = make(expanding);
    EXPECT_EQ(ghost->label()->size(), QSize(16, 16));
    hover(ghost, {12, 12});
    // The flag set above is still on, so hovering leaves the label at its resting 16.
    EXPECT_EQ(ghost->label()->size(), QSize(16, 16));
    // Allowing motion again must start the growth for a pointer that is already there; no new
    // hover is sent before the label reaches 20.
    setChromeReduceMotion(&window, false);
    settle(ghost, 2000);
    EXPECT_EQ(ghost->label()->size(), QSize(20, 20));
}

TEST(UikitChromeEmoji, sizesAndDisabledOpacity)
{
    // This test runs without the fixture, so it has to make sure of the application before it uses
    // widgets and fonts.
    testing::testApplication();
    const struct {
        Size size;
        int points;
    } rows[] = {{Size::extraLarge, 24}, {Size::standalone, 24}, {Size::large, 20}, {Size::medium, 14}};
    for (const auto& row : rows) {
        EXPECT_EQ(ChromeEmoji::pointSize(row.size), row.points);
        // The number from pointSize() is applied as a pixel size, so the glyph doesn't change with
        // the screen's text resolution.
        EXPECT_EQ(ChromeEmoji(QStringLiteral("🙂"), row.size).emojiFont().pixelSize(), row.points);
    }
    QWidget parent;
    auto* emoji = new ChromeEmoji(QStringLiteral("🙂"), Size::medium, &parent);
    parent.setEnabled(false);
    // An emoji has colours of its own and can't be tinted, so a disabled one is dimmed by the
    // alpha of the theme's disabled icon colour. Without a theme there is no such alpha and it
    // stays opaque.
    EXPECT_EQ(emoji->opacity(), 1);
    setBrowserTheme(&parent, buttonTheme());
    // Setting the theme on the parent is enough; the emoji picks it up from there while it is
    // already disabled.
    EXPECT_EQ(emoji->opacity(), 0.35);
    parent.setEnabled(true);
    EXPECT_EQ(emoji->opacity(), 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(emoji);
    ASSERT_NE(accessible, nullptr);
    // The glyph is decoration. It is hidden from assistive technology so that it isn't read out
    // beside the name of the button that holds it.
    EXPECT_TRUE(accessible->state().invisible);
}

} // namespace
} // namespace plenix::uikit
