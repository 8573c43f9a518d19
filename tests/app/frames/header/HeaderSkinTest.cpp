// The header skin: its value from a theme, its fixed metrics, and the atlas probed pixel by
// pixel where the renderer reads it.
#include "app/frames/header/HeaderSkin.h"
#include "app/frames/header/Shadow.h"

#include "HeaderTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plenix::frames {
namespace {

using testing::close;
using testing::colourOf;
using testing::readColour;

// `over` composed on `under`, both straight colours, as the atlas holds them.
QColor over(const QColor& top, const QColor& under)
{
    // One premultiplied pixel painted twice, so that a translucent colour is mixed by Qt's own
    // source-over arithmetic, not by a formula kept here; readColour then gives it back
    // un-premultiplied.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter p(&pixel);
    p.fillRect(0, 0, 1, 1, under);
    p.fillRect(0, 0, 1, 1, top);
    p.end();
    return readColour(pixel, 0, 0);
}

// Equality of two skin values stands for "nothing to draw again", so it is tested both ways: the
// same input gives equal values, the smallest change unequal ones.
TEST(HeaderSkinTest, TheSkinValueFollowsTheThemeAndAClampedScale)
{
    const themes::ResolvedTheme light = testing::theme(themes::ThemeMode::light);
    const themes::ResolvedTheme dark = testing::theme(themes::ThemeMode::dark);
    const WebFrameHeaderSkin lightSkin = WebFrameHeaderSkin::make(light, 1);
    EXPECT_EQ(lightSkin.surface, light.webFrameSurface());
    // In the light theme the two shadow colours are fixed numbers that differ only in alpha, 10
    // against 5 of 255; in the dark theme they are taken from the theme's content surface.
    EXPECT_EQ(lightSkin.shadow, (themes::SRGB {10 / 255.0, 10 / 255.0, 10 / 255.0, 10 / 255.0}));
    EXPECT_EQ(lightSkin.ambient, (themes::SRGB {10 / 255.0, 10 / 255.0, 10 / 255.0, 5 / 255.0}));
    EXPECT_EQ(lightSkin.buttons, light.iconButton);
    const WebFrameHeaderSkin darkSkin = WebFrameHeaderSkin::make(dark, 1);
    EXPECT_EQ(darkSkin.shadow, dark.contentSurface.shadowSoft.display);
    EXPECT_EQ(darkSkin.ambient, dark.contentSurface.shadowMid.display);

    EXPECT_EQ(WebFrameHeaderSkin::make(light, 1), lightSkin);
    themes::ResolvedTheme changed = light;
    // 0.001 is less than one 8-bit step (1/255 is about 0.0039), so the values must be compared as
    // doubles; colours rounded to bytes would mostly come out equal.
    changed.iconButton.hover.blue += 0.001;
    EXPECT_NE(WebFrameHeaderSkin::make(changed, 1), lightSkin) << "one component of one button colour";
    // Both scales end up as 2, so the two values are equal although the arguments differ.
    EXPECT_EQ(WebFrameHeaderSkin::make(light, 2), WebFrameHeaderSkin::make(light, 3));

    struct Case {
        double scale;
        double made;
        QSize pixels;
    };
    // The atlas is 271 × 240 points, multiplied by the scale made: 2 gives 542 × 480. A scale
    // above 2 becomes 2, one below 1 becomes 1, and NaN, which fails each comparison, must also
    // come out as 1.
    for (const Case& c : {Case {1, 1, {271, 240}}, Case {2, 2, {542, 480}}, Case {3, 2, {542, 480}},
             Case {0.5, 1, {271, 240}}, Case {std::nan(""), 1, {271, 240}}}) {
        SCOPED_TRACE(c.scale);
        const WebFrameHeaderSkin skin = WebFrameHeaderSkin::make(light, c.scale);
        EXPECT_EQ(skin.scale, c.made);
        int sent = 0;
        // The callback has to run before `install` returns: it holds references to locals of this
        // loop, and `sent` is read straight afterwards.
        skin.install([&](const QImage& image, double scale, const PlenixSkinMetrics& metrics) {
            ++sent;
            EXPECT_EQ(image.size(), c.pixels);
            EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(scale, c.made);
            const PlenixSkinMetrics fixed = headerSkinMetrics();
            // The metrics handed over are compared byte for byte with headerSkinMetrics(), so they
            // stay in points and do not grow with the scale.
            EXPECT_EQ(std::memcmp(&metrics, &fixed, sizeof fixed), 0);
        });
        EXPECT_EQ(sent, 1);
    }
}

TEST(HeaderSkinTest, TheMetricsAreFixed)
{
    const PlenixSkinMetrics m = headerSkinMetrics();
    // The values stand in the order of the struct's fields, so moving a field fails here just as
    // changing a number does. The atlas test below probes the same layout: a body of 175 × 36 at
    // (48, 32), icons from y 144, slots from x 104 and x 141.
    const double expected[15] = {32, 175, 48, 32, 144, 2, 36, 70, 104, 141, 25, 57, 5, 8, 26};
    // Equal sizes keep memcmp within both objects; a field added to the struct stops the build
    // until the list here is extended.
    static_assert(sizeof m == sizeof expected);
    EXPECT_EQ(std::memcmp(&m, expected, sizeof m), 0);
}

TEST(HeaderSkinTest, TheAtlasHoldsTheStripIconsAndStateTilesWhereTheRendererReadsThem)
{
    for (const themes::ThemeMode mode : {themes::ThemeMode::light, themes::ThemeMode::dark}) {
        SCOPED_TRACE(int(mode));
        const themes::ResolvedTheme theme = testing::theme(mode);
        const WebFrameHeaderSkin skin = WebFrameHeaderSkin::make(theme, 1);
        const std::optional<QImage> atlas = skin.render();
        // A failed render ends the test here, before the optional is dereferenced below.
        ASSERT_TRUE(atlas);
        testing::saveArtifact(*atlas,
            QStringLiteral("header-skin-%1").arg(mode == themes::ThemeMode::dark ? "dark" : "light"));
        const themes::ThemeIconButton& b = skin.buttons;
        // A straight copy for the icon loop: readColour takes ARGB32 pixels as they stand, so
        // their alpha and colour can be set against the ink directly.
        const QImage straight = atlas->convertToFormat(QImage::Format_ARGB32);
        const QColor surface = colourOf(skin.surface);

        // The body at (48, 32), 175 × 36; its divider from x 138 to 139, vertically centred,
        // between the load slot (104 to 136) and the actions slot (141 to 173).
        const int mid = 32 + 18;
        // The divider's colour may be translucent, so the expected pixel is that colour laid over
        // the surface. At scale 1 a point is a pixel, and body x 138 is atlas x 48 + 138 = 186.
        EXPECT_TRUE(close(readColour(*atlas, 48 + 138, mid), over(colourOf(b.divider), surface)));
        // The probes take the first pixel, the middle and the surroundings of both slots, and both
        // sides of the divider. Plain surface at each shows that the strip holds no icons of its
        // own and that the divider does not spread past its one column.
        for (const int x : {104, 120, 136, 137, 139, 141, 157, 172})
            EXPECT_TRUE(close(readColour(*atlas, 48 + x, mid), surface)) << "body x " << x;
        // Centred in 36 points, a 15-point divider runs from 10.5 to 25.5, so y 3 lies well above
        // it.
        EXPECT_TRUE(close(readColour(*atlas, 48 + 138, 32 + 3), surface)) << "the divider is 15 points high";
        // The shadow falls below the body into the margin; the corner far away stays clear.
        EXPECT_GT(readColour(*atlas, 48 + 87, 32 + 36 + 6).alpha(), 0);
        EXPECT_EQ(readColour(*atlas, 0, 0).alpha(), 0);

        // Icon rows: every drawn pixel of row 0 in `icon`, of row 1 in `disabledIcon`; each of
        // the seven tiles has a shape.
        for (int row = 0; row < 2; ++row) {
            // The ink may itself be translucent, so full coverage below means reaching the ink's
            // alpha, not 255.
            const QColor ink = colourOf(row == 0 ? b.icon : b.disabledIcon);
            for (int column = 0; column < 7; ++column) {
                int drawn = 0;
                // Tiles are 32 square: row 0 covers y 144 to 175, row 1 covers y 176 to 207, and
                // the state tiles follow at 208.
                for (int y = 144 + row * 32; y < 176 + row * 32; ++y) {
                    for (int x = column * 32; x < column * 32 + 32; ++x) {
                        const QColor c = readColour(straight, x, y);
                        // Fully covered pixels carry the ink as it is.
                        if (c.alpha() < ink.alpha() - 2)
                            continue;
                        ++drawn;
                        // The tolerance is wider than the default 3 because a colour of low alpha
                        // loses precision when it is premultiplied to bytes and divided out again.
                        EXPECT_TRUE(close(c, ink, 4)) << "row " << row << " column " << column;
                    }
                }
                // An empty tile would pass the colour check without a single comparison; the count
                // rules that out.
                EXPECT_GT(drawn, 4) << "row " << row << " column " << column;
            }
        }
        // Seven tiles of 32 end at x 224 while the atlas is 271 wide; the rest of the row stays
        // clear.
        for (int x = 224; x < 271; x += 8)
            EXPECT_EQ(readColour(*atlas, x, 160).alpha(), 0);

        // Six state tiles: disabled, hover, active at radius 10, then at radius 12.
        const themes::SRGB states[] = {b.disabled, b.hover, b.active, b.disabled, b.hover, b.active};
        for (int i = 0; i < 6; ++i) {
            // Tile centres are compared as stored, premultiplied, with no division to magnify
            // rounding, so a tolerance of 1 is enough. Tile 3, for instance, is read at (112,
            // 224).
            const QRgb held = atlas->pixel(i * 32 + 16, 208 + 16);
            const QRgb expected = qPremultiply(colourOf(states[i]).rgba());
            EXPECT_TRUE(close(QColor::fromRgba(held), QColor::fromRgba(expected), 1))
                << "tile " << i << std::hex << " " << held << " " << expected;
        }
        // A radius-12 corner is rounder than a radius-10 one.
        EXPECT_LT(readColour(*atlas, 3 * 32 + 3, 208 + 3).alpha(), readColour(*atlas, 3, 208 + 3).alpha() + 1);
        // The six tiles end at x 192.
        EXPECT_EQ(readColour(*atlas, 200, 224).alpha(), 0) << "nothing right of the six tiles";
    }
}

TEST(HeaderSkinTest, AShadowIsTheShapesBlurredAlphaInItsColour)
{
    // The shadow is drawn on a clear canvas and without the shape itself, so each pixel read below
    // is shadow alone.
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        QPainterPath square;
        square.addRect(40, 40, 40, 40);
        // The offset moves the square from y 40–80 to y 50–90, which puts its centre at (60, 70).
        // By the arithmetic of the plain blur below, radius 8 gives boxes that reach 4 pixels
        // each, 12 over three rounds; the centre is 20 from the nearest edge and so keeps full
        // coverage.
        drawShadow(p, square, QColor(0, 0, 255, 128), 8, QPointF(0, 10));
    }
    const QColor centre = readColour(canvas, 60, 70);
    EXPECT_TRUE(close(centre, QColor(0, 0, 255, 128), 3)) << "full coverage under the moved shape";
    // Soft edges: less at the shape's border, none far out.
    EXPECT_GT(readColour(canvas, 60, 90).alpha(), 20);
    EXPECT_LT(readColour(canvas, 60, 90).alpha(), 110);
    EXPECT_EQ(readColour(canvas, 5, 5).alpha(), 0);
    // Row 45 is 5 pixels above the moved square's top edge, where only the faded rim reaches.
    EXPECT_LT(readColour(canvas, 60, 45).alpha(), readColour(canvas, 60, 70).alpha()) << "offset downwards";
}

