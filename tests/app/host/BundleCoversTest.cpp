// Bookmark covers in the real bundle: a loopback page of one colour, bookmarked from the rail,
// shows that colour in its dock tile once its cover is read from the painted page, and the
// cover is stored in the library; a library that holds a bookmark and its cover shows the
// cover in the tile after a restart, read back from the library; and a page live when the
// browser quits is stored as its frame's thumbnail, which draws the frame after a restart while
// the page cannot load. The dock's place comes from
// the host's log, the library is read and written by SQL.

#include "BundleCommandBar.h"
#include "BundleTabRail.h"
#include "StoredPlenix.h"
#include "tests/app/library/session/SceneFixtures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>

namespace plenix::testing {
namespace {

namespace fixture = library::testing;

class BundleCovers : public BundleCommandBar {
protected:
    // Starts the bundle and waits for its window on `frames` frames.
    bool startShowing(QProcess& process, int frames, std::optional<QRect>& window)
    {
        start(process);
        return logged(process, QStringLiteral(" with %1 frames").arg(frames))
            && waitFor(process, [&] { return (window = browserWindow()).has_value(); });
    }
    // The dock's last reported rectangle in the window, with its tile count.
    std::pair<int, QRect> lastDock() const
    {
        static const QRegularExpression line(
            R"(The bookmarks dock shows (\d+) bookmarks at (-?\d+) (-?\d+) (\d+) (\d+))");
        std::pair<int, QRect> shown {-1, {}};
        auto found = line.globalMatch(m_output);
        while (found.hasNext()) {
            const auto match = found.next();
            shown = {match.captured(1).toInt(),
                QRect(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
                    match.captured(5).toInt())};
        }
        return shown;
    }
    // The first tile's 40-point artwork button on the screen.
    QRect firstTile(const QRect& window) const
    {
        const QRect dock = lastDock().second.translated(window.topLeft());
        return QRect(dock.left() + 8, dock.top() + 8, 40, 40);
    }
    // The tile shows the colour over most of its artwork.
    static bool tileShows(const QRect& tile, QRgb colour)
    {
        const ColourArea area = colourArea(grabScreen(), tile, colour);
        return area.box.width() >= 16 && area.box.height() >= 16 && area.fillsBox();
    }
    std::string storedCovers() const { return storedText(m_root / "library", "SELECT count(*) FROM bookmark_covers"); }
    std::string storedThumbnails() const
    {
        return storedText(m_root / "library", "SELECT count(*) FROM tab_thumbnails");
    }
};

TEST_F(BundleCovers, ABookmarkedPagesTileShowsItsPaintedColourAndTheCoverIsStored)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0), blue = qRgb(0, 0, 0xff);
    host::testing::writeFramesShowing(m_root / "library", {pages.address(red), pages.address(blue)},
        {"Amber Orchard", "Cobalt Quarry"});
    const QString first = QString::fromLatin1(fixture::frame1), second = QString::fromLatin1(fixture::frame2);

    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startShowing(process, 2, window)) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] {
        return railTabs(m_output) == QStringList {first, second};
    })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    // Both pages have painted, and their pictures were taken (each is stored as its frame's
    // thumbnail), before the blue one is bookmarked.
    ASSERT_TRUE(waitFor(process, [&] {
        const QImage screen = grabScreen();
        return colourArea(screen, area, red).fillsBox() && colourArea(screen, area, blue).fillsBox();
    })) << m_output.toStdString();
    ASSERT_TRUE(waitFor(
        process, [&] { return storedThumbnails() == "2"; }, std::chrono::seconds(20)))
        << m_output.toStdString();

    // "Bookmark Page" from the blue tab's row menu, the third item from its end.
    const QRect rail = railFor(*window, 2);
    const QPoint row(rail.left() + 4 + 16, rail.top() + 8 + 33 + 16);
    for (int attempt = 0; attempt < 3 && railTabs(m_output) != QStringList {first}; ++attempt) {
        ASSERT_TRUE(xtestButton(row.x(), row.y(), 3));
        QThread::msleep(600);
        ASSERT_TRUE(xtestKeys({"Up", "Up", "Return"}));
        if (!waitFor(
                process, [&] { return railTabs(m_output) == QStringList {first}; }, std::chrono::seconds(15)))
            (void)xtestKeys({"Escape"});
    }
    ASSERT_EQ(railTabs(m_output), QStringList {first}) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] { return lastDock().first == 1; })) << m_output.toStdString();

    const QRect tile = firstTile(*window);
    EXPECT_TRUE(waitFor(
        process, [&] { return tileShows(tile, blue); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    save(grabScreen(), area, "bundle-covers-tile");
    // The writer stores the cover once the bookmark is saved.
    EXPECT_TRUE(waitFor(
        process, [&] { return storedCovers() == "1"; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    stop(process);

    const std::string image = storedText(m_root / "library", "SELECT hex(image) FROM bookmark_covers");
    const QImage stored = QImage::fromData(QByteArray::fromHex(QByteArray::fromStdString(image)), "JPEG");
    ASSERT_FALSE(stored.isNull());
    stored.save(QString::fromLatin1(PLENIX_ARTIFACTS_DIR) + QStringLiteral("/bundle-covers-stored.png"));
    const QColor centre = stored.pixelColor(stored.width() / 2, stored.height() / 2);
    EXPECT_LT(centre.red(), 40) << centre.name().toStdString() << " " << stored.width() << "x" << stored.height();
    EXPECT_GT(centre.blue(), 215);
    EXPECT_EQ(storedText(m_root / "library", "SELECT address FROM bookmark_covers"), pages.address(blue));
}

TEST_F(BundleCovers, AfterARestartTheTileShowsTheCoverTheLibraryKept)
{
    ColourPages pages;
    const QRgb green = qRgb(0, 0xc0, 0);
    // The bookmark's page is not on the board: the tile's picture can only come from the library.
    host::testing::writeFramesShowing(m_root / "library", {pages.address(qRgb(0xff, 0, 0))}, {"Amber Orchard"});
    const std::string id = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
    const std::string address = pages.address(green);
    QImage cover(184, 128, QImage::Format_RGB32);
    cover.fill(QColor::fromRgb(green));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(cover.save(&buffer, "JPEG", 90));
    const QByteArray revision = QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256);
    {
        fixture::FixtureFile file(m_root / "library", false);
        file.run("CREATE TABLE IF NOT EXISTS bookmarks(position INTEGER PRIMARY KEY CHECK(position BETWEEN 0 AND 9),"
                 "address TEXT NOT NULL UNIQUE,payload BLOB NOT NULL);");
        file.insert("INSERT INTO bookmarks VALUES(0, ?1, CAST(?2 AS BLOB))",
            {address, "{\"address\":\"" + address + "\",\"id\":\"" + id + "\",\"title\":\"Verdant\"}"});
        file.run("CREATE TABLE IF NOT EXISTS bookmark_covers(bookmark TEXT PRIMARY KEY,address TEXT NOT NULL,"
                 "revision BLOB NOT NULL,image BLOB NOT NULL);");
        file.run("INSERT INTO bookmark_covers VALUES('" + id + "', '" + address + "', X'"
            + revision.toHex().toStdString() + "', X'" + jpeg.toHex().toStdString() + "');");
    }

    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startShowing(process, 1, window)) << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] { return lastDock().first == 1; })) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    const QRect tile = firstTile(*window);
    EXPECT_TRUE(waitFor(
        process, [&] { return tileShows(tile, green); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    save(grabScreen(), area, "bundle-covers-restart");
    stop(process);
    // Opening and closing the window kept the cover of the bookmark it still holds.
    EXPECT_EQ(storedText(m_root / "library", "SELECT count(*) FROM bookmark_covers"), "1");
}

TEST_F(BundleCovers, AFrameLiveAtQuitIsDrawnFromItsStoredThumbnailAfterARestart)
{
    ColourPages pages;
    const QRgb red = qRgb(0xff, 0, 0);
    host::testing::writeFramesShowing(m_root / "library", {pages.address(red)}, {"Amber Orchard"});
    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startShowing(process, 1, window)) << m_output.toStdString();
    const QRect area = window->intersected(application().primaryScreen()->geometry());
    ASSERT_TRUE(waitFor(process, [&] { return colourArea(grabScreen(), area, red).fillsBox(); }))
        << m_output.toStdString();
    const ColourArea live = colourArea(grabScreen(), area, red);
    // The painted page's picture is stored as the frame's thumbnail, and quitting keeps it.
    ASSERT_TRUE(waitFor(
        process, [&] { return storedThumbnails() == "1"; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    stop(process);
    ASSERT_EQ(storedThumbnails(), "1");
    const QImage stored = QImage::fromData(QByteArray::fromHex(QByteArray::fromStdString(storedText(m_root / "library",
                                               "SELECT hex(image) FROM tab_thumbnails"))),
        "JPEG");
    ASSERT_FALSE(stored.isNull());
    // Red, not the page's blank white first picture.
    const QColor storedCentre = stored.pixelColor(stored.width() / 2, stored.height() / 2);
    EXPECT_GT(storedCentre.red(), 215) << storedCentre.name().toStdString();
    EXPECT_LT(storedCentre.green(), 40) << storedCentre.name().toStdString();
    EXPECT_LT(storedCentre.blue(), 40) << storedCentre.name().toStdString();

    // The page never loads again: what the frame shows is the stored picture.
    pages.silence();
    m_output.clear();
    QProcess again;
    ASSERT_TRUE(startShowing(again, 1, window)) << m_output.toStdString();
    EXPECT_TRUE(waitFor(
        again,
        [&] {
        const ColourArea shown = colourArea(grabScreen(), area, red);
        return shown.fillsBox() && shown.box.width() * 10 >= live.box.width() * 8;
        },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    save(grabScreen(), area, "bundle-covers-thumbnail-restart");
    stop(again);
}

} // namespace
} // namespace plenix::testing
