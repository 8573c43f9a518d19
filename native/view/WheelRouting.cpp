// Wheel, zoom and pinch: every sequence is routed once, at its start, and its later events
// follow that decision.
#include "native/view/PlenixHostView.h"

#include <QApplication>

#include <cmath>

namespace plenix::view {
namespace {

constexpr auto recipientRelease = std::chrono::milliseconds(100);
// A notch of 1.1 to the power −4, the widest step out.
constexpr double widestZoomOut = 0.6830134553650705;

} // namespace

void PlenixHostView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (m_closing)
        return;
    scrollWheel(wheelSequencer().take(*event, window(), mapTo(window(), event->position())));
}

WheelSequencer& PlenixHostView::wheelSequencer()
{
    if (!m_wheelSequencer)
        m_wheelSequencer = std::make_unique<WheelSequencer>(
            *m_services.timers, *m_services.mainQueue, [this](const WheelRecord& end) { derivedWheelEnd(end); });
    return *m_wheelSequencer;
}

void PlenixHostView::derivedWheelEnd(const WheelRecord& wheel)
{
    if (m_closing)
        return;
    // The end of a run goes where its events went.
    if (m_windowMonitor) {
        QWidget* hit = window()->childAt(wheel.windowPosition.toPoint());
        routeWindowWheel(hit != nullptr ? hit : window(), wheel, nullptr);
        return;
    }
    scrollWheel(wheel);
}

void PlenixHostView::scrollWheel(const WheelRecord& wheel)
{
    if (m_closing)
        return;
    interruptRelatedFocus();
    if (focusTravelInProgress())
        return;
    // In focus mode the page's own view takes its wheel.
    if (m_focusFrame != 0)
        return;
    const QPointF p = plenixPoint(mapFrom(window(), wheel.windowPosition));
    if (manualRoot()) {
        const std::uint64_t serial = ++m_wheelSerial;
        PlenixScene* scene = m_scenes->scene();
        std::uint64_t recipient = 0;
        const bool fresh = !wheel.gesture() || wheel.phase == phaseBegan || m_wheelRecipient == 0;
        // While the current page resumes, its wheel waits with its keys.
        const std::uint64_t current = currentPage();
        if (m_input.waiting() && current != 0 && m_pages->record(current) != nullptr) {
            const std::uint64_t pageRecipient = current + 2;
            if (fresh && !m_handTool) {
                const NativePageState* record = m_pages->record(current);
                if (plenix_scene_content_hit(scene, p.x(), p.y()) == record->frame)
                    m_wheelRecipient = pageRecipient;
            }
            if (m_wheelRecipient == pageRecipient && bufferInput({nullptr, wheel, nullptr})) {
                finishWheelSequence(wheel, serial);
                return;
            }
        }
        if (fresh) {
            const NativePageState* record = m_pages != nullptr && current != 0 ? m_pages->record(current) : nullptr;
            const std::uint64_t hit = plenix_scene_content_hit(scene, p.x(), p.y());
            const bool onCurrentPage = !m_plenixFocus && record != nullptr && hit != 0
                && hit == plenix_scene_status(scene).selected_frame && hit == record->frame;
            const bool plenixOnly = !onCurrentPage || m_handTool;
            const std::uint64_t candidate = plenixOnly ? 0 : readyPageAt(p, false);
            // On the current page while it cannot take the wheel: the gesture does nothing.
            recipient = !plenixOnly && candidate == 0
                ? std::uint64_t(PlenixGestureRecipientNobody)
                : plenix_gesture_recipient(m_wheelRecipient, candidate, plenixOnly, true);
        } else {
            recipient = plenix_gesture_recipient(m_wheelRecipient, 0, m_handTool, false);
        }
        m_wheelRecipient = recipient;
        if (recipient == PlenixGestureRecipientPlenix) {
            markTravel();
            panPlenixWithWheel(wheel);
        } else if (recipient >= PlenixGestureRecipientFirstPage) {
            // Only the view's own engine pages take wheels from it; app-made pages take theirs
            // from their own views.
            m_wheelRecipient = PlenixGestureRecipientNobody;
        }
        finishWheelSequence(wheel, serial);
        return;
    }
    if (!wheel.gesture() || wheel.phase == phaseBegan)
        m_wheelOwner = 0;
    if (m_wheelOwner == 0)
        m_wheelOwner = m_plenixFocus ? 1 : 3;
    if (m_wheelOwner == 1)
        panPlenixWithWheel(wheel);
    if (!wheel.gesture() || wheel.phase == phaseCancelled || wheel.momentumPhase == phaseEnded)
        m_wheelOwner = 0;
}

void PlenixHostView::finishWheelSequence(const WheelRecord& wheel, std::uint64_t serial)
{
    if (wheel.phase == phaseEnded && wheel.momentumPhase == phaseNone) {
        // A momentum run that follows within the delay keeps the recipient.
        QPointer<PlenixHostView> self(this);
        m_wheelRelease = m_services.timers->after(recipientRelease, *m_services.mainQueue, [self, serial] {
            if (self && self->m_wheelSerial == serial)
                self->m_wheelRecipient = 0;
        });
        return;
    }
    if (!wheel.gesture() || wheel.phase == phaseCancelled || wheel.momentumPhase == phaseEnded)
        m_wheelRecipient = 0;
}

