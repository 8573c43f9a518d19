#pragma once

// The window's recent-tab switcher: one gesture at a time, the tenth of a second before its
// panel shows, and the tie to the window's live list of recent tabs, which it watches while a
// gesture runs. It decides nothing about keys, windows or panels: the window content turns
// events into calls and hands in how the panel shows and goes. Main thread only.

#include "app/commandbar/CommandBarLiveSource.h"
#include "app/library/observation/Observation.h"
#include "app/window/switcher/TabSwitcherGesture.h"

#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace plenix::window::switcher {

using VisitedTab = commandbar::VisitedTab;
using Gesture = TabSwitcherGesture<VisitedTab>;

class TabSwitcherSession {
public:
    // The clock of the deadlines, the delay's timer and the keyboard's state, handed in so that
    // tests run them by hand.
    struct Time {
        std::function<Deadline()> now;
        // Runs `task` once after `delay` on the main thread; the answer cancels it.
        std::function<std::function<void()>(std::chrono::nanoseconds delay, std::function<void()> task)> after;
        std::function<bool()> controlHeld;
        // The steady clock, a precise Qt timer and the keyboard's state as the window system tells it.
        static Time system();
    };
    static constexpr std::chrono::milliseconds panelDelay {100};

    explicit TabSwitcherSession(Time time = Time::system());
    ~TabSwitcherSession();
    TabSwitcherSession(const TabSwitcherSession&) = delete;
    TabSwitcherSession& operator=(const TabSwitcherSession&) = delete;

    // Observed: each change of the gesture is one notification.
    const library::Observable<Gesture>& gesture() const { return m_gesture; }
    // One observed in-place change of the gesture, as the panel's arrow keys make.
    void change(const std::function<void(Gesture&)>& change) { m_gesture.mutate(change); }
    const Time& time() const { return m_time; }

    // The window's live source, held weakly; the window content replaces it.
    std::shared_ptr<commandbar::CommandBarLiveSource> source() const { return m_source.lock(); }
    void setSource(const std::shared_ptr<commandbar::CommandBarLiveSource>& source) { m_source = source; }

    // A Ctrl+Tab press; true when the switcher took it (the key and its Tab key-up are then
    // swallowed). `time` is when the key arrived, on the same clock as Time::now.
    [[nodiscard]] bool press(TabSwitchDirection direction, const std::optional<library::FrameIdentity>& current,
        Deadline time, bool alreadyVisible, std::function<void()> dismiss, std::function<void()> show);
    // Ends any gesture; with the session's own live source, answers the highlighted tab of a
    // keyboard gesture as the source knows it now; with none, cancels.
    [[nodiscard]] std::optional<VisitedTab> finish(commandbar::CommandBarLiveSource* choosingFrom);
    // The one-step menu switch: begins a gesture as a press would and finishes it at once.
    [[nodiscard]] std::optional<VisitedTab> choose(TabSwitchDirection direction,
        const std::optional<library::FrameIdentity>& current, commandbar::CommandBarLiveSource* in);
    // Shows the panel without a held key; whether the gesture is now in preview mode.
    [[nodiscard]] bool preview(std::function<void()> dismiss);
    void select(const library::FrameIdentity& frame);

    // The panel's tray in the window's coordinates, written by the panel.
    QRectF trayBounds;

private:
    void observe(commandbar::CommandBarLiveSource& source, std::function<void()> dismiss);
    void cancelDelay();
    void delayWoke(int invocation, Deadline until, const std::function<void()>& show);

    Time m_time;
    library::Observable<Gesture> m_gesture;
    std::weak_ptr<commandbar::CommandBarLiveSource> m_source;
    std::function<void()> m_cancelDelay;
    // The delay and the source's callback hold the session through this, weakly.
    std::shared_ptr<TabSwitcherSession*> m_self = std::make_shared<TabSwitcherSession*>(this);
};

} // namespace plenix::window::switcher
