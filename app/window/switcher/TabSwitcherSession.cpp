/*
 * Carries a recent-tab switch from the first Ctrl+Tab to the chosen tab. A press starts a gesture
 * on a snapshot of the source's candidates and arms a delay; the delay's wake, or a further press,
 * brings up the panel, and finish takes the highlighted tab and goes idle. Phase, snapshot and
 * index live in one observed gesture, so views follow its notifications. While a gesture from
 * press or preview runs, the source is asked to report on the snapshot's frames, and a report
 * either reconciles the gesture or dismisses the panel.
 */
#include "app/window/switcher/TabSwitcherSession.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace plenix::window::switcher {

TabSwitcherSession::Time TabSwitcherSession::Time::system()
{
    Time time;
    time.now = [] { return std::chrono::steady_clock::now(); };
    time.after = [](std::chrono::nanoseconds delay, std::function<void()> task) -> std::function<void()> {
        // A Qt timer may fire a little before its interval by the steady clock; it is re-armed
        // for what is left, so the task never runs before the delay has passed.
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        const auto due = std::chrono::steady_clock::now() + delay;
        const auto arm = [timer, due] {
            // Rounding up matters: 0.4 ms left becomes 1 ms, where truncation would give 0 and
            // wake the timer over and over before it is due.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            timer->start(int(std::max<std::int64_t>(0, left.count())));
        };
        QObject::connect(timer, &QTimer::timeout, timer, [timer, due, arm, task = std::move(task)] {
            if (std::chrono::steady_clock::now() < due) {
                arm();
                return;
            }
            // Deletion is left to the event loop, because the running lambda, with the task in it,
            // belongs to the timer's connection.
            timer->deleteLater();
            task();
        });
        arm();
        return [guarded = QPointer<QTimer>(timer)] {
            if (guarded) {
                guarded->stop();
                guarded->deleteLater();
            }
        };
    };
    time.controlHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); };
    return time;
}

TabSwitcherSession::TabSwitcherSession(Time time)
    : m_time(std::move(time))
{
}

TabSwitcherSession::~TabSwitcherSession()
{
    cancelDelay();
    // From here the weak pointers in the callbacks fail to lock, so a change the source reports
    // later does not reach a dead session.
    m_self.reset();
}

void TabSwitcherSession::cancelDelay()
{
    // The field is emptied before the call, so a canceller runs at most once.
    if (auto cancel = std::exchange(m_cancelDelay, nullptr))
        cancel();
}

bool TabSwitcherSession::press(TabSwitchDirection direction, const std::optional<library::FrameIdentity>& current,
    Deadline time, bool alreadyVisible, std::function<void()> dismiss, std::function<void()> show)
{
    const Gesture& now = m_gesture.peek();
    if (now.engaged()) {
        // A further press steps; the first one after the wait shows the panel at once.
        const bool wasWaiting = now.waiting();
        m_gesture.mutate([&](Gesture& g) { g.step(direction); });
        if (wasWaiting) {
            cancelDelay();
            if (show)
                show();
        }
        return true;
    }
    const auto source = m_source.lock();
    if (!source || now.previewing())
        return false;
    Gesture next = now;
    const std::optional<Deadline> waitUntil = alreadyVisible ? std::nullopt : std::optional(time + panelDelay);
    // The gesture begins on a copy: a refusal leaves the observed one as it was and sends no
    // notification.
    if (!next.begin(source->switcher().candidates().peek(), direction, current, waitUntil))
        return false;
    m_gesture.mutate([&](Gesture& g) { g = std::move(next); });
    // Comes after the mutation, since the frames to watch are read from the stored snapshot.
    observe(*source, std::move(dismiss));
    if (m_gesture.peek().browsing()) {
        if (show)
            show();
        return true;
    }
    cancelDelay();
    const Deadline until = std::get<SwitcherWaiting>(m_gesture.peek().phase).until;
    const int invocation = m_gesture.peek().invocation;
    // The wait counts from the key's arrival: a press handled 30 ms late waits 70 ms more, and one
    // handled 130 ms late waits zero.
    const auto delay = std::max<std::chrono::nanoseconds>(until - m_time.now(), std::chrono::nanoseconds::zero());
    m_cancelDelay = m_time.after(delay,
        [weak = std::weak_ptr<TabSwitcherSession*>(m_self), invocation, until, show = std::move(show)] {
        if (const auto self = weak.lock())
            (*self)->delayWoke(invocation, until, show);
    });
    return true;
}

