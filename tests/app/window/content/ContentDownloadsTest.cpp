/*
 * Drives the downloads button and its panel inside a real, active window, with synthesized clicks
 * and keys. The control is given a shelf and a theme through refresh and an area through place;
 * after that the tests read the panel's phase and the actual keyboard focus. Focus and fading
 * settle through the event loop, so those checks poll with waitFor, while phase changes caused by
 * a click are expected at once. The fake clock serves the shelf's timers and does not drive these
 * waits.
 */
#include "app/window/content/ContentDownloads.h"

#include "app/downloads/control/DownloadsButton.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/UikitTestSupport.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/qt/MainQueue.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using Phase = downloads::DownloadsPresentation::Phase;
using plenix::testing::waitFor;

class ContentDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 500);
        field = new QLineEdit(&window);
        field->setGeometry(300, 10, 200, 24);
        control = new ContentDownloads(&window);
        // The control gets its content and area before the window is shown, so that the button
        // already exists when the last assertion of SetUp asks for it.
        control->refresh(&shelf, uikit::testing::presetTheme(), true);
        control->place(window.rect(), true);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Keyboard focus is granted to widgets of the active window. Without this wait setFocus
        // would not lead to hasFocus, and the key tests would fail for a reason unrelated to the
        // control.
        ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }, 5000));
        ASSERT_TRUE(control->button());
    }

    downloads::DownloadsPresentation& presentation() { return control->presentation(); }
    // Sends the key to whichever widget has the focus at that moment, as a real keyboard would,
    // and falls back to the window when none has it. Two presses in a row can thus reach different
    // widgets if the first one moves the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, key, modifiers);
    }

    platform::FakeClock clock;
    platform::TimerService timers {clock};
    downloads::DownloadShelf shelf {downloads::DownloadPanelContext {timers, platform::MainQueue::executor()}};
    QWidget window;
    QLineEdit* field = nullptr;
    ContentDownloads* control = nullptr;
};

TEST_F(ContentDownloadsTest, TheButtonRestsNearTheBottomLeftAndShowsInFocusModeOnlyWithSomethingOn)
{
    EXPECT_EQ(control->button()->square(), QRect(168, 500 - 16 - 36, 36, 36));
    EXPECT_TRUE(control->button()->isVisible());
    EXPECT_TRUE(shelf.mounted);
    control->place(window.rect(), false);
    // The shelf is unmounted as soon as place returns, whereas the button is still fading out and
    // needs the wait below.
    EXPECT_FALSE(shelf.mounted);
    // It fades out in place under reduced motion.
    EXPECT_TRUE(waitFor([&] { return !control->button()->isVisible(); }, 3000));
    const auto row = downloads::DownloadTransfer::admitted("a.bin", {});
    shelf.insert(row);
    // Accepting the transfer is enough to bring the button back without another call to place. It
    // now rests 16 from the left edge instead of 168; the vertical position stays at 500 - 16 - 36
    // = 448.
    shelf.accept(row, std::nullopt, std::nullopt, 1, 10);
    EXPECT_TRUE(control->button()->isVisible());
    EXPECT_EQ(control->button()->square(), QRect(16, 500 - 16 - 36, 36, 36));
}

