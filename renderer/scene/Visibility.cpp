// The exposure test behind accessible pages and content demand.
#include "renderer/scene/Visibility.h"

#include "renderer/scene/Scene.h"

#include <algorithm>

namespace plenix::scene {

namespace visibility {

namespace {

// y0 and y1 are already clipped to the target, so they match entries in ys exactly.
struct SweepEvent {
    double x = 0;
    double y0 = 0;
    double y1 = 0;
    std::int32_t delta = 0; // +1 where an occluder begins, -1 where it ends
};

} // namespace

// a and b are positions in ys, not coordinates. A range covering a node stops there and is not
// passed down, so an occluder must be taken out with the same a and b that put it in.
// covered[node] leaves out what the ancestors' counts cover, so only covered[1] gives the whole
// covered height.
void update(std::size_t node, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b, std::int32_t delta,
    const std::vector<double>& ys, std::vector<std::int32_t>& count, std::vector<double>& covered)
{
    if (hi <= a || b <= lo)
        return;
    if (a <= lo && hi <= b) {
        count[node] += delta;
    } else {
        const std::size_t mid = (lo + hi) / 2;
        update(2 * node, lo, mid, a, b, delta, ys, count, covered);
        update(2 * node + 1, mid, hi, a, b, delta, ys, count, covered);
    }
    // A node's own count outranks its children. With ys 0, 10, 30 and one occluder over 0 to 30,
    // the root's count is 1 and covered[1] is 30, though both leaves still hold 0.
    if (count[node] > 0)
        covered[node] = ys[hi] - ys[lo];
    else if (hi - lo > 1)
        covered[node] = covered[2 * node] + covered[2 * node + 1];
    else
        covered[node] = 0;
}

bool exposed(const Rect& target, std::span<const Rect> occluders)
{
    // The target's own edges go in too, so the root spans its whole height and a partly covered
    // strip falls short of it.
    std::vector<double> ys {target.y, target.bottom()};
    std::vector<SweepEvent> events;
    for (const Rect& o : occluders) {
        const double left = std::max(target.x, o.x);
        const double right = std::min(target.right(), o.right());
        const double top = std::max(target.y, o.y);
        const double bottom = std::min(target.bottom(), o.bottom());
        // Occluders that only touch an edge hide nothing. An empty target loses all its occluders
        // here and so counts as exposed.
        if (!(left < right) || !(top < bottom))
            continue;
        // One occluder hides it all: no tree needed.
        if (left == target.x && right == target.right() && top == target.y && bottom == target.bottom())
            return false;
        ys.push_back(top);
        ys.push_back(bottom);
        events.push_back({left, top, bottom, +1});
        events.push_back({right, top, bottom, -1});
    }
    if (events.empty())
        return true;
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Order among events at the same x does not matter, because no strip is tested between them.
    std::stable_sort(events.begin(), events.end(), [](const SweepEvent& a, const SweepEvent& b) { return a.x < b.x; });

    const std::size_t intervals = ys.size() - 1;
    std::vector<std::int32_t> count(4 * ys.size() + 4, 0);
    std::vector<double> covered(4 * ys.size() + 4, 0);
    const auto position = [&](double y) {
        return static_cast<std::size_t>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin());
    };
    double prev = target.x;
    // Each strip is tested before its closing event is applied. For a target from x 0 to 100,
    // full-height occluders over 0 to 60 and 60 to 100 leave both strips covered; the brief gap in
    // the counts at 60 has no width.
    for (const SweepEvent& event : events) {
        // A strip of positive width that is not fully covered.
        if (event.x > prev && covered[1] < target.height)
            return true;
        if (intervals > 0)
            update(1, 0, intervals, position(event.y0), position(event.y1), event.delta, ys, count, covered);
        prev = event.x;
    }
    // If the last occluder ends short of the right edge, the rest of the target is bare.
    return prev < target.right() && covered[1] < target.height;
}

} // namespace visibility

std::vector<std::uint64_t> Scene::content_demand(double view_width, double view_height) const
{
    std::vector<std::uint64_t> demanded;
    const double z = camera_.scale;
    const Rect view {camera_.x, camera_.y, view_width / z, view_height / z};
    // The stored frames, not a branch motion's blend: content follows where frames stand.
    const QueryResult found = index_.query(StrictOverlap {{view.x, view.y, view.width, view.height + 44 / z + 4}});
    std::vector<const Frame*> entries;
    entries.reserve(found.keys.size());
    for (const std::uint64_t key : found.keys) {
        const Frame* frame = frames_.find(key);
        if (frame && overlaps(framing_rect(*frame, z), view))
            entries.push_back(frame);
    }
    // Lowest frame first, which is also the order of the returned ids.
    std::sort(entries.begin(), entries.end(), [](const Frame* a, const Frame* b) { return above(*b, *a); });

    std::vector<Rect> occluders;
    for (const Frame* frame : entries) {
        if (frame->kind == FrameKind::Blank)
            continue;
        const Rect& b = frame->bounds;
        const double below_header = b.height - frame->header_height;
        // The limits apply to the size on screen: a width of 180 at scale 0.5 gives 90, so such a
        // frame is skipped if it has no page yet.
        if (frame->kind == FrameKind::Webpage && !frame->page && (b.width * z < 96 || below_header * z < 56))
            continue;
        const double left = std::max(b.x, view.x);
        const double top = std::max(b.y + frame->header_height, view.y);
        const Rect shown {left, top, std::min(b.right(), view.right()) - left,
            std::min(b.bottom(), view.bottom()) - top};
        if (!(shown.width > 0 && shown.height > 0))
            continue;
        occluders.clear();
        // Any kind of frame above hides with its full bounds, header included, even a blank one
        // that never demands content itself.
        for (const std::uint64_t key : index_.query(StrictOverlap {shown}).keys) {
            const Frame* other = frames_.find(key);
            if (other && above(*other, *frame))
                occluders.push_back(other->bounds);
        }
        if (visibility::exposed(shown, occluders))
            demanded.push_back(frame->id);
    }
    return demanded;
}

} // namespace plenix::scene
