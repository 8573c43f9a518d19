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
    // "Bookmark Page" from the row menu of the tab at `row`: the menu ends in it and "Archive
    // Tab". The keys go once the menu's window is on the screen; a right click the window took
    // late, or a menu that took no keys, is tried again, as a user would.
    bool bookmarkRow(QProcess& process, QPoint row, const QStringList& leftOnTheRail)
    {
        const QPoint inMenu(row.x() + 12, row.y() + 12);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xtestButton(row.x(), row.y(), 3))
                return false;
            if (!waitFor(
                    process, [&] { return dialogShownAt(inMenu); }, std::chrono::seconds(8)))
                continue;
            if (!xtestKeys({"Up", "Up", "Return"}))
                return false;
            if (waitFor(
                    process, [&] { return railTabs(m_output) == leftOnTheRail; }, std::chrono::seconds(10)))
                return true;
            (void)xtestKeys({"Escape"});
            waitFor(
                process, [&] { return !dialogShownAt(inMenu); }, std::chrono::seconds(5));
        }
        return false;
    }
    // The rail's row of the `index`th of `count` tabs, from the top.
    static QPoint railRow(const QRect& window, std::size_t count, int index)
    {
        const QRect rail = railFor(window, count);
        return {rail.left() + 4 + 16, rail.top() + 8 + 33 * index + 16};
    }
    // A library of three pages whose red page is bookmarked already, beside a bookmark at a
    // script address whose title the command bar would find; answers the script row's bytes.
    std::string writeScriptLibrary(const ColourPages& pages)
    {
        host::testing::writeFramesShowing(m_root / "library",
            {pages.address(red), pages.address(blue), pages.address(green)},
            {"Amber Orchard", "Cobalt Quarry", "Jade Harbour"});
        const std::string redBookmark = "{\"address\":\"" + pages.address(red)
            + "\",\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"title\":\"Amber\"}";
        const std::string script =
            R"json({"address":"javascript:alert(1)","id":"886313E1-3B8A-5372-9B90-0C9AEE199E5D","title":"Quince Script"})json";
        {
            fixture::FixtureFile file(m_root / "library", false);
            // The table as the library makes it.
            file.run(
                "CREATE TABLE IF NOT EXISTS bookmarks(position INTEGER PRIMARY KEY CHECK(position BETWEEN 0 AND 9),"
                "address TEXT NOT NULL UNIQUE,payload BLOB NOT NULL);");
            file.insert("INSERT INTO bookmarks VALUES(0, ?1, CAST(?2 AS BLOB))", {"javascript:alert(1)", script});
            file.insert("INSERT INTO bookmarks VALUES(1, ?1, CAST(?2 AS BLOB))", {pages.address(red), redBookmark});
        }
        return scriptRow();
    }
    std::string scriptRow() const
    {
        return storedText(m_root / "library", "SELECT hex(payload) FROM bookmarks WHERE position = 0");
    }
    // Starts the bundle over the script library and waits for its window, with the red page's
    // tab, bookmarked already, not listed on the rail.
    bool startOnScriptLibrary(QProcess& process, std::optional<QRect>& window)
    {
        start(process);
        return logged(process, " with 3 frames")
            && waitFor(process, [&] { return (window = browserWindow()).has_value(); }) && waitFor(process, [&] {
                   return railTabs(m_output) == QStringList {b, c};
               });
    }
    std::string bookmarkRows() const
    {
        return storedText(m_root / "library",
            "SELECT group_concat(position || '=' || address, ' ') FROM "
            "(SELECT position, address FROM bookmarks ORDER BY position)");
    }

    const QRgb red = qRgb(0xff, 0, 0), blue = qRgb(0, 0, 0xff), green = qRgb(0, 0xc0, 0);
    const QString a = QString::fromLatin1(fixture::frame1);
    const QString b = QString::fromLatin1(fixture::frame2);
    const QString c = QString::fromLatin1(fixture::frame3);
};

TEST_F(BundleBookmarks, TheRailsBookmarkCommandHidesTheTabAndTheBookmarkIsKeptAfterARestart)
{
    ColourPages pages;
    host::testing::writeFramesShowing(m_root / "library", {pages.address(red), pages.address(blue)},
        {"Amber Orchard", "Cobalt Quarry"});

    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startShowingTwoTabs(process, window)) << m_output.toStdString();
    ASSERT_TRUE(bookmarkRow(process, railRow(*window, 2, 1), {a})) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    // The page stays on the board; only its tab leaves the rail.
    EXPECT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, blue).fillsBox(); }))
        << m_output.toStdString();
    save(grabScreen(), area, "bundle-bookmarks-bookmarked");
    stop(process);

    EXPECT_EQ(bookmarkRows(), "0=" + pages.address(blue));
    EXPECT_EQ(storedText(m_root / "library", "SELECT json_extract(CAST(payload AS TEXT), '$.title') FROM bookmarks"),
        "Cobalt Quarry");

    m_output.clear();
    QProcess again;
    start(again);
    ASSERT_TRUE(logged(again, " with 2 frames")) << m_output.toStdString();
    EXPECT_TRUE(waitFor(again, [&] { return railTabs(m_output) == QStringList {a}; })) << m_output.toStdString();
    stop(again);
    EXPECT_EQ(bookmarkRows(), "0=" + pages.address(blue));
}

TEST_F(BundleBookmarks, AScriptAddressInTheLibraryIsNeverListedByTheCommandBar)
{
    ColourPages pages;
    const std::string script = writeScriptLibrary(pages);
    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startOnScriptLibrary(process, window)) << m_output.toStdString();

    // The command bar finds no bookmark by the script's title.
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    const int opening = openAfterClick(process, {area.right() - 160, area.center().y()}, {"t", "Control_L"});
    ASSERT_NE(opening, 0) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"q"}, {"u"}, {"i"}, {"n"}, {"c"}, {"e"}}));
    ASSERT_TRUE(waitFor(
        process,
        [&] {
        const auto sections = listedRows(m_output);
        return !sections.empty() && sections.back().second.contains(QStringLiteral("commandBar.google*"));
        },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    // Rows listed a little later would still show a section.
    QThread::msleep(500);
    for (const auto& [title, rows] : listedRows(m_output))
        EXPECT_NE(title, QStringLiteral("Bookmarks")) << m_output.toStdString();
    ASSERT_TRUE(strokes({{"Escape"}}));
    ASSERT_TRUE(waitFor(
        process,
        [&] { return m_output.contains(QStringLiteral("The command bar is hidden (opening %1)").arg(opening)); },
        std::chrono::seconds(15)))
        << m_output.toStdString();
    stop(process);
    EXPECT_EQ(scriptRow(), script);
}

TEST_F(BundleBookmarks, AScriptAddressInTheLibraryNeverReachesTheDockAndALaterBookmarkIsSaved)
{
    ColourPages pages;
    const std::string script = writeScriptLibrary(pages);
    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startOnScriptLibrary(process, window)) << m_output.toStdString();

    // Bookmarking the blue tab, the first row, takes it off the rail and is saved; the
    // script's row is left as it was.
    EXPECT_TRUE(bookmarkRow(process, railRow(*window, 2, 0), {c})) << m_output.toStdString();
    stop(process);
    EXPECT_EQ(scriptRow(), script);
    EXPECT_EQ(storedText(m_root / "library",
                  "SELECT group_concat(address, ' ') FROM (SELECT address FROM bookmarks "
                  "WHERE position > 0 ORDER BY position)"),
        pages.address(red) + " " + pages.address(blue));
}

} // namespace
} // namespace plenix::testing
