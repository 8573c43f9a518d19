// Exports of image drops: the drop slot, the geometry of a dropped image, rims and image fitting.
#include "renderer/capi/SceneHandle.h"

using plenix::capi::guarded;
using plenix::scene::ImageDropSlot;

extern "C" {

// Works out where a dropped image goes and how it is sized, passing slots across the C boundary as
// flat geometry records. A host gets a slot from the scene, then hands that record back to obtain
// the image's rectangle for it. The geometry and rim exports take no scene handle and depend on
// their arguments. An all-zero record means that there is no slot or no valid placement.
PLENIX_EXPORT PlenixSavedGeometry plenix_scene_image_drop_slot(PlenixScene* scene, uint64_t source, bool reserve,
    double point_x, double point_y, double viewport_width, double viewport_height, double placement_width,
    double placement_height)
{
    if (!scene)
        return {};
    return guarded<PlenixSavedGeometry>({}, [&]() -> PlenixSavedGeometry {
        plenix::scene::Scene& s = scene->scene;
        // Both branches take identical arguments, so a proposal and a reservation for the same
        // drop ask the same question of the scene.
        const std::optional<ImageDropSlot> slot = reserve
            ? s.reserve_image_drop(source, point_x, point_y, viewport_width, viewport_height, placement_width,
                placement_height)
            : s.proposed_image_drop(source, point_x, point_y, viewport_width, viewport_height, placement_width,
                placement_height);
        if (!slot)
            return {};
        return {slot->frame, slot->stacking, slot->x, slot->y, slot->width, slot->height};
    });
}

PLENIX_EXPORT PlenixSavedGeometry plenix_image_drop_geometry(PlenixSavedGeometry slot, double image_width,
    double image_height, double anchor_x, double anchor_y, double lift)
{
    // The slot is rebuilt from the caller's record, in the same field order in which
    // plenix_scene_image_drop_slot filled it.
    const ImageDropSlot drop {slot.frame, slot.stacking, slot.x, slot.y, slot.width, slot.height};
    const std::optional<plenix::scene::Rect> rect = drop.placement(image_width, image_height, anchor_x, anchor_y, lift);
    if (!rect)
        return {};
    // Frame and stacking pass through unchanged; the rectangle is the part that is replaced.
    return {slot.frame, slot.stacking, rect->x, rect->y, rect->width, rect->height};
}

PLENIX_EXPORT double plenix_image_rim(double width, double height)
{
    return plenix::scene::frame_rim(width, height);
}

PLENIX_EXPORT bool plenix_scene_fit_image(PlenixScene* scene, uint64_t frame, double natural_width,
    double natural_height, double viewport_width, double viewport_height)
{
    if (!scene)
        return false;
    return guarded(false,
        [&] { return scene->scene.fit_image(frame, natural_width, natural_height, viewport_width, viewport_height); });
}

} // extern "C"
