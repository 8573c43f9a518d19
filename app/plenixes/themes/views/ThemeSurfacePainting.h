#pragma once

// Painting shared by the themed background and the shell surface: opaque offscreen layers,
// rims drawn as inner shadows, drop shadows and the content surface. Private to this folder.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeContentSurface.h"
#include "app/plenixes/themes/views/ThemePaintVector.h"

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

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

// Reports the widget to assistive technologies as invisible, so they pass over a backdrop.
void hideFromAccessibility(QWidget* widget);
// The same, switched on and off: a panel that is there only while open. While shown it is one
// group holding its children.
void setHiddenFromAccessibility(QWidget* widget, bool hidden);

// Corner radii one by one, clockwise from the top left.
struct CornerRadii {
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;

    friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// A rounded rectangle with circular corners; a radius of 0 is a plain rectangle.
struct SurfaceShape {
    QRectF rect;
    qreal radius = 0;
    // Unequal corners, for the outlines that need them; otherwise every corner takes `radius`.
    std::optional<CornerRadii> corners;

    // Each corner's radius, at most half the shorter side.
    CornerRadii radii() const;
    qreal largestRadius() const;
    QPainterPath path() const;
    SurfaceShape inset(qreal by) const;
    SurfaceShape translated(qreal dx, qreal dy) const;
};

// A rounded rectangle whose corners ease into the straight edges instead of meeting them as
// quarter circles; a radius of 0 is a plain rectangle.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// Strokes `path` by filling its outline: Qt draws pens of a pixel or less with its cosmetic
// line stroker, which does not cover the pixels a stroke of that width geometrically covers.
void strokeExactly(QPainter& painter, const QPainterPath& path, qreal width, const QColor& color);

// A shadow's reach: `blur` is the blur radius (0 gives a hard edge), `spread` how far its solid
// part reaches past the shape's edge, and the offsets move it.
struct ShadowReach {
    qreal blur = 0;
    qreal spread = 0;
    qreal offsetY = 0;
    qreal offsetX = 0;
};

// A drop shadow of a surface: colour, blur radius and offset, in points.
struct DropShadow {
    SRGB color;
    double blur = 0;
    double dx = 0;
    double dy = 0;

    friend bool operator==(const DropShadow&, const DropShadow&) = default;
};

// How far in from a surface's edge its rim reaches.
inline constexpr qreal rimReach = 8;
// The four strips along the inside of `bounds`, `width` deep, covering each point once.
std::array<QRectF, 4> edgeStrips(const QRectF& bounds, qreal width);

// These draw straight into a premultiplied layer that no painter is open on; shapes are in
// points and the layer's pixel ratio maps them to pixels.

// A shadow cast inward from the shape's edge, inside the shape only.
void paintInnerShadow(QImage& image, const SurfaceShape& shape, const QColor& color, ShadowReach reach);
// A shadow cast by the shape, outside the shape only: every surface's shadows are this one
// blur, so a translucent body never shows its own shadow through it.
void paintDropShadow(QImage& image, const SurfaceShape& shape, const QColor& color, ShadowReach reach);
// The shadows in order. Each is cast by the shape; the shadow a later shadow would cast of an
// earlier one is the product of two faint opacities and is left out.
void paintDropShadows(QImage& image, const SurfaceShape& shape, std::span<const DropShadow> shadows);
// How far the shadows reach past the shape on each side.
QMarginsF shadowExtent(std::span<const DropShadow> shadows);

// The inner edge lines of a shape: three inner-shadow bands, each shown in its colour.
struct SurfaceRim {
    struct Layer {
        enum class Tone { soft, strong };
        Tone tone;
        double blur;
        double dx;
        double dy;

        friend bool operator==(const Layer&, const Layer&) = default;
    };

    SurfaceShape shape;
    ThemeColor strong;
    ThemeColor soft;

    // Bottom first: the soft glow all round, then two strong hairlines pushed down onto the
    // inside of the top edge.
    static constexpr std::array<Layer, 3> layers {{
        {Layer::Tone::soft, 1, 0, 0},
        {Layer::Tone::strong, 0.25, 0, 0.5},
        {Layer::Tone::strong, 0.25, 0, 1},
    }};

    void paint(QImage& image) const;
};

// One of the content surface's elliptic washes, in the layer's points.
struct RadialWash {
    QPointF centre;
    double radiusX = 0;
    double radiusY = 0;

    friend bool operator==(const RadialWash&, const RadialWash&) = default;
};

// The themed sheet the window's content sits on: the base colour, a vertical wash and three
// radial washes of the paint vector, a rim, clipped to a rounded rectangle, with three shadows.
// Only `animatableData` moves during a change of theme; the rest takes the new theme at once.
struct ContentSurface {
    // Linux has no container-concentric shape, so the sheet takes the rounded fallback.
    static constexpr qreal cornerRadius = 10;

    ThemeContentSurface material;
    ThemePaintVector animatableData;

    std::array<DropShadow, 3> shadows() const;
    // The vector's stops last slot first, each location p moved to 0.15 + 0.85 × (1 − p).
    static QGradientStops verticalWashStops(const ThemePaintVector& paint);
    // The washes drawn over `bounds`: none without width, none whose height is not positive.
    static std::vector<RadialWash> radialWashes(const QRectF& bounds);
    static SurfaceShape shape(const QRectF& bounds) { return {bounds, cornerRadius}; }

    // Paints into a layer no painter is open on; the shadows reach past `bounds`.
    void paint(QImage& image, const QRectF& bounds) const;
};

} // namespace plenix::themes::surface
