// Selection by command and the frames commands act on.
#include "renderer/scene/Scene.h"

namespace plenix::scene {

SceneResult Scene::select_all()
{
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    // The new set is filled on the side, so running out of room leaves the old selection in place.
    IdSet all;
    if (!all.reserve(frames_.size()))
        return std::unexpected(SceneError::Capacity);
    frames_.for_each([&](std::uint64_t id, const Frame&) { all.insert(id); });
    selection_ = std::move(all);
    focused_tab_.reset();
    tab_fit_.reset();
    link_reveal_.active = false;
    travel_.reset();
    ++branch_epoch_;
    ++revision_;
    return {};
}

// Steps through the visible frames from bottom to top and wraps round: with three frames, index 2
// leads to index 0. A selected frame outside the view is not in the snapshot, so the step then
// starts at index 0.
bool Scene::select_next(double view_width, double view_height)
{
    const Snapshot snapshot = collect_frame_snapshot(view_width, view_height);
    if (snapshot.frames.empty())
        return false;
    std::size_t next = 0;
    for (std::size_t i = 0; i < snapshot.frames.size(); ++i) {
        // With several frames selected, the lowest one in the stacking decides.
        if (snapshot.frames[i].selected) {
            next = i + 1 == snapshot.frames.size() ? 0 : i + 1;
            break;
        }
    }
    select(snapshot.frames[next].frame.id);
    return true;
}

// Lists the bottommost selected frames first and stops at capacity, so the ones left out are the
// topmost.
std::vector<SelectedFrame> Scene::selected_in_view(double view_width, double view_height, std::size_t capacity) const
{
    std::vector<SelectedFrame> selected;
    if (selection_.empty() || capacity == 0)
        return selected;
    const double s = camera_.scale;
    for (const FrameSnapshot& entry : collect_frame_snapshot(view_width, view_height).frames) {
        if (!entry.selected)
            continue;
        // From plenix units to view points: with the camera at x 100 and scale 2, a body at x 150
        // that is 80 wide lands at 100 and is 160 wide.
        const Rect body = entry.frame.body();
        selected.push_back(
            {entry.frame.id, {(body.x - camera_.x) * s, (body.y - camera_.y) * s, body.width * s, body.height * s}});
        if (selected.size() == capacity)
            break;
    }
    return selected;
}

namespace {

// The only selected frame; with nothing selected in an untracked scene (fixture or single page),
// frame 1.
std::optional<std::uint64_t> target_candidate(const IdSet& selection, bool track_changes)
{
    std::optional<std::uint64_t> candidate;
    if (selection.size() == 1)
        selection.for_each([&](std::uint64_t id) { candidate = id; });
    else if (selection.empty() && !track_changes)
        candidate = 1;
    return candidate;
}

} // namespace

std::optional<std::uint64_t> Scene::focus_target() const
{
    const std::optional<std::uint64_t> candidate = target_candidate(selection_, track_changes_);
    // The candidate is just an id, and frame 1 may not exist, so it has to be looked up before it
    // counts.
    const Frame* frame = candidate ? frames_.find(*candidate) : nullptr;
    if (!frame || frame->kind == FrameKind::Blank)
        return std::nullopt;
    return candidate;
}

std::optional<std::uint64_t> Scene::browsing_target() const
{
    const std::optional<std::uint64_t> candidate = target_candidate(selection_, track_changes_);
    const Frame* frame = candidate ? frames_.find(*candidate) : nullptr;
    // Narrower than focus_target: any kind other than a webpage is turned down, not just a blank
    // frame.
    if (!frame || frame->kind != FrameKind::Webpage)
        return std::nullopt;
    return candidate;
}

} // namespace plenix::scene
