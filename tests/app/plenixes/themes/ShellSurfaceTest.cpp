/*
 * Checks the themed backdrop at three levels: the list of layers a theme yields, the pixels they
 * render to, and the widget that shows them. The pixel tests resolve a preset for light or dark,
 * render it at a known size and scale, and sample chosen points. Where two paintings must agree
 * exactly, colours are compared for equality; elsewhere a distance or lightness bound leaves room
 * for blending. The tests that construct the widget call viewsApplication() first, while the
 * others work on plain values and images.
 */
#include "app/plenixes/themes/views/ShellSurface.h"

#include "ThemeViewsTestSupport.h"

#include <QAccessible>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace plenix::themes {
namespace {

using Kind = ShellSurface::Layer::Kind;
using testing::distance;
using testing::presetTheme;

// Reduces the stack to its kinds, bottom layer first, so one comparison covers both which layers
// are there and their order.
std::vector<Kind> kinds(const ResolvedTheme& theme)
{
    std::vector<Kind> result;
    for (const ShellSurface::Layer& layer : ShellSurface::layers(theme))
        result.push_back(layer.kind);
    return result;
}

TEST(ShellSurface, stacksFourLayersOrFiveWithTheSoftLightRim)
{
    const ResolvedTheme light = presetTheme("Rich Rose", ThemeMode::light);
    ASSERT_TRUE(light.shellSurface.addsSoftLightRim);
    EXPECT_EQ(kinds(light),
        (std::vector {Kind::backing, Kind::background, Kind::rim, Kind::softLightRim, Kind::contentSurface}));
    const std::vector<ShellSurface::Layer> stack = ShellSurface::layers(light);
    EXPECT_EQ(stack[1].opacity, light.shellSurface.opacity);
    // The background lets a little through, about 0.96, which is why a backing layer lies beneath
    // it.
    EXPECT_EQ(stack[1].opacity, 245.0 / 255);
    EXPECT_EQ(stack[3].composition, QPainter::CompositionMode_SoftLight);
    // Index 3, the soft light rim, is left out because it alone blends differently; the other four
    // are painted plainly over what is below.
    for (const std::size_t other : {0u, 1u, 2u, 4u})
        EXPECT_EQ(stack[other].composition, QPainter::CompositionMode_SourceOver) << other;

    // Without the soft light rim the content surface moves from index 4 to 3, so code must not
    // find it by a fixed position.
    const ResolvedTheme dark = presetTheme("Rich Rose", ThemeMode::dark);
    ASSERT_FALSE(dark.shellSurface.addsSoftLightRim);
    EXPECT_EQ(kinds(dark), (std::vector {Kind::backing, Kind::background, Kind::rim, Kind::contentSurface}));

    // Reduced transparency raises the same background from 245/255 to fully opaque.
    const ResolvedTheme reduced = presetTheme("Rich Rose", ThemeMode::light, ThemeTransparency::reduced);
    EXPECT_EQ(ShellSurface::layers(reduced)[1].opacity, 1.0);
}

TEST(ShellSurface, rendersAnOpaqueStackInTheThemesMode)
{
    const struct {
        const char* preset;
        ThemeMode mode;
    } rows[] = {
        {"Rich Rose", ThemeMode::light},
        {"Rich Sky Gradient", ThemeMode::light},
        {"Rich Rose", ThemeMode::dark},
        {"Rich Sky Gradient", ThemeMode::dark},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.preset) + (row.mode == ThemeMode::light ? " light" : " dark"));
        const ResolvedTheme theme = presetTheme(row.preset, row.mode);
        const QImage image = ShellSurface::render(theme, QSizeF(240, 160), 1);
        ASSERT_EQ(image.size(), QSize(240, 160));
        bool opaque = true;
        // Sampling every seventh pixel gives 35 columns by 23 rows, 805 points including the top
        // left corner. That is enough to catch a see-through area without reading all 38,400
        // pixels.
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7)
                opaque = opaque && image.pixelColor(x, y).alpha() == 255;
        }
        EXPECT_TRUE(opaque);
        // The centre lies well inside the content surface. The wide gap between the bounds, 0.8
        // and 0.3, allows for different preset colours but not for a theme drawn in the wrong
        // mode.
        const double centre = image.pixelColor(120, 80).lightnessF();
        if (row.mode == ThemeMode::light)
            EXPECT_GT(centre, 0.8);
        else
            EXPECT_LT(centre, 0.3);
    }
}

TEST(ShellSurface, theSoftLightRimTouchesOnlyTheEdges)
{
    const ResolvedTheme with = presetTheme("Rich Sky", ThemeMode::light);
    ResolvedTheme without = with;
    // Only this flag differs between the two themes, so any difference between the images comes
    // from the rim.
    without.shellSurface.addsSoftLightRim = false;
    const QImage withRim = ShellSurface::render(with, QSizeF(200, 140), 1);
    const QImage withoutRim = ShellSurface::render(without, QSizeF(200, 140), 1);
    EXPECT_EQ(withRim.pixelColor(100, 70), withoutRim.pixelColor(100, 70));
    // Just inside the straight top edge, where the plain rectangle's rim lies.
    EXPECT_NE(withRim.pixelColor(100, 0), withoutRim.pixelColor(100, 0));
}

