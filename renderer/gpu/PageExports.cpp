// The renderer's C exports of scene submission, page surfaces, surface slots and the paint
// intake. Page and scene calls come from the host's main thread; plenix_acquire and
// plenix_remove_child from its render queue.

#include "renderer/capi/SceneHandle.h"
#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"
#include "renderer/gpu/Submission.h"

#include <cmath>
#include <memory>

using plenix::renderer::Acquired;
using plenix::renderer::guarded;
using plenix::renderer::Renderer;

namespace {

// Checks the arguments of C calls, builds scene snapshots and passes the work to the Renderer
// behind the handle. Submissions read the scene into an immutable snapshot before the renderer is
// entered, so the renderer works on that snapshot and not on the live scene. Renderer calls go
// through guarded, which answers an empty result for a null handle and turns an exception into a
// renderer fault. Paint requests fill the caller's output record just when a texture was leased,
// so the caller must check the returned bool before reading it.
bool write(const std::optional<Acquired>& acquired, PlenixPageAcquired* out)
{
    if (!acquired)
        return false;
    out->lease = acquired->lease;
    out->texture = acquired->texture;
    return true;
}

// The status with the submitted snapshot's figures, and the snapshot itself.
std::shared_ptr<const plenix::scene::Snapshot> snapshotFor(PlenixScene* scene, const PlenixConfiguration& configuration,
    PlenixSceneStatus& status)
{
    const auto [width, height] = plenix::renderer::viewSize(configuration);
    // The margin is the sum of connector_width and connector_arrow, so 2 and 10 give 12. Shared
    // ownership lets the renderer keep the snapshot after the export returns.
    auto snapshot = std::make_shared<const plenix::scene::Snapshot>(scene->scene.snapshot_with_connector_margin(width,
        height, configuration.connector_width + configuration.connector_arrow));
    status.snapshot_frames = snapshot->frames.size();
    status.visited = snapshot->visited;
    status.matched = snapshot->matched;
    status.visible_pixels = plenix::renderer::visiblePixels(*snapshot, width, height, configuration.backing_scale);
    return snapshot;
}

} // namespace

