// The window's sharing control in the real bundle: a loopback page whose site's camera is
// allowed captures after a click, the trailing utilities show "1 tab using camera", its list
// shows the tab with the keyboard on "Go to tab", and "Stop sharing for this tab" ends the page's
// track, after which the control goes and the window says "Sharing ended". Two pages of two
// sites on one plenix, one with the camera and one with the microphone: each tab's badge in the
// rail and the window's control agree, the badge's popover closes on Escape and stops one tab,
// leaving the other.
// What the window shows is read from the host's log and the screen.

#include "BundleCamera.h"
#include "BundleFocusEntry.h"
#include "tests/app/library/session/SceneFixtures.h"

namespace plenix::testing {
namespace {

// Teal until clicked; then asks for the microphone: yellow with a live track, magenta once it
// ended, red when refused.
inline constexpr QRgb micUnasked = qRgb(0, 0x80, 0x80);
inline constexpr QRgb micLive = qRgb(0xc0, 0xc0, 0);
inline constexpr QRgb micEnded = qRgb(0xc0, 0, 0xc0);
inline const QByteArray watchedMicrophonePage = R"(<html><body style="margin:0;height:100vh;background:#008080"><script>
let asked = false;
document.addEventListener("mousedown", () => {
  if (asked) return;
  asked = true;
  navigator.mediaDevices.getUserMedia({audio: true}).then(stream => {
    const track = stream.getAudioTracks()[0];
    document.body.style.background = track.readyState === "live" ? "#c0c000" : "#0000ff";
    setInterval(() => { if (track.readyState === "ended") document.body.style.background = "#c000c0"; }, 100);
  }, error => {
    document.body.style.background = error.name === "NotAllowedError" ? "#ff0000" : "#0000ff";
  });
});
</script></body></html>)";

// One open plenix seen at scale 1 with two frames of 480 × 300 points side by side.
void writeTwoFrames(const fs::path& root, const std::string& first, const std::string& second)
{
    namespace fixture = library::testing;
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    fixture::FixtureFile file(root);
    file.plenix(fixture::plenixB,
        replaced(fixture::plenixPayload(fixture::plenixB, "Sharing", true), R"("scale":2.0)", R"("scale":1.0)"));
    const std::pair<const char*, const std::string*> frames[] = {{fixture::frame1, &first}, {fixture::frame2, &second}};
    for (std::size_t index = 0; index < 2; ++index) {
        std::string payload = fixture::framePayload(frames[index].first, fixture::plenixB, index + 1, false);
        payload = replaced(payload, "http://127.0.0.1/a", *frames[index].second);
        payload = replaced(payload, R"("width":400.0)", R"("width":480.0)");
        payload =
            replaced(payload, R"("x":10.0,"y":20.0)", R"("x":)" + std::to_string(120 + 540 * index) + R"(.0,"y":80.0)");
        file.frame(frames[index].first, fixture::plenixB, payload);
    }
}

std::string siteOf(const std::string& address)
{
    std::string site = address.substr(address.find("//") + 2);
    return site.substr(0, site.find('/'));
}

class BundleCaptureSharing : public BundleCamera {
protected:
    // Starts the bundle on the watched camera page with its camera allowed, and captures.
    std::optional<Shown> capturing(QProcess& process, LoopbackPages& pages)
    {
        const std::string address = pages.address("/");
        writeRules("{\"" + address.substr(0, address.size() - 1) + "\":{\"camera\":\"Allow\"}}");
        auto shown = open(process, pages);
        if (!shown || !clickPageUntil(process, *shown, [&] {
                return colourArea(grabScreen(), shown->area, granted).fillsBox();
            }))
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
    ASSERT_TRUE(logged(process, QStringLiteral("The window's sharing control \u201c1 tab using camera\u201d is at")))
        << m_output.toStdString();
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
    EXPECT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), shown->area, ended).fillsBox(); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("Tabs sharing devices: 0"))) << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("The window announces \u201cSharing ended\u201d")))
        << m_output.toStdString();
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
    ASSERT_TRUE(logged(process, QStringLiteral("The window's sharing control \u201c1 tab using camera\u201d is at")))
        << m_output.toStdString();
    ASSERT_TRUE(openList(process)) << m_output.toStdString();
    // Space on the focused "Go to tab" brings the tab forward and closes the list.
    ASSERT_TRUE(strokes({{"space"}}));
    EXPECT_TRUE(logged(process, QStringLiteral("The sharing list goes to the tab of "))) << m_output.toStdString();
    EXPECT_TRUE(colourArea(grabScreen(), shown->area, granted).fillsBox()) << "the camera keeps running";
    EXPECT_FALSE(m_output.contains(QStringLiteral("Sharing ended")));
    stop(process);
}

