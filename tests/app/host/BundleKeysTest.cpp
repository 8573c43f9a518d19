// The window's keys and menus in the real bundle, with real keys at the window: Ctrl+T opens the
// command bar, F5 and Ctrl+R reload the page from the server, Alt+Left and Alt+Right go back
// and forward after a followed link, F11 enters and leaves full screen, Ctrl+W archives the
// selected tab and Ctrl+Z brings it back, the File menu opens from the bar, and Ctrl+Q quits.

#include "BundleSession.h"

#include <QColor>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>

namespace plenix::testing {
namespace {

constexpr QRgb red = qRgb(0xff, 0, 0);
constexpr QRgb green = qRgb(0, 0xc0, 0);
constexpr QRgb blue = qRgb(0, 0, 0xff);

// Red is one link to green over the whole page; the requests of every colour are counted.
struct CountedPages {
    std::mutex lock;
    std::map<QByteArray, int> requests;
    int count(QRgb colour)
    {
        const std::lock_guard held(lock);
        return requests[QColor(colour).name().mid(1).toUtf8()];
    }
};

class BundleKeys : public BundleWindow {
protected:
    bool logged(QProcess& process, const QString& line, int times = 1)
    {
        return waitFor(process, [&] { return m_output.count(line) >= times; });
    }
    static QImage grab() { return application().primaryScreen()->grabWindow(0).toImage(); }
    bool shows(QProcess& process, const QRect& area, QRgb colour)
    {
        return waitFor(process, [&] { return colourArea(grab(), area, colour).fillsBox(); });
    }
    // Starts the bundle over red and blue frames and waits for red on the board.
    void open(QProcess& process, ColourPages& pages, QRect& area, ColourArea& page)
    {
        plenix::host::testing::writeFramesShowing(m_root / "library", {pages.address(red), pages.address(blue)});
        start(process);
        ASSERT_TRUE(logged(process, " with 2 frames")) << m_output.toStdString();
        std::optional<QRect> window;
        ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
        area = window->intersected(application().primaryScreen()->geometry());
        ASSERT_TRUE(waitFor(process, [&] {
            page = colourArea(grab(), area, red);
            return page.fillsBox() && page.box.width() > 100;
        })) << m_output.toStdString();
    }
    // A page whose view has not come up yet takes no click; the user would click again.
    bool clickUntilShown(QProcess& process, QPoint at, const QRect& area, QRgb colour)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestClick(at.x(), at.y()))
                return false;
            if (waitFor(
                    process, [&] { return colourArea(grab(), area, colour).fillsBox(); }, std::chrono::seconds(10)))
                return true;
        }
        return false;
    }
    std::string archivedCount() const
    {
        return storedText(m_root / "library",
            "SELECT count(*) FROM frames WHERE json_extract(payload, '$.archivedAt') IS NOT NULL");
    }
};

std::shared_ptr<CountedPages> counting(std::unique_ptr<ColourPages>& pages)
{
    auto counted = std::make_shared<CountedPages>();
    pages = std::make_unique<ColourPages>([counted](const QByteArray& colour) -> QByteArray {
        {
            const std::lock_guard held(counted->lock);
            ++counted->requests[colour];
        }
        QByteArray body = "<html><body style='margin:0;height:100vh;background:#" + colour + "'>";
        if (colour == "ff0000")
            body += "<a href='/00c000' style='position:absolute;inset:0;display:block'></a>";
        return body + "</body></html>";
    });
    return counted;
}

