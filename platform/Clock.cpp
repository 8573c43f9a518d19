/*
 * A clock that moves only when told, firing the timers of its attached services in deadline order
 * on the way. The lock guards just the list of services; the time itself is atomic.
 */
#include "platform/Clock.h"

#include "platform/Timers.h"

#include <algorithm>

namespace plenix::platform {

FakeClock::FakeClock()
    // An arbitrary start well away from zero, so nothing mistakes it for an unset instant.
    : m_now(std::chrono::duration_cast<Duration>(std::chrono::hours(1)).count())
{
}

Instant FakeClock::now() const
{
    return Instant(Duration(m_now.load()));
}

void FakeClock::advance(Duration by)
{
    // A negative step counts as zero, yet timers already due still fire.
    const Instant target = now() + std::max(by, Duration::zero());
    for (;;) {
        std::vector<TimerService*> timers;
        {
            // Copied each round and unlocked before firing, so a callback may attach or detach
            // services.
            std::lock_guard lock(m_mutex);
            timers = m_timers;
        }
        TimerService* earliest = nullptr;
        Instant deadline = target;
        for (auto* service : timers) {
            if (const auto next = service->nextDeadline(); next && *next <= deadline) {
                deadline = *next;
                earliest = service;
            }
        }
        if (earliest == nullptr)
            break;
        // Advancing 40 with timers at 30 and 50 fires the first at 30 and ends at 40. An overdue
        // deadline never moves time back.
        if (deadline > now())
            m_now.store(deadline.time_since_epoch().count());
        earliest->fireDue();
    }
    m_now.store(target.time_since_epoch().count());
}

void FakeClock::attach(TimerService& timers)
{
    std::lock_guard lock(m_mutex);
    m_timers.push_back(&timers);
}

void FakeClock::detach(TimerService& timers)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_timers, &timers);
}

} // namespace plenix::platform
