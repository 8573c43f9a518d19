#pragma once

// What a view makes for itself where its maker handed nothing: timers on the real clock,
// fired from the Qt event loop of the thread that asks first, and a render queue of its own.

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <memory>

class QObject;

namespace plenix::platform {
class SerialQueue;
}

namespace plenix::view {

class OwnServices {
public:
    OwnServices();
    ~OwnServices();
    OwnServices(const OwnServices&) = delete;
    OwnServices& operator=(const OwnServices&) = delete;

    // Made at the first call, on the thread whose event loop fires them.
    platform::TimerService& timers();
    // Made at the first call after the last end.
    platform::Executor& renderQueue();
    // Runs what the render queue still holds and ends it.
    void endRenderQueue();

private:
    platform::SteadyClock m_clock;
    std::unique_ptr<platform::TimerService> m_timers;
    std::unique_ptr<QObject> m_driver;
    std::unique_ptr<platform::SerialQueue> m_renderQueue;
};

} // namespace plenix::view
