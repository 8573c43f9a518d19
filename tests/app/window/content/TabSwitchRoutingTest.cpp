/*
 * Feeds hand-made Qt key and mouse events to a TabSwitchRouting and checks whether each one is
 * taken (true) or passes on (false). The routing reads the switcher's phase, the tab count, the
 * marked text and the tray from a fake session and sends its commands back to it. The fake changes
 * its own phase in answer, so the next event of a test meets the new state. The routing itself
 * remembers which key or button press it took, in order to match the repeats and the release, so
 * the order of events within a test matters.
 */
#include "app/window/content/TabSwitchRouting.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

namespace plenix::window::content {
namespace {

// Answers from plain fields that a test sets directly, and counts or records the commands it gets.
// Commands also move the phase, so a test that needs a certain phase again has to set it again.
struct FakeSession final : TabSwitchTarget {
    SwitcherPhase phase() const override { return current; }
    bool tabShortcutAvailable() const override { return recentTabs >= 2; }
    bool pageHasMarkedText() const override { return marked; }
    bool trayShown() const override { return tray; }
    // Covers x 100 to 299 and y 100 to 179, so the click at (150, 120) is inside and the one at
    // (20, 20) outside.
    bool trayContains(QPoint point) const override { return QRect(100, 100, 200, 80).contains(point); }
    // Puts the phase back to idle but leaves tray as it was, so after a dismissal the phase alone
    // tells that the switcher is closed.
    void dismissCommandBar() override
    {
        ++dismissals;
        current = SwitcherPhase::idle;
    }
    void cancelTabActivation() override { }
    // Accepts whatever it is given; a refusal is set up through recentTabs or marked, before a
    // press gets this far.
    bool press(TabSwitchDirection direction, std::uint64_t) override
    {
        presses.push_back(direction);
        current = SwitcherPhase::browsing;
        tray = true;
        return true;
    }
    bool finish(bool choosing) override
    {
        finishes.push_back(choosing);
        current = SwitcherPhase::idle;
        return choosing;
    }
    SwitcherPhase current = SwitcherPhase::idle;
    int recentTabs = 3;
    bool marked = false, tray = false;
    int dismissals = 0;
    std::vector<TabSwitchDirection> presses;
    std::vector<bool> finishes;
};

struct Routing : ::testing::Test {
    bool key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers, bool repeat = false)
    {
        const QKeyEvent event(type, code, modifiers, QString(), repeat);
        return routing.route(event);
    }
    bool mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The point serves as both local and global position. The held buttons include the button
        // on a press and are empty on a release, as Qt reports it when the last button goes up.
        const QMouseEvent event(type, at, at, button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
            Qt::NoModifier);
        return routing.route(event);
    }
    // Declared before routing, which is built from it: members are initialised in the order of
    // their declaration.
    FakeSession session;
    TabSwitchRouting routing {session};
};

TEST_F(Routing, WithFewerThanTwoRecentTabsCtrlTabPasses)
{
    session.recentTabs = 1;
    EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier));
    EXPECT_TRUE(session.presses.empty());
}

TEST_F(Routing, RepeatsAreTakenOnlyAfterATakenPressAndTheTabKeyUpOnce)
{
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier));
    // Taken but not forwarded: three key presses are taken in this test, while the session records
    // only forward and backward.
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier, true));
    EXPECT_TRUE(key(QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier));
    EXPECT_FALSE(key(QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier));
    // Qt reports Tab with Shift held as Key_Backtab, so the backward direction arrives under
    // another key code.
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(session.presses,
        (std::vector<TabSwitchDirection> {TabSwitchDirection::forward, TabSwitchDirection::backward}));
    // Letting Ctrl go finishes the gesture, choosing.
    EXPECT_FALSE(key(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier));
    // The release itself passed on although finish returned true, so the page still sees Ctrl go
    // up.
    EXPECT_EQ(session.finishes, std::vector<bool> {true});

    // A repeat with no taken press before it passes.
    TabSwitchRouting fresh(session);
    session.recentTabs = 1;
    EXPECT_FALSE(fresh.route(QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier, QString(), true)));
}

TEST_F(Routing, CtrlAltTabIsNoPressAndClosesAWaitingSwitcher)
{
    session.current = SwitcherPhase::waiting;
    EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(session.dismissals, 1);
    EXPECT_TRUE(session.presses.empty());
    // The dismissal above left the session idle, so this press meets no waiting switcher and only
    // shows that Meta, like Alt, keeps Ctrl+Tab from being a press.
    EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier | Qt::MetaModifier));
    EXPECT_TRUE(session.presses.empty());
}

TEST_F(Routing, ModifierPressesLeaveAWaitingSwitcherAndOtherKeysCloseIt)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int dismissals;
    };
    const Case cases[] = {
        {Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_Control, Qt::ControlModifier, 0},
        {Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, 0},
        {Qt::Key_Meta, Qt::ControlModifier | Qt::MetaModifier, 0},
        {Qt::Key_A, Qt::ControlModifier, 1},
    };
    for (const Case& c : cases) {
        // Reset on each pass, because a key that closes the switcher leaves the phase idle and the
        // count raised.
        session.current = SwitcherPhase::waiting;
        session.dismissals = 0;
        // The key passes on in every row, even in the last one, where it also closes the switcher.
        EXPECT_FALSE(key(QEvent::KeyPress, c.key, c.modifiers)) << c.key;
        EXPECT_EQ(session.dismissals, c.dismissals) << c.key;
    }
}

TEST_F(Routing, AClickInsideTheTrayPassesOutsideClosesAndSwallowsItsRelease)
{
    // Opens the switcher through the routing, which makes the fake browsing with its tray shown.
    ASSERT_TRUE(key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier));
    EXPECT_FALSE(mouse(QEvent::MouseButtonPress, {150, 120}));
    EXPECT_FALSE(mouse(QEvent::MouseButtonRelease, {150, 120}));
    EXPECT_EQ(session.dismissals, 0);
    EXPECT_TRUE(mouse(QEvent::MouseButtonPress, {20, 20}, Qt::RightButton));
    EXPECT_EQ(session.dismissals, 1);
    // Only the button whose press was taken has its release swallowed. The left release passes and
    // does not use up the pending right one, which is then taken once and no more.
    EXPECT_FALSE(mouse(QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton));
    EXPECT_TRUE(mouse(QEvent::MouseButtonRelease, {20, 20}, Qt::RightButton));
    EXPECT_FALSE(mouse(QEvent::MouseButtonRelease, {20, 20}, Qt::RightButton));
}

TEST_F(Routing, EscapeWithAnyModifierClosesAnEngagedSwitcher)
{
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
             Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::ControlModifier | Qt::AltModifier}) {
        // Each Escape dismisses and leaves the session idle, so the phase is set again for every
        // modifier. After the last pass it stays idle, which is why the final Escape passes.
        session.current = SwitcherPhase::browsing;
        EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Escape, modifiers));
    }
    EXPECT_EQ(session.dismissals, 3);
    EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

TEST_F(Routing, AComposingPageKeepsCtrlTabAndTheSwitcherDoesNotMove)
{
    session.marked = true;
    // Taken without a press reaching the session: marked text stops the switcher, but the key is
    // still swallowed, and so is its release below.
    EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier));
    EXPECT_TRUE(session.presses.empty());
    EXPECT_TRUE(key(QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier));
}

} // namespace
} // namespace plenix::window::content