TEST_F(BundleCaptureSharing, TwoTabsBadgesAndTheWindowsControlAgreeAndStoppingOneLeavesTheOther)
{
    LoopbackPages cameraPages({{"/camera", watchedCameraPage}});
    LoopbackPages microphonePages({{"/microphone", watchedMicrophonePage}});
    const std::string camera = cameraPages.address("/camera");
    const std::string microphone = microphonePages.address("/microphone");
    const std::string cameraSite = siteOf(camera);
    const std::string microphoneSite = siteOf(microphone);
    writeRules("{\"http://" + cameraSite + "\":{\"camera\":\"Allow\"},\"http://" + microphoneSite
        + "\":{\"microphone\":\"Allow\"}}");
    writeTwoFrames(m_root / "library", camera, microphone);
    QProcess process;
    start(process, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"}});
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    Shown cameraShown {area, {}};
    Shown microphoneShown {area, {}};
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        const QImage screen = grabScreen();
        cameraShown.page = colourArea(screen, area, unasked);
        microphoneShown.page = colourArea(screen, area, micUnasked);
        return cameraShown.page.fillsBox() && microphoneShown.page.fillsBox();
        },
        std::chrono::seconds(40)))
        << m_output.toStdString();

    // Both capture after a click, the camera first.
    ASSERT_TRUE(clickPageUntil(process, cameraShown, [&] {
        return colourArea(grabScreen(), area, granted).fillsBox();
    })) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, microphoneShown, [&] {
        return colourArea(grabScreen(), area, micLive).fillsBox();
    })) << m_output.toStdString();

    // The window's control counts two tabs; each tab's badge in the rail names its own device.
    const QString both = QStringLiteral("The window's sharing control \u201c2 tabs using camera or microphone\u201d");
    ASSERT_TRUE(logged(process, both + QStringLiteral(" is at"))) << m_output.toStdString();
    const auto badgeLine = [](const std::string& site, const char* devices) {
        return QRegularExpression(QStringLiteral(R"re(The sharing badge (frame\.microphone\.\S+) \x{201c})re")
            + QRegularExpression::escape(QString::fromStdString(site) + QStringLiteral(", ") + QLatin1String(devices)
                + QStringLiteral(" in use, sharing controls")));
    };
    const auto badgeName = [&](const QRegularExpression& line) {
        const auto match = line.match(m_output);
        return match.hasMatch() ? match.captured(1) : QString();
    };
    ASSERT_TRUE(waitFor(process, [&] {
        return !badgeName(badgeLine(cameraSite, "camera")).isEmpty()
            && !badgeName(badgeLine(microphoneSite, "microphone")).isEmpty();
    })) << m_output.toStdString();
    const QString cameraBadge = badgeName(badgeLine(cameraSite, "camera"));
    const QString microphoneBadge = badgeName(badgeLine(microphoneSite, "microphone"));
    EXPECT_NE(cameraBadge, microphoneBadge);
    const auto badgePlace = [&](const QString& name, const std::string& site, const char* devices) {
        return placeOf(QStringLiteral("The sharing badge ") + name + QStringLiteral(" \u201c")
            + QString::fromStdString(site) + QStringLiteral(", ") + QLatin1String(devices)
            + QStringLiteral(" in use, sharing controls\u201d"));
    };
    const auto control = placeOf(both);
    const auto microphonePlace = badgePlace(microphoneBadge, microphoneSite, "microphone");
    const auto cameraPlace = badgePlace(cameraBadge, cameraSite, "camera");
    ASSERT_TRUE(control && microphonePlace && cameraPlace) << m_output.toStdString();
    EXPECT_EQ(control->width(), 64);
    for (const QRect& badge : {*cameraPlace, *microphonePlace}) {
        EXPECT_EQ(badge.width(), 24);
        // Beside the tab entries, in the widened rail at the window's leading edge.
        EXPECT_LT(badge.left(), area.left() + 80);
        EXPECT_GE(badge.left(), area.left() + 32);
    }
    grabScreen().copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-sharing-two-tabs.png"));

    // The microphone tab's badge opens its popover with the keyboard on the stop button.
    const QImage before = grabScreen();
    const QString opened = QStringLiteral("The sharing popover of ") + microphoneBadge + QStringLiteral(" is at");
    const QString closed = QStringLiteral("The sharing popover of ") + microphoneBadge + QStringLiteral(" closed");
    // Clicks the badge until its popover opens once more.
    const auto openPopover = [&] {
        const qsizetype before = m_output.count(opened);
        QElapsedTimer sinceClick;
        return waitFor(process, [&] {
            if (m_output.count(opened) > before)
                return true;
            if (!sinceClick.isValid() || sinceClick.elapsed() > 3000) {
                xtestClick(microphonePlace->center().x(), microphonePlace->center().y());
                sinceClick.restart();
            }
            return false;
        });
    };
    ASSERT_TRUE(openPopover()) << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("The sharing popover's focus is on webpage.stopSharing")))
        << m_output.toStdString();
    const auto popover = placeOf(QStringLiteral("The sharing popover of ") + microphoneBadge);
    ASSERT_TRUE(popover) << m_output.toStdString();
    EXPECT_GE(popover->width(), 290) << "the 290-point content in the popover's frame";
    EXPECT_LE(popover->width(), 296);
    EXPECT_GT(popover->left(), microphonePlace->right()) << "beside the rail badge's trailing edge";
    QImage screen;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return screen.pixel(popover->center()) != before.pixel(popover->center());
    })) << "the popover is drawn over the board";
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-sharing-badge-popover.png"));

    // Space stops the microphone tab alone: its track ends, the camera's goes on, and the
    // window's control counts one tab.
    // Escape closes it from the window's keys, and nothing stops; the badge opens it again.
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(logged(process, closed)) << m_output.toStdString();
    EXPECT_TRUE(colourArea(grabScreen(), area, micLive).fillsBox());
    ASSERT_TRUE(openPopover()) << m_output.toStdString();
    const qsizetype closes = m_output.count(closed);
    ASSERT_TRUE(strokes({{"space"}}));
    EXPECT_TRUE(waitFor(process, [&] { return m_output.count(closed) > closes; })) << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), area, micEnded).fillsBox(); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("The window's sharing control reads \u201c1 tab using camera\u201d")))
        << m_output.toStdString();
    EXPECT_TRUE(colourArea(grabScreen(), area, granted).fillsBox()) << "the camera tab keeps sharing";
    EXPECT_FALSE(m_output.contains(QStringLiteral("Sharing ended")));

    // In focus mode the camera page's header carries its badge; its popover opens below it and
    // Escape closes it without leaving focus mode, so the badge opens it again.
    const QRegularExpression focusedHeader(
        QStringLiteral(R"re(The focused page header is over (-?\d+),(-?\d+) (\d+)x(\d+))re"));
    // The camera frame's header, revealed by the pointer over its caption, enters focus mode
    // from its toolbar's third control, 175 points from its trailing end. The window logs in its
    // own coordinates, whose top is its menu bar's.
    const QPoint origin = window->topLeft() - QPoint(0, windowMenuBarHeight);
    bool focused = false;
    for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
        const auto header = loggedRect(m_output, QStringLiteral("Frame header 1"));
        ASSERT_TRUE(header) << m_output.toStdString();
        const QRect shownHeader = header->translated(origin);
        ASSERT_TRUE(xtestMove(shownHeader.left() + 60, shownHeader.center().y()));
        ASSERT_TRUE(waitFor(
            process, [&] { return loggedRevealed(m_output); }, std::chrono::seconds(20)))
            << m_output.toStdString();
        const QRect revealedHeader = loggedRect(m_output, QStringLiteral("Frame header 1"))->translated(origin);
        const QPoint control(revealedHeader.right() + 1 - 175 + 70 + 16, revealedHeader.center().y());
        ASSERT_TRUE(xtestMove(control.x(), control.y()));
        ASSERT_TRUE(xtestClick(control.x(), control.y()));
        focused = waitFor(
            process, [&] { return focusedHeader.match(m_output).hasMatch(); }, std::chrono::seconds(8));
    }
    ASSERT_TRUE(focused) << m_output.toStdString();
    // The page settles across the window.
    ASSERT_TRUE(waitFor(process, [&] {
        return colourArea(grabScreen(), area, granted).box.width() > area.width() * 3 / 4;
    })) << m_output.toStdString();
    const QImage focusedScreen = grabScreen();
    const QString headerBadge = QStringLiteral("The sharing badge webpage.focusMicrophone \u201c")
        + QString::fromStdString(cameraSite) + QStringLiteral(", camera in use, sharing controls\u201d");
    ASSERT_TRUE(logged(process, headerBadge + QStringLiteral(" is at"))) << m_output.toStdString();
    const QString headerOpened = QStringLiteral("The sharing popover of webpage.focusMicrophone is at");
    const QString headerClosed = QStringLiteral("The sharing popover of webpage.focusMicrophone closed");
    const auto openHeaderPopover = [&] {
        const qsizetype before = m_output.count(headerOpened);
        QElapsedTimer sinceClick;
        return waitFor(process, [&] {
            const auto badge = placeOf(headerBadge);
            if (m_output.count(headerOpened) > before)
                return true;
            if (badge && (!sinceClick.isValid() || sinceClick.elapsed() > 3000)) {
                xtestClick(badge->center().x(), badge->center().y());
                sinceClick.restart();
            }
            return false;
        });
    };
    ASSERT_TRUE(openHeaderPopover()) << m_output.toStdString();
    const auto headerPlace = placeOf(headerBadge);
    const auto headerPopover = placeOf(QStringLiteral("The sharing popover of webpage.focusMicrophone"));
    ASSERT_TRUE(headerPlace && headerPopover) << m_output.toStdString();
    EXPECT_EQ(headerPlace->width(), 24);
    EXPECT_GT(headerPopover->top(), headerPlace->bottom()) << "below the header's badge";
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return screen.pixel(headerPopover->center()) != focusedScreen.pixel(headerPopover->center());
    })) << "the popover is drawn over the focused page";
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-sharing-focus-popover.png"));
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(logged(process, headerClosed)) << m_output.toStdString();
    ASSERT_TRUE(openHeaderPopover()) << "still in focus mode: " << m_output.toStdString();
    const qsizetype headerCloses = m_output.count(headerClosed);
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(waitFor(process, [&] { return m_output.count(headerClosed) > headerCloses; }))
        << m_output.toStdString();
    // The rail at the leading edge shows the camera tab's badge; its popover holds the rail, and a
    // click on the page closes it, after which the rail hides with its badge.
    const qsizetype beforeReveal = m_output.size();
    ASSERT_TRUE(xtestMove(area.left() + 2, area.center().y()));
    ASSERT_TRUE(logged(process, QStringLiteral("The tab rail is revealed in focus mode"))) << m_output.toStdString();
    const QString railBadge = QStringLiteral("The sharing badge ") + cameraBadge + QStringLiteral(" \u201c")
        + QString::fromStdString(cameraSite) + QStringLiteral(", camera in use, sharing controls\u201d is at");
    ASSERT_TRUE(waitFor(process, [&] { return m_output.indexOf(railBadge, beforeReveal) >= 0; }))
        << m_output.toStdString();
    const QString railOpened = QStringLiteral("The sharing popover of ") + cameraBadge + QStringLiteral(" is at");
    const QString railClosed = QStringLiteral("The sharing popover of ") + cameraBadge + QStringLiteral(" closed");
    const auto railPlace = [&] {
        return placeOf(QStringLiteral("The sharing badge ") + cameraBadge + QStringLiteral(" \u201c")
            + QString::fromStdString(cameraSite) + QStringLiteral(", camera in use, sharing controls\u201d"));
    };
    ASSERT_TRUE(railPlace()) << m_output.toStdString();
    ASSERT_TRUE(xtestMove(railPlace()->center().x(), railPlace()->center().y()));
    {
        QElapsedTimer sinceClick;
        ASSERT_TRUE(waitFor(process, [&] {
            if (m_output.contains(railOpened))
                return true;
            if (!sinceClick.isValid() || sinceClick.elapsed() > 3000) {
                xtestClick(railPlace()->center().x(), railPlace()->center().y());
                sinceClick.restart();
            }
            return false;
        })) << m_output.toStdString();
    }
    const QString railHidden = QStringLiteral("The tab rail is hidden in focus mode");
    const qsizetype hides = m_output.count(railHidden);
    ASSERT_TRUE(xtestClick(area.center().x(), area.center().y()));
    EXPECT_TRUE(logged(process, railClosed)) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return m_output.count(railHidden) > hides; })) << m_output.toStdString();
    EXPECT_TRUE(colourArea(grabScreen(), area, granted).box.width() > area.width() * 3 / 4)
        << "still in focus mode, still sharing";

    // The next Escape is focus mode's own: back to the board.
    ASSERT_TRUE(strokes({{"Escape"}}));
    ASSERT_TRUE(logged(process, QStringLiteral("The focused page header is hidden"))) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, micEnded).fillsBox(); }))
        << m_output.toStdString();

    // The window's list now holds the camera tab alone; its stop ends the last sharing.
    ASSERT_TRUE(logged(process, QStringLiteral("The window's sharing control \u201c1 tab using camera\u201d is at")))
        << m_output.toStdString();
    ASSERT_TRUE(openList(process)) << m_output.toStdString();
    const QRegularExpression go(QStringLiteral(R"(The sharing list's focus is on window\.sharing\.go\.(\d+))"));
    QString id;
    for (auto match = go.globalMatch(m_output); match.hasNext();)
        id = match.next().captured(1);
    ASSERT_FALSE(id.isEmpty()) << m_output.toStdString();
    const auto stopButton = placeOf(QStringLiteral("The sharing list's button window.sharing.stop.") + id);
    ASSERT_TRUE(stopButton) << m_output.toStdString();
    xtestClick(stopButton->center().x(), stopButton->center().y());
    EXPECT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), area, ended).fillsBox(); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("Tabs sharing devices: 0"))) << m_output.toStdString();
    EXPECT_TRUE(logged(process, QStringLiteral("The window announces \u201cSharing ended\u201d")))
        << m_output.toStdString();
    grabScreen().copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-sharing-two-tabs-ended.png"));
    stop(process);
}

} // namespace
} // namespace plenix::testing
