/*
 * Turns the state of the scene into frames, status and callbacks. A change calls scheduleScene,
 * which brings the placement and the status text up to date at once and leaves the drawing to
 * m_publication; when that is due, publishScene advances the motions, submits the scene and
 * reports zoom, headers and counters. With a focused frame it submits only that frame and stops
 * early. Placement, submission and input share one scene and one configuration, so the placement
 * is refreshed before each submission.
 */
#include "native/view/PlenixHostView.h"

#include <QAccessible>

#include <algorithm>

namespace plenix::view {
namespace {

// Handed to travelFor at each publication in which the tab fit still moves, so the span is renewed
// until the fit comes to rest.
constexpr std::chrono::milliseconds tabFitTravel {150};
// The most selected frames offered to accessibility in one update; a larger selection is cut here.
constexpr std::uint32_t accessibleSelectionCapacity = 1000;

// The scene's motion calls take time as a double in seconds, so 1500 ms is passed as 1.5.
double seconds(platform::Instant instant)
{
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

} // namespace

std::uint64_t PlenixHostView::nowNanoseconds() const
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(m_services.timers->clock().now().time_since_epoch())
            .count());
}

// The two updates read the scene without a test of their own, so they must stay behind this check.
// They run at once, while the publication may wait.
void PlenixHostView::scheduleScene()
{
    if (m_scenes->scene() == nullptr || m_lifecycle.closing())
        return;
    updatePlacement();
    updateSceneStatus();
    scheduleScenePublication();
}

std::chrono::nanoseconds PlenixHostView::sceneDelay() const
{
    return m_publication.delay();
}

void PlenixHostView::scheduleScenePublication()
{
    m_publication.schedule();
}

platform::TimerService& PlenixHostView::publicationTimers() const
{
    return *m_services.timers;
}

platform::Executor& PlenixHostView::publicationQueue() const
{
    return *m_services.mainQueue;
}

std::chrono::nanoseconds PlenixHostView::publicationTestDelay() const
{
    return m_settings.testSceneRenderDelay;
}

// Tells the publication whether this view hosts embedded pages, whose pace it then has to keep.
bool PlenixHostView::publicationPacesPages() const
{
    return hostsEmbeddedPages();
}

void PlenixHostView::publicationDue()
{
    publishScene();
}

// One publication from start to end. The motions advance before the placement is read, so the
// camera they leave behind is the one submitted.
void PlenixHostView::publishScene()
{
    // Before the checks, so the publication learns that its due time was used even when nothing is
    // submitted.
    m_publication.publishing();
    PlenixScene* scene = m_scenes->scene();
    if (scene == nullptr || !hasRenderer() || m_lifecycle.closing())
        return;
    // One instant for both motions, so they are advanced to the same moment.
    const platform::Instant now = m_publication.stamp();
    // Taken before the motions advance, because the test for an empty scene below needs the
    // revision from before them.
    const PlenixSceneStatus first = plenix_scene_status(scene);

    // Focus mode settles branch motion at once.
    const std::uint32_t motion = plenix_scene_advance_branch_motion(scene, m_travel.frame() != 0, seconds(now));
    bool tabFitMoving = false;
    // In focus mode the fit is not advanced at all: the frame test comes first and stops the call.
    if (m_travel.frame() == 0 && plenix_scene_advance_tab_fit(scene, seconds(now))) {
        m_publication.travelFor(tabFitTravel);
        tabFitMoving = true;
    }
    // In an empty scene the steps above may raise the revision with no header to show for it. If
    // revision 7 was published and it is now 8, noting 8 keeps the headers from going out again
    // for nothing.
    if (first.frames == 0 && m_publication.anchorsAt(first.revision))
        m_publication.anchorsPublished(plenix_scene_status(scene).revision);

    updatePlacement();
    const std::uint64_t start = nowNanoseconds();
    PlenixConfiguration& configuration = m_geometry.configuration();

    // The focused page covers the board, so the headers, zoom and counters below are skipped, and
    // no further publication is asked for here.
    if (m_travel.frame() != 0) {
        m_services.renderer->focusSubmit(scene, m_travel.frame(), m_live->table().pageID(), configuration);
        requestRender();
        return;
    }

    const bool connectorsChanged = plenix_scene_prepare_connectors(scene);
    // submitted keeps the new status and gives back the one before it; the comparison below needs
    // both.
    const PlenixSceneStatus old = m_publication.submitted(m_services.renderer->submitScene(scene, configuration));
    const PlenixSceneStatus& status = m_publication.status();
    m_cameraRest.published(tabFitMoving, {m_scenes->plenixID(), status.revision},
        {status.camera_x, status.camera_y, status.camera_scale});

    const bool manualRoot = m_settings.root && m_settings.manualFrames;
    // The callback learns only whether exactly one frame is selected, so going from 2 to 3 stays
    // silent, while 1 to 2 is reported.
    if (manualRoot && m_callbacks.plenixZoomChanged
        && (old.camera_scale != status.camera_scale || old.has_content != status.has_content
            || old.has_selection != status.has_selection || (old.selected == 1) != (status.selected == 1)))
        m_callbacks.plenixZoomChanged(status.camera_scale, status.has_content, status.has_selection,
            status.selected == 1);

    updateSelectedAccessibility();

    const bool branchMoving = presentBranchMotion(motion);

    if (manualRoot && m_callbacks.anchorsChanged
        && (m_headers.priorityChanged() || !m_publication.anchorsAt(status.revision))) {
        // The ended step counts as settled although branchMoving is still true, so the visible
        // content is reported with the branch's final places.
        publishHeaders(status, branchMoving && motion != PlenixBranchMotionEnded);
        m_operations->headersPublished();
    }

    recordScenePreparation(status, start, nowNanoseconds());
    requestRender();
    // Keeps the motion going: each publication asks for the next while something moves, and the
    // chain ends by itself at rest.
    if (connectorsChanged || tabFitMoving || motion == PlenixBranchMotionRunning)
        scheduleScenePublication();
}

