/*
 * Renders theme backgrounds and samples their pixels. Static helpers split a resolved theme into
 * an angle and a paint, which holds the background colour and the gradient stops, and render turns
 * those two, a size and a scale into an image without a widget. The last test drives a real view
 * instead, whose pixels follow its animatable data until setTheme replaces that data. Colours are
 * compared by distance with a small allowance, since rasterising rounds channels and samples a
 * gradient slightly inside its ends.
 */
#include "app/plenixes/themes/views/ThemeBackgroundView.h"

#include "ThemeViewsTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace plenix::themes {
namespace {

using testing::distance;
using testing::opaque;
using testing::presetTheme;

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

TEST(ThemeBackgroundView, aSolidThemePaintsItsShellBackgroundEverywhere)
{
    const ResolvedTheme theme = presetTheme("Rich Rose", ThemeMode::light);
    ASSERT_FALSE(theme.gradient.has_value());
    // A theme without a gradient still answers with an angle, so the result can go to render
    // without a check for stops.
    EXPECT_EQ(ThemeBackgroundView::angle(theme), 135.0);
    const ThemePaintVector paint = ThemeBackgroundView::paint(theme);
    EXPECT_EQ(paint, ThemePaintVector(theme.shell[ThemeRole::background].display, {}));

    const QImage image = ThemeBackgroundView::render(135, paint, QSizeF(120, 80), 1);
    const QColor expected = opaque(theme.shell[ThemeRole::background].display);
    for (const QPoint point : {QPoint(0, 0), QPoint(119, 0), QPoint(60, 40), QPoint(0, 79), QPoint(119, 79)}) {
        SCOPED_TRACE(::testing::PrintToString(std::pair(point.x(), point.y())));
        EXPECT_LE(distance(pixel(image, point.x(), point.y()), expected), 1);
        EXPECT_EQ(pixel(image, point.x(), point.y()).alpha(), 255);
    }
}

TEST(ThemeBackgroundView, aGradientThemeRunsItsStopsAlongTheGradientAngle)
{
    ResolvedTheme theme = presetTheme("Rich Sky Gradient", ThemeMode::light);
    ASSERT_TRUE(theme.gradient.has_value());
    const ThemePaintVector paint = ThemeBackgroundView::paint(theme);
    EXPECT_EQ(paint, ThemePaintVector(theme.shell[ThemeRole::background].display, theme.gradient->stops));
    const QColor first = opaque(theme.gradient->stops.front().color.display);
    const QColor last = opaque(theme.gradient->stops.back().color.display);
    ASSERT_GT(distance(first, last), 4) << "the preset's ends must differ for this test to mean anything";

    // 135 degrees on a square: top-left to bottom-right.
    const QImage diagonal = ThemeBackgroundView::render(ThemeBackgroundView::angle(theme), paint, QSizeF(100, 100), 1);
    EXPECT_LE(distance(pixel(diagonal, 0, 0), first), 2);
    EXPECT_LE(distance(pixel(diagonal, 99, 99), last), 2);
    // Both corners lie halfway along the 135 degree axis, so they match whatever colours the stops
    // have.
    EXPECT_LE(distance(pixel(diagonal, 99, 0), pixel(diagonal, 0, 99)), 1);

    // The angle is the theme's own: at 90 degrees the gradient runs left to right.
    theme.gradient->angle = 90;
    // The paint made before the change still fits, because it carries the colour and the stops but
    // not the angle.
    const QImage across = ThemeBackgroundView::render(ThemeBackgroundView::angle(theme), paint, QSizeF(100, 60), 1);
    EXPECT_LE(distance(pixel(across, 0, 30), first), 2);
    EXPECT_LE(distance(pixel(across, 99, 30), last), 2);
    EXPECT_LE(distance(pixel(across, 50, 0), pixel(across, 50, 59)), 0);
}

TEST(ThemeBackgroundView, anEmptySizeStillRenders)
{
    const ResolvedTheme theme = presetTheme("Rich Sky Gradient", ThemeMode::dark);
    // A QImage is null when either dimension is zero, so render has to give an empty size at least
    // one pixel.
    for (const QSizeF size : {QSizeF(0, 40), QSizeF(40, 0), QSizeF(0, 0)}) {
        const QImage image = ThemeBackgroundView::render(135, ThemeBackgroundView::paint(theme), size, 2);
        EXPECT_FALSE(image.isNull());
    }
}

TEST(ThemeBackgroundView, drawsItsAnimatableDataNotTheThemesOwnStops)
{
    testing::viewsApplication();
    const ResolvedTheme light = presetTheme("Rich Rose", ThemeMode::light);
    const ResolvedTheme dark = presetTheme("Rich Rose", ThemeMode::dark);
    ThemeBackgroundView view(light);
    view.resize(64, 48);
    EXPECT_EQ(view.animatableData(), ThemeBackgroundView::paint(light));

    const QColor lightColour = opaque(light.shell[ThemeRole::background].display);
    const QColor darkColour = opaque(dark.shell[ThemeRole::background].display);
    EXPECT_LE(distance(view.grab().toImage().pixelColor(32, 24), lightColour), 1);

    // Halfway through an animation from the light paint to the dark one.
    ThemePaintVector halfway = ThemeBackgroundView::paint(dark) - ThemeBackgroundView::paint(light);
    // Works out light + (dark - light) / 2: a channel going from 0.9 to 0.1 has the difference
    // -0.8, halved to -0.4, and ends at 0.5.
    halfway.scale(0.5);
    halfway += ThemeBackgroundView::paint(light);
    view.setAnimatableData(halfway);
    const QColor middle = view.grab().toImage().pixelColor(32, 24);
    // Integer division drops a half, so 201 and 100 give 150 for 150.5, and the allowance of 1
    // covers that.
    EXPECT_LE(std::abs(middle.red() - (lightColour.red() + darkColour.red()) / 2), 1);
    EXPECT_LE(std::abs(middle.green() - (lightColour.green() + darkColour.green()) / 2), 1);

    // A new theme overwrites the halfway data at once, with no animation step in between.
    view.setTheme(dark);
    EXPECT_EQ(view.animatableData(), ThemeBackgroundView::paint(dark));
    EXPECT_LE(distance(view.grab().toImage().pixelColor(32, 24), darkColour), 1);
}

} // namespace
} // namespace plenix::themes
