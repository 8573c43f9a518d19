// The camera question in the real bundle: a loopback page asks for the camera when clicked, the
// window shows the question at the frame's header with the keyboard on "Not now", and the
// user's click answers it. Where the question and its answers are is read from the host's log.

#include "BundleCamera.h"

#include "support/XTestInput.h"

#include <QElapsedTimer>
#include <functional>
#include <QRegularExpression>

namespace plenix::testing {
namespace {

// Orange until clicked; then asks for the camera: green with a live track, red when refused.
constexpr QRgb unasked = qRgb(0xc0, 0x80, 0);
const QByteArray clickCameraPage = R"(<html><body style="margin:0;height:100vh;background:#c08000"><script>
let asked = false;
document.addEventListener("mousedown", () => {
  if (asked) return;
  asked = true;
  navigator.mediaDevices.getUserMedia({video: true}).then(stream => {
    document.body.style.background = stream.getVideoTracks()[0].readyState === "live" ? "#00c000" : "#0000ff";
  }, error => {
    document.body.style.background = error.name === "NotAllowedError" ? "#ff0000" : "#0000ff";
  });
});
</script></body></html>)";

const QString questionOpen = QStringLiteral("A camera or microphone question is open for ");

class BundleCapturePrompt : public BundleCamera {
protected:
    struct Shown {
        QRect area;
        ColourArea page;
    };
    std::string m_site;

    // Starts the bundle on the click page and waits until the page is drawn.
    std::optional<Shown> open(QProcess& process, LoopbackPages& pages)
    {
        m_site = pages.address("/");
        m_site = m_site.substr(m_site.find("//") + 2);
        m_site.pop_back();
        writeWideFrame(m_root / "library", pages.address("/camera"));
        start(process, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"}});
        std::optional<QRect> window;
        if (!waitFor(process, [&] { return (window = browserWindow()).has_value(); }))
            return std::nullopt;
        Shown shown {window->intersected(application().primaryScreen()->geometry()), {}};
        if (!waitFor(process, [&] { return (shown.page = colourArea(grabScreen(), shown.area, unasked)).fillsBox(); },
                     std::chrono::seconds(40)))
            return std::nullopt;
        return shown;
    }

    // Chooses the frame at its header, then clicks the page until `until` holds (the first
    // click may only bring the frame into focus).
    bool clickPageUntil(QProcess& process, const Shown& shown, const std::function<bool()>& until)
    {
        xtestClick(headerBand(shown.page).x(), headerBand(shown.page).y());
        QElapsedTimer sinceClick;
        return waitFor(process, [&] {
            if (until())
                return true;
            if (!sinceClick.isValid() || sinceClick.elapsed() > 3000) {
                xtestClick(shown.page.box.center().x(), shown.page.box.center().y());
                sinceClick.restart();
            }
            return false;
        }, std::chrono::seconds(30));
    }

    // Where the window logged a part of the shown question.
    std::optional<QRect> placeOf(const QString& what) const
    {
        const QRegularExpression placed(QRegularExpression::escape(what) + R"re( is at (-?\d+),(-?\d+) (\d+)x(\d+))re");
        std::optional<QRect> found;
        for (auto match = placed.globalMatch(m_output); match.hasNext();) {
            const auto next = match.next();
            found = QRect(next.captured(1).toInt(), next.captured(2).toInt(), next.captured(3).toInt(), next.captured(4).toInt());
        }
        return found;
    }
    std::string rulesText() const
    {
        std::string text = readAll(profile() / rulesFileName);
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
        return text;
    }
};

TEST_F(BundleCapturePrompt, TheQuestionOpensOnNotNowAndAllowOnEveryVisitStartsTheCameraAndSavesTheSite)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] { return m_output.contains(QStringLiteral("The question's focus is on")); })) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(questionOpen + QString::fromStdString(m_site))) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(QStringLiteral("The question's focus is on webpage.declineMicrophone")))
        << m_output.toStdString();
    const auto question = placeOf(QStringLiteral("The camera or microphone question"));
    const auto remember = placeOf(QStringLiteral("The question's answer webpage.rememberCapture"));
    ASSERT_TRUE(question && remember) << m_output.toStdString();
    // The question hangs below the frame's header, inside the window, near the page's trailing edge.
    EXPECT_TRUE(shown->area.contains(question->topLeft())) << m_output.toStdString();
    EXPECT_GT(question->center().x(), shown->page.box.center().x());
    EXPECT_EQ(question->width(), 300);
    // Drawn over the page once painted.
    const QPoint inside = question->topLeft() + QPoint(question->width() / 2, question->height() / 2);
    QImage screen;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return shown->page.box.contains(inside) && screen.pixel(inside) != unasked;
    })) << m_output.toStdString();
    screen.copy(shown->area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-prompt-question.png"));

    // No answer is the default one: Return answers nothing, and the question stays for the click.
    xtestKeys({"Return"});
    xtestClick(remember->center().x(), remember->center().y());
    ASSERT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), shown->area, granted).fillsBox(); },
                        std::chrono::seconds(20)))
        << m_output.toStdString();
    const std::string saved = "{\"http://" + m_site + "\":{\"camera\":\"Allow\"}}";
    EXPECT_TRUE(waitFor(process, [&] { return rulesText() == saved; })) << rulesText();
    stop(process);
}

TEST_F(BundleCapturePrompt, ASavedAllowCapturesOnTheNextVisitWithoutAQuestion)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    const std::string address = pages.address("/");
    writeRules("{\"" + address.substr(0, address.size() - 1) + "\":{\"camera\":\"Allow\"}}");
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] { return colourArea(grabScreen(), shown->area, granted).fillsBox(); })) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(questionOpen)) << m_output.toStdString();
    // The window granted it, so the tab is known to share its camera.
    EXPECT_TRUE(logged(process, QStringLiteral("Tabs sharing devices: 1 (cameras 1, microphones 0)"))) << m_output.toStdString();
    stop(process);
}

TEST_F(BundleCapturePrompt, NotNowRefusesThePageAndLeavesTheReviewOfTheDismissal)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] { return m_output.contains(QStringLiteral("The question's focus is on")); })) << m_output.toStdString();
    const auto decline = placeOf(QStringLiteral("The question's answer webpage.declineMicrophone"));
    ASSERT_TRUE(decline) << m_output.toStdString();
    xtestClick(decline->center().x(), decline->center().y());
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), shown->area, refused).fillsBox(); },
                        std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_FALSE(fs::exists(profile() / rulesFileName)) << "a visit's answer saves nothing";
    stop(process);
}

} // namespace
} // namespace plenix::testing