TEST_F(ContentDownloadsTest, EscapeHandsTheFocusToTheButtonAndNeverClearsAForeignField)
{
    QTest::mouseClick(control->button()->button(), Qt::LeftButton);
    ASSERT_EQ(presentation().phase.peek(), Phase::open);
    // The focus moves to a field outside the panel while the panel stays open. The arrow keys and
    // Escape below are sent to this field and must still reach the panel.
    field->setFocus();
    field->setText("keep");
    // With a modifier the key is not the panel's.
    press(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(presentation().phase.peek(), Phase::open);
    int steps = 0;
    // Adds up the steps it is handed: two presses of Down and one of Up give 1 + 1 - 1 = 1.
    // Returning true reports the step as taken.
    presentation().navigateResult = [&](int step) {
        steps += step;
        return true;
    };
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    EXPECT_EQ(steps, 1);
    press(Qt::Key_Escape);
    EXPECT_EQ(field->text(), QStringLiteral("keep"));
    ASSERT_TRUE(waitFor([&] { return presentation().phase.peek() == Phase::closed; }, 3000));
    EXPECT_TRUE(control->button()->button()->hasFocus());
    EXPECT_TRUE(presentation().buttonFocused.peek());
    // "Show Downloads" does the same from anywhere.
    field->setFocus();
    control->focusButton();
    ASSERT_TRUE(waitFor([&] { return control->button()->button()->hasFocus(); }, 3000));
    EXPECT_EQ(presentation().phase.peek(), Phase::closed);
}

// Opens and closes the panel three times, each time closing it another way: through a child
// widget, through bare window area and through the button itself.
TEST_F(ContentDownloadsTest, AClickOutsideTheButtonClosesTheOpenPanel)
{
    QTest::mouseClick(control->button()->button(), Qt::LeftButton);
    ASSERT_EQ(presentation().phase.peek(), Phase::open);
    // A press on a child widget of the window counts too.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(presentation().phase.peek(), Phase::closed);
    QTest::mouseClick(control->button()->button(), Qt::LeftButton);
    ASSERT_EQ(presentation().phase.peek(), Phase::open);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(600, 300), 50);
    EXPECT_EQ(presentation().phase.peek(), Phase::closed);
    QTest::mouseClick(control->button()->button(), Qt::LeftButton);
    EXPECT_EQ(presentation().phase.peek(), Phase::open);
    // The button has to be exempt from the outside press. If its press closed the panel first, the
    // click that follows would open it again and the phase would end as open.
    QTest::mouseClick(control->button()->button(), Qt::LeftButton);
    EXPECT_EQ(presentation().phase.peek(), Phase::closed);
}

TEST_F(ContentDownloadsTest, TabInFocusModeGoesFromTheRailOntoTheButtonAndShiftTabBack)
{
    auto* rail = new QPushButton(QStringLiteral("Tabs"), &window);
    rail->setGeometry(0, 100, 40, 40);
    rail->setFocusPolicy(Qt::StrongFocus);
    rail->show();
    bool pageFocused = false;
    bool enabled = true;
    ContentDownloads::Host host;
    host.rail = [rail] { return rail; };
    host.pageFocused = [&] { return pageFocused; };
    control->setHost(std::move(host));
    // The first row meets all conditions: the page has the focus, the control is enabled and the
    // key comes from the rail. Each other row breaks exactly one of them, so a failure points to
    // the condition that was ignored.
    const struct {
        const char* name;
        bool page;
        bool enabled;
        QWidget* from;
        bool ontoButton;
    } cases[] = {
        {"from the rail in focus mode", true, true, rail, true},
        {"on the plenix", false, true, rail, false},
        {"while the command bar is up", true, false, rail, false},
        {"from a text field", true, true, field, false},
    };
    int returns = 0;
    // Counts how often the phase passes through returningFocus. That phase can be over before a
    // later peek, so the test listens for it instead of reading the phase at the end.
    const auto watch =
        presentation().phase.subscribe([&] { returns += presentation().phase.peek() == Phase::returningFocus; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        returns = 0;
        pageFocused = c.page;
        enabled = c.enabled;
        control->setEnabled(enabled);
        c.from->setFocus();
        ASSERT_TRUE(waitFor([&] { return c.from->hasFocus(); }, 3000));
        // Cleared before each Tab, so that a true value afterwards comes from this key press and
        // not from the case before.
        presentation().buttonFocused.set(false);
        press(Qt::Key_Tab);
        if (c.ontoButton) {
            ASSERT_TRUE(waitFor([&] { return control->button()->button()->hasFocus(); }, 3000));
            EXPECT_EQ(presentation().phase.peek(), Phase::closed);
            EXPECT_TRUE(presentation().buttonFocused.peek());
            // Shift+Tab takes the keyboard back to the rail.
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_TRUE(rail->hasFocus());
        } else {
            // The key is left to the window's own focus chain.
            (void)waitFor([] { return false; }, 50);
            EXPECT_EQ(returns, 0);
        }
    }
    control->setEnabled(true);
}

} // namespace
} // namespace plenix::window::content
