#pragma once

#include <QMarginsF>
#include <QRectF>

#include <functional>

class QImage;
class QPainter;

namespace plenix::uikit {

// Paints a surface through a clear layer that covers `bounds` grown by `extent`, at the painter's
// pixel ratio, then draws the layer in place. `draw` gets the layer, with no painter open on it,
// and the surface's frame in the layer's points; the shared shadow blur writes straight into it.
void paintThroughLayer(QPainter& painter, const QRectF& bounds, const QMarginsF& extent,
    const std::function<void(QImage& layer, const QRectF& surface)>& draw);

} // namespace plenix::uikit
