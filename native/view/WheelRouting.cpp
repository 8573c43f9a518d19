// Wheel, zoom and pinch: every sequence is routed once, at its start, and its later events
// follow that decision.
#include "native/view/PlenixHostView.h"

#include <QApplication>

#include <cmath>

namespace plenix::view {

void PlenixHostView::wheelEvent(QWheelEvent* event)
{
    // Accepted even when dropped below, so Qt does not pass the event on to the parent widget.
    event->accept();
    if (m_lifecycle.closing())
        return;
    // The record carries window coordinates, which `scrollWheel` maps back into the view. The
    // sequencer may also keep the event's run open and report its end later through
    // `wheelRunEnded`.
    scrollWheel(m_wheels.sequencer().take(*event, window(), mapTo(window(), event->position())));
}

void PlenixHostView::wheelRunEnded(const WheelRecord& wheel)
{
    // The end comes from a timer, so closing may have started since the run's last event.
    if (m_lifecycle.closing())
        return;
    // The end of a run goes where its events went.
    if (m_windowMonitor) {
        // The target is looked up again from the recorded position. `childAt` gives null where no
        // child lies, and the window itself then stands in.
        QWidget* hit = window()->childAt(wheel.windowPosition.toPoint());
        routeWindowWheel(hit != nullptr ? hit : window(), wheel, nullptr);
        return;
    }
    scrollWheel(wheel);
}

void PlenixHostView::scrollWheel(const WheelRecord& wheel)
{
    if (m_lifecycle.closing())
        return;
    // The interruption comes before the travel check, which therefore sees the state it leaves
    // behind.
    interruptRelatedFocus();
    if (focusTravelInProgress())
        return;
    // In focus mode the page's own view takes its wheel.
    if (m_travel.frame() != 0)
        return;
    m_wheels.scroll(wheel, plenixPoint(mapFrom(window(), wheel.windowPosition)));
}

platform::TimerService& PlenixHostView::wheelTimers() const
{
    return *m_services.timers;
}

platform::Executor& PlenixHostView::wheelQueue() const
{
    return *m_services.mainQueue;
}

bool PlenixHostView::wheelPicksRecipient() const
{
    return manualRoot();
}

bool PlenixHostView::wheelPlenixFocus() const
{
    return m_focusOwner.plenix();
}

bool PlenixHostView::wheelHandTool() const
{
    return m_pointer.handTool();
}

std::optional<WheelRouteHost::CurrentPage> PlenixHostView::wheelCurrentPage() const
{
    const std::uint64_t current = currentPage();
    // None in three cases: no page store, no current page, or a current page the store has no
    // record of.
    const NativePageState* record = m_pages != nullptr && current != 0 ? m_pages->record(current) : nullptr;
    if (record == nullptr)
        return std::nullopt;
    return CurrentPage {current, record->frame};
}

bool PlenixHostView::wheelPageWaiting() const
{
    return m_input.waiting();
}

bool PlenixHostView::holdWheel(const WheelRecord& wheel)
{
    return bufferInput({nullptr, wheel, nullptr});
}

std::uint64_t PlenixHostView::wheelContentAt(QPointF point) const
{
    return plenix_scene_content_hit(m_scenes->scene(), point.x(), point.y());
}

std::uint64_t PlenixHostView::wheelSelectedFrame() const
{
    return plenix_scene_status(m_scenes->scene()).selected_frame;
}

std::uint64_t PlenixHostView::wheelReadyPageAt(QPointF point)
{
    return readyPageAt(point, false);
}

void PlenixHostView::panWithWheel(QPointF delta, bool travel)
{
    // Set only for pans of a picked recipient; a pan that merely follows the plenix focus passes
    // false.
    if (travel)
        markTravel();
    pointerSceneInput(SceneInputKind::pan, delta, 0, nullptr);
    scheduleScene();
}

bool PlenixHostView::wheelZoomAllowed()
{
    // A zoom needs a scene, a key window without a sheet, no overlay, no other pointer gesture or
    // resize under way and no mouse button down. `routeZoom` asks again on later events of a zoom,
    // so losing one of these midway ends the zooming.
    const bool gate = m_travel.frame() == 0 && !m_lifecycle.closing() && m_scenes->scene() != nullptr
        && windowIsKeyWithoutSheet() && overlayState() == 0 && !m_pointer.plenixPointer() && !m_pointer.chromeGesture()
        && !m_resize.captured() && !m_webPress.pending() && QGuiApplication::mouseButtons() == Qt::NoButton;
    // Asked last, and only when all the other conditions hold.
    return gate && !focusTravelInProgress();
}

bool PlenixHostView::wheelOverView(QPointF windowPoint) const
{
    QWidget* hit = window()->childAt(windowPoint.toPoint());
    if (hit == nullptr)
        hit = window();
    // Child widgets count as the view, so a wheel over a page embedded in it can still zoom.
    return hit == this || isAncestorOf(hit);
}

// Runs once per phased sequence, but for every event of an unphased wheel, since each of those
// starts anew.
void PlenixHostView::wheelZoomBegan()
{
    m_mediaWheel.forget();
    m_space.drop();
}

void PlenixHostView::zoomWithWheel(QPointF windowPoint, double factor)
{
    interruptRelatedFocus();
    zoomPlenixWithEvent(windowPoint, factor);
}

// Shared by wheel and pinch. The window point goes through view coordinates to plenix coordinates,
// and `factor` is a ratio: 1 leaves the scale, 1.1 is one notch in. Callers interrupt the related
// focus first.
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

void PlenixHostView::magnify(const MagnifyRecord& pinch)
{
    interruptRelatedFocus();
    // An unphased pinch skips the owner test and is stopped only by focus mode.
    if (m_travel.frame() != 0 || (pinch.phase != phaseNone && m_pinch.owner() == FocusPinchRoute::focusOwner))
        return;
    if (!m_settings.manualFrames && !m_focusOwner.plenix())
        return;
    // The exponential keeps the factor positive and lets steps add up: +0.1 gives about 1.105, and
    // −0.1 after it returns to exactly the starting scale in principle. A magnification of 0 gives
    // 1.
    zoomPlenixWithEvent(pinch.windowPosition, std::exp(pinch.magnification));
}

bool PlenixHostView::inFocusMode() const
{
    return m_travel.frame() != 0;
}

bool PlenixHostView::focusPinchFree() const
{
    return !m_lifecycle.closing() && windowIsKeyWithoutSheet() && overlayState() == 0
        && QApplication::activePopupWidget() == nullptr && QGuiApplication::mouseButtons() == Qt::NoButton;
}

// A start needs three things to agree: the pointer is over this view, the current page's frame is
// the one in focus, and the pointer lies in the visible part of that page's presentation view. The
// answer holds the page and the point in presentation coordinates.
std::optional<FocusPinchHost::Start> PlenixHostView::focusPinchStart(const MagnifyRecord& pinch) const
{
    QWidget* hit = window()->childAt(pinch.windowPosition.toPoint());
    if (hit == nullptr)
        hit = window();
    if (hit != this && !isAncestorOf(hit))
        return std::nullopt;
    const std::uint64_t current = m_pages != nullptr ? m_pages->currentPage() : 0;
    const NativePageState* record = current != 0 ? m_pages->record(current) : nullptr;
    if (record == nullptr || record->frame != m_travel.frame())
        return std::nullopt;
    QWidget* presentation = m_pages->presentationView(current);
    if (presentation == nullptr || !m_hits.insidePresentationView(hit, current))
        return std::nullopt;
    const QPointF point = presentation->mapFromGlobal(pinch.globalPosition);
    // In Qt an empty mask means no mask, so the whole rectangle counts; testing the empty region
    // itself would refuse every point.
    const QRegion shown = presentation->mask().isEmpty() ? QRegion(presentation->rect()) : presentation->mask();
    if (!shown.contains(point.toPoint()))
        return std::nullopt;
    return Start {current, point};
}

std::uint64_t PlenixHostView::focusPinchCurrentPage() const
{
    return m_pages != nullptr ? m_pages->currentPage() : 0;
}

bool PlenixHostView::focusPinchPageListed(std::uint64_t page) const
{
    return m_pages->record(page) != nullptr;
}

void PlenixHostView::setMediaFocusFrame(std::uint64_t frame)
{
    // Working inside a media frame is not a Space tap's quiet.
    if (frame != 0)
        m_space.drop();
    m_focusOwner.setMediaFrame(frame);
    // Comes after the new frame is stored, so the status is worked out from it; frame 0 takes this
    // path too.
    updateSceneStatus();
}

} // namespace plenix::view
