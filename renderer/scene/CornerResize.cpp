// Corner resizing: grip zones, the corner under the pointer, the resize gesture's steps and the
// programmatic resize of a page or an image.
#include "renderer/scene/Scene.h"

#include <cmath>

namespace plenix::scene {

namespace {

constexpr double kMinPageSide = 100;
constexpr double kMinImageSide = 32;
constexpr double kMinCornerSide = 32; // view points of body below which no corner is offered
// The grip arc: radius 28 about a point 24 inside the corner, from 14° to 76°.
constexpr double kGripInset = 24;
constexpr double kGripRadius = 28;
constexpr double kSin14 = 0.2419218956;
constexpr double kCos14 = 0.9702957263;
// The arc's ends lie 28·cos 14° = 27.168 and 28·sin 14° = 6.774 from its centre, swapped for the
// end at 76°. A change to the radius or the angles has to be carried over here.
constexpr double kArcEndNear = 6.7738130768;
constexpr double kArcEndFar = 27.1682803364;

bool left_corner(ResizeCorner corner)
{
    return corner == ResizeCorner::TopLeft || corner == ResizeCorner::BottomLeft;
}

bool top_corner(ResizeCorner corner)
{
    return corner == ResizeCorner::TopLeft || corner == ResizeCorner::TopRight;
}

// Margin on the left, right and bottom of an image's content: 4, or a quarter of a side too small
// for that. 400 by 300 gives 4, and 12 by 300 gives 3.
double inset_of(double width, double content_height)
{
    return std::min({width * 0.25, 4.0, content_height * 0.25});
}

} // namespace

std::optional<ResizeCorner> corner_at(const Frame& presented, ScenePoint p, double scale)
{
    if (!presented.has_detached_header())
        return std::nullopt;
    const Rect body = presented.body();
    if (scale * body.width < kMinCornerSide || scale * body.height < kMinCornerSide)
        return std::nullopt;
    // The pointer's quadrant of the body picks the corner. l and b are then depths inward from
    // that corner's two edges, negative outside the body.
    const bool left = p.x < body.x + body.width / 2;
    const bool top = p.y < body.y + body.height / 2;
    const double l = left ? p.x - body.x : body.x + body.width - p.x;
    const double b = top ? p.y - body.y : body.y + body.height - p.y;
    const double c = 8 / scale;
    if (l < -6 - c || l > kGripInset + c || b < -6 - c || b > kGripInset + c)
        return std::nullopt;
    // Within c of the corner itself the arc does not matter. Further off, the distance to the arc
    // decides or, past its ends, to the nearer end. At scale 1 the limit is 10: a point 10 inside
    // both edges is 8.2 from the arc and hits, one 14 inside is 13.9 away and misses.
    if (std::max(std::fabs(l), std::fabs(b)) > c) {
        const double lp = kGripInset - l;
        const double bp = kGripInset - b;
        double m = 0;
        if (bp * kCos14 < lp * kSin14)
            m = std::hypot(lp - kArcEndFar, bp - kArcEndNear);
        else if (lp * kCos14 < bp * kSin14)
            m = std::hypot(lp - kArcEndNear, bp - kArcEndFar);
        else
            m = std::fabs(std::hypot(lp, bp) - kGripRadius);
        if (m > c + 2)
            return std::nullopt;
    }
    // Gives 1 for top left, 2 for top right, 3 for bottom left and 4 for bottom right, so the
    // numbering of ResizeCorner has to match.
    return static_cast<ResizeCorner>(4 - (left ? 1 : 0) - (top ? 2 : 0));
}

std::optional<Rect> resize(ResizeCorner corner, const Rect& bounds, bool proportional, double header_height, double dx,
    double dy, double max_width, double max_height)
{
    // Turns the pointer's offset into outward growth, so that positive values enlarge the frame
    // from any corner.
    const double gx = left_corner(corner) ? -dx : dx;
    const double gy = top_corner(corner) ? -dy : dy;
    const double hh = header_height;
    const double w = bounds.width;
    const double h = bounds.height;
    const double ch0 = h - hh;
    double width = w;
    double height = h;
    const double g = inset_of(w, ch0);
    if (!proportional) {
        // A side without growth is neither rounded nor clamped. The clamp needs a maximum of at
        // least kMinPageSide, which begin_resize checks.
        if (gx != 0)
            width = std::clamp(std::round(w + gx), kMinPageSide, std::floor(max_width));
        if (gy != 0)
            height = hh + std::clamp(std::round(ch0 + gy), kMinPageSide, std::floor(max_height));
    } else {
        if (gx == 0 && gy == 0)
            return bounds;
        const double cw = w - 2 * g;
        const double ch = ch0 - g;
        // The limits are widened to include 1, so an image already below the minimum or above the
        // maximum keeps its size instead of jumping, and lo never exceeds hi.
        const double lo = std::min(kMinImageSide / std::min(cw, ch), 1.0);
        const double hi = std::max(std::min((max_width - 8) / cw, (max_height - 4) / ch), 1.0);
        // The growth projected on the content's diagonal keeps the proportions.
        const double f = std::clamp(1 + (gx * cw + gy * ch) / (cw * cw + ch * ch), lo, hi);
        // Solves for the inset that inset_of gives at the new size. Content of 400 by 300 dragged
        // by 40 and 30 has f = 1.1, so it becomes 440 by 330 with an inset of 4, and the frame is
        // 448 wide.
        const double e = std::min({cw * f / 2, 4.0, ch * f / 3});
        width = cw * f + 2 * e;
        height = hh + ch * f + e;
    }
    Rect r {bounds.x, bounds.y, width, height};
    // Dragging a left corner keeps the right edge in place, and a top corner keeps the bottom
    // edge.
    if (left_corner(corner))
        r.x = bounds.x + w - width;
    if (top_corner(corner))
        r.y = bounds.y + h - height;
    else if (proportional)
        r.y = bounds.y + inset_of(width, height - hh) - g; // the body's top edge stays
    if (!valid_rect(r))
        return std::nullopt;
    return r;
}

// Resizes from the top-left corner. Pages take the requested size as it is; an image with a
// detached header keeps its proportions and is limited by maximum on both axes.
std::optional<Rect> resized_body(const Frame& frame, double width, double content_height, double maximum)
{
    const Rect& b = frame.bounds;
    const double hh = frame.header_height;
    if (frame.kind != FrameKind::Image || !frame.has_detached_header()) {
        const Rect r {b.x, b.y, width, hh + content_height};
        return valid_rect(r) ? std::optional<Rect>(r) : std::nullopt;
    }
    if (!(std::isfinite(width) && width > 0 && std::isfinite(content_height) && content_height > 0))
        return std::nullopt;
    const double ch0 = b.height - hh;
    const double g = inset_of(b.width, ch0);
    const double cw = b.width - 2 * g;
    const double ch = ch0 - g;
    const double k = std::min(cw / 2, ch / 3);
    // A side equal to the current one, or to it rounded down, counts as not requested, so the
    // other side alone sets the scale.
    const bool width_same = width == b.width || width == std::floor(b.width);
    const bool height_same = content_height == ch0 || content_height == std::floor(ch0);
    if (width_same && height_same)
        return b;
    // The inset is the smaller of 4 and k times the scale, so the scale that reaches a given width
    // is the larger of the two solutions. With content of 400 by 300, a width of 808 gives max(2,
    // 1.35) = 2.
    const double fw = std::max((width - 8) / cw, width / (cw + 2 * k));
    const double fh = std::max((content_height - 4) / ch, content_height / (ch + k));
    double f = width_same ? fh : height_same ? fw : std::min(fw, fh);
    f = std::min(
        {f, std::max((maximum - 8) / cw, maximum / (cw + 2 * k)), std::max((maximum - 4) / ch, maximum / (ch + k))});
    const double e = std::min({cw * f / 2, 4.0, ch * f / 3});
    const Rect r {b.x, b.y, cw * f + 2 * e, hh + ch * f + e};
    return valid_rect(r) ? std::optional<Rect>(r) : std::nullopt;
}

CornerHit Scene::resize_hit(double x, double y) const
{
    if (selection_.empty() || !within_limit(x) || !within_limit(y))
        return {};
    const ScenePoint p = to_plenix(x, y);
    const double s = camera_.scale;
    std::optional<Frame> candidate;
    std::optional<ResizeCorner> corner;
    if (selection_.size() == 1) {
        selection_.for_each([&](std::uint64_t id) { candidate = presented_frame(id); });
        if (candidate)
            corner = corner_at(*candidate, p, s);
    } else {
        // The query reaches past the body's edge because the grip zone extends 6 plus 8 / s
        // outside it.
        const QueryResult found = presented_hits(PointWithTolerance {p.x, p.y, 8 / s + 32});
        for (const std::uint64_t key : found.keys) {
            if (!selection_.contains(key))
                continue;
            std::optional<Frame> shown = presented_frame(key);
            if (!shown)
                continue;
            const std::optional<ResizeCorner> at = corner_at(*shown, p, s);
            // Where the grips of several selected frames overlap, the frame drawn on top wins.
            if (at && (!candidate || above(*shown, *candidate))) {
                candidate = std::move(shown);
                corner = at;
            }
        }
    }
    if (!candidate || !corner)
        return {};
    // A frame drawn above the candidate at the pointer takes the press instead.
    if (const std::optional<std::uint64_t> top = hit(x, y)) {
        const Frame* covering = frames_.find(*top);
        if (covering && above(*covering, *candidate))
            return {};
    }
    return {candidate->id, static_cast<std::uint32_t>(*corner)};
}

SceneResult Scene::begin_resize(std::uint64_t frame, ResizeCorner corner, double x, double y, double max_width,
    double max_height)
{
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    if (!within_limit(x) || !within_limit(y) || !within_limit(max_width) || !within_limit(max_height)
        || max_width < kMinPageSide || max_height < kMinPageSide)
        return std::unexpected(SceneError::InvalidGeometry);
    const Frame* found = frames_.find(frame);
    if (!found)
        return std::unexpected(SceneError::MissingFrame);
    // Both rectangles are kept because a frame still gliding is shown away from its stored place.
    // Steps start from the shown one, so the frame does not jump under the pointer.
    const Rect stored = found->bounds;
    const std::optional<Frame> shown = presented_frame(frame);
    select(frame);
    gesture_ = ResizeGesture {corner, frame, {x, y}, stored, shown ? shown->bounds : stored, max_width, max_height};
    return {};
}

SceneResult Scene::resize_step(const ResizeGesture& gesture, double x, double y)
{
    Frame* frame = frames_.find(gesture.frame);
    // The frame may have gone while the gesture was running; the step then does nothing and still
    // succeeds.
    if (!frame)
        return {};
    const double s = camera_.scale;
    // Each step works from the starting rectangle and the whole pointer offset, so rounding does
    // not add up. The offset is in view points: 50 at scale 0.5 is 100 plenix units.
    const std::optional<Rect> r =
        resize(gesture.corner, gesture.presented, frame->kind == FrameKind::Image, frame->header_height,
            (x - gesture.start.x) / s, (y - gesture.start.y) / s, gesture.max_width, gesture.max_height);
    if (!r)
        return std::unexpected(SceneError::InvalidGeometry);
    // The second test covers a pointer that has not changed the size yet: a frame pressed in
    // mid-glide keeps its stored place and the motion goes on.
    if (*r == frame->bounds || (*r == gesture.presented && frame->bounds == gesture.stored))
        return {};
    end_branch_motion();
    frame->bounds = *r;
    // A resize step marks nothing: the end of the gesture reports the frame once.
    connectors_.moved(index_, gesture.frame, *r);
    ++revision_;
    return {};
}

} // namespace plenix::scene
