// Pages, previews and thumbnails of the scene's webpage frames.
#include "renderer/scene/Scene.h"

namespace plenix::scene {

// Binds a page to a frame, or releases the frame's page when bind is false. Every refusal,
// including a failed reserve, comes before the first change, so an error leaves the frame and
// bound_pages_ as they were.
SceneResult Scene::bind_page(std::uint64_t id, bool bind, std::uint64_t page)
{
    Frame* frame = frames_.find(id);
    if (!frame)
        return std::unexpected(SceneError::MissingFrame);
    // A blank frame cannot take a page and is reported like an unknown id; releasing is not
    // refused for it.
    if (bind && frame->kind == FrameKind::Blank)
        return std::unexpected(SceneError::MissingFrame);
    if (frame->page) {
        if (!bind) {
            bound_pages_.erase(*frame->page);
            frame->page.reset();
            frame->embedded = false;
            frame->embedded_viewport = 0;
            ++revision_;
            return {};
        }
        // Binding the page the frame already has keeps its embedded state and viewport and leaves
        // the revision alone.
        if (*frame->page == page)
            return {};
    } else if (!bind) {
        return {};
    }

    // The frame's own page was dealt with above, so a hit here means that another frame holds the
    // page.
    if (bound_pages_.contains(page))
        return std::unexpected(SceneError::DuplicateIdentity);
    if (!frame->page && !bound_pages_.reserve(bound_pages_.size() + 1))
        return std::unexpected(SceneError::Capacity);
    // The old page goes before the new one comes in: a swap leaves the set at its size, which is
    // why room was reserved just for a first binding.
    if (frame->page)
        bound_pages_.erase(*frame->page);
    bound_pages_.insert(page);
    frame->page = page;
    // The embedded state belonged to the old page, so attach_embedded has to be called again for
    // the new one.
    frame->embedded = false;
    frame->embedded_viewport = 0;
    // The first binding gives the frame its own id as artifact; later bindings keep it, and
    // releasing the page does not clear it.
    if (!frame->artifact)
        frame->artifact = id;
    ++revision_;
    return {};
}

bool Scene::attach_embedded(std::uint64_t id, std::uint64_t page)
{
    Frame* frame = frames_.find(id);
    // A call that names a page the frame no longer holds changes nothing.
    if (!frame || frame->page != page)
        return false;
    frame->embedded = true;
    ++revision_;
    return true;
}

bool Scene::set_embedded_viewport(std::uint64_t id, std::uint64_t page, std::uint64_t value)
{
    Frame* frame = frames_.find(id);
    if (!frame || !frame->embedded || frame->page != page || frame->embedded_viewport == value)
        return false;
    frame->embedded_viewport = value;
    ++revision_;
    return true;
}

void Scene::request_preview(std::uint64_t id, std::uint64_t token)
{
    // A newer token replaces the older one, so captured() then refuses a capture made for the
    // older request.
    if (Frame* frame = frames_.find(id))
        frame->requested_preview = token;
}

bool Scene::captured(std::uint64_t id, std::uint64_t token, std::uint32_t width, std::uint32_t height)
{
    Frame* frame = frames_.find(id);
    // Token 0 means "nothing requested", and a capture size outside 1…2048 would break the
    // frame's own rule, so neither is taken.
    if (!frame || token == 0 || frame->requested_preview != token || !valid_capture_size({width, height}))
        return false;
    frame->preview = token;
    // A fresh capture takes the place of the saved thumbnail.
    frame->saved_thumbnail = 0;
    frame->capture_size = {width, height};
    ++revision_;
    return true;
}

void Scene::discard_web_preview(std::uint64_t id)
{
    Frame* frame = frames_.find(id);
    if (!frame || frame->kind != FrameKind::Webpage)
        return;
    // Clearing the request as well makes captured() turn down a capture that is still on its way.
    frame->requested_preview = 0;
    frame->saved_thumbnail = 0;
    frame->preview.reset();
    ++revision_;
}

void Scene::set_saved_thumbnail(std::uint64_t id, const PreviewKey& key)
{
    Frame* frame = frames_.find(id);
    if (!frame || frame->kind != FrameKind::Webpage || key.scene != plenix_ || frame->artifact != key.artifact
        || key.token == 0)
        return;
    frame->saved_thumbnail = key.token;
    frame->saved_thumbnail_size = {key.width, key.height};
}

std::optional<Frame> Scene::thumbnail_candidate(std::uint64_t id, double view_width, double view_height) const
{
    const Frame* frame = frames_.find(id);
    if (!frame || frame->kind != FrameKind::Webpage || !frame->artifact || frame->embedded_viewport != 0
        || frame->waits_for_preview())
        return std::nullopt;
    const Rect& b = frame->bounds;
    // The header strip does not count: a frame with just its header in view is no candidate.
    const Rect below_header {b.x, b.y + frame->header_height, b.width, b.height - frame->header_height};
    // The view in plenix units: 800 by 600 view points at scale 2 cover 400 by 300.
    const Rect visible {camera_.x, camera_.y, view_width / camera_.scale, view_height / camera_.scale};
    if (!overlaps(below_header, visible))
        return std::nullopt;
    return *frame;
}

} // namespace plenix::scene
