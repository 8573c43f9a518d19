/*
 * Makes the timers and the render queue lazily, each at its first request, and takes them down
 * queue first, then driver, then timers.
 */
#include "native/view/OwnServices.h"

#include "platform/SerialQueue.h"
#include "platform/qt/QtTimerDriver.h"

namespace plenix::view {

OwnServices::OwnServices() = default;

OwnServices::~OwnServices()
{
    // The queue's last tasks may still use the timers.
    m_renderQueue.reset();
    m_driver.reset();
    m_timers.reset();
}

platform::TimerService& OwnServices::timers()
{
    // One test covers both objects: the driver is built on the service, so it is made after it and
    // destroyed before it.
    if (!m_timers) {
        m_timers = std::make_unique<platform::TimerService>(m_clock);
        m_driver = std::make_unique<platform::QtTimerDriver>(*m_timers);
    }
    return *m_timers;
}

platform::Executor& OwnServices::renderQueue()
{
    // Ending the queue leaves this pointer null, so the next call makes a new one; references
    // handed out earlier are dead by then.
    if (!m_renderQueue)
        m_renderQueue = std::make_unique<platform::SerialQueue>("local.plenix.render");
    return *m_renderQueue;
}

void OwnServices::endRenderQueue()
{
    m_renderQueue.reset();
}

} // namespace plenix::view