// The blur as three plain box passes along each row, then each column, one line at a time: the
// arithmetic the shadow's passes must match exactly, whatever order they visit the pixels in.
std::vector<float> plainBlur(std::vector<float> a, int width, int height, int r)
{
    // One box pass over all rows or all columns: each pixel becomes the mean of the 2r + 1 pixels
    // around it on its line. A line is finished in `out` before it goes back into `a`, so no mean
    // takes in a pixel already blurred in the same pass.
    const auto pass = [&](bool rows) {
        const int n = rows ? width : height;
        std::vector<float> line(static_cast<std::size_t>(n));
        std::vector<float> out(static_cast<std::size_t>(n));
        for (int l = 0; l < (rows ? height : width); ++l) {
            const auto at = [&](int i) -> float& {
                // `l` numbers the lines and `i` runs along one; the same code serves rows and
                // columns by swapping which of them is multiplied by the width.
                return rows ? a[std::size_t(l * width + i)] : a[std::size_t(i * width + l)];
            };
            for (int i = 0; i < n; ++i)
                line[std::size_t(i)] = at(i);
            double sum = 0;
            // The window around pixel 0, with positions off the line read as its end pixel. For r
            // = 2 that is pixel 0 three times, then pixels 1 and 2. The upper clamp matters when
            // the box is wider than the line.
            for (int i = -r; i <= r; ++i)
                sum += line[std::size_t(std::clamp(i, 0, n - 1))];
            for (int i = 0; i < n; ++i) {
                out[std::size_t(i)] = float(sum / (2 * r + 1));
                sum += line[std::size_t(std::min(i + r + 1, n - 1))] - line[std::size_t(std::max(i - r, 0))];
            }
            for (int i = 0; i < n; ++i)
                at(i) = out[std::size_t(i)];
        }
    };
    // Three box blurs in a row come close to a Gaussian. Each round widens the reach by r, so a
    // pixel is affected from up to 3r away in each direction.
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return a;
}

