// The pickup guides of the view in its window's coordinates: the connector, the pointed header
// and the frame under the pointer.
#include "native/view/PlenixHostView.h"

#include <QApplication>
#include <QCursor>

namespace plenix::view {

namespace {

// The window's content at a point of the view: the view itself, or something of the app above it.
bool contentIsView(const QWidget& view, QPointF point)
{
    const QWidget* window = view.window();
    const QWidget* hit = window ? window->childAt(view.mapTo(window, point.toPoint())) : nullptr;
    return hit == &view;
}

} // namespace

std::optional<QPainterPath> PlenixHostView::pickupConnectorForFrame(std::uint64_t frame, std::uint64_t plenix,
    QPointF windowPoint, QRectF windowPreview, bool landing, const QWidget* inView) const
{
    if (!inView || inView->window() != window())
        return std::nullopt;
    const QPointF offset = mapFrom(window(), QPoint(0, 0));
    PickupGuides::Pointer pointer;
    pointer.point = windowPoint + offset;
    pointer.visible = QRectF(visibleRegion().boundingRect()).contains(pointer.point);
    pointer.overView = contentIsView(*this, pointer.point);
    auto path = m_pickupGuides->connector(frame, plenix, pointer, windowPreview.translated(offset), landing);
    // Both widgets are in one window: the path moves by the difference of their places in it.
    if (path)
        path->translate(QPointF(mapTo(window(), QPoint(0, 0)) - inView->mapTo(window(), QPoint(0, 0))));
    return path;
}

std::uint64_t PlenixHostView::pointedHeaderAtPlenixPoint(QPointF point) const
{
    return m_pickupGuides->pointedHeader(point);
}

std::uint64_t PlenixHostView::frameUnderPointerIncludingImages(bool images) const
{
    PickupGuides::Pointer pointer;
    pointer.point = mapFromGlobal(QCursor::pos());
    pointer.visible = QRectF(visibleRegion().boundingRect()).contains(pointer.point);
    if (pointer.visible) {
        const QWidget* window = this->window();
        const QWidget* hit = window ? window->childAt(mapTo(window, pointer.point.toPoint())) : nullptr;
        pointer.overView = hit == this || isAncestorOf(hit);
    }
    return m_pickupGuides->frameUnderPointer(pointer, images);
}

} // namespace plenix::view
