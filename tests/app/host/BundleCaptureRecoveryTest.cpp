// The camera's recovery notices in the real bundle: a loopback page's getUserMedia that fails in
// the engine raises the window's notice at the page's frame, expanded, whose buttons the user
// clicks. Where the notice and its buttons are is read from the host's log.

#include "BundleCamera.h"

namespace plenix::testing {
namespace {

using BundleCaptureRecovery = BundleCamera;

// The click page asking for a camera that no device matches.
const QByteArray unmatchedCameraPage =
    QByteArray(clickCameraPage)
        .replace("getUserMedia({video: true})", R"(getUserMedia({video: {deviceId: {exact: "none"}}}))");

// The notice's words follow this in the log. Tests wait for the prefix alone and then check the
// words, so a notice with other words fails at once instead of after a timeout.
const QString noticeSays = QStringLiteral("The camera or microphone notice says ");

// The page's bottom leading corner, away from the notice at the header's trailing end, is drawn
// in `colour`.
bool cornerShows(const QImage& screen, const QRect& page, QRgb colour)
{
    // For a page whose bottom left pixel is (100, 500), the patch covers x 112 to 115 and y 484 to
    // 487. A single matching sample is enough; the whole page can't be asked to fill its box while
    // the notice covers part of it.
    return colourArea(screen, QRect(page.bottomLeft() + QPoint(12, -16), QSize(4, 4)), colour).samples > 0;
}

// The saved Allow takes the permission out of the way, so that what fails is the search for a
// device with the id "none". The page therefore has to show its failed colour, not the refused
// one.
TEST_F(BundleCaptureRecovery, AnUnmatchedCameraOfAnAllowedSiteRaisesTheNoticeWhoseReturnToSiteClosesIt)
{
    LoopbackPages pages({{"/camera", unmatchedCameraPage}});
    const std::string address = pages.address("/");
    writeRules("{\"" + address.substr(0, address.size() - 1) + "\":{\"camera\":\"Allow\"}}");
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] { return m_output.contains(noticeSays); }))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(noticeSays + QStringLiteral("No camera matched this request")))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(questionOpen)) << "the site's Allow asks nothing";
    // The button's place is waited for on its own, since the notice's words may be logged before
    // it.
    ASSERT_TRUE(logged(process, QStringLiteral("The notice's button webpage.closeCaptureRecovery is at")))
        << m_output.toStdString();
    const auto notice = placeOf(QStringLiteral("The camera or microphone notice"));
    const auto close = placeOf(QStringLiteral("The notice's button webpage.closeCaptureRecovery"));
    ASSERT_TRUE(notice && close) << m_output.toStdString();
    EXPECT_TRUE(shown->area.contains(notice->topLeft())) << m_output.toStdString();
    EXPECT_GT(notice->center().x(), shown->page.box.center().x())
        << "hangs from the frame's header, at its trailing end";
    // The page itself heard the failure, and the notice is drawn over it.
    const QPoint inside = notice->topLeft() + QPoint(notice->width() / 2, notice->height() / 2);
    QImage screen;
    // Both conditions are judged on the same grab: the corner shows that the page has heard the
    // failure, and the notice's centre in another colour shows that something is drawn over that
    // page.
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return cornerShows(screen, shown->page.box, failed) && screen.pixel(inside) != failed;
    })) << m_output.toStdString();
    screen.copy(shown->area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-recovery-no-match.png"));

    xtestClick(close->center().x(), close->center().y());
    EXPECT_TRUE(logged(process, QStringLiteral("The camera or microphone notice closed"))) << m_output.toStdString();
    stop(process);
}

// The saved Block answers the page without a question, so the notice is the first thing the click
// raises. From there its button has to lead to the controls of that same site.
TEST_F(BundleCaptureRecovery, ABlockedSitesNoticeOpensTheSitesControlsAtTheFrame)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    const std::string address = pages.address("/");
    const std::string origin = address.substr(0, address.size() - 1);
    writeRules("{\"" + origin + "\":{\"camera\":\"Block\"}}");
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] { return m_output.contains(noticeSays); }))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(noticeSays + QStringLiteral("Site access is blocked for camera")))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return cornerShows(grabScreen(), shown->page.box, refused); }))
        << m_output.toStdString();
    ASSERT_TRUE(logged(process, QStringLiteral("The notice's button webpage.openBlockedSite is at")))
        << m_output.toStdString();
    const auto controls = placeOf(QStringLiteral("The notice's button webpage.openBlockedSite"));
    ASSERT_TRUE(controls) << m_output.toStdString();
    // Taken while the notice is still up. The whole screen is kept because the panel's rectangle
    // isn't known until the controls have opened.
    const QImage before = grabScreen();
    xtestClick(controls->center().x(), controls->center().y());
    // The controls are logged with the full origin, scheme included, unlike the question, which
    // names only host and port.
    ASSERT_TRUE(logged(process, QString::fromStdString("The camera and microphone controls are open for " + origin)))
        << m_output.toStdString();
    // Opening and being placed are separate log lines, and the rectangle can be read only once the
    // second is there.
    ASSERT_TRUE(logged(process, QStringLiteral("The camera and microphone controls is at"))) << m_output.toStdString();
    const auto panel = placeOf(QStringLiteral("The camera and microphone controls"));
    ASSERT_TRUE(panel) << m_output.toStdString();
    EXPECT_TRUE(shown->area.contains(panel->topLeft())) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(QStringLiteral("The camera or microphone notice closed")))
        << "the controls take its place";
    // The controls are drawn where the notice was.
    QImage screen;
    // Both copies are cut from the panel's rectangle, so a change elsewhere on the screen doesn't
    // count, while one differing pixel inside it does.
    EXPECT_TRUE(waitFor(process, [&] { return (screen = grabScreen()).copy(*panel) != before.copy(*panel); }))
        << m_output.toStdString();
    screen.copy(shown->area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-recovery-blocked-site.png"));
    stop(process);
}

