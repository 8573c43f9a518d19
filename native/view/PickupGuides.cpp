/*
 * Answers a carried pickup's questions by combining the scene's hit tests with the state of the
 * view and window. Nothing is stored between calls, so each answer reflects the host's callbacks
 * at that moment. A missing scene gives no path or frame 0.
 */
#include "native/view/PickupGuides.h"

namespace plenix::view {

std::optional<QPainterPath> PickupGuides::connector(std::uint64_t frame, std::uint64_t plenix, const Pointer& pointer,
    const QRectF& preview, bool landing) const
{
    const PlenixScene* scene = m_host.scene();
    if (!scene || !m_host.hostsEmbeddedPages() || m_host.closing() || m_host.focusFrame() != 0
        || m_host.plenixID() != plenix)
        return std::nullopt;
    // A card still carried is joined only while the user can reach the board under it.
    if (!landing && (m_host.overlayInput() || !m_host.windowFree() || !pointer.visible))
        return std::nullopt;
    const PlenixPickupConnector found = plenix_scene_pickup_connector(scene, frame, landing, pointer.point.x(),
        pointer.point.y(), preview.x(), preview.y(), preview.width(), preview.height(), m_host.arrowSize());
    // While the card is carried, the pointer must also lie over the view itself; a landing card
    // needs only a valid connector.
    if (!found.valid || (!landing && !pointer.overView))
        return std::nullopt;
    // The curve runs from p0 to p3 with p1 and p2 as control points. The arrow head is a separate
    // stroke from one wing through the tip p3 to the other wing.
    QPainterPath path(QPointF(found.p0.x, found.p0.y));
    path.cubicTo(QPointF(found.p1.x, found.p1.y), QPointF(found.p2.x, found.p2.y), QPointF(found.p3.x, found.p3.y));
    if (found.arrow) {
        path.moveTo(found.wing_a.x, found.wing_a.y);
        path.lineTo(found.p3.x, found.p3.y);
        path.lineTo(found.wing_b.x, found.wing_b.y);
    }
    return path;
}

std::uint64_t PickupGuides::pointedHeader(QPointF point) const
{
    const PlenixScene* scene = m_host.scene();
    const std::uint64_t pointed = m_host.pointedHeaderControl();
    if (!scene || pointed == 0)
        return 0;
    // The control reported as pointed counts only if the scene finds the same frame's header at
    // this point; otherwise the answer is 0.
    return plenix_scene_header_hover(scene, point.x(), point.y()) == pointed ? pointed : 0;
}

std::uint64_t PickupGuides::frameUnderPointer(const Pointer& pointer, bool images) const
{
    const PlenixScene* scene = m_host.scene();
    if (!scene || !pointer.visible)
        return 0;
    // Over the view the frame's body is tested, elsewhere its header.
    if (pointer.overView) {
        const std::uint64_t frame = plenix_scene_body_hit(scene, pointer.point.x(), pointer.point.y());
        if (frame == 0)
            return 0;
        // For images the frame needs a detached header; for anything else it must be a webpage.
        const bool kept = images ? plenix_scene_has_detached_header(scene, frame) : m_host.isWebpage(frame);
        return kept ? frame : 0;
    }
    const std::uint64_t frame = pointedHeader(pointer.point);
    // Over a header, images accept whichever frame is pointed, while other pickups still need a
    // webpage.
    return frame != 0 && (images || m_host.isWebpage(frame)) ? frame : 0;
}

} // namespace plenix::view
