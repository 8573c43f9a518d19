#include "app/plenixes/themes/ThemeSurfacePainting.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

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

    // How much of a shadow reaches a point `depth` past its solid edge (negative: inside it).
    double coverage(double depth, const ShadowReach& reach)
    {
        if (reach.blur <= 0)
            return depth < 0 ? 1 : 0;
        // A Gaussian blur of a straight edge, its width covering about two deviations each way.
        const double sigma = reach.blur / 2;
        return 0.5 * std::erfc(depth / (sigma * std::sqrt(2.0)));
    }

    // The smallest step that still lands on distinct device pixels.
    qreal pixelStep(const QPainter& painter)
    {
        const qreal scale = std::max<qreal>(painter.transform().m11(), 0.25);
        return 1 / scale;
    }

    QColor scaledAlpha(const QColor& color, double factor)
    {
        QColor result = color;
        result.setAlphaF(static_cast<float>(unit(color.alphaF() * factor)));
        return result;
    }

    // The ring between `shape` grown by `from` and by `to` (negative values shrink it).
    QPainterPath ring(const SurfaceShape& shape, qreal from, qreal to)
    {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        const SurfaceShape outer = shape.inset(-std::max(from, to));
        const SurfaceShape inner = shape.inset(-std::min(from, to));
        path.addPath(outer.path());
        if (!inner.rect.isEmpty())
            path.addPath(inner.path());
        return path;
    }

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

void paintInnerShadow(QPainter& painter, const SurfaceShape& shape, const QColor& color, ShadowReach reach)
{
    if (!(color.alphaF() > 0) || shape.rect.isEmpty())
        return;
    const qreal step = pixelStep(painter);
    const qreal deepest = std::min(shape.rect.width(), shape.rect.height()) / 2;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setClipPath(shape.path(), Qt::IntersectClip);
    for (qreal depth = 0; depth < deepest; depth += step) {
        const double amount = coverage(depth + step / 2 - reach.spread, reach);
        if (amount < 1.0 / 1024)
            break;
        painter.setBrush(scaledAlpha(color, amount));
        painter.drawPath(ring(shape, -depth, -(depth + step)));
    }
    painter.restore();
}

void paintDropShadow(QPainter& painter, const SurfaceShape& shape, const QColor& color, ShadowReach reach)
{
    if (!(color.alphaF() > 0) || shape.rect.isEmpty())
        return;
    const qreal step = pixelStep(painter);
    const SurfaceShape caster {shape.rect.translated(0, reach.offsetY), shape.radius};
    const qreal reachOut = reach.spread + std::max<qreal>(reach.blur * 1.5, step);
    const qreal reachIn = std::min<qreal>(reach.blur * 1.5, std::min(caster.rect.width(), caster.rect.height()) / 2);

    painter.save();
    painter.setPen(Qt::NoPen);
    // Shadows show only around the surface, never through its translucent body.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(shape.rect.adjusted(-reachOut - 1, -reachOut - 1 - std::abs(reach.offsetY),
        reachOut + 1, reachOut + 1 + std::abs(reach.offsetY)));
    outside.addPath(shape.path());
    painter.setClipPath(outside, Qt::IntersectClip);

    for (qreal grown = -reachIn; grown < reachOut; grown += step) {
        const double amount = coverage(grown + step / 2 - reach.spread, reach);
        if (amount < 1.0 / 1024)
            break;
        painter.setBrush(scaledAlpha(color, amount));
        painter.drawPath(ring(caster, grown, grown + step));
    }
    const SurfaceShape core = caster.inset(reachIn);
    if (!core.rect.isEmpty()) {
        painter.setBrush(scaledAlpha(color, coverage(-reachIn - reach.spread, reach)));
        painter.drawPath(core.path());
    }
    painter.restore();
}

void paintSurfaceRim(QPainter& painter, const SurfaceShape& shape, const SRGB& strong, const SRGB& soft)
{
    paintInnerShadow(painter, shape, qColor(soft), {.blur = 12, .spread = 0, .offsetY = 0});
    paintInnerShadow(painter, shape, qColor(strong), {.blur = 0, .spread = 1, .offsetY = 0});
}

void paintContentSurface(
    QPainter& painter, const SurfaceShape& shape, const ThemeContentSurface& material, const ThemePaintVector& paint)
{
    if (shape.rect.isEmpty())
        return;
    paintDropShadow(painter, shape, qColor(material.shadowSoft.display), {.blur = 24, .spread = 0, .offsetY = 6});
    paintDropShadow(painter, shape, qColor(material.shadowMid.display), {.blur = 8, .spread = 0, .offsetY = 2});
    paintDropShadow(painter, shape, qColor(material.shadowTight.display), {.blur = 1, .spread = 0, .offsetY = 0.5});

    painter.save();
    painter.setPen(Qt::NoPen);
    const QPainterPath body = shape.path();
    painter.fillPath(body, paint.color(0));
    QLinearGradient wash(shape.rect.topLeft(), shape.rect.bottomLeft());
    wash.setStops(paint.stops());
    painter.fillPath(body, wash);
    painter.restore();

    paintSurfaceRim(painter, shape, material.rimStrong.display, material.rimSoft.display);
}

} // namespace plenix::themes::surface
