/*
 * Ticks from a precise timer that runs from construction on, handing each tick the steady clock's
 * time one frame ahead.
 */
#include "app/host/PickupCamera.h"

#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace plenix::host {

PickupDisplayLink::PickupDisplayLink(const QWidget* window, std::function<void(double target)> tick)
    : m_timer(new QTimer)
    , m_tick(std::move(tick))
{
    const QScreen* screen = window ? window->screen() : nullptr;
    const double rate = screen ? screen->refreshRate() : 0;
    // A missing screen or a rate below 1 Hz keeps the default of 1/60 second. The interval is in
    // whole milliseconds, 17 at 60 Hz and 8 at 120 Hz, while the target time adds the exact frame.
    if (std::isfinite(rate) && rate >= 1)
        m_frame = 1 / rate;
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(std::max(1, int(std::lround(m_frame * 1000))));
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        // The tick may end the pickup and with it this link.
        const auto tick = m_tick;
        if (tick)
            tick(now() + m_frame);
    });
    m_timer->start();
}

PickupDisplayLink::~PickupDisplayLink()
{
    m_timer->stop();
    QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
    m_timer->deleteLater();
}

void PickupDisplayLink::resume()
{
    if (!m_timer->isActive())
        m_timer->start();
}

double PickupDisplayLink::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace plenix::host
