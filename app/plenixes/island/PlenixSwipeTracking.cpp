/*
 * Feeds a window's scroll events to a swipe recogniser and passes the resulting actions to the
 * owner's handler. Showing the view installs the scroll callback, the window notifications and an
 * application event filter; hiding or destroying it takes them out through detach. Each scroll
 * goes through receive, which answers whether it is swallowed, while notifications, left presses
 * and Escape go through interrupt. m_tracking follows the reported actions and decides whether
 * Escape belongs to the swipe.
 */
#include "app/plenixes/island/PlenixSwipeTracking.h"

#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeDialog.h"
#include "app/uikit/WindowNotifications.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <utility>

namespace plenix::island {
namespace {

using Phase = PlenixSwipeInput::Phase;

// The first class that matches the event's phase.
Phase phaseClass(std::uint32_t phase)
{
    // The whole value has to equal one of the constants; any other value becomes none. A
    // stationary phase counts as changed, so resting fingers do not end the gesture here.
    switch (phase) {
    case view::phaseCancelled:
        return Phase::cancelled;
    case view::phaseEnded:
        return Phase::ended;
    case view::phaseBegan:
        return Phase::began;
    case view::phaseMayBegin:
        return Phase::mayBegin;
    case view::phaseChanged:
    case view::phaseStationary:
        return Phase::changed;
    default:
        return Phase::none;
    }
}

// The view is no element of its own: what it lies behind speaks for it.
QAccessibleInterface* trackingAccessibility(const QString& className, QObject* object)
{
    if (className == QLatin1String(PlenixSwipeTrackingView::staticMetaObject.className()))
        return uikit::hiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

PlenixSwipeTrackingView::PlenixSwipeTrackingView(ChromeScrollHost* host, bool enabled, ActionHandler action,
    QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_enabled(enabled)
    , m_action(std::move(action))
{
    uikit::installAccessibleFactory(trackingAccessibility);
    setObjectName(QStringLiteral("plenix.swipeTracking"));
    // Clicks reach the capsule the view lies behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
}

PlenixSwipeTrackingView::~PlenixSwipeTrackingView()
{
    // Needed although hiding also detaches: when QWidget's own destructor runs, this class's
    // event() is no longer called, and the hooks would stay behind.
    detach();
}

bool PlenixSwipeTrackingView::event(QEvent* event)
{
    if (event->type() == QEvent::Show)
        moveToWindow();
    else if (event->type() == QEvent::Hide)
        detach();
    return QWidget::event(event);
}

void PlenixSwipeTrackingView::moveToWindow()
{
    // Starting from a clean state keeps a repeated show from connecting the notifications twice.
    detach();
    if (!isVisible() || !window()->windowHandle() || !m_host)
        return;
    QPointer<PlenixSwipeTrackingView> self(this);
    // The guarded pointer makes a callback that outlives the view answer false, so the scroll
    // passes on.
    m_installed =
        m_host->setChromeScroll([self](const view::WheelRecord& wheel) { return self && self->receive(wheel); });
    if (m_installed == 0)
        return;
    if (uikit::WindowNotifications* notifications =
            uikit::ViewEnvironment::value<uikit::WindowNotificationsKey>(this)) {
        for (auto signal : {&uikit::WindowNotifications::didResignKey, &uikit::WindowNotifications::willBeginSheet,
                 &uikit::WindowNotifications::willClose})
            m_notifications.push_back(connect(notifications, signal, this, &PlenixSwipeTrackingView::interrupt));
        m_notifications.push_back(
            connect(notifications, &uikit::WindowNotifications::menuDidBeginTracking, this, [this] {
                // A menu of another window must not block this one, so only the active window
                // takes note. Until the menu ends, eligible() stays false.
                if (!window()->isActiveWindow())
                    return;
                m_menuOpen = true;
                interrupt();
            }));
        m_notifications.push_back(connect(notifications, &uikit::WindowNotifications::menuDidEndTracking, this,
            [this] { m_menuOpen = false; }));
    }
    // Input reaches the application's filters before any widget, and this one, installed last,
    // before the plenix's own.
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void PlenixSwipeTrackingView::detach()
{
    // The token is taken out before the host is called, so a nested detach() finds 0 and does not
    // clear twice. A nonzero token also implies that m_host is set.
    if (const std::uint64_t holder = std::exchange(m_installed, 0))
        m_host->clearChromeScroll(holder);
    if (m_monitoring) {
        m_monitoring = false;
        qApp->removeEventFilter(this);
    }
    for (const QMetaObject::Connection& connection : m_notifications)
        disconnect(connection);
    m_notifications.clear();
    m_input.reset();
    m_tracking = false;
    m_menuOpen = false;
}

// Consulted only for the `inside` test of a scroll; a false answer does not itself cancel a
// running swipe.
bool PlenixSwipeTrackingView::eligible() const
{
    const QWidget* shown = window();
    return shown->isActiveWindow() && !uikit::ChromeSheet::isAttached(shown)
        && QApplication::activeModalWidget() == nullptr && !m_menuOpen;
}

PlenixSwipeInput::Scroll PlenixSwipeTrackingView::scroll(const view::WheelRecord& wheel) const
{
    PlenixSwipeInput::Scroll scroll;
    scroll.phase = phaseClass(wheel.phase);
    scroll.momentum = wheel.momentumPhase != view::phaseNone;
    scroll.precise = wheel.precise;
    scroll.deltaX = wheel.scrollingDeltaX;
    scroll.deltaY = wheel.scrollingDeltaY;
    if (eligible()) {
        // The wheel position is in window coordinates and the region test wants the view's own.
        // When the view is not eligible, `inside` keeps its default.
        const QPointF at = mapFrom(window(), wheel.windowPosition);
        scroll.inside = PlenixSwipeInput::insideRegion(at.x(), at.y(), width(), height());
    }
    return scroll;
}

bool PlenixSwipeTrackingView::receive(const view::WheelRecord& wheel)
{
    if (!m_installed || wheel.window != window())
        return false;
    const PlenixSwipeInput::Scroll next = scroll(wheel);
    QPointer<PlenixSwipeTrackingView> self(this);
    // A new gesture can arrive while the old swipe is still open. The owner gets the cancel first,
    // so it never sees two begins without an ending between them.
    if (m_input.replacesSwipe(next)) {
        m_tracking = false;
        report(Action {Action::Kind::cancel});
        // The handler may have destroyed the view; no member may be touched after that.
        if (!self)
            return true;
    }
    const Action action = m_input.receive(next, m_enabled);
    switch (action.kind) {
    case Action::Kind::pass:
        return false;
    case Action::Kind::consume:
        return true;
    case Action::Kind::begin:
        m_tracking = true;
        break;
    case Action::Kind::end:
    case Action::Kind::cancel:
        m_tracking = false;
        break;
    case Action::Kind::move:
        break;
    }
    // m_tracking is already up to date here, because the handler may call back into the view or
    // delete it. After the report only a constant is returned.
    report(action);
    return true;
}

void PlenixSwipeTrackingView::interrupt()
{
    // Without a swipe to cancel the recogniser returns nothing and the owner hears nothing, so
    // repeated interruptions do no harm.
    if (const std::optional<Action> cancel = m_input.interrupt()) {
        m_tracking = false;
        report(*cancel);
    }
}

void PlenixSwipeTrackingView::report(const Action& action)
{
    // A copy: the owner's reaction may hand the view a new action while this one runs.
    const ActionHandler handler = m_action;
    if (handler)
        handler(action);
}

// An application filter sees events for both the native window and the widgets in it, so the two
// kinds of receiver are matched separately. Objects that are neither do not count.
bool PlenixSwipeTrackingView::ofThisWindow(QObject* receiver) const
{
    if (receiver == nullptr)
        return false;
    if (receiver->isWindowType())
        return receiver == window()->windowHandle();
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    return widget != nullptr && widget->window() == window();
}

bool PlenixSwipeTrackingView::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_monitoring)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Taken once, where the press enters the window; it goes on.
        if (watched->isWindowType() && ofThisWindow(watched)
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            interrupt();
        return false;
    case QEvent::ShortcutOverride:
        // Escape during a swipe is the swipe's: no shortcut of the window takes it first.
        if (m_tracking && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && ofThisWindow(watched)) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press, which the
            // next case then turns into a cancel.
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        // Handled at the native window, before a widget gets the key; returning true keeps Escape
        // from also closing something. Outside a swipe it passes untouched.
        if (m_tracking && watched->isWindowType() && ofThisWindow(watched)
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            interrupt();
            return true;
        }
        return false;
    default:
        return false;
    }
}

PlenixSwipeTracking::PlenixSwipeTracking(ChromeScrollHost* host, bool enabled,
    PlenixSwipeTrackingView::ActionHandler action, QWidget* parent)
    : m_view(new PlenixSwipeTrackingView(host, enabled, std::move(action), parent))
{
    // Behind everything else of its parent.
    m_view->lower();
    // Showing triggers the view's Show event, and that is what installs the hooks.
    m_view->show();
}

PlenixSwipeTracking::~PlenixSwipeTracking()
{
    if (m_view) {
        m_view->detach();
        delete m_view.data();
    }
}

void PlenixSwipeTracking::update(bool enabled, PlenixSwipeTrackingView::ActionHandler action)
{
    if (!m_view)
        return;
    // Both take effect in the middle of a gesture too: the next action goes to the new handler.
    m_view->setSwipeEnabled(enabled);
    m_view->setAction(std::move(action));
}

} // namespace plenix::island
