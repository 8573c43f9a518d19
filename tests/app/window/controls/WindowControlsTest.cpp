// The window's own buttons. The model notifies only on change; the reveal fades the buttons in
// and out and publishes their width; the tracking follows a real frameless window under the
// test's X server, with real pointer input.

#include "app/window/controls/StandardWindowControls.h"
#include "app/window/controls/WindowControlCoordinator.h"
#include "app/window/controls/WindowControlReveal.h"
#include "app/window/controls/WindowControlTracking.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "support/EventLoopWait.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace plenix::window::controls {
namespace {

using namespace std::chrono_literals;
using plenix::testing::waitFor;

// Counts the coordinator's `changed` signals. The lambda captures `this` and the connection has no
// context object, so it lasts as long as the coordinator does. The counter must therefore stay at
// the same address, and nothing may change the coordinator once the counter is gone.
struct Notices {
    explicit Notices(WindowControlCoordinator& c)
    {
        QObject::connect(&c, &WindowControlCoordinator::changed, [this] { ++count; });
    }
    int count = 0;
};

// Each check reads the count first, writes, then compares the difference, so notices from earlier
// steps don't matter. The later part leaves counting and checks how three of the flags combine in
// `usesSystemChrome`.
TEST(WindowControlCoordinator, NotifiesOnlyWhenAnObservedValueChanges)
{
    WindowControlCoordinator c;
    EXPECT_TRUE(c.usesSystemChrome());
    EXPECT_EQ(c.size(), QSizeF(80, 18));
    Notices notices(c);

    using Write = std::function<void(WindowControlCoordinator&, bool)>;
    // The setters differ only in name, so one table runs them all through the same sequence.
    // `name` goes into the trace, because otherwise a failure inside the loop wouldn't say which
    // setter caused it.
    const struct {
        const char* name;
        Write write;
    } flags[] = {
        {"available", [](WindowControlCoordinator& w, bool v) { w.setAvailable(v); }},
        {"systemManaged", [](WindowControlCoordinator& w, bool v) { w.setSystemManaged(v); }},
        {"assistiveAccess", [](WindowControlCoordinator& w, bool v) { w.setAssistiveAccess(v); }},
        {"pointerInside", [](WindowControlCoordinator& w, bool v) { w.setPointerInside(v); }},
        {"interacting", [](WindowControlCoordinator& w, bool v) { w.setInteracting(v); }},
        {"overControls", [](WindowControlCoordinator& w, bool v) { w.setOverControls(v); }},
        {"optionHeld", [](WindowControlCoordinator& w, bool v) { w.setOptionHeld(v); }},
    };
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.name);
        const int before = notices.count;
        // Writing false first must be silent, which also pins the starting value of each flag to
        // false.
        flag.write(c, false);
        EXPECT_EQ(notices.count, before);
        flag.write(c, true);
        // Two writes of true may add only one notice: the first is a change, the second is not.
        flag.write(c, true);
        EXPECT_EQ(notices.count, before + 1);
        // Puts the flag back for the checks after the loop. With `systemManaged` or
        // `assistiveAccess` left on, the later expectation that the system chrome is not used
        // would fail. This write notifies too, which is why `before` is read again on each pass.
        flag.write(c, false);
    }

    int before = notices.count;
    // The same size as the one asserted at the start, so it is no change. The next call alters
    // only the height, 18 to 16, and that alone must notify.
    c.setSize(QSizeF(80, 18));
    EXPECT_EQ(notices.count, before);
    c.setSize(QSizeF(80, 16));
    EXPECT_EQ(notices.count, before + 1);

    const std::vector<WindowControlGlyph> glyphs {{WindowButton::close, QRectF(0, 0, 14, 16), true},
        {WindowButton::miniaturize, QRectF(22, 0, 14, 16), true}};
    c.setGlyphs(glyphs);
    before = notices.count;
    // An equal list is compared by content, so passing it again is silent.
    c.setGlyphs(glyphs);
    EXPECT_EQ(notices.count, before);
    auto disabled = glyphs;
    // Kind and frame stay the same here, so the comparison of glyphs has to take in `enabled` as
    // well. Without that, a button greyed out by a sheet would go unnoticed.
    disabled[0].enabled = false;
    c.setGlyphs(disabled);
    EXPECT_EQ(notices.count, before + 1);

    // The chrome's regions are plain stores.
    before = notices.count;
    c.setIslandRegion(island::PlenixIslandWindowRegion {200, 40});
    c.setFeedbackActionRegion(QRectF(10, 10, 30, 20));
    EXPECT_EQ(notices.count, before);

    // Full screen or an assistive technology hands the chrome back whatever `available` says.
    c.setAvailable(true);
    EXPECT_FALSE(c.usesSystemChrome());
    c.setSystemManaged(true);
    EXPECT_TRUE(c.usesSystemChrome());
    // Cleared before the next flag is set, so each of the two conditions is seen to override
    // `available` alone.
    c.setSystemManaged(false);
    c.setAssistiveAccess(true);
    EXPECT_TRUE(c.usesSystemChrome());
}

