// The hover preview in the real bundle: a plenix of three loopback pages (the second opened from
// the first) and a dock bookmark with a stored cover, written by SQL; the pointer moved at the
// window through XTest. The card's place and heading come from the host's log, its picture
// from the screen.
#include "BundleBookmarksDock.h"
#include "BundleTabRail.h"
#include "StoredPlenix.h"
#include "tests/app/library/session/SceneFixtures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>

namespace plenix::testing {
namespace {

namespace fixture = library::testing;

constexpr const char* bookmarkID = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
const QRgb red = qRgb(0xff, 0, 0);
const QRgb blue = qRgb(0, 0, 0xff);
const QRgb yellow = qRgb(0xff, 0xd0, 0);
const QRgb green = qRgb(0, 0xc0, 0);

class BundleFramePreview : public BundleBookmarksDock {
protected:
    // The card as the host last placed it, in the content, with its heading and archive button.
    struct Card {
        QRect rect;
        QString title;
        QString source;
        QRect archive;
    };
    std::vector<Card> cards() const
    {
        static const QRegularExpression line(
            R"re(The frame preview card stands at (-?\d+) (-?\d+) (\d+) (\d+), titled "([^"]*)"(?:, (Opened from [^,\n]*))?(?:, its archive button at (-?\d+) (-?\d+) (\d+) (\d+))?)re");
        std::vector<Card> all;
        auto found = line.globalMatch(m_output);
        while (found.hasNext()) {
            const auto m = found.next();
            Card card {QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                           m.captured(4).toInt()),
                m.captured(5), m.captured(6), {}};
            if (!m.captured(7).isEmpty())
                card.archive =
                    QRect(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(9).toInt(), m.captured(10).toInt());
            all.push_back(card);
        }
        return all;
    }
    std::optional<Card> lastCard() const
    {
        const auto all = cards();
        return all.empty() ? std::nullopt : std::optional(all.back());
    }
    // The library: three pages side by side, the second opened from the first, and one bookmark
    // whose page is not on the board, with its cover stored.
    void writeLibrary(ColourPages& pages)
    {
        host::testing::writeFramesShowing(m_root / "library",
            {pages.address(red), pages.address(blue), pages.address(yellow)},
            {"Amber Orchard", "Cobalt Quarry", "Saffron Field"});
        fixture::FixtureFile file(m_root / "library", false);
        file.insert("INSERT INTO frame_connectors VALUES(?1, ?2, ?3, 1)",
            {fixture::frame2, fixture::frame1, fixture::plenixB});
        writeBookmarks(m_root / "library", {{bookmarkID, pages.address(green), "Verdant"}});
        QImage cover(184, 128, QImage::Format_RGB32);
        cover.fill(QColor::fromRgb(green));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(cover.save(&buffer, "JPEG", 90));
        const QByteArray revision = QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256);
        file.run("CREATE TABLE IF NOT EXISTS bookmark_covers(bookmark TEXT PRIMARY KEY,address TEXT NOT NULL,"
                 "revision BLOB NOT NULL,image BLOB NOT NULL);");
        file.run(std::string("INSERT INTO bookmark_covers VALUES('") + bookmarkID + "', '" + pages.address(green)
            + "', X'" + revision.toHex().toStdString() + "', X'" + jpeg.toHex().toStdString() + "');");
    }
    // Starts the bundle and waits for its window, its three rows and its one tile; then clicks
    // an empty stretch of the menu bar so that the window takes the keyboard, as previews show only
    // in an active window.
    bool startShowing(QProcess& process, std::optional<QRect>& window)
    {
        start(process);
        if (!logged(process, QStringLiteral(" with 3 frames"))
            || !waitFor(process, [&] { return (window = browserWindow()).has_value(); })
            || !waitFor(process, [&] { return railTabs(m_output).size() == 3; }) || !dockShows(process, 1))
            return false;
        // An empty stretch of the menu bar, above the content.
        const QPoint backdrop(window->right() - 120, window->top() - windowMenuBarHeight / 2);
        if (!xtestClick(backdrop.x(), backdrop.y())
            || !waitFor(
                process, [&] { return keyboardFocusCovers(backdrop.x(), backdrop.y()); }, std::chrono::seconds(20)))
            return false;
        QThread::msleep(1000);
        return true;
    }
    // The centre of the rail's row `index` on the screen.
    static QPoint rowCentre(const QRect& rail, int index)
    {
        return {rail.left() + 4 + 16, rail.top() + 8 + 33 * index + 16};
    }
    // The picture area of a card on the screen: below its header, above its bottom padding.
    static QRect pictureArea(const QRect& card)
    {
        return QRect(card.left() + 12, card.bottom() - 4 - 128 + 8, card.width() - 24, 128 - 16);
    }
    static bool shows(const QRect& area, QRgb colour)
    {
        const ColourArea found = colourArea(grabScreen(), area, colour);
        return found.samples * 4 >= (area.width() / 2) * (area.height() / 2) * 3;
    }
};

TEST_F(BundleFramePreview, HoveringATabShowsItsCardBesideTheRowAndTheNextTabSlidesIt)
{
    ColourPages pages;
    writeLibrary(pages);
    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startShowing(process, window)) << m_output.toStdString();
    const QRect rail = railFor(*window, 3);
    const QStringList tabs = railTabs(m_output);
    const int second = int(tabs.indexOf(QString::fromLatin1(fixture::frame2)));
    ASSERT_GE(second, 0) << tabs.join(", ").toStdString();
    const int other = int(tabs.indexOf(QString::fromLatin1(fixture::frame1)));
    ASSERT_GE(other, 0);

