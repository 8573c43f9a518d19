// Header anchors: where each visible frame's header is on screen and which parts of it show.
#include "renderer/scene/Scene.h"

#include <algorithm>

namespace plenix::scene {

namespace {

// Intersects two rectangles without testing whether they meet: when they are apart, the width or
// height comes out negative, so callers must check that both are positive.
Rect clipped(const Rect& r, const Rect& to)
{
    const double left = std::max(r.x, to.x);
    const double top = std::max(r.y, to.y);
    return {left, top, std::min(r.right(), to.right()) - left, std::min(r.bottom(), to.bottom()) - top};
}

// Both sides are tested because two negative ones would multiply to a positive area: -10 by -10
// would count as 100.
double area_of(const Rect& r)
{
    return r.width > 0 && r.height > 0 ? r.width * r.height : 0;
}

// The header as drawn at scale s: the detached box, or the part below the header strip.
Rect header_rect(const Frame& frame, double s)
{
    if (frame.has_detached_header())
        return frame.header_box(s);
    const Rect& b = frame.bounds;
    return {b.x, b.y + frame.header_height, b.width, b.height - frame.header_height};
}

} // namespace

// Appends to out what remains of rect once cut is removed, as up to four pieces that don't
// overlap: full-width strips above and below, then left and right pieces only as tall as the
// shared part. For a 100 × 100 rect at the origin and a 60 × 60 cut at (20, 20), these are two 100
// × 20 strips and two 20 × 60 sides. A cut covering the whole rect adds nothing.
void subtract_region(const Rect& rect, const Rect& cut, std::vector<Rect>& out)
{
    if (!overlaps(rect, cut)) {
        out.push_back(rect);
        return;
    }
    const double t = std::max(rect.y, cut.y);
    const double b = std::min(rect.bottom(), cut.bottom());
    const double l = std::max(rect.x, cut.x);
    const double e = std::min(rect.right(), cut.right());
    const Rect pieces[] = {
        {rect.x, rect.y, rect.width, t - rect.y},
        {rect.x, b, rect.width, rect.bottom() - b},
        {rect.x, t, l - rect.x, b - t},
        {e, t, rect.right() - e, b - t},
    };
    for (const Rect& piece : pieces) {
        // A cut flush with or past an edge leaves a piece of zero size there, which is dropped.
        if (piece.width > 0 && piece.height > 0)
            out.push_back(piece);
    }
}

// Returns anchors in rank order, not stacking order, and stops at kMaxHeaderAnchors, so the
// ranking decides which frames lose out.
std::vector<HeaderAnchor> Scene::headers(std::optional<std::uint64_t> held, std::optional<std::uint64_t> pointer,
    double view_width, double view_height) const
{
    Snapshot snapshot = collect_frame_snapshot(view_width, view_height);
    const double s = camera_.scale;
    const Rect screen {0, 0, view_width, view_height};
    const Rect visible {camera_.x, camera_.y, view_width / s, view_height / s};

    struct Ranked {
        FrameSnapshot* entry;
        int rank;
        double area;
    };
    std::vector<Ranked> ranked;
    // The entries point into snapshot.frames, which must not grow or be reordered while ranked is
    // in use.
    ranked.reserve(snapshot.frames.size());
    for (FrameSnapshot& entry : snapshot.frames) {
        const std::uint64_t id = entry.frame.id;
        // An empty held or pointer equals no id, so it raises no frame's rank.
        const int rank = id == held ? 0 : id == pointer ? 1 : entry.selected ? 2 : 3;
        ranked.push_back({&entry, rank, area_of(clipped(entry.view, screen))});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.area != b.area)
            return a.area > b.area;
        return a.entry->frame.stacking > b.entry->frame.stacking;
    });

    // Whether a presented frame above this one meets the area.
    const auto covered = [&](const Frame& frame, const Rect& area) {
        for (const std::uint64_t key : presented_hits(StrictOverlap {area}).keys) {
            const std::optional<Frame> other = presented_frame(key);
            if (other && above(*other, frame))
                return true;
        }
        return false;
    };

    std::vector<HeaderAnchor> anchors;
    for (const Ranked& r : ranked) {
        if (anchors.size() == kMaxHeaderAnchors)
            break;
        const FrameSnapshot& entry = *r.entry;
        const Frame& frame = entry.frame;
        // Skipped before anything is added, so a frame without a header uses up none of the anchor
        // limit.
        if (!(frame.header_height > 0))
            continue;
        const Rect& b = frame.bounds;
        const Rect& v = entry.view;
        // In view points, like the limits below: a header 100 units tall is 50 points at scale
        // 0.5, too short for the 72 that roomy asks.
        const double header = frame.header_height * s;
        HeaderAnchor anchor;
        anchor.frame = frame;
        anchor.frame_view = v;
        anchor.selected = entry.selected;
        // The covered test comes last because it runs an index search, which the cheaper
        // comparisons often spare.
        anchor.roomy = v.x >= 0 && v.y >= 0 && v.right() <= view_width && header >= 72 && v.width >= 420
            && v.y + header <= view_height && !covered(frame, {b.x, b.y, b.width, frame.header_height});
        // Dividing by s keeps the tested corner at 16 points on screen: 32 units at scale 0.5.
        anchor.grip_visible = entry.selected && v.width >= 32 && v.height >= 32 && v.right() <= view_width
            && v.bottom() >= 16 && v.bottom() <= view_height && v.right() >= 16
            && !covered(frame, {b.right() - 16 / s, b.bottom() - 16 / s, 16 / s, 16 / s});

        const Rect rect = header_rect(frame, s);
        anchor.header_view = to_view(rect, camera_);
        const Rect shown = clipped(rect, visible);
        if (shown.width > 0 && shown.height > 0) {
            std::vector<Rect> regions {shown};
            std::vector<Rect> next;
            // The search reaches below the shown part because a frame whose body starts lower can
            // still cover it with its grab band, which begins 36 / s above that body. At scale 0.5
            // the band reaches up 72 units and the search extends 92.
            const QueryResult cutters =
                presented_hits(StrictOverlap {{shown.x, shown.y, shown.width, shown.height + 44 / s + 4}});
            bool too_many = false;
            const auto cut_by = [&](const Rect& cut) {
                next.clear();
                for (const Rect& region : regions)
                    subtract_region(region, cut, next);
                regions.swap(next);
                too_many = regions.size() > kMaxHeaderRegions;
            };
            for (const std::uint64_t key : cutters.keys) {
                const std::optional<Frame> other = presented_frame(key);
                if (!other || !above(*other, frame))
                    continue;
                cut_by(other->body());
                // Body and band are cut separately, so the 16-point gap between them still counts
                // as showing.
                if (!too_many && other->has_detached_header())
                    cut_by(other->grab_band(s));
                if (too_many)
                    break;
            }
            // With too many fragments the anchor keeps its header_view but gets no regions, just
            // as when the header is off screen or wholly covered.
            if (!too_many) {
                for (const Rect& region : regions)
                    anchor.regions.push_back(to_view(region, camera_));
            }
        }
        anchors.push_back(std::move(anchor));
    }
    return anchors;
}

} // namespace plenix::scene