TEST(WindowControlGlyph, ShapesAreCentredInTheirButtonAndZoomTurnsIntoAPlusWithAlt)
{
    // The design is 14 by 14 and is centred by half the spare room. A 14 by 16 frame gives
    // (14-14)/2 = 0 across and (16-14)/2 = 1 down; a 16 by 16 frame gives 1 and 1.
    const struct {
        QSizeF frame;
        QPointF designOrigin;
    } rows[] = {{{14, 16}, {0, 1}}, {{16, 16}, {1, 1}}};
    for (const auto& row : rows) {
        // The frame starts at x = 30, yet the expected path is shifted only by the centring
        // offset. Paths are in the button's own coordinates, so whoever draws one must add the
        // frame's origin.
        const WindowControlGlyph glyph {WindowButton::close, QRectF(QPointF(30, 0), row.frame), true};
        const QRectF design = WindowControlGlyph::close().boundingRect();
        EXPECT_EQ(glyph.path(false).boundingRect(), design.translated(row.designOrigin));
    }
    // A 14 by 14 frame leaves no spare room, so the offset is 0 and the path can be compared
    // directly with the bare design.
    const WindowControlGlyph zoom {WindowButton::zoom, QRectF(0, 0, 14, 14), true};
    EXPECT_EQ(zoom.path(true), WindowControlGlyph::zoom());
    EXPECT_EQ(zoom.path(false), WindowControlGlyph::fullscreen());
    const WindowControlGlyph minimize {WindowButton::miniaturize, QRectF(0, 0, 14, 14), true};
    EXPECT_EQ(minimize.path(false), WindowControlGlyph::minimize());
    // A value outside the known buttons gives an empty path rather than another button's glyph.
    const WindowControlGlyph unknown {static_cast<WindowButton>(7), QRectF(0, 0, 14, 14), true};
    EXPECT_TRUE(unknown.path(false).isEmpty());

    // The full-screen arrows: the upper-left and the lower-right half of the rounded square.
    const QPainterPath arrows = WindowControlGlyph::fullscreen();
    // The two halves are parted along the diagonal where x + y = 14, and the centre (7, 7) lies in
    // that gap. The next two points sum to 11 and 17, one on either side of it.
    EXPECT_FALSE(arrows.contains(QPointF(7, 7)));
    EXPECT_TRUE(arrows.contains(QPointF(5.5, 5.5)));
    EXPECT_TRUE(arrows.contains(QPointF(8.5, 8.5)));
    const QList<QPolygonF> parts = arrows.toSubpathPolygons();
    ASSERT_EQ(parts.size(), 2);
    QRectF first = parts[0].boundingRect(), second = parts[1].boundingRect();
    // The order of the subpaths depends on how the path was built, so they are sorted by their
    // left edge before being told apart.
    if (first.left() > second.left())
        std::swap(first, second);
    EXPECT_NEAR(first.left(), 4, 0.01);
    EXPECT_NEAR(first.top(), 4, 0.01);
    EXPECT_NEAR(second.right(), 10, 0.01);
    EXPECT_NEAR(second.bottom(), 10, 0.01);
    // Together the parts span 4 to 10, but neither may reach across the whole square by itself.
    // One undivided square would meet the outer bounds too.
    EXPECT_LT(first.right(), 10);
    EXPECT_GT(second.left(), 4);
}