TEST(ShellSurface, theContentSurfaceIsInsetByEightPoints)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        SCOPED_TRACE(mode == ThemeMode::light ? "light" : "dark");
        const ResolvedTheme theme = presetTheme("Rich Sky Gradient", mode);
        const QImage image = ShellSurface::render(theme, QSizeF(300, 200), 1);
        // Along the middle row, the first pixel nearer the content's colour than the gutter's
        // is where the content surface begins.
        const QColor gutter = image.pixelColor(4, 100);
        // The two reference points lie halfway across the expected gutter of 8 and well inside the
        // sheet. If their colours were nearly equal, the search below would have nothing to tell
        // apart, so the test stops there.
        const QColor inside = image.pixelColor(40, 100);
        ASSERT_GT(distance(gutter, inside), 4);
        int edge = -1;
        // Pixels up to x = 4 are passed over, since the shell's own rim there could look closer to
        // the sheet than to the gutter. If nothing is found, edge stays -1 and fails the lower
        // bound.
        for (int x = 0; x < 40 && edge < 0; ++x) {
            const QColor drawn = image.pixelColor(x, 100);
            if (x > 4 && distance(drawn, inside) < distance(drawn, gutter))
                edge = x;
        }
        // At scale 1 a pixel is a point, so 8 is expected; one pixel either way allows for a
        // softened edge.
        EXPECT_GE(edge, 7);
        EXPECT_LE(edge, 9);
    }
}

// The sheet inside the shell is the content surface itself: where the sheet is opaque, the
// shell shows exactly what the surface paints on its own.
TEST(ShellSurface, theSheetIsTheContentSurface)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        SCOPED_TRACE(mode == ThemeMode::light ? "light" : "dark");
        ResolvedTheme theme = presetTheme("Rich Sky Gradient", mode);
        // An opaque base, so nothing of the shell below shows through the sheet.
        theme.contentSurface.base.display.alpha = 1;
        const QImage shell = ShellSurface::render(theme, QSizeF(300, 200), 1);
        // Starts from an empty layer, so that the alpha check below shows what the surface covers
        // by itself.
        QImage alone = surface::clearLayer(QSizeF(300, 200), 1);
        const ThemeContentSurface& content = theme.contentSurface;
        // The rectangle is the shell's less 8 on each side: 300 - 16 = 284 wide and 200 - 16 = 184
        // high. The paint vector is built from the base changed above, so both paintings use the
        // same opaque colour.
        surface::ContentSurface {content, ThemePaintVector(content.base.display, content.washStops)}.paint(alone,
            QRectF(8, 8, 284, 184));
        // The points take in the middle, the second row below the sheet's top edge at y = 8, and
        // places towards the left and right, so a shifted gradient would show up as well as a
        // wrong colour.
        for (const QPoint at : {QPoint(150, 100), QPoint(150, 9), QPoint(30, 150), QPoint(280, 60)}) {
            // Equality means something only where the surface hides what is below it, so a point
            // that is not opaque ends the test.
            ASSERT_EQ(alone.pixelColor(at).alpha(), 255);
            EXPECT_EQ(shell.pixelColor(at), alone.pixelColor(at)) << at.x() << "," << at.y();
        }
    }
}

TEST(ShellSurface, isABackdropForPointerAndAssistiveTechnologies)
{
    testing::viewsApplication();
    ShellSurface shell(presetTheme("Rich Rose", ThemeMode::light));
    EXPECT_TRUE(shell.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(shell.focusPolicy(), Qt::NoFocus);
    // Qt keeps the interface it returns, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shell);
    ASSERT_NE(accessible, nullptr);
    // The invisible state tells assistive technologies to pass over the widget even when it is on
    // screen.
    EXPECT_TRUE(accessible->state().invisible);
}

// Shell surfaces for review: light and dark, solid and gradient, at twice the density.
TEST(ShellSurface, screenshots)
{
    testing::viewsApplication();
    const struct {
        const char* preset;
        ThemeMode mode;
        const char* file;
    } rows[] = {
        {"Rich Sky Gradient", ThemeMode::light, "themes-shell-surface-light.png"},
        {"Rich Sky Gradient", ThemeMode::dark, "themes-shell-surface-dark.png"},
        {"Soft Orchid", ThemeMode::light, "themes-shell-surface-light-solid.png"},
        {"Rich Leaf", ThemeMode::dark, "themes-shell-surface-dark-solid.png"},
    };
    // Creates missing parent folders too and succeeds if the folder is already there; without it
    // the saves below would fail.
    QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        ShellSurface shell(presetTheme(row.preset, row.mode));
        shell.resize(720, 450);
        // Scale 2 turns 720 by 450 points into 1440 by 900 pixels, so the centre is pixel (720,
        // 450) here and (360, 225) in the grab.
        const QImage rendered = ShellSurface::render(shell.theme(), QSizeF(720, 450), 2);
        // The widget draws the same layer as the render.
        const QImage grabbed = shell.grab().toImage();
        // A distance of up to 2 absorbs rounding between the two ways of drawing.
        EXPECT_LE(distance(grabbed.pixelColor(360, 225), rendered.pixelColor(720, 450)), 2);
        EXPECT_TRUE(rendered.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/") + QLatin1String(row.file)));
    }
}

} // namespace
} // namespace plenix::themes
