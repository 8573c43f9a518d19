#pragma once

// The swipe between plenixes as the island's capsule takes it: an invisible view behind the
// capsule that, while it is in a window, is offered the window's scroll events first through
// the bridge's one chrome-scroll callback, recognises a two-finger horizontal swipe that starts
// over its rounded bounds and hands begin, move, end and cancel to its owner. The window's
// notifications (no longer key, a sheet, closing, a menu) and, through an application event
// filter, a left press or Escape in the window interrupt a swipe. Main thread only.

// Qt's headers come first: moc reads the standard library's concepts header wrongly unless
// Qt's own set-up is seen before it.
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "app/plenixes/island/PlenixSwipeInput.h"
#include "native/view/WheelInput.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace plenix::island {

// The window's bridge as the tracking uses it: one chrome-scroll callback at a time, which sees
// every scroll of the window before the plenix does and swallows it by answering true.
class ChromeScrollHost {
public:
    using Callback = std::function<bool(const view::WheelRecord& wheel)>;
    virtual ~ChromeScrollHost() = default;
    // Replaces the callback and answers its holder's token; 0 when the window's bridge is gone,
    // and then nothing is set.
    [[nodiscard]] virtual std::uint64_t setChromeScroll(Callback callback) = 0;
    // Clears the callback only while `holder` still holds it: a newer holder keeps its own.
    virtual void clearChromeScroll(std::uint64_t holder) = 0;
};

class PlenixSwipeTrackingView final : public QWidget {
    Q_OBJECT
public:
    using Action = PlenixSwipeInput::Action;
    using ActionHandler = std::function<void(const Action& action)>;

    // `host` is borrowed and outlives the view; none leaves the view inert. The view takes no
    // pointer input and has no size until its owner gives it the capsule's.
    PlenixSwipeTrackingView(ChromeScrollHost* host, bool enabled, ActionHandler action, QWidget* parent);
    ~PlenixSwipeTrackingView() override;

    // Whether a gesture may become a swipe; a gesture over the capsule is swallowed either way.
    void setSwipeEnabled(bool enabled) { m_enabled = enabled; }
    bool swipeEnabled() const { return m_enabled; }
    void setAction(ActionHandler action) { m_action = std::move(action); }
    // Removes every hook and forgets the gesture, reporting nothing.
    void detach();

    const PlenixSwipeInput& input() const { return m_input; }
    bool installed() const { return m_installed != 0; }
    ChromeScrollHost* chromeScrollHost() const { return m_host; }
    bool tracking() const { return m_tracking; }
    bool menuOpen() const { return m_menuOpen; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hooks go in while the view shows in a window and out when it stops.
    void moveToWindow();
    bool receive(const view::WheelRecord& wheel);
    PlenixSwipeInput::Scroll scroll(const view::WheelRecord& wheel) const;
    bool eligible() const;
    void interrupt();
    void report(const Action& action);
    bool ofThisWindow(QObject* receiver) const;

    ChromeScrollHost* m_host;
    bool m_enabled;
    ActionHandler m_action;
    PlenixSwipeInput m_input;
    std::vector<QMetaObject::Connection> m_notifications;
    bool m_monitoring = false;
    // The token of the callback it set; 0 while it holds none.
    std::uint64_t m_installed = 0;
    bool m_menuOpen = false;
    bool m_tracking = false;
};

// The owner's handle on its tracking view: it makes the view, hands it `enabled` and `action`
// at every update (the host stays the one it was made with), and detaches it when it goes.
class PlenixSwipeTracking {
public:
    PlenixSwipeTracking(ChromeScrollHost* host, bool enabled, PlenixSwipeTrackingView::ActionHandler action,
        QWidget* parent);
    ~PlenixSwipeTracking();
    PlenixSwipeTracking(const PlenixSwipeTracking&) = delete;
    PlenixSwipeTracking& operator=(const PlenixSwipeTracking&) = delete;

    void update(bool enabled, PlenixSwipeTrackingView::ActionHandler action);
    PlenixSwipeTrackingView* view() const { return m_view; }

private:
    // Guarded: the parent may take the view with it first.
    QPointer<PlenixSwipeTrackingView> m_view;
};

} // namespace plenix::island
