// The click a download's tile flies from: which recorded press or release a download's input
// time names, and where the tile starts in the window's content, over a real window.

#include "app/host/PlenixChromiumPage.h"
#include "app/host/WindowDownloads.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace plenix::host {
namespace {

// The press and the release lie at different points, so the point that take returns tells which
// sample answered: (10, 20) for the press, (30, 40) for the release.
DownloadClick recorded(double downTime, double upTime)
{
    DownloadClick click;
    click.down = DownloadClick::Sample {downTime, QPointF(10, 20)};
    click.up = DownloadClick::Sample {upTime, QPointF(30, 40)};
    return click;
}

TEST(DownloadClickTake, TheSampleWithinTheToleranceIsTakenOnce)
{
    struct Case {
        const char* name;
        DownloadClick click;
        double time;
        // Empty stands for a refused time. The loop branches on it: a taken click must lose both
        // samples and refuse a second take, while a refused time must leave both in place.
        std::optional<QPointF> taken;
    };
    // 2.2e-6 is exactly twice 1.1e-6, so the first pair differs by exactly the tolerance.
    const Case cases[] = {
        {"both within: the release first", recorded(1.0, 1.0 + 1e-6), 1.0 + 0.5e-6, QPointF(30, 40)},
        {"only the press within", recorded(1.0, 1.5), 1.0 + 1e-6, QPointF(10, 20)},
        {"exactly the tolerance away", recorded(1.1e-6, 1.1e-6), 2.2e-6, std::nullopt},
        {"a time of zero", recorded(0, 0), 0, std::nullopt},
        {"a negative time", recorded(-1, -1), -1, std::nullopt},
        {"no sample near", recorded(1.0, 1.5), 3.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the cases are const and take changes the click it is called on.
        DownloadClick click = c.click;
        EXPECT_EQ(click.take(c.time), c.taken);
        if (c.taken) {
            EXPECT_FALSE(click.down.has_value());
            EXPECT_FALSE(click.up.has_value());
            EXPECT_EQ(click.take(c.time), std::nullopt) << "a click is taken once";
        } else {
            EXPECT_TRUE(click.down.has_value() && click.up.has_value()) << "the samples stay";
        }
    }
    // The samples a time of zero left in place still answer their own time.
    DownloadClick kept = recorded(4.0, 5.0);
    EXPECT_EQ(kept.take(0), std::nullopt);
    EXPECT_EQ(kept.take(5.0), QPointF(30, 40));
}

class DownloadOrigin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt allows one application object in a process, so an existing one is reused.
        if (!QApplication::instance()) {
            // QApplication keeps references to argc and argv, so both have to outlive this
            // function; hence the statics.
            static int argc = 1;
            static char name[] = "download_origin";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
};

TEST_F(DownloadOrigin, TheClickOrElseTheScreensCentreInTheContentBelowTheMenuBar)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* content = new QWidget;
    window.setCentralWidget(content);
    window.resize(800, 600);
    window.move(100, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint contentInWindow = content->mapTo(&window, QPoint());
    // With an offset of zero, window and content coordinates would agree vertically, and a resolve
    // that skipped the conversion would still pass.
    ASSERT_GT(contentInWindow.y(), 0) << "the content lies below the menu bar";
    const QPoint contentOnScreen = content->mapToGlobal(QPoint());
    const QRectF screen(0, 0, 1920, 1080);

    struct Case {
        const char* name;
        std::optional<QPointF> click;
        std::optional<QRectF> screen;
        std::optional<QPointF> origin;
    };
    // The click is given in the window's coordinates and loses the content's offset: with the
    // content at (0, 25), a click at (10, 40) gives (10, 15). The screen's centre, (1920 / 2, 1080
    // / 2) = (960, 540), is a global point, so it loses the content's position on the screen
    // instead.
    const Case cases[] = {
        {"the click", QPointF(10, 40), screen, QPointF(10 - contentInWindow.x(), 40 - contentInWindow.y())},
        {"no click: the screen's centre", std::nullopt, screen,
            QPointF(960 - contentOnScreen.x(), 540 - contentOnScreen.y())},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DownloadFlightOrigin::resolve(c.click, c.screen, &window), c.origin);
    }

    // A main window without a central widget has no content to measure from, so even a valid click
    // gives no origin.
    QMainWindow empty;
    EXPECT_EQ(DownloadFlightOrigin::resolve(QPointF(1, 1), screen, &empty), std::nullopt) << "no content";
    EXPECT_EQ(DownloadFlightOrigin::resolve(QPointF(1, 1), screen, nullptr), std::nullopt);
}

} // namespace
} // namespace plenix::host
