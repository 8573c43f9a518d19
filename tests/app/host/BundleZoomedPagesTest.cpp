// The real bundle on a stored plenix seen at zoom 2: a live page cannot be drawn scaled, so the
// board draws each frame's page from its latest picture, scaled to fill the frame's body, and
// takes the pictures again as the pages change.

#include "BundleSession.h"

namespace {

using namespace plenix::testing;

// One open plenix seen at scale 2 with a frame of 200 × 150 points per address, 240 apart.
void writeZoomedFrames(const fs::path& root, const std::vector<std::string>& addresses)
{
    namespace fixture = plenix::library::testing;
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    fixture::FixtureFile file(root);
    file.plenix(fixture::plenixB, fixture::plenixPayload(fixture::plenixB, "Zoomed", true));
    const char* frames[] = {fixture::frame1, fixture::frame2};
    for (std::size_t index = 0; index < addresses.size() && index < 2; ++index) {
        std::string payload = fixture::framePayload(frames[index], fixture::plenixB, index + 1, false);
        payload = replaced(payload, "http://127.0.0.1/a", addresses[index]);
        payload = replaced(payload, R"("height":300.0)", R"("height":150.0)");
        payload = replaced(payload, R"("width":400.0)", R"("width":200.0)");
        payload =
            replaced(payload, R"("x":10.0,"y":20.0)", R"("x":)" + std::to_string(20 + 240 * index) + R"(.0,"y":40.0)");
        file.frame(frames[index], fixture::plenixB, payload);
    }
}

// A page that opens white and takes its colour a second and a half later.
QByteArray lateColour(const QByteArray& colour)
{
    return "<html><body style='margin:0;height:100vh;background:#ffffff'><script>setTimeout(function () {"
           " document.body.style.background = '#"
        + colour + "'; }, 1500);</script></body></html>";
}

TEST_F(BundleWindow, AtZoomTwoEachFrameShowsItsPagesPictureScaledToFillItsBody)
{
    // The pages change after their first pictures could be taken: the board follows them.
    ColourPages pages(lateColour);
    const std::vector<QRgb> colours {qRgb(0xff, 0, 0), qRgb(0, 0, 0xff)};
    writeZoomedFrames(m_root / "library", {pages.address(colours[0]), pages.address(colours[1])});
    QProcess process;
    // Waits at most `seconds`, reading the bundle's output.
    const auto within = [&](int seconds, const std::function<bool()>& ready) {
        QElapsedTimer waited;
        waited.start();
        waitFor(process, [&] { return ready() || waited.elapsed() > seconds * 1000; });
        return ready();
    };
    start(process);
    ASSERT_TRUE(within(15, [&] { return m_output.contains(" with 2 frames"); })) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(within(15, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());

    // Each page fills its frame's body at twice its own size: 200 points show as about 400
    // pixels, never as a 200-pixel page in the corner of a larger frame.
    std::vector<ColourArea> shown;
    QImage screen;
    const bool scaled = within(25, [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        shown.clear();
        for (const QRgb colour : colours)
            shown.push_back(colourArea(screen, area, colour));
        return std::all_of(shown.begin(), shown.end(), [](const ColourArea& page) {
            return page.fillsBox() && page.box.width() > 340 && page.box.height() > 240;
        });
    });
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-zoomed-pages.png"));
    ASSERT_TRUE(scaled) << m_output.toStdString();
    ASSERT_EQ(shown.size(), 2u);
    for (const ColourArea& page : shown) {
        EXPECT_LE(page.box.width(), 420);
        EXPECT_LE(page.box.height(), 320);
    }
    EXPECT_LT(shown[0].box.right(), shown[1].box.left());
    // The pages are 480 pixels apart, as their frames are 240 points apart at zoom 2.
    EXPECT_NEAR(shown[1].box.left() - shown[0].box.left(), 480, 12);
    stop(process);
}

} // namespace
