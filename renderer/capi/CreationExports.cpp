// Exports that create frames at a free place: a new tab, or a page beside another.
#include "renderer/capi/SceneHandle.h"

#include <optional>

using plenix::capi::guarded;
using plenix::scene::Rect;

extern "C" {

// An id of 0 means that no frame was made, be it for a null scene or a failed creation. The scene
// call takes immediate after the viewport, not before it.
PLENIX_EXPORT uint64_t plenix_scene_insert(PlenixScene* scene, bool blank, bool immediate, double viewport_x,
    double viewport_y, double viewport_width, double viewport_height, double header, double width, double height,
    double now)
{
    if (!scene)
        return 0;
    return guarded<uint64_t>(0, [&] {
        const Rect viewport {viewport_x, viewport_y, viewport_width, viewport_height};
        return scene->scene.create_frame(blank, viewport, immediate, header, width, height, now).value_or(0);
    });
}

PLENIX_EXPORT uint64_t plenix_scene_adjacent(PlenixScene* scene, uint64_t anchor, bool fit, double viewport_x,
    double viewport_y, double viewport_width, double viewport_height, double header, double width, double height,
    double gap)
{
    if (!scene)
        return 0;
    return guarded<uint64_t>(0, [&] {
        const Rect viewport {viewport_x, viewport_y, viewport_width, viewport_height};
        // An anchor of 0 stands for none, in line with 0 meaning no frame in the results: 7
        // becomes an optional holding 7, 0 an empty one.
        const std::optional<std::uint64_t> from = anchor != 0 ? std::optional(anchor) : std::nullopt;
        return scene->scene.place_webpage(from, viewport, fit, header, width, height, gap).value_or(0);
    });
}

} // extern "C"
