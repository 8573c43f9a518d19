/*
 * Checks the scroll mask first as numbers and then as pixels. The gradient stops are computed from
 * the edge flags and a length and compared with a table, including lengths that cannot be divided
 * by sensibly. The last test sets the mask as a graphics effect on a red strip over black and
 * reads the fade back from the grabbed window.
 */
#include "app/uikit/ChromeScrollMask.h"

#include "UikitTestSupport.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace plenix::uikit {
namespace {

const QColor opaque = Qt::white;
const QColor clear(255, 255, 255, 0);

TEST(UikitScrollMask, fadesSixteenPointsAtEachFlaggedEnd)
{
    // The fade takes 16 / length of the strip at either end, at most half: 16 / 320 = 0.05 and 16
    // / 160 = 0.1, while 16 / 20 = 0.8 is cut to 0.5. Four stops come back whatever the flags; an
    // unflagged end only turns its outer stop opaque.
    const struct {
        const char* name;
        ChromeScrollEdges edges;
        double length;
        QGradientStops stops;
    } rows[] = {
        {"short, both ends: the fades meet", {true, true}, 20, {{0, clear}, {0.5, opaque}, {0.5, opaque}, {1, clear}}},
        {"not measured yet", {true, true}, 0, {{0, clear}, {0.5, opaque}, {0.5, opaque}, {1, clear}}},
        {"trailing only", {false, true}, 320, {{0, opaque}, {0.05, opaque}, {0.95, opaque}, {1, clear}}},
        {"leading only", {true, false}, 160, {{0, clear}, {0.1, opaque}, {0.9, opaque}, {1, opaque}}},
        {"neither: unchanged", {false, false}, 160, {{0, opaque}, {0.1, opaque}, {0.9, opaque}, {1, opaque}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QGradientStops stops = ChromeScrollMask::stops(row.edges, row.length);
        ASSERT_EQ(stops.size(), row.stops.size());
        for (qsizetype i = 0; i < stops.size(); ++i) {
            EXPECT_DOUBLE_EQ(stops[i].first, row.stops[i].first);
            EXPECT_EQ(stops[i].second, row.stops[i].second);
        }
    }
    // A length that is not a number must still give a usable fraction, as must one below a point,
    // where 16 / 0.5 = 32 is cut to 0.5.
    EXPECT_EQ(ChromeScrollMask::fadeFraction(std::numeric_limits<double>::quiet_NaN()), 0.5);
    EXPECT_EQ(ChromeScrollMask::fadeFraction(0.5), 0.5);
}

TEST(UikitScrollEdges, comparesFlagByFlag)
{
    EXPECT_EQ((ChromeScrollEdges {true, false}), (ChromeScrollEdges {true, false}));
    EXPECT_NE((ChromeScrollEdges {true, false}), (ChromeScrollEdges {true, true}));
    EXPECT_NE((ChromeScrollEdges {false, true}), (ChromeScrollEdges {true, true}));
}

// Fills itself with pure red, so that over the black window a pixel's red value reads directly as
// the mask's opacity at that point.
class Solid : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

// A vertical strip over black fades to black at the flagged end and is untouched at the other.
TEST(UikitScrollMask, masksTheStripItIsSetOn)
{
    testing::testApplication();
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette black;
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    window.resize(40, 200);
    auto* strip = new Solid(&window);
    strip->setGeometry(0, 0, 40, 200);
    auto* mask = new ChromeScrollMask(Qt::Vertical);
    mask->setEdges({true, false});
    strip->setGraphicsEffect(mask);
    const QImage image = window.grab().toImage();
    EXPECT_LT(image.pixelColor(20, 0).red(), 30);
    // Row 8 is about halfway down the 16-point fade, so red is near 128; the wide bounds leave
    // room for rounding. Row 20 is already past the fade and must be exactly 255.
    EXPECT_GT(image.pixelColor(20, 8).red(), 60);
    EXPECT_LT(image.pixelColor(20, 8).red(), 200);
    EXPECT_EQ(image.pixelColor(20, 20).red(), 255);
    EXPECT_EQ(image.pixelColor(20, 199).red(), 255);
}

} // namespace
} // namespace plenix::uikit
