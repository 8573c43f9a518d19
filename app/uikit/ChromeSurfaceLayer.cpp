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

} // namespace plenix::uikit
