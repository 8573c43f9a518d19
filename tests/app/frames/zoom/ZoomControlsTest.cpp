// The zoom commands over a fake bridge, and the zoom strip, its options popover and the raised
// card as real widgets on the test display.

#include "app/frames/zoom/PlenixZoomControls.h"
#include "app/frames/zoom/WebFrameSurface.h"
#include "app/frames/zoom/ZoomOptions.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ViewEnvironment.h"

#include "app/frames/header/HeaderTestSupport.h"
#include "app/frames/header/LoadingVisuals.h"
#include "app/window/WindowFakes.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::frames::zoom {
namespace {

using window::testing::FakeBridge;
using window::testing::Log;
using C = PlenixZoomCommand;

// A window's zoom state and bridge, and the log of what the bridge was sent.
struct Zoom {
    // Comes before the bridge, which is constructed from it.
    Log log;
    std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>(log, true);
    std::shared_ptr<PlenixZoomPresentation> state = std::make_shared<PlenixZoomPresentation>();

    // Built from the shared state and bridge on each call, so actions made at different times work
    // on the same zoom.
    window::PlenixZoomActions actions(bool reduceMotion = false) { return {state, bridge, reduceMotion}; }
    // Picks the plenix commands out of the log and cuts the "bridge." prefix:
    // "bridge.plenixCommand 13" becomes "plenixCommand 13". Other log lines are ignored.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        for (const std::string& line : log) {
            if (line.starts_with("bridge.plenixCommand"))
                out.push_back(line.substr(std::strlen("bridge.")));
        }
        return out;
    }
};