extern "C" {

PLENIX_EXPORT PlenixSceneStatus plenix_scene_submit(PlenixRenderer* renderer, PlenixScene* scene,
    PlenixConfiguration* configuration)
{
    if (scene == nullptr || configuration == nullptr)
        return PlenixSceneStatus {};
    // The outer guard covers the scene work and the inner one the renderer work. With a null
    // renderer, or when the submission throws, the caller still gets the scene's status.
    return plenix::capi::guarded(PlenixSceneStatus {}, [&] {
        PlenixSceneStatus status = plenix_scene_status(scene);
        auto snapshot = snapshotFor(scene, *configuration, status);
        // Frame 1 is the standalone page: the host places its view where the frame is shown.
        if (const auto first = scene->scene.presented_frame(1)) {
            const plenix::scene::Camera& camera = scene->scene.camera();
            // The frame's offset from the camera is multiplied by the camera's scale: x 300 with
            // the camera at 100 and scale 2 gives 400. Without a frame 1 the caller's placement
            // stays untouched.
            configuration->placement[0] = (first->bounds.x - camera.x) * camera.scale;
            configuration->placement[1] = (first->bounds.y - camera.y) * camera.scale;
            configuration->placement[2] = camera.scale;
        }
        // Copied after the placement is written, so the renderer stores the same placement the
        // host reads back.
        const PlenixConfiguration copy = *configuration;
        // guarded has to return a value, so a body without a result answers a 0 that is then
        // ignored.
        guarded(renderer, 0, [&](Renderer& r) {
            r.submit_scene(std::move(snapshot), copy);
            return 0;
        });
        return status;
    });
}

PLENIX_EXPORT PlenixSceneStatus plenix_child_submit(PlenixRenderer* renderer, PlenixScene* scene,
    const PlenixConfiguration* configuration)
{
    if (scene == nullptr || configuration == nullptr)
        return PlenixSceneStatus {};
    return plenix::capi::guarded(PlenixSceneStatus {}, [&] {
        const PlenixSceneStatus status = plenix_scene_status(scene);
        // The snapshot's figures go into a separate copy. The caller gets the plain scene status,
        // unlike in plenix_scene_submit, and its configuration is not written to.
        PlenixSceneStatus extended = status;
        auto snapshot = snapshotFor(scene, *configuration, extended);
        guarded(renderer, 0, [&](Renderer& r) {
            r.submit_child(std::move(snapshot), *configuration);
            return 0;
        });
        return status;
    });
}

PLENIX_EXPORT void plenix_focus_submit(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, uint64_t page,
    const PlenixConfiguration* configuration)
{
    if (scene == nullptr || configuration == nullptr)
        return;
    plenix::capi::guarded([&] {
        auto snapshot = plenix::renderer::focusSnapshot(scene->scene, frame, page, *configuration);
        // Without a focus snapshot nothing is submitted and the current scene stays. Otherwise the
        // snapshot takes the main scene's place together with its configuration, since it goes
        // through submit_scene.
        if (!snapshot)
            return;
        auto shared = std::make_shared<const plenix::scene::Snapshot>(std::move(*snapshot));
        guarded(renderer, 0, [&](Renderer& r) {
            r.submit_scene(std::move(shared), *configuration);
            return 0;
        });
    });
}

PLENIX_EXPORT bool plenix_remove_child(PlenixRenderer* renderer)
{
    // False stands for a null handle, an exception or a failed wait for the GPU. After a failed
    // wait the child is still in place.
    return guarded(renderer, false, [](Renderer& r) { return r.remove_child(); });
}

PLENIX_EXPORT bool plenix_acquire(PlenixRenderer* renderer, uint32_t kind, uint32_t width, uint32_t height,
    PlenixPageAcquired* out)
{
    // The kind is checked here because Renderer::acquire takes any nonzero kind for the popup.
    if (out == nullptr || (kind != PlenixAcquirePage && kind != PlenixAcquirePopup))
        return false;
    return guarded(renderer, false, [&](Renderer& r) { return write(r.acquire(kind, width, height), out); });
}

PLENIX_EXPORT bool plenix_configure_page(PlenixRenderer* renderer, uint64_t page,
    const PlenixConfiguration* configuration, bool owns_popup)
{
    if (configuration == nullptr)
        return false;
    // After a refused configuration, plenix_acquire_page gives no texture for the page until a
    // later configuration is accepted.
    return guarded(renderer, false, [&](Renderer& r) { return r.configure_page(page, *configuration, owns_popup); });
}

PLENIX_EXPORT bool plenix_advance_page(PlenixRenderer* renderer, uint64_t page)
{
    return guarded(renderer, false, [&](Renderer& r) { return r.advance_page(page); });
}

PLENIX_EXPORT void plenix_invalidate_page(PlenixRenderer* renderer, uint64_t page, bool reset_sequence)
{
    guarded(renderer, 0, [&](Renderer& r) {
        r.invalidate_page(page, reset_sequence);
        return 0;
    });
}

PLENIX_EXPORT void plenix_page_begin_document(PlenixRenderer* renderer, uint64_t page, uint64_t document,
    bool new_generation)
{
    guarded(renderer, 0, [&](Renderer& r) {
        r.begin_document(page, document, new_generation);
        return 0;
    });
}

PLENIX_EXPORT bool plenix_page_progress(PlenixRenderer* renderer, uint64_t page, uint64_t document, double progress)
{
    return guarded(renderer, false, [&](Renderer& r) { return r.page_progress(page, document, progress); });
}

PLENIX_EXPORT PlenixConfiguration plenix_page_viewport(PlenixRenderer* renderer, uint64_t page)
{
    PlenixConfiguration empty {};
    // A scale of 1 keeps the placement usable for a null handle; Renderer::page_viewport gives the
    // same answer for an unknown page.
    empty.placement[2] = 1.0;
    return guarded(renderer, empty, [&](Renderer& r) { return r.page_viewport(page); });
}

PLENIX_EXPORT bool plenix_page_enabled(PlenixRenderer* renderer, uint64_t page)
{
    return guarded(renderer, false, [&](Renderer& r) { return r.page_enabled(page); });
}

PLENIX_EXPORT bool plenix_page_painted(PlenixRenderer* renderer, uint64_t page)
{
    return guarded(renderer, false, [&](Renderer& r) { return r.page_painted(page); });
}

PLENIX_EXPORT bool plenix_page_composed(PlenixRenderer* renderer, uint64_t page)
{
    return guarded(renderer, false, [&](Renderer& r) { return r.page_composed(page); });
}

PLENIX_EXPORT bool plenix_page_resize_stalled(PlenixRenderer* renderer, uint64_t page, uint64_t now_ms)
{
    // Not a pure query: it also clears the page's stall timer when the page is disabled or has no
    // matching idle texture.
    return guarded(renderer, false, [&](Renderer& r) { return r.page_resize_stalled(page, now_ms); });
}

PLENIX_EXPORT void plenix_retire_page(PlenixRenderer* renderer, uint64_t page)
{
    guarded(renderer, 0, [&](Renderer& r) {
        r.retire_page(page);
        return 0;
    });
}

PLENIX_EXPORT PlenixSize plenix_adjacent_page_size(double width, double height)
{
    // NaN fails both comparisons, so it is out of range too.
    const auto inRange = [](double value) { return value >= 1 && value <= 1e12; };
    if (!inRange(width) || !inRange(height))
        return PlenixSize {0, 0};
    // The smallest of the three limits wins: 800 by 600 loses 4 and becomes 800 by 596, while 10
    // by 10 loses 2 and becomes 10 by 8. A height of 1 would shrink to 0.8 and gives the zero size
    // instead.
    const double inset = std::fmin(std::fmin(width * 0.25, 4.0), height / 5);
    if (height - inset < 1)
        return PlenixSize {0, 0};
    return PlenixSize {width, height - inset};
}

PLENIX_EXPORT void plenix_promote_surface(PlenixRenderer* renderer, uint64_t page)
{
    guarded(renderer, 0, [&](Renderer& r) {
        r.promote_surface(page);
        return 0;
    });
}

PLENIX_EXPORT void plenix_foreground(PlenixRenderer* renderer, uint64_t page)
{
    guarded(renderer, 0, [&](Renderer& r) {
        r.foreground(page);
        return 0;
    });
}

PLENIX_EXPORT bool plenix_stage_page(PlenixRenderer* renderer, uint64_t page, bool stage)
{
    return guarded(renderer, false, [&](Renderer& r) { return r.stage_page(page, stage); });
}

PLENIX_EXPORT void plenix_output_capacity_changed(PlenixRenderer* renderer, uint8_t state)
{
    // States 0 and 1 set whether the output is constrained. A higher value changes the capacity
    // epoch alone.
    guarded(renderer, 0, [&](Renderer& r) {
        r.capacity_changed(state);
        return 0;
    });
}

PLENIX_EXPORT bool plenix_acquire_page(PlenixRenderer* renderer, uint64_t page, bool popup,
    const PlenixPagePaint* paint, PlenixPageAcquired* out)
{
    if (paint == nullptr || out == nullptr)
        return false;
    return guarded(renderer, false, [&](Renderer& r) { return write(r.acquire_page(page, popup, *paint), out); });
}

PLENIX_EXPORT void plenix_focus_native_surface(PlenixRenderer* renderer, uint64_t page)
{
    guarded(renderer, 0, [&](Renderer& r) {
        // Page 0 means that no page has the focused native surface.
        r.set_focused_native_surface(page == 0 ? std::nullopt : std::optional<std::uint64_t>(page));
        return 0;
    });
}

} // extern "C"
