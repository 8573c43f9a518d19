// Bookmarks in the real bundle: the rail's "Bookmark Page" on a loopback page's tab takes the
// tab off the rail and stores the bookmark, which is there again after a restart with the tab
// still hidden; a bookmark the library holds at a script address never reaches the dock, its
// row stays as it was, and a later bookmark is saved beside it. The rail's tabs are read from
// the host's log, the library by SQL.

#include "BundleCommandBar.h"
#include "BundleTabRail.h"
#include "StoredPlenix.h"
#include "tests/app/library/session/SceneFixtures.h"

namespace plenix::testing {
namespace {

namespace fixture = library::testing;

class BundleBookmarks : public BundleCommandBar {
protected:
    // Starts the bundle over the library and waits for its two tabs on the rail.
    bool startShowingTwoTabs(QProcess& process, std::optional<QRect>& window)
    {
        start(process);
        if (!logged(process, " with 2 frames"))
            return false;
        if (!waitFor(process, [&] { return (window = browserWindow()).has_value(); }))
            return false;
        return waitFor(process, [&] { return railTabs(m_output) == QStringList {a, b}; });
    }
    // "Bookmark Page" from the second tab's row menu: the menu ends in it and "Archive Tab".
    // A menu that did not open in time takes no keys; the user would open it again.
    bool bookmarkSecondTab(QProcess& process, const QRect& window)
    {
        const QRect rail = railFor(window, 2);
        const QPoint second(rail.left() + 4 + 16, rail.top() + 8 + 33 + 16);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestButton(second.x(), second.y(), 3))
                return false;
            QThread::msleep(600);
            if (!xtestKeys({"Up", "Up", "Return"}))
                return false;
            if (waitFor(process, [&] { return railTabs(m_output) == QStringList {a}; }, std::chrono::seconds(15)))
                return true;
            (void)xtestKeys({"Escape"});
        }
        return false;
    }
    std::string bookmarkRows() const
    {
        return storedText(m_root / "library", "SELECT group_concat(position || '=' || address, ' ') FROM "
                                              "(SELECT position, address FROM bookmarks ORDER BY position)");
    }

    const QString a = QString::fromLatin1(fixture::frame1);
    const QString b = QString::fromLatin1(fixture::frame2);
};

TEST_F(BundleBookmarks, TheRailsBookmarkCommandHidesTheTabAndTheBookmarkIsKeptAfterARestart)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0), blue = qRgb(0, 0, 0xff);
    host::testing::writeFramesShowing(m_root / "library", {pages.address(red), pages.address(blue)}, {"Amber Orchard", "Cobalt Quarry"});

    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startShowingTwoTabs(process, window)) << m_output.toStdString();
    ASSERT_TRUE(bookmarkSecondTab(process, *window)) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    // The page stays on the board; only its tab leaves the rail.
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, blue).fillsBox(); })) << m_output.toStdString();
    save(grabScreen(), area, "bundle-bookmarks-bookmarked");
    stop(process);

    EXPECT_EQ(bookmarkRows(), "0=" + pages.address(blue));
    EXPECT_EQ(storedText(m_root / "library", "SELECT json_extract(CAST(payload AS TEXT), '$.title') FROM bookmarks"), "Cobalt Quarry");

    m_output.clear();
    QProcess again;
    start(again);
    ASSERT_TRUE(logged(again, " with 2 frames")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(again, [&] { return railTabs(m_output) == QStringList {a}; })) << m_output.toStdString();
    stop(again);
    EXPECT_EQ(bookmarkRows(), "0=" + pages.address(blue));
}

