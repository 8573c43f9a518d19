#pragma once

#include <cstdint>

namespace plenix::native {

// The lifecycle's deferred passes: at most one request service waits on the queue, and only the
// latest maintenance pass may re-post itself (an earlier pass's re-post is stale).
class LifecyclePasses {
public:
    // Whether a request service is to be posted now; none is until the posted one ran.
    bool postRequests()
    {
        if (m_requestsPosted)
            return false;
        m_requestsPosted = true;
        return true;
    }
    void requestsRan() { m_requestsPosted = false; }

    // A new maintenance pass, which every earlier one's re-post yields to.
    std::uint64_t beginMaintenance() { return ++m_maintenance; }
    bool latestMaintenance(std::uint64_t generation) const { return generation == m_maintenance; }
    std::uint64_t maintenanceGeneration() const { return m_maintenance; }

private:
    bool m_requestsPosted = false;
    std::uint64_t m_maintenance = 0;
};

} // namespace plenix::native
