// The real bundle on a stored plenix of one web page frame whose loopback page shows a picture.
// The user lifts the picture with the real pointer (XTest) and carries it to the board's right
// edge, where the board pans to bring in what lies beyond; let go there, its landing is aborted
// with Escape and no image frame appears.

#include "BundleMediaPickupSite.h"
#include "StoredPlenix.h"
#include "support/XTestInput.h"

#include <QElapsedTimer>

namespace {

using namespace plenix::testing;

const QRgb pageColour = qRgb(0, 0x80, 0);
const QRgb pictureColour = qRgb(0xff, 0xa0, 0);

TEST_F(BundleWindow, APictureCarriedToTheBoardsRightEdgePansTheBoardAndEscapeAbortsItsLanding)
{
    const auto site = pagePictureSite("Carried", pageColour, pictureColour, QSize(140, 100));
    const fs::path library = m_root / "library";
    plenix::host::testing::writeFramesShowing(library, {site->url("/page")});
    QProcess process;
    const auto shown = startOnPageWithPiece(process, pageColour, pictureColour);
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QRect area = shown->area;
    const QRect pageBefore = shown->page.box.united(shown->piece.box);
    shown->screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-before.png"));

    const auto pause = [&](qint64 milliseconds) {
        QElapsedTimer timer;
        timer.start();
        waitFor(process, [&] { return timer.elapsed() > milliseconds; });
    };
    // The pointer rests on the picture, presses and holds still until the hold lifts it.
    const QPoint grip = shown->piece.box.center();
    ASSERT_TRUE(xtestPointer(grip.x() - 12, grip.y()) && xtestPointer(grip.x(), grip.y()));
    pause(1000);
    ASSERT_TRUE(xtestPointer(grip.x(), grip.y(), 1));
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("A pickup of an image began"); }))
        << m_output.toStdString();
    pause(600);

    // Carried over the empty board to 12 points inside its right edge, it stays there.
    const QPoint edge(area.right() - 12, pageBefore.center().y());
    for (int step = 1; step <= 30; ++step) {
        const QPoint at = grip + (edge - grip) * step / 30;
        ASSERT_TRUE(xtestPointer(at.x(), at.y()));
        pause(30);
    }
    // The board brings in what lies to its right: the page moves left on the screen.
    QImage screen;
    ColourArea page;
    const bool panned = waitFor(process, [&] {
        xtestPointer(edge.x(), edge.y());
        screen = application().primaryScreen()->grabWindow(0).toImage();
        page = colourArea(screen, area, pageColour);
        return page.samples > 0 && page.box.right() < pageBefore.right() - 120;
    }, std::chrono::seconds(30));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-panned.png"));
    ASSERT_TRUE(panned) << "page right edge " << page.box.right() << " was " << pageBefore.right() << "\n"
                        << m_output.toStdString();
    EXPECT_NEAR(page.box.top(), pageBefore.top(), 8) << "a pan toward the right edge only";

    // Let go there and Escape at once: the landing is aborted and no image frame appears.
    ASSERT_TRUE(xtestPointer(edge.x(), edge.y(), 0));
    ASSERT_TRUE(xtestKeys({"Escape"}));
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("A landing was aborted with Escape"); }))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("An image dropped beside frame 1 lands as frame 2")) << m_output.toStdString();
    // The library's drop work ends without placing the frame.
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The image drop of frame 2 ended"); }))
        << m_output.toStdString();
    EXPECT_EQ(storedFrames(library), 1);
    ColourArea picture;
    const bool appeared = waitFor(process, [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        picture = colourArea(screen, area, pictureColour);
        page = colourArea(screen, area, pageColour);
        // The page's own picture may have panned out of sight; an image frame shows beside it.
        return storedFrames(library) != 1
            || (picture.samples > 0 && !page.box.adjusted(-4, -4, 4, 4).contains(picture.box));
    }, std::chrono::seconds(4));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-aborted.png"));
    EXPECT_FALSE(appeared) << "frames " << storedFrames(library) << "\n" << m_output.toStdString();
    EXPECT_EQ(storedFrames(library), 1);
    stop(process);
}

} // namespace