    ASSERT_TRUE(xtestMove(window->center().x(), window->top() + 40));
    const QPoint row = rowCentre(rail, second);
    ASSERT_TRUE(xtestMove(row.x(), row.y()));
    ASSERT_TRUE(waitFor(
        process, [&] { return m_output.contains(QStringLiteral("The frame preview shows \"Cobalt Quarry\"")); },
        std::chrono::seconds(20)))
        << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] { return lastCard() && lastCard()->title == "Cobalt Quarry"; }))
        << m_output.toStdString();
    const Card card = *lastCard();
    // Beside the row: its right edge + 8, its top − 4, in the content.
    const QRect rowInContent(rail.left() - window->left() + 4, rail.top() - window->top() + 8 + 33 * second, 32, 32);
    EXPECT_EQ(card.rect.topLeft(), QPoint(rowInContent.right() + 1 + 8, rowInContent.top() - 4));
    EXPECT_EQ(card.rect.width(), 240);
    // The source's title: the stored one, or once its untitled page has loaded, the engine's title for it.
    const QString sourceTitle = QString::fromStdString(pages.address(red)).section("://", 1);
    EXPECT_TRUE(card.source == "Opened from Amber Orchard" || card.source == "Opened from " + sourceTitle)
        << card.source.toStdString();
    EXPECT_FALSE(card.archive.isEmpty());
    // The page's picture fills the card's image area.
    const QRect onScreen = card.rect.translated(window->topLeft());
    EXPECT_TRUE(waitFor(
        process, [&] { return shows(pictureArea(onScreen), blue); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    save(grabScreen(), *window, "bundle-frame-preview-tab");

    // The row above: the card switches at once and moves to it (its slide is timed in the host's tests).
    const qsizetype before = cards().size();
    const QPoint next = rowCentre(rail, other);
    ASSERT_TRUE(xtestMove(next.x(), next.y()));
    const int target = rowInContent.top() - 4 + 33 * (other - second);
    ASSERT_TRUE(waitFor(
        process, [&] { return lastCard() && lastCard()->rect.top() == target; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    // The new tab's card, first against the old row, then at the new one.
    const auto all = cards();
    ASSERT_GT(all.size(), std::size_t(before));
    EXPECT_EQ(all[std::size_t(before)].rect.top(), card.rect.top());
    EXPECT_EQ(lastCard()->title, "Amber Orchard");
    save(grabScreen(), *window, "bundle-frame-preview-slid");
    stop(process);
}

TEST_F(BundleFramePreview, TheCardsArchiveButtonArchivesTheTab)
{
    ColourPages pages;
    writeLibrary(pages);
    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startShowing(process, window)) << m_output.toStdString();
    const QRect rail = railFor(*window, 3);
    const int third = int(railTabs(m_output).indexOf(QString::fromLatin1(fixture::frame3)));
    ASSERT_GE(third, 0);
    const QPoint row = rowCentre(rail, third);
    const auto railLostTheTab = [&] { return railTabs(m_output).size() == 2; };
    // On a loaded machine the card may close while the pointer crosses to it: the crossing is
    // tried again from the row, the click never without the card shown.
    for (int attempt = 0; attempt < 3 && !railLostTheTab(); ++attempt) {
        ASSERT_TRUE(xtestMove(window->center().x(), window->top() + 40));
        const qsizetype from = m_output.size();
        ASSERT_TRUE(xtestMove(row.x(), row.y()));
        ASSERT_TRUE(waitFor(
            process,
            [&] {
            return m_output.indexOf(QStringLiteral("The frame preview shows \"Saffron Field\""), from) >= 0
                && lastCard() && lastCard()->title == "Saffron Field" && !lastCard()->archive.isEmpty();
            },
            std::chrono::seconds(20)))
            << m_output.toStdString();
        const QRect button = lastCard()->archive.translated(window->topLeft());
        // Across the bridge onto the card, then the button.
        ASSERT_TRUE(xtestMove(row.x() + 20, row.y()));
        ASSERT_TRUE(xtestMove(button.center().x(), button.center().y()));
        QThread::msleep(300);
        if (m_output.indexOf(QStringLiteral("The frame preview card is gone"), from) >= 0)
            continue;
        ASSERT_TRUE(xtestClick(button.center().x(), button.center().y()));
        waitFor(process, railLostTheTab, std::chrono::seconds(10));
    }
    ASSERT_TRUE(railLostTheTab()) << m_output.toStdString();
    EXPECT_FALSE(railTabs(m_output).contains(QString::fromLatin1(fixture::frame3)));
    ASSERT_TRUE(logged(process, QStringLiteral("The frame preview card is gone"))) << m_output.toStdString();
    stop(process);
    const std::string archived =
        std::string("SELECT count(*) FROM frames WHERE json_extract(payload, '$.archivedAt') IS NOT NULL")
        + " AND id = '" + fixture::frame3 + "'";
    EXPECT_EQ(storedText(m_root / "library", archived.c_str()), "1");
}

TEST_F(BundleFramePreview, HoveringTheBookmarkShowsItsStoredCoverAboveIt)
{
    ColourPages pages;
    writeLibrary(pages);
    QProcess process;
    std::optional<QRect> window;
    ASSERT_TRUE(startShowing(process, window)) << m_output.toStdString();
    const QRect dock = lastDock().rect;
    const QRect tile(dock.left() + 8, dock.top() + 8, 40, 40);
    ASSERT_TRUE(xtestMove(window->center().x(), window->top() + 40));
    const QPoint centre = tile.translated(window->topLeft()).center();
    ASSERT_TRUE(xtestMove(centre.x(), centre.y()));
    ASSERT_TRUE(waitFor(
        process, [&] { return lastCard() && lastCard()->title == "Verdant"; }, std::chrono::seconds(20)))
        << m_output.toStdString();
    const Card card = *lastCard();
    // Above the tile: its bottom 12 points over the tile's top, centred on it; no archive button.
    EXPECT_EQ(card.rect.bottom() + 1, tile.top() - 12);
    EXPECT_NEAR(card.rect.center().x(), tile.center().x(), 1);
    EXPECT_TRUE(card.archive.isEmpty());
    EXPECT_TRUE(card.source.isEmpty());
    const QRect onScreen = card.rect.translated(window->topLeft());
    EXPECT_TRUE(waitFor(
        process, [&] { return shows(pictureArea(onScreen), green); }, std::chrono::seconds(20)))
        << m_output.toStdString();
    save(grabScreen(), *window, "bundle-frame-preview-bookmark");
    stop(process);
}

} // namespace
} // namespace plenix::testing