// Moves a presented branch along by one stage per publication: running marks the wait as
// submitted, ended marks the landing, and the next publication without motion finishes it. So the
// landing gets a frame of its own before the presentation ends.
bool PlenixHostView::presentBranchMotion(std::uint32_t motion)
{
    // What the display shows of a branch the tidy requests present.
    const bool branchMoving = motion == PlenixBranchMotionRunning || m_tidy->presentingBranch();
    if (m_tidy->presentingBranch()) {
        if (motion == PlenixBranchMotionRunning)
            m_tidy->setBranchWaitSubmitted(true);
        else if (motion == PlenixBranchMotionEnded)
            m_tidy->setBranchLanding(true);
        else if (m_tidy->branchLanding())
            m_tidy->finishBranchPresentation();
    }
    // Settled before the stages changed, so the publication that finishes the presentation still
    // answers true.
    return branchMoving;
}

void PlenixHostView::recordScenePreparation(const PlenixSceneStatus& status, std::uint64_t start, std::uint64_t end)
{
    m_sceneCounters.record(status, start, end);

    if (m_services.copyStream) {
        // The record's general fields carry scene figures here: committed holds visible pixels,
        // generation visited nodes, bytes the snapshot's frames. A reader has to go by kind before
        // using them.
        TelemetryRecord record;
        record.start = start;
        record.committed = status.visible_pixels;
        record.completed = end;
        record.sequence = status.revision;
        record.generation = status.visited;
        record.bytes = status.snapshot_frames;
        record.kind = std::uint32_t(TelemetryKind::scenePublication);
        record.outcome = std::uint32_t(status.matched);
        m_services.copyStream(record);
    }
}

void PlenixHostView::publishHeaders(const PlenixSceneStatus& status, bool branchMoving)
{
    PlenixScene* scene = m_scenes->scene();
    // Notes the revision and tells whether it is new, so it must be called once per publication
    // and its answer kept.
    const bool revisionChanged = m_publication.anchorsPublished(status.revision);
    const double viewWidth = width();
    const double viewHeight = height();

    if (revisionChanged && !branchMoving && m_callbacks.visibleContentChanged) {
        // Sized for every frame in the snapshot, then cut to the count returned. The smaller of
        // the two is used, so a larger count can't add empty entries.
        std::vector<std::uint64_t> frames(status.snapshot_frames);
        const std::uint64_t count = plenix_scene_content_demand(scene, frames.data(),
            std::uint32_t(std::min<std::uint64_t>(frames.size(), UINT32_MAX)), viewWidth, viewHeight);
        frames.resize(std::min<std::uint64_t>(count, frames.size()));
        m_callbacks.visibleContentChanged(m_scenes->plenixID(), frames);
    }
    constexpr std::uint32_t capacity = HeaderProjection::capacity;
    std::array<PlenixFrameHeader, capacity> headers {};
    const std::uint64_t count =
        std::min<std::uint64_t>(plenix_scene_headers(scene, headers.data(), capacity, m_headers.held(),
                                    m_headers.pointed(), viewWidth, viewHeight),
            capacity);
    const std::span<const PlenixFrameHeader> published(headers.data(), count);
    m_headers.published(published);
    // Called without a test: publishScene comes here only when the callback is set. The span
    // points at the array above, so it is valid only during the call.
    m_callbacks.anchorsChanged(published);
}