// A window with its content; frameless, it gets our buttons.
struct Window {
    // The window flag and the reveal are both in place before the first `show`. A `timers` object
    // passed in has to outlive this struct, so tests declare it first. With `tracking` false the
    // test drives the coordinator by hand and the real pointer doesn't interfere.
    explicit Window(bool frameless, platform::TimerService* timers, bool tracking, bool reduced = false)
    {
        window.setWindowFlag(Qt::FramelessWindowHint, frameless);
        window.setGeometry(100, 100, 600, 400);
        content = new QWidget(&window);
        content->setGeometry(0, 0, 600, 400);
        WindowControlReveal::Options options;
        options.tracking = tracking;
        options.timers = timers;
        // Captured by value, because the callback can be asked after the constructor's parameter
        // is gone.
        options.reduceMotion = [reduced] { return reduced; };
        reveal = new WindowControlReveal(content, std::move(options));
        window.show();
        (void)waitFor([&] { return window.isVisible(); }, 5000);
    }
    // Turns a point in the reveal's coordinates into a screen position. It is worked out on each
    // call, so after the window moves or is resized it has to be called again.
    QPoint strip(int x, int y) const { return reveal->mapToGlobal(QPoint(x, y)); }
    WindowControlCoordinator& c() const { return reveal->coordinator(); }

    QWidget window;
    QWidget* content = nullptr;
    WindowControlReveal* reveal = nullptr;
};

TEST(WindowControlReveal, PublishesTheButtonsWidthOnlyWhileRevealed)
{
    Window shown(false, nullptr, false);
    // A window its manager decorates: no buttons, nothing revealed, nothing published.
    EXPECT_TRUE(shown.reveal->controls()->buttons().empty());
    EXPECT_TRUE(shown.c().usesSystemChrome());
    // The pointer alone is not enough: `available` is still false here, so the system chrome stays
    // in use and nothing is revealed.
    shown.c().setPointerInside(true);
    EXPECT_FALSE(shown.reveal->revealed());
    EXPECT_EQ(shown.reveal->revealedWindowControlsWidth(), 0);

    std::vector<double> published;
    QObject::connect(shown.reveal, &WindowControlReveal::revealedWidthChanged,
        [&](double w) { published.push_back(w); });
    shown.c().setAvailable(true);
    EXPECT_TRUE(shown.reveal->revealed());
    // The published width is the controls' width plus 8: 80 + 8 = 88 with the default size, and 52
    // + 8 = 60 after the resize below.
    EXPECT_EQ(shown.reveal->revealedWindowControlsWidth(), 88);
    shown.c().setSize(QSizeF(52, 16));
    EXPECT_EQ(shown.reveal->revealedWindowControlsWidth(), 60);
    EXPECT_EQ(shown.reveal->controlArea()->geometry(), QRect(16, 16, 52, 16));
    shown.c().setPointerInside(false);
    EXPECT_EQ(shown.reveal->revealedWindowControlsWidth(), 0);
    // Interaction reveals the buttons by itself, with the pointer already outside.
    shown.c().setInteracting(true);
    EXPECT_EQ(shown.reveal->revealedWindowControlsWidth(), 60);
    // The system chrome wins over an interaction still in progress, so the width falls to 0
    // although `interacting` remains true.
    shown.c().setAssistiveAccess(true);
    EXPECT_EQ(shown.reveal->revealedWindowControlsWidth(), 0);
    EXPECT_FALSE(shown.reveal->revealed());
    // One value for each step since the connection: made available, resized, pointer out,
    // interaction begun, assistive access on. A repeated or intermediate value would break the
    // match.
    EXPECT_EQ(published, (std::vector<double> {88, 60, 0, 60, 0}));
}

