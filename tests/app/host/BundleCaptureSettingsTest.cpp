// Saved camera decisions in the real bundle: an Allow set in a loopback site's controls is listed
// in the settings window's Site Permissions (Ctrl+,), whose reset stops the page's camera, empties
// the rules file's entry and makes the page ask again; and a question that is up goes when the
// window stops being the active one. What the window shows is read from the host's log and the
// screen.

#include "BundleCamera.h"
#include "BundleHostLog.h"

namespace plenix::testing {
namespace {

// Orange until clicked; each click asks for the camera: green with a live track, red when
// refused, purple once a granted track has ended.
const QByteArray askingPage = R"(<html><body style="margin:0;height:100vh;background:#c08000"><script>
document.addEventListener("mousedown", () => {
  navigator.mediaDevices.getUserMedia({video: true}).then(stream => {
    const track = stream.getVideoTracks()[0];
    document.body.style.background = track.readyState === "live" ? "#00c000" : "#0000ff";
    setInterval(() => { if (track.readyState === "ended") document.body.style.background = "#800080"; }, 100);
  }, error => {
    document.body.style.background = error.name === "NotAllowedError" ? "#ff0000" : "#0000ff";
  });
});
</script></body></html>)";

class BundleCaptureSettings : public BundleCamera {
protected:
    std::optional<QRegularExpressionMatch> loggedFrom(QProcess& process, const QString& pattern, qsizetype from)
    {
        return loggedAfter(process, m_output, pattern, from, 20);
    }
    bool clickAt(QPoint point) { return xtestClick(point.x(), point.y()); }
    void save(const Shown& shown, const char* name)
    {
        grabScreen().copy(shown.area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/%1.png").arg(QLatin1String(name)));
    }
    // Ctrl+, over the page, then a click on the Site Permissions section.
    bool openSitePermissions(QProcess& process, const Shown& shown)
    {
        qsizetype from = m_output.size();
        std::optional<QRegularExpressionMatch> section;
        // The first press may come before the window holds the keyboard of the display.
        for (int attempt = 0; attempt < 3 && !section; ++attempt) {
            clickAt(headerBand(shown.page));
            strokes({{"comma", "Control_L"}});
            section = loggedAfter(process, m_output,
                QStringLiteral(R"re(Settings section Site Permissions at (\d+),(\d+))re"), from, 5);
        }
        if (!section)
            return false;
        from = m_output.size();
        clickAt(capturedPoint(*section, 1));
        return loggedFrom(process,
            QStringLiteral("The settings window shows Site Permissions: Manage camera and microphone access "
                           "for individual sites\\."),
            from)
            .has_value();
    }
};

TEST_F(BundleCaptureSettings, AnAllowFromTheSiteControlsIsListedInSettingsWhoseResetMakesThePageAskAgain)
{
    LoopbackPages pages({{"/camera", askingPage}});
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QString origin = QString::fromStdString("http://" + m_site);

    // The site's controls save the camera's Allow; the page then captures without a question.
    ASSERT_TRUE(openSiteControls(process, *shown)) << m_output.toStdString();
    ASSERT_TRUE(logged(process, QStringLiteral("The controls' focus is on webpage.siteRule.Camera")))
        << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Down"}}));
    const std::string allowed = "{\"" + origin.toStdString() + "\":{\"camera\":\"Allow\"}}";
    ASSERT_TRUE(waitFor(process, [&] { return rulesText() == allowed; })) << rulesText();
    ASSERT_TRUE(strokes({{"Escape"}}));
    ASSERT_TRUE(logged(process, QStringLiteral("The camera and microphone controls closed"))) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return colourArea(grabScreen(), shown->area, granted).fillsBox();
    })) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(questionOpen)) << m_output.toStdString();

    // Settings list the site, selected, with its reset.
    qsizetype from = m_output.size();
    ASSERT_TRUE(openSitePermissions(process, *shown)) << m_output.toStdString();
    ASSERT_TRUE(
        loggedFrom(process, QStringLiteral("Settings permissions site ") + QRegularExpression::escape(origin), from))
        << m_output.toStdString();
    ASSERT_TRUE(loggedFrom(process,
        QStringLiteral("Settings permissions selected ") + QRegularExpression::escape(origin), from))
        << m_output.toStdString();
    const auto reset = loggedFrom(process, QStringLiteral(R"re(Settings permissions reset at (\d+),(\d+))re"), from);
    ASSERT_TRUE(reset) << m_output.toStdString();
    save(*shown, "bundle-capture-settings-listed");

    // The reset ends the page's camera and the site's entry, and the pane shows its empty text.
    from = m_output.size();
    ASSERT_TRUE(clickAt(capturedPoint(*reset, 1)));
    ASSERT_TRUE(
        loggedFrom(process, QStringLiteral("Settings permissions: No saved camera or microphone permissions"), from))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return rulesText() == "{}" || !fs::exists(profile() / rulesFileName); }))
        << rulesText();
    EXPECT_TRUE(loggedFrom(process, QStringLiteral("Settings permissions focus on settings.permissions.done"), from))
        << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), shown->area, ended).fillsBox(); }, std::chrono::seconds(20)))
        << "the page's camera stopped\n"
        << m_output.toStdString();
    save(*shown, "bundle-capture-settings-reset");

    // Done closes the settings; the page's next click is a question again.
    const auto done = loggedFrom(process, QStringLiteral(R"re(Settings done at (\d+),(\d+))re"), from);
    ASSERT_TRUE(done) << m_output.toStdString();
    from = m_output.size();
    ASSERT_TRUE(clickAt(capturedPoint(*done, 1)));
    ASSERT_TRUE(loggedFrom(process, QStringLiteral("The settings window is closed"), from)) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] { return m_output.mid(from).contains(questionOpen); }))
        << m_output.toStdString();
    stop(process);
}

TEST_F(BundleCaptureSettings, AQuestionGoesWhenTheWindowStopsBeingActive)
{
    LoopbackPages pages({{"/camera", askingPage}});
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return m_output.contains(QStringLiteral("The question's focus is on"));
    })) << m_output.toStdString();
    // The display's keyboard goes to no window: the bundle's window is no longer the active one.
    ASSERT_TRUE(withXTest([](Display* display) {
        // No window, reverting to none (X's None is hidden by the test headers).
        XSetInputFocus(display, Window(0), 0, CurrentTime);
        return true;
    }));
    EXPECT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), shown->area, refused).fillsBox(); }, std::chrono::seconds(20)))
        << "the question refused the page as it went\n"
        << m_output.toStdString();
    save(*shown, "bundle-capture-settings-inactive");
    EXPECT_FALSE(fs::exists(profile() / rulesFileName)) << "nothing was decided for the site";
    stop(process);
}

} // namespace
} // namespace plenix::testing
