/*
 * Checks the surfaces in two ways: the shadows, washes and rim layers they report are compared
 * with exact values, and the surfaces are painted into images whose single pixels are then read.
 * Pure red, green and blue are put into the theme so that a pixel's channels tell which part
 * painted it, and clear colours silence parts a test is not about. Small helpers build those
 * themes and images, while the view tests grab a widget instead. The last test compares shadow
 * layers from a small store with freshly cast ones, pixel by pixel.
 */
#include "app/uikit/ChromeFloatingSurface.h"
#include "app/uikit/ChromeNavigationSurface.h"
#include "app/uikit/ChromeRaisedSurface.h"
#include "app/uikit/ChromeSurfaceLayer.h"
#include "app/uikit/ChromeSurfaceView.h"
#include "app/uikit/ContentSurface.h"
#include "app/uikit/ViewEnvironment.h"

#include "UikitTestSupport.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace plenix::uikit {
namespace {

using themes::SRGB;
using themes::surface::DropShadow;

constexpr SRGB red {1, 0, 0, 1};
constexpr SRGB green {0, 1, 0, 1};
constexpr SRGB blue {0, 0, 1, 1};
constexpr SRGB clear {0, 0, 0, 0};

themes::ThemeColor themeColor(SRGB display)
{
    // Only the display colour is filled in; the first member keeps its default value.
    return themes::ThemeColor {{}, display};
}

// A 200 × 200 transparent image with the surface painted over (50, 40, 100, 80).
template <class Surface>
QImage painted(const Surface& surface, QRectF frame = QRectF(50, 40, 100, 80))
{
    // With the default frame the surface covers columns 50 to 149 and rows 40 to 119, the figures
    // the pixel checks below count from.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    surface.paint(painter, frame);
    // The painter has to finish before the image is returned; its own destructor would run only
    // after the return value is formed.
    painter.end();
    return image;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

themes::ResolvedTheme raisedTheme(themes::ThemeMode mode)
{
    // Equal top and bottom colours make the fill one flat green, so an inner pixel can be compared
    // exactly wherever it lies. The red and blue content shadows are there to be seen in dark mode
    // and to be absent in light mode.
    themes::ResolvedTheme theme = testing::presetTheme(mode);
    theme.raisedLoud.top = green;
    theme.raisedLoud.bottom = green;
    theme.dialog.border = red;
    theme.contentSurface.shadowSoft = themeColor({1, 0, 0, 0.5});
    theme.contentSurface.shadowMid = themeColor({0, 0, 1, 0.5});
    return theme;
}

TEST(UikitRaisedSurface, lightShadowsAreTheFixedNearBlackWhateverTheTheme)
{
    testing::testApplication();
    const ChromeRaisedSurface surface {raisedTheme(themes::ThemeMode::light), 12};
    constexpr double c = 10.0 / 255;
    // The entries are colour, blur, x offset and y offset. The colour is 10 of 255 in all three
    // channels, and the opacities are 10, 10 and 5 of 255.
    const std::array<DropShadow, 3> expected {{
        {{c, c, c, 10.0 / 255}, 3, 0, 4},
        {{c, c, c, 10.0 / 255}, 20, 0, 24},
        {{c, c, c, 5.0 / 255}, 32, 0, 32},
    }};
    EXPECT_EQ(surface.shadows(), expected);

    // Over white, below the card the shadows darken evenly (a neutral near-black) and by no
    // more than their opacities together; above it, less (they are cast downwards).
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    surface.paint(painter, QRectF(50, 40, 100, 80));
    painter.end();
    const QColor below = at(image, 100, 126);
    EXPECT_LT(below.red(), 255);
    // The three opacities add up to 10 + 10 + 5 = 25 levels, so white cannot fall below 230. Equal
    // channels then show that the theme's red and blue shadows took no part.
    EXPECT_GE(below.red(), 255 - 25);
    EXPECT_EQ(below.red(), below.green());
    EXPECT_EQ(below.red(), below.blue());
    EXPECT_GT(at(image, 100, 36).red(), below.red());
}

TEST(UikitRaisedSurface, darkShadowsTakeTheContentSurfacesColours)
{
    testing::testApplication();
    const QImage image = painted(ChromeRaisedSurface {raisedTheme(themes::ThemeMode::dark), 12});
    // Row 130 is clear of the card, whose last row is 119, so its green fill cannot reach this
    // pixel. The image starts transparent, which makes the alpha here the shadows' own.
    const QColor below = at(image, 100, 130);
    EXPECT_GT(below.alpha(), 20);
    EXPECT_GT(below.red(), below.green());
}

TEST(UikitRaisedSurface, theBordersOuterEdgeLiesOnTheFrameEdge)
{
    testing::testApplication();
    const QImage image = painted(ChromeRaisedSurface {raisedTheme(themes::ThemeMode::light), 12});
    // Left edge, halfway down: the first column inside is the border, the one outside only shadow.
    EXPECT_EQ(at(image, 50, 80), QColor(255, 0, 0));
    // A border centred on the edge would be spread over columns 49 and 50. Full red in 50, full
    // green in 51 and only faint shadow in 49 show a one-point line lying wholly inside.
    EXPECT_LT(at(image, 49, 80).alpha(), 40);
    EXPECT_EQ(at(image, 51, 80), QColor(0, 255, 0));
    EXPECT_EQ(at(image, 100, 119), QColor(255, 0, 0));
    EXPECT_EQ(at(image, 100, 118), QColor(0, 255, 0));
}

TEST(UikitRaisedSurface, radiusZeroGivesSquareCorners)
{
    testing::testApplication();
    const themes::ResolvedTheme theme = raisedTheme(themes::ThemeMode::light);
    // With radius 0 the outermost corner pixels, (50, 40) and (149, 119), are full border. With
    // radius 16 the same corner lies outside the curve and holds nothing but shadow.
    EXPECT_EQ(at(painted(ChromeRaisedSurface {theme, 0}), 50, 40), QColor(255, 0, 0));
    EXPECT_EQ(at(painted(ChromeRaisedSurface {theme, 0}), 149, 119), QColor(255, 0, 0));
    EXPECT_LT(at(painted(ChromeRaisedSurface {theme, 16}), 50, 40).alpha(), 40);
}

TEST(UikitRaisedSurface, reducedTransparencyLeavesItUnchanged)
{
    testing::testApplication();
    QWidget window;
    window.resize(300, 260);
    auto* view = new ChromeSurfaceView(ChromeRaisedSurface {raisedTheme(themes::ThemeMode::light), 12}, &window);
    view->setSurfaceFrame(QRectF(60, 40, 160, 100));
    // Both grabs use the same view and frame, so the reduced transparency setting on the window is
    // the only difference, and one changed pixel fails the comparison.
    const QImage standard = view->grab().toImage();
    setAccessibilityReduceTransparency(&window, true);
    EXPECT_EQ(view->grab().toImage(), standard);
}

TEST(UikitFloatingSurface, fourShadowsAndAThreeQuarterPointBorder)
{
    testing::testApplication();
    themes::ResolvedTheme theme = testing::presetTheme();
    // The two shadow colours differ so that an entry taking the wrong one fails: the second entry
    // uses the tight colour and the other three the wide one.
    theme.tooltip.shadow = {0, 0, 1, 0.4};
    theme.tooltip.tightShadow = {0, 1, 0, 0.4};
    const std::array<DropShadow, 4> expected {{
        {theme.tooltip.shadow, 1, 0, 0},
        {theme.tooltip.tightShadow, 0.25, 0, 0.5},
        {theme.tooltip.shadow, 3, 0, 4},
        {theme.tooltip.shadow, 12, 0, 10},
    }};
    EXPECT_EQ(ChromeFloatingSurface::shadows(theme.tooltip), expected);

    // Everything but the border is made clear, so any alpha left in the image belongs to the
    // border.
    theme.tooltip.background = clear;
    theme.tooltip.gradientTop = clear;
    theme.tooltip.gradientBottom = clear;
    theme.tooltip.border = red;
    theme.tooltip.shadow = clear;
    theme.tooltip.tightShadow = clear;
    const QImage image = painted(ChromeFloatingSurface {theme, 8, false});
    // Three quarters of the first column inside the edge, none outside, nothing in the middle.
    EXPECT_NEAR(at(image, 50, 80).alpha(), 191, 3);
    // Three quarters of 255 is about 191, which is the alpha. pixelColor undoes the
    // premultiplication, so red still reads 255 in a partly covered pixel.
    EXPECT_EQ(at(image, 50, 80).red(), 255);
    EXPECT_EQ(at(image, 49, 80).alpha(), 0);
    EXPECT_EQ(at(image, 51, 80).alpha(), 0);
    EXPECT_EQ(at(image, 100, 80).alpha(), 0);
}

// A press on the area covered only by a surface reaches the button behind it.
TEST(UikitSurfaceView, pressesPassThroughToTheViewBehind)
{
    testing::testApplication();
    const themes::ResolvedTheme theme = testing::presetTheme();
    const ChromeSurfaceView::Surface surfaces[] = {
        ChromeFloatingSurface {theme, 14, false},
        ChromeRaisedSurface {theme, 12},
        ChromeNavigationSurface {theme, {12, 12, 12, 12}},
    };
    for (const ChromeSurfaceView::Surface& surface : surfaces) {
        SCOPED_TRACE(surface.index());
        QWidget window;
        window.resize(400, 300);
        auto* button = new QPushButton(QStringLiteral("Behind"), &window);
        button->setGeometry(100, 100, 200, 100);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        // Created after the button, the view is stacked above it, and its frame reaches ten points
        // past the button on every side. The click at (200, 150), the button's centre, therefore
        // has to get through the view.
        auto* view = new ChromeSurfaceView(surface, &window);
        view->setSurfaceFrame(QRectF(90, 90, 220, 120));
        window.show();
        // The window must be on screen before the click: windowHandle() is null until the native
        // window has been created.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Sent to the window, so Qt picks the widget under the point as for a real press.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
        EXPECT_EQ(clicks, 1);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(accessible, nullptr);
        // A surface is decoration, so it reports itself as invisible to assistive technology.
        EXPECT_TRUE(accessible->state().invisible);
    }
}

TEST(UikitNavigationSurface, castsTheScrimWideAndLowAndTheTightShadowClose)
{
    testing::testApplication();
    themes::ResolvedTheme theme = testing::presetTheme();
    theme.shell.colors[themes::ThemeRole::scrim] = themeColor({0, 0, 0, 0.6});
    // Full opacity lets the corner checks below expect an alpha of exactly 255 where the body is
    // square.
    theme.shellSurface.opacity = 1;
    // The rail's outline: rounded only on its trailing side.
    const ChromeNavigationSurface surface {theme, {0, 16, 16, 0}};
    EXPECT_EQ(surface.shadows()[0], (DropShadow {{0, 0, 0, 0.6}, 50, 0, 36}));
    EXPECT_EQ(surface.shadows()[1], (DropShadow {theme.contentSurface.shadowTight.display, 0.5, 0, 0}));
    const QImage image = painted(surface, QRectF(50, 20, 100, 60));
    // The frame covers rows 20 to 79, and the wide shadow is cast 36 lower, around rows 56 to 115.
    // Row 120 is thus just below the shadow's shape while row 14 is far above it, although row 14
    // is nearer to the body.
    EXPECT_GT(at(image, 100, 120).alpha(), at(image, 100, 14).alpha());
    // The body shows the theme's background, square at the leading corners only.
    EXPECT_EQ(at(image, 50, 20).alpha(), 255);
    EXPECT_EQ(at(image, 50, 79).alpha(), 255);
    EXPECT_LT(at(image, 149, 20).alpha(), 128);
    EXPECT_GT(at(image, 100, 50).alpha(), 0);
}

// ---- Content surface

themes::ThemePaintVector evenPaint(SRGB base, SRGB stop)
{
    // Two stops of the same colour at 0 and 1 give a gradient that is the same at every position,
    // so results do not depend on where a wash is sampled.
    const std::vector<themes::ThemeGradient::Stop> stops {{0, themeColor(stop)}, {1, themeColor(stop)}};
    return themes::ThemePaintVector(base, stops);
}

TEST(UikitContentSurface, radialWashesNeedWidthAndHeight)
{
    // A frame without width or height gives an empty list rather than ellipses with a zero radius.
    EXPECT_TRUE(ContentSurface::radialWashes(QRectF(0, 0, 0, 100)).empty());
    EXPECT_TRUE(ContentSurface::radialWashes(QRectF(0, 0, 100, 0)).empty());
    const std::vector<themes::surface::RadialWash> washes = ContentSurface::radialWashes(QRectF(10, 20, 200, 100));
    ASSERT_EQ(washes.size(), 3u);
    // The first wash sits at the frame's centre, (10 + 100, 20 + 50), with half its width and
    // height as radii. The other two are centred on the left and right edges, at x = 10 and x =
    // 210.
    EXPECT_EQ(washes[0], (themes::surface::RadialWash {QPointF(110, 70), 100, 50}));
    EXPECT_DOUBLE_EQ(washes[1].centre.x(), 10);
    EXPECT_DOUBLE_EQ(washes[1].centre.y(), 20 + 50.07);
    // The same 50.07 is the centre's distance from the frame's top and the vertical radius, so
    // this wash just reaches the top edge at y = 20.
    EXPECT_DOUBLE_EQ(washes[1].radiusY, 50.07);
    EXPECT_DOUBLE_EQ(washes[2].centre.x(), 210);
}

TEST(UikitContentSurface, aClearBaseUnderClearWashesPaintsNothingInside)
{
    testing::testApplication();
    const themes::ThemeContentSurface material = testing::presetTheme().contentSurface;
    // Paints into a layer with a 20-point margin round the surface and returns the middle pixel:
    // (20 + 160 / 2, 20 + 100 / 2) = (100, 70).
    const auto centre = [&](const themes::ThemePaintVector& paint) {
        QImage image = themes::surface::clearLayer(QSizeF(200, 140), 1);
        ContentSurface {material, paint}.paint(image, QRectF(20, 20, 160, 100));
        return image.pixelColor(100, 70);
    };
    // The material's shadows are not cleared here, so an alpha of 0 also means that they are not
    // painted beneath the body.
    EXPECT_EQ(centre(evenPaint(clear, clear)).alpha(), 0);
    EXPECT_EQ(centre(evenPaint(red, clear)), QColor(255, 0, 0));
    // The washes still paint their stops over a clear base.
    EXPECT_GT(centre(evenPaint(clear, {0, 0, 1, 0.5})).alpha(), 0);
}

TEST(UikitContentSurface, theVerticalWashRunsUpsideDownFromFifteenPercent)
{
    const std::vector<themes::ThemeGradient::Stop> stops {{0, themeColor(red)}, {0.4, themeColor(green)},
        {1, themeColor(blue)}};
    // A stop at p lands at 0.15 + 0.85 × (1 − p), so the order is reversed. The vector has 64
    // slots; those after the third stop repeat it, which is why blue comes first.
    const QGradientStops wash = ContentSurface::verticalWashStops(themes::ThemePaintVector(clear, stops));
    ASSERT_EQ(wash.size(), 64);
    // The last slot first: the repeated last stop at 0.15 and the first stop at the bottom.
    EXPECT_DOUBLE_EQ(wash.front().first, 0.15);
    EXPECT_EQ(wash.front().second, QColor(0, 0, 255));
    // Index 62 is slot 1, the green stop at 0.4: 0.15 + 0.85 × 0.6 = 0.66.
    EXPECT_DOUBLE_EQ(wash[62].first, 0.15 + 0.85 * 0.6);
    EXPECT_EQ(wash[62].second, QColor(0, 255, 0));
    EXPECT_DOUBLE_EQ(wash.back().first, 1.0);
    EXPECT_EQ(wash.back().second, QColor(255, 0, 0));
}

TEST(UikitContentSurface, threeShadowsOfThePalette)
{
    themes::ThemeContentSurface material = testing::presetTheme().contentSurface;
    const ContentSurface surface {material, evenPaint(red, clear)};
    // The shadows come from the material alone; the red base and the clear washes do not enter
    // into them.
    const std::array<DropShadow, 3> expected {{
        {material.shadowSoft.display, 3, 0, 0},
        {material.shadowMid.display, 1.5, 0, 1},
        {material.shadowTight.display, 0.25, 0, 0.5},
    }};
    EXPECT_EQ(surface.shadows(), expected);
}

TEST(UikitSurfaceRim, aSoftGlowAllRoundAndStrongHairlinesAlongTheTop)
{
    using Layer = SurfaceRim::Layer;
    EXPECT_EQ(SurfaceRim::layers[0], (Layer {Layer::Tone::soft, 1, 0, 0}));
    EXPECT_EQ(SurfaceRim::layers[1], (Layer {Layer::Tone::strong, 0.25, 0, 0.5}));
    EXPECT_EQ(SurfaceRim::layers[2], (Layer {Layer::Tone::strong, 0.25, 0, 1}));

    // Paints the rim alone, without a body, over rows 20 to 79 and columns 20 to 119. Passing one
    // tone as clear isolates the other.
    const auto rim = [](SRGB strong, SRGB soft) {
        QImage image = themes::surface::clearLayer(QSizeF(140, 100), 1);
        SurfaceRim {{QRectF(20, 20, 100, 60), 10}, themeColor(strong), themeColor(soft)}.paint(image);
        return image;
    };
    const QImage strongOnly = rim(red, clear);
    // The strong layers are shifted down by 0.5 and 1, so they show along the top inner edge and
    // hardly at the bottom or the left side. Row 19, just outside, must stay empty: the rim never
    // leaves the shape.
    EXPECT_GT(strongOnly.pixelColor(70, 20).alpha(), 200);
    EXPECT_LT(strongOnly.pixelColor(70, 79).alpha(), 10);
    EXPECT_LT(strongOnly.pixelColor(20, 50).alpha(), 10);
    EXPECT_EQ(strongOnly.pixelColor(70, 19).alpha(), 0);
    EXPECT_EQ(strongOnly.pixelColor(70, 50).alpha(), 0);

    const QImage softOnly = rim(clear, blue);
    const int top = softOnly.pixelColor(70, 20).alpha();
    EXPECT_GT(top, 0);
    // The soft layer has no offset, so its strength has to be identical at the top, the bottom and
    // the left.
    EXPECT_EQ(softOnly.pixelColor(70, 79).alpha(), top);
    EXPECT_EQ(softOnly.pixelColor(20, 50).alpha(), top);

    const QImage none = rim(clear, clear);
    EXPECT_EQ(none, themes::surface::clearLayer(QSizeF(140, 100), 1));
}

TEST(UikitContentSurfaceView, aThemeChangeAnimatesOnlyThePaintVector)
{
    testing::testApplication();
    themes::ThemeContentSurface before = testing::presetTheme().contentSurface;
    themes::ThemeContentSurface after = before;
    after.rimStrong = themeColor(red);
    after.shadowSoft = themeColor(blue);
    ContentSurfaceView view(ContentSurface {before, evenPaint({0, 0, 0, 1}, clear)});
    view.resize(300, 200);

    view.setSurface(ContentSurface {after, evenPaint({1, 1, 1, 1}, clear)},
        TimingCurveAnimation {QEasingCurve(QEasingCurve::Linear), 0.2});
    ASSERT_NE(view.animation(), nullptr);
    // The animation lasts 0.2 seconds and is linear, so 100 ms is exactly halfway. Setting the
    // time by hand keeps the check independent of the clock.
    view.animation()->setCurrentTime(100);
    // The palette is the new one at once; the base is halfway.
    EXPECT_EQ(view.surface().material, after);
    // values[0] is the base's red, going from 0 to 1 and so at 0.5. values[3] is its alpha, which
    // is 1 at both ends and must not dip on the way.
    EXPECT_NEAR(view.surface().animatableData.values[0], 0.5, 1e-9);
    EXPECT_NEAR(view.surface().animatableData.values[3], 1, 1e-9);
    view.animation()->setCurrentTime(200);
    // At the end the vector must equal its target exactly, not just closely, so no rounding from
    // the interpolation may remain.
    EXPECT_EQ(view.surface().animatableData, evenPaint({1, 1, 1, 1}, clear));

    // Without an animation everything changes at once.
    view.setSurface(ContentSurface {before, evenPaint({0, 0, 0, 1}, clear)});
    EXPECT_EQ(view.animation(), nullptr);
    EXPECT_EQ(view.surface().animatableData, evenPaint({0, 0, 0, 1}, clear));
}

TEST(UikitContentSurfaceView, theViewDrawsTheSurfaceInsideItsShadowExtent)
{
    testing::testApplication();
    ContentSurfaceView view(ContentSurface {testing::presetTheme().contentSurface, evenPaint(red, clear)});
    view.resize(200, 120);
    const QImage grabbed = view.grab().toImage();
    const QMarginsF extent = ContentSurfaceView::shadowExtent();
    EXPECT_EQ(grabbed.pixelColor(100, 60), QColor(255, 0, 0));
    // Just outside the surface only its neutral shadow lies over the grab's background.
    const QColor beside = grabbed.pixelColor(int(extent.left()) - 1, 60);
    EXPECT_NEAR(beside.red(), beside.green(), 12);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// A kept shadow layer is used only for the layer, shape and shadows it was cast for: each cast in
// the sequence has exactly the pixels of a fresh cast, also after the caller painted over the
// layer it was handed and after a layer was pushed out of the store.
TEST(UikitShadowLayers, aKeptLayerHasThePixelsOfAFreshCastForItsSizeRatioShapeAndShadows)
{
    using themes::surface::CornerRadii;
    using themes::surface::SurfaceShape;
    // The other three lists each differ from this one in a single value of the first shadow: its
    // red, its blur (12 to 4) or its y offset (6 to 9). A store that ignored that value would hand
    // back the wrong layer.
    const std::vector<DropShadow> wide {{SRGB {0, 0, 0, 0.3}, 12, 0, 6}, {SRGB {0, 0, 0, 0.5}, 0.5, 0, 0}};
    const std::vector<DropShadow> tinted {{SRGB {0.5, 0, 0, 0.3}, 12, 0, 6}, {SRGB {0, 0, 0, 0.5}, 0.5, 0, 0}};
    const std::vector<DropShadow> tight {{SRGB {0, 0, 0, 0.3}, 4, 0, 6}, {SRGB {0, 0, 0, 0.5}, 0.5, 0, 0}};
    const std::vector<DropShadow> lower {{SRGB {0, 0, 0, 0.3}, 12, 0, 9}, {SRGB {0, 0, 0, 0.5}, 0.5, 0, 0}};
    // The shadows are held by pointer, so the lists above have to outlive the table.
    struct Cast {
        const char* name;
        QSizeF size;
        qreal ratio;
        SurfaceShape shape;
        const std::vector<DropShadow>* shadows;
    };
    const SurfaceShape card {QRectF(30, 24, 60, 40), 8};
    // Apart from the repeats, each row changes one property of the first, so a mismatch points to
    // the property that was left out of the comparison. The row with single corners keeps the
    // frame and the radius of 8 and adds only the corner radii.
    const Cast casts[] = {
        {"first", {120, 100}, 1, card, &wide},
        {"the same again", {120, 100}, 1, card, &wide},
        {"a wider shape", {120, 100}, 1, {QRectF(30, 24, 70, 40), 8}, &wide},
        {"another radius", {120, 100}, 1, {QRectF(30, 24, 60, 40), 3}, &wide},
        {"corners one by one", {120, 100}, 1, {QRectF(30, 24, 60, 40), 8, CornerRadii {0, 8, 8, 0}}, &wide},
        {"another colour", {120, 100}, 1, card, &tinted},
        {"another blur", {120, 100}, 1, card, &tight},
        {"another offset", {120, 100}, 1, card, &lower},
        {"another layer size", {130, 100}, 1, card, &wide},
        {"another pixel ratio", {120, 100}, 2, card, &wide},
        {"back to the first", {120, 100}, 1, card, &wide},
    };
    // Two kept: "back to the first" comes after the first was pushed out.
    ShadowLayers store(2);
    for (const Cast& c : casts) {
        SCOPED_TRACE(c.name);
        // Both layers start clear and with the same size and ratio, so any difference comes from
        // the store.
        QImage kept = themes::surface::clearLayer(c.size, c.ratio);
        store.cast(kept, c.shape, *c.shadows);
        QImage fresh = themes::surface::clearLayer(c.size, c.ratio);
        themes::surface::paintDropShadows(fresh, c.shape, *c.shadows);
        ASSERT_EQ(kept.size(), fresh.size());
        EXPECT_EQ(kept.devicePixelRatio(), fresh.devicePixelRatio());
        EXPECT_TRUE(kept == fresh);
        // The caller paints its surface over the layer; the store's copy stays the shadow alone.
        QPainter over(&kept);
        over.fillRect(QRectF(QPointF(), c.size), Qt::red);
    }
    // The loop ended with this same cast and then painted its layer red. Asking again straight
    // away would show that red if the store shared its pixels with the caller.
    QImage again = themes::surface::clearLayer({120, 100}, 1);
    store.cast(again, card, wide);
    QImage fresh = themes::surface::clearLayer({120, 100}, 1);
    themes::surface::paintDropShadows(fresh, card, wide);
    EXPECT_TRUE(again == fresh);
}

} // namespace
} // namespace plenix::uikit
