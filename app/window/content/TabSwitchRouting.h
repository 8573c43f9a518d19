#pragma once

// Which of the window's events reach the recent-tab switcher: Ctrl+Tab and Ctrl+Shift+Tab
// presses, their Tab key-ups, Escape, the release of Ctrl, and clicks around the switcher's
// tray. The switcher's own gesture (candidates, index, phases) is its session's.

#include "app/window/FrameMenuItems.h"
#include "app/window/WindowCommands.h"

#include <QPoint>

#include <cstdint>
#include <optional>

class QEvent;

namespace plenix::window::content {

// The switcher session and the window around it, as the routing asks them.
class TabSwitchTarget {
public:
    virtual ~TabSwitchTarget() = default;
    virtual SwitcherPhase phase() const = 0;
    // Whether the switcher may act now: enough recent tabs, a free key window, no composition.
    virtual bool tabShortcutAvailable() const = 0;
    virtual bool pageHasMarkedText() const = 0;
    // The panel shows the switcher's tray, and whether the point (window coordinates) is in it.
    virtual bool trayShown() const = 0;
    virtual bool trayContains(QPoint point) const = 0;
    virtual void dismissCommandBar() = 0;
    virtual void cancelTabActivation() = 0;
    // A press of the gesture; true when the switcher took it.
    virtual bool press(TabSwitchDirection direction, std::uint64_t timestamp) = 0;
    // Finishes the gesture, choosing from the recent tabs when `choosing`; activates what it chose
    // and answers whether something was chosen.
    virtual bool finish(bool choosing) = 0;
};

class TabSwitchRouting {
public:
    explicit TabSwitchRouting(TabSwitchTarget& session)
        : m_session(session)
    {
    }
    // True when the event was consumed by the tab switching.
    bool route(const QEvent& event);
    // The window stopped being key: no Tab key-up or mouse-up is owed any more.
    void reset()
    {
        m_ownsTabKeyUp = false;
        m_dismissingButton.reset();
    }

private:
    bool engaged() const;
    bool keyPress(const QEvent& event);

    TabSwitchTarget& m_session;
    bool m_ownsTabKeyUp = false;
    std::optional<int> m_dismissingButton;
};

} // namespace plenix::window::content
