// Exports of the camera: stored cameras, zoom commands and travels, fits, reveals and tab navigation.
#include "renderer/capi/SceneHandle.h"

#include <cmath>

using plenix::capi::guarded;
using plenix::scene::Camera;
using plenix::scene::FitMode;
using plenix::scene::Rect;

extern "C" {

// The null test comes first and short-circuits, so the lambda never dereferences a missing scene.
// The result says only whether the scene returned a value, not why it failed.
PLENIX_EXPORT bool plenix_scene_restore_camera(PlenixScene* scene, double x, double y, double scale)
{
    return scene && guarded(false, [&] {
        return static_cast<bool>(scene->scene.restore_camera(Camera {x, y, scale}).has_value());
    });
}

// Without a scene the answer is position 0, 0 at scale 1, not a zeroed struct, whose scale would
// be 0.
PLENIX_EXPORT PlenixCamera plenix_scene_camera_to_save(const PlenixScene* scene)
{
    if (!scene)
        return {0, 0, 1};
    return guarded(PlenixCamera {0, 0, 1}, [&] {
        const Camera camera = scene->scene.camera_to_save();
        return PlenixCamera {camera.x, camera.y, camera.scale};
    });
}

// The two anchor coordinates travel on as one point. The time comes from the caller; no clock is
// read here.
PLENIX_EXPORT bool plenix_scene_zoom_command(PlenixScene* scene, bool relative, bool immediate, double factor,
    double anchor_x, double anchor_y, double now)
{
    return scene && guarded(false, [&] {
        return static_cast<bool>(scene->scene.zoom_command(relative, immediate, factor, {anchor_x, anchor_y}, now));
    });
}

// Time is again the caller's, so it should come from the same clock as the now given to the other
// camera calls.
PLENIX_EXPORT bool plenix_scene_advance_tab_fit(PlenixScene* scene, double now)
{
    return scene && guarded(false, [&] { return static_cast<bool>(scene->scene.advance_tab_fit(now)); });
}

// Here immediate stands before the rectangle, but the scene takes it after. Both flags are bool,
// so swapping them would still compile.
PLENIX_EXPORT bool plenix_scene_fit_contents(PlenixScene* scene, bool selection_only, bool immediate, double x,
    double y, double width, double height, double now)
{
    return scene && guarded(false, [&] {
        return static_cast<bool>(scene->scene.fit_contents(selection_only, Rect {x, y, width, height}, immediate, now));
    });
}

PLENIX_EXPORT bool plenix_scene_reveal(PlenixScene* scene, uint64_t frame, bool on_creation, bool immediate, double x,
    double y, double width, double height, double now)
{
    if (!scene)
        return false;
    // The flag chooses between two modes only: true gives fill, false gives reveal. The third
    // mode, link_reveal, is used by plenix_scene_reveal_link.
    const FitMode mode = on_creation ? FitMode::fill : FitMode::reveal;
    return guarded(false, [&] {
        return scene->scene.fit_frame(frame, Rect {x, y, width, height}, mode, immediate, now).has_value();
    });
}

// Uses the same fit_frame as plenix_scene_reveal with the mode fixed. The cast to bool asks the
// same as has_value there: whether the call succeeded.
PLENIX_EXPORT bool plenix_scene_reveal_link(PlenixScene* scene, uint64_t frame, bool immediate, double x, double y,
    double width, double height, double now)
{
    return scene && guarded(false, [&] {
        return static_cast<bool>(
            scene->scene.fit_frame(frame, Rect {x, y, width, height}, FitMode::link_reveal, immediate, now));
    });
}

// Unlike the other fits it takes neither a time nor an immediate flag.
PLENIX_EXPORT bool plenix_scene_fit_relationship(PlenixScene* scene, uint64_t from, uint64_t to, double x, double y,
    double width, double height)
{
    return scene && guarded(false, [&] {
        return static_cast<bool>(scene->scene.fit_relationship(from, to, Rect {x, y, width, height}));
    });
}

PLENIX_EXPORT void plenix_scene_tab_slots(PlenixScene* scene, const uint32_t* slots, uint32_t count)
{
    // A null pointer is accepted only with a count of 0, which passes on an empty list. A count
    // above kMaxTabSlots drops the whole call instead of cutting the list, and the caller is not
    // told.
    if (!scene || count > plenix::scene::kMaxTabSlots || (!slots && count != 0))
        return;
    guarded([&] { scene->scene.set_tab_slots({slots, count}); });
}

// The slot is a 32-bit number like those given to plenix_scene_tab_slots, not a 64-bit frame id as
// in plenix_scene_reveal.
PLENIX_EXPORT bool plenix_scene_fit_tab(PlenixScene* scene, uint32_t slot, bool immediate, double x, double y,
    double width, double height, double now)
{
    return scene && guarded(false, [&] {
        return static_cast<bool>(scene->scene.fit_tab(slot, Rect {x, y, width, height}, immediate, now));
    });
}

// Returns nothing, so a caller cannot tell from it whether the camera changed.
PLENIX_EXPORT void plenix_scene_resize_tab_fit(PlenixScene* scene, bool immediate, double x, double y, double width,
    double height, double now)
{
    if (scene)
        guarded([&] { scene->scene.resize_tab_fit(Rect {x, y, width, height}, immediate, now); });
}

PLENIX_EXPORT void plenix_scene_cancel_tab_fit(PlenixScene* scene)
{
    if (scene)
        guarded([&] { scene->scene.cancel_tab_fit(); });
}

} // extern "C"