TEST(HeaderSkinTest, AShadowsPixelsAreExactlyThoseOfThePlainBlur)
{
    struct Case {
        const char* name;
        QSize size;
        double radius;
        qreal ratio;
    };
    const Case cases[] = {
        {"wide card", {301, 47}, 8, 1},
        {"tall, radius larger than the height", {9, 130}, 12, 1},
        {"retina", {64, 40}, 5, 2},
        {"radius below one pixel", {20, 20}, 0.4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage shape(c.size, QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so that the painter works in points; the rectangle below is
        // therefore sized from the pixel size divided by the ratio.
        shape.setDevicePixelRatio(c.ratio);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::black);
            p.setPen(Qt::NoPen);
            // The margins differ on all four sides (3 left, 4 right, 2 top, 3 bottom), so a
            // mirrored or transposed result would not match. They are also narrower than the
            // blur's reach in the blurred cases, which brings the clamping at the borders into
            // play.
            p.drawRoundedRect(QRectF(3, 2, c.size.width() / c.ratio - 7, c.size.height() / c.ratio - 5), 6, 6);
        }
        const QColor colour(20, 30, 200, 180);
        // The shape is black and the shadow is not: only the shape's alpha may enter the result.
        const QImage shadow = shadowOf(shape, colour, c.radius);
        std::vector<float> a(std::size_t(c.size.width() * c.size.height()));
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x)
                a[std::size_t(y * c.size.width() + x)] = float(qAlpha(shape.pixel(x, y)));
        }
        // Sigma is half the radius in device pixels. Three boxes of width w have the variance (w²
        // − 1) / 4; setting that to sigma² gives w = √(4 sigma² + 1), and r = (w − 1) / 2. Radius
        // 8 at ratio 1: sigma 4, w about 8.06, r 3.53, rounded to 4.
        const double sigma = c.radius * c.ratio / 2;
        const int r = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
        const std::vector<float> blurred = r > 0 ? plainBlur(a, c.size.width(), c.size.height(), r) : a;
        int differing = 0;
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x) {
                // Blurred alpha times the colour's alpha, as a fraction. A fully covered pixel has
                // 180 / 255, about 0.706, which makes the wanted premultiplied pixel red 14, green
                // 21, blue 141, alpha 180.
                const double coverage = blurred[std::size_t(y * c.size.width() + x)] / 255.0 * colour.alpha() / 255.0;
                const QRgb wanted =
                    qRgba(int(std::lround(colour.red() * coverage)), int(std::lround(colour.green() * coverage)),
                        int(std::lround(colour.blue() * coverage)), int(std::lround(coverage * 255)));
                // Differences are counted and reported once; an expectation for each pixel could
                // print 14,147 failures for the wide card alone.
                differing += shadow.pixel(x, y) != wanted;
            }
        }
        EXPECT_EQ(differing, 0);
        // The shadow must keep the shape's ratio, or it would be drawn at another size in points
        // than the shape.
        EXPECT_EQ(shadow.devicePixelRatio(), c.ratio);
    }
}

