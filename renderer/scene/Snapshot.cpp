// Snapshots of what is visible, and what the host reads back from a displayed one.
#include "renderer/scene/Scene.h"

#include "renderer/scene/Visibility.h"

#include <algorithm>
#include <cmath>

namespace plenix::scene {

namespace {

bool half_open_contains(const Rect& r, ScenePoint p)
{
    return contains(r, p.x, p.y);
}

// The entry's displayed scale: how many view points one plenix unit of the frame took.
double displayed_scale(const FrameSnapshot& entry)
{
    // Taken from the entry itself and not from a camera, so it also holds where the renderer drew
    // the frame at another size. A 200 unit frame drawn 400 points wide gives 2.
    return entry.view.width / entry.frame.bounds.width;
}

// A rectangle of the frame's plenix space where the entry was drawn.
Rect displayed_rect(const FrameSnapshot& entry, const Rect& r)
{
    const double k = displayed_scale(entry);
    const Rect& b = entry.frame.bounds;
    // For a frame at x 100 drawn at view x 50 with k = 2, a rectangle at x 110 lands at 50 + 10 *
    // 2 = 70.
    return {entry.view.x + (r.x - b.x) * k, entry.view.y + (r.y - b.y) * k, r.width * k, r.height * k};
}

bool live_webpage(const Frame& frame)
{
    return frame.page && frame.embedded && frame.kind == FrameKind::Webpage;
}

// Stable for the small sets a view usually holds; keys are unique, so any sort agrees.
void sort_by_stacking(std::vector<FrameSnapshot>& frames)
{
    const auto lower = [](const FrameSnapshot& a, const FrameSnapshot& b) {
        return a.frame.stacking != b.frame.stacking ? a.frame.stacking < b.frame.stacking : a.frame.id < b.frame.id;
    };
    if (frames.size() > 20) {
        std::sort(frames.begin(), frames.end(), lower);
        return;
    }
    // Insertion sort: the entries before i are in order, and entry i moves down until the one
    // below it is not higher.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        for (std::size_t j = i; j > 0 && lower(frames[j], frames[j - 1]); --j)
            std::swap(frames[j], frames[j - 1]);
    }
}

} // namespace

// Works in two steps: the index query finds candidates in a slightly taller area, then each
// presented frame is tested against the real view by its framing rectangle. At scale 2 the area is
// 44 / 2 + 4 = 26 plenix units taller.
Snapshot Scene::collect_frame_snapshot(double view_width, double view_height) const
{
    Snapshot snapshot;
    const double s = camera_.scale;
    const Rect visible {camera_.x, camera_.y, view_width / s, view_height / s};
    // Grown downward: a frame just below the view may reach into it with its detached header.
    const QueryResult found =
        presented_hits(StrictOverlap {{visible.x, visible.y, visible.width, visible.height + 44 / s + 4}});
    snapshot.frames.reserve(found.keys.size());
    for (const std::uint64_t key : found.keys) {
        std::optional<Frame> shown = presented_frame(key);
        if (!shown || !overlaps(framing_rect(*shown, s), visible))
            continue;
        // Computed before the next statement moves the frame out of shown.
        const Rect view = to_view(shown->bounds, camera_);
        snapshot.frames.push_back({std::move(*shown), view, selection_.contains(key)});
    }
    sort_by_stacking(snapshot.frames);

    snapshot.link_reveal = link_reveal_;
    // The copy reports the reveal as inactive while a travel runs; the scene's own link_reveal_
    // stays active, which resume_displayed_link relies on.
    snapshot.link_reveal.active = link_reveal_.active && !travel_;
    if (gesture_) {
        // A marquee gesture that has not started yet leaves the snapshot without a marquee.
        if (const auto* marquee = std::get_if<MarqueeGesture>(&*gesture_); marquee && marquee->started)
            snapshot.marquee = marquee->rect;
    }
    snapshot.camera = camera_;
    snapshot.plenix = plenix_;
    snapshot.revision = revision_;
    snapshot.visited = found.visited;
    snapshot.matched = found.matched;
    snapshot.height = found.height;
    return snapshot;
}

Snapshot Scene::snapshot_with_connector_margin(double view_width, double view_height, double margin) const
{
    Snapshot snapshot = collect_frame_snapshot(view_width, view_height);
    snapshot.tabs = visible_tabs({0, 0, view_width, view_height});
    const double s = camera_.scale;
    // The margin is in view points, so it is divided by the scale: 30 points at scale 2 widen the
    // area by 15 units on each side. A negative margin counts as 0.
    const double c = std::max(margin, 0.0) / s;
    const Rect area {camera_.x - c, camera_.y - c, view_width / s + 2 * c, view_height / s + 2 * c};
    snapshot.connectors =
        connectors_.visible(frames_, camera_, area, branch_motion_ ? &*branch_motion_ : nullptr, selection_);
    return snapshot;
}

