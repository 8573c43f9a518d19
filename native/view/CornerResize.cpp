/*
 * Lets the pointer resize a frame by a corner of its body. CornerResize holds the state, namely
 * the hovered grip, the captured grip and whether the next release is to be ignored, and reaches
 * everything else through its host. PlenixHostView answers those requests with the scene, the
 * renderer, the cursor and the pointer state. A drag runs capture, moveCorner, finish, and frame 0
 * stands for no corner throughout. resizeDrag is a separate way in, driven by phase numbers, that
 * leaves CornerResize's captured grip alone.
 */
#include "native/view/CornerResize.h"

#include "native/view/PlenixHostView.h"

#include <QCursor>

namespace plenix::view {

ResizeGrip CornerResize::hitAt(QPointF point) const
{
    if (!m_enabled || !m_host.resizeGripAllowed(point))
        return {};
    return m_host.sceneCornerAt(point);
}

void CornerResize::showGrip(ResizeGrip grip)
{
    // Moves within one corner stop here, so the cursor is set and a render requested only when the
    // grip changes.
    if (grip == m_hover)
        return;
    m_hover = grip;
    m_host.drawResizeGrip(grip, m_reduced);
    // Top left and bottom right share one diagonal, the other two the other.
    switch (grip.corner) {
    case PlenixResizeCornerTopLeft:
    case PlenixResizeCornerBottomRight:
        m_host.setResizeCursor(Qt::SizeFDiagCursor);
        break;
    case PlenixResizeCornerTopRight:
    case PlenixResizeCornerBottomLeft:
        m_host.setResizeCursor(Qt::SizeBDiagCursor);
        break;
    default:
        m_host.setResizeCursor(std::nullopt);
        break;
    }
    m_host.requestResizeRender();
}

void CornerResize::refreshHover()
{
    if (!m_host.resizeHoverShown())
        return;
    // During a drag the held corner keeps its grip and cursor, even when the pointer runs ahead of
    // it or leaves the view.
    if (m_captured.frame != 0) {
        showGrip(m_captured);
        return;
    }
    const std::optional<QPointF> point = m_host.resizeHoverPoint();
    showGrip(point ? hitAt(*point) : ResizeGrip {});
}

bool CornerResize::capture(QPointF point)
{
    // A miss overwrites the old capture too, leaving frame 0, so captured() is false afterwards.
    m_captured = m_host.captureSceneCorner(point);
    return m_captured.frame != 0;
}

void CornerResize::moveCorner(QPointF point)
{
    m_host.dragResizeCorner(m_captured.frame, point);
}

void CornerResize::finish(bool apply)
{
    if (m_captured.frame == 0)
        return;
    // The capture is cleared before the host is told, so the host already sees no captured corner,
    // a nested finish returns at once, and refreshHover below looks under the pointer instead of
    // at the old grip.
    const std::uint64_t frame = m_captured.frame;
    m_captured = {};
    m_discardRelease = !apply;
    m_host.cornerResizeEnded(frame, apply);
    refreshHover();
    m_host.resizeSceneChanged();
}

void CornerResize::setEnabled(bool enabled, bool reducedMotion)
{
    const bool disabling = m_enabled && !enabled;
    m_enabled = enabled;
    m_reduced = reducedMotion;
    // m_enabled is already false here, so any hover refresh during the cancellation finds no grip
    // through hitAt.
    if (disabling && m_captured.frame != 0)
        m_host.cancelResizeInput();
    refreshHover();
    // showGrip returns early when the grip is unchanged, so a change of reduced motion alone has
    // to be handed to the renderer here.
    if (m_host.drawResizeGrip(m_hover, reducedMotion))
        m_host.requestResizeRender();
}

bool CornerResize::takeDiscardedRelease()
{
    const bool discarded = m_discardRelease;
    m_discardRelease = false;
    return discarded;
}

// The view's side of a corner resize.

bool PlenixHostView::resizeGripAllowed(QPointF point) const
{
    if (m_travel.frame() != 0 || m_pointer.handTool() || m_space.held() || m_lifecycle.closing()
        || !windowIsKeyWithoutSheet())
        return false;
    // The right and bottom edges are outside: in a view 800 wide, x = 799.5 passes and x = 800
    // does not.
    return point.x() >= 0 && point.y() >= 0 && point.x() < width() && point.y() < height();
}

ResizeGrip PlenixHostView::sceneCornerAt(QPointF point) const
{
    const PlenixCornerHit hit = plenix_scene_resize_hit(m_scenes->scene(), point.x(), point.y());
    return {hit.frame, hit.corner};
}

ResizeGrip PlenixHostView::captureSceneCorner(QPointF point)
{
    const PlenixCornerHit hit = plenix_scene_capture_corner(m_scenes->scene(), point.x(), point.y(), maximumBodySize());
    return {hit.frame, hit.corner};
}

bool PlenixHostView::resizeHoverShown() const
{
    return manualRoot();
}

std::optional<QPointF> PlenixHostView::resizeHoverPoint() const
{
    if (!m_pointer.tracksHeader() || m_pointer.plenixPointer() || m_pointer.chromeGesture())
        return std::nullopt;
    // Reads the cursor's present position rather than the last mouse event, so the hover can be
    // refreshed with no event at hand, as after a finished drag.
    return plenixPoint(mapFromGlobal(QCursor::pos()));
}

bool PlenixHostView::drawResizeGrip(ResizeGrip grip, bool reducedMotion)
{
    if (!hasRenderer())
        return false;
    m_services.renderer->setResizeGrip(m_scenes->plenixID(), grip.frame, grip.corner, reducedMotion);
    return true;
}

void PlenixHostView::setResizeCursor(std::optional<Qt::CursorShape> cursor)
{
    if (cursor)
        setCursor(*cursor);
    else
        unsetCursor();
}

void PlenixHostView::requestResizeRender()
{
    requestRender();
}

void PlenixHostView::dragResizeCorner(std::uint64_t frame, QPointF point)
{
    PlenixScene* scene = m_scenes->scene();
    // The scene's revision tells whether the move changed anything; an unchanged one costs no
    // viewport sync and no scheduling.
    const std::uint64_t before = plenix_scene_status(scene).revision;
    plenix_scene_event(scene, PlenixSceneEventPointerMove, 0, point.x(), point.y(), 0);
    if (plenix_scene_status(scene).revision == before)
        return;
    syncViewportForFrame(frame, m_scenes->plenixID());
    scheduleScene();
}

void PlenixHostView::cornerResizeEnded(std::uint64_t frame, bool applied)
{
    m_pointer.setChromeGesture(false);
    pointerSceneInput(applied ? SceneInputKind::end : SceneInputKind::cancel, {}, 0, nullptr);
    syncViewportForFrame(frame, m_scenes->plenixID());
    if (m_callbacks.frameResizeEnded)
        m_callbacks.frameResizeEnded(m_scenes->plenixID(), frame);
}

void PlenixHostView::resizeSceneChanged()
{
    scheduleScene();
}

void PlenixHostView::cancelResizeInput()
{
    cancelInput();
}

bool PlenixHostView::resizeDrag(std::int32_t phase, std::uint64_t frame, double x, double y)
{
    if (!m_settings.manualFrames || m_lifecycle.closing())
        return false;
    PlenixScene* scene = m_scenes->scene();
    bool result = true;
    // Phase 0 begins, 1 moves, 2 ends and applies, and any other value cancels. A begin returns
    // whether the scene took the resize, a move whether it changed the scene, and an end or cancel
    // returns true.
    if (phase == 0) {
        focusPlenix();
        m_pointer.setChromeGesture(plenix_scene_resize_begin(scene, frame, x, y, maximumBodySize()));
        pointerPageHover();
        result = m_pointer.chromeGesture();
    } else if (phase == 1) {
        result = pointerSceneInput(SceneInputKind::move, {x, y}, 0, nullptr) == SceneInputOutcome::changed;
    } else {
        pointerSceneInput(phase == 2 ? SceneInputKind::end : SceneInputKind::cancel, {x, y}, 0, nullptr);
        m_pointer.setChromeGesture(false);
        markTravel();
    }
    // Runs for every phase that gets this far, also when the result is false.
    syncViewportForFrame(frame, m_scenes->plenixID());
    scheduleScene();
    requestRender();
    return result;
}

void PlenixHostView::setResizeInteractionEnabled(bool enabled, bool reducedMotion)
{
    m_resize.setEnabled(enabled, reducedMotion);
}

} // namespace plenix::view
