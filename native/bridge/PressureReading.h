#pragma once

#include "native/bridge/PagePressureLevel.h"

namespace plenix::native {

// The memory pressure this window last heard from its page budget; unknown until the first
// reading (a window joining a shared budget starts from the level its budget's owner heard).
class PressureReading {
public:
    // A new reading; true when the level changed.
    bool heard(PagePressureLevel level)
    {
        const bool changed = level != m_level;
        m_level = level;
        return changed;
    }

    PagePressureLevel level() const { return m_level; }
    bool normal() const { return m_level == PagePressureLevel::normal; }
    bool critical() const { return m_level == PagePressureLevel::critical; }
    // What the system itself reports as pressure (an unknown level is not).
    bool reported() const { return m_level == PagePressureLevel::warning || m_level == PagePressureLevel::critical; }

private:
    PagePressureLevel m_level = PagePressureLevel::unknown;
};

} // namespace plenix::native
