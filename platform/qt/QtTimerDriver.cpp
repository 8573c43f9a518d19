/*
 * Drives a timer service from one single-shot QTimer. Each change of schedule wakes the driver,
 * which sets the QTimer to the earliest deadline; a timeout fires what is due and re-arms.
 * Wake-ups from other threads are queued to the driver's thread, because a QTimer may only be
 * started there.
 */
#include "platform/qt/QtTimerDriver.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <limits>

namespace plenix::platform {

QtTimerDriver::QtTimerDriver(TimerService& timers, QObject* parent)
    : QObject(parent)
    , m_timers(timers)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QtTimerDriver::fire);
    m_timers.setWakeUp([this] {
        if (QThread::currentThread() == thread()) {
            rearm();
            return;
        }
        // Several schedules from other threads need one re-arm.
        if (!m_rearmQueued.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                // Cleared before re-arming, so a schedule that arrives meanwhile queues another
                // pass.
                m_rearmQueued = false;
                rearm();
                },
                Qt::QueuedConnection);
        }
    });
    rearm();
}

QtTimerDriver::~QtTimerDriver()
{
    m_timers.setWakeUp(nullptr);
}

void QtTimerDriver::rearm()
{
    const auto next = m_timers.nextDeadline();
    if (!next) {
        m_timer.stop();
        return;
    }
    const auto remaining = *next - m_timers.clock().now();
    // Rounded up: a timer may fire a little late, never early.
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    if (milliseconds < 0)
        milliseconds = 0;
    // A wait past about 24.8 days is cut to the int limit; fire then re-arms for the rest.
    if (milliseconds > std::numeric_limits<int>::max())
        milliseconds = std::numeric_limits<int>::max();
    m_timer.start(static_cast<int>(milliseconds));
}

void QtTimerDriver::fire()
{
    m_timers.fireDue();
    rearm();
}

} // namespace plenix::platform
