#pragma once

#include "renderer/scene/BranchMotion.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Connectors.h"
#include "renderer/scene/Frame.h"
#include "renderer/scene/Gesture.h"
#include "renderer/scene/IdMap.h"
#include "renderer/scene/Linked.h"
#include "renderer/scene/SceneError.h"
#include "renderer/scene/Snapshot.h"
#include "renderer/scene/SpatialIndex.h"
#include "renderer/scene/Tidy.h"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace plenix::scene {

// One picture of one frame's content at one size, as the preview cache keys it.
struct PreviewKey {
    std::uint64_t scene = 0; // plenix handle
    std::uint64_t artifact = 0;
    std::uint64_t token = 0;
    std::uint32_t resolution = 0; // 0 marks a thumbnail key
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PreviewKey&, const PreviewKey&) = default;
};

struct SceneStatus {
    std::uint64_t revision = 0;
    std::uint64_t frames = 0;
    std::uint64_t selected = 0;
    std::uint64_t selected_frame = 0;
    std::uint64_t placement_steps = 0;
    Camera camera;
    bool first_frame_live = false;
    bool has_content = false;
    bool has_selection = false;
};

enum class KindChange { applied, refused };

// What adopting a displayed camera needs to know of the displayed scene.
struct DisplayedView {
    std::uint64_t plenix = 0;
    bool focus = false;
    std::uint64_t revision = 0;
    Camera camera;
};

// Node visits the free-place search of a new frame may spend in all.
inline constexpr std::uint64_t kFreePlaceBudget = 4096;

// The renderer's model of one plenix: frames, stacking, selection, gesture, camera and the record
// of which frames changed since the host last asked. It never draws and never talks to pages.
// No lock: one thread at a time.
class Scene {
public:
    // Checks every frame in order and builds the frame index in one bulk build. Change tracking off.
    static std::expected<Scene, SceneError> create(std::uint64_t plenix, std::vector<Frame> frames);
    // No frames, change tracking on.
    static Scene empty(std::uint64_t plenix);
    // One webpage frame (id 1, page 1) of the given size, then zoomed about the origin and panned.
    static std::optional<Scene> single(double width, double height, double pan_x, double pan_y, double zoom);

    SceneResult insert(Frame frame);
    SceneResult remove(std::uint64_t id);
    SceneResult set_bounds(std::uint64_t id, const Rect& rect);
    // Stores bounds of an existing frame without checks.
    void update_bounds(std::uint64_t id, const Rect& rect);
    std::expected<KindChange, SceneError> set_kind(std::uint64_t id, FrameKind kind);
    void reserve_frame_ids(std::uint64_t id, std::uint64_t stacking);
    // Marks a frame changed when the scene tracks changes.
    void changed(std::uint64_t id);
    // Marks a frame changed whether or not the scene tracks changes (pointer drags do).
    void mark_changed(std::uint64_t id);
    std::vector<std::uint64_t> take_changed_frames(std::size_t n);
    SceneResult replace_content(std::uint64_t id, std::uint64_t artifact, std::optional<std::uint64_t> preview);
    // A copy of the frame; while it is being resized, with the bounds it had when the resize began.
    std::optional<Frame> frame_to_save(std::uint64_t id) const;

    // Pointer input; positions are view points.
    bool event(std::uint32_t type, std::uint32_t flags, double x, double y, double value);
    void pointer_down(bool extend, bool pan, double x, double y);
    SceneResult pointer_move(double x, double y);
    PointerEnd pointer_up() { return end_pointer(); }
    PointerEnd end_pointer();
    void begin_selection_gesture(bool extend, std::optional<std::uint64_t> hit, double x, double y);
    bool press_displayed_frame(std::uint64_t frame, bool extend, double x, double y);
    // Hit tests at a view point; the topmost frame by (stacking, id) wins.
    HitResult hit_test(double x, double y) const;
    std::optional<std::uint64_t> hit(double x, double y) const { return hit_test(x, y).frame; }
    std::optional<std::uint64_t> body_hit(double x, double y) const;
    std::optional<std::uint64_t> content_hit(double x, double y) const;
    std::optional<std::uint64_t> header_hover(double x, double y) const;

    // Corner resizing.
    CornerHit resize_hit(double x, double y) const;
    SceneResult begin_resize(std::uint64_t frame, ResizeCorner corner, double x, double y, double max_width,
        double max_height);

