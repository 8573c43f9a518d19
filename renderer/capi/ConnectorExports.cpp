// Exports of the connectors between frames, link placement with its reservations, and the
// advance of a branch motion.
#include "renderer/capi/SceneHandle.h"

#include <cmath>

using plenix::capi::guarded;
using plenix::scene::Rect;
using plenix::scene::SceneError;

extern "C" {

// False covers a null scene as well as any failure to connect; the reason is not passed on.
PLENIX_EXPORT bool plenix_scene_connect(PlenixScene* scene, uint64_t origin, uint64_t child, uint64_t order)
{
    if (!scene)
        return false;
    return guarded(false, [&] { return scene->scene.connect(origin, child, order).has_value(); });
}

// Hands back the scene's own answer, so false need not mean an error, except that a null scene
// gives it too.
PLENIX_EXPORT bool plenix_scene_prepare_connectors(PlenixScene* scene)
{
    if (!scene)
        return false;
    return guarded(false, [&] { return scene->scene.prepare_connectors(); });
}

// Takes the same arguments as plenix_scene_place_link, where the reservation number is given
// again.
PLENIX_EXPORT void plenix_scene_reserve_link(PlenixScene* scene, uint64_t reservation, uint64_t opener,
    double header_height, double width, double height)
{
    if (!scene)
        return;
    guarded([&] { scene->scene.reserve_link(reservation, opener, header_height, width, height); });
}

// Three outcomes: a frame id; no_space set when the scene reports Capacity; or a result left all
// zero for a null scene or another error.
PLENIX_EXPORT PlenixPlacedLink plenix_scene_place_link(PlenixScene* scene, uint64_t reservation, uint64_t opener,
    double header_height, double width, double height)
{
    PlenixPlacedLink placed {};
    if (!scene)
        return placed;
    return guarded(placed, [&] {
        const auto frame = scene->scene.place_reserved_link(reservation, opener, header_height, width, height);
        if (frame)
            placed.frame = *frame;
        else
            placed.no_space = frame.error() == SceneError::Capacity;
        return placed;
    });
}

PLENIX_EXPORT void plenix_scene_release_link(PlenixScene* scene, uint64_t reservation)
{
    if (scene)
        scene->scene.release_link(reservation);
}

// The saved y is the top of the header, while the height counts only what lies below it. With y
// 100, a header of 40 and a height of 300, the reserved area runs from 140 to 440.
PLENIX_EXPORT bool plenix_scene_reserve_landing(PlenixScene* scene, const PlenixSavedGeometry* geometry,
    double header_height)
{
    if (!scene || !geometry)
        return false;
    return guarded(false, [&] {
        const PlenixSavedGeometry& g = *geometry;
        const double top = g.y + header_height;
        // The far edges are tested too, since a valid corner plus a large size can still pass the
        // limit. A NaN width or height fails its comparison with 0.
        const bool usable = plenix::scene::within_limit(g.x) && plenix::scene::within_limit(top)
            && plenix::scene::within_limit(g.x + g.width) && plenix::scene::within_limit(top + g.height) && g.width > 0
            && std::isfinite(g.height) && g.height > 0;
        if (!usable)
            return false;
        return scene->scene.reserve_landing(g.frame, Rect {g.x, top, g.width, g.height});
    });
}

// Takes the frame id that the geometry carried when the landing was reserved.
PLENIX_EXPORT void plenix_scene_release_landing(PlenixScene* scene, uint64_t frame)
{
    if (scene)
        scene->scene.release_landing(frame);
}

PLENIX_EXPORT uint32_t plenix_scene_advance_branch_motion(PlenixScene* scene, bool finish, double now)
{
    if (!scene)
        return 0;
    // The type is spelled out because a plain 0 is an int.
    return guarded<uint32_t>(0, [&] { return static_cast<uint32_t>(scene->scene.advance_branch_motion(finish, now)); });
}

} // extern "C"
