// The swipe between plenixes in the real bundle: in test mode with a swipe fraction, the window
// begins an unreleased swipe of that fraction from the shown plenix, and the island's panel and
// the tab rail show it. Three plenixes of one frame each, written by SQL.

#include "BundleSession.h"
#include "BundleTabRail.h"

namespace {

using namespace plenix::testing;

QImage screen()
{
    return application().primaryScreen()->grabWindow(0).toImage();
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The island's expanded panel: 320 × 96, centred 14 below the top of the plenix area, which lies
// 8 inside the window.
QRect expandedPanel(const QRect& window)
{
    return QRect(window.left() + 8 + (window.width() - 16 - 320) / 2, window.top() + 8 + 14, 320, 96);
}

// The columns of `box` holding pixels far from `surface`.
std::vector<int> inkColumns(const QImage& image, const QRect& box, QRgb surface, int distance)
{
    std::vector<int> columns;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (channelDistance(image.pixel(x, y), surface) > distance) {
                columns.push_back(x);
                break;
            }
    return columns;
}

class BundleSwipe : public BundleWindow {
protected:
    void SetUp() override
    {
        BundleWindow::SetUp();
        qputenv("PLENIX_TEST_MODE", "1");
        qputenv("PLENIX_TEST_SWIPE_FRACTION", "0.4");
    }
    void TearDown() override
    {
        qunsetenv("PLENIX_TEST_MODE");
        qunsetenv("PLENIX_TEST_SWIPE_FRACTION");
        BundleWindow::TearDown();
    }
};

TEST_F(BundleSwipe, TheRailAndTheIslandShowAnUnreleasedSwipeOfFourTenthsTowardsTheNextPlenix)
{
    plenix::host::testing::writeThreePlenixesOfOneFrame(m_root / "library");
    QProcess process;
    start(process);
    grabBoard(process, "bundle-swipe-board", 1);
    const std::optional<QRect> window = browserWindow();
    ASSERT_TRUE(window.has_value());
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    const QRect panel = expandedPanel(*window);
    const QRect rail = railFor(*window, 1);

    // The swipe holds the panel open; the screen stays the same once it has grown.
    QImage shown = screen();
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor(process, [&] {
        QThread::msleep(50);
        QImage now = screen();
        if (now.copy(panel) != shown.copy(panel) || now.copy(rail) != shown.copy(rail)) {
            shown = std::move(now);
            since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(600);
    })) << m_output.toStdString();
    fs::create_directories(PLENIX_ARTIFACTS_DIR);
    shown.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-swipe-unreleased.png"));

    // Open: the panel's surface fills its lower part, where the board shows beside it.
    const QRgb backdrop = shown.pixel(panel.left() - 24, panel.top() + 70);
    const QRect lower(panel.left() + 30, panel.top() + 60, panel.width() - 60, 10);
    int covered = 0;
    for (int y = lower.top(); y <= lower.bottom(); ++y)
        for (int x = lower.left(); x <= lower.right(); ++x)
            covered += channelDistance(shown.pixel(x, y), backdrop) > 12;
    EXPECT_GT(covered, lower.width() * lower.height() / 2);

    // The selection dot under the strip sits 0.4 of a button step past the first button: the
    // strip of three starts 103 in, each step is 28 and the dot's centre 10.5 into a step.
    const QRgb surface = shown.pixel(panel.left() + 96, panel.top() + 36);
    const auto dot = inkColumns(shown, QRect(panel.left() + 100, panel.top() + 33, 90, 7), surface, 40);
    ASSERT_FALSE(dot.empty());
    const double centre = (dot.front() + dot.back()) / 2.0;
    EXPECT_NEAR(centre, panel.left() + 103 + 28 * 0.4 + 10.5, 2.0);
    EXPECT_LE(dot.back() - dot.front(), 4);

    // The rail's columns slid by 0.4 of their 32-point width: the shown plenix's tab is cut by the
    // leading edge. Resting, its glyph stands 12 to 28 in; the page beside the rail starts at 36.
    const QRgb railSurface = shown.pixel(rail.left() + 2, rail.bottom() - 3);
    const QRect firstRow(rail.left(), rail.top() + 8, 33, 32);
    const auto glyph = inkColumns(shown, firstRow, railSurface, 60);
    ASSERT_FALSE(glyph.empty());
    EXPECT_LE(glyph.front(), rail.left() + 4);
    EXPECT_LE(glyph.back(), rail.left() + 18);

    stop(process);
}

} // namespace