// A kept shadow is drawn only while nothing it depends on changed: each draw in the sequence
// shows what a fresh drawShadow shows.
TEST(HeaderSkinTest, AKeptShadowFollowsItsShapeColourBlurAndPixelRatio)
{
    QPainterPath small;
    small.addRoundedRect(30, 30, 40, 30, 6, 6);
    QPainterPath wide;
    wide.addRoundedRect(20, 30, 70, 30, 6, 6);
    struct Draw {
        const char* name;
        const QPainterPath* path;
        QColor colour;
        double radius;
        qreal ratio;
    };
    // Up to the sixth row each draw differs from the one before in one respect at most, so a value
    // left out of the cache's comparison shows up under its own name. The last row changes
    // everything back at once.
    const Draw draws[] = {
        {"first", &small, QColor(0, 0, 0, 90), 8, 1},
        {"the same again", &small, QColor(0, 0, 0, 90), 8, 1},
        {"a wider shape", &wide, QColor(0, 0, 0, 90), 8, 1},
        {"another colour", &wide, QColor(200, 0, 0, 90), 8, 1},
        {"another blur", &wide, QColor(200, 0, 0, 90), 3, 1},
        {"another pixel ratio", &wide, QColor(200, 0, 0, 90), 3, 2},
        {"back to the first", &small, QColor(0, 0, 0, 90), 8, 1},
    };
    // One cache lives through the whole sequence; made inside the loop it would never have an old
    // shadow to show wrongly.
    ShadowCache kept;
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.name);
        const auto canvas = [&] {
            QImage image(QSize(120, 100) * d.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(d.ratio);
            // A new QImage has undefined contents, so without the fill the two canvases could
            // differ before anything is drawn.
            image.fill(Qt::transparent);
            return image;
        };
        QImage cached = canvas();
        QImage fresh = canvas();
        {
            QPainter p(&cached);
            kept.draw(p, *d.path, d.colour, d.radius, QPointF(0, 6));
        }
        {
            QPainter p(&fresh);
            drawShadow(p, *d.path, d.colour, d.radius, QPointF(0, 6));
        }
        // No tolerance: a kept shadow has to give the very pixels of a fresh one.
        EXPECT_EQ(cached, fresh);
    }
}

} // namespace
} // namespace plenix::frames