void PlenixHostView::panPlenixWithWheel(const WheelRecord& wheel)
{
    double dx = wheel.scrollingDeltaX;
    double dy = wheel.scrollingDeltaY;
    // A notched wheel moves by its point delta, or by ten points a notch.
    if (!wheel.precise) {
        if (dx != 0)
            dx = (wheel.pointDeltaX > 0) == (dx > 0) && wheel.pointDeltaX != 0 ? wheel.pointDeltaX : 10 * dx;
        if (dy != 0)
            dy = (wheel.pointDeltaY > 0) == (dy > 0) && wheel.pointDeltaY != 0 ? wheel.pointDeltaY : 10 * dy;
    }
    pointerSceneInput(SceneInputKind::pan, {dx, dy}, 0, nullptr);
    scheduleScene();
}

void PlenixHostView::zoomPlenixWithEvent(QPointF windowPosition, double factor)
{
    markTravel();
    SceneInputEvent input;
    input.kind = SceneInputKind::zoom;
    const QPointF p = plenixPoint(mapFrom(window(), windowPosition));
    input.x = p.x();
    input.y = p.y();
    input.value = factor;
    sceneInput(input);
    scheduleScene();
}

bool PlenixHostView::routeWheelZoom(const WheelRecord& wheel)
{
    const bool starting = wheel.starting();
    if (starting) {
        m_wheelZoom = 0;
        if (heldModifiers(wheel.modifiers) != Qt::ControlModifier)
            return false;
    } else {
        if (m_wheelZoom == 0)
            return false;
        if (wheel.momentumPhase != phaseNone || m_wheelZoom == 2 || wheel.phase == phaseCancelled) {
            m_wheelZoom = 2;
            return true;
        }
    }
    const bool gate = m_focusFrame == 0 && !m_closing && m_scenes->scene() != nullptr && windowIsKeyWithoutSheet()
        && overlayState() == 0 && !m_plenixPointer && !m_chromeGesture && !m_resize.captured()
        && !m_webPress.pending() && QGuiApplication::mouseButtons() == Qt::NoButton;
    if (!gate || focusTravelInProgress()) {
        if (starting)
            return false;
        m_wheelZoom = 2;
        return true;
    }
    if (starting) {
        QWidget* hit = window()->childAt(wheel.windowPosition.toPoint());
        if (hit == nullptr)
            hit = window();
        if (hit != this && !isAncestorOf(hit))
            return false;
        if (wheel.phase == phaseMayBegin)
            return true;
        m_mediaWheel.forget();
        m_wheelRecipient = 0;
        m_spaceTap.reset();
        if (wheel.phase == phaseBegan)
            m_wheelZoom = 1;
    } else if (wheel.phase == phaseEnded) {
        m_wheelZoom = 2;
    }
    double d = wheel.scrollingDeltaY;
    if (std::isfinite(d) && d != 0) {
        interruptRelatedFocus();
        if (wheel.precise)
            d /= 20;
        const double factor = d < -4 ? widestZoomOut : std::pow(1.1, std::min(d, 4.0));
        zoomPlenixWithEvent(wheel.windowPosition, factor);
    }
    return true;
}

void PlenixHostView::magnify(const MagnifyRecord& pinch)
{
    interruptRelatedFocus();
    if (m_focusFrame != 0 || (pinch.phase != phaseNone && m_pinch.owner() == FocusPinchRoute::focusOwner))
        return;
    if (!m_settings.manualFrames && !m_plenixFocus)
        return;
    zoomPlenixWithEvent(pinch.windowPosition, std::exp(pinch.magnification));
}

bool PlenixHostView::inFocusMode() const { return m_focusFrame != 0; }

bool PlenixHostView::focusPinchFree() const
{
    return !m_closing && windowIsKeyWithoutSheet() && overlayState() == 0
        && QApplication::activePopupWidget() == nullptr && QGuiApplication::mouseButtons() == Qt::NoButton;
}

std::optional<FocusPinchHost::Start> PlenixHostView::focusPinchStart(const MagnifyRecord& pinch) const
{
    QWidget* hit = window()->childAt(pinch.windowPosition.toPoint());
    if (hit == nullptr)
        hit = window();
    if (hit != this && !isAncestorOf(hit))
        return std::nullopt;
    const std::uint64_t current = m_pages != nullptr ? m_pages->currentPage() : 0;
    const NativePageState* record = current != 0 ? m_pages->record(current) : nullptr;
    if (record == nullptr || record->frame != m_focusFrame)
        return std::nullopt;
    QWidget* presentation = m_pages->presentationView(current);
    if (presentation == nullptr || !insidePresentationView(hit, current))
        return std::nullopt;
    const QPointF point = presentation->mapFromGlobal(pinch.globalPosition);
    const QRegion shown = presentation->mask().isEmpty() ? QRegion(presentation->rect()) : presentation->mask();
    if (!shown.contains(point.toPoint()))
        return std::nullopt;
    return Start{current, point};
}

std::uint64_t PlenixHostView::focusPinchCurrentPage() const { return m_pages != nullptr ? m_pages->currentPage() : 0; }

bool PlenixHostView::focusPinchPageListed(std::uint64_t page) const { return m_pages->record(page) != nullptr; }

void PlenixHostView::setMediaFocusFrame(std::uint64_t frame)
{
    // Working inside a media frame is not a Space tap's quiet.
    if (frame != 0)
        m_spaceTap.reset();
    m_mediaFocusFrame = frame;
    updateSceneStatus();
}

} // namespace plenix::view
