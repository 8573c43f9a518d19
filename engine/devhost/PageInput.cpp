/*
 * Translates Qt pointer input into the engine's terms: flag bits, button numbers and whole page
 * pixels. mapToPage is the shared geometry step, used by PagePointer for a view with a single
 * page. PagePointer also remembers which buttons the page saw go down, so presses and releases
 * stay paired. PlenixPointer serves several pages instead: it takes its mapping and sinks from
 * callbacks and remembers which page the pointer is over, so the old page gets a leave before the
 * new one gets a move.
 */
#include "engine/devhost/PageInput.h"

#include <cmath>

namespace plenix::engine::devhost {

PageInputSink::~PageInputSink() = default;

// Each condition adds its own bit. A left press with Shift held gives 2 + 16 = 18; at the release
// Qt no longer lists the button, so the flags are 2.
std::uint32_t engineModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, bool autoRepeat)
{
    using namespace engine_flag;
    std::uint32_t flags = 0;
    const auto set = [&](bool on, std::uint32_t flag) { flags |= on ? flag : 0; };
    set(modifiers & Qt::ShiftModifier, shift);
    set(modifiers & Qt::ControlModifier, control);
    set(modifiers & Qt::AltModifier, alt);
    set(modifiers & Qt::MetaModifier, command);
    set(modifiers & Qt::KeypadModifier, keyPad);
    set(buttons & Qt::LeftButton, leftButton);
    set(buttons & Qt::MiddleButton, middleButton);
    set(buttons & Qt::RightButton, rightButton);
    set(autoRepeat, repeat);
    return flags;
}

// Reads back only the keyboard bits, so 18 gives Shift alone; qtButtons takes the left button from
// the same value.
Qt::KeyboardModifiers qtModifiers(std::uint32_t flags)
{
    using namespace engine_flag;
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, flags & shift);
    modifiers.setFlag(Qt::ControlModifier, flags & control);
    modifiers.setFlag(Qt::AltModifier, flags & alt);
    modifiers.setFlag(Qt::MetaModifier, flags & command);
    modifiers.setFlag(Qt::KeypadModifier, flags & keyPad);
    return modifiers;
}

Qt::MouseButtons qtButtons(std::uint32_t flags)
{
    using namespace engine_flag;
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, flags & leftButton);
    buttons.setFlag(Qt::MiddleButton, flags & middleButton);
    buttons.setFlag(Qt::RightButton, flags & rightButton);
    return buttons;
}

std::optional<EngineButton> engineButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return EngineButton::left;
    case Qt::MiddleButton:
        return EngineButton::middle;
    case Qt::RightButton:
        return EngineButton::right;
    // Other buttons, such as back and forward, have no engine number, so PagePointer::click
    // reports them as not reaching the page.
    default:
        return std::nullopt;
    }
}

Qt::MouseButton qtButton(EngineButton button)
{
    switch (button) {
    case EngineButton::left:
        return Qt::LeftButton;
    case EngineButton::middle:
        return Qt::MiddleButton;
    case EngineButton::right:
        return Qt::RightButton;
    }
    // Reached only by a value outside the enumerators, which a cast from an integer can produce.
    return Qt::NoButton;
}

std::optional<PagePoint> mapToPage(const PageGeometry& geometry, QPointF point, bool allowOutside)
{
    // Both values are divisors below.
    if (geometry.scale <= 0 || geometry.backingScale <= 0)
        return std::nullopt;
    // The right and bottom edges are exclusive: in a view 800 wide, x = 799.5 is inside and 800 is
    // not.
    const bool inView = point.x() >= 0 && point.y() >= 0 && point.x() < geometry.viewSize.width()
        && point.y() < geometry.viewSize.height();
    double x = (point.x() - geometry.placement.x()) / geometry.scale;
    double y = (point.y() - geometry.placement.y()) / geometry.scale;
    const bool inPage = inView && x >= 0 && y >= 0 && x < geometry.pageSize.width() && y < geometry.pageSize.height();
    if (!inPage && !allowOutside)
        return std::nullopt;
    const QPointF popup = geometry.popupOrigin;
    // The popup's size is in device pixels: 400 by 200 at a backing scale of 2 covers 200 by 100
    // page pixels. A point outside the page is never taken as on the popup, so a drag beyond the
    // edge is not shifted.
    const bool onPopup = inPage && geometry.popupVisible && x >= popup.x() && y >= popup.y()
        && x < popup.x() + geometry.popupSize.width() / geometry.backingScale
        && y < popup.y() + geometry.popupSize.height() / geometry.backingScale;
    if (onPopup) {
        // Moves the point by the distance between the popup's shown and original origins. Shown at
        // (50, 100) but placed at (50, 300), a hit at (60, 110) becomes (60, 310).
        x += geometry.popupOriginalOrigin.x() - popup.x();
        y += geometry.popupOriginalOrigin.y() - popup.y();
    }
    // Rounds down, not toward zero: -0.5 becomes -1, where a plain cast would give 0 and put an
    // outside point on the page's first pixel.
    return PagePoint {QPoint(int(std::floor(x)), int(std::floor(y))), inPage};
}

