// The bookmark drag in the real bundle: a loopback page's tab carried from the rail onto the dock
// between its two tiles becomes the second bookmark and leaves the rail; a tile carried past its
// neighbour swaps places with it. The library keeps both after quitting.

#include "BundleBookmarksDock.h"
#include "BundleTabRail.h"
#include "StoredPlenix.h"

namespace plenix::testing {
namespace {

class BundleBookmarkDrag : public BundleBookmarksDock {
protected:
    void SetUp() override
    {
        BundleBookmarksDock::SetUp();
        // The loopback server needs the test's application, which the base set up makes.
        served = std::make_unique<ColourPages>();
        host::testing::writeFramesShowing(m_root / "library", {pages().address(blue)}, {"Cobalt Quarry"});
        writeBookmarks(m_root / "library",
            {{"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", pages().address(red), "Amber"},
                {"6BA7B811-9DAD-11D1-80B4-00C04FD430C8", pages().address(green), "Fern"}});
    }

    // Presses at `from`, moves there in small steps as a hand would, and releases at `to`,
    // saving the screen midway as `midway`.
    void carry(QPoint from, QPoint to, const QRect& area, const char* midway)
    {
        ASSERT_TRUE(xtestPointer(from.x(), from.y()));
        QThread::msleep(150);
        ASSERT_TRUE(xtestPointer(from.x(), from.y(), 1));
        QThread::msleep(100);
        constexpr int steps = 24;
        for (int step = 1; step <= steps; ++step) {
            const QPoint at = from + (to - from) * step / steps;
            ASSERT_TRUE(xtestPointer(at.x(), at.y()));
            QThread::msleep(25);
        }
        QThread::msleep(300);
        save(grabScreen(), area, midway);
        ASSERT_TRUE(xtestPointer(to.x(), to.y(), 0));
    }

    // Where the window shows, with its two-tile dock and the centre of the first tile.
    struct Shown {
        QRect window;
        QRect area;
        QRect dock;
        QPoint first;
    };
    // Starts the bundle and waits for its window with the two-tile dock.
    // None, with the output said, when the window or its dock did not show.
    std::optional<Shown> launch(QProcess& process)
    {
        start(process);
        std::optional<QRect> window;
        if (!logged(process, " with 1 frames")
            || !waitFor(process, [&] { return (window = browserWindow()).has_value(); }) || !dockShows(process, 2)) {
            ADD_FAILURE() << m_output.toStdString();
            return std::nullopt;
        }
        const QRect dock = onScreen(*window);
        return Shown {*window, window->intersected(application().primaryScreen()->geometry()), dock,
            QPoint(dock.left() + 8 + 20, dock.top() + 8 + 20)};
    }

    std::string storedOrder() const
    {
        return storedText(m_root / "library",
            "SELECT group_concat(address, ' ') FROM (SELECT address FROM bookmarks ORDER BY position)");
    }