TEST(PlenixZoomActions, PerformSendsTheCodeOnlyWhenTheCommandMayRunAndClosesTheOptionsFirst)
{
    // A command that may not run sends nothing and leaves the options open; one that may run sends
    // its code and closes them. Fit needs content, while actual size, half and double run on an
    // empty plenix too.
    const struct {
        const char* name;
        std::function<void(Zoom&)> setUp;
        C command;
        bool reduceMotion;
        std::vector<std::string> sent;
        bool optionsStayOpen;
    } rows[] =
        {
            {"zoom in at the largest scale", [](Zoom& z) { z.state->update(8.0, true, false, false); }, C::zoomIn,
                false, {}, true},
            {"no window", [](Zoom& z) { z.bridge->window.hasWindow = false; }, C::zoomOut, false, {}, true},
            {"a sheet on the window",
                [](Zoom& z) {
        // Gives the plenix content, so that fit would be allowed and the sheet is the one reason
        // for the refusal.
        z.state->update(1, true, false, false);
        z.bridge->window.hasSheet = true;
             },
                C::fit, false, {}, true},
            {"selection with the options open", [](Zoom& z) { z.state->update(1, true, true, false); }, C::selection,
                false, {"plenixCommand 13"}, false},
            {"actual size on an empty plenix", [](Zoom&) {}, C::actual, false, {"plenixCommand 10"}, false},
            {"fit on an empty plenix", [](Zoom&) {}, C::fit, false, {}, true},
            {"reduced motion goes with the code", [](Zoom&) {}, C::zoomIn, true, {"plenixCommand 0 reduced"}, false},
            {"half", [](Zoom&) {}, C::half, true, {"plenixCommand 9 reduced"}, false},
            {"double", [](Zoom&) {}, C::double_, false, {"plenixCommand 11"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Zoom zoom;
        row.setUp(zoom);
        // Opened before every command, because otherwise a closed popover would not show whether
        // the command closed it.
        zoom.state->optionsPresented.set(true);
        zoom.actions(row.reduceMotion).perform(row.command);
        EXPECT_EQ(zoom.sent(), row.sent);
        EXPECT_EQ(zoom.state->optionsPresented.peek(), row.optionsStayOpen);
    }
}

TEST(PlenixZoomActions, ABridgeThatIsGoneSendsNothing)
{
    Zoom zoom;
    window::PlenixZoomActions actions = zoom.actions();
    // Drops the bridge after the actions were made. The test passes only if the actions do not
    // keep the bridge alive themselves; actual size would be sent otherwise, even on an empty
    // plenix.
    zoom.bridge.reset();
    zoom.state->optionsPresented.set(true);
    actions.perform(C::actual);
    EXPECT_TRUE(zoom.state->optionsPresented.peek());
    EXPECT_TRUE(zoom.sent().empty());
}

// The strip on a window of its own, with the light theme in its environment.
struct Strip : ::testing::Test {
    // Puts the theme on the host before the strip is made inside it. The window is shown and
    // activated because a widget gets keyboard focus only in an active window. The wait uses
    // EXPECT, as a fatal ASSERT cannot be used in a constructor.
    Strip()
    {
        host.resize(400, 300);
        uikit::setBrowserTheme(&host, light);
        controls = new PlenixZoomControls(zoom.actions(), light, &host);
        controls->place(host.rect(), 16);
        host.show();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Closes the options while the strip still exists. The members go afterwards in reverse order:
    // the host with the strip in it, then the zoom state the strip works on.
    ~Strip() override { zoom.state->optionsPresented.set(false); }
    const themes::ResolvedTheme light = frames::testing::theme(themes::ThemeMode::light);
    Zoom zoom;
    QWidget host;
    // Owned by the host as its child widget, so it is never deleted here.
    PlenixZoomControls* controls = nullptr;
};

TEST_F(Strip, EachButtonFollowsItsCommandAndThePercentageItsScale)
{
    // At scale 8.0 zooming in is closed and the other buttons stay usable, because the plenix has
    // content.
    zoom.state->update(8.0, true, false, false);
    EXPECT_FALSE(controls->button(C::zoomIn)->isEnabled());
    EXPECT_TRUE(controls->button(C::zoomOut)->isEnabled());
    EXPECT_TRUE(controls->button(C::fit)->isEnabled());
    EXPECT_TRUE(controls->percentButton()->isEnabled());
    EXPECT_EQ(controls->percentButton()->accessibilityValue(), QStringLiteral("800%"));

    // Turns both conditions round in one report: the lower scale opens zooming in again, and the
    // missing content closes fit.
    zoom.state->update(2.5, false, false, false);
    EXPECT_TRUE(controls->button(C::zoomIn)->isEnabled());
    EXPECT_FALSE(controls->button(C::fit)->isEnabled()) << "nothing to fit on an empty plenix";
    EXPECT_EQ(controls->percentButton()->accessibleName(), QStringLiteral("Plenix zoom"));
    EXPECT_EQ(controls->percentButton()->accessibilityValue(), QStringLiteral("250%"));
    EXPECT_EQ(controls->percentButton()->objectName(), QStringLiteral("plenix.zoom.percent"));
    EXPECT_EQ(controls->accessibleName(), QStringLiteral("Plenix zoom controls"));

    // The tooltip joins the title and the shortcut. Zoom Out shows the real minus sign U+2212, not
    // a hyphen, and "Ctrl++" is Ctrl with the plus key.
    const struct {
        C command;
        const char* id;
        const char* tooltip;
    } buttons[] = {
        {C::zoomOut, "plenix.zoom.out", "Zoom Out (Ctrl+\u2212)"},
        {C::zoomIn, "plenix.zoom.in", "Zoom In (Ctrl++)"},
        {C::fit, "plenix.zoom.fit", "Zoom to Fit (Ctrl+1)"},
    };
    for (const auto& each : buttons) {
        uikit::ChromeButton* button = controls->button(each.command);
        EXPECT_EQ(button->objectName(), QString::fromUtf8(each.id));
        EXPECT_EQ(button->configuration().tooltip, QString::fromUtf8(each.tooltip));
        // Only the pointer is passed on, without a length, so title() has to return text that ends
        // in a null character.
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(title(each.command).data()));
        EXPECT_TRUE(button->accessibilityValue().isEmpty()) << each.id;
    }
}

TEST_F(Strip, ThePercentageTogglesTheOptionsEvenOnAnEmptyPlenix)
{
    // No report has come in, so there is no content; the percentage button must still open the
    // options.
    QTest::mouseClick(controls->percentButton(), Qt::LeftButton);
    EXPECT_TRUE(zoom.state->optionsPresented.peek());
    ASSERT_NE(controls->options(), nullptr);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return controls->options()->isVisible(); }));
    EXPECT_TRUE(controls->percentButton()->configuration().isPresented);
    // Choosing a row runs its command and closes the options.
    QTest::mouseClick(controls->options()->row(C::half), Qt::LeftButton);
    EXPECT_EQ(zoom.sent(), (std::vector<std::string> {"plenixCommand 9"}));
    EXPECT_FALSE(zoom.state->optionsPresented.peek());
    // The state changes with the click, but the widget may take some turns of the event loop to
    // hide, hence the wait.
    EXPECT_TRUE(plenix::testing::waitFor([&] { return !controls->options()->isVisible(); }));
}

