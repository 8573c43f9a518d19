#include "app/uikit/ChromeSurfaceView.h"

#include <QPainter>

#include <cmath>

namespace plenix::uikit {

ChromeSurfaceView::ChromeSurfaceView(Surface surface, QWidget* parent)
    : QWidget(parent)
    , m_surface(std::move(surface))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
}

void ChromeSurfaceView::setSurface(Surface surface)
{
    const QRectF frame = surfaceFrame();
    m_surface = std::move(surface);
    setSurfaceFrame(frame);
    update();
}

QMarginsF ChromeSurfaceView::shadowExtent() const
{
    return std::visit([](const auto& surface) { return surface.shadowExtent(); }, m_surface);
}

void ChromeSurfaceView::setSurfaceFrame(const QRectF& frame)
{
    const QMarginsF extent = shadowExtent();
    const QMargins whole(int(std::ceil(extent.left())), int(std::ceil(extent.top())), int(std::ceil(extent.right())),
        int(std::ceil(extent.bottom())));
    setGeometry(frame.toAlignedRect().marginsAdded(whole));
}

QRectF ChromeSurfaceView::surfaceFrame() const
{
    const QMarginsF extent = shadowExtent();
    const QMarginsF whole(std::ceil(extent.left()), std::ceil(extent.top()), std::ceil(extent.right()),
        std::ceil(extent.bottom()));
    return QRectF(geometry()).marginsRemoved(whole);
}

void ChromeSurfaceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = surfaceFrame().translated(-QPointF(pos()));
    std::visit([&](const auto& surface) { surface.paint(painter, frame); }, m_surface);
}

} // namespace plenix::uikit
