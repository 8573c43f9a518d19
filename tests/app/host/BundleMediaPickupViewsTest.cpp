// The real bundle on a stored plenix of one web page frame whose loopback page shows a picture.
// The user lifts the picture with the real pointer (XTest) and carries it over the board: the
// card shows under the pointer with the connector from the page's frame to it; resting there
// the dashed outline of its landing slot shows; let go, the picture lands in that slot as an
// image frame.

#include "BundleMediaPickupSite.h"

#include <QRegularExpression>

namespace {

using namespace plenix::testing;

const QRgb pageColour = qRgb(0, 0x60, 0x30);
const QRgb pictureColour = qRgb(0xff, 0x60, 0);

bool near(QRgb a, QRgb b, int by)
{
    return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by
        && std::abs(qBlue(a) - qBlue(b)) <= by;
}

// The picture's colour on the screen outside a box.
ColourArea pictureOutside(const QImage& screen, const QRect& area, const QRect& page)
{
    ColourArea found;
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2) {
            if (!page.contains(x, y) && near(screen.pixel(x, y), pictureColour, 24)) {
                ++found.samples;
                found.box |= QRect(x, y, 2, 2);
            }
        }
    return found;
}

// Pixels of `band` that changed from `before`, outside `skip`.
int changedIn(const QImage& now, const QImage& before, const QRect& band, const QRect& skip = {})
{
    int changed = 0;
    const QRect inside = band.intersected(now.rect()).intersected(before.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!skip.contains(x, y) && !near(now.pixel(x, y), before.pixel(x, y), 24))
                ++changed;
    return changed;
}

// The same along the edge of `rect`, a pixel either side of it.
int changedOnEdge(const QImage& now, const QImage& before, const QRect& rect, const QRect& skip)
{
    return changedIn(now, before, QRect(rect.left() - 1, rect.top() - 1, rect.width() + 2, 3), skip)
        + changedIn(now, before, QRect(rect.left() - 1, rect.bottom() - 1, rect.width() + 2, 3), skip)
        + changedIn(now, before, QRect(rect.left() - 1, rect.top() + 2, 3, rect.height() - 4), skip)
        + changedIn(now, before, QRect(rect.right() - 1, rect.top() + 2, 3, rect.height() - 4), skip);
}

