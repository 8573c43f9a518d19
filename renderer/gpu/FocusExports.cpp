// Focus travel and the resize grip: the renderer's operations and their C exports, called
// on the host's main thread.

#include "renderer/capi/DisplayedScene.h"
#include "renderer/capi/SceneHandle.h"
#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"
#include "renderer/gpu/Submission.h"

#include <algorithm>
#include <cmath>

namespace plenix::renderer {

void Renderer::start_focus_travel(std::shared_ptr<const scene::Snapshot> snapshot, std::uint64_t frame,
    const scene::Rect& rect, bool entering, bool reduced_motion, std::uint64_t token, std::uint32_t frame_rate,
    double scale, double top_inset, std::optional<TravellingChild> child)
{
    const double time = now();
    auto state = lockState();
    // The running travel is handed to create before it is replaced, all under one lock, so that a
    // reversal picks up its current value and speed.
    FocusTravel travel = FocusTravel::create(std::move(snapshot), frame, rect, entering ? 1 : 0, reduced_motion,
        state->focus_travel, time, scale, top_inset);
    travel.child = child;
    // This must follow create, which returns a travel that awaits nothing; with a token other than
    // 0 the clock is held until that token is resolved.
    travel.wait_for_presentation(token, frame_rate);
    state->focus_travel = std::move(travel);
    ++state->changes;
}

void Renderer::cancel_focus_travel()
{
    auto state = lockState();
    if (!state->focus_travel)
        return;
    state->focus_travel.reset();
    ++state->changes;
}

// A query that also cleans up: it drops a travel that has settled, and counts that as a change.
bool Renderer::focus_travelling()
{
    const double time = now();
    auto state = lockState();
    if (!state->focus_travel)
        return false;
    // A travel that has settled is over; kept, it would hold the view in travel for good.
    if (!state->configuration)
        return true;
    const auto [width, height] = viewSize(*state->configuration);
    // A travel still awaiting its first presentation is kept whatever its projection says, since
    // its clock has not started. Otherwise an empty projection means that the spring has come to
    // rest.
    if (state->focus_travel->awaiting == 0 && !state->focus_travel->projection(time, width, height)) {
        state->focus_travel.reset();
        ++state->changes;
        return false;
    }
    return true;
}

std::uint64_t Renderer::focus_layer_poses(std::uint64_t token, std::uint32_t frame_rate, std::optional<double> offset,
    std::span<PlenixLayerPose> out, double view_width, double view_height)
{
    const double time = now();
    auto state = lockState();
    if (!state->focus_travel)
        return 0;
    // A nonzero count means that layer_poses has also restarted the travel's clock and ended the
    // wait, which is why it counts as a change; on 0 the travel is as it was.
    const std::uint64_t written =
        state->focus_travel->layer_poses(token, frame_rate, offset, out, view_width, view_height, time);
    if (written != 0)
        ++state->changes;
    return written;
}

bool Renderer::resolve_first_focus_sample(std::uint64_t token, bool presented)
{
    const double time = now();
    auto state = lockState();
    // An awaiting value of 0 means that no presentation is awaited, so token 0 must not be allowed
    // to match it.
    if (!state->focus_travel || token == 0 || state->focus_travel->awaiting != token)
        return false;
    if (presented) {
        // Starting the clock one minimum step back avoids a jump. At 60 frames a second
        // min_elapsed is about 0.0167, so a presentation at 10 s sets start to 9.9833 and the next
        // sample carries on from the held one. If the frame was not presented, the wait goes on.
        state->focus_travel->start = time - state->focus_travel->min_elapsed;
        state->focus_travel->awaiting = 0;
    }
    ++state->changes;
    return true;
}

void Renderer::update_travelling_child(std::uint64_t plenix, std::uint64_t frame, std::uint64_t page,
    std::uint64_t viewport)
{
    auto state = lockState();
    auto& travel = state->focus_travel;
    if (!travel || !travel->snapshot || travel->snapshot->plenix != plenix || !travel->child)
        return;
    TravellingChild& child = *travel->child;
    // The viewport is taken over only for the same frame still showing the same page; an equal
    // viewport is no change.
    if (child.frame != frame || child.page != page || child.embedded_viewport == viewport)
        return;
    child.embedded_viewport = viewport;
    ++state->changes;
}

void Renderer::set_resize_grip(std::optional<ResizeGrip> grip, bool reduced_motion)
{
    auto state = lockState();
    if (state->resize_grip == grip && state->grip_reduced_motion == reduced_motion)
        return;
    state->resize_grip = grip;
    state->grip_reduced_motion = reduced_motion;
    ++state->changes;
}

} // namespace plenix::renderer

using plenix::renderer::guarded;
using plenix::renderer::Renderer;

