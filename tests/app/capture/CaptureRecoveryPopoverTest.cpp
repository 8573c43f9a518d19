// The recovery popover in a real window: its lines and buttons per cause, the icon it draws,
// Escape and the focused buttons' actions.

#include "app/capture/CaptureRecoveryPopover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::capture {
namespace {

// Builds recovery popovers directly from hand-made notices, with no coordinator, and compares
// their buttons, icons and labels with what each cause calls for. Widgets need a QApplication, so
// both tests call application() before making a popover; the first call creates it and later calls
// return the same one. The second test passes counting callbacks, which show what each key press
// set off.
QApplication& application()
{
    // QApplication takes argc by reference and keeps using argv, so these must live as long as the
    // application. The null entry ends the argument list.
    static int argc = 1;
    static char name[] = "capture_views_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

CaptureRecovery notice(CaptureRecoveryCause cause, CaptureDevices devices)
{
    CaptureRecovery made;
    made.id = 4;
    made.cause = cause;
    made.devices = devices;
    made.origin = "http://127.0.0.1:8080";
    return made;
}

// Gives "name=text" for each button in the order findChildren meets them, so a row's comparison
// also fixes their order and number.
QStringList buttons(const QWidget& popover)
{
    QStringList found;
    for (const auto* button : popover.findChildren<QAbstractButton*>())
        found << button->objectName() + "=" + button->text();
    return found;
}

// The crossed-out choice depends on cause and device together: no match for a camera draws
// "CameraUnavailable", while a failed start of the camera draws the plain "Camera" and an
// unmatched microphone draws "Microphone".
TEST(CaptureRecoveryPopover, ShowsTheButtonsOfItsCauseAndTheUnavailableCameraOnlyForAnUnmatchedCamera)
{
    application();
    using Cause = CaptureRecoveryCause;
    struct Row {
        CaptureRecovery notice;
        QStringList buttons;
        QStringList images;
    };
    const Row rows[] = {
        {notice(Cause::denied(CaptureInput::microphone), CaptureDevices::microphone),
            {"webpage.closeCaptureRecovery=Done", "webpage.captureSystemSettings=Open Settings"}, {"Microphone"}},
        {notice(Cause::siteBlocked(), CaptureDevices::cameraAndMicrophone),
            {"webpage.closeCaptureRecovery=Done", "webpage.openBlockedSite=Site controls\u2026"},
            {"Camera", "Microphone"}},
        {notice(Cause::noMatch(), CaptureDevices::camera), {"webpage.closeCaptureRecovery=Return to site"},
            {"CameraUnavailable"}},
        {notice(Cause::noMatch(), CaptureDevices::microphone), {"webpage.closeCaptureRecovery=Return to site"},
            {"Microphone"}},
        {notice(Cause::startFailed(), CaptureDevices::camera), {"webpage.closeCaptureRecovery=Return to site"},
            {"Camera"}},
        {notice(Cause::siteDismissed(), CaptureDevices::cameraAndMicrophone), {"webpage.closeCaptureRecovery=Done"},
            {"Camera", "Microphone"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.notice.title());
        // The callbacks stay empty because no button is pressed in this test.
        CaptureRecoveryPopover popover(row.notice, {});
        popover.show();
        EXPECT_EQ(buttons(popover), row.buttons);
        const auto* icons = popover.findChild<CaptureRecoveryIcons*>();
        ASSERT_NE(icons, nullptr);
        EXPECT_EQ(icons->images(), row.images);
        EXPECT_EQ(icons->height(), 18);
        const auto* title = popover.findChild<QLabel*>("webpage.captureRecoveryTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), row.notice.title());
        EXPECT_EQ(popover.width(), 335);
        // No row sets settingsOpenFailed, so the hint label must not exist at all, not merely be
        // hidden.
        EXPECT_EQ(popover.findChild<QLabel*>("webpage.captureRecoveryHint"), nullptr);
    }
    auto failed = notice(Cause::denied(CaptureInput::camera), CaptureDevices::camera);
    failed.settingsOpenFailed = true;
    // The notice is about the camera, and the other device gets a line of its own: a denied
    // microphone reads "Microphone access in the system · Blocked".
    failed.otherAuthorization = CaptureAuthorizationDetail {CaptureInput::microphone, CaptureAuthorization::denied};
    CaptureRecoveryPopover popover(failed, {});
    const auto* hint = popover.findChild<QLabel*>("webpage.captureRecoveryHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QString::fromUtf8(settingsOpenFailedHint));
    const auto* detail = popover.findChild<QLabel*>("webpage.captureRecoveryDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QStringLiteral("Microphone access in the system \u00b7 Blocked"));
}

TEST(CaptureRecoveryPopover, EscapeClosesAndSpaceOnTheFocusedSettingsButtonOpensSettings)
{
    application();
    int closed = 0;
    int settings = 0;
    // The first callback runs on close and the second on opening settings. The third stays empty,
    // as nothing here triggers it.
    CaptureRecoveryPopover popover(notice(CaptureRecoveryCause::denied(CaptureInput::camera), CaptureDevices::camera),
        {[&] { ++closed; }, [&] { ++settings; }, {}});
    popover.show();
    popover.activateWindow();
    // Keyboard focus is settled only in an active window; before that focusWidget() can be null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popover));
    auto* close = popover.findChild<QAbstractButton*>("webpage.closeCaptureRecovery");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->hasFocus()) << "the focus starts on the close button";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    auto* open = popover.findChild<QAbstractButton*>("webpage.captureSystemSettings");
    ASSERT_NE(open, nullptr);
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Space);
    EXPECT_EQ(settings, 1);
    // Opening settings does not close the popover, so the count is still the one from Escape.
    EXPECT_EQ(closed, 1);
    // The popover only reports a close and leaves the rest to its owner: after Escape its buttons
    // still work, and this press brings the count to 2.
    QTest::keyClick(close, Qt::Key_Space);
    EXPECT_EQ(closed, 2);
}

} // namespace
} // namespace plenix::capture
