// The edge bar host in a real window: the mode it tracks in, the keyboard of a control of the
// bar and menus holding it, and a mode change letting go.

#include "app/frames/focus/FocusEdgeBarHost.h"

#include <QApplication>
#include <QHideEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::frames {
namespace {

// Puts a bar control and an outside button in one real window, so moving focus between them drives
// the host. The callbacks read the fixture's members when called, so a test flips onPlenix and
// then calls update() to apply the mode.
class FocusEdgeBarHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        control = new QPushButton(QStringLiteral("Tab"), &window);
        control->setObjectName(QStringLiteral("rail.tab"));
        outside = new QPushButton(QStringLiteral("Page"), &window);
        // At x 200 this button lies beyond the tracking box, which covers x 0 to 59.
        outside->move(200, 0);
        FocusEdgeBarHost::Inputs inputs;
        inputs.onPlenix = [this] { return onPlenix; };
        inputs.trackingBox = [] { return QRect(0, 0, 60, 300); };
        inputs.revealedChanged = [this](bool revealed) { changes.push_back(revealed); };
        // Recognises a control by its address and answers with its name; other widgets, the
        // outside button among them, give nothing.
        inputs.control = [this](const QWidget* widget) -> std::optional<std::string> {
            return widget == control ? std::optional<std::string>("rail.tab") : std::nullopt;
        };
        host = std::make_unique<FocusEdgeBarHost>([this] { return &window; }, std::move(inputs));
        window.show();
        window.activateWindow();
        // Focus events need an active window, so a test must not start without one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts outside the bar, so the first setFocus on the control is a real change.
        outside->setFocus();
    }

    QWidget window;
    QPushButton* control = nullptr;
    QPushButton* outside = nullptr;
    bool onPlenix = true;
    std::vector<bool> changes;
    // Declared last and so destroyed first, while the window and the list its callbacks use still
    // exist.
    std::unique_ptr<FocusEdgeBarHost> host;
};

TEST_F(FocusEdgeBarHostTest, InFocusModeTheKeyboardOnAControlHoldsTheBarAndOutsideItDoesNot)
{
    host->update();
    EXPECT_TRUE(host->revealed()) << "on the plenix";
    control->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(host->bar().keyboard()) << "outside focus mode the keyboard holds nothing";

    // Focus leaves the control before the mode changes, so nothing holds the bar when focus mode
    // begins.
    outside->setFocus();
    onPlenix = false;
    host->update();
    EXPECT_FALSE(host->revealed());
    control->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(host->revealed());
    outside->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(host->revealed());
    // Entering focus mode gives false, focusing the control true, leaving it false. The revealed
    // state on the plenix was not reported as a change.
    EXPECT_EQ(changes, (std::vector<bool> {false, true, false}));
}

TEST_F(FocusEdgeBarHostTest, AMenuOpenedWhileRevealedHoldsUntilItClosesAndLeavingFocusModeResets)
{
    onPlenix = false;
    host->update();
    QMenu hidden;
    hidden.addAction(QStringLiteral("One"));
    // popup returns at once, unlike exec, so the test can go on while the menu is open.
    hidden.popup(QPoint(100, 100));
    QApplication::processEvents();
    EXPECT_EQ(host->bar().menuDepth(), 0) << "opened while the bar was hidden";
    hidden.close();
    QApplication::processEvents();

    control->setFocus();
    QApplication::processEvents();
    // The keyboard must reveal the bar first, because a menu opened while it is hidden is not
    // counted.
    ASSERT_TRUE(host->revealed());
    QMenu menu;
    menu.addAction(QStringLiteral("Two"));
    menu.popup(QPoint(100, 100));
    QApplication::processEvents();
    EXPECT_EQ(host->bar().menuDepth(), 1);
    onPlenix = true;
    host->update();
    EXPECT_EQ(host->bar().menuDepth(), 0) << "a mode change lets go";
    EXPECT_FALSE(host->bar().keyboard());
    // The count was already reset while this menu was open, so its closing must not subtract again
    // and leave -1.
    menu.close();
    QApplication::processEvents();
    EXPECT_EQ(host->bar().menuDepth(), 0) << "never below 0";
}

TEST_F(FocusEdgeBarHostTest, OnlyACountedMenuCountsDownAndOneDeletedWhileShowingLetsGo)
{
    onPlenix = false;
    host->update();
    control->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(host->revealed());
    QMenu hidden;
    hidden.addAction(QStringLiteral("One"));
    // Allocated on the heap so that it can be deleted while it is still showing.
    auto* counted = new QMenu;
    counted->addAction(QStringLiteral("Two"));
    counted->popup(QPoint(100, 100));
    QApplication::processEvents();
    ASSERT_EQ(host->bar().menuDepth(), 1);
    // A menu the bar never counted hides: the counted one still holds the bar.
    QHideEvent hide;
    // The menu was never shown, so the event is sent by hand; sendEvent delivers it before
    // returning.
    QApplication::sendEvent(&hidden, &hide);
    EXPECT_EQ(host->bar().menuDepth(), 1);
    // No events are processed between the delete and the check, so the count must fall from 1 to 0
    // during the deletion itself.
    delete counted;
    EXPECT_EQ(host->bar().menuDepth(), 0) << "a menu deleted while it shows sends no Hide";
}

} // namespace
} // namespace plenix::frames
