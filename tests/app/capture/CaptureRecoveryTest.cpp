// What the system's capture access answers under the fake devices and the test switches, and
// what a recovery notice says for each cause.

#include "app/capture/CaptureRecovery.h"
#include "app/capture/CaptureSystemAccess.h"

#include <gtest/gtest.h>

namespace plenix::capture {
namespace {

using Environment = std::map<std::string, std::string>;
constexpr auto authorized = CaptureAuthorization::authorized;
// This is an authorization state. Cause::denied(...) in the notice tests is something else: it
// makes the cause of a notice.
constexpr auto denied = CaptureAuthorization::denied;
constexpr auto restricted = CaptureAuthorization::restricted;

// Each row hands its own arguments and environment to the object, so the process's real ones play
// no part. A simulated answer needs both the fake device switch and PLENIX_TEST_MODE set to
// exactly "1". With one of them missing, a camera set to "denied" still reads authorized.
TEST(CaptureSystemAccess, SimulatesOnlyWithTheFakeDevicesAndHonoursTheTestSwitchesOnlyInTestMode)
{
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        Environment environment;
        // Whether setReturned() is called before the status is read. It then prefers the
        // AFTER_SETTINGS value: a camera that is "denied" at first and "granted" after settings
        // reads denied without the call and authorized with it.
        bool returned;
        // An unset variable or an unknown word such as "maybe" reads as authorized, so a mistyped
        // value does not block the device.
        CaptureAuthorization camera;
        CaptureAuthorization microphone;
    };
    // The name must match as a whole: alone, with "=device-count=1" or with a bare "=" it counts,
    // but with "-x" appended it is another switch. The same holds inside
    // QTWEBENGINE_CHROMIUM_FLAGS, where it may follow other flags.
    const std::string fake = "--use-fake-device-for-media-stream";
    // Sets the camera alone. The microphone has its own variable, so it stays authorized in the
    // rows that use this.
    const Environment deniedCamera {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_CAMERA_ACCESS", "denied"}};
    const Row rows[] = {
        {"no fake devices: Linux grants", {"Chromium"}, deniedCamera, false, authorized, authorized},
        {"fake devices without test mode", {"Chromium", fake}, {{"PLENIX_TEST_CAMERA_ACCESS", "denied"}}, false,
            authorized, authorized},
        {"test mode true is not 1", {"Chromium", fake},
            {{"PLENIX_TEST_MODE", "true"}, {"PLENIX_TEST_CAMERA_ACCESS", "denied"}}, false, authorized, authorized},
        {"camera denied", {"Chromium", fake}, deniedCamera, false, denied, authorized},
        {"switch with a value", {"Chromium", fake + "=device-count=1"}, deniedCamera, false, denied, authorized},
        {"switch with an empty value", {"Chromium", fake + "="}, deniedCamera, false, denied, authorized},
        {"a longer switch name", {"Chromium", fake + "-x"}, deniedCamera, false, authorized, authorized},
        {"fake devices in the engine's flags", {"Chromium"},
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_CAMERA_ACCESS", "denied"},
                {"QTWEBENGINE_CHROMIUM_FLAGS", "--a " + fake}},
            false, denied, authorized},
        {"a longer name in the engine's flags", {"Chromium"},
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_CAMERA_ACCESS", "denied"},
                {"QTWEBENGINE_CHROMIUM_FLAGS", fake + "-x"}},
            false, authorized, authorized},
        {"microphone restricted, other words grant", {"Chromium", fake},
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_MICROPHONE_ACCESS", "restricted"},
                {"PLENIX_TEST_CAMERA_ACCESS", "maybe"}},
            false, authorized, restricted},
        {"after settings, before the return", {"Chromium", fake},
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_CAMERA_ACCESS", "denied"},
                {"PLENIX_TEST_CAMERA_ACCESS_AFTER_SETTINGS", "granted"}},
            false, denied, authorized},
        {"after settings, returned", {"Chromium", fake},
            {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_CAMERA_ACCESS", "denied"},
                {"PLENIX_TEST_CAMERA_ACCESS_AFTER_SETTINGS", "granted"}},
            true, authorized, authorized},
        {"returned without an after-settings value", {"Chromium", fake}, deniedCamera, true, denied, authorized},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureSystemAccess access(row.arguments, row.environment);
        // With no AFTER_SETTINGS value the first answer stands, so the last row remains denied
        // after the return.
        if (row.returned)
            access.setReturned();
        EXPECT_EQ(access.status(CaptureInput::camera), row.camera);
        EXPECT_EQ(access.status(CaptureInput::microphone), row.microphone);
    }
}

// Without saved rules both devices stand at Ask, which is why rows that leave them out expect
// "Site access · Ask".
CaptureRecovery notice(CaptureRecoveryCause cause, CaptureDevices devices, SiteDeviceRules saved = {},
    std::uint32_t chosen = 0)
{
    CaptureRecovery made;
    made.cause = cause;
    made.devices = devices;
    made.saved = saved;
    // Bits for the devices allowed for this visit: 2 reads as the camera, 3 as camera and
    // microphone. 0 means nothing was chosen, and the site line then falls back to the saved rule.
    made.chosen = chosen;
    made.origin = "http://127.0.0.1:8080";
    return made;
}

