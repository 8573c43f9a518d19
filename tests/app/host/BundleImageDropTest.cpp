// The real bundle on a stored plenix of one web page frame whose loopback page shows a picture.
// The user drags the picture out of the page with the real pointer (XTest) and lets go over the
// board: it becomes an image frame of its own beside the page's frame, joined to it, saved in
// the library with its file, and drawn again from that file after a restart.

#include "BundleMediaPickupSite.h"

#include <QRegularExpression>

namespace {

using namespace plenix::testing;

const QRgb pageColour = qRgb(0, 0, 0xff);
const QRgb pictureColour = qRgb(0xff, 0, 0xff);

// The picture's colour outside a box of the screen.
ColourArea pictureOutside(const QImage& screen, const QRect& area, const QRect& page)
{
    ColourArea found;
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2) {
            if (page.contains(x, y))
                continue;
            const QRgb pixel = screen.pixel(x, y);
            if (std::abs(qRed(pixel) - 0xff) < 24 && qGreen(pixel) < 24 && std::abs(qBlue(pixel) - 0xff) < 24) {
                ++found.samples;
                found.box |= QRect(x, y, 2, 2);
            }
        }
    return found;
}

TEST_F(BundlePicturePage, APictureDraggedOutOfAPageOntoTheBoardBecomesAConnectedImageFrameKeptAfterARestart)
{
    QProcess process;
    const auto shown = startOnPictureSite(process, "Picture", QSize(160, 120), pageColour, pictureColour);
    const fs::path library = this->library();
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QRect area = shown->area;
    const ColourArea picture = shown->piece;
    const QRect pageBox = shown->page.box.united(picture.box);
    QImage screen = shown->screen;
    ColourArea page;
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-image-drop-before.png"));

    // The pointer rests on the picture, then presses and holds still until the hold lifts the
    // picture out of the page; it is dragged over the empty board to its right and let go there.
    const QPoint grip = picture.box.center();
    const QPoint target(pageBox.right() + 260, pageBox.center().y());
    ASSERT_LT(target.x(), area.right() - 150);
    ASSERT_TRUE(pullOutOfPage(process, grip, target));

    // The picture lands as a frame of its own beside the page, drawn outside the page's box.
    ColourArea landed;
    const bool drawn = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        landed = pictureOutside(screen, area, pageBox.adjusted(-4, -4, 4, 4));
        return landed.samples > 1500 && storedFrames(library) == 2;
        },
        std::chrono::seconds(40));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-image-drop-landed.png"));
    ASSERT_TRUE(drawn) << "picture samples outside the page " << landed.samples << ", frames " << storedFrames(library)
                       << "\n"
                       << m_output.toStdString();
    EXPECT_GT(landed.box.left(), pageBox.right()) << "right of the page, where it was let go";
    EXPECT_TRUE(landed.box.adjusted(-24, -24, 24, 24).contains(target))
        << "the picture lands under the point it was let go at: " << landed.box.x() << "," << landed.box.y() << " "
        << landed.box.width() << "x" << landed.box.height();
    // Resting there before it was let go, the card showed the outline of where it would land.
    const qsizetype outlined = m_output.lastIndexOf("The landing outline shows at ");
    ASSERT_GE(outlined, 0) << m_output.toStdString();
    const QStringList slot =
        m_output.mid(outlined).section('\n', 0, 0).section(' ', 5).split(QRegularExpression("[,x ]"));
    ASSERT_EQ(slot.size(), 4) << m_output.mid(outlined).section('\n', 0, 0).toStdString();
    const QRect outline(slot[0].toInt() + area.left(), slot[1].toInt() + area.top(), slot[2].toInt(), slot[3].toInt());
    EXPECT_TRUE(outline.contains(landed.box.center()))
        << "the outline " << outline.x() << "," << outline.y() << " " << outline.width() << "x" << outline.height()
        << " holds where the picture landed";
    // The card flew there from where it was let go, once the library had placed the frame.
    EXPECT_TRUE(m_output.contains("The image card flies to frame 2")) << m_output.toStdString();

    // Saved: an image frame whose file is in the library, connected to the page's frame.
    const std::string asset = storedText(library, "SELECT asset FROM frames WHERE asset IS NOT NULL");
    ASSERT_FALSE(asset.empty());
    const std::string filename = storedText(library, ("SELECT filename FROM assets WHERE id='" + asset + "'").c_str());
    ASSERT_FALSE(filename.empty());
    EXPECT_TRUE(fs::exists(library / "RemoteCache" / filename)) << filename;
    const std::string payload =
        storedText(library, ("SELECT CAST(payload AS TEXT) FROM frames WHERE asset='" + asset + "'").c_str());
    EXPECT_NE(payload.find(R"("kind":"image")"), std::string::npos) << payload;
    EXPECT_NE(payload.find("picture.png"), std::string::npos) << payload;
    EXPECT_NE(storedText(library, "SELECT count(*) FROM frame_connectors"), "0");
    stop(process);

    // After a restart the board draws both frames again, the picture from its stored file.
    m_output.clear();
    QProcess again;
    start(again);
    ASSERT_TRUE(waitFor(again, [&] { return m_output.contains(" with 2 frames"); })) << m_output.toStdString();
    ASSERT_TRUE(shownArea(again)) << m_output.toStdString();
    const bool redrawn = waitFor(
        again,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        page = colourArea(screen, area, pageColour);
        landed = pictureOutside(screen, area, page.box.adjusted(-4, -4, 4, 4));
        return page.box.width() > 200 && landed.samples > 1500;
        },
        std::chrono::seconds(60));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-image-drop-restarted.png"));
    EXPECT_TRUE(redrawn) << "picture samples outside the page " << landed.samples << "\n" << m_output.toStdString();
    stop(again);
}

} // namespace