    // Ends the pointer gesture and puts back what it changed.
    void cancel();
    void stop_camera_motion();
    void end_branch_motion() { branch_motion_.reset(); }
    // Starts a motion from the presented top-left corners of frames that were just moved.
    SceneResult start_branch_motion(const IdMap<ScenePoint>& from);
    MotionStep advance_branch_motion(bool finish, double now);
    // The frame as shown: blended between where a branch motion started it and where it stands.
    std::optional<Frame> presented_frame(std::uint64_t id) const;
    // A query of the frame index answered with presented positions.
    template <typename Predicate>
    QueryResult presented_hits(const Predicate& passes) const;

    // Connectors between a frame and the frames opened from it.
    SceneResult connect(std::uint64_t origin, std::uint64_t child, std::uint64_t order);
    // Reroutes a batch of stale connectors; true while more wait.
    bool prepare_connectors() { return connectors_.prepare(frames_, index_); }

    // Link placement and landing reservations.
    std::expected<LinkSlot, SceneError> link_slot(std::uint64_t opener, const std::optional<LinkReservation>& preferred,
        double header_height, double width, double height);
    void reserve_link(std::uint64_t reservation, std::uint64_t opener, double header_height, double width,
        double height);
    void release_link(std::uint64_t reservation) { link_reservations_.erase(reservation); }
    std::expected<std::uint64_t, SceneError> place_reserved_link(std::uint64_t reservation, std::uint64_t opener,
        double header_height, double width, double height);
    std::expected<std::uint64_t, SceneError> place_link(std::uint64_t opener, double header_height, double width,
        double height)
    {
        return place_reserved_link(0, opener, header_height, width, height);
    }
    // The rectangle lies below the arriving frame's header strip.
    bool reserve_landing(std::uint64_t frame, const Rect& rect);
    void release_landing(std::uint64_t frame) { landings_.erase(frame); }

    // Camera, travel and zoom commands; now is seconds of the host's clock.
    SceneResult pan(double dx, double dy);
    SceneResult zoom(double factor, double anchor_x, double anchor_y);
    SceneResult restore_camera(const Camera& camera);
    bool finish_pickup_camera(const DisplayedView& displayed, std::uint64_t minimum_revision, const Camera& expected);
    void travel_to(const TravelTarget& target, bool immediate, double scale, ScenePoint anchor, double now);
    // Steps the travel; true while it continues.
    bool advance_tab_fit(double now);
    bool zoom_command(bool relative, bool immediate, double factor, ScenePoint anchor, double now);
    // The camera to store for the plenix: never a temporary tab-fit view.
    Camera camera_to_save() const { return saved_camera_.value_or(camera_); }

    // Fits, reveals and tab navigation; viewports are in view points.
    bool fit_contents(bool selection_only, const Rect& viewport, bool immediate, double now);
    SceneResult fit_frame(std::uint64_t frame, const Rect& viewport, FitMode mode, bool immediate, double now);
    SceneResult fit_relationship(std::uint64_t from, std::uint64_t to, const Rect& viewport);
    void set_tab_slots(std::span<const std::uint32_t> tab_slots);
    std::vector<VisibleTab> visible_tabs(const Rect& viewport) const;
    bool fit_tab(std::uint32_t slot, const Rect& viewport, bool immediate, double now);
    void resize_tab_fit(const Rect& viewport, bool immediate, double now);
    void cancel_tab_fit();

    // Frames the user creates: placed at the first free candidate near the selection or the view.
    std::expected<std::uint64_t, SceneError> insert_user_frame(const Rect& bounds, bool blank, double header_height);
    std::expected<std::uint64_t, SceneError> create_frame(bool blank, const Rect& viewport, bool immediate,
        double header_height, double width, double height, double now);
    std::expected<std::uint64_t, SceneError> place_webpage(std::optional<std::uint64_t> anchor, const Rect& viewport,
        bool fit, double header_height, double width, double height, double gap);
    // Without a clock to travel by, the reveal jumps.
    SceneResult reveal_frame(std::uint64_t frame, const Rect& viewport)
    {
        return fit_frame(frame, viewport, FitMode::reveal, true, 0);
    }

    // Tidy layout of branches: capture here, solve anywhere, check and apply here.
    std::optional<BranchJob> capture_manual_branch(std::uint64_t root, double gap) const;
    // As manual, with exactly one selected frame, a member, that must still be selected at the check.
    std::optional<BranchJob> capture_branch_from(std::uint64_t root, double gap) const;
    std::optional<BranchJob> capture_branch(double gap) const;
    // All or nothing: every placement must name a distinct frame still standing where it was captured.
    bool apply_branch_with_motion(std::span<const BranchPlacement> placements, bool with_motion);
    bool apply_branch(std::span<const BranchPlacement> placements)
    {
        return apply_branch_with_motion(placements, false);
    }
    // The whole pipeline on this thread from the selected frame; the moves when the check succeeds.
    std::optional<std::vector<BranchPlacement>> tidy_branch(double gap) const;
    bool has_branch(std::uint64_t frame) const;

