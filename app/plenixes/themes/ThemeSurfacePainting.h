#pragma once

// Painting shared by the themed background and the shell surface: opaque offscreen layers,
// rims drawn as inner shadows, drop shadows and the content surface. Private to this folder.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeContentSurface.h"
#include "app/plenixes/themes/ThemePaintVector.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>

namespace plenix::themes::surface {

// The colour as drawn: encoded sRGB, straight alpha, channels clamped to 0…1.
QColor qColor(const SRGB& color);

// A layer of `size` points at `ratio` device pixels per point, marked opaque: it starts
// black, so whatever is drawn translucently into it is seen over black, not over the window.
QImage opaqueLayer(const QSizeF& size, qreal ratio);
QImage clearLayer(const QSizeF& size, qreal ratio);

// A widget's flattened layer, rendered again only when its size, pixel ratio or content
// changes, so a repaint is one image copy.
class LayerCache {
public:
    using Render = std::function<QImage(const QSizeF& size, qreal ratio)>;

    void invalidate() { m_image = {}; }
    // Draws the layer into the widget, within the region being painted.
    void paint(QWidget& widget, const QRegion& region, const Render& render);

private:
    QImage m_image;
    QSize m_size;
    qreal m_ratio = 0;
};

// A rounded rectangle with circular corners; a radius of 0 is a plain rectangle.
struct SurfaceShape {
    QRectF rect;
    qreal radius = 0;

    QPainterPath path() const;
    SurfaceShape inset(qreal by) const;
};

// A shadow's reach: `blur` is the width over which it fades (0 gives a hard edge) and
// `spread` how far its solid part reaches past the shape's edge.
struct ShadowReach {
    qreal blur = 0;
    qreal spread = 0;
    qreal offsetY = 0;
};

// How far in from a surface's edge its rim reaches.
inline constexpr qreal rimReach = 24;
// The four strips along the inside of `bounds`, `width` deep, covering each point once.
std::array<QRectF, 4> edgeStrips(const QRectF& bounds, qreal width);

// These draw straight into a premultiplied layer that no painter is open on; shapes are in
// points and the layer's pixel ratio maps them to pixels.

// A shadow cast inward from the shape's edge, inside the shape only.
void paintInnerShadow(QImage& image, const SurfaceShape& shape, const QColor& color, ShadowReach reach);
// A shadow cast by the shape, outside the shape only.
void paintDropShadow(QImage& image, const SurfaceShape& shape, const QColor& color, ShadowReach reach);

// The rim of a surface: a soft inner glow and a strong hairline inside the shape.
void paintSurfaceRim(QImage& image, const SurfaceShape& shape, const SRGB& strong, const SRGB& soft);

// The content surface: its shadows, the base colour (read at 0 of the paint vector), the
// wash (the vector's stops, top to bottom) and its rims.
void paintContentSurface(
    QImage& image, const SurfaceShape& shape, const ThemeContentSurface& material, const ThemePaintVector& paint);

} // namespace plenix::themes::surface
