// Resizing a frame by dragging a corner of its body: the grip on hover, the capture on press,
// the drag and its end or abandonment.
#include "native/view/PlenixHostView.h"

#include <QCursor>

namespace plenix::view {

ResizeGrip PlenixHostView::resizeHitAt(QPointF point) const
{
    if (m_focusFrame != 0 || !m_resizeEnabled || m_handTool || m_spaceHeld || m_closing || !windowIsKeyWithoutSheet())
        return {};
    if (point.x() < 0 || point.y() < 0 || point.x() >= width() || point.y() >= height())
        return {};
    const PlenixCornerHit hit = plenix_scene_resize_hit(m_scenes->scene(), point.x(), point.y());
    return {hit.frame, hit.corner};
}

void PlenixHostView::showResizeGrip(ResizeGrip grip)
{
    if (grip == m_hoverGrip)
        return;
    m_hoverGrip = grip;
    if (hasRenderer())
        m_services.renderer->setResizeGrip(m_scenes->plenixID(), grip.frame, grip.corner, m_resizeReduced);
    // Top left and bottom right share one diagonal, the other two the other.
    switch (grip.corner) {
    case PlenixResizeCornerTopLeft:
    case PlenixResizeCornerBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case PlenixResizeCornerTopRight:
    case PlenixResizeCornerBottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        unsetCursor();
        break;
    }
    requestRender();
}

void PlenixHostView::refreshResizeHover()
{
    if (!manualRoot())
        return;
    if (m_capturedGrip.frame != 0) {
        showResizeGrip(m_capturedGrip);
        return;
    }
    const QPointF p = plenixPoint(mapFromGlobal(QCursor::pos()));
    showResizeGrip(m_tracksHeaderPointer && !m_plenixPointer && !m_chromeGesture ? resizeHitAt(p) : ResizeGrip{});
}

void PlenixHostView::moveResizeCorner(QPointF point)
{
    PlenixScene* scene = m_scenes->scene();
    const std::uint64_t before = plenix_scene_status(scene).revision;
    plenix_scene_event(scene, PlenixSceneEventPointerMove, 0, point.x(), point.y(), 0);
    if (plenix_scene_status(scene).revision == before)
        return;
    syncViewportForFrame(m_capturedGrip.frame, m_scenes->plenixID());
    scheduleScene();
}

void PlenixHostView::finishCornerResize(bool apply)
{
    if (m_capturedGrip.frame == 0)
        return;
    const std::uint64_t frame = m_capturedGrip.frame;
    m_capturedGrip = {};
    m_chromeGesture = false;
    // An abandoned resize ignores the rest of its mouse gesture.
    m_discardResizeRelease = !apply;
    pointerSceneInput(apply ? SceneInputKind::end : SceneInputKind::cancel, {}, 0, nullptr);
    syncViewportForFrame(frame, m_scenes->plenixID());
    if (m_callbacks.frameResizeEnded)
        m_callbacks.frameResizeEnded(m_scenes->plenixID(), frame);
    refreshResizeHover();
    scheduleScene();
}

bool PlenixHostView::resizeDrag(std::int32_t phase, std::uint64_t frame, double x, double y)
{
    if (!m_settings.manualFrames || m_closing)
        return false;
    PlenixScene* scene = m_scenes->scene();
    bool result = true;
    if (phase == 0) {
        focusPlenix();
        m_chromeGesture = plenix_scene_resize_begin(scene, frame, x, y, maximumBodySize());
        pointerPageHover();
        result = m_chromeGesture;
    } else if (phase == 1) {
        result = pointerSceneInput(SceneInputKind::move, {x, y}, 0, nullptr) == SceneInputOutcome::changed;
    } else {
        pointerSceneInput(phase == 2 ? SceneInputKind::end : SceneInputKind::cancel, {x, y}, 0, nullptr);
        m_chromeGesture = false;
        markTravel();
    }
    syncViewportForFrame(frame, m_scenes->plenixID());
    scheduleScene();
    requestRender();
    return result;
}

void PlenixHostView::setResizeInteractionEnabled(bool enabled, bool reducedMotion)
{
    const bool disabling = m_resizeEnabled && !enabled;
    m_resizeEnabled = enabled;
    m_resizeReduced = reducedMotion;
    if (disabling && m_capturedGrip.frame != 0)
        cancelInput();
    refreshResizeHover();
    if (hasRenderer()) {
        m_services.renderer->setResizeGrip(m_scenes->plenixID(), m_hoverGrip.frame, m_hoverGrip.corner, reducedMotion);
        requestRender();
    }
}

} // namespace plenix::view
