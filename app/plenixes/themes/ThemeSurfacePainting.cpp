#include "app/plenixes/themes/ThemeSurfacePainting.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace plenix::themes::surface {

namespace {

    double unit(double value) { return value >= 0 ? std::min(value, 1.0) : 0.0; }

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
    double reachOf(const ShadowReach& reach) { return reach.blur * 1.75 + 1; }

    // Signed distance from a point to the shape's edge in points, positive outside.
    struct ShapeDistance {
        double centreX, centreY, halfWidth, halfHeight, radius;

        explicit ShapeDistance(const SurfaceShape& shape)
            : centreX(shape.rect.center().x()), centreY(shape.rect.center().y()),
              halfWidth(shape.rect.width() / 2), halfHeight(shape.rect.height() / 2),
              radius(std::clamp<double>(shape.radius, 0, std::min(shape.rect.width(), shape.rect.height()) / 2))
        {
        }

        double operator()(double x, double y) const
        {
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
        const double straight = band.radius + reachIn + reachOut + 2;
        const double straightTop = band.rect.top() + straight;
        const double straightBottom = band.rect.bottom() - straight;
        const int straightLeft = static_cast<int>(std::ceil((band.rect.left() + straight) * ratio));
        const int straightRight = static_cast<int>(std::floor((band.rect.right() - straight) * ratio));
        const double centreX = band.rect.center().x();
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
            *pixel = qRgba(channel(qRed(under), over[0]), channel(qGreen(under), over[1]),
                channel(qBlue(under), over[2]), channel(qAlpha(under), over[3]));
        };
        const auto x = [&](int column) { return (column + 0.5) / ratio; };

        for (int row = top; row < bottom; ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            const double y = (row + 0.5) / ratio;
            const bool middleRow = !inner.isEmpty() && y > inner.top() && y < inner.bottom();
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
    double insideness(double distance, double ratio) { return std::clamp(0.5 - distance * ratio, 0.0, 1.0); }

} // namespace

QColor qColor(const SRGB& color)
{
    return QColor::fromRgbF(static_cast<float>(unit(color.red)), static_cast<float>(unit(color.green)),
        static_cast<float>(unit(color.blue)), static_cast<float>(unit(color.alpha)));
}

QImage opaqueLayer(const QSizeF& size, qreal ratio) { return layer(size, ratio, Qt::black); }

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

QImage clearLayer(const QSizeF& size, qreal ratio) { return layer(size, ratio, Qt::transparent); }

QPainterPath SurfaceShape::path() const
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

SurfaceShape SurfaceShape::inset(qreal by) const
{
    const QRectF moved = rect.adjusted(by, by, -by, -by);
    if (moved.width() <= 0 || moved.height() <= 0)
        return {QRectF(moved.center(), QSizeF()), 0};
    // Concentric corners: the radius follows the edge in or out.
    return {moved, std::max<qreal>(radius - by, 0)};
}

void paintInnerShadow(QImage& image, const SurfaceShape& shape, const QColor& color, ShadowReach reach)
{
    const ShapeDistance distance(shape);
    const double ratio = image.devicePixelRatio();
    blendNearEdge(image, shape, reach.spread + reachOf(reach), 0.5 / ratio, color, [&](double x, double y) {
        const double d = distance(x, y);
        return coverage(-d - reach.spread, reach) * insideness(d, ratio);
    });
}

void paintDropShadow(QImage& image, const SurfaceShape& shape, const QColor& color, ShadowReach reach)
{
    const ShapeDistance surface(shape);
    const SurfaceShape caster {shape.rect.translated(0, reach.offsetY), shape.radius};
    const ShapeDistance cast(caster);
    const double ratio = image.devicePixelRatio();
    const double reachOut = reach.spread + reachOf(reach) + std::abs(reach.offsetY);
    // The shadow shows only around the surface, never through its translucent body, so the
    // band goes no deeper inside than the edge's antialiasing.
    blendNearEdge(image, shape, 0.5 / ratio, reachOut, color, [&](double x, double y) {
        return coverage(cast(x, y) - reach.spread, reach) * (1 - insideness(surface(x, y), ratio));
    });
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

void paintSurfaceRim(QImage& image, const SurfaceShape& shape, const SRGB& strong, const SRGB& soft)
{
    // The soft glow's reach stays within `rimReach`.
    static_assert(12 * 1.75 + 1 < rimReach);
    paintInnerShadow(image, shape, qColor(soft), {.blur = 12, .spread = 0, .offsetY = 0});
    paintInnerShadow(image, shape, qColor(strong), {.blur = 0, .spread = 1, .offsetY = 0});
}

void paintContentSurface(
    QImage& image, const SurfaceShape& shape, const ThemeContentSurface& material, const ThemePaintVector& paint)
{
    if (shape.rect.isEmpty())
        return;
    paintDropShadow(image, shape, qColor(material.shadowSoft.display), {.blur = 24, .spread = 0, .offsetY = 6});
    paintDropShadow(image, shape, qColor(material.shadowMid.display), {.blur = 8, .spread = 0, .offsetY = 2});
    paintDropShadow(image, shape, qColor(material.shadowTight.display), {.blur = 1, .spread = 0, .offsetY = 0.5});
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath body = shape.path();
        painter.fillPath(body, paint.color(0));
        QLinearGradient wash(shape.rect.topLeft(), shape.rect.bottomLeft());
        wash.setStops(paint.stops());
        painter.fillPath(body, wash);
    }
    paintSurfaceRim(image, shape, material.rimStrong.display, material.rimSoft.display);
}

} // namespace plenix::themes::surface
