#pragma once

// The clock of one carried pickup: a precise timer at the screen's refresh rate whose ticks move
// the card and pan the board, paused while nothing moves and gone when the pickup ends.

#include <QTimer>

#include <functional>

class QWidget;

namespace plenix::host {

class PickupDisplayLink {
public:
    // `tick` hears the steady clock's seconds at the frame being drawn next.
    PickupDisplayLink(const QWidget* window, std::function<void(double target)> tick);
    ~PickupDisplayLink();
    PickupDisplayLink(const PickupDisplayLink&) = delete;
    PickupDisplayLink& operator=(const PickupDisplayLink&) = delete;
    void pause() { m_timer->stop(); }
    void resume();
    bool paused() const { return !m_timer->isActive(); }

    // Seconds of the steady clock, the pickup's media time.
    static double now();

private:
    // Deleted later: a tick may end the pickup that owns this link.
    QTimer* m_timer;
    double m_frame = 1.0 / 60;
    std::function<void(double)> m_tick;
};

} // namespace plenix::host
