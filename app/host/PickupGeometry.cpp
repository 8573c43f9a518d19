/*
 * Computes pickup rectangles and decides which pickup a pinch belongs to. The two rectangle
 * functions are pure and return none for input they cannot scale; PickupPinch keeps the owner
 * between the events of one pinch.
 */
#include "app/host/PickupGeometry.h"

#include <cmath>

namespace plenix::host {

std::optional<QRectF> pickupDropDestination(const PlenixSavedGeometry& geometry,
    const native::BrowserSavedCamera& camera, double hostHeight, double rim)
{
    const double scale = camera.scale;
    if (!(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    const double x = (geometry.x - camera.x) * scale;
    // The board counts y upwards from the host view's bottom edge; the widget counts it down.
    const double bottomUp = hostHeight - (geometry.height + geometry.y + pickupDropInset - camera.y) * scale;
    // The host height cancels out: with y 100, height 200, camera y 0, scale 0.5, rim 20 and host
    // height 600, bottomUp is 406, height 110 and the top 84, which is (100 + 88 - 20) * 0.5.
    const double height = (geometry.height + rim) * scale;
    return QRectF(x, hostHeight - bottomUp - height, geometry.width * scale, height);
}

std::optional<QRectF> normalizedLinkRect(QPointF offset, QSizeF size, QPointF pointer, const QRectF& bounds)
{
    if (!(bounds.width() > 0) || !(bounds.height() > 0))
        return std::nullopt;
    const QRectF link(offset.x() + pointer.x() - size.width() * 0.5, offset.y() + pointer.y() - size.height() * 0.5,
        size.width(), size.height());
    const QRectF inside = link.intersected(bounds);
    if (inside.isEmpty())
        return std::nullopt;
    return QRectF((inside.left() - bounds.left()) / bounds.width(), (inside.top() - bounds.top()) / bounds.height(),
        inside.width() / bounds.width(), inside.height() / bounds.height());
}

PickupPinch::Outcome PickupPinch::route(PinchPhase phase, double magnification, const PinchConditions& conditions)
{
    // An event without a phase is a whole pinch by itself: it claims an owner here and gives it up
    // below. A beginning that is refused leaves no owner, so the changes that follow it are not
    // consumed either.
    if (phase == PinchPhase::none || phase == PinchPhase::began) {
        m_owner.reset();
        if (!conditions.admitsMagnification || !conditions.windowFree || !conditions.overHostView)
            return {};
        m_owner = conditions.topTrackingID;
    }
    if (!m_owner)
        return {};
    Outcome outcome {.consumed = true};
    if (phase == PinchPhase::cancelled) {
        m_owner.reset();
        return outcome;
    }
    // A pickup that stopped being on top keeps its pinch, which no longer zooms.
    if (conditions.topTrackingID == *m_owner && conditions.windowFree && conditions.admitsMagnification
        && conditions.hasProjector && std::isfinite(magnification) && magnification != 0)
        outcome.zoom = magnification;
    if (phase == PinchPhase::none || phase == PinchPhase::ended)
        m_owner.reset();
    return outcome;
}

} // namespace plenix::host