// The site line weighs several sources. A dismissed or blocked cause speaks for itself: the
// blocked row expects Block although its saved rules allow both devices. In the other rows a
// choice for the visit beats the saved rule, so chosen 3 with a saved camera Allow reads "Camera
// and microphone allowed for this visit".
TEST(CaptureRecovery, EachCauseHasItsTitleGuidanceSiteLineAndCloseWords)
{
    using Cause = CaptureRecoveryCause;
    using enum CaptureDevices;
    // Both rules are needed for "Site decision · Allow" in the notice that covers camera and
    // microphone.
    const SiteDeviceRules bothAllowed {CaptureRule::allow, CaptureRule::allow};
    // The microphone stays at Ask. That is enough for "Site decision · Allow" when the notice
    // concerns the camera alone.
    const SiteDeviceRules cameraAllowed {CaptureRule::allow, CaptureRule::ask};
    struct Row {
        CaptureRecovery notice;
        const char* title;
        const char* guidance;
        const char* site;
        // The settings-changed, no-match and failed-start rows expect "Return to site"; the
        // denied, restricted, dismissed and blocked rows expect "Done".
        const char* close;
    };
    const Row rows[] = {
        {notice(Cause::denied(CaptureInput::microphone), microphone),
            "The system has blocked microphone access for Plenix Browser",
            "In Settings, open Privacy \u2192 Microphone and enable Plenix Browser. If the system asks you to reopen "
            "the app, return to "
            "this site afterward.",
            "Site access \u00b7 Ask", "Done"},
        {notice(Cause::restricted(CaptureInput::camera), camera), "The system restricts camera access",
            "A system restriction controls this device. Contact the person who manages this computer to change access.",
            "Site access \u00b7 Ask", "Done"},
        {notice(Cause::settingsChanged(CaptureInput::camera), camera, cameraAllowed),
            "Camera access is enabled in the system",
            "Return to the site and use its retry or join control to start a new request.",
            "Site decision \u00b7 Allow", "Return to site"},
        {notice(Cause::noMatch(), microphone), "No microphone matched this request",
            "Connect a device or choose an available one in the meeting, then retry from the site.",
            "Site access \u00b7 Ask", "Return to site"},
        {notice(Cause::noMatch(), cameraAndMicrophone, {}, 2), "No matching camera and microphone combination",
            "Connect a device or choose an available one in the meeting, then retry from the site.",
            "Site access \u00b7 Camera allowed for this visit", "Return to site"},
        {notice(Cause::startFailed(), camera), "The camera couldn\u2019t start",
            "Check the selected device in the meeting and try again from the site.", "Site access \u00b7 Ask",
            "Return to site"},
        {notice(Cause::startFailed(), cameraAndMicrophone, bothAllowed),
            "Camera and microphone access couldn\u2019t start",
            "Check the selected device in the meeting and try again from the site.", "Site decision \u00b7 Allow",
            "Return to site"},
        {notice(Cause::startFailed(), cameraAndMicrophone, cameraAllowed, 3),
            "Camera and microphone access couldn\u2019t start",
            "Check the selected device in the meeting and try again from the site.",
            "Site access \u00b7 Camera and microphone allowed for this visit", "Return to site"},
        {notice(Cause::siteDismissed(), cameraAndMicrophone), "Camera and microphone request dismissed",
            "Use the site\u2019s microphone or camera control when you\u2019re ready to ask again.",
            "Site access \u00b7 Not allowed for this request", "Done"},
        {notice(Cause::siteBlocked(), microphone, bothAllowed), "Site access is blocked for microphone",
            "Change the site decision to Ask or Allow, then retry from the page.", "Site decision \u00b7 Block",
            "Done"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(row.notice.title(), row.title);
        EXPECT_EQ(row.notice.guidance(), row.guidance);
        EXPECT_EQ(row.notice.siteChoice(), row.site);
        EXPECT_EQ(row.notice.closeLabel(), row.close);
    }
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments,
    // which braces alone do not prevent.
    EXPECT_EQ((CaptureAuthorizationDetail {CaptureInput::camera, denied}.label()),
        "Camera access in the system \u00b7 Blocked");
    // A device the system has not yet decided on gets words of its own and is not reported as
    // blocked.
    EXPECT_EQ((CaptureAuthorizationDetail {CaptureInput::microphone, CaptureAuthorization::notDetermined}.label()),
        "Microphone access in the system \u00b7 Not asked yet");
    EXPECT_EQ(Cause::denied(CaptureInput::camera), Cause::denied(CaptureInput::camera));
    // For a denied cause the device is part of its identity, so a change from camera to microphone
    // counts as a different cause.
    EXPECT_FALSE(Cause::denied(CaptureInput::camera) == Cause::denied(CaptureInput::microphone));
    // A no-match cause does not concern one device, so the input stored with it is left out of the
    // comparison. The causes are built by hand because noMatch() takes no input to vary.
    EXPECT_EQ((Cause {Cause::Case::noMatch, CaptureInput::camera}),
        (Cause {Cause::Case::noMatch, CaptureInput::microphone}));
}

} // namespace
} // namespace plenix::capture
