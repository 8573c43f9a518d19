#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace plenix::themes::surface {

namespace {

double unit(double value)
{
    return value >= 0 ? std::min(value, 1.0) : 0.0;
}

QImage layer(const QSizeF& size, qreal ratio, const QColor& fill)
{
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(size.width() * ratio))),
        std::max(1, static_cast<int>(std::ceil(size.height() * ratio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(fill);
    return image;
}

// Half the complementary error function, tabulated: a layer asks for it at every pixel
// of every edge band, and a table read is far cheaper than the function.
class HalfErfc {
public:
    static constexpr double limit = 4;
    static constexpr int steps = 2048;

    HalfErfc()
    {
        for (int index = 0; index <= steps; ++index)
            m_table[index] = 0.5 * std::erfc(-limit + 2 * limit * index / steps);
    }

    double operator()(double t) const
    {
        if (!(t > -limit))
            return 1;
        if (t >= limit)
            return 0;
        const double position = (t + limit) * steps / (2 * limit);
        const int index = std::min(static_cast<int>(position), steps - 1);
        const double fraction = position - index;
        return m_table[index] + (m_table[index + 1] - m_table[index]) * fraction;
    }

private:
    std::array<double, steps + 1> m_table {};
};

// How much of a shadow reaches a point `depth` past its solid edge (negative: inside it).
double coverage(double depth, const ShadowReach& reach)
{
    if (reach.blur <= 0)
        return depth < 0 ? 1 : 0;
    static const HalfErfc halfErfc;
    // A Gaussian blur of a straight edge, its width covering about two deviations each way.
    const double sigma = reach.blur / 2;
    return halfErfc(depth / (sigma * std::sqrt(2.0)));
}

// How far a blurred edge reaches before it fades below what 8 bits can show.
double reachOf(const ShadowReach& reach)
{
    return reach.blur * 1.75 + 1;
}

// Signed distance from a point to the shape's edge in points, positive outside.
struct ShapeDistance {
    double centreX, centreY, halfWidth, halfHeight;
    CornerRadii radii;

    explicit ShapeDistance(const SurfaceShape& shape)
        : centreX(shape.rect.center().x())
        , centreY(shape.rect.center().y())
        , halfWidth(shape.rect.width() / 2)
        , halfHeight(shape.rect.height() / 2)
        , radii(shape.radii())
    {
    }

    double operator()(double x, double y) const
    {
        // Each quadrant rounds with its own corner.
        const bool right = x > centreX, below = y > centreY;
        const double radius =
            below ? (right ? radii.bottomRight : radii.bottomLeft) : (right ? radii.topRight : radii.topLeft);
        const double qx = std::abs(x - centreX) - (halfWidth - radius);
        const double qy = std::abs(y - centreY) - (halfHeight - radius);
        const double px = std::max(qx, 0.0), py = std::max(qy, 0.0);
        const double outside = std::sqrt(px * px + py * py);
        return outside + std::min(std::max(qx, qy), 0.0) - radius;
    }
};

// Lays `color` over the layer's pixels at the strength `amount(x, y)` gives, visiting only
// the band within `reachIn` inside and `reachOut` outside `band`'s edge: shadows and rims
// live near an edge, and walking just that band keeps a full window cheap to redraw.
// `amount` may depend only on distances to `band` and to copies of it moved up or down by
// less than `reachOut`, so along the straight edges it is the same on every row (left and
// right) or every column (top and bottom) and is worked out once there.
template <class Amount>
void blendNearEdge(QImage& image, const SurfaceShape& band, double reachIn, double reachOut, const QColor& color,
    Amount amount)
{
    if (!(color.alphaF() > 0) || band.rect.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const double ratio = image.devicePixelRatio();
    const double alpha = color.alphaF();
    const double over[4] = {color.redF() * alpha * 255, color.greenF() * alpha * 255, color.blueF() * alpha * 255,
        alpha * 255};
    const QRectF outer = band.rect.adjusted(-reachOut, -reachOut, reachOut, reachOut);
    const QRectF inner = band.rect.adjusted(reachIn, reachIn, -reachIn, -reachIn);
    const int top = std::max(0, static_cast<int>(std::floor(outer.top() * ratio)));
    const int bottom = std::min(image.height(), static_cast<int>(std::ceil(outer.bottom() * ratio)));
    const int left = std::max(0, static_cast<int>(std::floor(outer.left() * ratio)));
    const int right = std::min(image.width(), static_cast<int>(std::ceil(outer.right() * ratio)));
    if (top >= bottom || left >= right)
        return;
    const int innerLeft = std::clamp(static_cast<int>(std::ceil(inner.left() * ratio)), left, right);
    const int innerRight = std::clamp(static_cast<int>(std::floor(inner.right() * ratio)), innerLeft, right);

    // Where the corners cannot reach, with room for the moved copies.
    const double straight = band.largestRadius() + reachIn + reachOut + 2;
    const double straightTop = band.rect.top() + straight;
    const double straightBottom = band.rect.bottom() - straight;
    const int straightLeft = static_cast<int>(std::ceil((band.rect.left() + straight) * ratio));
    const int straightRight = static_cast<int>(std::floor((band.rect.right() - straight) * ratio));
    const double centreX = band.rect.center().x();
    const double corner = band.largestRadius();
    std::vector<float> sideAmounts;

    const auto blend = [&](QRgb* pixel, double strength) {
        if (!(strength > 1.0 / 1024))
            return;
        const double a = std::min(strength, 1.0);
        const double keep = 1 - alpha * a;
        const QRgb under = *pixel;
        const auto channel = [&](int below, double value) {
            return std::clamp(static_cast<int>(value * a + below * keep + 0.5), 0, 255);
        };
        *pixel = qRgba(channel(qRed(under), over[0]), channel(qGreen(under), over[1]), channel(qBlue(under), over[2]),
            channel(qAlpha(under), over[3]));
    };
    const auto x = [&](int column) { return (column + 0.5) / ratio; };

    for (int row = top; row < bottom; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        const double y = (row + 0.5) / ratio;
        // Rows beside a rounded corner reach past the corner's arc into the inner box, so
        // only rows clear of the corners may skip the middle.
        const bool middleRow = !inner.isEmpty() && y > inner.top() + corner && y < inner.bottom() - corner;
        if (!middleRow) {
            const double rowAmount = amount(centreX, y);
            for (int column = left; column < right; ++column) {
                const bool alongEdge = column >= straightLeft && column < straightRight;
                blend(line + column, alongEdge ? rowAmount : amount(x(column), y));
            }
            continue;
        }
        // Rows that cross the untouched middle visit only their two ends.
        const bool alongSides = y >= straightTop && y <= straightBottom;
        if (alongSides && sideAmounts.empty()) {
            sideAmounts.resize(static_cast<std::size_t>(right - left));
            for (int column = left; column < right; ++column) {
                if (column < innerLeft || column >= innerRight)
                    sideAmounts[static_cast<std::size_t>(column - left)] = static_cast<float>(amount(x(column), y));
            }
        }
        const auto visit = [&](int column) {
            blend(line + column,
                alongSides ? sideAmounts[static_cast<std::size_t>(column - left)] : amount(x(column), y));
        };
        for (int column = left; column < innerLeft; ++column)
            visit(column);
        for (int column = innerRight; column < right; ++column)
            visit(column);
    }
}

// Antialiased inside-ness of a point `distance` from an edge, for one pixel of `ratio`.
double insideness(double distance, double ratio)
{
    return std::clamp(0.5 - distance * ratio, 0.0, 1.0);
}

} // namespace

namespace {

constexpr const char* hiddenProperty = "plenixHiddenFromAccessibility";

// Read at every query, so a widget can come and go for assistive technologies.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget)
        : QAccessibleWidget(widget,
            widget->property(hiddenProperty).toBool() ? QAccessible::NoRole : QAccessible::Grouping)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (widget()->property(hiddenProperty).toBool())
            state.invisible = true;
        return state;
    }

    QAccessible::Role role() const override
    {
        return widget()->property(hiddenProperty).toBool() ? QAccessible::NoRole : QAccessible::Grouping;
    }
};

QAccessibleInterface* hiddenAccessible(const QString& className, QObject* object)
{
    // Asked once per class up the chain; the widget's own class answers.
    if (object == nullptr || !object->isWidgetType() || !object->property(hiddenProperty).isValid()
        || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new HiddenAccessible(static_cast<QWidget*>(object));
}

} // namespace

void hideFromAccessibility(QWidget* widget)
{
    setHiddenFromAccessibility(widget, true);
}

void setHiddenFromAccessibility(QWidget* widget, bool hidden)
{
    static const bool installed = [] {
        QAccessible::installFactory(hiddenAccessible);
        return true;
    }();
    (void)installed;
    widget->setProperty(hiddenProperty, hidden);
}

QColor qColor(const SRGB& color)
{
    return QColor::fromRgbF(static_cast<float>(unit(color.red)), static_cast<float>(unit(color.green)),
        static_cast<float>(unit(color.blue)), static_cast<float>(unit(color.alpha)));
}

QImage opaqueLayer(const QSizeF& size, qreal ratio)
{
    return layer(size, ratio, Qt::black);
}

void LayerCache::paint(QWidget& widget, const QRegion& region, const Render& render)
{
    const qreal ratio = widget.devicePixelRatioF();
    if (m_image.isNull() || m_size != widget.size() || m_ratio != ratio) {
        m_image = render(QSizeF(widget.size()), ratio);
        m_size = widget.size();
        m_ratio = ratio;
    }
    QPainter painter(&widget);
    painter.setClipRegion(region);
    painter.drawImage(QPointF(), m_image);
}

QImage clearLayer(const QSizeF& size, qreal ratio)
{
    return layer(size, ratio, Qt::transparent);
}

CornerRadii SurfaceShape::radii() const
{
    const qreal most = std::max<qreal>(0, std::min(rect.width(), rect.height()) / 2);
    const auto fit = [&](qreal value) { return std::clamp<qreal>(value, 0, most); };
    const CornerRadii given = corners.value_or(CornerRadii {radius, radius, radius, radius});
    return {fit(given.topLeft), fit(given.topRight), fit(given.bottomRight), fit(given.bottomLeft)};
}

qreal SurfaceShape::largestRadius() const
{
    const CornerRadii r = radii();
    return std::max({r.topLeft, r.topRight, r.bottomRight, r.bottomLeft});
}

QPainterPath SurfaceShape::path() const
{
    QPainterPath path;
    if (!corners) {
        if (radius > 0)
            path.addRoundedRect(rect, radius, radius);
        else
            path.addRect(rect);
        return path;
    }
    const CornerRadii r = radii();
    const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    path.moveTo(left + r.topLeft, top);
    path.lineTo(right - r.topRight, top);
    path.arcTo(QRectF(right - 2 * r.topRight, top, 2 * r.topRight, 2 * r.topRight), 90, -90);
    path.lineTo(right, bottom - r.bottomRight);
    path.arcTo(QRectF(right - 2 * r.bottomRight, bottom - 2 * r.bottomRight, 2 * r.bottomRight, 2 * r.bottomRight), 0,
        -90);
    path.lineTo(left + r.bottomLeft, bottom);
    path.arcTo(QRectF(left, bottom - 2 * r.bottomLeft, 2 * r.bottomLeft, 2 * r.bottomLeft), 270, -90);
    path.lineTo(left, top + r.topLeft);
    path.arcTo(QRectF(left, top, 2 * r.topLeft, 2 * r.topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

SurfaceShape SurfaceShape::inset(qreal by) const
{
    const QRectF moved = rect.adjusted(by, by, -by, -by);
    if (moved.width() <= 0 || moved.height() <= 0)
        return {QRectF(moved.center(), QSizeF()), 0};
    // Concentric corners: the radius follows the edge in or out.
    const auto follow = [&](qreal value) { return std::max<qreal>(value - by, 0); };
    SurfaceShape inner {moved, follow(radius)};
    if (corners)
        inner.corners = CornerRadii {follow(corners->topLeft), follow(corners->topRight), follow(corners->bottomRight),
            follow(corners->bottomLeft)};
    return inner;
}

SurfaceShape SurfaceShape::translated(qreal dx, qreal dy) const
{
    SurfaceShape moved = *this;
    moved.rect.translate(dx, dy);
    return moved;
}

void paintInnerShadow(QImage& image, const SurfaceShape& shape, const QColor& color, ShadowReach reach)
{
    const ShapeDistance distance(shape);
    // The shadow is cast by what lies outside the shape moved by the offset.
    const ShapeDistance moved(shape.translated(reach.offsetX, reach.offsetY));
    const double ratio = image.devicePixelRatio();
    const double reachIn = reach.spread + reachOf(reach) + std::max(std::abs(reach.offsetX), std::abs(reach.offsetY));
    blendNearEdge(image, shape, reachIn, 0.5 / ratio, color, [&](double x, double y) {
        return coverage(-moved(x, y) - reach.spread, reach) * insideness(distance(x, y), ratio);
    });
}

void paintDropShadow(QImage& image, const SurfaceShape& shape, const QColor& color, ShadowReach reach)
{
    const ShapeDistance surface(shape);
    const ShapeDistance cast(shape.translated(reach.offsetX, reach.offsetY));
    const double ratio = image.devicePixelRatio();
    const double reachOut = reach.spread + reachOf(reach) + std::abs(reach.offsetY) + std::abs(reach.offsetX);
    // The shadow shows only around the surface, never through its translucent body, so the
    // band goes no deeper inside than the edge's antialiasing.
    blendNearEdge(image, shape, 0.5 / ratio, reachOut, color, [&](double x, double y) {
        return coverage(cast(x, y) - reach.spread, reach) * (1 - insideness(surface(x, y), ratio));
    });
}

void paintDropShadows(QImage& image, const SurfaceShape& shape, std::span<const DropShadow> shadows)
{
    for (const DropShadow& shadow : shadows)
        paintDropShadow(image, shape, qColor(shadow.color),
            {.blur = shadow.blur, .spread = 0, .offsetY = shadow.dy, .offsetX = shadow.dx});
}

QMarginsF shadowExtent(std::span<const DropShadow> shadows)
{
    QMarginsF extent;
    for (const DropShadow& shadow : shadows) {
        const double reach = std::ceil(reachOf({.blur = shadow.blur}));
        extent.setLeft(std::max(extent.left(), reach - shadow.dx));
        extent.setRight(std::max(extent.right(), reach + shadow.dx));
        extent.setTop(std::max(extent.top(), reach - shadow.dy));
        extent.setBottom(std::max(extent.bottom(), reach + shadow.dy));
    }
    return extent;
}

void strokeExactly(QPainter& painter, const QPainterPath& path, qreal width, const QColor& color)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    painter.fillPath(stroker.createStroke(path), color);
}

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    if (!(radius > 0) || rect.isEmpty()) {
        path.addRect(rect);
        return path;
    }
    // Each corner starts about one and a half radii along its edges and bends in one cubic
    // whose midpoint lies where a circular corner's would, so it reads as the same radius.
    const qreal extent = std::min({radius * 1.528, rect.width() / 2, rect.height() / 2});
    const qreal control = extent * 0.178;
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + extent, t);
    path.lineTo(r - extent, t);
    path.cubicTo(r - control, t, r, t + control, r, t + extent);
    path.lineTo(r, b - extent);
    path.cubicTo(r, b - control, r - control, b, r - extent, b);
    path.lineTo(l + extent, b);
    path.cubicTo(l + control, b, l, b - control, l, b - extent);
    path.lineTo(l, t + extent);
    path.cubicTo(l, t + control, l + control, t, l + extent, t);
    path.closeSubpath();
    return path;
}

std::array<QRectF, 4> edgeStrips(const QRectF& bounds, qreal width)
{
    const qreal across = std::min({width, bounds.width() / 2, bounds.height() / 2});
    const qreal middle = std::max<qreal>(bounds.height() - 2 * across, 0);
    return {
        QRectF(bounds.left(), bounds.top(), bounds.width(), across),
        QRectF(bounds.left(), bounds.bottom() - across, bounds.width(), across),
        QRectF(bounds.left(), bounds.top() + across, across, middle),
        QRectF(bounds.right() - across, bounds.top() + across, across, middle),
    };
}

void SurfaceRim::paint(QImage& image) const
{
    static_assert([] {
        for (const Layer& layer : layers) {
            if (layer.blur * 1.75 + 1 + layer.dy >= rimReach)
                return false;
        }
        return true;
    }());
    for (const Layer& layer : layers) {
        const ThemeColor& color = layer.tone == Layer::Tone::soft ? soft : strong;
        paintInnerShadow(image, shape, qColor(color.display),
            {.blur = layer.blur, .spread = 0, .offsetY = layer.dy, .offsetX = layer.dx});
    }
}

std::array<DropShadow, 3> ContentSurface::shadows() const
{
    return {{
        {material.shadowSoft.display, 3, 0, 0},
        {material.shadowMid.display, 1.5, 0, 1},
        {material.shadowTight.display, 0.25, 0, 0.5},
    }};
}

QGradientStops ContentSurface::verticalWashStops(const ThemePaintVector& paint)
{
    QGradientStops stops = paint.stops();
    std::reverse(stops.begin(), stops.end());
    for (QGradientStop& stop : stops)
        stop.first = 0.15 + 0.85 * (1 - stop.first);
    return stops;
}

std::vector<RadialWash> ContentSurface::radialWashes(const QRectF& bounds)
{
    std::vector<RadialWash> washes;
    const double w = bounds.width(), h = bounds.height();
    if (!(w * 0.5 > 0))
        return washes;
    constexpr std::array<std::array<double, 3>, 3> placements {
        {{0.5, 0.5, 0.5}, {0.0, 0.5007, 0.5007}, {1.0, 0.5007, 0.5007}}};
    for (const auto& [cx, cy, r] : placements) {
        if (h * r > 0)
            washes.push_back({bounds.topLeft() + QPointF(cx * w, cy * h), w * 0.5, h * r});
    }
    return washes;
}

void ContentSurface::paint(QImage& image, const QRectF& bounds) const
{
    if (bounds.isEmpty())
        return;
    const SurfaceShape surfaceShape = shape(bounds);
    const std::array<DropShadow, 3> cast = shadows();
    paintDropShadows(image, surfaceShape, cast);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Every layer is filled through the shape, which clips it with antialiased edges.
        QPainterPath body = surfaceShape.path();
        body.setFillRule(Qt::WindingFill);
        painter.fillPath(body, animatableData.color(0));
        QLinearGradient wash(QPointF(0, bounds.top()), QPointF(0, bounds.bottom()));
        wash.setStops(verticalWashStops(animatableData));
        painter.fillPath(body, wash);
        const QGradientStops stops = animatableData.stops();
        for (const RadialWash& ellipse : radialWashes(bounds)) {
            QRadialGradient gradient(QPointF(0, 0), 1);
            gradient.setStops(stops);
            QBrush brush(gradient);
            brush.setTransform(QTransform::fromTranslate(ellipse.centre.x(), ellipse.centre.y())
                                   .scale(ellipse.radiusX, ellipse.radiusY));
            painter.fillPath(body, brush);
        }
    }
    SurfaceRim {surfaceShape, material.rimStrong, material.rimSoft}.paint(image);
}

} // namespace plenix::themes::surface