TEST(WindowControlReveal, FadesInWithTheBlurClearingAndReducedMotionNeverBlurs)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "full");
        Window shown(false, nullptr, false, reduced);
        const WindowControlFade& fade = shown.reveal->fade();
        EXPECT_EQ(fade.shownOpacity(), 0);
        // Hidden buttons rest at blur 3 and sharpen to 0 as they appear. With reduced motion the
        // blur is 0 at both ends, so only the opacity moves.
        EXPECT_EQ(fade.shownBlur(), reduced ? 0 : 3);
        shown.c().setAvailable(true);
        shown.c().setPointerInside(true);
        const uikit::TimingCurveAnimation& motion = shown.reveal->motion();
        EXPECT_EQ(motion.duration, reduced ? 0.12 : 0.15);
        EXPECT_EQ(motion.curve, uikit::ChromeMotion::easeOut());
        // The curve's duration is in seconds and the Qt animation's in milliseconds, so 0.15 has
        // to arrive as 150 and 0.12 as 120.
        EXPECT_EQ(shown.reveal->animation().duration(), reduced ? 120 : 150);
        ASSERT_TRUE(waitFor([&] { return fade.shownOpacity() == 1; }, 5000));
        EXPECT_EQ(fade.shownBlur(), 0);
        // Out again: clicks stop at once, the fade takes its time.
        shown.c().setPointerInside(false);
        // Mouse transparency follows the revealed state, not the opacity. If it waited for the end
        // of the fade, buttons on their way out could still take a click.
        EXPECT_TRUE(shown.reveal->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Read before the event loop runs again, so the opacity is still close to 1. A jump
        // straight to 0 would fail here.
        EXPECT_GT(fade.shownOpacity(), 0.5);
        ASSERT_TRUE(waitFor([&] { return fade.shownOpacity() == 0; }, 5000));
        EXPECT_EQ(fade.shownBlur(), reduced ? 0 : 3);
    }
}

// Runs on a fake clock, so the delay before the buttons are dropped can be tested to the
// millisecond. Clock and timers are declared before the window and so are destroyed after it.
TEST(WindowControlReveal, KeepsTheButtonsThroughTheFadeOutAndDropsThemAtOnceForTheSystemChrome)
{
    platform::FakeClock clock;
    platform::TimerService timers(clock);
    Window shown(true, &timers, false);
    StandardWindowControls& controls = *shown.reveal->controls();
    ASSERT_EQ(controls.buttons().size(), 3u);
    EXPECT_TRUE(shown.c().available());
    // Three buttons 14 wide with two gaps of 8 make 42 + 16 = 58. A frameless window sets this
    // size and `available` itself, with no call from the test.
    EXPECT_EQ(shown.c().size(), QSizeF(3 * 14 + 2 * 8, 16));
    EXPECT_FALSE(controls.showsButtons());

    shown.c().setPointerInside(true);
    EXPECT_TRUE(controls.showsButtons());
    EXPECT_FALSE(controls.buttons()[0]->isHidden());
    shown.c().setPointerInside(false);
    // 100 ms is inside the 150 ms fade-out, so the buttons must still be there to be seen fading.
    clock.advance(100ms);
    EXPECT_TRUE(controls.showsButtons());
    // Back within the fade-out: kept throughout.
    shown.c().setPointerInside(true);
    shown.c().setPointerInside(false);
    // The second leave starts a fresh 150 ms. If the first removal were still pending it would
    // fall due 50 ms into this step and take the buttons early. 149 ms is just short of the delay,
    // and the 2 ms after it pass it.
    clock.advance(149ms);
    EXPECT_TRUE(controls.showsButtons());
    clock.advance(2ms);
    EXPECT_FALSE(controls.showsButtons());
    EXPECT_TRUE(controls.buttons()[0]->isHidden());

    // Full screen takes them away at once.
    shown.c().setPointerInside(true);
    shown.c().setSystemManaged(true);
    // The clock has not advanced since the change, so this removal cannot have come from the
    // delayed one.
    EXPECT_FALSE(controls.showsButtons());
    EXPECT_EQ(shown.reveal->revealedWindowControlsWidth(), 0);
}

