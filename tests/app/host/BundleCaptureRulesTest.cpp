// Camera and microphone rules in the real bundle: a rule in the profile's rules file decides a
// loopback page's camera request without asking, and a rules file that cannot be read neither
// fails the profile nor is lost. The page shows its answer as its colour; the window's notice is
// read from the host's log and the screen.

#include "BundleCamera.h"

#include <QRegularExpression>

namespace plenix::testing {
namespace {

using BundleCaptureRules = BundleCamera;

TEST_F(BundleCaptureRules, ASavedAllowGivesTheLoopbackPageItsCameraWithoutAsking)
{
    LoopbackPages pages({{"/camera", cameraPage}});
    std::string origin = pages.address("/");
    origin.pop_back();
    writeRules(R"({")" + origin + R"(":{"camera":"Allow"}})");
    QProcess process;
    const QRgb answer = cameraAnswer(process, pages);
    EXPECT_EQ(answer, granted) << m_output.toStdString();
    if (answer == granted)
        m_screen.copy(m_area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-rules-allowed.png"));
    stop(process);
    EXPECT_EQ(readAll(profile() / rulesFileName), R"({")" + origin + R"(":{"camera":"Allow"}})") << "only read";
}

TEST_F(BundleCaptureRules, ASavedBlockRefusesTheLoopbackPagesCameraWithoutAsking)
{
    LoopbackPages pages({{"/camera", cameraPage}});
    std::string origin = pages.address("/");
    origin.pop_back();
    writeRules(R"({")" + origin + R"(":{"camera":"Block","microphone":"Allow"}})");
    QProcess process;
    EXPECT_EQ(cameraAnswer(process, pages), refused) << m_output.toStdString();
    // The engine's refusal of a blocked site comes back as the window's notice.
    EXPECT_TRUE(
        logged(process, QStringLiteral("The camera or microphone notice says Site access is blocked for camera")))
        << m_output.toStdString();
    stop(process);
}

TEST_F(BundleCaptureRules, WithoutARuleForTheSiteNothingGrantsTheCamera)
{
    LoopbackPages pages({{"/camera", cameraPage}});
    // Another site's Allow is no answer for this one.
    writeRules(R"({"http://127.0.0.1:1":{"camera":"Allow"}})");
    QProcess process;
    writeWideFrame(m_root / "library", pages.address("/camera"));
    start(process, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream"}});
    // Asked without a click, the request reaches the window; nothing grants it.
    EXPECT_TRUE(waitFor(
        process,
        [&] { return m_output.contains(QStringLiteral("A camera or microphone question reached its window")); },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    std::optional<QRect> shown;
    ASSERT_TRUE(waitFor(process, [&] { return (shown = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = shown->intersected(application().primaryScreen()->geometry());
    // The question waits collapsed at the frame (no click asked it), or is refused: never granted.
    EXPECT_TRUE(waitFor(
        process,
        [&] {
        return m_output.contains(QStringLiteral("A camera or microphone question is open for "))
            || colourArea(grabScreen(), area, refused).fillsBox();
        },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    EXPECT_FALSE(colourArea(grabScreen(), area, granted).fillsBox());
    EXPECT_FALSE(m_output.contains(QStringLiteral("Tabs sharing devices: 1"))) << m_output.toStdString();
    stop(process);
}

TEST_F(BundleCaptureRules, AMalformedRulesFileOpensTheBoardWithOneNoticeAndIsKeptAside)
{
    ColourPages pages;
    constexpr QRgb teal = qRgb(0, 0x80, 0x80);
    writeWideFrame(m_root / "library", pages.address(teal));
    const std::string malformed = R"({"http://127.0.0.1:8080":{"camera":"allow"}})";
    writeRules(malformed);
    QProcess process;
    start(process);
    const QString notice = QStringLiteral("The feedback island shows \u201cSaved camera and microphone permissions "
                                          "couldn\u2019t be read, so every site will ask again.\u201d");
    ASSERT_TRUE(logged(process, notice)) << m_output.toStdString();
    // The board opens with its frame: dark until the page answers, then in the page's colour (how
    // soon the page goes live is the engine's race, not this test's subject).
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains(QStringLiteral(" with 1 frames")); }))
        << m_output.toStdString();
    // Its header names its page (the opening screen's frame is a "New Tab").
    static const QRegularExpression header(QStringLiteral("Frame header 1 over [^\n]*/008080"));
    ASSERT_TRUE(waitFor(process, [&] { return header.match(m_output).hasMatch(); })) << m_output.toStdString();
    std::optional<QRect> shown;
    ASSERT_TRUE(waitFor(process, [&] { return (shown = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = shown->intersected(application().primaryScreen()->geometry());
    QImage screen;
    BoardSettling settling;
    EXPECT_TRUE(waitFor(process, [&] {
        screen = grabScreen();
        const DrawnBoard board = readBoard(screen, area.adjusted(12, 12, -12, -12));
        const bool dark = settling.settles(board.frames) && !board.black && board.frames.size() == 1;
        return dark || colourArea(screen, area, teal).fillsBox();
    })) << m_output.toStdString();
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-capture-rules-unreadable.png"));
    EXPECT_FALSE(m_output.contains(QStringLiteral("Couldn\u2019t open the browser profile"))) << m_output.toStdString();
    EXPECT_EQ(m_output.count(QStringLiteral("could not be read: ")), 1) << "told once" << m_output.toStdString();
    // Every report of the island is of that one notice.
    EXPECT_EQ(m_output.count(QStringLiteral("The feedback island shows \u201c")), m_output.count(notice))
        << m_output.toStdString();
    EXPECT_EQ(readAll(profile() / (std::string(rulesFileName) + ".unreadable")), malformed) << "its bytes kept";
    EXPECT_FALSE(fs::exists(profile() / rulesFileName));
    stop(process);
}

} // namespace
} // namespace plenix::testing