PagePointer::PagePointer(std::function<PageGeometry()> geometry, PageInputSink& sink)
    : m_geometry(std::move(geometry))
    , m_sink(sink)
{
}

bool PagePointer::click(QPointF point, Qt::MouseButton button, bool up, int clickCount, Qt::KeyboardModifiers modifiers,
    Qt::MouseButtons buttons)
{
    const auto engine = engineButton(button);
    if (!engine)
        return false;
    // One bit per button: left is 1, middle 2, right 4.
    const std::uint64_t bit = std::uint64_t(1) << std::int64_t(*engine);
    // A release whose press the page never saw, such as one begun on the caption, is not sent.
    if (up && !(m_pressed & bit))
        return false;
    // A release maps beyond the page's edge, so the page that saw the press sees it end.
    const auto mapped = mapToPage(m_geometry(), point, up);
    if (!mapped)
        return false;
    // The state changes only once the point has mapped, so a press that missed the page is not
    // remembered. It is updated before the sink is called, so anyPressed() is already right if the
    // sink asks.
    if (up)
        m_pressed &= ~bit;
    else
        m_pressed |= bit;
    const EngineMouseEvent event {mapped->pixel.x(), mapped->pixel.y(), engineModifiers(modifiers, buttons)};
    m_sink.sendMouseClick(event, *engine, up, clickCount);
    return true;
}

// Points beyond the page are still sent, flagged as a leave, which lets a drag go on past the
// edge. With the page placed at y = 28, view point (10, 8) goes out as pixel (10, -20).
void PagePointer::move(QPointF point, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    const auto mapped = mapToPage(m_geometry(), point, true);
    if (!mapped)
        return;
    m_sink.sendMouseMove({mapped->pixel.x(), mapped->pixel.y(), engineModifiers(modifiers, buttons)}, !mapped->inside);
}

// Sends a leave even if the point still maps inside the page, because the view itself has lost the
// pointer.
void PagePointer::exited(QPointF point, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    const auto mapped = mapToPage(m_geometry(), point, true);
    if (mapped)
        m_sink.sendMouseMove({mapped->pixel.x(), mapped->pixel.y(), engineModifiers(modifiers, buttons)}, true);
}

// Wheel steps outside the page are dropped; the delta passes through unscaled.
void PagePointer::wheel(QPointF point, QPoint delta, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    const auto mapped = mapToPage(m_geometry(), point, false);
    if (mapped)
        m_sink.sendMouseWheel({mapped->pixel.x(), mapped->pixel.y(), engineModifiers(modifiers, buttons)}, delta.x(),
            delta.y());
}

void PagePointer::captureLost()
{
    m_pressed = 0;
    m_sink.sendCaptureLost();
}

PlenixPointer::PlenixPointer(Mapping mapping, SinkOf sinks)
    : m_mapping(std::move(mapping))
    , m_sinks(std::move(sinks))
{
}

// Page 0 means no page, and a page without a sink or a mapping is skipped, so callers need not
// check that the page still exists.
void PlenixPointer::sendMove(std::uint64_t pageID, QPointF point, std::uint32_t modifiers, bool leave)
{
    if (pageID == 0)
        return;
    auto* sink = m_sinks(pageID);
    const auto pixel = sink ? m_mapping(pageID, point) : std::nullopt;
    if (pixel)
        sink->sendMouseMove({pixel->x(), pixel->y(), modifiers}, leave);
}

void PlenixPointer::move(std::uint64_t pageID, QPointF point, std::uint32_t modifiers)
{
    // Going from page 3 to page 5, page 3 gets a leave at this point in its own pixels, then page
    // 5 gets the move. Going to 0 sends only the leave.
    if (pageID != m_pointerPageID) {
        sendMove(m_pointerPageID, point, modifiers, true);
        m_pointerPageID = pageID;
    }
    sendMove(pageID, point, modifiers, false);
}

void PlenixPointer::leave(QPointF point, std::uint32_t modifiers)
{
    sendMove(m_pointerPageID, point, modifiers, true);
    // Forgetting the page makes a repeated leave do nothing, and the next move starts afresh.
    m_pointerPageID = 0;
}

} // namespace plenix::engine::devhost