    // Image drops: where an image frame may go near a pickup, and fitting an image frame.
    std::optional<ImageDropSlot> proposed_image_drop(std::uint64_t source, double x, double y, double viewport_width,
        double viewport_height, double placement_width, double placement_height) const;
    // The same, keeping the slot's id and stacking free for the frame to be created.
    std::optional<ImageDropSlot> reserve_image_drop(std::uint64_t source, double x, double y, double viewport_width,
        double viewport_height, double placement_width, double placement_height);
    bool fit_image(std::uint64_t frame, double natural_width, double natural_height, double viewport_width,
        double viewport_height);

    // Selects exactly one frame, unless a gesture runs or the frame is absent.
    void select(std::uint64_t frame);
    SceneResult select_all();
    // Steps the selection to the next frame in view, bottom to top, wrapping; false when none is in view.
    bool select_next(double view_width, double view_height);
    // The selected frames in view, bottom to top, at most capacity.
    std::vector<SelectedFrame> selected_in_view(double view_width, double view_height, std::size_t capacity) const;
    // The frame focus mode would show, and the webpage browsing commands act on.
    std::optional<std::uint64_t> focus_target() const;
    std::optional<std::uint64_t> browsing_target() const;

    // What is visible at the camera in a view of this size, bottom to top; no connectors or tabs.
    Snapshot collect_frame_snapshot(double view_width, double view_height) const;
    Snapshot frame_snapshot(double view_width, double view_height) const
    {
        return collect_frame_snapshot(view_width, view_height);
    }
    // With the visible tabs and the connectors within margin view points of the view.
    Snapshot snapshot_with_connector_margin(double view_width, double view_height, double margin) const;
    Snapshot snapshot(double view_width, double view_height) const
    {
        return snapshot_with_connector_margin(view_width, view_height, 16);
    }
    // Takes over the camera that showed the focused frame, or a link reveal's displayed camera.
    void resume_displayed_focus(const Snapshot& displayed);
    void resume_displayed_link(const Snapshot& displayed);
    // Frames of the view whose content is on screen, large enough and not hidden by frames above.
    std::vector<std::uint64_t> content_demand(double view_width, double view_height) const;
    // Header anchors of the frames in view, the held and pointed frames ranked first.
    std::vector<HeaderAnchor> headers(std::optional<std::uint64_t> held, std::optional<std::uint64_t> pointer,
        double view_width, double view_height) const;

    // Pages, previews and thumbnails.
    SceneResult bind_page(std::uint64_t frame, bool bind, std::uint64_t page);
    bool attach_embedded(std::uint64_t frame, std::uint64_t page);
    bool set_embedded_viewport(std::uint64_t frame, std::uint64_t page, std::uint64_t value);
    void request_preview(std::uint64_t frame, std::uint64_t token);
    // False when the capture is not applied (another token awaited, or an unusable size).
    bool captured(std::uint64_t frame, std::uint64_t token, std::uint32_t width, std::uint32_t height);
    void discard_web_preview(std::uint64_t frame);
    void set_saved_thumbnail(std::uint64_t frame, const PreviewKey& key);
    std::optional<Frame> thumbnail_candidate(std::uint64_t frame, double view_width, double view_height) const;

    SceneStatus status() const;

    std::optional<Frame> frame(std::uint64_t id) const;
    // Borrowed; valid until the next edit.
    const Frame* find(std::uint64_t id) const { return frames_.find(id); }

    std::uint64_t plenix() const { return plenix_; }
    void set_plenix(std::uint64_t plenix) { plenix_ = plenix; }
    const IdMap<Frame>& frames() const { return frames_; }
    const SpatialIndex& index() const { return index_; }
    const IdSet& bound_pages() const { return bound_pages_; }
    const IdSet& selection() const { return selection_; }
    const std::optional<Gesture>& gesture() const { return gesture_; }
    const Camera& camera() const { return camera_; }
    const std::optional<Camera>& saved_camera() const { return saved_camera_; }
    const std::optional<Travel>& travel() const { return travel_; }
    const std::vector<std::uint32_t>& tab_slots() const { return tab_slots_; }
    const std::optional<TabFit>& tab_fit() const { return tab_fit_; }
    const std::optional<std::uint32_t>& focused_tab() const { return focused_tab_; }
    const LinkReveal& link_reveal() const { return link_reveal_; }
    const Connectors& connectors() const { return connectors_; }
    bool branch_motion_running() const { return branch_motion_.has_value(); }
    const std::optional<BranchMotion>& branch_motion() const { return branch_motion_; }
    const IdMap<LinkReservation>& link_reservations() const { return link_reservations_; }
    const IdMap<Rect>& landings() const { return landings_; }
    bool track_changes() const { return track_changes_; }
    std::size_t pending_changes() const { return changed_queue_.size(); }
    std::uint64_t branch_epoch() const { return branch_epoch_; }
    std::uint64_t revision() const { return revision_; }
    std::uint64_t highest_frame_id() const { return highest_frame_id_; }
    std::uint64_t highest_stacking() const { return highest_stacking_; }
    std::uint64_t placement_steps() const { return placement_steps_; }

private:
    explicit Scene(std::uint64_t plenix)
        : plenix_(plenix)
    {
    }

