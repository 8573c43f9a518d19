/*
 * Applies a pickup's pans and zooms to the scene as events and remembers them as one step: the
 * revision the movement began at and the camera it reached. move() extends that step while the
 * camera is still where it left it, and finish() hands it to the scene once.
 */
#include "native/view/PickupCamera.h"

#include <cmath>

namespace plenix::view {
namespace {

bool sameCamera(const PlenixCamera& a, const PlenixCamera& b)
{
    return a.x == b.x && a.y == b.y && a.scale == b.scale;
}

PlenixCamera cameraOf(const PlenixSceneStatus& status)
{
    return {status.camera_x, status.camera_y, status.camera_scale};
}

} // namespace

// Answers a scene only while the view is open, no frame has focus and the view still shows this
// plenix. Those three callbacks are called untested, so the host must set them.
PlenixScene* PickupCamera::usableScene(std::uint64_t plenix) const
{
    PlenixScene* scene = m_host.scene ? m_host.scene() : nullptr;
    if (!scene || m_host.closing() || m_host.focusFrame() != 0 || m_host.plenixID() != plenix)
        return nullptr;
    return scene;
}

bool PickupCamera::pan(std::uint64_t plenix, double dx, double dy)
{
    // The scene pans its content with the vector; the camera goes the other way.
    return move(plenix, PlenixSceneEventPan, -dx, -dy, 0);
}

bool PickupCamera::zoom(std::uint64_t plenix, double x, double y, double magnification)
{
    // The exponential turns the magnification into a factor above zero: 0 keeps the scale and 0.69
    // about doubles it.
    return move(plenix, PlenixSceneEventZoom, x, y, std::exp(magnification));
}

bool PickupCamera::move(std::uint64_t plenix, std::uint32_t kind, double x, double y, double value)
{
    PlenixScene* scene = usableScene(plenix);
    const PlenixDisplayedScene* displayed = m_host.displayedScene ? m_host.displayedScene() : nullptr;
    if (!scene || !displayed || plenix_displayed_plenix(displayed) != plenix)
        return false;
    // Read before the event changes the camera, as the comparisons below need the position this
    // step started from.
    const PlenixSceneStatus before = plenix_scene_status(scene);
    if (!plenix_scene_event(scene, kind, 0, x, y, value))
        return false;
    // With the scene at revision 12 and the same camera displayed at revision 10, the first step
    // records 10, and later steps keep 10. If something else moved the camera in between, the
    // chain breaks and a new start is chosen.
    std::uint64_t firstRevision = before.revision;
    if (m_step && m_step->plenix == plenix && sameCamera(m_step->camera, cameraOf(before)))
        firstRevision = m_step->firstRevision;
    else if (sameCamera(plenix_displayed_camera(displayed), cameraOf(before)))
        firstRevision = plenix_displayed_revision(displayed);
    m_step = PickupCameraStep {plenix, firstRevision, cameraOf(plenix_scene_status(scene))};
    if (m_host.moved)
        m_host.moved();
    return true;
}

void PickupCamera::finish(std::uint64_t plenix)
{
    if (!m_step || m_step->plenix != plenix)
        return;
    // Copied and cleared first, so the step is gone even when the scene can't be used any more,
    // and a second finish does nothing.
    const PickupCameraStep step = *m_step;
    m_step.reset();
    PlenixScene* scene = usableScene(plenix);
    if (!scene)
        return;
    const PlenixDisplayedScene* displayed = m_host.displayedScene ? m_host.displayedScene() : nullptr;
    if (plenix_scene_finish_pickup_camera(scene, displayed, step.firstRevision, step.camera.x, step.camera.y,
            step.camera.scale)
        && m_host.committed)
        m_host.committed();
}

} // namespace plenix::view
