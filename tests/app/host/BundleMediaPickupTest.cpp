// The real bundle on a stored plenix of one web page frame whose loopback page shows a picture.
// The user lifts the picture with the real pointer (XTest): carried to the board's right edge
// the board pans to bring in what lies beyond, and Escape aborts its landing; let go over its own
// page it flies back to where it was lifted; the command bar opened while it is carried ends the
// pickup. No image frame appears in any of them.

#include "BundleMediaPickupSite.h"

namespace {

using namespace plenix::testing;

const QRgb pageColour = qRgb(0, 0x80, 0);
const QRgb pictureColour = qRgb(0xff, 0xa0, 0);

TEST_F(BundlePicturePage, APictureCarriedToTheBoardsRightEdgePansTheBoardAndEscapeAbortsItsLanding)
{
    QProcess process;
    const auto shown = startOnPictureSite(process, "Carried", QSize(140, 100), pageColour, pictureColour);
    ASSERT_TRUE(shown) << m_output.toStdString();
    const fs::path library = this->library();
    const QRect area = shown->area;
    const QRect pageBefore = shown->page.box.united(shown->piece.box);
    shown->screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-before.png"));

    const QPoint grip = shown->piece.box.center();
    ASSERT_TRUE(liftPicture(process, grip)) << m_output.toStdString();
    // Carried over the empty board to 12 points inside its right edge, it stays there.
    const QPoint edge(area.right() - 12, pageBefore.center().y());
    ASSERT_TRUE(carry(process, grip, edge));
    // The board brings in what lies to its right: the page moves left on the screen.
    QImage screen;
    ColourArea page;
    const bool panned = waitFor(
        process,
        [&] {
        xtestPointer(edge.x(), edge.y());
        screen = application().primaryScreen()->grabWindow(0).toImage();
        page = colourArea(screen, area, pageColour);
        return page.samples > 0 && page.box.right() < pageBefore.right() - 120;
        },
        std::chrono::seconds(30));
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
    // The carried card leaves the board with its landing.
    const bool left = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        picture = colourArea(screen, area, pictureColour);
        page = colourArea(screen, area, pageColour);
        return picture.samples == 0 || page.box.adjusted(-4, -4, 4, 4).contains(picture.box);
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(left) << "the card still shows at " << picture.box.x() << "," << picture.box.y();
    const bool appeared = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        picture = colourArea(screen, area, pictureColour);
        page = colourArea(screen, area, pageColour);
        // The page's own picture may have panned out of sight; an image frame shows beside it.
        return storedFrames(library) != 1
            || (picture.samples > 0 && !page.box.adjusted(-4, -4, 4, 4).contains(picture.box));
        },
        std::chrono::seconds(4));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-aborted.png"));
    EXPECT_FALSE(appeared) << "frames " << storedFrames(library) << "\n" << m_output.toStdString();
    EXPECT_EQ(storedFrames(library), 1);
    stop(process);
}

// The picture on screen where it was before, and nothing of it anywhere else.
bool pictureStays(const QImage& screen, const QRect& area, const ColourArea& before)
{
    const ColourArea now = colourArea(screen, area, pictureColour);
    return now.samples > 0 && before.box.adjusted(-4, -4, 4, 4).contains(now.box);
}

TEST_F(BundlePicturePage, APictureLetGoOverItsOwnPageFliesBackToWhereItWasLiftedAndNothingLands)
{
    QProcess process;
    const auto shown = startOnPictureSite(process, "Refused", QSize(140, 100), pageColour, pictureColour);
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QRect area = shown->area;
    const QRect pageBox = shown->page.box.united(shown->piece.box);
    const QPoint grip = shown->piece.box.center();
    ASSERT_TRUE(liftPicture(process, grip)) << m_output.toStdString();

    // Out over the board and back onto the page, away from the picture, where it is let go.
    const QPoint board(pageBox.right() + 200, pageBox.center().y());
    const QPoint onPage(pageBox.center().x() + pageBox.width() / 4, pageBox.center().y() + pageBox.height() / 4);
    ASSERT_FALSE(shown->piece.box.contains(onPage));
    ASSERT_TRUE(carry(process, grip, board));
    ASSERT_TRUE(carry(process, board, onPage));
    ASSERT_TRUE(xtestPointer(onPage.x(), onPage.y(), 0));
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("A refused pickup returns to where it was lifted"); }))
        << m_output.toStdString();
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The refused pickup is back where it was lifted"); }))
        << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("A pickup is let go over the board")) << m_output.toStdString();

    QImage screen;
    const bool stays = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        return pictureStays(screen, area, shown->piece);
        },
        std::chrono::seconds(10));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-returned.png"));
    EXPECT_TRUE(stays) << m_output.toStdString();
    EXPECT_EQ(storedFrames(library()), 1);
    stop(process);
}

TEST_F(BundlePicturePage, OpeningTheCommandBarWhileAPictureIsCarriedEndsThePickupAndNothingIsDropped)
{
    QProcess process;
    const auto shown = startOnPictureSite(process, "Gated", QSize(140, 100), pageColour, pictureColour);
    ASSERT_TRUE(shown) << m_output.toStdString();
    const QRect area = shown->area;
    const QRect pageBox = shown->page.box.united(shown->piece.box);
    const QPoint grip = shown->piece.box.center();
    ASSERT_TRUE(liftPicture(process, grip)) << m_output.toStdString();
    const QPoint board(pageBox.right() + 220, pageBox.center().y());
    ASSERT_TRUE(carry(process, grip, board));

    // Ctrl+L opens the command bar over the window: pickups are off and the one carried ends.
    const qsizetype before = m_output.size();
    ASSERT_TRUE(xtestChord("Control_L", "l"));
    ASSERT_TRUE(waitFor(process, [&] { return m_output.contains("The media pickup is cancelled"); }))
        << m_output.toStdString();
    const qsizetype cancelled = m_output.indexOf("The media pickup is cancelled");
    ASSERT_TRUE(waitFor(process, [&] { return m_output.indexOf("The command bar is visible", before) >= 0; }))
        << m_output.toStdString();
    // The screenshot waits for the panel to be drawn; the test does not.
    pause(process, 600);
    QImage screen = application().primaryScreen()->grabWindow(0).toImage();
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-gated.png"));
    // Let go over the board, it is dropped nowhere.
    ASSERT_TRUE(xtestPointer(board.x(), board.y(), 0));
    ASSERT_TRUE(xtestKeys({"Escape"}));
    ASSERT_TRUE(waitFor(process, [&] { return m_output.indexOf("The command bar is hidden", cancelled) >= 0; }))
        << m_output.toStdString();
    const bool stays = waitFor(
        process,
        [&] {
        screen = application().primaryScreen()->grabWindow(0).toImage();
        return pictureStays(screen, area, shown->piece);
        },
        std::chrono::seconds(10));
    screen.copy(area).save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/bundle-media-pickup-gated-after.png"));
    EXPECT_TRUE(stays) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains("A pickup is let go over the board")) << m_output.toStdString();
    EXPECT_EQ(storedFrames(library()), 1);
    stop(process);
}

} // namespace
