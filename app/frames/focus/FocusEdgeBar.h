#pragma once

// The window chrome that hides in focus mode and slides in only when wanted: an edge bar (the
// tab rail at the leading edge, the bookmarks dock at the bottom) is held open by the pointer
// at the edge, a menu opened while it shows, a control of it with the keyboard, a popover, or
// a focus request. `FocusEdgeBar` records what holds it; `FocusEdgeTracker` turns pointer
// positions at the edge into its pointer flag. Main thread only.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plenix::frames {

enum class FocusBarEdge { leading, bottom };

template <typename Value>
class FocusEdgeBar {
public:
    bool pointer() const { return m_pointer; }
    int menuDepth() const { return m_menuDepth; }
    const std::optional<Value>& requested() const { return m_requested; }
    const std::optional<Value>& keyboard() const { return m_keyboard; }
    const std::optional<Value>& accessibility() const { return m_accessibility; }
    const std::optional<Value>& popover() const { return m_popover; }

    // Each setter tells the observers only of a change.
    void setPointer(bool value) { assign(m_pointer, value); }
    void setMenuDepth(int value) { assign(m_menuDepth, value); }
    void setRequested(std::optional<Value> value) { assign(m_requested, std::move(value)); }
    void setKeyboard(std::optional<Value> value) { assign(m_keyboard, std::move(value)); }
    void setAccessibility(std::optional<Value> value) { assign(m_accessibility, std::move(value)); }
    void setPopover(std::optional<Value> value) { assign(m_popover, std::move(value)); }

    // A menu began tracking; it counts only while the bar shows in the key window.
    void menuBegan(bool counts)
    {
        if (counts)
            setMenuDepth(m_menuDepth + 1);
    }
    // Never below 0.
    void menuEnded() { setMenuDepth(std::max(m_menuDepth - 1, 0)); }

    bool held() const
    {
        return m_pointer || m_menuDepth > 0 || m_requested || m_keyboard || m_accessibility || m_popover;
    }
    void reset()
    {
        setPointer(false);
        setMenuDepth(0);
        setPopover(std::nullopt);
        releaseControlFocus();
    }
    void releaseControlFocus()
    {
        setRequested(std::nullopt);
        setKeyboard(std::nullopt);
        setAccessibility(std::nullopt);
    }
    // A control asks for focus once: the request is taken when it is the control's; a request
    // withdrawn meanwhile is not.
    bool takeRequest(const Value& control)
    {
        if (m_requested != control)
            return false;
        setRequested(std::nullopt);
        return true;
    }
    // Outside focus mode no control of the bar holds it by the keyboard.
    void controlFocused(const Value& control, bool focused, bool tracking)
    {
        if (focused && tracking)
            setKeyboard(control);
        else if (m_keyboard == control)
            setKeyboard(std::nullopt);
    }

    void observe(std::function<void()> changed) { m_observers.push_back(std::move(changed)); }

private:
    template <typename T>
    void assign(T& field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        for (const auto& observer : m_observers)
            observer();
    }

    bool m_pointer = false;
    int m_menuDepth = 0;
    std::optional<Value> m_requested;
    std::optional<Value> m_keyboard;
    std::optional<Value> m_accessibility;
    std::optional<Value> m_popover;
    std::vector<std::function<void()>> m_observers;
};

// Whether the bar is revealed: always on the plenix; in focus mode, when available, while
// dragging, a preview of it shows, or something holds it.
bool focusBarRevealed(bool onPlenix, bool available, bool dragging, bool previewHolds, bool held);

// The tracker's areas, in its own coordinates (origin top left): the bar's box on top, the
// passage below it, the 40-point trigger strip at the bar's edge.
struct FocusEdgeTrackerGeometry {
    QRectF bounds;
    QRectF barBounds;
    QRectF trigger;
    // Trigger, bar box (with a passage only), whole bounds.
    std::vector<QRectF> areas;
};
FocusEdgeTrackerGeometry focusEdgeTrackerGeometry(FocusBarEdge edge, QSizeF size, double passageBelow);

// The pointer's moves over the tracker as the areas' entered and exited events, each run
// through the pointer rule; the answer is the bar's new pointer flag.
class FocusEdgeTracker {
public:
    void setGeometry(FocusEdgeTrackerGeometry geometry);
    const FocusEdgeTrackerGeometry& geometry() const { return m_geometry; }
    // `point` in the tracker's coordinates; none: the pointer left the window.
    bool move(std::optional<QPointF> point, bool pointer, bool revealed);

private:
    FocusEdgeTrackerGeometry m_geometry;
    std::vector<bool> m_inside;
};

} // namespace plenix::frames