void TabSwitcherSession::delayWoke(int invocation, Deadline until, const std::function<void()>& show)
{
    m_cancelDelay = nullptr;
    // With Ctrl already up no panel shows; the gesture stays waiting for finish or another press.
    if (!m_time.controlHeld || !m_time.controlHeld())
        return;
    const Gesture& now = m_gesture.peek();
    // A late wake for an older or finished gesture, or an early one by the clock, does nothing.
    if (now.invocation != invocation || !now.waiting() || m_time.now() < until)
        return;
    m_gesture.mutate([](Gesture& g) { g.phase = SwitcherBrowsing {}; });
    if (show)
        show();
}

// Reads the highlighted identity before going idle, then looks it up in the source, so the answer
// carries the tab's present data and not the snapshot's. A preview, or a source other than the
// session's own, ends with no choice.
std::optional<VisitedTab> TabSwitcherSession::finish(commandbar::CommandBarLiveSource* choosingFrom)
{
    cancelDelay();
    const Gesture& now = m_gesture.peek();
    if (now.idle())
        return std::nullopt;
    const auto own = m_source.lock();
    std::optional<library::FrameIdentity> choice;
    if (choosingFrom && choosingFrom == own.get() && now.engaged() && now.index < now.snapshot.size())
        choice = now.snapshot[now.index].id();
    m_gesture.mutate([](Gesture& g) { g.phase = SwitcherIdle {}; });
    std::optional<VisitedTab> chosen;
    if (choice)
        chosen = choosingFrom->switcher().member(*choice);
    if (own)
        own->observeSwitch({}, nullptr);
    return chosen;
}

std::optional<VisitedTab> TabSwitcherSession::choose(TabSwitchDirection direction,
    const std::optional<library::FrameIdentity>& current, commandbar::CommandBarLiveSource* in)
{
    const auto own = m_source.lock();
    if (!in || in != own.get() || !m_gesture.peek().idle())
        return std::nullopt;
    Gesture next = m_gesture.peek();
    // The present moment serves as the deadline, so the gesture starts out waiting, which finish
    // accepts as engaged; no timer or watch is set up.
    if (!next.begin(in->switcher().candidates().peek(), direction, current, m_time.now()))
        return std::nullopt;
    m_gesture.mutate([&](Gesture& g) { g = std::move(next); });
    return finish(in);
}

bool TabSwitcherSession::preview(std::function<void()> dismiss)
{
    const auto source = m_source.lock();
    if (!source || source->switcher().candidates().peek().empty())
        return false;
    if (m_gesture.peek().idle()) {
        m_gesture.mutate([&](Gesture& g) { g.preview(source->switcher().candidates().peek()); });
        observe(*source, std::move(dismiss));
    }
    // A preview already up is left as it is, with its first dismiss still in use; a waiting or
    // browsing gesture is not replaced and gives false.
    return m_gesture.peek().previewing();
}

void TabSwitcherSession::select(const library::FrameIdentity& frame)
{
    const Gesture& now = m_gesture.peek();
    if (!now.browsing() && !now.previewing())
        return;
    const auto found = std::find_if(now.snapshot.begin(), now.snapshot.end(),
        [&](const VisitedTab& tab) { return tab.id() == frame; });
    // An unknown frame, or the one already highlighted, causes no notification.
    if (found == now.snapshot.end() || std::size_t(found - now.snapshot.begin()) == now.index)
        return;
    m_gesture.mutate([&](Gesture& g) { g.select(frame); });
}

void TabSwitcherSession::observe(commandbar::CommandBarLiveSource& source, std::function<void()> dismiss)
{
    std::vector<library::FrameIdentity> frames;
    for (const VisitedTab& tab : m_gesture.peek().snapshot)
        frames.push_back(tab.id());
    // The source is held weakly too: it is handed this callback, and a shared pointer in it could
    // keep the source alive through itself.
    const std::weak_ptr<commandbar::CommandBarLiveSource> weakSource = source.weak_from_this();
    source.observeSwitch(frames,
        [weak = std::weak_ptr<TabSwitcherSession*>(m_self), weakSource, dismiss = std::move(dismiss)] {
        const auto self = weak.lock();
        const auto live = weakSource.lock();
        if (!self || !live)
            return;
        bool kept = false;
        (*self)->m_gesture.mutate([&](Gesture& g) {
            kept = g.reconcile([&](const library::FrameIdentity& frame) { return live->switcher().member(frame); });
        });
        if (!kept && dismiss)
            dismiss();
    });
}

} // namespace plenix::window::switcher
