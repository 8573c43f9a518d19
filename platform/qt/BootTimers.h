#pragma once

#include "platform/Clock.h"
#include "platform/Timers.h"

namespace plenix::platform {

// Time that goes on while the computer sleeps (CLOCK_BOOTTIME), so a wait spans a suspend.
class BootClock final : public Clock {
public:
    Instant now() const override;
};

// The process's timers on the boot clock, fired from the Qt event loop; they live as long as
// the process does.
TimerService& bootTimers();

} // namespace plenix::platform