TEST_F(Strip, ActivatingPlusFocusesItAndZoomsIn)
{
    QTest::mouseClick(controls->button(C::zoomIn), Qt::LeftButton);
    EXPECT_TRUE(controls->button(C::zoomIn)->hasFocus());
    EXPECT_EQ(zoom.sent(), (std::vector<std::string> {"plenixCommand 0"}));
    // The fake bridge does not zoom, so the test reports the new scale itself. The percentage
    // follows such reports and not the click.
    zoom.state->update(1.25, true, false, false);
    EXPECT_EQ(controls->percentButton()->accessibilityValue(), QStringLiteral("125%"));
}

TEST_F(Strip, TheStripTurnedOffClosesItsOptionsAndTakesNoClicks)
{
    zoom.state->optionsPresented.set(true);
    ASSERT_TRUE(plenix::testing::waitFor([&] { return controls->options() && controls->options()->isVisible(); }));
    // Turning off the strip also turns off its child buttons, as Qt does for a disabled parent,
    // and must clear the shared state as well as hide the popover.
    controls->setEnabled(false);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return !controls->options()->isVisible(); }));
    EXPECT_FALSE(zoom.state->optionsPresented.peek());
    QTest::mouseClick(controls->button(C::zoomOut), Qt::LeftButton);
    EXPECT_TRUE(zoom.sent().empty());
}

// The options popover opened from the strip.
struct Options : Strip {
    // Opens the popover through the shared state, as a click on the percentage would. A failed
    // wait is reported but does not stop the test, and the result can be null, so callers assert
    // on it before using it.
    ZoomOptions* open()
    {
        zoom.state->optionsPresented.set(true);
        ZoomOptions* options = controls->options();
        EXPECT_TRUE(options && plenix::testing::waitFor([&] { return options->isVisible(); }));
        return options;
    }
    // Gives the title instead of the command so that a failed comparison prints readable text.
    // Empty when no row has the focus.
    static std::optional<std::string> focusedTitle(const ZoomOptions& options)
    {
        const auto focused = options.focused();
        return focused ? std::optional(std::string(title(*focused))) : std::nullopt;
    }
};

TEST_F(Options, TheListHasEveryCommandInRowsOfTheirOwnSize)
{
    ZoomOptions* options = open();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->width(), 218);
    // Seven rows of 30, six gaps of 2 and a margin of 6 above and below: 210 + 12 + 12 = 234. The
    // same margin on the left and right leaves 206 of the 218 for a row.
    EXPECT_EQ(options->height(), 7 * 30 + 6 * 2 + 2 * 6);
    const struct {
        C command;
        const char* id;
        std::optional<QString> trailing;
    } rows[] = {
        {C::zoomIn, "plenix.zoom.option.in", QStringLiteral("Ctrl++")},
        {C::zoomOut, "plenix.zoom.option.out", QStringLiteral("Ctrl+\u2212")},
        {C::fit, "plenix.zoom.option.fit", QStringLiteral("Ctrl+1")},
        {C::selection, "plenix.zoom.option.selection", QStringLiteral("Ctrl+2")},
        {C::half, "plenix.zoom.option.half", std::nullopt},
        {C::actual, "plenix.zoom.option.actual", QStringLiteral("Ctrl+0")},
        {C::double_, "plenix.zoom.option.double", std::nullopt},
    };
    for (const auto& row : rows) {
        const ZoomOptionRow* made = options->row(row.command);
        EXPECT_EQ(made->objectName(), QString::fromUtf8(row.id));
        EXPECT_EQ(made->size(), QSize(206, 30)) << row.id;
        EXPECT_EQ(made->trailingText(), row.trailing) << row.id;
        EXPECT_EQ(made->accessibleName(), QString::fromUtf8(title(row.command).data()));
    }
    // The rows follow the zoom state while the list is open.
    EXPECT_FALSE(options->row(C::fit)->isEnabled());
    // Reports content and a selection while the popover is open; the rows have to change without
    // it being opened again.
    zoom.state->update(1, true, true, false);
    EXPECT_TRUE(options->row(C::fit)->isEnabled());
    EXPECT_TRUE(options->row(C::selection)->isEnabled());
}

