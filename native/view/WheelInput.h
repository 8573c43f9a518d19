#pragma once

// Wheel and pinch events as the plenix view routes them. A wheel or pinch gesture is a
// sequence with phases; Qt on X11 sends wheels without phases and without momentum, so the
// sequencer derives them: a wheel that is no touchpad is discrete, in notches or parts of one
// (a high-resolution wheel), a run of precise events begins with its first event, changes with
// the next and ends once no event came for `quietInterval`. libinput touchpads on X11 give no
// pixel deltas either, only angle deltas in steps smaller than a notch, so a touchpad device is
// precise too, at an eighth of a point per unit of angle delta.

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QNativeGestureEvent>
#include <QPointF>
#include <QWheelEvent>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace plenix::view {

// Phase numbers of a gesture event.
enum GesturePhase : std::uint32_t {
    phaseNone = 0,
    phaseBegan = 1,
    phaseStationary = 2,
    phaseChanged = 4,
    phaseEnded = 8,
    phaseCancelled = 16,
    phaseMayBegin = 32,
};

struct WheelRecord {
    std::uint32_t phase = phaseNone;
    std::uint32_t momentumPhase = phaseNone;
    // Deltas of a touchpad or of a smooth wheel, in points; a notched wheel's are not.
    bool precise = false;
    // Points when precise, notches otherwise.
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    // Points on either device.
    double pointDeltaX = 0;
    double pointDeltaY = 0;
    // The top-level widget of the window the event came to, and the event's place in it. The
    // widget is only compared, never reached through.
    const QWidget* window = nullptr;
    QPointF windowPosition;
    QPointF globalPosition;
    Qt::KeyboardModifiers modifiers;
    // Made by the sequencer when a run of events went quiet.
    bool derived = false;

    bool gesture() const { return phase != phaseNone || momentumPhase != phaseNone; }
    bool starting() const { return !gesture() || phase == phaseMayBegin || phase == phaseBegan; }
};

// Points a notch of a wheel moves.
inline constexpr double notchPoints = 10;

class WheelSequencer {
public:
    static constexpr auto quietInterval = std::chrono::milliseconds(120);

    // `ended` receives the derived end of a run of unphased precise events.
    WheelSequencer(platform::TimerService& timers, platform::Executor& executor,
        std::function<void(const WheelRecord&)> ended);

    // `window` is the top-level widget the event came to, `windowPosition` the event's position
    // in it.
    WheelRecord take(const QWheelEvent& event, const QWidget* window, QPointF windowPosition);

private:
    platform::TimerService& m_timers;
    platform::Executor& m_executor;
    std::function<void(const WheelRecord&)> m_ended;
    platform::Timer m_quiet;
    bool m_running = false;
    bool m_momentum = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A magnify event: Qt's native zoom gestures, phased by their begin and end events.
struct MagnifyRecord {
    std::uint32_t phase = phaseNone;
    double magnification = 0;
    QPointF windowPosition;
    QPointF globalPosition;
};

// Qt's native gestures have no cancelled phase: this event, sent to the window before the
// gesture's end, cancels the pinch in progress, and the end that follows is dropped.
QEvent::Type pinchCancelEventType();

// Tracks whether a native gesture sequence is open, so zoom steps inside one are phased.
class MagnifySequencer {
public:
    // None for native gestures that are not magnification.
    std::optional<MagnifyRecord> take(const QNativeGestureEvent& event, QPointF windowPosition);
    // The cancel of the open sequence; none when no sequence is open.
    std::optional<MagnifyRecord> cancel(QPointF windowPosition, QPointF globalPosition);

private:
    bool m_open = false;
};

} // namespace plenix::view
