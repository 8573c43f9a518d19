#pragma once

#include "platform/Timers.h"

#include <QObject>
#include <QTimer>

#include <atomic>

namespace plenix::platform {

// Fires a timer service on the real clock from the Qt event loop of the thread that creates
// the driver (the GUI thread), re-arming one precise QTimer for the earliest deadline.
class QtTimerDriver final : public QObject {
public:
    explicit QtTimerDriver(TimerService& timers, QObject* parent = nullptr);
    ~QtTimerDriver() override;

private:
    void rearm();
    void fire();

    TimerService& m_timers;
    QTimer m_timer;
    std::atomic<bool> m_rearmQueued = false;
};

} // namespace plenix::platform