TEST_F(Options, WithOnlyTheFixedScalesTheFocusStartsAtHalfAndWrapsAround)
{
    // Sets both flags directly, since no scale closes both directions at once: one closes at 8 and
    // the other at 0.02. With no content and no selection either, half, actual and double are
    // left.
    zoom.state->canZoomIn.set(false);
    zoom.state->canZoomOut.set(false);
    ZoomOptions* options = open();
    ASSERT_NE(options, nullptr);
    // The first focus may arrive after the list is visible, so it is waited for before it is
    // moved.
    ASSERT_TRUE(plenix::testing::waitFor([&] { return focusedTitle(*options) == "Zoom to 50%"; }));
    // Half is the first usable row, so one step up wraps to the last, double.
    options->moveFocus(-1);
    EXPECT_EQ(focusedTitle(*options), "Zoom to 200%");
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent to the focused row and not to the list, so the test also covers the key reaching the
    // list's focus handling from a row.
    QApplication::sendEvent(options->row(C::double_), &down);
    EXPECT_EQ(focusedTitle(*options), "Zoom to 50%") << "Down from the last goes to the first";
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(options->row(C::half), &up);
    EXPECT_EQ(focusedTitle(*options), "Zoom to 200%");
    // Return performs the focused row and closes the list.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The wrap above left the focus on double, whose code is 11.
    QApplication::sendEvent(options->row(C::double_), &enter);
    EXPECT_EQ(zoom.sent(), (std::vector<std::string> {"plenixCommand 11"}));
    EXPECT_FALSE(zoom.state->optionsPresented.peek());
}

TEST_F(Options, MovingFromNothingOrFromARowTurnedOffGoesToTheEnds)
{
    // With content and a selection at scale 1 the whole list is enabled, so the focus starts at
    // the first row.
    zoom.state->update(1, true, true, false);
    ZoomOptions* options = open();
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(plenix::testing::waitFor([&] { return focusedTitle(*options) == "Zoom In"; }));
    const struct {
        const char* name;
        std::function<void()> before;
        int offset;
        const char* focused;
    } rows[] =
        {
            {"nothing focused, up", [&] { options->setFocused(std::nullopt); }, -1, "Zoom to 200%"},
            {"nothing focused, down", [&] { options->setFocused(std::nullopt); }, 1, "Zoom In"},
            {"a focused row turned off, down",
                [&] {
        // Turning off the row under the focus does not move the focus by itself. The next move
        // then goes to an end of the list and not to a neighbour: down from fit gives Zoom In,
        // although that row lies above it.
        options->setFocused(C::fit);
        zoom.state->hasContent.set(false);
        EXPECT_EQ(options->focused(), C::fit);
             },
                1, "Zoom In"},
            {"a focused row turned off, up",
                [&] {
        // The rows share one list and its state. The row before left the content flag off, so it
        // is set again before fit takes the focus.
        zoom.state->hasContent.set(true);
        options->setFocused(C::fit);
        zoom.state->hasContent.set(false);
             },
                -1, "Zoom to 200%"},
      };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.before();
        options->moveFocus(row.offset);
        EXPECT_EQ(focusedTitle(*options), row.focused);
    }
}

TEST_F(Options, ReturnWithNothingFocusedIsLeftAloneAndEscapeCloses)
{
    ZoomOptions* options = open();
    ASSERT_NE(options, nullptr);
    // Waits for the first focus before clearing it, since a focus arriving later would undo the
    // clearing and Return would then run a command.
    ASSERT_TRUE(plenix::testing::waitFor([&] { return options->focused().has_value(); }));
    options->setFocused(std::nullopt);
    // A key event starts out accepted, so finding it not accepted below means the list passed it
    // over for someone else to handle.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(options, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(zoom.sent().empty());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(options, &escape);
    EXPECT_FALSE(zoom.state->optionsPresented.peek());
    EXPECT_TRUE(plenix::testing::waitFor([&] { return !options->isVisible(); }));
}

TEST_F(Options, OnlyAnEnabledRowUnderThePointerShowsItsHover)
{
    ZoomOptions* options = open();
    ASSERT_NE(options, nullptr);
    options->setHovered(C::fit); // nothing to fit: disabled
    EXPECT_FALSE(options->row(C::fit)->showsHover());
    // Enabled even without content, so this row does show its hover. It also takes the hover over
    // from fit.
    options->setHovered(C::half);
    EXPECT_TRUE(options->row(C::half)->showsHover());
    // A leave of the previous row after the next row's enter keeps the next row hovered.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(options->row(C::fit), &leave);
    // A leave may clear the hover only when it comes from the row that holds it; fit's leave has
    // no say over half.
    EXPECT_EQ(options->hovered(), C::half);
}

