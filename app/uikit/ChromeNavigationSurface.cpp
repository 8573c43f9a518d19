/*
 * Paints a themed surface in layers: two drop shadows first, then a body of background and rim
 * placed over them. paint() does this inside a callback to paintThroughLayer(), passing the
 * margins from shadowExtent().
 */
#include "app/uikit/ChromeNavigationSurface.h"

#include "app/uikit/ChromeSurfaceLayer.h"

#include "app/plenixes/themes/views/ThemeBackgroundView.h"

#include <QPainter>
#include <QPainterPath>

namespace plenix::uikit {

std::array<themes::surface::DropShadow, 2> ChromeNavigationSurface::shadows() const
{
    // Blurs and offsets must match those in shadowExtent(), which repeats them without colours so
    // that it can stay static.
    return {{
        {roleColor(theme.shell, themes::ThemeRole::scrim), 50, 0, 36},
        {theme.contentSurface.shadowTight.display, 0.5, 0, 0},
    }};
}

QMarginsF ChromeNavigationSurface::shadowExtent()
{
    // The same blurs and offsets whatever the colours.
    const std::array<themes::surface::DropShadow, 2> geometry {{{{}, 50, 0, 36}, {{}, 0.5, 0, 0}}};
    return themes::surface::shadowExtent(geometry);
}

void ChromeNavigationSurface::paint(QPainter& painter, const QRectF& bounds) const
{
    paintThroughLayer(painter, bounds, shadowExtent(), [&](QImage& layer, const QRectF& frame) {
        const themes::surface::SurfaceShape shape {frame, 0, corners};
        // The body image is only as large as the frame, so its shape starts at the origin, while
        // the shadows use the layer's coordinates.
        const themes::surface::SurfaceShape local = shape.translated(-frame.left(), -frame.top());
        ShadowLayers::chrome().cast(layer, shape, shadows());
        const qreal ratio = layer.devicePixelRatio();
        // The background and rim are drawn on their own layer and clipped through the shape, so
        // the edge is antialiased.
        QImage body = themes::surface::clearLayer(frame.size(), ratio);
        {
            // The block ends this painter before the rim is painted on the same image.
            QPainter painter(&body);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(local.path(), Qt::white);
            // Keeps the background only where the white shape has coverage, including its partly
            // covered edge pixels.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.setOpacity(theme.shellSurface.opacity);
            painter.drawImage(QPointF(),
                themes::ThemeBackgroundView::render(themes::ThemeBackgroundView::angle(theme),
                    themes::ThemeBackgroundView::paint(theme), frame.size(), ratio));
        }
        themes::surface::SurfaceRim {local, theme.shellSurface.rimStrong, theme.shellSurface.rimSoft}.paint(body);
        QPainter painter(&layer);
        painter.drawImage(frame.topLeft(), body);
    });
}

} // namespace plenix::uikit