// The box of a dashed outline drawn around `card`: the rows and columns beside the card within
// `reach` that changed most from `before`.
QRect drawnOutline(const QImage& now, const QImage& before, const QRect& card, int reach)
{
    const auto busiest = [&](int from, int to, bool rows) {
        int best = from, most = -1;
        for (int at = std::min(from, to); at <= std::max(from, to); ++at) {
            const QRect line = rows ? QRect(card.left() - reach, at, card.width() + 2 * reach, 1)
                                    : QRect(at, card.top() - reach, 1, card.height() + 2 * reach);
            const int changed = changedIn(now, before, line);
            if (changed > most) {
                most = changed;
                best = at;
            }
        }
        return best;
    };
    const int top = busiest(card.top() - reach, card.top() - 10, true);
    const int bottom = busiest(card.bottom() + 10, card.bottom() + reach, true);
    const int left = busiest(card.left() - reach, card.left() - 10, false);
    const int right = busiest(card.right() + 10, card.right() + reach, false);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST_F(BundlePicturePage, ACarriedPictureShowsItsCardAndConnectorThenTheOutlineOfTheSlotItLandsIn)
{
    QProcess process;
    const auto shown = startOnPictureSite(process, "Carried card", QSize(240, 160), pageColour, pictureColour);
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QRect area = shown->area;
    const QRect pageBox = shown->page.box.united(shown->piece.box);
    const QImage before = shown->screen;
    const QPoint grip = shown->piece.box.center();
    const QPoint target(pageBox.right() + 320, pageBox.center().y() + 40);
    ASSERT_LT(target.x(), area.right() - 200);
    ASSERT_TRUE(liftPicture(process, grip)) << m_output.toStdString();
    ASSERT_TRUE(carry(process, grip, target));

    // The card under the pointer, and the connector drawn between the page's frame and the card.
    QImage screen;
    ColourArea card;
    int connector = 0;
    QRect band;
    const bool carried = waitFor(
        process,
        [&] {
        xtestPointer(target.x(), target.y());
        screen = application().primaryScreen()->grabWindow(0).toImage();
        card = pictureOutside(screen, area, pageBox.adjusted(-4, -4, 4, 4));
        if (card.samples < 400 || !card.box.adjusted(-8, -8, 8, 8).contains(target))
            return false;
        band = QRect(QPoint(pageBox.right() + 8, std::min(pageBox.top(), card.box.top()) - 40),
            QPoint(card.box.left() - 16, std::max(pageBox.bottom(), card.box.bottom()) + 40));
        connector = changedIn(screen, before, band);
        return connector > 30;
        },
        std::chrono::seconds(30));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-card.png"));
    ASSERT_TRUE(carried) << "card " << card.samples << " at " << card.box.x() << "," << card.box.y() << " "
                         << card.box.width() << "x" << card.box.height() << ", connector pixels " << connector << "\n"
                         << m_output.toStdString();
    // The card is the picture fitted into 186 x 124 with its rim: smaller than the picture.
    EXPECT_LE(card.box.width(), 196);
    EXPECT_LE(card.box.height(), 134);

    // Resting, the slot's outline shows around the card, where the full-sized picture will land.
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The landing outline shows at "); }))
        << m_output.toStdString();
    const qsizetype outlined = m_output.lastIndexOf("The landing outline shows at ");
    const QStringList slot =
        m_output.mid(outlined).section('\n', 0, 0).section(' ', 5).split(QRegularExpression("[,x ]"));
    ASSERT_EQ(slot.size(), 4) << m_output.mid(outlined).section('\n', 0, 0).toStdString();
    const QSize slotSize(slot[2].toInt(), slot[3].toInt());
    // Drawn around the pointer, dashed, the size of the slot.
    QRect drawnBox;
    int dashes = 0;
    const bool drawn = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        drawnBox = drawnOutline(screen, before, card.box, 80);
        dashes = changedOnEdge(screen, before, drawnBox, card.box.adjusted(-12, -12, 12, 12));
        return dashes > 40 && drawnBox.contains(target) && std::abs(drawnBox.width() - slotSize.width()) <= 4
            && std::abs(drawnBox.height() - slotSize.height()) <= 4;
        },
        std::chrono::seconds(20));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-outline.png"));
    ASSERT_TRUE(drawn) << "outline pixels " << dashes << " around " << drawnBox.x() << "," << drawnBox.y() << " "
                       << drawnBox.width() << "x" << drawnBox.height() << " for a slot of " << slotSize.width() << "x"
                       << slotSize.height() << "\n"
                       << m_output.toStdString();
    EXPECT_NEAR(slotSize.width(), 248, 12) << "the picture's size on its page with the frame's rim";
    // Dashed: much of the edge stays as the board was.
    const int edge = 2 * 3 * (drawnBox.width() + drawnBox.height());
    EXPECT_LT(dashes, edge * 3 / 4) << dashes << " of " << edge;

    // Let go there, the picture lands as an image frame in that slot.
    ASSERT_TRUE(xtestPointer(target.x(), target.y(), 0));
    ColourArea landed;
    const bool dropped = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        landed = pictureOutside(screen, area, pageBox.adjusted(-4, -4, 4, 4));
        return storedFrames(library()) == 2 && landed.samples > 4000;
        },
        std::chrono::seconds(40));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-landed.png"));
    ASSERT_TRUE(dropped) << "frames " << storedFrames(library()) << ", picture " << landed.samples << "\n"
                         << m_output.toStdString();
    // Where the outline was drawn.
    EXPECT_TRUE(drawnBox.adjusted(-6, -6, 6, 6).contains(landed.box))
        << "landed " << landed.box.x() << "," << landed.box.y() << " " << landed.box.width() << "x"
        << landed.box.height() << " in the outline " << drawnBox.x() << "," << drawnBox.y() << " " << drawnBox.width()
        << "x" << drawnBox.height();
    EXPECT_NEAR(landed.box.width(), drawnBox.width(), 8);
    EXPECT_NEAR(landed.box.height(), drawnBox.height(), 8);
    EXPECT_GT(landed.box.width(), card.box.width()) << "the frame has the picture's own size";
    stop(process);
}

} // namespace