TEST_F(BundleKeys, CtrlTOpensTheBarAndF5AndCtrlREachFetchThePageOnceMore)
{
    std::unique_ptr<ColourPages> pages;
    const auto counted = counting(pages);
    QProcess process;
    QRect area;
    ColourArea page;
    open(process, *pages, area, page);
    if (HasFatalFailure())
        return;

    // Ctrl+T: the command bar for a new tab; Escape gives the board back.
    ASSERT_TRUE(xtestClick(area.center().x(), area.bottom() - 60));
    QThread::msleep(300);
    ASSERT_TRUE(xtestChord("Control_L", "t"));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(xtestKeys({"Escape"}));
    ASSERT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();

    // The red frame chosen by a click on its header band: F5 and Ctrl+R each fetch it once more.
    const QPoint band = headerBand(page);
    ASSERT_TRUE(xtestClick(band.x(), band.y()));
    QThread::msleep(500);
    const int loads = counted->count(red);
    ASSERT_TRUE(xtestKeys({"F5"}));
    EXPECT_TRUE(waitFor(
        process, [&] { return counted->count(red) == loads + 1; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    ASSERT_TRUE(shows(process, area, red));
    ASSERT_TRUE(xtestChord("Control_L", "r"));
    EXPECT_TRUE(waitFor(
        process, [&] { return counted->count(red) == loads + 2; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    ASSERT_TRUE(shows(process, area, red));

    // A click on the caption of the revealed header opens the frame's location in the command bar.
    const QPoint caption(page.box.left() + 80, band.y());
    ASSERT_TRUE(xtestMove(caption.x(), caption.y()));
    QThread::msleep(300);
    ASSERT_TRUE(xtestClick(caption.x(), caption.y()));
    ASSERT_TRUE(logged(process,
        QString::fromStdString(
            "The command bar is opening (opening 2) to replace a frame with \"" + pages->address(red) + "\"")))
        << m_output.toStdString();
    stop(process);
}

TEST_F(BundleKeys, AfterAFollowedLinkAltLeftGoesBackAndAltRightForward)
{
    std::unique_ptr<ColourPages> pages;
    const auto counted = counting(pages);
    QProcess process;
    QRect area;
    ColourArea page;
    open(process, *pages, area, page);
    if (HasFatalFailure())
        return;

    // The link to green, then Alt+Left shows red again and Alt+Right green.
    ASSERT_TRUE(clickUntilShown(process, page.box.center(), area, green)) << m_output.toStdString();
    ASSERT_TRUE(xtestClick(headerBand(page).x(), headerBand(page).y()));
    QThread::msleep(500);
    ASSERT_TRUE(xtestChord("Alt_L", "Left"));
    EXPECT_TRUE(logged(process, "The window performs \"webpage.back\" for its key")) << m_output.toStdString();
    EXPECT_TRUE(shows(process, area, red)) << m_output.toStdString();
    ASSERT_TRUE(xtestChord("Alt_L", "Right"));
    EXPECT_TRUE(logged(process, "The window performs \"webpage.forward\" for its key")) << m_output.toStdString();
    EXPECT_TRUE(shows(process, area, green)) << m_output.toStdString();
    stop(process);
}

TEST_F(BundleKeys, F11TogglesFullScreenCtrlWArchivesCtrlZRestoresAndCtrlQQuits)
{
    std::unique_ptr<ColourPages> pages;
    const auto counted = counting(pages);
    QProcess process;
    QRect area;
    ColourArea page;
    open(process, *pages, area, page);
    if (HasFatalFailure())
        return;

    // F11 enters full screen and leaves it; the View item's title follows.
    ASSERT_TRUE(xtestClick(area.center().x(), area.bottom() - 60));
    QThread::msleep(300);
    ASSERT_TRUE(xtestKeys({"F11"}));
    EXPECT_TRUE(logged(process, "The full-screen item reads \"Exit Full Screen\"")) << m_output.toStdString();
    ASSERT_TRUE(xtestKeys({"F11"}));
    EXPECT_TRUE(logged(process, "The full-screen item reads \"Enter Full Screen\"")) << m_output.toStdString();

    // Ctrl+W archives the selected tab; Ctrl+Z brings it back.
    ASSERT_TRUE(xtestClick(headerBand(page).x(), headerBand(page).y()));
    QThread::msleep(500);
    ASSERT_TRUE(xtestChord("Control_L", "w"));
    EXPECT_TRUE(logged(process, "The window performs \"frame.archive\" for its key")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return archivedCount() == "1"; })) << archivedCount();
    ASSERT_TRUE(xtestClick(area.center().x(), area.bottom() - 60));
    QThread::msleep(300);
    ASSERT_TRUE(xtestChord("Control_L", "z"));
    EXPECT_TRUE(logged(process, "The window performs \"edit.undo\" for its key")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return archivedCount() == "0"; })) << archivedCount();

    // The File menu from the bar over the content's top left, shown and looked at.
    ASSERT_TRUE(xtestClick(area.left() + 20, area.top() - windowMenuBarHeight / 2));
    QThread::msleep(1500);
    fs::create_directories(PLENIX_ARTIFACTS_DIR);
    grab()
        .copy(area.adjusted(0, -windowMenuBarHeight, 0, 0))
        .save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-keys-file-menu.png"));
    ASSERT_TRUE(xtestKeys({"Escape"}));
    QThread::msleep(500);

    // Ctrl+Q ends the application, which exits with status 0; the tab is live in the file.
    ASSERT_TRUE(xtestChord("Control_L", "q"));
    ASSERT_TRUE(process.waitForFinished(40000)) << m_output.toStdString();
    m_output += QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << m_output.toStdString();
    EXPECT_EQ(archivedCount(), "0");
    EXPECT_EQ(storedFrames(m_root / "library"), 2);
}

} // namespace
} // namespace plenix::testing
