#pragma once

#include "app/uikit/ViewEnvironment.h"

#include "platform/Executor.h"
#include "platform/Timers.h"

class QWidget;

namespace plenix::uikit {

// The continuous clock the kit's delays sleep on (the tooltip's 0.65 s and 6 s): timers and the
// executor their tasks run on. Views read it from the view environment, so a test sets a fake
// clock on its window and advances it instead of sleeping.
struct ChromeClock {
    platform::TimerService* timers = nullptr;
    platform::Executor* executor = nullptr;

    bool operator==(const ChromeClock&) const = default;

    // The steady clock, fired from the Qt event loop, with tasks on the main queue. Built on
    // first use, which must be on the GUI thread with the application object in place.
    static ChromeClock system();
};

struct ChromeClockKey {
    using Value = ChromeClock;
    static constexpr const char* name = "ChromeClockKey";
    static Value defaultValue() { return ChromeClock::system(); }
};

ChromeClock chromeClock(const QWidget* widget);
void setChromeClock(QWidget* widget, ChromeClock clock);

} // namespace plenix::uikit