// Two permissions are in play: the user allows the site in the question, and only then does the
// system's denial, simulated through the environment, stop the camera and raise the notice.
TEST_F(BundleCaptureRecovery, ACameraTheSystemDeniesSendsTheUserToTheCameraPanelAndIsReadAgainOnTheReturn)
{
    // The desktop's settings program, standing in: it notes what it was asked to open.
    const fs::path programs = m_root / "programs";
    fs::create_directories(programs);
    const fs::path opened = m_root / "settings-opened";
    {
        // The inner block closes the stream before the script is run: its text is then on disk,
        // and Linux refuses to execute a file that is still open for writing.
        std::ofstream script(programs / "gnome-control-center");
        // The script writes its arguments and a newline to the file, so being run with "camera"
        // leaves "camera\n". The single quotes keep a path with spaces in one piece.
        script << "#!/bin/sh\necho \"$@\" > '" << opened.string() << "'\n";
    }
    fs::permissions(programs / "gnome-control-center", fs::perms::owner_all);
    LoopbackPages pages({{"/camera", clickCameraPage}});
    QProcess process;
    const auto shown = open(process, pages, unasked,
        {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_CAMERA_ACCESS", "denied"},
            {"PLENIX_TEST_CAMERA_ACCESS_AFTER_SETTINGS", "authorized"},
            {"PATH", QString::fromStdString(programs.string()) + ":" + qEnvironmentVariable("PATH")}});
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return m_output.contains(QStringLiteral("The question's focus is on"));
    })) << m_output.toStdString();
    const auto allow = placeOf(QStringLiteral("The question's answer webpage.allowMicrophone"));
    ASSERT_TRUE(allow) << m_output.toStdString();
    xtestClick(allow->center().x(), allow->center().y());
    ASSERT_TRUE(logged(process, QStringLiteral("The notice's button webpage.captureSystemSettings is at")))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(noticeSays + "The system has blocked camera access for Plenix Browser"))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return cornerShows(grabScreen(), shown->page.box, refused); }))
        << m_output.toStdString();
    grabScreen().copy(shown->area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-recovery-denied.png"));

    const auto settings = placeOf(QStringLiteral("The notice's button webpage.captureSystemSettings"));
    xtestClick(settings->center().x(), settings->center().y());
    // Polled, as the script runs in a process of its own after the click.
    ASSERT_TRUE(waitFor(process, [&] { return readAll(opened) == "camera\n"; })) << readAll(opened);

    // The user leaves for the settings, allows the camera there and comes back to the window:
    // the notice opens again, read anew.
    const qsizetype left = m_output.size();
    // Window 0 is X11's None: no window has the keyboard any more, which puts the browser in the
    // background without another program having to be opened.
    ASSERT_TRUE(withXTest(
        [](Display* display) { return XSetInputFocus(display, Window(0), RevertToPointerRoot, CurrentTime) != 0; }));
    // Searching from `left` skips all that was logged before the focus was taken away, so an
    // earlier line can't pass for this one.
    ASSERT_TRUE(waitFor(process, [&] {
        return m_output.indexOf(QStringLiteral("The application is in the background"), left) >= 0;
    })) << m_output.toStdString();
    // The click goes to the header because one in the page could ask for the camera again, and a
    // new request could raise a notice of its own.
    xtestClick(headerBand(shown->page).x(), headerBand(shown->page).y());
    EXPECT_TRUE(waitFor(process, [&] {
        // The denied notice is already in the log under the same prefix; the new words and the
        // start at `left` together tell the second reading from the first.
        return m_output.indexOf(noticeSays + "Camera access is enabled in the system", left) >= 0;
    })) << m_output.toStdString();
    stop(process);
}

} // namespace
} // namespace plenix::testing
