#pragma once

// The view's life: made, started once, closed once. What runs only between the start and the
// close (the maintenance pace) is kept here and ends with the close. Main thread only.

#include "platform/Timers.h"

#include <utility>

namespace plenix::view {

class ViewLifecycle {
public:
    bool started() const { return m_started; }
    bool closing() const { return m_closing; }
    // Started and not yet closing.
    bool running() const { return m_started && !m_closing; }

    // True when this call started it; a closed view never starts.
    bool start()
    {
        if (m_started || m_closing)
            return false;
        m_started = true;
        return true;
    }
    // Kept until the close; a timer handed once the view closes is cancelled at once.
    void keepMaintenance(platform::Timer timer)
    {
        m_maintenance = std::move(timer);
        if (m_closing)
            m_maintenance.cancel();
    }
    // True when this call closed it; the maintenance stops.
    bool close()
    {
        if (std::exchange(m_closing, true))
            return false;
        m_maintenance.cancel();
        return true;
    }

private:
    bool m_started = false;
    bool m_closing = false;
    platform::Timer m_maintenance;
};

} // namespace plenix::view