    std::unique_ptr<ColourPages> served;
    ColourPages& pages() { return *served; }
    const QRgb red = qRgb(0xff, 0, 0), green = qRgb(0, 0xc0, 0), blue = qRgb(0, 0, 0xff);
};

TEST_F(BundleBookmarkDrag, ATabCarriedBetweenTheTilesBecomesTheSecondBookmarkAndLeavesTheRail)
{
    QProcess process;
    const std::optional<Shown> shown = launch(process);
    ASSERT_TRUE(shown);
    const QRect& area = shown->area;
    ASSERT_TRUE(waitFor(process, [&] { return railTabs(m_output).size() == 1; })) << m_output.toStdString();
    // The rail's one row, and the dock's slot boundary between its two tiles.
    const QRect rail = railFor(shown->window, 1);
    const QPoint row(rail.left() + 20, rail.top() + 8 + 16);
    const QPoint between = shown->first + QPoint(24, 0);

    carry(row, between, area, "bundle-bookmark-drag-tab-midway");
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The bookmark drag is settling"); }))
        << m_output.toStdString();
    ASSERT_TRUE(dockShows(process, 3)) << m_output.toStdString();
    // Once the artwork has landed the drag is over and the bookmarked tab is off the rail.
    EXPECT_TRUE(waitFor(process, [&] { return railTabs(m_output).isEmpty(); })) << m_output.toStdString();
    QThread::msleep(600);
    save(grabScreen(), area, "bundle-bookmark-drag-tab-dropped");
    stop(process);
    EXPECT_EQ(storedOrder(), pages().address(red) + " " + pages().address(blue) + " " + pages().address(green));
}

TEST_F(BundleBookmarkDrag, ATileCarriedPastItsNeighbourSwapsPlacesWithIt)
{
    QProcess process;
    const std::optional<Shown> shown = launch(process);
    ASSERT_TRUE(shown);
    const QRect& area = shown->area;
    const QPoint first = shown->first;
    // Past the second tile's midpoint, still inside the strip.
    const QPoint past = first + QPoint(48 + 10, 0);

    carry(first, past, area, "bundle-bookmark-drag-tile-midway");
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The bookmark drag is settling"); }))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("The bookmark drag is returning")) << m_output.toStdString();
    QThread::msleep(600);
    save(grabScreen(), area, "bundle-bookmark-drag-tile-dropped");
    stop(process);
    EXPECT_EQ(storedOrder(), pages().address(green) + " " + pages().address(red));
}

TEST_F(BundleBookmarkDrag, ATileCarriedAboveTheDockIsRemovedAndCtrlZBringsItBack)
{
    QProcess process;
    const std::optional<Shown> shown = launch(process);
    ASSERT_TRUE(shown);
    const QRect& area = shown->area;
    const QPoint first = shown->first;

    carry(first, first - QPoint(0, 100), area, "bundle-bookmark-drag-remove-midway");
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The bookmark drag is removing"); }))
        << m_output.toStdString();
    ASSERT_TRUE(dockShows(process, 1)) << m_output.toStdString();
    save(grabScreen(), area, "bundle-bookmark-drag-removed");

    // Ctrl+Z at the board brings it back.
    const QPoint backdrop(area.left() + 60, area.center().y() + 120);
    for (int attempt = 0; attempt < 3 && lastDock().tiles != 2; ++attempt) {
        ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
        QThread::msleep(300);
        ASSERT_TRUE(strokes({{"z", "Control_L"}}));
        waitFor(
            process, [&] { return lastDock().tiles == 2; }, std::chrono::seconds(10));
    }
    ASSERT_EQ(lastDock().tiles, 2) << m_output.toStdString();
    stop(process);
    EXPECT_EQ(storedOrder(), pages().address(red) + " " + pages().address(green));
}

TEST_F(BundleBookmarkDrag, CtrlAltRightMovesTheFocusedTileLater)
{
    QProcess process;
    const std::optional<Shown> shown = launch(process);
    ASSERT_TRUE(shown);
    const QRect& area = shown->area;

    // Tab walks the keyboard to the first tile.
    const QPoint backdrop(area.left() + 60, area.center().y() + 120);
    ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
    const auto onTile = [&] { return m_output.contains("The bookmark menu acts on the focused tile"); };
    for (int step = 0; step < 20 && !onTile(); ++step) {
        ASSERT_TRUE(xtestKeys({"Tab"}));
        waitFor(process, onTile, std::chrono::seconds(1));
    }
    ASSERT_TRUE(onTile()) << m_output.toStdString();
    save(grabScreen(), area, "bundle-bookmark-drag-tile-focused");
    ASSERT_TRUE(xtestKey("Control_L", true));
    ASSERT_TRUE(xtestKey("Alt_L", true));
    ASSERT_TRUE(xtestKeys({"Right"}));
    ASSERT_TRUE(xtestKey("Alt_L", false));
    ASSERT_TRUE(xtestKey("Control_L", false));
    EXPECT_TRUE(waitFor(process, [&] { return m_output.contains("The menu item \"bookmarks.moveLater\" runs"); }))
        << m_output.toStdString();
    QThread::msleep(500);
    save(grabScreen(), area, "bundle-bookmark-drag-moved-later");
    stop(process);
    EXPECT_EQ(storedOrder(), pages().address(green) + " " + pages().address(red));
}

} // namespace
} // namespace plenix::testing