void PlenixHostView::updatePlacement()
{
    double* placement = m_geometry.configuration().placement;
    // A focused frame is drawn at scale 1 and moved down by its header's height, whatever the
    // board's camera says.
    if (m_travel.frame() != 0) {
        placement[0] = 0;
        placement[1] = m_travel.headerHeight();
        placement[2] = 1;
    } else if (!m_settings.lifecycleDemo) {
        const PlenixCamera camera = plenix_scene_placement(m_scenes->scene());
        placement[0] = camera.x;
        placement[1] = camera.y;
        placement[2] = camera.scale;
    }
    // In lifecycle mode the placement follows the current page's frame, once pages have records.
}

void PlenixHostView::updateSceneStatus()
{
    PlenixScene* scene = m_scenes->scene();
    const PlenixSceneStatus status = plenix_scene_status(scene);
    bool focusable = false;
    if (m_settings.lifecycleDemo) {
        focusable = plenix_scene_focus_target(scene) != 0;
        if (m_focus.selection && m_travel.frame() == 0)
            m_focus.selection(m_scenes->plenixID(),
                m_settings.manualFrames ? status.selected_frame : plenix_scene_target(scene));
    } else {
        focusable = status.first_frame_live;
    }
    // When summarize returns false, neither the callback nor accessibility hears of this status.
    if (!m_publication.summarize(status, m_focusOwner.input()))
        return;
    if (m_callbacks.sceneStatus)
        m_callbacks.sceneStatus(m_publication.summary(), focusable);
    // The event and its text are built only when an accessibility client is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, QString::fromStdString(m_publication.summary()));
        QAccessible::updateAccessibility(&event);
    }
}

void PlenixHostView::updateSelectedAccessibility()
{
    PlenixScene* scene = m_scenes->scene();
    std::vector<PlenixSelectedFrame> selected(accessibleSelectionCapacity);
    const std::uint64_t count = std::min<std::uint64_t>(plenix_scene_selection(scene, selected.data(),
                                                            accessibleSelectionCapacity, width(), height()),
        selected.size());
    // Only the top left corner is mapped to the screen; the size is kept as it is, since moving to
    // screen coordinates does not scale it.
    m_selectedAccessibility.update(
        std::span<const PlenixSelectedFrame>(selected.data(), count),
        [this](const QRectF& local) { return QRectF(QPointF(mapToGlobal(local.topLeft().toPoint())), local.size()); },
        [scene](std::uint64_t frame) { return plenix_scene_is_webpage(scene, frame); });
}

// The frame must still be the scene's focus target when the request arrives. A late request for
// another frame or plenix gives false and starts nothing.
bool PlenixHostView::activateSelectedFrame(std::uint64_t plenix, std::uint64_t frame)
{
    if (m_lifecycle.closing() || plenix != m_scenes->plenixID() || plenix_scene_focus_target(m_scenes->scene()) != frame
        || !m_focus.activation)
        return false;
    m_focus.activation(plenix, frame);
    return true;
}

// A pending reveal is dropped first, since it was meant for the view before this change. Frame 0
// returns to the board.
void PlenixHostView::setFocusFrame(std::uint64_t frame, double headerHeight)
{
    cancelPendingReveal();
    m_travel.setFrame(frame, headerHeight);
    scheduleScene();
}

void PlenixHostView::setPlenixFocus(bool focused)
{
    m_focusOwner.setPlenix(focused);
    scheduleScene();
}

void PlenixHostView::setPreviewState(PreviewState state)
{
    m_publication.setPreviews(state);
    scheduleScene();
}

SceneInputOutcome PlenixHostView::sceneInput(const SceneInputEvent& input)
{
    // A held body press with a live target lands on the frame shown under the pointer.
    // Input moves the camera or the frames: a reveal waiting for the chrome no longer applies.
    cancelPendingReveal();
    std::optional<std::uint64_t> pressed;
    // Set only for a press over an embedded target. For other input it stays empty, and the scene
    // gets no frame from here.
    if (input.kind == SceneInputKind::press && m_pointer.bodyPress() && m_pointer.bodyPress()->embeddedTarget)
        pressed = m_pointer.bodyPress()->frame;
    // Qualified, because the method's own name hides the free function. It gets the displayed
    // frames, which may lag behind the scene.
    return plenix::view::sceneInput(m_scenes->scene(), m_frames.displayed().get(), input, pressed,
        m_services.timers->clock(), m_services.copyStream);
}

} // namespace plenix::view
