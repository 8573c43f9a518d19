/*
 * Paints a rounded card in a fixed order, shadows, tint, sheen and border, into an image layer
 * that is handed to the caller's painter. One list of shadows serves both the drawing and the
 * margins around the card, so a change to a shadow's geometry reaches both.
 */
#include "app/uikit/ChromeFloatingSurface.h"

#include "app/uikit/ChromeSurfaceLayer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace plenix::uikit {

std::array<themes::surface::DropShadow, 4> ChromeFloatingSurface::shadows(const themes::ThemeTooltip& palette)
{
    return {{
        {palette.shadow, 1, 0, 0},
        {palette.tightShadow, 0.25, 0, 0.5},
        {palette.shadow, 3, 0, 4},
        {palette.shadow, 12, 0, 10},
    }};
}

QMarginsF ChromeFloatingSurface::shadowExtent()
{
    // The palette supplies only colours while the shadow geometry is fixed, so a default palette
    // is enough to measure it.
    return themes::surface::shadowExtent(shadows(themes::ThemeTooltip {}));
}

void ChromeFloatingSurface::paint(QPainter& painter, const QRectF& bounds) const
{
    const themes::ThemeTooltip& palette = theme.tooltip;
    paintThroughLayer(painter, bounds, shadowExtent(), [&](QImage& layer, const QRectF& card) {
        // Half the shorter side is the limit: a card of 60 by 20 with radius 16 gets corners of
        // 10.
        const double corner = std::clamp(radius, 0.0, std::min(card.width(), card.height()) / 2);
        const themes::surface::SurfaceShape shape {card, corner};
        // The shadows go into the layer first, so that the card's fills land on top of them.
        ShadowLayers::chrome().cast(layer, shape, shadows(palette));
        QPainter stack(&layer);
        stack.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = shape.path();
        stack.fillPath(path, toQColor(palette.background));
        QLinearGradient sheen(card.topLeft(), card.bottomLeft());
        sheen.setColorAt(0, toQColor(palette.gradientTop));
        sheen.setColorAt(1, toQColor(palette.gradientBottom));
        stack.fillPath(path, sheen);
        // The border lies inside the edge: its centre line is inset by half its width.
        themes::surface::strokeExactly(stack, shape.inset(borderWidth / 2).path(), borderWidth,
            toQColor(palette.border));
    });
}

} // namespace plenix::uikit
