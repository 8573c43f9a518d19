// The window's camera and microphone coordinator in the real bundle: a loopback page that asks
// for the camera when clicked, with no saved rule for its site, reaches the window's coordinator,
// which opens the question for the site; Escape declines it. What the window does is read from the host's log and
// the page's colour.

#include "BundleCamera.h"

namespace plenix::testing {
namespace {

using BundleCapturePermission = BundleCamera;

TEST_F(BundleCapturePermission, AClickedPagesCameraWithoutARuleIsPutToTheWindowsCoordinator)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    std::string site = pages.address("/");
    site = site.substr(site.find("//") + 2);
    site.pop_back();
    // Another site's Allow is no answer for this one.
    writeRules(R"({"http://127.0.0.1:1":{"camera":"Allow"}})");
    writeWideFrame(m_root / "library", pages.address("/camera"));
    QProcess process;
    start(process, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"}});
    std::optional<QRect> shown;
    ASSERT_TRUE(waitFor(process, [&] { return (shown = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = shown->intersected(application().primaryScreen()->geometry());
    ColourArea page;
    ASSERT_TRUE(waitFor(
        process, [&] { return (page = colourArea(grabScreen(), area, unasked)).fillsBox(); }, std::chrono::seconds(40)))
        << m_output.toStdString();
    // The frame is chosen first, so that the question has its frame to stand at.
    xtestClick(headerBand(page).x(), headerBand(page).y());
    // The first click may only bring the frame into focus: click again until the page asks.
    const QString open = QString::fromStdString("A camera or microphone question is open for " + site);
    QElapsedTimer sinceClick;
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        if (m_output.contains(open))
            return true;
        if (!sinceClick.isValid() || sinceClick.elapsed() > 1500) {
            xtestClick(page.box.center().x(), page.box.center().y());
            sinceClick.restart();
        }
        return false;
        },
        std::chrono::seconds(30)))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(QStringLiteral("A camera or microphone question reached its window")))
        << m_output.toStdString();
    // The question takes the keyboard as it opens; Escape declines, which refuses the page.
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(QStringLiteral("The question's focus is on")); }))
        << m_output.toStdString();
    xtestKeys({"Escape"});
    EXPECT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), area, refused).fillsBox(); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(QStringLiteral("Tabs sharing devices: 1"))) << "nothing was granted";
    stop(process);
}

} // namespace
} // namespace plenix::testing
