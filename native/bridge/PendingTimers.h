#pragma once

#include "platform/Timers.h"

#include <vector>

namespace plenix::native {

// One-shot timers kept alive until they fire; the fired ones are dropped as new ones come.
class PendingTimers {
public:
    void keep(platform::Timer timer)
    {
        std::erase_if(m_timers, [](const platform::Timer& kept) { return !kept.isActive(); });
        m_timers.push_back(std::move(timer));
    }

private:
    std::vector<platform::Timer> m_timers;
};

} // namespace plenix::native