TEST(WindowControlReveal, GlyphsShowOverTheControlsOnlyWithTheLeftButtonUp)
{
    Window shown(true, nullptr, false);
    StandardWindowControls& controls = *shown.reveal->controls();
    shown.c().setPointerInside(true);
    // x = 20 falls in the gap between the first button, which ends at 14, and the second, which
    // starts at 22. Hovering therefore counts for the whole group, not just for a single button.
    const QPoint over = controls.mapToGlobal(QPoint(20, 8));
    ASSERT_TRUE(plenix::testing::xtestMove(over.x(), over.y()));
    // The move goes through the X server, so the test waits until Qt reports the new position
    // before asking for the hover state.
    ASSERT_TRUE(waitFor([&] { return controls.rect().contains(controls.mapFromGlobal(QCursor::pos())); }, 5000));
    // Tracking is off for this window, so the hover state is recomputed by hand after each change
    // of pointer or button.
    controls.refreshGlyphHover();
    EXPECT_TRUE(shown.c().overControls());
    ASSERT_EQ(shown.c().glyphs().size(), 3u);
    EXPECT_EQ(shown.c().glyphs()[1].frame, QRectF(22, 0, 14, 16));
    // The last argument is the button state: 1 presses, 0 releases. Qt's own button state changes
    // only once the event has been processed, hence the wait that follows.
    ASSERT_TRUE(plenix::testing::xtestPointer(over.x(), over.y(), 1));
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); }, 5000));
    controls.refreshGlyphHover();
    EXPECT_FALSE(shown.c().overControls());
    ASSERT_TRUE(plenix::testing::xtestPointer(over.x(), over.y(), 0));
    ASSERT_TRUE(waitFor([&] { return !QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); }, 5000));
    controls.refreshGlyphHover();
    EXPECT_TRUE(shown.c().overControls());
}

// The tracking of a real frameless window: pointer, presses, menus, sheets, the fill.
class WindowControlTrackingTest : public ::testing::Test {
protected:
    // The tracking may not exist yet when the window's constructor returns, so it is waited for. A
    // fatal failure here makes the framework skip the test body, so the tests can use `tracking`
    // without a null check. The pointer is borrowed and valid only while `shown` lives.
    void SetUp() override
    {
        shown = std::make_unique<Window>(true, nullptr, true);
        shown->window.activateWindow();
        ASSERT_TRUE(waitFor([&] { return shown->reveal->tracking() != nullptr; }, 5000));
        tracking = shown->reveal->tracking();
    }
    // Takes a screen position and returns true once Qt reports the pointer exactly there. It then
    // calls `refresh`, so the caller can check the state at once. The comma expression only turns
    // that call into true; after a failed move it is skipped.
    bool moveTo(QPoint at)
    {
        return plenix::testing::xtestMove(at.x(), at.y()) && waitFor([&] { return QCursor::pos() == at; }, 5000)
            && (tracking->refresh(), true);
    }
    std::unique_ptr<Window> shown;
    WindowControlTracking* tracking = nullptr;
};

TEST_F(WindowControlTrackingTest, ThePointerCountsInsideTheBandWithItsEdges)
{
    // Points are in the reveal's coordinates. The edges count as inside: y = 40 is in and y = 41
    // is out, and x = 600 is in although the last pixel column of a 600 wide window is 599.
    const struct {
        QPoint at;
        bool inside;
    } rows[] = {{{300, 0}, true}, {{300, 40}, true}, {{0, 20}, true}, {{600, 20}, true}, {{300, 41}, false},
        {{300, 200}, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at.y());
        ASSERT_TRUE(moveTo(shown->strip(row.at.x(), row.at.y())));
        EXPECT_EQ(tracking->containsPointer(), row.inside);
        // The same answer has to come through all three stages: the tracking finds the pointer,
        // the coordinator stores it, and the reveal acts on it.
        EXPECT_EQ(shown->c().pointerInside(), row.inside);
        EXPECT_EQ(shown->reveal->revealed(), row.inside);
    }
}

