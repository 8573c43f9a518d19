// Presses on live pages that the window's monitor holds back until they show what they are:
// a click for the page, a drag of the frame, or a hold that picks up what lies under them.
#include "native/view/PlenixHostView.h"

#include <QApplication>

#include <cmath>

namespace plenix::view {
namespace {

// A move shorter than this keeps a press a click.
constexpr double dragThreshold = 3;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

} // namespace

bool PlenixHostView::backgroundPress(const QMouseEvent& event) const
{
    const Qt::KeyboardModifiers held = heldModifiers(event.modifiers());
    return m_hostsEmbeddedPages && m_focusFrame == 0 && event.type() == QEvent::MouseButtonPress
        && event.button() == Qt::LeftButton && (held == Qt::ControlModifier || held == Qt::AltModifier)
        && overlayState() == 0 && QApplication::activeModalWidget() == nullptr;
}

void PlenixHostView::armWebPress(const QMouseEvent& event, std::uint64_t frame, QWidget* target)
{
    const std::uint64_t page = displayedPage(frame);
    const NativePageState* record = m_pages != nullptr && page != 0 ? m_pages->record(page) : nullptr;
    if (record == nullptr)
        return;
    clearPendingWebPress();
    m_pendingWebPress = FrameBodyPress{keptEvent(event), m_scenes->plenixID(), frame, page, record->viewportGeneration(), target};
    m_pendingBackgroundPress = backgroundPress(event);
    m_pressWindowPoint = window()->mapFromGlobal(event.globalPosition());
    // A background press waits for its release or drag.
    if (m_pendingBackgroundPress)
        return;
    // Qt's event times are not on the view's clock: the hold is counted from the press's arrival.
    const std::uint64_t serial = m_webPressSerial;
    QPointer<PlenixHostView> self(this);
    const auto hold = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(0.0, m_settings.pickupHoldDuration)));
    m_webPressTimer = m_services.timers->after(hold, *m_services.mainQueue, [self, serial] {
        if (self)
            self->webPressTimerFired(serial);
    });
}

void PlenixHostView::webPressTimerFired(std::uint64_t serial)
{
    // A timer of a press since replaced does nothing.
    if (serial != m_webPressSerial || !m_pendingWebPress)
        return;
    if (distance(m_lastWindowPoint, m_pressWindowPoint) >= dragThreshold)
        return;
    const FrameBodyPress press = *m_pendingWebPress;
    clearPendingWebPress();
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) != 0)
        deliverWebPress(press, true);
}

void PlenixHostView::clearPendingWebPress()
{
    m_webPressTimer.cancel();
    ++m_webPressSerial;
    m_pendingWebPress.reset();
    m_pendingBackgroundPress = false;
}

QWidget* PlenixHostView::targetForWebPress(const FrameBodyPress& press) const
{
    if (press.plenix != m_scenes->plenixID() || m_focusFrame != 0 || m_closing || m_handTool || overlayState() != 0
        || !windowIsKeyWithoutSheet() || m_pages == nullptr)
        return nullptr;
    const NativePageState* record = m_pages->record(press.page);
    if (record == nullptr || record->placedGeneration == 0 || record->viewportGeneration() != press.generation
        || displayedPage(press.frame) != press.page)
        return nullptr;
    QWidget* target = press.embeddedTarget;
    if (target == nullptr || target->window() != window() || !insidePresentationView(target, press.page))
        return nullptr;
    return target;
}

bool PlenixHostView::pageInputFocused() const
{
    return !m_plenixFocus && embeddedResponder() != nullptr;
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
    const bool activate = !(pageInputFocused() && current == press.page);
    pointerSelectFrame(press.frame);
    reportSelectionClick(press.frame, SelectionClick::replaces);
    if (activate && m_focus.activation)
        m_focus.activation(press.plenix, press.frame);
    target = targetForWebPress(press);
    if (target == nullptr)
        return;
    // The focus the press moves into the page is not the view leaving the page.
    const bool transferring = m_transferringEmbeddedFocus;
    m_transferringEmbeddedFocus = current == press.page && !m_plenixFocus && hasFocus();
    const bool alive = deliverMouse(target, *press.event, QEvent::MouseButtonPress);
    m_transferringEmbeddedFocus = transferring;
    if (alive)
        m_deliveredPressTarget = target;
    if (!alive || !held)
        return;
    if (HeldPickupResponder* pickup = m_pages->heldPickup(target))
        pickup->tryHeldPickup(*press.event);
}

bool PlenixHostView::routePendingWebPress(QMouseEvent* mouse)
{
    const QEvent::Type type = mouse->type();
    const bool leftDrag = type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) != 0;
    const double moved = distance(mouse->position(), m_pressWindowPoint);
    if (leftDrag) {
        if (moved >= dragThreshold) {
            // Past the threshold the press drags its frame instead.
            const FrameBodyPress press = *m_pendingWebPress;
            clearPendingWebPress();
            if (targetForWebPress(press) != nullptr) {
                m_mediaPointer = true;
                m_mediaPointerPlenix = press.plenix;
                m_monitoredPresses |= buttonBit(PointerButton::left);
                beginBodyPress(*press.event, plenixPoint(press.event->position()), press.frame, press.page,
                    press.embeddedTarget);
                mouseDragged(*mouseEventFor(this, *mouse, type));
            }
        }
        return true;
    }
    const FrameBodyPress press = *m_pendingWebPress;
    const bool background = m_pendingBackgroundPress;
    clearPendingWebPress();
    if (type != QEvent::MouseButtonRelease || mouse->button() != Qt::LeftButton)
        return false;
    if (background) {
        // Released in place, a background press is a click on the page; moved, it is nothing.
        if (moved < dragThreshold)
            if (QWidget* target = targetForWebPress(press); target != nullptr
                && deliverMouse(target, *press.event, QEvent::MouseButtonPress))
                deliverMouse(target, *mouse, QEvent::MouseButtonRelease);
        return true;
    }
    // Let go before the hold: a click, which goes as a frame's click does, replayed to the page
    // once its frame is chosen.
    if (targetForWebPress(press) == nullptr)
        return false;
    beginBodyPress(*press.event, plenixPoint(press.event->position()), press.frame, press.page, press.embeddedTarget);
    releaseBodyPress(*mouseEventFor(this, *mouse, type));
    return true;
}

} // namespace plenix::view
