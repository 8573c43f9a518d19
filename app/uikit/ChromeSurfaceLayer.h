#pragma once

#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QImage>
#include <QMarginsF>
#include <QRectF>

#include <functional>
#include <span>
#include <vector>

class QImage;
class QPainter;

namespace plenix::uikit {

// Paints a surface through a clear layer that covers `bounds` grown by `extent`, at the painter's
// pixel ratio, then draws the layer in place. `draw` gets the layer, with no painter open on it,
// and the surface's frame in the layer's points; the shared shadow blur writes straight into it.
void paintThroughLayer(QPainter& painter, const QRectF& bounds, const QMarginsF& extent,
    const std::function<void(QImage& layer, const QRectF& surface)>& draw);

// The drop shadows of a shape cast into a layer nothing is drawn in yet: the same pixels as
// paintDropShadows there. The last few layers are kept by their size, pixel ratio, shape and
// shadows, since a chrome surface repaints far more often than its shape changes and the wide
// blur is the costly part of its paint.
class ShadowLayers {
public:
    explicit ShadowLayers(std::size_t kept = 6)
        : m_kept(kept)
    {
    }
    void cast(QImage& layer, const themes::surface::SurfaceShape& shape,
        std::span<const themes::surface::DropShadow> shadows);
    // The shared store of the chrome surfaces; painting happens on the main thread only.
    static ShadowLayers& chrome();

private:
    struct Kept {
        QSize pixels;
        qreal ratio = 0;
        themes::surface::SurfaceShape shape;
        std::vector<themes::surface::DropShadow> shadows;
        QImage layer;
    };
    std::size_t m_kept;
    std::vector<Kept> m_layers; // the most recently used first
};

} // namespace plenix::uikit