TEST_F(WindowControlTrackingTest, APressAMenuAndASheetKeepTheButtonsInPlay)
{
    // A press begun in the band holds the reveal until its release, wherever it drags.
    ASSERT_TRUE(moveTo(shown->strip(300, 20)));
    const QPoint inside = shown->strip(300, 20), below = shown->strip(300, 200);
    ASSERT_TRUE(plenix::testing::xtestPointer(inside.x(), inside.y(), 1));
    ASSERT_TRUE(waitFor([&] { return shown->c().interacting(); }, 5000));
    // With no button argument this only moves the pointer, so the press is still held as it leaves
    // the band.
    ASSERT_TRUE(plenix::testing::xtestPointer(below.x(), below.y()));
    ASSERT_TRUE(waitFor([&] { return QCursor::pos() == below; }, 5000));
    tracking->refresh();
    // The pointer is now outside, so only the held press keeps the buttons revealed.
    EXPECT_FALSE(shown->c().pointerInside());
    EXPECT_TRUE(shown->c().interacting());
    EXPECT_TRUE(shown->reveal->revealed());
    // The release happens below the band and must still end the interaction, or the buttons would
    // stay revealed for good.
    ASSERT_TRUE(plenix::testing::xtestPointer(below.x(), below.y(), 0));
    ASSERT_TRUE(waitFor([&] { return !shown->c().interacting(); }, 5000));

    // A menu opened while revealed raises the depth; one opened elsewhere does not, and the
    // depth never goes below 0.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &shown->window; }, 5000));
    for (const bool revealed : {true, false}) {
        SCOPED_TRACE(revealed);
        ASSERT_TRUE(moveTo(shown->strip(300, revealed ? 20 : 200)));
        QMenu menu(&shown->window);
        menu.addAction(QStringLiteral("Item"));
        // `popup` returns at once, unlike `exec`, so the checks can run while the menu is open.
        menu.popup(shown->strip(300, 250));
        ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }, 5000));
        EXPECT_EQ(tracking->menuDepth(), revealed ? 1 : 0);
        EXPECT_EQ(shown->c().interacting(), revealed);
        menu.hide();
        // On the second pass the menu was never counted when it opened. Its closing must not be
        // subtracted, or the depth would be -1 and the next counted menu would only bring it to 0.
        EXPECT_EQ(tracking->menuDepth(), 0);
    }

    // A sheet keeps the reveal and disables close: no close glyph.
    QDialog sheet(&shown->window);
    // Modality has to be set before the dialog is shown to take effect.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(waitFor([&] { return shown->c().interacting(); }, 5000));
    ASSERT_EQ(shown->c().glyphs().size(), 3u);
    // Glyph 0 is close and glyph 1 is miniaturize. Only close is expected to be disabled, both in
    // the published glyph and on the real button below, so the two can't drift apart.
    EXPECT_FALSE(shown->c().glyphs()[0].enabled);
    EXPECT_TRUE(shown->c().glyphs()[1].enabled);
    EXPECT_FALSE(shown->reveal->controls()->button(WindowButton::close)->isEnabled());
    sheet.hide();
    ASSERT_TRUE(waitFor([&] { return !shown->c().interacting(); }, 5000));
    EXPECT_TRUE(shown->c().glyphs()[0].enabled);
}

TEST_F(WindowControlTrackingTest, ADoubleClickInTheBandFillsTheScreenAndASecondRestoresTheWindow)
{
    const QRect before = shown->window.geometry();
    const QRect available = shown->window.screen()->availableGeometry();
    // If the window already filled the screen, the later wait for that geometry would succeed
    // without any double-click having worked.
    ASSERT_NE(before, available);
    // Over the island's region nothing happens.
    shown->c().setIslandRegion(island::PlenixIslandWindowRegion {200, 30, 5});
    const QPoint island = shown->strip(300, 20);
    ASSERT_TRUE(plenix::testing::xtestButton(island.x(), island.y(), 1, 2));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives the
    // clicks time to arrive and `processEvents` then delivers them; without both, the check could
    // pass before the input was handled.
    QThread::msleep(300);
    QApplication::processEvents();
    EXPECT_EQ(shown->window.geometry(), before);

    // The same height as the click on the island and only x differs, 120 instead of 300, so the
    // region alone decides the outcome.
    const QPoint band = shown->strip(120, 20);
    ASSERT_TRUE(plenix::testing::xtestButton(band.x(), band.y(), 1, 2));
    ASSERT_TRUE(waitFor([&] { return shown->window.geometry() == available; }, 5000))
        << shown->window.geometry().width();
    // Mapped again because filling the screen has moved the window, and the earlier screen
    // position may no longer be the same spot in the band.
    const QPoint again = shown->strip(120, 20);
    ASSERT_TRUE(plenix::testing::xtestButton(again.x(), again.y(), 1, 2));
    ASSERT_TRUE(waitFor([&] { return shown->window.geometry() == before; }, 5000)) << shown->window.geometry().width();
}

} // namespace
} // namespace plenix::window::controls
