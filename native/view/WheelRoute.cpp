/*
 * Turns each wheel record into a pan, a zoom, a hold for a resuming page or nothing, and carries
 * it out through the host. `routeZoom` answers whether it took the record; `scroll` keeps its
 * choice in `m_recipient` when the host picks recipients and in `m_owner` otherwise. These numbers
 * and `m_zoom` outlive the event, so records must come in sequence order: a start chooses and the
 * later events follow.
 */
#include "native/view/WheelRoute.h"

#include "native/view/PointerInput.h"
#include "renderer/capi/plenix.h"

#include <algorithm>
#include <cmath>

namespace plenix::view {
namespace {

constexpr auto recipientRelease = std::chrono::milliseconds(100);
// A notch of 1.1 to the power −4, the widest step out.
constexpr double widestZoomOut = 0.6830134553650705;

} // namespace

WheelSequencer& WheelRoute::sequencer()
{
    // Built on demand, so that constructing the route calls nothing on its host.
    if (!m_sequencer)
        m_sequencer = std::make_unique<WheelSequencer>(m_host.wheelTimers(), m_host.wheelQueue(),
            [this](const WheelRecord& end) { m_host.wheelRunEnded(end); });
    return *m_sequencer;
}

void WheelRoute::scroll(const WheelRecord& wheel, QPointF point)
{
    if (m_host.wheelPicksRecipient()) {
        pickRecipient(wheel, point);
        return;
    }
    if (!wheel.gesture() || wheel.phase == phaseBegan)
        m_owner = 0;
    // A sequence whose start was missed gets its choice here, at the first event seen.
    if (m_owner == 0)
        m_owner = m_host.wheelPlenixFocus() ? 1 : 3;
    if (m_owner == 1)
        m_host.panWithWheel(panDelta(wheel), false);
    // A plain `phaseEnded` keeps the owner, so momentum that follows is panned or dropped as the
    // touch was.
    if (!wheel.gesture() || wheel.phase == phaseCancelled || wheel.momentumPhase == phaseEnded)
        m_owner = 0;
}

void WheelRoute::pickRecipient(const WheelRecord& wheel, QPointF point)
{
    // Every event takes a new number, which disarms a release still pending from an earlier end.
    const std::uint64_t serial = ++m_serial;
    const bool fresh = !wheel.gesture() || wheel.phase == phaseBegan || m_recipient == 0;
    const bool handTool = m_host.wheelHandTool();
    const std::optional<WheelRouteHost::CurrentPage> current = m_host.wheelCurrentPage();
    // While the current page resumes, its wheel waits with its keys.
    if (current && m_host.wheelPageWaiting()) {
        const std::uint64_t pageRecipient = current->page + 2;
        if (fresh && !handTool && m_host.wheelContentAt(point) == current->frame)
            m_recipient = pageRecipient;
        // Only the stored recipient counts here, so a sequence begun over the page stays with it
        // after the pointer leaves. If the hold is refused, the routing below goes on with `fresh`
        // as computed above.
        if (m_recipient == pageRecipient && m_host.holdWheel(wheel)) {
            finish(wheel, serial);
            return;
        }
    }
    std::uint64_t recipient = 0;
    if (fresh) {
        const std::uint64_t hit = m_host.wheelContentAt(point);
        // The zero test keeps a point without content, hit 0, from matching a frame of 0.
        const bool onCurrentPage = !m_host.wheelPlenixFocus() && current && hit != 0 && hit == current->frame
            && hit == m_host.wheelSelectedFrame();
        const bool plenixOnly = !onCurrentPage || handTool;
        const std::uint64_t candidate = plenixOnly ? 0 : m_host.wheelReadyPageAt(point);
        // On the current page while it cannot take the wheel: the gesture does nothing.
        recipient = !plenixOnly && candidate == 0 ? std::uint64_t(PlenixGestureRecipientNobody)
                                                  : plenix_gesture_recipient(m_recipient, candidate, plenixOnly, true);
    } else {
        recipient = plenix_gesture_recipient(m_recipient, 0, handTool, false);
    }
    m_recipient = recipient;
    if (recipient == PlenixGestureRecipientPlenix) {
        m_host.panWithWheel(panDelta(wheel), true);
    } else if (recipient >= PlenixGestureRecipientFirstPage) {
        // Only the view's own engine pages take wheels from it; app-made pages take theirs
        // from their own views.
        m_recipient = PlenixGestureRecipientNobody;
    }
    finish(wheel, serial);
}

void WheelRoute::finish(const WheelRecord& wheel, std::uint64_t serial)
{
    if (wheel.phase == phaseEnded && wheel.momentumPhase == phaseNone) {
        // A momentum run that follows within the delay keeps the recipient.
        std::weak_ptr<const int> alive = m_lifetime;
        m_release = m_host.wheelTimers().after(recipientRelease, m_host.wheelQueue(), [this, alive, serial] {
            // If the end was number 7, momentum within the delay makes `m_serial` 8 and the
            // recipient stays. The weak pointer covers a route already destroyed.
            if (!alive.expired() && m_serial == serial)
                m_recipient = 0;
        });
        return;
    }
    if (!wheel.gesture() || wheel.phase == phaseCancelled || wheel.momentumPhase == phaseEnded)
        m_recipient = 0;
}

QPointF WheelRoute::panDelta(const WheelRecord& wheel)
{
    double dx = wheel.scrollingDeltaX;
    double dy = wheel.scrollingDeltaY;
    if (!wheel.precise) {
        // The point delta counts only when its sign agrees: −1 notch with −30 points gives −30,
        // but with 0 or +30 points it gives −10.
        if (dx != 0)
            dx = (wheel.pointDeltaX > 0) == (dx > 0) && wheel.pointDeltaX != 0 ? wheel.pointDeltaX : notchPoints * dx;
        if (dy != 0)
            dy = (wheel.pointDeltaY > 0) == (dy > 0) && wheel.pointDeltaY != 0 ? wheel.pointDeltaY : notchPoints * dy;
    }
    return {dx, dy};
}

bool WheelRoute::routeZoom(const WheelRecord& wheel)
{
    const bool starting = wheel.starting();
    if (starting) {
        m_zoom = 0;
        if (heldModifiers(wheel.modifiers) != Qt::ControlModifier)
            return false;
    } else {
        // The sequence did not start as a zoom, so pressing Control midway does not make it one.
        if (m_zoom == 0)
            return false;
        if (wheel.momentumPhase != phaseNone || m_zoom == 2 || wheel.phase == phaseCancelled) {
            m_zoom = 2;
            return true;
        }
    }
    if (!m_host.wheelZoomAllowed()) {
        if (starting)
            return false;
        // Taken, not refused: a sequence that began as a zoom must not turn into a pan.
        m_zoom = 2;
        return true;
    }
    if (starting) {
        if (!m_host.wheelOverView(wheel.windowPosition))
            return false;
        // Claimed without setting `m_zoom`; the `phaseBegan` that follows is judged afresh.
        if (wheel.phase == phaseMayBegin)
            return true;
        m_recipient = 0;
        m_host.wheelZoomBegan();
        if (wheel.phase == phaseBegan)
            m_zoom = 1;
    } else if (wheel.phase == phaseEnded) {
        // The delta of the end itself still zooms below; only momentum after it is swallowed.
        m_zoom = 2;
    }
    double d = wheel.scrollingDeltaY;
    if (std::isfinite(d) && d != 0) {
        if (wheel.precise)
            d /= 20;
        // Twenty precise points count as one notch: 40 points give 1.1² = 1.21. Steps in are
        // capped at four notches, about 1.46.
        const double factor = d < -4 ? widestZoomOut : std::pow(1.1, std::min(d, 4.0));
        m_host.zoomWithWheel(wheel.windowPosition, factor);
    }
    return true;
}

void WheelRoute::endZoom()
{
    if (m_zoom == 1)
        m_zoom = 2;
}

void WheelRoute::cancel()
{
    endZoom();
    // Zero stays zero, so with nothing in progress the next event still chooses freely.
    if (m_recipient != 0)
        m_recipient = PlenixGestureRecipientNobody;
    if (m_owner != 0)
        m_owner = 3;
}

} // namespace plenix::view
