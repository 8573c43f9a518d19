// The camera question in the real bundle: a loopback page asks for the camera when clicked, the
// window shows the question at the frame's header with the keyboard on "Not now", and the
// user's click answers it. Where the question and its answers are is read from the host's log.

#include "BundleCamera.h"

namespace plenix::testing {
namespace {

using BundleCapturePrompt = BundleCamera;

// No rules file is written beforehand, so the site has no saved answer and the click has to raise
// the question. The test goes from the log (which question is open, where its answers are) to the
// screen, and ends at the rules file the answer leaves behind.
TEST_F(BundleCapturePrompt, TheQuestionOpensOnNotNowAndAllowOnEveryVisitStartsTheCameraAndSavesTheSite)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    // The wait is for the focus line, not for the question's own line: the checks after it read
    // m_output once, without waiting, so they count on the question's lines being in the log by
    // then.
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return m_output.contains(QStringLiteral("The question's focus is on"));
    })) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(questionOpen + QString::fromStdString(m_site))) << m_output.toStdString();
    // The answers carry "Microphone" in their names even when the page asks for the camera alone,
    // as here.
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
    // One grab serves both the check and the saved picture, so the picture is the grab that
    // passed, or the last one tried. The box is tested first, so the pixel is read only where the
    // page was drawn; any colour but the page's own then counts as the question.
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        return shown->page.box.contains(inside) && screen.pixel(inside) != unasked;
    })) << m_output.toStdString();
    screen.copy(shown->area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-prompt-question.png"));

    // No answer is the default one: Return answers nothing, and the question stays for the click.
    xtestKeys({"Return"});
    // The place was read before Return was pressed, so this click reaches its answer only if the
    // question stayed open where it was.
    xtestClick(remember->center().x(), remember->center().y());
    ASSERT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), shown->area, granted).fillsBox(); }, std::chrono::seconds(20)))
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
    // The clicks go on until the page itself shows it was granted. A question in the way would
    // leave the page unanswered and run this into its timeout.
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return colourArea(grabScreen(), shown->area, granted).fillsBox();
    })) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(questionOpen)) << m_output.toStdString();
    // The window granted it, so the tab is known to share its camera.
    EXPECT_TRUE(logged(process, QStringLiteral("Tabs sharing devices: 1 (cameras 1, microphones 0)")))
        << m_output.toStdString();
    stop(process);
}

TEST_F(BundleCapturePrompt, NotNowRefusesThePageAndLeavesTheReviewOfTheDismissal)
{
    LoopbackPages pages({{"/camera", clickCameraPage}});
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return m_output.contains(QStringLiteral("The question's focus is on"));
    })) << m_output.toStdString();
    const auto decline = placeOf(QStringLiteral("The question's answer webpage.declineMicrophone"));
    ASSERT_TRUE(decline) << m_output.toStdString();
    xtestClick(decline->center().x(), decline->center().y());
    EXPECT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), shown->area, refused).fillsBox(); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    // The test wrote no rules itself, so a file here could only have come from the browser. It is
    // looked for after the page has heard its refusal.
    EXPECT_FALSE(fs::exists(profile() / rulesFileName)) << "a visit's answer saves nothing";
    stop(process);
}

TEST_F(BundleCapturePrompt, WithTheCameraAllowedACameraAndMicrophoneRequestAsksForTheMicrophoneAlone)
{
    // The replacement works on a copy, leaving the shared page as it is. Its text must match the
    // page's script exactly: otherwise nothing is replaced, the page asks for video alone, the
    // saved Allow answers it, and the wait for a question times out.
    const QByteArray bothPage =
        QByteArray(clickCameraPage).replace("getUserMedia({video: true})", "getUserMedia({video: true, audio: true})");
    LoopbackPages pages({{"/camera", bothPage}});
    const std::string address = pages.address("/");
    writeRules("{\"" + address.substr(0, address.size() - 1) + "\":{\"camera\":\"Allow\"}}");
    QProcess process;
    const auto shown = open(process, pages);
    ASSERT_TRUE(shown) << m_output.toStdString();
    ASSERT_TRUE(clickPageUntil(process, *shown, [&] {
        return m_output.contains(QStringLiteral("The question's focus is on"));
    })) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(questionOpen + QString::fromStdString(m_site) + " about the microphone, expanded"))
        << m_output.toStdString();
    const auto allow = placeOf(QStringLiteral("The question's answer webpage.allowMicrophone"));
    ASSERT_TRUE(allow) << m_output.toStdString();
    xtestClick(allow->center().x(), allow->center().y());
    ASSERT_TRUE(waitFor(
        process, [&] { return colourArea(grabScreen(), shown->area, granted).fillsBox(); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    // One tab is counted once, with both its devices: the camera comes from the saved rule, the
    // microphone from the click just made.
    EXPECT_TRUE(logged(process, QStringLiteral("Tabs sharing devices: 1 (cameras 1, microphones 1)")))
        << m_output.toStdString();
    stop(process);
}

TEST_F(BundleCapturePrompt, ARequestWithoutAClickWaitsCollapsedAtTheFrame)
{
    LoopbackPages pages({{"/camera", cameraPage}});
    QProcess process;
    writeWideFrame(m_root / "library", pages.address("/camera"));
    // The browser is started directly because nothing is to be clicked: the page asks by itself.
    // The flag makes Chromium offer a made-up capture device, so the machine needs no camera.
    start(process, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"}});
    std::string site = pages.address("/");
    site = site.substr(site.find("//") + 2);
    site.pop_back();
    EXPECT_TRUE(logged(process, questionOpen + QString::fromStdString(site) + " about the camera, collapsed"))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(QStringLiteral("The question's focus is on"))) << "no popover opens by itself";
    stop(process);
}

} // namespace
} // namespace plenix::testing
