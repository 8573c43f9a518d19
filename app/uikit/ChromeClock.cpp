#include "app/uikit/ChromeClock.h"

#include "platform/qt/MainQueue.h"
#include "platform/qt/QtTimerDriver.h"

namespace plenix::uikit {

ChromeClock ChromeClock::system()
{
    // Never destroyed: timers may still be cancelled by widgets torn down at exit.
    static platform::SteadyClock* clock = new platform::SteadyClock;
    static platform::TimerService* timers = new platform::TimerService(*clock);
    static platform::QtTimerDriver* driver = new platform::QtTimerDriver(*timers);
    (void)driver;
    return ChromeClock {timers, &platform::MainQueue::executor()};
}

ChromeClock chromeClock(const QWidget* widget)
{
    return ViewEnvironment::value<ChromeClockKey>(widget);
}

void setChromeClock(QWidget* widget, ChromeClock clock)
{
    ViewEnvironment::setValue<ChromeClockKey>(widget, clock);
}

} // namespace plenix::uikit
