/*
 * Keeps the target chosen at the start of a wheel sequence: begin() records it, and routed()
 * forgets it at once or after a short wait, depending on the event's phases.
 */
#include "native/view/MediaWheel.h"

namespace plenix::view {

void MediaWheel::forget()
{
    m_frame = 0;
    m_view = nullptr;
}

void MediaWheel::begin(std::uint64_t frame, std::uint64_t plenix, bool toPlenix, QWidget* view)
{
    m_frame = frame;
    m_plenix = plenix;
    m_toPlenix = toPlenix;
    m_view = view;
}

void MediaWheel::routed(const WheelRecord& wheel, platform::TimerService& timers, platform::Executor& queue)
{
    if (!wheel.gesture() || wheel.phase == phaseCancelled || wheel.momentumPhase == phaseEnded) {
        forget();
    } else if (wheel.phase == phaseEnded && wheel.momentumPhase == phaseNone) {
        // A step() within the 100 ms changes the serial, and the timer then leaves the record
        // alone.
        const std::uint64_t serial = m_serial;
        std::weak_ptr<const int> alive = m_lifetime;
        m_release = timers.after(std::chrono::milliseconds(100), queue, [this, alive, serial] {
            if (!alive.expired() && m_serial == serial)
                forget();
        });
    }
}

} // namespace plenix::view