DisplayedHit Snapshot::displayed_body_hit(double x, double y) const
{
    // Frames run bottom to top, so the walk starts at the back and the topmost frame under the
    // point wins.
    for (auto entry = frames.rbegin(); entry != frames.rend(); ++entry) {
        const Frame& frame = entry->frame;
        const double k = displayed_scale(*entry);
        // The reverse of displayed_rect: it brings the view point back into the frame's plenix
        // space, where body and grab band are defined.
        const ScenePoint p {frame.bounds.x + (x - entry->view.x) / k, frame.bounds.y + (y - entry->view.y) / k};
        const bool passes = half_open_contains(frame.body(), p)
            || (frame.has_detached_header() && half_open_contains(frame.grab_band(k), p));
        // A point on the grab band also ends the search, so in_body can be false although a frame
        // is named.
        if (passes)
            return {contains_body(frame, p), frame.id};
    }
    return {};
}

std::vector<EmbeddedPlacement> Snapshot::embedded_placements() const
{
    std::vector<EmbeddedPlacement> placements;
    for (const FrameSnapshot& entry : frames) {
        const Frame& frame = entry.frame;
        if (!live_webpage(frame))
            continue;
        EmbeddedPlacement placement;
        placement.page = *frame.page;
        placement.embedded_viewport = frame.embedded_viewport;
        placement.frame = frame.id;
        // The focused page fills the entry's whole view, not just the content area.
        if (focus == frame.id) {
            placement.view = entry.view;
            if (focus_pose) {
                // The pose scale turns view points into page units: a view 1200 points wide at
                // scale 1.5 holds a page 800 units wide.
                placement.page_width = entry.view.width / focus_pose->scale;
                placement.page_height = entry.view.height / focus_pose->scale;
                placement.corner_radius = focus_pose->corner_radius;
                placement.pose_factor = focus_pose->pose_factor;
                placement.pose_flag = focus_pose->pose_flag;
                placement.focused = true;
            } else {
                placement.page_width = entry.view.width;
                placement.page_height = entry.view.height;
            }
        } else {
            // Elsewhere the page size comes from the frame in plenix units, so zooming changes the
            // view rectangle but not the page's own size.
            const Rect area = frame.content_area();
            placement.view = displayed_rect(entry, area);
            placement.offset_x = frame.inset();
            placement.page_width = area.width;
            placement.page_height = area.height;
            placement.corner_radius = 20;
        }
        placements.push_back(placement);
    }
    return placements;
}

std::vector<std::uint64_t> Snapshot::accessible_pages(double view_width, double view_height) const
{
    std::vector<std::uint64_t> pages;
    std::vector<Rect> occluders;
    // Goes from top to bottom and gathers covering rectangles on the way, so each page is tested
    // against the frames above it alone.
    for (std::size_t i = frames.size(); i-- > 0;) {
        const FrameSnapshot& entry = frames[i];
        const Frame& frame = entry.frame;
        if (live_webpage(frame) && frame.embedded_viewport != 0) {
            const Rect page = focus == frame.id ? entry.view : displayed_rect(entry, frame.content_area());
            const double left = std::max(page.x, 0.0);
            const double top = std::max(page.y, 0.0);
            // For a page from x -50 to 300 in a view 200 wide, left is 0 and the width 200. A page
            // outside the view gets a width or height of 0 or less and is dropped below.
            const Rect clipped {left, top, std::min(page.right(), view_width) - left,
                std::min(page.bottom(), view_height) - top};
            if (clipped.width > 0 && clipped.height > 0 && visibility::exposed(clipped, occluders))
                pages.push_back(*frame.page);
        }
        // This entry covers every entry below it.
        occluders.push_back(displayed_rect(entry, frame.body()));
        if (frame.has_detached_header())
            occluders.push_back(displayed_rect(entry, frame.grab_band(displayed_scale(entry))));
    }
    return pages;
}

void Scene::resume_displayed_focus(const Snapshot& displayed)
{
    // Goes on only if the picture is of this scene and the focused frame was the topmost entry in
    // it.
    if (displayed.plenix != plenix_ || displayed.frames.empty() || !displayed.focus
        || displayed.frames.back().frame.id != *displayed.focus)
        return;
    const Frame* frame = frames_.find(*displayed.focus);
    if (!frame)
        return;
    const Rect& shown = displayed.frames.back().view;
    const Rect area = frame->content_area();
    // Solves for the camera that puts the content area where the picture showed the frame. With
    // 900 points shown for 600 units the scale is 1.5; an area at x 100 shown at 30 gives camera x
    // 100 - 30 / 1.5 = 80.
    const double scale = std::clamp(shown.width / area.width, kMinScale, kMaxScale);
    const Camera camera {area.x - shown.x / scale, area.y - shown.y / scale, scale};
    if (!valid_camera(camera))
        return;
    stop_camera_motion();
    camera_ = camera;
    ++revision_;
}

// Takes over the camera of the displayed picture as it is. This applies just while a link reveal
// is travelling, and not to a picture in focus mode, which resume_displayed_focus handles.
void Scene::resume_displayed_link(const Snapshot& displayed)
{
    if (!link_reveal_.active || !travel_ || displayed.plenix != plenix_ || displayed.focus
        || !valid_camera(displayed.camera))
        return;
    stop_camera_motion();
    camera_ = displayed.camera;
    ++revision_;
}

} // namespace plenix::scene
