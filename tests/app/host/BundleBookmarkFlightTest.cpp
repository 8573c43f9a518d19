// Bookmark flights in the real bundle: the rail's "Bookmark Page" on a loopback page's tab flies
// the artwork from its row to the new dock tile, which plays its arrival, and the island's
// "Bookmarked " notice shows once it landed and leaves 3 s later; a tab carried over the board
// and sent back with Escape returns to the rail and nothing is bookmarked.

#include "BundleBookmarksDock.h"
#include "BundleTabRail.h"
#include "StoredPlenix.h"

namespace plenix::testing {
namespace {

class BundleBookmarkFlight : public BundleBookmarksDock {
protected:
    void SetUp() override
    {
        BundleBookmarksDock::SetUp();
        served = std::make_unique<ColourPages>();
        host::testing::writeFramesShowing(m_root / "library", {served->address(blue)}, {"Cobalt Quarry"});
        writeBookmarks(m_root / "library",
            {{"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", served->address(red), "Amber"},
                {"6BA7B811-9DAD-11D1-80B4-00C04FD430C8", served->address(green), "Fern"}});
    }

    // Starts the bundle and waits for its window with the two-tile dock and the one tab.
    bool launch(QProcess& process, std::optional<QRect>& window)
    {
        start(process);
        return logged(process, " with 1 frames")
            && waitFor(process, [&] { return (window = browserWindow()).has_value(); }) && dockShows(process, 2)
            && waitFor(process, [&] { return railTabs(m_output).size() == 1; });
    }
    static QPoint railRow(const QRect& window)
    {
        return {railFor(window, 1).left() + 20, railFor(window, 1).top() + 8 + 16};
    }
    // Where a log line first shows after `from`; -1 when it never did.
    qsizetype loggedAt(const QString& line, qsizetype from = 0) const { return m_output.indexOf(line, from); }
    std::string storedOrder() const
    {
        return storedText(m_root / "library",
            "SELECT group_concat(address, ' ') FROM (SELECT address FROM bookmarks ORDER BY position)");
    }

    std::unique_ptr<ColourPages> served;
    const QRgb red = qRgb(0xff, 0, 0), green = qRgb(0, 0xc0, 0), blue = qRgb(0, 0, 0xff);
};

TEST_F(BundleBookmarkFlight, TheRailsBookmarkCommandFliesToTheNewTileAndTheNoticeShowsAfterLanding)
{
    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(launch(process, window)) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    // "Bookmark Page" from the row's menu, which ends in it and "Archive Tab".
    const QPoint row = railRow(*window);
    const QPoint inMenu(row.x() + 12, row.y() + 12);
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        ASSERT_TRUE(xtestButton(row.x(), row.y(), 3));
        if (!waitFor(
                process, [&] { return dialogShownAt(inMenu); }, std::chrono::seconds(8)))
            continue;
        ASSERT_TRUE(xtestKeys({"Up", "Up", "Return"}));
        chosen = waitFor(
            process, [&] { return loggedAt("The bookmark addition is waiting") >= 0; }, std::chrono::seconds(10));
        if (!chosen) {
            (void)xtestKeys({"Escape"});
            waitFor(
                process, [&] { return !dialogShownAt(inMenu); }, std::chrono::seconds(5));
        }
    }
    ASSERT_TRUE(chosen) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] { return loggedAt("The bookmark addition is flying") >= 0; }))
        << m_output.toStdString();
    const qsizetype flying = loggedAt("The bookmark addition is flying");
    // Well into the arc, which lasts more than a second from the rail to the dock.
    QThread::msleep(600);
    save(grabScreen(), area, "bundle-bookmark-flight-midway");
    ASSERT_TRUE(waitFor(process, [&] { return loggedAt("The bookmark addition is landed", flying) >= 0; }))
        << m_output.toStdString();
    // The tile plays its arrival for a second and a half.
    QThread::msleep(300);
    save(grabScreen(), area, "bundle-bookmark-flight-landed");
    EXPECT_TRUE(dockShows(process, 3)) << m_output.toStdString();
    EXPECT_TRUE(waitFor(process, [&] { return railTabs(m_output).isEmpty(); })) << m_output.toStdString();

    // The notice shows only once the artwork landed, and goes with the request 3 s later.
    const QString notice = QStringLiteral("The feedback island shows \u201cBookmarked Cobalt Quarry\u201d");
    const qsizetype landed = loggedAt("The bookmark addition is landed", flying);
    ASSERT_TRUE(waitFor(process, [&] { return loggedAt(notice) >= 0; })) << m_output.toStdString();
    EXPECT_GT(loggedAt(notice), landed) << m_output.toStdString();
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(waitFor(process, [&] { return loggedAt("The bookmark addition is over", landed) >= 0; }))
        << m_output.toStdString();
    // Not at once: the notice is seen up to a poll late on a loaded machine, so the bound stays
    // well under the 3 s.
    EXPECT_GT(shown.elapsed(), 1000);
    EXPECT_TRUE(waitFor(process, [&] { return loggedAt("The feedback island shows nothing", loggedAt(notice)) >= 0; }))
        << m_output.toStdString();
    stop(process);
    EXPECT_EQ(storedOrder(), served->address(red) + " " + served->address(green) + " " + served->address(blue));
}

TEST_F(BundleBookmarkFlight, EscapeSendsACarriedTabBackToTheRail)
{
    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(launch(process, window)) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    const QPoint from = railRow(*window);
    const QPoint to = window->center();
    ASSERT_TRUE(xtestPointer(from.x(), from.y()));
    QThread::msleep(150);
    ASSERT_TRUE(xtestPointer(from.x(), from.y(), 1));
    QThread::msleep(100);
    constexpr int steps = 20;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        ASSERT_TRUE(xtestPointer(at.x(), at.y()));
        QThread::msleep(25);
    }
    ASSERT_TRUE(waitFor(process, [&] { return loggedAt("The bookmark drag picks up a tab") >= 0; }))
        << m_output.toStdString();
    QThread::msleep(400);
    save(grabScreen(), area, "bundle-bookmark-flight-escape-carried");
    ASSERT_TRUE(xtestKeys({"Escape"}));
    EXPECT_TRUE(waitFor(process, [&] { return loggedAt("The bookmark drag is returning") >= 0; }))
        << m_output.toStdString();
    ASSERT_TRUE(xtestPointer(to.x(), to.y(), 0));
    QThread::msleep(800);
    save(grabScreen(), area, "bundle-bookmark-flight-escape-returned");
    EXPECT_EQ(railTabs(m_output).size(), 1) << m_output.toStdString();
    EXPECT_EQ(lastDock().tiles, 2) << m_output.toStdString();
    EXPECT_EQ(loggedAt("The bookmark drag is settling"), -1) << m_output.toStdString();
    stop(process);
    EXPECT_EQ(storedOrder(), served->address(red) + " " + served->address(green));
}

} // namespace
} // namespace plenix::testing
