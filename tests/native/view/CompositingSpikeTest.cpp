// How live pages and the GL board share a window. The shipped form lays the page views over
// the board and moves and masks them in the same turn as the board's frame; the embedded
// form stacks a translucent GL layer above the pages and clears holes where they show.
// Both are checked on window grabs, pixel for pixel.

#include "TestBoard.h"
#include "ViewTestSupport.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainterPath>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <vector>

namespace plenix::view {
namespace {

using testing::bluePage;
using testing::Board;
using testing::boardColour;
using testing::BoardFrame;
using testing::cornerRadius;
using testing::drawnColour;
using testing::near;
using testing::pixelsOf;
using testing::redPage;
using testing::ring;
using testing::ringColour;
using testing::waitFor;

// A page view of one colour, sized before it loads so that its first pixels have its size.
QWebEngineView* makePage(QWidget* window, QRgb colour, const QRect& rect)
{
    auto* page = new QWebEngineView(window);
    page->setGeometry(rect);
    QSignalSpy loaded(page, &QWebEngineView::loadFinished);
    page->setHtml(QStringLiteral("<html><body style='margin:0;overflow:hidden;background:%1'></body></html>")
                      .arg(QColor(colour).name()));
    EXPECT_TRUE(waitFor([&] { return loaded.count() > 0; }));
    return page;
}

QRegion rounded(const QRect& rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), cornerRadius, cornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

class CompositingSpikeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
        window.resize(800, 600);
        window.setStyleSheet(QStringLiteral("background: black"));
    }

    QImage grab() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Waits until the board swapped a frame after `swappedBefore`, then grabs the window.
    QImage afterSwap(Board& board, int swappedBefore)
    {
        EXPECT_TRUE(waitFor([&] { return board.swapped > swappedBefore; })) << "the board did not draw";
        return grab();
    }

    // The first showing: the pages' first frames come from the engine in their own time.
    void waitForPages(const QRegion& red, const QRegion& blue)
    {
        EXPECT_TRUE(waitFor([&] {
            const QImage image = grab();
            return pixelsOf(image, redPage) == red && pixelsOf(image, bluePage) == blue;
        })) << "the pages did not show their first pixels";
    }

    QWidget window;
};

TEST_F(CompositingSpikeTest, pageViewsMoveAndMaskWithTheBoardFrame)
{
    auto* board = new Board(false, &window);
    board->setGeometry(window.rect());
    QWebEngineView* red = makePage(&window, redPage, QRect(60, 80, 320, 240));
    QWebEngineView* blue = makePage(&window, bluePage, QRect(500, 150, 260, 300));
    window.show();
    ASSERT_TRUE(waitFor([&] { return board->swapped > 0; }));

    for (int turn = 0; turn < 6; ++turn) {
        SCOPED_TRACE(turn);
        const QPoint offset(11 * turn, 13 * turn);
        const QRect redRect = QRect(60, 80, 320, 240).translated(offset);
        const QRect blueRect = QRect(500, 150, 260, 300).translated(0, 12 * turn);
        // A drawn frame stacked above the red page covers its top right corner, ring included.
        const QRect above = QRect(redRect.right() - 80, redRect.top() - 30, 140, 110);
        const QRect aboveOuter = above.adjusted(-ring, -ring, ring, ring);

        // One turn: the board's frames, the page views' geometry and their masks.
        const int before = board->swapped;
        board->setFrames({{redRect, true}, {blueRect, true}, {above, false}});
        red->setGeometry(redRect);
        red->setMask(rounded(QRect(QPoint(), redRect.size())) - aboveOuter.translated(-redRect.topLeft()));
        blue->setGeometry(blueRect);
        blue->setMask(rounded(QRect(QPoint(), blueRect.size())));

        const QRegion expectedRed = rounded(redRect) - aboveOuter;
        const QRegion expectedBlue = rounded(blueRect);
        if (turn == 0)
            waitForPages(expectedRed, expectedBlue);
        // Later turns only move the views: the grab after the board's next frame must be exact.
        const QImage image = afterSwap(*board, before);
        testing::saveArtifact(image, QStringLiteral("view-spike-masked-%1").arg(turn));

        EXPECT_EQ(pixelsOf(image, redPage), expectedRed) << "red page pixels outside or missing from its placement";
        EXPECT_EQ(pixelsOf(image, bluePage), expectedBlue);
        // The board frame moved in the same turn: its ring hugs the page, the drawn frame
        // shows where the mask cut the page away, and the rounded corner shows the board.
        EXPECT_TRUE(near(image.pixel(redRect.left() - 2, redRect.center().y()), ringColour));
        EXPECT_TRUE(near(image.pixel(blueRect.right() + 2, blueRect.center().y()), ringColour));
        EXPECT_TRUE(near(image.pixel(redRect.right() - 10, redRect.top() + 10), drawnColour));
        EXPECT_TRUE(near(image.pixel(above.left() - 2, redRect.top() + 20), ringColour));
        EXPECT_TRUE(near(image.pixel(blueRect.topLeft()), boardColour));
    }
}

TEST_F(CompositingSpikeTest, translucentLayerAbovePagesShowsThemThroughHoles)
{
    const QRect redRect(60, 80, 320, 240);
    const QRect blueRect(500, 150, 260, 300);
    makePage(&window, redPage, redRect);
    makePage(&window, bluePage, blueRect);

    // The GL layer above every page, transparent where they show and for the pointer.
    auto* layer = new Board(true, &window);
    QSurfaceFormat format = layer->format();
    format.setAlphaBufferSize(8);
    layer->setFormat(format);
    layer->setAttribute(Qt::WA_AlwaysStackOnTop);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setGeometry(window.rect());
    layer->raise();
    const QRect above(redRect.right() - 80, redRect.top() - 30, 140, 110);
    const QRect aboveOuter = above.adjusted(-ring, -ring, ring, ring);
    layer->setFrames({{redRect, true}, {blueRect, true}, {above, false}});
    window.show();

    waitForPages(QRegion(redRect) - aboveOuter, QRegion(blueRect));
    const QImage image = afterSwap(*layer, 0);
    testing::saveArtifact(image, QStringLiteral("view-spike-embedded"));
    // What the layer draws above a page covers it: the frame and its ring.
    EXPECT_EQ(pixelsOf(image, redPage), QRegion(redRect) - aboveOuter);
    EXPECT_EQ(pixelsOf(image, bluePage), QRegion(blueRect));
    EXPECT_TRUE(near(image.pixel(redRect.left() - 2, redRect.center().y()), ringColour));
    EXPECT_TRUE(near(image.pixel(10, 10), boardColour));
}

} // namespace
} // namespace plenix::view