extern "C" {

PLENIX_EXPORT void plenix_focus_travel(PlenixRenderer* renderer, PlenixScene* scene, uint64_t frame, bool entering,
    bool reduced_motion, uint64_t token, uint32_t frame_rate, uint64_t child_frame, double top_inset, double view_width,
    double view_height)
{
    guarded(renderer, 0, [&](Renderer& r) {
        // A null scene, like a frame that the scene does not present, cancels the running travel
        // instead of leaving it on an outdated picture.
        if (scene == nullptr) {
            r.cancel_focus_travel();
            return 0;
        }
        const plenix::scene::Scene& model = scene->scene;
        const std::optional<plenix::scene::Frame> shown = model.presented_frame(frame);
        if (!shown) {
            r.cancel_focus_travel();
            return 0;
        }
        const plenix::scene::Camera& camera = model.camera();
        const plenix::scene::Rect& bounds = shown->bounds;
        const double header = shown->header_height;
        // The margin around the page is 4 at most and shrinks with small frames. A frame 400 wide
        // and 300 high with a header of 20 gives min(100, 4, 70) = 4, while one 8 wide gives 2 and
        // keeps a page width of 4.
        const double g = std::min({bounds.width * 0.25, 4.0, (bounds.height - header) * 0.25});
        // Converts the page area from plenix to view coordinates. With bounds.x 200, g 4, camera.x
        // 100 and scale 2, x becomes 208; a width of 400 becomes 784.
        const plenix::scene::Rect rect {(bounds.x + g - camera.x) * camera.scale,
            (bounds.y + header - camera.y) * camera.scale, (bounds.width - 2 * g) * camera.scale,
            (bounds.height - header - g) * camera.scale};

        plenix::scene::Snapshot snapshot = model.snapshot_with_connector_margin(view_width, view_height, 16);
        // With full motion the frame's own entry is removed first, so that the one appended below,
        // whose view is the page rectangle, is its only entry and the last in the list.
        if (!reduced_motion)
            std::erase_if(snapshot.frames, [&](const auto& entry) { return entry.frame.id == frame; });
        snapshot.frames.push_back({*shown, rect, model.selection().contains(frame)});

        std::optional<plenix::renderer::TravellingChild> child;
        // A page travels along only if the linked frame exists and has one; otherwise the travel
        // has no child.
        if (const plenix::scene::Frame* linked = model.find(child_frame); linked != nullptr && linked->page)
            child = plenix::renderer::TravellingChild {linked->id, *linked->page, linked->embedded_viewport};

        // The travel holds its own constant snapshot, so later edits of the scene do not reach it.
        // That is why a new embedded viewport is passed on separately through
        // update_travelling_child.
        r.start_focus_travel(std::make_shared<const plenix::scene::Snapshot>(std::move(snapshot)), frame, rect,
            entering, reduced_motion, token, frame_rate, camera.scale, top_inset, child);
        return 0;
    });
}

PLENIX_EXPORT void plenix_cancel_focus_travel(PlenixRenderer* renderer)
{
    guarded(renderer, 0, [](Renderer& r) {
        r.cancel_focus_travel();
        return 0;
    });
}

PLENIX_EXPORT bool plenix_focus_travelling(PlenixRenderer* renderer)
{
    return guarded(renderer, false, [](Renderer& r) { return r.focus_travelling(); });
}

PLENIX_EXPORT uint64_t plenix_focus_layer_poses(PlenixRenderer* renderer, uint64_t token, uint32_t frame_rate,
    bool no_offset, PlenixLayerPose* out, uint64_t capacity, double view_width, double view_height,
    double offset_seconds)
{
    // The offset test is written as a negated range so that NaN, for which both comparisons are
    // false, is refused too.
    if (frame_rate < 30 || frame_rate > 120 || out == nullptr || capacity < 2 || capacity > 128
        || !(offset_seconds >= 0 && offset_seconds <= 1))
        return 0;
    const std::optional<double> offset = no_offset ? std::nullopt : std::optional<double>(offset_seconds);
    return guarded<std::uint64_t>(renderer, 0, [&](Renderer& r) {
        return r.focus_layer_poses(token, frame_rate, offset, std::span(out, capacity), view_width, view_height);
    });
}

PLENIX_EXPORT bool plenix_resolve_first_focus_sample(PlenixRenderer* renderer, const PlenixDisplayedScene* displayed,
    uint64_t token, bool presented)
{
    if (displayed == nullptr || token == 0)
        return false;
    // The displayed picture must carry the awaited token as its stamp, so a picture drawn for
    // another travel cannot start this one's clock.
    const auto& pose = displayed->snapshot().focus_pose;
    if (!pose || pose->stamp != token)
        return false;
    return guarded(renderer, false, [&](Renderer& r) { return r.resolve_first_focus_sample(token, presented); });
}

PLENIX_EXPORT bool plenix_scene_embedded_viewport(PlenixScene* scene, uint64_t frame, uint64_t page, uint64_t viewport,
    PlenixRenderer* renderer)
{
    if (scene == nullptr)
        return false;
    return plenix::capi::guarded(false, [&] {
        // The scene decides first: if it refuses the viewport, the renderer is not told. Once it
        // accepts, the answer is true whether or not a travel took the viewport over.
        if (!scene->scene.set_embedded_viewport(frame, page, viewport))
            return false;
        const std::uint64_t plenix = scene->scene.plenix();
        guarded(renderer, 0, [&](Renderer& r) {
            r.update_travelling_child(plenix, frame, page, viewport);
            return 0;
        });
        return true;
    });
}

PLENIX_EXPORT void plenix_set_resize_grip(PlenixRenderer* renderer, uint64_t plenix, uint64_t frame, uint32_t corner,
    bool reduced_motion)
{
    guarded(renderer, 0, [&](Renderer& r) {
        std::optional<plenix::renderer::ResizeGrip> grip;
        // Corners 1 to 4 make a grip; other values, 0 included, leave the optional empty and so
        // clear it.
        if (corner >= 1 && corner <= 4)
            grip = plenix::renderer::ResizeGrip {plenix, frame, corner};
        r.set_resize_grip(grip, reduced_motion);
        return 0;
    });
}

} // extern "C"
