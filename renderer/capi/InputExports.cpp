// Exports of pointer input, hit testing, the scroll-wheel recipient and corner resizing.
#include "renderer/capi/SceneHandle.h"

#include <limits>
#include <optional>

using plenix::capi::guarded;
using plenix::scene::CornerHit;
using plenix::scene::ResizeCorner;

namespace {

// Translates pointer events, hit tests and resize requests from C into scene calls, and flattens
// optional results so that 0 means no frame. Hit tests take a constant scene, while events,
// presses and resizes may change it. A resize either begins at a corner, found by a hit test or
// fixed at the bottom right, or sets a frame's new bounds in a single call. The gesture exports
// work on a state word that the caller passes in, without a scene.
uint64_t id_or_zero(const std::optional<std::uint64_t>& frame)
{
    return frame.value_or(0);
}

// Shared by the plain query and the capture, so both report a corner the same way, with corner 0
// meaning none.
PlenixCornerHit corner_record(const CornerHit& hit)
{
    return {hit.frame, hit.corner};
}

} // namespace

extern "C" {

PLENIX_EXPORT bool plenix_scene_event(PlenixScene* scene, uint32_t type, uint32_t flags, double x, double y,
    double value)
{
    if (!scene)
        return false;
    return guarded(false, [&] { return scene->scene.event(type, flags, x, y, value); });
}

PLENIX_EXPORT uint64_t plenix_scene_end_pointer(PlenixScene* scene)
{
    if (!scene)
        return 0;
    return guarded<uint64_t>(0, [&] {
        const plenix::scene::PointerEnd end = scene->scene.end_pointer();
        // The pointer has been ended by now whatever the result. An end that names frame 5 without
        // a click still returns 0.
        return end.clicked ? end.frame : 0;
    });
}

PLENIX_EXPORT uint64_t plenix_scene_hit(const PlenixScene* scene, double x, double y)
{
    if (!scene)
        return 0;
    return guarded<uint64_t>(0, [&] { return id_or_zero(scene->scene.hit(x, y)); });
}

PLENIX_EXPORT uint64_t plenix_scene_body_hit(const PlenixScene* scene, double x, double y)
{
    if (!scene)
        return 0;
    return guarded<uint64_t>(0, [&] { return id_or_zero(scene->scene.body_hit(x, y)); });
}

PLENIX_EXPORT uint64_t plenix_scene_content_hit(const PlenixScene* scene, double x, double y)
{
    if (!scene)
        return 0;
    return guarded<uint64_t>(0, [&] { return id_or_zero(scene->scene.content_hit(x, y)); });
}

PLENIX_EXPORT uint64_t plenix_scene_header_hover(const PlenixScene* scene, double x, double y)
{
    if (!scene)
        return 0;
    return guarded<uint64_t>(0, [&] { return id_or_zero(scene->scene.header_hover(x, y)); });
}

PLENIX_EXPORT bool plenix_scene_press_displayed_frame(PlenixScene* scene, uint64_t frame, bool extend, double x,
    double y)
{
    if (!scene)
        return false;
    return guarded(false, [&] { return scene->scene.press_displayed_frame(frame, extend, x, y); });
}

PLENIX_EXPORT uint64_t plenix_gesture_recipient(uint64_t state, uint64_t page, bool to_plenix, bool begins)
{
    // This export stores nothing between calls: the state word comes from the caller, who has to
    // pass the current one each time.
    return plenix::scene::gesture_recipient(state, page, to_plenix, begins);
}

PLENIX_EXPORT uint64_t plenix_gesture_remove(uint64_t state, uint64_t page)
{
    return plenix::scene::gesture_remove(state, page);
}

PLENIX_EXPORT PlenixCornerHit plenix_scene_resize_hit(const PlenixScene* scene, double x, double y)
{
    if (!scene)
        return {};
    return guarded<PlenixCornerHit>({}, [&] { return corner_record(scene->scene.resize_hit(x, y)); });
}

PLENIX_EXPORT PlenixCornerHit plenix_scene_capture_corner(PlenixScene* scene, double x, double y, double maximum)
{
    if (!scene)
        return {};
    return guarded<PlenixCornerHit>({}, [&]() -> PlenixCornerHit {
        // Testing and beginning in one call ties the resize to the corner found at this very
        // point, with no event in between.
        const CornerHit hit = scene->scene.resize_hit(x, y);
        // Corner 0 is rejected before the cast, so begin_resize is not reached without a corner. A
        // refused begin also returns the empty record, so a non-zero corner tells the caller that
        // a resize has started.
        if (hit.corner == 0
            || !scene->scene.begin_resize(hit.frame, static_cast<ResizeCorner>(hit.corner), x, y, maximum, maximum))
            return {};
        return corner_record(hit);
    });
}

PLENIX_EXPORT bool plenix_scene_resize_begin(PlenixScene* scene, uint64_t frame, double x, double y, double maximum)
{
    if (!scene)
        return false;
    return guarded(false, [&] {
        // The value inside the optional is dropped; the caller learns just whether the resize
        // began.
        return scene->scene.begin_resize(frame, ResizeCorner::BottomRight, x, y, maximum, maximum).has_value();
    });
}

PLENIX_EXPORT bool plenix_scene_resize_frame(PlenixScene* scene, uint64_t frame, double width, double height,
    double maximum)
{
    if (!scene)
        return false;
    return guarded(false, [&] {
        const plenix::scene::Frame* found = scene->scene.find(frame);
        if (!found)
            return false;
        // The new bounds are computed from the frame as it stands, before anything changes. If
        // resized_body refuses the size, the && below skips set_bounds and the scene keeps its old
        // bounds.
        const std::optional<plenix::scene::Rect> bounds = plenix::scene::resized_body(*found, width, height, maximum);
        return bounds && scene->scene.set_bounds(frame, *bounds).has_value();
    });
}

PLENIX_EXPORT bool plenix_scene_resize_page(PlenixScene* scene, double width, double height)
{
    // The page is frame 1 here, and the largest finite double as maximum leaves the size uncapped
    // in practice. The null check on the scene happens in the called export.
    return plenix_scene_resize_frame(scene, 1, width, height, std::numeric_limits<double>::max());
}

} // extern "C"
