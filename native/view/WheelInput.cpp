/*
 * Turns Qt wheel and native gesture events into WheelRecord and MagnifyRecord values with a phase.
 * WheelSequencer settles the units of the deltas first and then the phase, remembering whether
 * momentum is running. Precise events without a phase from Qt get a made-up run: began, changed,
 * and an end sent by a timer. MagnifySequencer remembers only whether a pinch is open, which
 * decides how later zooms, ends and cancels are treated.
 */
#include "native/view/WheelInput.h"

#include <QPointingDevice>

namespace plenix::view {

WheelSequencer::WheelSequencer(platform::TimerService& timers, platform::Executor& executor,
    std::function<void(const WheelRecord&)> ended)
    : m_timers(timers)
    , m_executor(executor)
    , m_ended(std::move(ended))
{
}

namespace {

// Qt counts a notch as 120 eighths of a degree.
constexpr int notch = 120;

bool touchpad(const QWheelEvent& event)
{
    const QPointingDevice* device = event.pointingDevice();
    // An event without a device counts as a wheel, so its angles are read as notches.
    return device != nullptr && device->type() == QInputDevice::DeviceType::TouchPad;
}

} // namespace

WheelRecord WheelSequencer::take(const QWheelEvent& event, const QWidget* window, QPointF windowPosition)
{
    WheelRecord record;
    record.window = window;
    record.windowPosition = windowPosition;
    record.globalPosition = event.globalPosition();
    record.modifiers = event.modifiers();
    const QPoint pixels = event.pixelDelta();
    const QPoint angle = event.angleDelta();
    // A high-resolution wheel sends parts of a notch: they stay notches, only a touchpad's
    // angle deltas are points.
    record.precise = !pixels.isNull() || touchpad(event);
    if (!pixels.isNull()) {
        record.scrollingDeltaX = record.pointDeltaX = pixels.x();
        record.scrollingDeltaY = record.pointDeltaY = pixels.y();
    } else if (record.precise) {
        // Angles come in eighths of a degree, so 120 gives 15 points.
        record.scrollingDeltaX = record.pointDeltaX = angle.x() / 8.0;
        record.scrollingDeltaY = record.pointDeltaY = angle.y() / 8.0;
    } else {
        // Half a notch, 60, gives a scrolling delta of 0.5 and a point delta of half of
        // notchPoints.
        record.scrollingDeltaX = double(angle.x()) / notch;
        record.scrollingDeltaY = double(angle.y()) / notch;
        record.pointDeltaX = record.scrollingDeltaX * notchPoints;
        record.pointDeltaY = record.scrollingDeltaY * notchPoints;
    }
    switch (event.phase()) {
    case Qt::ScrollBegin:
        // Forgets a momentum run whose end never came, so the next momentum starts with phaseBegan
        // again.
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
    // Notched wheels without a phase leave here, with no run and no timer.
    if (!record.precise)
        return record;
    record.phase = m_running ? phaseChanged : phaseBegan;
    m_running = true;
    // The closing record is prepared now because the event will be gone when the timer fires. It
    // keeps the position and modifiers but has zero deltas, so it adds no scrolling.
    WheelRecord end = record;
    end.phase = phaseEnded;
    end.scrollingDeltaX = end.scrollingDeltaY = end.pointDeltaX = end.pointDeltaY = 0;
    end.derived = true;
    m_quiet = m_timers.after(quietInterval, m_executor, [this, alive = std::weak_ptr<bool>(m_alive), end] {
        if (alive.expired())
            return;
        // Reset before the callback, so an event taken from inside it begins a new run.
        m_running = false;
        if (m_ended)
            m_ended(end);
    });
    return record;
}

QEvent::Type pinchCancelEventType()
{
    // The static registers the type once, so every call returns the same number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

std::optional<MagnifyRecord> MagnifySequencer::cancel(QPointF windowPosition, QPointF globalPosition)
{
    // A second cancel in a row finds nothing open and gives no record.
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
        // After a cancel the gesture's own end may still arrive; it is dropped here, so a pinch
        // does not finish twice.
        if (!m_open)
            return std::nullopt;
        m_open = false;
        record.phase = phaseEnded;
        return record;
    case Qt::ZoomNativeGesture:
        // A zoom outside an open pinch still carries its magnification, but with phaseNone.
        record.phase = m_open ? phaseChanged : phaseNone;
        record.magnification = event.value();
        return record;
    default:
        return std::nullopt;
    }
}

} // namespace plenix::view
