#pragma once

// Records of the pointer input of a plenix view: a press held back on a frame body, the
// grip of a corner resize and the engine's button numbers.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace plenix::view {

// Button numbers as the engine counts them; bit sets of buttons use them as bit positions.
enum class PointerButton : std::int64_t { left = 0, middle = 1, right = 2 };

inline std::uint64_t buttonBit(PointerButton button)
{
    return std::uint64_t {1} << std::uint64_t(button);
}

// Nothing for the buttons the view does not route.
std::optional<PointerButton> pointerButton(Qt::MouseButton button);

// A click on a frame either replaces the selection or extends it (Shift held).
enum class SelectionClick { replaces, extends };

// A press on a frame body that the plenix holds until the gesture shows what it is. Copied by
// value: it keeps its event alive and its target weakly.
struct FrameBodyPress {
    std::shared_ptr<const QMouseEvent> event;
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
    std::uint64_t page = 0;
    // The viewport generation at the press of the page, or of the page the board draws there; 0
    // without a record.
    std::uint64_t generation = 0;
    // The widget inside the page that the press hit; none for presses on the plenix itself.
    QPointer<QWidget> embeddedTarget;
};

// A resize corner of a frame body: 1 top left, 2 top right, 3 bottom left, 4 bottom right,
// 0 none; frame 0 is no grip.
struct ResizeGrip {
    std::uint64_t frame = 0;
    std::uint32_t corner = 0;
    bool operator==(const ResizeGrip&) const = default;
};

// A copy of an event that outlives its delivery.
inline std::shared_ptr<const QMouseEvent> keptEvent(const QMouseEvent& event)
{
    return std::shared_ptr<const QMouseEvent>(event.clone());
}

inline std::shared_ptr<const QKeyEvent> keptKey(const QKeyEvent& event)
{
    return std::shared_ptr<const QKeyEvent>(event.clone());
}

// The held modifiers among Shift, Control, Alt and Meta.
Qt::KeyboardModifiers heldModifiers(Qt::KeyboardModifiers modifiers);

// A copy of `event` as `target` would receive it at the same place on screen.
std::unique_ptr<QMouseEvent> mouseEventFor(QWidget* target, const QMouseEvent& event, QEvent::Type type);

// Sends `event` to `target` as if it had arrived there; answers whether the target is still alive.
bool deliverMouse(QWidget* target, const QMouseEvent& event, QEvent::Type type);
// The same at `local`, a point of the target: for a target that is out of sight, whose place on
// the screen is not the event's.
bool deliverMouse(QWidget* target, const QMouseEvent& event, QEvent::Type type, QPointF local);

} // namespace plenix::view
