/*
 * Keeps a mouse press on a page back until a release, a drag or a timer decides what it was.
 * WebPress holds at most one pending press and reports the outcome through WebPressHost;
 * PlenixHostView's side of that follows below. Each outcome copies the press and clears it before
 * calling the host, so one press has one outcome. Time passes between the press and its outcome,
 * so the view checks the target again through targetForWebPress before it delivers anything.
 */
#include "native/view/WebPress.h"

#include "native/view/PlenixHostView.h"

#include <QApplication>

#include <cmath>

namespace plenix::view {
namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

void WebPress::arm(FrameBodyPress press, bool background, QPointF windowPoint, std::chrono::nanoseconds hold)
{
    // Clearing first cancels the earlier timer and raises the serial, so the number copied for the
    // new timer belongs to this press alone.
    clear();
    m_pending = std::move(press);
    m_background = background;
    m_pressWindowPoint = windowPoint;
    // Without a timer a background press can never become a hold; only route or clear ends it.
    if (m_background)
        return;
    const std::uint64_t serial = m_serial;
    // The callback captures this, so it tests the weak pointer first: once the WebPress is
    // destroyed, m_lifetime is gone and held is not called.
    std::weak_ptr<const int> alive = m_lifetime;
    m_timer = m_host.webPressTimers().after(hold, m_host.webPressQueue(), [this, alive, serial] {
        if (!alive.expired())
            held(serial);
    });
}

void WebPress::held(std::uint64_t serial)
{
    // A timer of a press since replaced does nothing.
    if (serial != m_serial || !m_pending)
        return;
    // A pointer 2 across and 2 down is about 2.83 away and still counts as resting. From 3 on the
    // hold is dropped, but the press stays pending so that route can still end it.
    if (distance(m_lastWindowPoint, m_pressWindowPoint) >= dragThreshold)
        return;
    // A copy, because clear empties m_pending. Clearing before the host call also lets the host
    // arm another press without losing it afterwards.
    const FrameBodyPress press = *m_pending;
    clear();
    m_host.webPressHeld(press);
}

void WebPress::clear()
{
    m_timer.cancel();
    // Raised on every clear, so a callback that still arrives after the cancel carries an old
    // serial and held ignores it.
    ++m_serial;
    m_pending.reset();
    m_background = false;
}

bool WebPress::route(const QMouseEvent& mouse)
{
    // Call only while pending() holds a press, since m_pending is read without a test. The event's
    // position must be in window coordinates, like the point given to arm.
    const QEvent::Type type = mouse.type();
    const bool leftDrag = type == QEvent::MouseMove && (mouse.buttons() & Qt::LeftButton) != 0;
    const double moved = distance(mouse.position(), m_pressWindowPoint);
    if (leftDrag) {
        if (moved >= dragThreshold) {
            const FrameBodyPress press = *m_pending;
            clear();
            m_host.webPressDragged(press, mouse);
        }
        // Small moves are used up too, so the page does not see movement for a press it has not
        // been given.
        return true;
    }
    const FrameBodyPress press = *m_pending;
    const bool background = m_background;
    clear();
    // Any other event, such as a second button going down, drops the held press and is reported as
    // unused.
    if (type != QEvent::MouseButtonRelease || mouse.button() != Qt::LeftButton)
        return false;
    if (background) {
        // Released in place, a background press is a click on the page; moved, it is nothing.
        if (moved < dragThreshold)
            m_host.webPressBackgroundClick(press, mouse);
        return true;
    }
    return m_host.webPressReleased(press, mouse);
}

void WebPress::countPress(std::uint64_t time, QPointF windowPoint, std::uint64_t interval, int distance)
{
    // Each press is measured against the one before, not the first: with an interval of 400,
    // presses at 1000, 1300 and 1600 in one place count 1, 2, 3. The time is unsigned, so one
    // earlier than the last wraps to a huge gap and normally starts again at 1. The count test
    // keeps the first press from matching the initial zeros.
    const bool again = m_clickCount > 0 && time - m_lastPressTime <= interval
        && (windowPoint - m_lastPressPoint).manhattanLength() <= distance;
    m_clickCount = again ? m_clickCount + 1 : 1;
    m_lastPressTime = time;
    m_lastPressPoint = windowPoint;
}

// The view's side of a held press.

bool PlenixHostView::backgroundPress(const QMouseEvent& event) const
{
    const Qt::KeyboardModifiers held = heldModifiers(event.modifiers());
    // The modifiers must equal Control or Alt exactly; both together do not make a background
    // press.
    return hostsEmbeddedPages() && m_travel.frame() == 0 && event.type() == QEvent::MouseButtonPress
        && event.button() == Qt::LeftButton && (held == Qt::ControlModifier || held == Qt::AltModifier)
        && overlayState() == 0 && QApplication::activeModalWidget() == nullptr;
}

void PlenixHostView::armWebPress(const QMouseEvent& event, std::uint64_t frame, QWidget* target)
{
    const std::uint64_t page = m_hits.displayedPage(frame);
    const NativePageState* record = m_pages != nullptr && page != 0 ? m_pages->record(page) : nullptr;
    if (record == nullptr)
        return;
    // Qt's event times are not on the view's clock: the hold is counted from the press's arrival.
    const auto hold = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(0.0, m_settings.pickupHoldDuration)));
    // The page and its viewport generation are stored with the press, so targetForWebPress can
    // refuse it if either has changed by the time it is decided.
    m_webPress.arm(FrameBodyPress {keptEvent(event), m_scenes->plenixID(), frame, page, record->viewportGeneration(),
                       target},
        backgroundPress(event), window()->mapFromGlobal(event.globalPosition()), hold);
}