    // The plenix point under a view point.
    ScenePoint to_plenix(double x, double y) const
    {
        return {camera_.x + x / camera_.scale, camera_.y + y / camera_.scale};
    }
    // Drawn above: greater stacking, or equal stacking and greater id.
    static bool above(const Frame& a, const Frame& b)
    {
        return a.stacking != b.stacking ? a.stacking > b.stacking : a.id > b.id;
    }
    template <typename Precise>
    HitResult topmost_at(double x, double y, const Precise& passes) const;
    SceneResult marquee_step(MarqueeGesture& marquee, double x, double y);
    SceneResult move_step(MoveGesture& move, double x, double y);
    SceneResult resize_step(const ResizeGesture& resize, double x, double y);

    // A frame's body with its detached header as drawn at the scale, else its bounds.
    static Rect framing_rect(const Frame& frame, double scale);
    static ScenePoint view_centre(const Rect& viewport)
    {
        return {viewport.x + viewport.width / 2, viewport.y + viewport.height / 2};
    }
    // Where a frame of this size stands centred in the viewport.
    ScenePoint centred(const Rect& viewport, double width, double height) const;
    // The first of 32 candidates from start whose probe (grown by margin) overlaps no frame; none
    // when all overlap or the index visit budget runs out.
    std::expected<std::optional<Rect>, SceneError> free_place(ScenePoint start, double width, double height, double gap,
        double margin);

    std::uint64_t plenix_ = 0;
    IdMap<Frame> frames_;
    SpatialIndex index_;
    IdSet bound_pages_;
    IdSet selection_;
    std::optional<Gesture> gesture_;
    Camera camera_;
    std::optional<Camera> saved_camera_;
    std::optional<Travel> travel_;
    std::vector<std::uint32_t> tab_slots_;
    std::optional<TabFit> tab_fit_;
    std::optional<std::uint32_t> focused_tab_;
    LinkReveal link_reveal_;
    Connectors connectors_;
    std::optional<BranchMotion> branch_motion_;
    IdMap<Rect> landings_;
    IdMap<LinkReservation> link_reservations_;
    IdRing changed_queue_;
    IdSet changed_set_;
    bool track_changes_ = false;
    std::uint64_t branch_epoch_ = 1;
    std::uint64_t revision_ = 1;
    std::uint64_t highest_frame_id_ = 0;
    std::uint64_t highest_stacking_ = 0;
    std::uint64_t placement_steps_ = 0;
};

// A drag out of a frame may leave it at a view point: off its body and over empty plenix.
bool accepts_pickup(const Scene& scene, std::uint64_t frame, ScenePoint point);
// The curve from the frame's presented body to a card, view points in and out.
std::optional<CurvePoints> landing_connector(const Scene& scene, std::uint64_t frame, const Rect& card);
std::optional<CurvePoints> pickup_connector(const Scene& scene, std::uint64_t frame, const Rect& card,
    ScenePoint point);

template <typename Predicate>
QueryResult Scene::presented_hits(const Predicate& passes) const
{
    QueryResult result = index_.query(passes);
    if (!branch_motion_)
        return result;
    // Moving frames' leaves in the frame index hold their new places, not what is shown.
    const BranchMotion& motion = *branch_motion_;
    std::erase_if(result.keys, [&](std::uint64_t key) { return motion.from.contains(key); });
    const QueryResult moving = motion.frames.query(passes);
    for (const std::uint64_t key : moving.keys) {
        const std::optional<Frame> shown = presented_frame(key);
        if (shown && passes(shown->bounds))
            result.keys.push_back(key);
    }
    result.visited += moving.visited;
    result.matched += moving.matched;
    result.height = std::max(result.height, moving.height);
    return result;
}

} // namespace plenix::scene
