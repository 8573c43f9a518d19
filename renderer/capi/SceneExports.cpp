// The scene model's C exports: creation, frames, change tracking, status and the
// page, preview and thumbnail bookkeeping.
#include "renderer/capi/SceneHandle.h"

#include <algorithm>
#include <optional>
#include <vector>

using plenix::capi::guarded;
using plenix::scene::Frame;
using plenix::scene::FrameKind;
using plenix::scene::KindChange;
using plenix::scene::Rect;
using plenix::scene::Scene;

namespace {

// Creates scenes for C callers, then restores, edits, binds and queries their frames until the
// handle is destroyed. Calls that report success fold a null handle, a refusal by the model and an
// exception into the same false, so a caller cannot tell them apart. Changed frame ids are drained
// in batches through an array the caller supplies, and this constant is the largest batch
// accepted. Ids and pages use 0 for none.
constexpr std::uint32_t kMaxChanges = 256;

// Moves the scene to the heap and gives the caller ownership, which ends with
// plenix_scene_destroy. The allocation can throw, so it is called from inside guarded.
PlenixScene* adopt(Scene scene)
{
    return new PlenixScene(std::move(scene));
}

} // namespace

extern "C" {

PLENIX_EXPORT PlenixScene* plenix_scene_empty(uint64_t plenix)
{
    return guarded<PlenixScene*>(nullptr, [&] { return adopt(Scene::empty(plenix)); });
}

PLENIX_EXPORT PlenixScene* plenix_scene_single(double width, double height, double pan_x, double pan_y, double zoom)
{
    return guarded<PlenixScene*>(nullptr, [&]() -> PlenixScene* {
        std::optional<Scene> scene = Scene::single(width, height, pan_x, pan_y, zoom);
        // Dimensions or a camera that Scene::single refuses give a null handle, just as a failed
        // allocation does.
        return scene ? adopt(std::move(*scene)) : nullptr;
    });
}

PLENIX_EXPORT void plenix_scene_destroy(PlenixScene* scene)
{
    // Deleting null does nothing, so a handle from a failed creation may be passed here.
    delete scene;
}

PLENIX_EXPORT void plenix_scene_lifecycle(PlenixScene* scene, uint64_t plenix)
{
    if (!scene)
        return;
    guarded([&] {
        scene->scene.set_plenix(plenix);
        // Covers frame ids 1 to 4. The results are dropped, so a refusal for one id does not keep
        // the loop from trying the next.
        for (std::uint64_t frame = 1; frame <= 4; ++frame)
            (void)scene->scene.set_kind(frame, FrameKind::Webpage);
    });
}

PLENIX_EXPORT bool plenix_scene_restore(PlenixScene* scene, const PlenixRestoredFrame* record, uint32_t kind,
    double header_height)
{
    // The kind is range-checked before it is cast to FrameKind below; kLastFrameKind itself is
    // still accepted.
    if (!scene || !record || kind > plenix::scene::kLastFrameKind)
        return false;
    return guarded(false, [&] {
        Frame frame;
        frame.id = record->frame;
        frame.stacking = record->stacking;
        // The record's height covers the body alone, so the header is added: a body of 600 with a
        // header of 40 is stored as 640. plenix_scene_geometry subtracts it again, and the two
        // must stay in step or frames would grow or shrink with each save and restore.
        frame.bounds = {record->x, record->y, record->width, record->height + header_height};
        frame.header_height = header_height;
        frame.kind = static_cast<FrameKind>(kind);
        // A frame that is not blank uses its own id as its artifact; a blank one keeps the
        // default.
        if (frame.kind != FrameKind::Blank)
            frame.artifact = frame.id;
        // The header is judged against the full height, so this check has to follow the sum above.
        // Nothing has been inserted yet, so a refusal leaves the scene as it was.
        if (!plenix::scene::valid_rect(frame.bounds)
            || !plenix::scene::valid_header_height(header_height, frame.bounds.height))
            return false;
        return scene->scene.insert(frame).has_value();
    });
}

PLENIX_EXPORT bool plenix_scene_remove(PlenixScene* scene, uint64_t frame)
{
    if (!scene)
        return false;
    return guarded(false, [&] { return scene->scene.remove(frame).has_value(); });
}

PLENIX_EXPORT bool plenix_scene_place(PlenixScene* scene, uint64_t frame, double x, double y)
{
    if (!scene)
        return false;
    return guarded(false, [&] {
        const Frame* found = scene->scene.find(frame);
        if (!found || !plenix::scene::within_limit(x) || !plenix::scene::within_limit(y))
            return false;
        // Moving keeps the size, so x and y are the values that need checking against the limit.
        const Rect moved {x, y, found->bounds.width, found->bounds.height};
        return scene->scene.set_bounds(frame, moved).has_value();
    });
}

PLENIX_EXPORT bool plenix_scene_set_kind(PlenixScene* scene, uint64_t frame, uint32_t kind)
{
    if (!scene || kind > plenix::scene::kLastFrameKind)
        return false;
    return guarded(false, [&] {
        const auto change = scene->scene.set_kind(frame, static_cast<FrameKind>(kind));
        // False does not prove that the frame is missing: a change result other than applied also
        // ends up here.
        return change && *change == KindChange::applied;
    });
}

PLENIX_EXPORT void plenix_scene_reserve_frame_ids(PlenixScene* scene, uint64_t highest_id, uint64_t highest_stacking)
{
    if (scene)
        guarded([&] { scene->scene.reserve_frame_ids(highest_id, highest_stacking); });
}

PLENIX_EXPORT uint64_t plenix_scene_changes(PlenixScene* scene, uint64_t* out, uint32_t capacity)
{
    // A capacity above the limit is refused, not clamped: 257 returns 0 and takes nothing, so the
    // changes stay pending. That 0 looks the same as having no changes.
    if (!scene || !out || capacity > kMaxChanges)
        return 0;
    return guarded<uint64_t>(0, [&] {
        const std::vector<std::uint64_t> changed = scene->scene.take_changed_frames(capacity);
        // The capacity given to take_changed_frames is the bound for this copy, so out must have
        // room for that many ids.
        std::copy(changed.begin(), changed.end(), out);
        return changed.size();
    });
}

PLENIX_EXPORT uint64_t plenix_scene_pending_changes(const PlenixScene* scene)
{
    return scene ? scene->scene.pending_changes() : 0;
}

PLENIX_EXPORT PlenixSceneStatus plenix_scene_status(const PlenixScene* scene)
{
    // A null scene gives an all-zero status, including a camera scale of 0, unlike the camera
    // exports, which fall back to 1.
    if (!scene)
        return PlenixSceneStatus {};
    return guarded(PlenixSceneStatus {}, [&] {
        PlenixSceneStatus record {};
        const plenix::scene::SceneStatus status = scene->scene.status();
        record.revision = status.revision;
        record.frames = status.frames;
        record.selected = status.selected;
        record.selected_frame = status.selected_frame;
        record.placement_steps = status.placement_steps;
        record.camera_x = status.camera.x;
        record.camera_y = status.camera.y;
        record.camera_scale = status.camera.scale;
        record.first_frame_live = status.first_frame_live;
        record.has_content = status.has_content;
        record.has_selection = status.has_selection;
        return record;
    });
}

PLENIX_EXPORT bool plenix_scene_bind(PlenixScene* scene, uint64_t frame, uint64_t page)
{
    if (!scene)
        return false;
    // Page 0 makes the second argument false, the same value plenix_scene_unbind passes, so 0
    // cannot be bound as a page.
    return guarded(false, [&] { return scene->scene.bind_page(frame, page != 0, page).has_value(); });
}

PLENIX_EXPORT bool plenix_scene_unbind(PlenixScene* scene, uint64_t frame, uint64_t page, uint64_t reserved)
{
    (void)reserved;
    if (!scene)
        return false;
    return guarded(false, [&] {
        const Frame* found = scene->scene.find(frame);
        // Guards against a late unbind: if the frame has moved on from page 7 to page 9, a request
        // to unbind 7 returns false and leaves 9 bound. A frame with no page compares unequal too.
        if (!found || found->page != page)
            return false;
        return scene->scene.bind_page(frame, false, page).has_value();
    });
}

PLENIX_EXPORT uint64_t plenix_scene_bound_page(const PlenixScene* scene, uint64_t frame)
{
    if (!scene)
        return 0;
    const Frame* found = scene->scene.find(frame);
    return found && found->page ? *found->page : 0;
}

PLENIX_EXPORT bool plenix_scene_attach_embedded(PlenixScene* scene, uint64_t frame, uint64_t page)
{
    // The null test short-circuits, so the lambda does not run without a scene.
    return scene && guarded(false, [&] { return static_cast<bool>(scene->scene.attach_embedded(frame, page)); });
}

PLENIX_EXPORT void plenix_scene_discard_web_preview(PlenixScene* scene, uint64_t frame)
{
    if (scene)
        guarded([&] { scene->scene.discard_web_preview(frame); });
}

PLENIX_EXPORT bool plenix_scene_preview_pending(const PlenixScene* scene, uint64_t frame)
{
    if (!scene)
        return false;
    const Frame* found = scene->scene.find(frame);
    return found && found->waits_for_preview();
}

} // extern "C"
