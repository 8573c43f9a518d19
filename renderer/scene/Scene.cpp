/*
 * Builds scenes and applies edits to their frames, keeping the frame table, the bound pages, the
 * spatial index, the connectors and the selection in step. Edits check their input and return an
 * error before they change the scene, then raise the revision. Frames whose bounds change pass
 * through a queue without duplicates, which take_changed_frames empties. A running gesture blocks
 * set_bounds and select, while cancel ends it and restores the state from before it.
 */
#include "renderer/scene/Scene.h"

#include <algorithm>
#include <new>

namespace plenix::scene {

namespace {

// Frame ids are never 0: every export that returns a frame id uses 0 for "none".
bool valid_frame(const Frame& frame)
{
    return frame.id != 0 && valid_rect(frame.bounds) && valid_header_height(frame.header_height, frame.bounds.height);
}

} // namespace

// A scene that fails halfway is thrown away whole, so the loop needs no undo. A repeated frame id
// or a page bound to two frames is a DuplicateIdentity, and running out of memory is reported as
// Capacity.
std::expected<Scene, SceneError> Scene::create(std::uint64_t plenix, std::vector<Frame> frames)
{
    Scene scene(plenix);
    try {
        if (!scene.frames_.reserve(frames.size()) || !scene.bound_pages_.reserve(frames.size()))
            return std::unexpected(SceneError::Capacity);
        std::vector<IndexItem> items;
        items.reserve(frames.size());
        for (Frame& frame : frames) {
            if (!valid_frame(frame))
                return std::unexpected(SceneError::InvalidGeometry);
            if (scene.frames_.contains(frame.id))
                return std::unexpected(SceneError::DuplicateIdentity);
            if (!valid_capture_size(frame.capture_size))
                return std::unexpected(SceneError::InvalidGeometry);
            if (frame.page) {
                if (scene.bound_pages_.contains(*frame.page))
                    return std::unexpected(SceneError::DuplicateIdentity);
                scene.bound_pages_.insert(*frame.page);
            }
            // The index item is taken before the frame is moved into the table.
            items.push_back({frame.id, frame.bounds});
            scene.frames_.insert(frame.id, std::move(frame));
        }
        scene.index_ = SpatialIndex::built(std::move(items));
    } catch (const std::bad_alloc&) {
        return std::unexpected(SceneError::Capacity);
    }
    return scene;
}

// Tracking is switched on, so frames inserted from here on enter the change queue.
Scene Scene::empty(std::uint64_t plenix)
{
    Scene scene(plenix);
    scene.track_changes_ = true;
    return scene;
}

// A bad size gives nullopt, but an unusable zoom or pan is merely skipped and the scene is still
// returned.
std::optional<Scene> Scene::single(double width, double height, double pan_x, double pan_y, double zoom)
{
    const auto usable = [](double side) { return std::isfinite(side) && side > 0 && side <= kCoordinateLimit; };
    if (!usable(width) || !usable(height))
        return std::nullopt;
    Frame frame;
    frame.id = 1;
    frame.artifact = 1;
    frame.page = 1;
    frame.bounds = {0, 0, width, height};
    frame.preview = 1;
    frame.kind = FrameKind::Webpage;
    std::vector<Frame> frames;
    frames.push_back(frame);
    auto created = create(1, std::move(frames));
    if (!created)
        return std::nullopt;
    Scene scene = std::move(*created);

    scene.stop_camera_motion();
    if (std::isfinite(zoom) && zoom > 0) {
        // Zooming about the view point (0, 0) leaves the camera origin where it is.
        Camera zoomed = scene.camera_;
        // The zoom multiplies the current scale, and the clamp turns extreme values into the
        // nearest allowed scale.
        zoomed.scale = std::clamp(zoom * scene.camera_.scale, kMinScale, kMaxScale);
        if (valid_camera(zoomed)) {
            scene.camera_ = zoomed;
            ++scene.revision_;
        }
    }
    // Comes after the zoom because the pan is divided by the new scale: a pan of 100 at scale 2
    // moves the camera by 50.
    if (within_limit(pan_x) && within_limit(pan_y)) {
        Camera panned = scene.camera_;
        panned.x -= pan_x / panned.scale;
        panned.y -= pan_y / panned.scale;
        if (within_limit(panned.x) && within_limit(panned.y)) {
            scene.camera_ = panned;
            ++scene.revision_;
        }
    }
    return scene;
}

// The frame is checked for valid geometry, then for a free id and a free page. An error leaves the
// scene as it was.
SceneResult Scene::insert(Frame frame)
{
    if (!valid_frame(frame))
        return std::unexpected(SceneError::InvalidGeometry);
    if (frames_.contains(frame.id))
        return std::unexpected(SceneError::DuplicateIdentity);
    if (frame.page && bound_pages_.contains(*frame.page))
        return std::unexpected(SceneError::DuplicateIdentity);
    if (!valid_capture_size(frame.capture_size))
        return std::unexpected(SceneError::InvalidGeometry);
    // Everything the insertion stores gets its room first, so it cannot fail halfway.
    if (!frames_.reserve(frames_.size() + 1) || (frame.page && !bound_pages_.reserve(bound_pages_.size() + 1))
        || !index_.reserve() || !changed_set_.reserve(changed_set_.size() + 1)
        || !changed_queue_.reserve(changed_queue_.size() + 1))
        return std::unexpected(SceneError::Capacity);

    if (frame.page)
        bound_pages_.insert(*frame.page);
    connectors_.obstacle_changed(frame.bounds);
    index_.insert(frame.id, frame.bounds);
    highest_frame_id_ = std::max(highest_frame_id_, frame.id);
    highest_stacking_ = std::max(highest_stacking_, frame.stacking);
    // The id is copied because the frame is moved away on the next line and is still needed for
    // the change mark.
    const std::uint64_t id = frame.id;
    frames_.insert(id, std::move(frame));
    ++branch_epoch_;
    changed(id);
    ++revision_;
    return {};
}

// Ends a running gesture first, even one on other frames, so that no gesture still refers to the
// removed frame.
SceneResult Scene::remove(std::uint64_t id)
{
    if (!frames_.contains(id))
        return std::unexpected(SceneError::MissingFrame);
    cancel();
    if (travel_) {
        // Only a camera travel towards this very frame is stopped. Travel to another target goes
        // on.
        const auto* target = std::get_if<FrameTarget>(&travel_->target);
        if (target && target->frame == id) {
            tab_fit_.reset();
            link_reveal_.active = false;
            travel_.reset();
        }
    }
    end_branch_motion();

    const Frame* frame = frames_.find(id);
    if (frame->page)
        bound_pages_.erase(*frame->page);
    frames_.erase(id);
    selection_.erase(id);

    // The frame's record is already gone, so its last rectangle is read from the index, which must
    // happen before the index entry is removed.
    if (const Rect* indexed = index_.bounds(id))
        connectors_.obstacle_changed(*indexed);
    index_.remove(id);
    connectors_.remove_frame(id);
    ++branch_epoch_;
    ++revision_;
    // The id stays in the change queue and is dropped when taken.
    return {};
}

// Refused during a gesture, whose saved rectangles would otherwise overwrite the new bounds on a
// later move or cancel.
SceneResult Scene::set_bounds(std::uint64_t id, const Rect& rect)
{
    if (!valid_rect(rect))
        return std::unexpected(SceneError::InvalidGeometry);
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    const Frame* frame = frames_.find(id);
    if (!frame)
        return std::unexpected(SceneError::MissingFrame);
    // The header must leave some height for the content, so a height equal to the header's is
    // refused too.
    if (rect.height <= frame->header_height)
        return std::unexpected(SceneError::InvalidGeometry);
    end_branch_motion();
    update_bounds(id, rect);
    ++branch_epoch_;
    ++revision_;
    return {};
}

// Does no checks of its own, so callers must pass a valid rectangle. An unknown id is ignored.
void Scene::update_bounds(std::uint64_t id, const Rect& rect)
{
    Frame* frame = frames_.find(id);
    if (!frame)
        return;
    frame->bounds = rect;
    connectors_.moved(index_, id, rect);
    changed(id);
}

// A webpage that already has an artifact is refused, because going on would replace the artifact
// and drop its preview. Otherwise even an unchanged kind clears the preview fields. A Blank frame
// loses its artifact, and other kinds get the frame's own id as artifact.
std::expected<KindChange, SceneError> Scene::set_kind(std::uint64_t id, FrameKind kind)
{
    Frame* frame = frames_.find(id);
    if (!frame)
        return std::unexpected(SceneError::MissingFrame);
    if (kind == FrameKind::Webpage && frame->kind == FrameKind::Webpage && frame->artifact)
        return KindChange::refused;
    // Connectors and branch motion are disturbed only when the kind really changes.
    if (kind != frame->kind) {
        ++branch_epoch_;
        end_branch_motion();
        connectors_.invalidate(id);
        connectors_.obstacle_changed(frame->bounds);
    }
    frame->kind = kind;
    frame->artifact = kind == FrameKind::Blank ? std::nullopt : std::optional<std::uint64_t>(id);
    frame->preview.reset();
    frame->requested_preview = 0;
    frame->saved_thumbnail = 0;
    ++revision_;
    return KindChange::applied;
}

// The maxima only go up, so a reserved id stays taken even if its frame is never inserted.
void Scene::reserve_frame_ids(std::uint64_t id, std::uint64_t stacking)
{
    highest_frame_id_ = std::max(highest_frame_id_, id);
    highest_stacking_ = std::max(highest_stacking_, stacking);
}

void Scene::changed(std::uint64_t id)
{
    if (track_changes_)
        mark_changed(id);
}

// The set mirrors the queue, so a frame that changes ten times before it is taken is queued once,
// at the place of its first change.
void Scene::mark_changed(std::uint64_t id)
{
    if (changed_set_.contains(id))
        return;
    try {
        changed_set_.insert(id);
        changed_queue_.push_back(id);
    } catch (const std::bad_alloc&) {
        // Out of memory: forget the mark rather than leave the set and the queue disagreeing.
        changed_set_.erase(id);
    }
}

// Ids of removed frames count towards n but are left out of the result. A short or empty result
// therefore does not prove that the queue is empty.
std::vector<std::uint64_t> Scene::take_changed_frames(std::size_t n)
{
    std::vector<std::uint64_t> taken;
    // Room is made before the first id is popped, so a failed allocation loses no marks.
    taken.reserve(std::min(n, changed_queue_.size()));
    for (std::size_t i = 0; i < n && !changed_queue_.empty(); ++i) {
        const std::uint64_t id = changed_queue_.pop_front();
        // Leaving the set lets the next change queue the frame again.
        changed_set_.erase(id);
        if (frames_.contains(id))
            taken.push_back(id);
    }
    return taken;
}

SceneResult Scene::replace_content(std::uint64_t id, std::uint64_t artifact, std::optional<std::uint64_t> preview)
{
    Frame* frame = frames_.find(id);
    if (!frame)
        return std::unexpected(SceneError::MissingFrame);
    frame->artifact = artifact;
    frame->preview = preview;
    ++revision_;
    return {};
}

std::optional<Frame> Scene::frame(std::uint64_t id) const
{
    const Frame* frame = frames_.find(id);
    if (!frame)
        return std::nullopt;
    return *frame;
}

// During a resize the copy carries the bounds from before it, since the new ones are not final
// until the pointer is released.
std::optional<Frame> Scene::frame_to_save(std::uint64_t id) const
{
    std::optional<Frame> frame = this->frame(id);
    if (!frame || !gesture_)
        return frame;
    if (const auto* resize = std::get_if<ResizeGesture>(&*gesture_); resize && resize->frame == id)
        frame->bounds = resize->stored;
    return frame;
}

// Each gesture is undone from what it saved at its start: the selection, the stored bounds or the
// camera. Without a gesture nothing happens, and the revision stays.
void Scene::cancel()
{
    if (!gesture_)
        return;
    Gesture gesture = std::move(*gesture_);
    gesture_.reset();
    if (auto* marquee = std::get_if<MarqueeGesture>(&gesture)) {
        IdSet initial;
        // If there is no room for the old selection, the one made by the marquee stays.
        if (initial.reserve(marquee->initial.size())) {
            for (const std::uint64_t id : marquee->initial)
                initial.insert(id);
            selection_ = std::move(initial);
        }
    } else if (const auto* resize = std::get_if<ResizeGesture>(&gesture)) {
        if (Frame* frame = frames_.find(resize->frame)) {
            frame->bounds = resize->stored;
            connectors_.moved(index_, resize->frame, resize->stored);
            changed(resize->frame);
        }
    } else if (const auto* move = std::get_if<MoveGesture>(&gesture)) {
        // Back to the stored bounds, not where a branch motion was drawing them.
        for (const MoveItem& item : move->items) {
            // Frames that no longer exist are skipped, and the rest go back.
            if (Frame* frame = frames_.find(item.frame)) {
                frame->bounds = item.stored;
                connectors_.moved(index_, item.frame, item.stored);
                changed(item.frame);
            }
        }
    } else if (const auto* pan = std::get_if<PanGesture>(&gesture)) {
        camera_ = pan->start_camera;
    }
    ++revision_;
}

// Also forgets the saved camera, which select leaves alone.
void Scene::stop_camera_motion()
{
    tab_fit_.reset();
    link_reveal_.active = false;
    saved_camera_.reset();
    travel_.reset();
}

void Scene::select(std::uint64_t frame)
{
    if (gesture_ || !frames_.contains(frame))
        return;
    // The new selection gets its room before any state is reset, so a failed reservation changes
    // nothing.
    IdSet selection;
    if (!selection.reserve(1))
        return;
    selection.insert(frame);
    focused_tab_.reset();
    tab_fit_.reset();
    link_reveal_.active = false;
    travel_.reset();
    ++branch_epoch_;
    selection_ = std::move(selection);
    ++revision_;
}

SceneStatus Scene::status() const
{
    SceneStatus status;
    status.revision = revision_;
    status.frames = frames_.size();
    status.selected = selection_.size();
    // With none or several selected, selected_frame keeps its default value.
    if (selection_.size() == 1)
        selection_.for_each([&](std::uint64_t id) { status.selected_frame = id; });
    status.placement_steps = placement_steps_;
    status.camera = camera_;
    const Frame* first = frames_.find(1);
    // Concerns the frame with id 1 alone. It needs a bound page, and must be selected unless
    // nothing is.
    status.first_frame_live = first && first->page && (selection_.empty() || selection_.contains(1));
    // Tab slots count as content even when there are no frames, and a focused tab counts as a
    // selection.
    status.has_content = !frames_.empty() || !tab_slots_.empty();
    status.has_selection = !selection_.empty() || focused_tab_.has_value();
    return status;
}

} // namespace plenix::scene
