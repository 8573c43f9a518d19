#include "platform/qt/BootTimers.h"

#include "platform/qt/QtTimerDriver.h"

#include <QCoreApplication>
#include <QTimer>

#include <ctime>

namespace plenix::platform {

Instant BootClock::now() const
{
    timespec time {};
    clock_gettime(CLOCK_BOOTTIME, &time);
    return Instant(std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
}

TimerService& bootTimers()
{
    static auto* clock = new BootClock;
    static auto* timers = new TimerService(*clock);
    static auto* driver = new QtTimerDriver(*timers, QCoreApplication::instance());
    // The driver's timer counts without the time asleep; a minute's look fires what came due meanwhile.
    static auto* afterSleep = [] {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] { timers->fireDue(); });
        timer->start(60'000);
        return timer;
    }();
    (void)driver;
    (void)afterSleep;
    return *timers;
}

} // namespace plenix::platform
