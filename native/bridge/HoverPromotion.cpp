/*
 * Promotes a frame once the pointer has rested on it long enough, using a repeated short timer
 * that checks the elapsed time.
 */
#include "native/bridge/HoverPromotion.h"

#include <chrono>

namespace plenix::native {

namespace {

constexpr auto hoverDelay = std::chrono::milliseconds(150);

} // namespace

void HoverPromotion::hovered(std::uint64_t frame, bool promotable)
{
    if (!promotable) {
        m_candidate = 0;
        return;
    }
    // Repeated hovers on the same frame keep the first time; another frame starts the wait afresh.
    if (frame != m_candidate) {
        m_candidate = frame;
        m_since = m_host.lifecycleNow();
    }
    schedule();
}

void HoverPromotion::schedule()
{
    if (m_scheduled || m_candidate == 0 || m_host.hoverSuspended())
        return;
    m_scheduled = true;
    // The weak lifetime stops a queued callback from touching a destroyed object.
    m_timer = m_host.timers().after(hoverDelay, m_host.mainQueue(), [this, alive = std::weak_ptr(m_lifetime)] {
        if (!alive.expired())
            waited();
    });
}

void HoverPromotion::waited()
{
    m_scheduled = false;
    // The candidate stays but no timer runs until schedule is called again.
    if (m_candidate == 0 || !m_host.hoverPromotionAllowed())
        return;
    const std::uint64_t now = m_host.lifecycleNow();
    if (now - m_since > settledMs) {
        m_host.promoteHoveredFrame(m_candidate, now);
        m_candidate = 0;
        m_host.hoverPromoted();
    } else {
        schedule();
    }
}

} // namespace plenix::native
