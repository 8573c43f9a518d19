// Exports that read a displayed scene, alone or together with the live scene.
#include "renderer/capi/DisplayedScene.h"
#include "renderer/capi/SceneHandle.h"

using plenix::capi::guarded;
using plenix::scene::Snapshot;

// Lets C callers read the snapshot held by a displayed-scene handle and lets a live scene be
// hit-tested or updated against it. The simple readers test the handle for null and copy one value
// out of the snapshot, with zero or a neutral camera standing for no handle. Work that walks a
// list or touches the live scene runs inside guarded, so an exception becomes the empty result.
// The snapshot is constant, so reads need no lock, but a caller must hold a reference for as long
// as it reads.
PlenixDisplayedScene* PlenixDisplayedScene::create(std::shared_ptr<const Snapshot> snapshot)
{
    // Refusing null here is what lets snapshot() dereference its pointer without a check.
    if (!snapshot)
        return nullptr;
    return new PlenixDisplayedScene(std::move(snapshot));
}

// The destructor is private, so dropping the last reference is how a handle gets freed; outside
// code cannot delete one directly.
void PlenixDisplayedScene::release()
{
    // Release orders this handle's reads before the free; acquire makes the freeing thread see them.
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

extern "C" {

PLENIX_EXPORT PlenixCamera plenix_displayed_camera(const PlenixDisplayedScene* displayed)
{
    // The fallback scale is 1 rather than 0, so a caller that divides by it still gets finite
    // numbers.
    if (!displayed)
        return {0, 0, 1};
    const plenix::scene::Camera& camera = displayed->snapshot().camera;
    return {camera.x, camera.y, camera.scale};
}

PLENIX_EXPORT uint64_t plenix_displayed_plenix(const PlenixDisplayedScene* displayed)
{
    return displayed ? displayed->snapshot().plenix : 0;
}

PLENIX_EXPORT uint64_t plenix_displayed_revision(const PlenixDisplayedScene* displayed)
{
    return displayed ? displayed->snapshot().revision : 0;
}

PLENIX_EXPORT uint64_t plenix_displayed_focus_stamp(const PlenixDisplayedScene* displayed)
{
    // 0 covers both a null handle and a snapshot without a focus pose; the pose is tested before
    // its stamp is read.
    return displayed && displayed->snapshot().focus_pose ? displayed->snapshot().focus_pose->stamp : 0;
}

// Accepts null. The caller must not touch the handle afterwards, since its reference may have been
// the last.
PLENIX_EXPORT void plenix_displayed_release(PlenixDisplayedScene* displayed)
{
    if (displayed)
        displayed->release();
}

PLENIX_EXPORT void plenix_displayed_pages(const PlenixDisplayedScene* displayed, void* context,
    PlenixEmbeddedPlacementCallback callback)
{
    if (!displayed || !callback)
        return;
    // An exception partway ends the loop silently: records already delivered stand, and the caller
    // gets no sign that the list is short.
    guarded([&] {
        for (const plenix::scene::EmbeddedPlacement& p : displayed->snapshot().embedded_placements()) {
            // The record lives on this stack frame for one iteration, so the callback must copy
            // what it wants to keep, not the pointer.
            PlenixEmbeddedPlacement record {};
            record.page = p.page;
            record.embedded_viewport = p.embedded_viewport;
            record.frame = p.frame;
            record.x = p.view.x;
            record.y = p.view.y;
            record.width = p.view.width;
            record.height = p.view.height;
            record.offset_x = p.offset_x;
            record.offset_y = p.offset_y;
            record.page_width = p.page_width;
            record.page_height = p.page_height;
            record.corner_radius = p.corner_radius;
            record.pose_factor = p.pose_factor;
            record.pose_flag = p.pose_flag;
            record.focused = p.focused;
            callback(context, &record);
        }
    });
}

PLENIX_EXPORT void plenix_displayed_accessible_pages(const PlenixDisplayedScene* displayed, void* context,
    PlenixPageCallback callback, double view_width, double view_height)
{
    if (!displayed || !callback)
        return;
    guarded([&] {
        // Page ids are passed by value, so unlike the placement records they may be kept as they
        // are.
        for (const std::uint64_t page : displayed->snapshot().accessible_pages(view_width, view_height))
            callback(context, page);
    });
}

PLENIX_EXPORT uint64_t plenix_displayed_body_hit(const PlenixDisplayedScene* displayed, const PlenixScene* scene,
    double x, double y)
{
    if (!displayed || !scene)
        return 0;
    return guarded<uint64_t>(0, [&]() -> uint64_t {
        const Snapshot& snapshot = displayed->snapshot();
        // Frame ids are compared within one plenix, so a snapshot of another one reports a miss.
        if (snapshot.plenix != scene->scene.plenix())
            return 0;
        // The scene is what is displayed: answer from it.
        if (snapshot.revision == scene->scene.revision() && !snapshot.focus)
            return scene->scene.body_hit(x, y).value_or(0);
        // Reached when the revisions differ or the snapshot has a focus. With a snapshot at
        // revision 7 and the scene at 8, the answer comes from revision 7, which is what is on
        // show. A hit outside a body gives 0 even if it names a frame.
        const plenix::scene::DisplayedHit hit = snapshot.displayed_body_hit(x, y);
        return hit.in_body ? hit.frame : 0;
    });
}

PLENIX_EXPORT void plenix_scene_resume_displayed_focus(PlenixScene* scene, const PlenixDisplayedScene* displayed)
{
    if (scene && displayed)
        guarded([&] { scene->scene.resume_displayed_focus(displayed->snapshot()); });
}

PLENIX_EXPORT void plenix_scene_resume_displayed_link(PlenixScene* scene, const PlenixDisplayedScene* displayed)
{
    if (scene && displayed)
        guarded([&] { scene->scene.resume_displayed_link(displayed->snapshot()); });
}

PLENIX_EXPORT bool plenix_scene_finish_pickup_camera(PlenixScene* scene, const PlenixDisplayedScene* displayed,
    uint64_t minimum_revision, double x, double y, double scale)
{
    if (!scene || !displayed)
        return false;
    return guarded(false, [&] {
        const Snapshot& snapshot = displayed->snapshot();
        // All four values come from one snapshot, so the scene compares a revision, focus and
        // camera that belong together.
        const plenix::scene::DisplayedView view {snapshot.plenix, snapshot.focus.has_value(), snapshot.revision,
            snapshot.camera};
        return scene->scene.finish_pickup_camera(view, minimum_revision, {x, y, scale});
    });
}

} // extern "C"