// The card drawn on its own, read back.
QImage drawn(WebFrameSurface& surface)
{
    QImage image(surface.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill the alpha values read at the corners
    // would mean nothing.
    image.fill(Qt::transparent);
    surface.render(&image);
    return image;
}

TEST(WebFrameSurface, ALightThemeHasFixedBorderAndShadowsADarkOneTheThemes)
{
    const auto light = WebFrameSurfaceColours::of(frames::testing::theme(themes::ThemeMode::light));
    EXPECT_EQ(light.border, QColor(10, 10, 10, 10));
    EXPECT_EQ(light.farShadow, QColor(10, 10, 10, 5));
    const themes::ResolvedTheme dark = frames::testing::theme(themes::ThemeMode::dark);
    const auto darkColours = WebFrameSurfaceColours::of(dark);
    // In the dark theme the border is taken from the soft shadow colour and the far shadow from
    // the middle one. The light theme uses near-black with an alpha of 10 for the border and 5 for
    // the far shadow.
    EXPECT_EQ(darkColours.border, frames::testing::colourOf(dark.contentSurface.shadowSoft.display));
    EXPECT_EQ(darkColours.farShadow, frames::testing::colourOf(dark.contentSurface.shadowMid.display));
}

TEST(WebFrameSurface, TheCornersFollowTheRadius)
{
    const themes::ResolvedTheme theme = frames::testing::theme(themes::ThemeMode::light);
    for (const double radius : {0.0, 12.0}) {
        SCOPED_TRACE(radius);
        WebFrameSurface surface(theme, radius, std::nullopt, false, nullptr);
        surface.placeCard(QRect(0, 0, 120, 40));
        const QImage image = drawn(surface);
        // The card's position within the surface, which is also its position in the drawn image.
        const QPoint corner = surface.card().topLeft();
        const QColor fill = WebFrameSurfaceColours::of(theme).fill;
        const QColor middle = image.pixelColor(surface.card().center());
        // Allows a difference of 2 for rounding in the premultiplied image.
        EXPECT_LE(std::abs(middle.red() - fill.red()), 2);
        // A square card fills its corner pixel; a rounded one leaves it to the shadows.
        const QColor atCorner = image.pixelColor(corner + QPoint(1, 1));
        if (radius == 0)
            EXPECT_GT(atCorner.alpha(), 200);
        else
            EXPECT_LT(atCorner.alpha(), 100);
    }
}

TEST(WebFrameSurface, AProgressFadesInOverTheEmphasisAndOutAgain)
{
    const themes::ResolvedTheme theme = frames::testing::theme(themes::ThemeMode::light);
    WebFrameSurface surface(theme, 12, std::nullopt, true, nullptr);
    surface.placeCard(QRect(0, 0, 200, 40));
    // The fill does not exist until a progress is first set.
    EXPECT_EQ(surface.progressFill(), nullptr);
    // Started before the progress is set, so the measured time covers the whole fade.
    QElapsedTimer clock;
    clock.start();
    surface.setProgress(0.3);
    ASSERT_NE(surface.progressFill(), nullptr);
    // The fraction and the geometry are right at once; it is the opacity that is animated.
    EXPECT_DOUBLE_EQ(surface.progressFill()->fraction(), 0.3);
    EXPECT_EQ(surface.progressFill()->geometry(), surface.card());
    EXPECT_LT(surface.progressOpacity(), 1.0);
    ASSERT_TRUE(plenix::testing::waitFor([&] { return surface.progressOpacity() >= 1.0; }));
    // A lower bound alone, so a slow machine cannot fail it, while a fill that appeared without
    // fading would.
    EXPECT_GE(clock.elapsed(), 100) << "faded in over the emphasis motion";
    // An empty progress fades the fill out instead of removing it at once, so the opacity is
    // waited for until it reaches exactly zero.
    surface.setProgress(std::nullopt);
    EXPECT_TRUE(plenix::testing::waitFor([&] { return surface.progressOpacity() == 0.0; }));
}

} // namespace
} // namespace plenix::frames::zoom
