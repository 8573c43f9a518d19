/*
 * Checks the drawn file tile by looking at pixels, and the open button by sending it mouse events.
 * The tile is painted into a small transparent image with test colours that make one layer easy to
 * tell from the others. The button tests record each pressed state it reports, including the one
 * sent when it is destroyed while held down.
 */
#include "app/downloads/views/DownloadFileTile.h"
#include "app/downloads/views/DownloadOpenButton.h"

#include "DownloadViewsTesting.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace plenix::downloads {
namespace {

using namespace testing;

// The tile drawn alone, with an ink that no other layer uses.
QImage drawn(DownloadTileKind kind)
{
    themes::ThemeDownloadRow colors = theme().downloadRow;
    colors.tileInk = {1, 0, 0, 1};
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DownloadFileTile::paint(painter, QPointF(16, 16), kind, colors, 28);
    return image;
}

// Counts clearly red pixels only. The limits leave room for antialiased edges, where the pure red
// ink is blended with the layers below.
int inkPixels(const QImage& image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    return count;
}

TEST(DownloadFileTile, EachKindDrawsItsGlyphInTheInkInsideTheRoundedSquare)
{
    // 19.8 is half the diagonal of a 28-point square: 14 * 1.414.
    EXPECT_NEAR(DownloadFileTile::gradientEndRadius(28), 19.8, 0.01);
    const QImage pdf = drawn(DownloadTileKind::pdf);
    const QImage image = drawn(DownloadTileKind::image);
    const QImage file = drawn(DownloadTileKind::attachment);
    for (const QImage* tile : {&pdf, &image, &file}) {
        EXPECT_GT(inkPixels(*tile, QRect(8, 8, 16, 16)), 8);
        // Nothing outside the 28-point square, and the corners are cut round.
        EXPECT_EQ(tile->pixelColor(0, 0).alpha(), 0);
        // The square runs from 2 to 30 around the centre at 16, so (2, 2) lies within its bounds
        // and is empty only because of the rounding.
        EXPECT_EQ(tile->pixelColor(2, 2).alpha(), 0);
        EXPECT_GT(tile->pixelColor(16, 16).alpha(), 0);
    }
    EXPECT_NE(pdf, image);
    EXPECT_NE(image, file);
    EXPECT_NE(pdf, file);
    // The inner shadow darkens the bottom edge more than the top.
    themes::ThemeDownloadRow colors = theme().downloadRow;
    // A white base, a black shadow and fully transparent highlight and edge leave the shadow as
    // the only cause of a difference between top and bottom.
    colors.tileShadow = {0, 0, 0, 1};
    colors.tileHighlight = colors.tileEdge = {1, 1, 1, 0};
    colors.tileBase = {1, 1, 1, 1};
    QImage shaded(32, 32, QImage::Format_ARGB32_Premultiplied);
    shaded.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&shaded);
        DownloadFileTile::paint(painter, QPointF(16, 16), DownloadTileKind::pdf, colors, 28);
    }
    EXPECT_LT(shaded.pixelColor(16, 28).lightness(), shaded.pixelColor(16, 4).lightness());
}

// Deleting a pressed button must report false, or its owner would go on believing it is held. An
// unpressed one goes silently.
TEST(DownloadOpenButtonStyle, ReportsPressAndReleaseAndARemovalWhilePressed)
{
    const struct {
        const char* name;
        bool press, release, remove;
        std::vector<bool> reports;
    } cases[] = {
        {"press and release", true, true, false, {true, false}},
        {"removed while pressed", true, false, true, {true, false}},
        {"removed unpressed", false, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the window, so the list the callback writes to outlives a button that is
        // destroyed along with its parent.
        std::vector<bool> reports;
        Window window(200, 60);
        auto* button = new DownloadOpenButton([&](bool pressed) { reports.push_back(pressed); }, &window.window);
        button->setGeometry(0, 0, 200, 40);
        ASSERT_TRUE(window.show());
        EXPECT_TRUE(reports.empty()); // the first appearance is not reported
        if (c.press)
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
        if (c.release)
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
        if (c.remove)
            delete button;
        EXPECT_EQ(reports, c.reports);
    }
}

} // namespace
} // namespace plenix::downloads