platform::TimerService& PlenixHostView::webPressTimers() const
{
    return *m_services.timers;
}

platform::Executor& PlenixHostView::webPressQueue() const
{
    return *m_services.mainQueue;
}

void PlenixHostView::webPressHeld(const FrameBodyPress& press)
{
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) != 0)
        deliverWebPress(press, true);
}

QWidget* PlenixHostView::targetForWebPress(const FrameBodyPress& press) const
{
    // The m_pages test must stay ahead of the record lookup below, which uses the pointer.
    if (press.plenix != m_scenes->plenixID() || m_travel.frame() != 0 || m_lifecycle.closing() || m_pointer.handTool()
        || overlayState() != 0 || !windowIsKeyWithoutSheet() || m_pages == nullptr)
        return nullptr;
    const NativePageState* record = m_pages->record(press.page);
    if (record == nullptr || record->placedGeneration == 0 || record->viewportGeneration() != press.generation
        || m_hits.displayedPage(press.frame) != press.page)
        return nullptr;
    QWidget* target = press.embeddedTarget;
    if (target == nullptr || target->window() != window() || !m_hits.insidePresentationView(target, press.page))
        return nullptr;
    return target;
}

bool PlenixHostView::pageInputFocused() const
{
    return !m_focusOwner.plenix() && m_hits.responder() != nullptr;
}

void PlenixHostView::deliverWebPress(const FrameBodyPress& press, bool held)
{
    QWidget* target = targetForWebPress(press);
    if (target == nullptr)
        return;
    // Whatever now lies at the press must be the target itself.
    if (window()->childAt(window()->mapFromGlobal(press.event->globalPosition()).toPoint()) != target)
        return;
    const std::uint64_t current = m_pages->currentPage();
    // Worked out before the selection calls, so it describes the focus as the press found it.
    // Activation is skipped only when this page already had it.
    const bool activate = !(pageInputFocused() && current == press.page);
    pointerSelectFrame(press.frame);
    reportSelectionClick(press.frame, SelectionClick::replaces);
    if (activate && m_focus.activation)
        m_focus.activation(press.plenix, press.frame);
    // The activation callback can run arbitrary code, so the target is looked up again before the
    // press goes to it.
    target = targetForWebPress(press);
    if (target == nullptr)
        return;
    // The focus the press moves into the page is not the view leaving the page.
    const bool transferring =
        m_focusOwner.setTransferring(current == press.page && !m_focusOwner.plenix() && hasFocus());
    const bool alive = deliverMouse(target, *press.event, QEvent::MouseButtonPress);
    // Puts back the value that setTransferring returned, which keeps the mark limited to this
    // delivery.
    m_focusOwner.setTransferring(transferring);
    if (alive)
        m_webPress.setDeliveredTarget(target);
    if (!alive || !held)
        return;
    if (HeldPickupResponder* pickup = m_pages->heldPickup(target))
        pickup->tryHeldPickup(*press.event);
}

void PlenixHostView::webPressDragged(const FrameBodyPress& press, const QMouseEvent& move)
{
    if (targetForWebPress(press) == nullptr)
        return;
    m_pointer.beginMediaPointer(press.plenix);
    // Begins at the original press and then feeds in the current move, so the distance covered
    // while waiting is part of the drag.
    beginBodyPress(*press.event, plenixPoint(press.event->position()), press.frame, press.page, press.embeddedTarget);
    mouseDragged(*mouseEventFor(this, move, move.type()));
}

void PlenixHostView::webPressBackgroundClick(const FrameBodyPress& press, const QMouseEvent& release)
{
    if (QWidget* target = targetForWebPress(press);
        target != nullptr && deliverMouse(target, *press.event, QEvent::MouseButtonPress))
        deliverMouse(target, release, QEvent::MouseButtonRelease);
}

bool PlenixHostView::webPressReleased(const FrameBodyPress& press, const QMouseEvent& release)
{
    // Replayed to the page once its frame is chosen.
    if (targetForWebPress(press) == nullptr)
        return false;
    beginBodyPress(*press.event, plenixPoint(press.event->position()), press.frame, press.page, press.embeddedTarget);
    releaseBodyPress(*mouseEventFor(this, release, release.type()));
    return true;
}

} // namespace plenix::view
