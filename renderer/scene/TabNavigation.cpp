// Fits of the contents, reveals of one frame or of a frame with its relative, and navigation
// between tab slots. Every travel started here is anchored at the centre of its viewport.
#include "renderer/scene/Scene.h"

#include <cmath>
#include <limits>

namespace plenix::scene {

namespace {

// Room left above a framed body for its detached header: 36 points high, 8 above the body.
constexpr double kHeaderAllowance = 44;

// Fits clamp every scale they compute, so a degenerate viewport yields the smallest scale.
double fitted_scale(double scale)
{
    // std::clamp hands a NaN back unchanged, because comparisons with NaN are false, so a ratio
    // such as 0 / 0 has to be caught first. An infinite ratio ends at kMaxScale.
    return std::isnan(scale) ? kMinScale : std::clamp(scale, kMinScale, kMaxScale);
}

bool listed(const std::vector<std::uint32_t>& slots, std::uint32_t slot)
{
    // The slots must be in ascending order, which set_tab_slots establishes.
    return std::binary_search(slots.begin(), slots.end(), slot);
}

ScenePoint centre_of(const Rect& r)
{
    return {r.x + r.width / 2, r.y + r.height / 2};
}

} // namespace

Rect Scene::framing_rect(const Frame& frame, double scale)
{
    // The header box depends on the scale, so the result holds only for the scale passed in; a
    // caller that settles on another scale has to ask again.
    return frame.has_detached_header() ? unite(frame.body(), frame.header_box(scale)) : frame.bounds;
}

ScenePoint Scene::centred(const Rect& viewport, double width, double height) const
{
    const ScenePoint centre = view_centre(viewport);
    // A view point p shows the scene point camera + p / scale. With camera x 100, scale 2, view
    // centre x 400 and width 50, the left edge lands at 100 + 200 − 25 = 275.
    return {camera_.x + centre.x / camera_.scale - width / 2, camera_.y + centre.y / camera_.scale - height / 2};
}

bool Scene::fit_contents(bool selection_only, const Rect& viewport, bool immediate, double now)
{
    if (!std::isfinite(now) || gesture_ || !valid_rect(viewport))
        return false;
    std::optional<Rect> all;
    // Stays infinite when no collected frame has a detached header: the extra scale limit is then
    // skipped, and the target's upper edge falls back to u.y.
    double top = std::numeric_limits<double>::infinity();
    const auto collect = [&](const Rect& r) { all = all ? unite(*all, r) : r; };
    const auto collect_frame = [&](const Frame& frame) {
        const Rect body = frame.body();
        collect(body);
        if (frame.has_detached_header())
            top = std::min(top, body.y);
    };
    if (selection_only) {
        selection_.for_each([&](std::uint64_t id) {
            if (const Frame* frame = frames_.find(id))
                collect_frame(*frame);
        });
        if (focused_tab_)
            collect(tab_slot_rect(*focused_tab_));
    } else {
        frames_.for_each([&](std::uint64_t, const Frame& frame) { collect_frame(frame); });
        for (const std::uint32_t slot : tab_slots_)
            collect(tab_slot_rect(slot));
    }
    if (!all)
        return false;
    const Rect& u = *all;
    double scale = std::min(0.9 * viewport.width / u.width, 0.9 * viewport.height / u.height);
    // The allowance is in view points and does not shrink with the scale, so it comes off the
    // height before the division. For a 1000 × 800 viewport and one 1000 × 1000 body with a
    // detached header, the plain fit is min(0.9, 0.72) = 0.72 and this limit is (720 − 44) / 1000
    // = 0.676.
    if (std::isfinite(top))
        scale = std::min(scale, (0.9 * viewport.height - kHeaderAllowance) / (u.bottom() - top));
    scale = fitted_scale(scale);
    tab_fit_.reset();
    saved_camera_.reset();
    // Vertically centred between the bottom and the higher of the top and the topmost header box.
    const PointTarget target {u.x + u.width / 2, (u.bottom() + std::min(u.y, top - kHeaderAllowance / scale)) / 2};
    travel_to(target, immediate, scale, view_centre(viewport), now);
    return true;
}

SceneResult Scene::fit_frame(std::uint64_t id, const Rect& viewport, FitMode mode, bool immediate, double now)
{
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    if (!std::isfinite(now) || !valid_rect(viewport))
        return std::unexpected(SceneError::InvalidGeometry);
    const Frame* frame = frames_.find(id);
    if (!frame)
        return std::unexpected(SceneError::MissingFrame);
    // The steps that can return an error come before the first change to the scene, so a failed
    // call leaves selection and camera state alone. Room for the one id is claimed here for the
    // insert below.
    IdSet selection;
    if (!selection.reserve(1))
        return std::unexpected(SceneError::Capacity);

    // A frame made on request fills the view; one revealed otherwise keeps 40 points of margin and
    // is never magnified.
    const bool fill = mode == FitMode::fill;
    // In a 1080 × 880 viewport, a 500 × 400 frame without a detached header gets min(972 / 500,
    // 792 / 400) = 1.944 when filling, subject to kMaxScale. Otherwise it gets min(1000 / 500, 800
    // / 400) = 2, which is cut to 1.
    const double usable_width = fill ? 0.9 * viewport.width : viewport.width - 80;
    const double usable_height = fill ? 0.9 * viewport.height : viewport.height - 80;
    const double largest = fill ? kMaxScale : 1;
    const double width = frame->bounds.width;
    double fit = frame->has_detached_header()
        ? std::min(usable_width / width, (usable_height - kHeaderAllowance) / frame->body().height)
        : std::min(usable_width / width, usable_height / frame->bounds.height);
    // A viewport under 80 points wide or high makes the usable size negative; the lower bound
    // turns that into kMinScale.
    fit = std::isnan(fit) ? kMinScale : std::max(fit, kMinScale);
    const double scale = std::min(fit, largest);
    const ScenePoint target = centre_of(framing_rect(*frame, scale));

    tab_fit_.reset();
    saved_camera_.reset();
    focused_tab_.reset();

    // The frame as it is seen now, in view coordinates, with its header box taken at the current
    // scale rather than at the fitted one.
    const double now_scale = camera_.scale;
    const Rect shown = framing_rect(*frame, now_scale);
    const Rect view {(shown.x - camera_.x) * now_scale, (shown.y - camera_.y) * now_scale, shown.width * now_scale,
        shown.height * now_scale};
    // The current scale is good enough from 0.8 up, or from the fitted scale if that is smaller: a
    // frame that fits at 0.5 is not travelled to when the camera is already at 0.5.
    const bool visible = view.x >= viewport.x && view.right() <= viewport.right() && view.y >= viewport.y
        && now_scale >= std::min(scale, 0.8);

    // Branch jobs captured before this selection change turn stale, since they compare this
    // counter.
    ++branch_epoch_;
    selection.insert(id);
    selection_ = std::move(selection);
    ++revision_;

    if (mode == FitMode::link_reveal && visible && view.bottom() <= viewport.bottom()) {
        // Ending a running travel keeps the camera at the position the visibility test was made
        // for.
        travel_.reset();
        link_reveal_ = {true, id, revision_};
        return {};
    }
    travel_to(FrameTarget {id, target.x, target.y}, immediate, scale, view_centre(viewport), now);
    link_reveal_ = {mode == FitMode::link_reveal, id, revision_};
    return {};
}

SceneResult Scene::fit_relationship(std::uint64_t from, std::uint64_t to, const Rect& viewport)
{
    if (!valid_rect(viewport))
        return std::unexpected(SceneError::InvalidGeometry);
    const Frame* a = frames_.find(from);
    const Frame* b = frames_.find(to);
    if (!a || !b)
        return std::unexpected(SceneError::MissingFrame);
    const Rect both = unite(a->body(), b->body());
    const double scale = fitted_scale(
        std::min(0.9 * viewport.width / both.width, (0.9 * viewport.height - kHeaderAllowance) / both.height));
    // The scale came from the bodies alone; the header boxes can be added only now that it is
    // known.
    const Rect framed = unite(framing_rect(*a, scale), framing_rect(*b, scale));
    const ScenePoint centre = centre_of(framed);
    const ScenePoint anchor = view_centre(viewport);
    // Solves camera + anchor / scale = centre for the camera. With centre x 500, anchor x 400 and
    // scale 2 the camera is at 300, and 300 + 400 / 2 is 500 again.
    const Camera camera {centre.x - anchor.x / scale, centre.y - anchor.y / scale, scale};
    if (!within_limit(camera.x) || !within_limit(camera.y))
        return std::unexpected(SceneError::InvalidGeometry);
    stop_camera_motion();
    camera_ = camera;
    ++revision_;
    return {};
}

void Scene::set_tab_slots(std::span<const std::uint32_t> slots)
{
    std::vector<std::uint32_t> sorted(slots.begin(), slots.end());
    // Ascending order serves the binary searches in this file, and dropping duplicates keeps
    // visible_tabs from listing a slot twice.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    tab_slots_ = std::move(sorted);
    if (tab_fit_ && !listed(tab_slots_, tab_fit_->slot)) {
        tab_fit_.reset();
        link_reveal_.active = false;
        travel_.reset();
    }
    if (focused_tab_ && !listed(tab_slots_, *focused_tab_))
        focused_tab_.reset();
    ++revision_;
}

std::vector<VisibleTab> Scene::visible_tabs(const Rect& viewport) const
{
    std::vector<VisibleTab> visible;
    const auto row_at = [](double y) {
        // Clamping comes before the cast, because converting a negative or too large double to an
        // integer is undefined. At y 1500 the row is floor(1388 / 660) = 2, whose first slot is 8
        // with four slots to a row.
        const double row = std::floor((y - 112) / 660);
        return static_cast<std::uint64_t>(std::clamp(row, 0.0, 4294967295.0));
    };
    const std::uint64_t first_row = row_at(camera_.y);
    const std::uint64_t last_row = row_at(camera_.y + viewport.height / camera_.scale);
    // Rows grow with slot numbers, so the first visible row starts at a binary search.
    auto slot = std::lower_bound(tab_slots_.begin(), tab_slots_.end(), first_row * 4,
        [](std::uint32_t s, std::uint64_t first) { return s < first; });
    for (; slot != tab_slots_.end() && *slot / 4 <= last_row; ++slot) {
        const Rect r = tab_slot_rect(*slot);
        const double s = camera_.scale;
        const Rect view {(r.x - camera_.x) * s, (r.y - camera_.y) * s, r.width * s, r.height * s};
        if (overlaps(view, viewport))
            visible.push_back({view, *slot});
    }
    return visible;
}

bool Scene::fit_tab(std::uint32_t slot, const Rect& viewport, bool immediate, double now)
{
    if (!std::isfinite(now) || !listed(tab_slots_, slot) || !valid_rect(viewport))
        return false;
    const Rect r = tab_slot_rect(slot);
    const double scale = fitted_scale(0.9 * std::min(viewport.width / r.width, viewport.height / r.height));
    // The camera from before the navigation is what the plenix keeps.
    if (!saved_camera_)
        saved_camera_ = camera_;
    tab_fit_ = TabFit {slot, viewport};
    focused_tab_ = slot;
    ++branch_epoch_;
    selection_.clear();
    const ScenePoint centre = centre_of(r);
    travel_to(PointTarget {centre.x, centre.y}, immediate, scale, view_centre(viewport), now);
    return true;
}

void Scene::resize_tab_fit(const Rect& viewport, bool immediate, double now)
{
    // fit_tab stores the new viewport, so repeated calls with the same one do nothing.
    if (tab_fit_ && !(tab_fit_->viewport == viewport))
        fit_tab(tab_fit_->slot, viewport, immediate, now);
}

void Scene::cancel_tab_fit()
{
    // The camera stays where the travel has brought it, and focused_tab_ and saved_camera_ keep
    // their values.
    tab_fit_.reset();
    link_reveal_.active = false;
    travel_.reset();
}

} // namespace plenix::scene
