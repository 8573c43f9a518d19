// The site's camera and microphone controls in the real bundle: the Tab menu's "Camera and
// microphone…" opens them at the frame of a loopback page, the keyboard changes the camera's
// rule, which the rules file keeps and the page's next request meets without a question; a page
// that cannot capture gets the window's notice instead. What the window shows is read from the
// host's log and the screen.

#include "BundleCamera.h"
#include "BundleHostLog.h"

namespace plenix::testing {
namespace {

using BundleCaptureSite = BundleCamera;

TEST_F(BundleCaptureSite, TheTabMenuOpensTheSiteControlsWhoseCameraRuleAnswersTheNextRequest)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(openSiteControls(process, *shown)) << m_output.toStdString();
    const QString origin = QString::fromStdString("http://" + m_site);
    ASSERT_TRUE(logged(process, QStringLiteral("The camera and microphone controls are open for ") + origin))
        << m_output.toStdString();
    ASSERT_TRUE(logged(process, QStringLiteral("The controls' focus is on webpage.siteRule.Camera")))
        << m_output.toStdString();
    const auto panel = placeOf(QStringLiteral("The camera and microphone controls"));
    ASSERT_TRUE(panel) << m_output.toStdString();
    EXPECT_EQ(panel->width(), 335);
    // It hangs below the frame's header, near the page's trailing edge.
    EXPECT_TRUE(shown->area.contains(panel->topLeft())) << m_output.toStdString();
    EXPECT_GT(panel->center().x(), shown->page.box.center().x());
    const QPoint inside = panel->center();
    QImage screen;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return screen.pixel(inside) != unasked;
    })) << "the controls are drawn over the page";
    screen.copy(shown->area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-site-controls.png"));

    // Down on the camera's rule saves Allow; Escape closes the controls.
    ASSERT_TRUE(strokes({{"Down"}}));
    const std::string allowed = "{\"http://" + m_site + "\":{\"camera\":\"Allow\"}}";
    EXPECT_TRUE(waitFor(process, [&] { return rulesText() == allowed; })) << rulesText();
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(logged(process, QStringLiteral("The camera and microphone controls closed"))) << m_output.toStdString();

    // The page's request meets the saved Allow: no question, a live camera.
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return colourArea(grabScreen(), shown->area, granted).fillsBox();
    })) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(questionOpen)) << m_output.toStdString();
    stop(process);
}

TEST_F(BundleCaptureSite, ABlockSetInTheControlsRefusesThePageWithoutAQuestion)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(openSiteControls(process, *shown)) << m_output.toStdString();
    ASSERT_TRUE(logged(process, QStringLiteral("The controls' focus is on webpage.siteRule.Camera")))
        << m_output.toStdString();
    // Down twice: Allow, then (once saved) Block; a third Down at the end changes nothing. Each
    // save ends with the keyboard back on the camera's rule.
    const std::string prefix = "{\"http://" + m_site + "\":{\"camera\":";
    for (const char* rule : {"Allow", "Block"}) {
        SCOPED_TRACE(rule);
        const qsizetype from = m_output.size();
        ASSERT_TRUE(strokes({{"Down"}}));
        ASSERT_TRUE(waitFor(process, [&] { return rulesText() == prefix + "\"" + rule + "\"}}"; })) << rulesText();
        ASSERT_TRUE(loggedAfter(process, m_output,
            QStringLiteral("The controls' focus is on webpage\\.siteRule\\.Camera"), from, 30))
            << m_output.mid(from).toStdString();
    }
    ASSERT_TRUE(strokes({{"Down"}}));
    ASSERT_TRUE(strokes({{"Escape"}}));
    EXPECT_TRUE(logged(process, QStringLiteral("The camera and microphone controls closed"))) << m_output.toStdString();
    EXPECT_EQ(rulesText(), prefix + "\"Block\"}}");
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return colourArea(grabScreen(), shown->area, refused).fillsBox();
    })) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(questionOpen)) << m_output.toStdString();
    stop(process);
}

TEST_F(BundleCaptureSite, BlockOrAskInTheControlsEndsTheTabsLiveTrack)
{
    ASSERT_NE(watchedCameraPage, clickCameraPage);
    // Allow → Block one step down, Allow → Ask one step up: either restriction is in force at
    // once, and the tab's camera stops.
    struct Row {
        const char* name;
        const char* key;
        std::string saved;
    };
    const Row rows[] = {{"block", "Down", R"("camera":"Block")"}, {"ask", "Up", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts the bundle over a new board.
        fs::remove_all(m_root / "library");
        fs::create_directories(m_root / "library");
        LoopbackPages pages({{"/camera", watchedCameraPage}});
        const std::string address = pages.address("/");
        const std::string origin = address.substr(0, address.size() - 1);
        writeRules("{\"" + origin + "\":{\"camera\":\"Allow\"}}");
        m_output.clear();
        QProcess process;
        const auto shown = open(process, pages);
        ASSERT_TRUE(shown) << m_output.toStdString();
        ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
            return colourArea(grabScreen(), shown->area, granted).fillsBox();
        })) << m_output.toStdString();
        ASSERT_TRUE(openSiteControls(process, *shown)) << m_output.toStdString();
        ASSERT_TRUE(logged(process, QStringLiteral("The controls' focus is on webpage.siteRule.Camera")))
            << m_output.toStdString();
        ASSERT_TRUE(strokes({{row.key}}));
        const std::string saved = row.saved.empty() ? "{}" : "{\"" + origin + "\":{" + row.saved + "}}";
        EXPECT_TRUE(waitFor(process, [&] { return rulesText() == saved; })) << rulesText();
        ASSERT_TRUE(strokes({{"Escape"}}));
        EXPECT_TRUE(waitFor(
            process, [&] { return colourArea(grabScreen(), shown->area, ended).fillsBox(); }, std::chrono::seconds(20)))
            << m_output.toStdString();
        EXPECT_TRUE(logged(process, QStringLiteral("Tabs sharing devices: 0"))) << m_output.toStdString();
        stop(process);
    }
}

TEST_F(BundleCaptureSite, APageThatCannotCaptureGetsTheWindowsNoticeInstead)
{
    // A plain http page of a host that is not this computer is no capture site; the engine's
    // proxy is the test's server, so the name reaches 127.0.0.1.
    CountedSite site([](QTcpSocket* socket, const QByteArray& path, quint16) {
        if (path == "/camera")
            LoopbackHttp::respond(socket, "text/html", clickCameraPage);
        else
            LoopbackHttp::notFound(socket);
    });
    writeWideFrame(m_root / "library", "http://p.test:" + std::to_string(site.port()) + "/camera");
    QProcess process;
    start(process,
        {{"QTWEBENGINE_CHROMIUM_FLAGS",
            QStringLiteral("--use-fake-device-for-media-stream --proxy-server=127.0.0.1:%1").arg(site.port())}});
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    Shown shown {window->intersected(application().primaryScreen()->geometry()), {}};
    ASSERT_TRUE(waitFor(
        process, [&] { return (shown.page = colourArea(grabScreen(), shown.area, unasked)).fillsBox(); },
        std::chrono::seconds(40)))
        << site.targets() << m_output.toStdString();
    ASSERT_TRUE(openSiteControls(process, shown)) << m_output.toStdString();
    EXPECT_TRUE(logged(process,
        QStringLiteral(
            "The feedback island shows \u201cCamera and microphone controls require a secure webpage.\u201d")))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(QStringLiteral("The camera and microphone controls are open")))
        << m_output.toStdString();
    stop(process);
}

} // namespace
} // namespace plenix::testing
