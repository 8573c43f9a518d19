#include "app/uikit/ChromeSurfaceLayer.h"

#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plenix::uikit {

void paintThroughLayer(QPainter& painter, const QRectF& bounds, const QMarginsF& extent,
    const std::function<void(QImage& layer, const QRectF& surface)>& draw)
{
    if (bounds.isEmpty())
        return;
    const QRectF covered = bounds.marginsAdded(extent);
    // The painter's scale counts too, so a surface drawn enlarged stays sharp.
    const QTransform transform = painter.worldTransform();
    const qreal scale = std::max(1.0, std::sqrt(std::abs(transform.determinant())));
    const qreal ratio = (painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0) * scale;
    QImage layer = themes::surface::clearLayer(covered.size(), ratio);
    draw(layer, QRectF(QPointF(extent.left(), extent.top()), bounds.size()));
    painter.drawImage(QRectF(covered.topLeft(), covered.size()), layer);
}

namespace {

bool sameShape(const themes::surface::SurfaceShape& a, const themes::surface::SurfaceShape& b)
{
    return a.rect == b.rect && a.radius == b.radius && a.corners == b.corners;
}

} // namespace

void ShadowLayers::cast(QImage& layer, const themes::surface::SurfaceShape& shape,
    std::span<const themes::surface::DropShadow> shadows)
{
    const auto found = std::find_if(m_layers.begin(), m_layers.end(), [&](const Kept& kept) {
        return kept.pixels == layer.size() && kept.ratio == layer.devicePixelRatio()
            && kept.layer.format() == layer.format() && sameShape(kept.shape, shape)
            && std::ranges::equal(kept.shadows, shadows);
    });
    if (found != m_layers.end()) {
        // Shared until the caller paints the surface over it.
        layer = found->layer;
        std::rotate(m_layers.begin(), found, found + 1);
        return;
    }
    themes::surface::paintDropShadows(layer, shape, shadows);
    if (m_kept == 0)
        return;
    if (m_layers.size() == m_kept)
        m_layers.pop_back();
    m_layers.insert(m_layers.begin(),
        Kept {layer.size(), layer.devicePixelRatio(), shape, {shadows.begin(), shadows.end()}, layer});
}

ShadowLayers& ShadowLayers::chrome()
{
    static ShadowLayers layers;
    return layers;
}

} // namespace plenix::uikit
