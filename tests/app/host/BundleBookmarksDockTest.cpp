// The bookmarks dock in the real bundle: the test mode's ten sample bookmarks in a dock at the
// bottom centre as wide as its rule gives; a loopback bookmark the library holds opens its page
// in a frame when its tile is clicked, "Remove Bookmark" in the tile's menu takes it out, and
// Ctrl+Z brings it back, as the library keeps after quitting.

#include "BundleBookmarksDock.h"
#include "StoredPlenix.h"
#include "tests/app/library/session/SceneFixtures.h"

#include <QRegularExpression>

namespace plenix::testing {
namespace {

namespace fixture = library::testing;

TEST_F(BundleBookmarksDock, TheTenSampleBookmarksStandInADockAtTheBottomCentre)
{
    // A plenix with a frame, so that the window opens on the board.
    ColourPages pages;
    host::testing::writeFramesShowing(m_root / "library", {pages.address(qRgb(0, 0, 0xff))}, {"Cobalt Quarry"});
    QProcess process;
    start(process, {{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_BOOKMARKS", "overflow"}});
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    ASSERT_TRUE(dockShows(process, 10)) << m_output.toStdString();
    const QRect dock = lastDock().rect;
    // Ten tiles 8 apart with 8 at each end, capped by the utilities' room and 80 % of the window.
    const double width = window->width();
    const int expected = int(std::min(488.0, std::max(0.0, std::min(width - 2 * (204 + 8), 0.8 * width))));
    EXPECT_EQ(dock.width(), expected);
    EXPECT_EQ(dock.height(), 58);
    EXPECT_EQ(dock.bottom() + 1, window->height());
    EXPECT_LE(std::abs(dock.center().x() - window->width() / 2), 1);
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    // The dock's surface comes to differ from the board beside it.
    const QRect shown = onScreen(*window);
    EXPECT_TRUE(waitFor(process, [&] {
        const QImage screen = grabScreen();
        return screen.pixelColor(shown.left() + 3, shown.center().y())
            != screen.pixelColor(shown.left() - 20, shown.center().y());
    })) << m_output.toStdString();
    save(grabScreen(), area, "bundle-bookmarks-dock-samples");
    stop(process);
}

TEST_F(BundleBookmarksDock, ALoopbackBookmarkOpensItsPageAndItsRemovalIsUndoneWithCtrlZ)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0), blue = qRgb(0, 0, 0xff);
    host::testing::writeFramesShowing(m_root / "library", {pages.address(blue)}, {"Cobalt Quarry"});
    const std::string redBookmark = "{\"address\":\"" + pages.address(red)
        + "\",\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"title\":\"Amber\"}";
    {
        fixture::FixtureFile file(m_root / "library", false);
        file.run("CREATE TABLE IF NOT EXISTS bookmarks(position INTEGER PRIMARY KEY CHECK(position BETWEEN 0 AND 9),"
                 "address TEXT NOT NULL UNIQUE,payload BLOB NOT NULL);");
        file.insert("INSERT INTO bookmarks VALUES(0, ?1, CAST(?2 AS BLOB))", {pages.address(red), redBookmark});
    }

    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 1 frames")) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    ASSERT_TRUE(dockShows(process, 1)) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    const QRect dock = onScreen(*window);
    EXPECT_EQ(dock.width(), 56);
    const QPoint tile(dock.left() + 8 + 20, dock.top() + 8 + 20);

    // A click on the tile opens the red page in a frame of the plenix.
    for (int attempt = 0; attempt < 3 && !colourArea(grabScreen(), area, red).fillsBox(); ++attempt) {
        ASSERT_TRUE(xtestClick(tile.x(), tile.y()));
        waitFor(
            process, [&] { return colourArea(grabScreen(), area, red).fillsBox(); }, std::chrono::seconds(15));
    }
    ASSERT_TRUE(colourArea(grabScreen(), area, red).fillsBox()) << m_output.toStdString();
    save(grabScreen(), area, "bundle-bookmarks-dock-opened");

    // "Remove Bookmark", the menu's last item, takes it out of the dock.
    for (int attempt = 0; attempt < 3 && lastDock().tiles != 0; ++attempt) {
        ASSERT_TRUE(xtestButton(tile.x(), tile.y(), 3));
        QThread::msleep(600);
        ASSERT_TRUE(xtestKeys({"Up", "Return"}));
        if (!waitFor(
                process, [&] { return lastDock().tiles == 0; }, std::chrono::seconds(10)))
            (void)xtestKeys({"Escape"});
    }
    ASSERT_EQ(lastDock().tiles, 0) << m_output.toStdString();
    save(grabScreen(), area, "bundle-bookmarks-dock-removed");

    // Ctrl+Z at the board brings it back.
    const QPoint backdrop(area.left() + 60, area.center().y());
    for (int attempt = 0; attempt < 3 && lastDock().tiles != 1; ++attempt) {
        ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
        QThread::msleep(300);
        ASSERT_TRUE(strokes({{"z", "Control_L"}}));
        waitFor(
            process, [&] { return lastDock().tiles == 1; }, std::chrono::seconds(10));
    }
    ASSERT_EQ(lastDock().tiles, 1) << m_output.toStdString();
    save(grabScreen(), area, "bundle-bookmarks-dock-restored");
    stop(process);
    EXPECT_EQ(storedText(m_root / "library", "SELECT group_concat(position || '=' || address, ' ') FROM bookmarks"),
        "0=" + pages.address(red));
}

} // namespace
} // namespace plenix::testing
