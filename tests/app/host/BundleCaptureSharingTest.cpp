// The window's sharing control in the real bundle: a loopback page whose site's camera is
// allowed captures after a click, the trailing utilities show "1 tab using camera", its list
// shows the tab with the keyboard on "Go to tab", and "Stop sharing for this tab" ends the page's
// track, after which the control goes and the window says "Sharing ended". What the window shows
// is read from the host's log and the screen.

#include "BundleCamera.h"

namespace plenix::testing {
namespace {

class BundleCaptureSharing : public BundleCamera {
protected:
    // Starts the bundle on the watched camera page with its camera allowed, and captures.
    std::optional<Shown> capturing(QProcess& process, LoopbackPages& pages)
    {
        const std::string address = pages.address("/");
        writeRules("{\"" + address.substr(0, address.size() - 1) + "\":{\"camera\":\"Allow\"}}");
        auto shown = open(process, pages);
        if (!shown || !clickPageUntil(process, *shown, [&] { return colourArea(grabScreen(), shown->area, granted).fillsBox(); }))
            return std::nullopt;
        return shown;
    }
    // Clicks the window's sharing control until its list shows.
    bool openList(QProcess& process)
    {
        const auto button = placeOf(QStringLiteral("The window's sharing control \u201c1 tab using camera\u201d"));
        if (!button)
            return false;
        xtestClick(button->center().x(), button->center().y());
        return logged(process, QStringLiteral("The sharing list's focus is on"));
    }
};

TEST_F(BundleCaptureSharing, TheWindowsControlListsTheSharingTabAndItsStopEndsTheTrack)
{
    LoopbackPages pages({{"/camera", watchedCameraPage}});
    QProcess process;
    const auto shown = capturing(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(logged(process, QStringLiteral("The window's sharing control \u201c1 tab using camera\u201d is at"))) << m_output.toStdString();
    const auto button = placeOf(QStringLiteral("The window's sharing control \u201c1 tab using camera\u201d"));
    ASSERT_TRUE(button) << m_output.toStdString();
    EXPECT_EQ(button->width(), 32);
    // Among the trailing utilities: in the window's bottom trailing corner.
    EXPECT_GT(button->center().x(), shown->area.center().x());
    EXPECT_GT(button->center().y(), shown->area.center().y());

    const QImage before = grabScreen();
    ASSERT_TRUE(openList(process)) << m_output.toStdString();
    const QString id = [&] {
        const QRegularExpression go(QStringLiteral(R"(The sharing list's focus is on window\.sharing\.go\.(\d+))"));
        const auto match = go.match(m_output);
        return match.hasMatch() ? match.captured(1) : QString();
    }();
    ASSERT_FALSE(id.isEmpty()) << "the keyboard starts on the first Go to tab: " << m_output.toStdString();
    const auto list = placeOf(QStringLiteral("The sharing list"));
    const auto stopButton = placeOf(QStringLiteral("The sharing list's button window.sharing.stop.") + id);
    ASSERT_TRUE(list && stopButton) << m_output.toStdString();
    EXPECT_EQ(list->width(), 350);
    QImage screen;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return screen.pixel(list->center()) != before.pixel(list->center());
    })) << "the list is drawn over the board";
    screen.copy(shown->area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-sharing-list.png"));

    // Stopping ends the page's track; the last tab's end closes the list and is said.
    xtestClick(stopButton->center().x(), stopButton->center().y());
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), shown->area, ended).fillsBox(); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("Tabs sharing devices: 0"))) << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("The window announces \u201cSharing ended\u201d"))) << m_output.toStdString();
    screen = grabScreen();
    screen.copy(shown->area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-sharing-ended.png"));
    stop(process);
}

TEST_F(BundleCaptureSharing, GoToTabClosesTheListAndTheTrackGoesOn)
{
    LoopbackPages pages({{"/camera", watchedCameraPage}});
    QProcess process;
    const auto shown = capturing(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(logged(process, QStringLiteral("The window's sharing control \u201c1 tab using camera\u201d is at"))) << m_output.toStdString();
    ASSERT_TRUE(openList(process)) << m_output.toStdString();
    // Space on the focused "Go to tab" brings the tab forward and closes the list.
    ASSERT_TRUE(strokes({{"space"}}));
    EXPECT_TRUE(logged(process, QStringLiteral("The sharing list goes to the tab of "))) << m_output.toStdString();
    EXPECT_TRUE(colourArea(grabScreen(), shown->area, granted).fillsBox()) << "the camera keeps running";
    EXPECT_FALSE(m_output.contains(QStringLiteral("Sharing ended")));
    stop(process);
}

} // namespace
} // namespace plenix::testing