TEST_F(BundleBookmarks, AScriptAddressInTheLibraryNeverReachesTheDockAndALaterBookmarkIsSaved)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0), blue = qRgb(0, 0, 0xff), green = qRgb(0, 0xc0, 0);
    host::testing::writeFramesShowing(m_root / "library", {pages.address(red), pages.address(blue), pages.address(green)},
        {"Amber Orchard", "Cobalt Quarry", "Jade Harbour"});
    // The library holds a bookmark at the red page's address and one at a script address, whose
    // title the command bar would find.
    const std::string redBookmark
        = "{\"address\":\"" + pages.address(red) + "\",\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"title\":\"Amber\"}";
    const std::string script = R"json({"address":"javascript:alert(1)","id":"886313E1-3B8A-5372-9B90-0C9AEE199E5D","title":"Quince Script"})json";
    {
        fixture::FixtureFile file(m_root / "library", false);
        // The table as the library makes it.
        file.run("CREATE TABLE IF NOT EXISTS bookmarks(position INTEGER PRIMARY KEY CHECK(position BETWEEN 0 AND 9),"
                 "address TEXT NOT NULL UNIQUE,payload BLOB NOT NULL);");
        file.insert("INSERT INTO bookmarks VALUES(0, ?1, CAST(?2 AS BLOB))", {"javascript:alert(1)", script});
        file.insert("INSERT INTO bookmarks VALUES(1, ?1, CAST(?2 AS BLOB))", {pages.address(red), redBookmark});
    }
    const std::string scriptRow = storedText(m_root / "library", "SELECT hex(payload) FROM bookmarks WHERE position = 0");
    const QString c = QString::fromLatin1(fixture::frame3);

    QProcess process;
    start(process);
    ASSERT_TRUE(logged(process, " with 3 frames")) << m_output.toStdString();
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(process, [&] { return (window = browserWindow()).has_value(); })) << m_output.toStdString();
    // The red page's tab is bookmarked already: it is not listed.
    ASSERT_TRUE(waitFor(process, [&] { return railTabs(m_output) == QStringList {b, c}; })) << m_output.toStdString();

    // The command bar finds no bookmark by the script's title.
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    const QPoint backdrop(area.center().x(), area.bottom() - 120);
    ASSERT_TRUE(xtestClick(backdrop.x(), backdrop.y()));
    QThread::msleep(300);
    ASSERT_TRUE(strokes({{"t", "Control_L"}}));
    ASSERT_TRUE(logged(process, "The command bar is visible (opening 1)")) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"q"}, {"u"}, {"i"}, {"n"}, {"c"}, {"e"}}));
    ASSERT_TRUE(waitFor(process, [&] {
        const auto sections = listedRows(m_output);
        return !sections.empty() && sections.back().second.contains(QStringLiteral("commandBar.google*"));
    })) << m_output.toStdString();
    QThread::msleep(500);
    for (const auto& [title, rows] : listedRows(m_output))
        EXPECT_NE(title, QStringLiteral("Bookmarks")) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Escape"}}));
    ASSERT_TRUE(logged(process, "The command bar is hidden (opening 1)")) << m_output.toStdString();

    // Bookmarking the blue tab, the first row, takes it off the rail and is saved; the
    // script's row is left as it was.
    const QRect rail = railFor(*window, 2);
    const QPoint first(rail.left() + 4 + 16, rail.top() + 8 + 16);
    bool hidden = false;
    for (int attempt = 0; attempt < 3 && !hidden; ++attempt) {
        ASSERT_TRUE(xtestButton(first.x(), first.y(), 3));
        QThread::msleep(600);
        ASSERT_TRUE(xtestKeys({"Up", "Up", "Return"}));
        hidden = waitFor(process, [&] { return railTabs(m_output) == QStringList {c}; }, std::chrono::seconds(15));
        if (!hidden)
            (void)xtestKeys({"Escape"});
    }
    EXPECT_TRUE(hidden) << m_output.toStdString();
    stop(process);
    EXPECT_EQ(storedText(m_root / "library", "SELECT hex(payload) FROM bookmarks WHERE position = 0"), scriptRow);
    EXPECT_EQ(storedText(m_root / "library", "SELECT group_concat(address, ' ') FROM (SELECT address FROM bookmarks "
                                             "WHERE position > 0 ORDER BY position)"),
        pages.address(red) + " " + pages.address(blue));
}

} // namespace
} // namespace plenix::testing
