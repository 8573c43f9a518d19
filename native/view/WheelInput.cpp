#include "native/view/WheelInput.h"

namespace plenix::view {

WheelSequencer::WheelSequencer(
    platform::TimerService& timers, platform::Executor& executor, std::function<void(const WheelRecord&)> ended)
    : m_timers(timers)
    , m_executor(executor)
    , m_ended(std::move(ended))
{
}

WheelRecord WheelSequencer::take(const QWheelEvent& event, QPointF windowPosition)
{
    WheelRecord record;
    record.windowPosition = windowPosition;
    record.globalPosition = event.globalPosition();
    record.modifiers = event.modifiers();
    const QPoint pixels = event.pixelDelta();
    record.precise = !pixels.isNull();
    if (record.precise) {
        record.scrollingDeltaX = record.pointDeltaX = pixels.x();
        record.scrollingDeltaY = record.pointDeltaY = pixels.y();
    } else {
        // Qt counts a notch as 120 eighths of a degree.
        record.scrollingDeltaX = event.angleDelta().x() / 120.0;
        record.scrollingDeltaY = event.angleDelta().y() / 120.0;
        record.pointDeltaX = record.scrollingDeltaX * notchPoints;
        record.pointDeltaY = record.scrollingDeltaY * notchPoints;
    }
    switch (event.phase()) {
    case Qt::ScrollBegin:
        m_momentum = false;
        record.phase = phaseBegan;
        return record;
    case Qt::ScrollUpdate:
        record.phase = phaseChanged;
        return record;
    case Qt::ScrollMomentum:
        record.momentumPhase = m_momentum ? phaseChanged : phaseBegan;
        m_momentum = true;
        return record;
    case Qt::ScrollEnd:
        // The end of a momentum run ends its momentum; otherwise the touch ended.
        if (m_momentum)
            record.momentumPhase = phaseEnded;
        else
            record.phase = phaseEnded;
        m_momentum = false;
        return record;
    case Qt::NoScrollPhase:
        break;
    }
    if (!record.precise)
        return record;
    record.phase = m_running ? phaseChanged : phaseBegan;
    m_running = true;
    WheelRecord end = record;
    end.phase = phaseEnded;
    end.scrollingDeltaX = end.scrollingDeltaY = end.pointDeltaX = end.pointDeltaY = 0;
    end.derived = true;
    m_quiet = m_timers.after(quietInterval, m_executor, [this, alive = std::weak_ptr<bool>(m_alive), end] {
        if (alive.expired())
            return;
        m_running = false;
        if (m_ended)
            m_ended(end);
    });
    return record;
}

QEvent::Type pinchCancelEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

std::optional<MagnifyRecord> MagnifySequencer::cancel(QPointF windowPosition, QPointF globalPosition)
{
    if (!m_open)
        return std::nullopt;
    m_open = false;
    MagnifyRecord record;
    record.phase = phaseCancelled;
    record.windowPosition = windowPosition;
    record.globalPosition = globalPosition;
    return record;
}

std::optional<MagnifyRecord> MagnifySequencer::take(const QNativeGestureEvent& event, QPointF windowPosition)
{
    MagnifyRecord record;
    record.windowPosition = windowPosition;
    record.globalPosition = event.globalPosition();
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        m_open = true;
        record.phase = phaseBegan;
        return record;
    case Qt::EndNativeGesture:
        if (!m_open)
            return std::nullopt;
        m_open = false;
        record.phase = phaseEnded;
        return record;
    case Qt::ZoomNativeGesture:
        record.phase = m_open ? phaseChanged : phaseNone;
        record.magnification = event.value();
        return record;
    default:
        return std::nullopt;
    }
}

} // namespace plenix::view
