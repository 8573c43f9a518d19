#include "app/plenixes/themes/views/ShellSurface.h"
#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include "ThemeViewsTestSupport.h"

#include <QImage>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace plenix::themes::surface {
namespace {

constexpr QSizeF layerSize(120, 90);
const SurfaceShape shape {QRectF(20, 15, 80, 60), 10};

int alphaAt(const QImage& image, QPointF point)
{
    return image.pixelColor((point * image.devicePixelRatio()).toPoint()).alpha();
}

TEST(ThemeSurfacePainting, anInnerShadowStaysInsideItsShape)
{
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image = clearLayer(layerSize, ratio);
        paintInnerShadow(image, shape, QColor(0, 0, 0, 200), {.blur = 8, .spread = 0, .offsetY = 0});
        // Just inside the straight edges, and fading inwards.
        EXPECT_GT(alphaAt(image, {21, 45}), alphaAt(image, {26, 45}));
        EXPECT_GT(alphaAt(image, {26, 45}), 0);
        EXPECT_GT(alphaAt(image, {60, 16}), 0);
        EXPECT_EQ(alphaAt(image, {60, 45}), 0);
        // Outside, and beyond the rounded corner.
        EXPECT_EQ(alphaAt(image, {18, 45}), 0);
        EXPECT_EQ(alphaAt(image, {21, 16}), 0);
    }
}

TEST(ThemeSurfacePainting, aDropShadowStaysOutsideItsShape)
{
    QImage image = clearLayer(layerSize, 2);
    paintDropShadow(image, shape, QColor(0, 0, 0, 200), {.blur = 8, .spread = 0, .offsetY = 3});
    EXPECT_EQ(alphaAt(image, {60, 45}), 0);
    EXPECT_EQ(alphaAt(image, {22, 45}), 0);
    EXPECT_GT(alphaAt(image, {18, 45}), 0);
    // Cast downwards: more below the surface than above it.
    EXPECT_GT(alphaAt(image, {60, 77}), alphaAt(image, {60, 13}));
    EXPECT_EQ(alphaAt(image, {1, 1}), 0);
}

// Beside a rounded corner, between its arc and the box around the shape, the shadow still falls.
TEST(ThemeSurfacePainting, aDropShadowFillsTheCornersCutAway)
{
    QImage image = clearLayer(layerSize, 1);
    const SurfaceShape round {QRectF(20, 15, 80, 60), 16};
    paintDropShadow(image, round, QColor(0, 0, 0, 200), {.blur = 6, .spread = 0, .offsetY = 0});
    // Just inside the box's corner, outside the arc, on a row beside the corner.
    EXPECT_GT(alphaAt(image, {21.5, 17.5}), alphaAt(image, {17.5, 45}) / 2);
    EXPECT_GT(alphaAt(image, {98.5, 73.5}), 0);
}

// Along the straight edges the strengths are worked out once and reused, so a centred
// shape must come out mirror-symmetric, row for row and column for column.
TEST(ThemeSurfacePainting, edgeEffectsAreSymmetricAboutACentredShape)
{
    QImage image = clearLayer(QSizeF(200, 140), 1);
    const SurfaceShape centred {QRectF(30, 20, 140, 100), 18};
    paintInnerShadow(image, centred, QColor(255, 255, 255, 120), {.blur = 12, .spread = 0, .offsetY = 0});
    paintDropShadow(image, centred, QColor(0, 0, 0, 90), {.blur = 6, .spread = 0, .offsetY = 0});
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            mismatches += pixel != image.pixel(image.width() - 1 - x, y);
            mismatches += pixel != image.pixel(x, image.height() - 1 - y);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Corners rounded one by one: the shadow and the inner band follow each corner's own radius.
TEST(ThemeSurfacePainting, unequalCornersShapeTheirOwnShadows)
{
    SurfaceShape rail {QRectF(20, 15, 80, 60), 0, CornerRadii {0, 20, 20, 0}};
    QImage image = clearLayer(layerSize, 1);
    paintInnerShadow(image, rail, QColor(0, 0, 0, 200), {.blur = 2, .spread = 0, .offsetY = 0});
    // The square corner's pixel lies inside; the rounded one's beyond its arc.
    EXPECT_GT(alphaAt(image, {20.5, 15.5}), 0);
    EXPECT_EQ(alphaAt(image, {99.5, 15.5}), 0);
    EXPECT_EQ(rail.path().contains(QPointF(20.5, 15.5)), true);
    EXPECT_EQ(rail.path().contains(QPointF(99.5, 15.5)), false);
    const SurfaceShape inner = rail.inset(4);
    ASSERT_TRUE(inner.corners.has_value());
    EXPECT_EQ(*inner.corners, (CornerRadii {0, 16, 16, 0}));
}

TEST(ThemeSurfacePainting, edgeStripsCoverTheEdgesOnce)
{
    const auto strips = edgeStrips(QRectF(0, 0, 100, 60), 24);
    EXPECT_EQ(strips[0], QRectF(0, 0, 100, 24));
    EXPECT_EQ(strips[1], QRectF(0, 36, 100, 24));
    EXPECT_EQ(strips[2], QRectF(0, 24, 24, 12));
    EXPECT_EQ(strips[3], QRectF(76, 24, 24, 12));
    // Narrower than twice the depth: the strips meet in the middle.
    const auto narrow = edgeStrips(QRectF(0, 0, 30, 20), 24);
    EXPECT_EQ(narrow[0], QRectF(0, 0, 30, 10));
    EXPECT_EQ(narrow[2].height(), 0);
}

TEST(ThemeSurfacePainting, theShellRendersAtAnySize)
{
    const ResolvedTheme theme = testing::presetTheme("Rich Rose", ThemeMode::light);
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(10, 10), QSizeF(16, 300), QSizeF(300, 17), QSizeF(37.5, 41.25)}) {
        SCOPED_TRACE(::testing::PrintToString(std::pair(size.width(), size.height())));
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            const QImage image = ShellSurface::render(theme, size, ratio);
            EXPECT_FALSE(image.isNull());
        }
    }
}

} // namespace
} // namespace plenix::themes::surface
