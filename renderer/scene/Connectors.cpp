/*
 * Builds the curves that join a frame to the frames opened from it and keeps them fitting as
 * frames change. An insertion reserves room in its containers, routes the curve at once and files
 * it under the child's id, which serves as the connector's key throughout. Later changes only put
 * keys in dirty_ or, when too many curves are near, start a sweep over all_; prepare() works off
 * both by routing again. Child lists and incident sets mirror curves_, and cached columns are
 * derived from the child lists, so an edit has to keep them in step.
 */
#include "renderer/scene/Connectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace plenix::scene {

namespace {

constexpr double kMaxHandle = 200;
constexpr double kMinHandle = 8;
// Curves attach to bodies, but a detached header reaches far above its body at small scales, so
// frames are treated as obstacles up to this far above their bodies.
constexpr double kHeaderReach = 2200;
// Routing looks this far below a curve, and mark_near this far above a changed frame. The two have
// to match and be no less than kHeaderReach, or a header could block a curve that its frame's move
// never marks.
constexpr double kMarkReach = 2204;
constexpr std::uint64_t kMarkBudget = 256;
constexpr std::uint64_t kRouteBudget = 384;
constexpr int kRerouteBatch = 256;
constexpr int kChords = 16;

// Half the gap keeps the two handles from crossing: a run of 120 gives 60, and runs past 400 stay
// at 200. Without a gap the distance between the ends decides, and the minimum keeps the handles
// from vanishing when the ends meet.
double handle(double run, double along, double across)
{
    if (run > 0)
        return std::min(run / 2, kMaxHandle);
    return std::clamp(std::hypot(along, across) / 2, kMinHandle, kMaxHandle);
}

// Evaluates the cubic in Bernstein form. t = 0 gives p0 and t = 1 gives p3, so the sampled chords
// start and finish at the real ends.
CurvePoint at(const CurvePoints& c, double t)
{
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double d = 3 * u * t * t;
    const double e = t * t * t;
    return {a * c.p0.x + b * c.p1.x + d * c.p2.x + e * c.p3.x, a * c.p0.y + b * c.p1.y + d * c.p2.y + e * c.p3.y};
}

// True when one of the curve's chords cuts into the obstacle.
bool blocked(const std::array<CurvePoint, kChords + 1>& samples, const Rect& obstacle)
{
    for (int k = 0; k < kChords; ++k) {
        const CurvePoint& a = samples[k];
        const CurvePoint& b = samples[k + 1];
        // The chord's box stands in for the chord, so a slanting chord can count as blocked by a
        // frame that only reaches into a corner of that box.
        const Rect chord {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
        if (overlaps(chord, obstacle))
            return true;
    }
    return false;
}

} // namespace

CurvePoints connector_points(const Rect& a, const Rect& b, bool column_aware)
{
    const CurvePoint ca {a.x + a.width / 2, a.y + a.height / 2};
    const CurvePoint cb {b.x + b.width / 2, b.y + b.height / 2};
    const double dx = cb.x - ca.x;
    const double dy = cb.y - ca.y;
    // Free space between the bodies on each axis, negative where they overlap. The axis with more
    // space carries the curve, and a tie goes to horizontal.
    const double gx = std::fabs(dx) - (a.width + b.width) / 2;
    const double gy = std::fabs(dy) - (a.height + b.height) / 2;

    bool horizontal = gx >= gy;
    // For a child 400 wide the columns start 256, 912 and 1568 to the right of the origin's body.
    // Without this case a child stacked far below would have the larger vertical gap, and its
    // curve would leave through the bottom edge.
    if (column_aware && dx > 0) {
        for (int k = 0; k < 3; ++k)
            if (std::fabs(gx - (kLinkGap + k * (b.width + kLinkGap))) <= 0.001)
                horizontal = true;
    }

    CurvePoints c;
    if (horizontal) {
        const double s = dx < 0 ? -1 : 1;
        c.p0 = {ca.x + s * a.width / 2, ca.y};
        c.p3 = {cb.x - s * b.width / 2, cb.y};
        // Multiplied by s, the run is positive only when the child's near edge lies beyond the
        // origin's, whichever side the child is on.
        const double v = handle((c.p3.x - c.p0.x) * s, c.p3.x - c.p0.x, dy);
        c.p1 = {c.p0.x + s * v, c.p0.y};
        c.p2 = {c.p3.x - s * v, c.p3.y};
    } else {
        const double s = dy < 0 ? -1 : 1;
        c.p0 = {ca.x, ca.y + s * a.height / 2};
        c.p3 = {cb.x, cb.y - s * b.height / 2};
        const double v = handle((c.p3.y - c.p0.y) * s, c.p3.y - c.p0.y, dx);
        c.p1 = {c.p0.x, c.p0.y + s * v};
        c.p2 = {c.p3.x, c.p3.y - s * v};
    }
    return c;
}

Curve Curve::make(const Frame& origin, const Frame& child, std::uint64_t order)
{
    const CurvePoints p = connector_points(origin.body(), child.body(), true);
    // A cubic stays within the hull of its control points, so their box is enough and the curve
    // needs no sampling.
    const double left = std::min({p.p0.x, p.p1.x, p.p2.x, p.p3.x});
    const double top = std::min({p.p0.y, p.p1.y, p.p2.y, p.p3.y});
    const double right = std::max({p.p0.x, p.p1.x, p.p2.x, p.p3.x});
    const double bottom = std::max({p.p0.y, p.p1.y, p.p2.y, p.p3.y});
    return {p.p0, p.p1, p.p2, p.p3, {left - 1, top - 1, right - left + 2, bottom - top + 2}, origin.id, order};
}

Curve Curve::routed(const Frame& origin, const Frame& child, std::uint64_t order, const IdMap<Frame>& frames,
    const SpatialIndex& frame_index)
{
    const Curve plain = make(origin, child, order);
    // Only a curve that leaves to the right and ends further right is steered. A vertical one has
    // p1.x equal to p0.x and returns here.
    if (!(plain.p1.x > plain.p0.x && plain.p3.x > plain.p0.x))
        return plain;

    // The plain curve first, then the handles pulled to a quarter and to three quarters of the run.
    std::array<CurvePoints, 3> candidates;
    // With p0.x at 100 and p3.x at 500, the plain handles both stand at x = 300 and those of the
    // other two candidates at 200 and 400. The ends and the heights of the handles stay the same.
    candidates.fill({plain.p0, plain.p1, plain.p2, plain.p3});
    const double shares[] = {0.25, 0.75};
    for (int j = 1; j < 3; ++j) {
        const double x = plain.p0.x + (plain.p3.x - plain.p0.x) * shares[j - 1];
        candidates[j].p1.x = x;
        candidates[j].p2.x = x;
    }
    std::array<std::array<CurvePoint, kChords + 1>, 3> samples;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k <= kChords; ++k)
            samples[j][k] = at(candidates[j], static_cast<double>(k) / kChords);
    std::array<bool, 3> alive {true, true, true};

    // Extended downwards because a frame wholly below the curve can still block it with its
    // header.
    const Rect area {plain.p0.x, plain.bounds.y, plain.p3.x - plain.p0.x, plain.bounds.height + kMarkReach};
    std::uint64_t budget = kRouteBudget;
    const OverlapSearch search = frame_index.first_overlap(area, budget, [&](std::uint64_t key) {
        // The curve starts and ends on these two bodies, so they are not obstacles.
        if (key == origin.id || key == child.id)
            return Visit::proceed;
        const Frame* frame = frames.find(key);
        if (!frame)
            return Visit::proceed;
        Rect obstacle = frame->body();
        if (frame->has_detached_header()) {
            obstacle.y -= kHeaderReach;
            obstacle.height += kHeaderReach;
        }
        bool any = false;
        for (int j = 0; j < 3; ++j) {
            if (alive[j] && blocked(samples[j], obstacle))
                alive[j] = false;
            any = any || alive[j];
        }
        return any ? Visit::proceed : Visit::stop;
    });
    // Any other outcome means that all three candidates were blocked or that the budget ran out
    // with frames still unchecked. Both keep the plain curve.
    if (search.outcome != OverlapSearch::Outcome::none)
        return plain;
    for (int j = 0; j < 3; ++j) {
        if (alive[j]) {
            // The plain bounds still hold the steered curve: its handles stay between the ends in
            // x and at the heights of the ends.
            Curve result = plain;
            result.p1 = candidates[j].p1;
            result.p2 = candidates[j].p2;
            return result;
        }
    }
    return plain;
}

// Makes room in both containers ahead of insert and reports lack of memory as false instead of
// throwing.
bool EdgeSet::reserve(std::size_t entries) noexcept
{
    try {
        reserve_geometric(items_, entries);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return positions_.reserve(entries);
}

void EdgeSet::insert(std::uint64_t key)
{
    if (positions_.contains(key))
        return;
    positions_.insert(key, items_.size());
    items_.push_back(key);
}

// Fills the gap with the last key: removing 5 from [5, 7, 9] leaves [9, 7]. A loop over items()
// must therefore not remove from the same set.
void EdgeSet::remove(std::uint64_t key)
{
    const std::size_t* found = positions_.find(key);
    if (!found)
        return;
    const std::size_t slot = *found;
    const std::uint64_t last = items_.back();
    items_[slot] = last;
    *positions_.find(last) = slot;
    items_.pop_back();
    // Erased last, because when the key is itself the last item the lookup above still has to find
    // it.
    positions_.erase(key);
}

Column Column::of_body(const Rect& body)
{
    return {std::nullopt, body.right() + kLinkGap, body.y + body.height / 2};
}

// Children have to be offered in child-list order, since each accepted one can move the place
// where the next is expected.
void Column::include(const Rect& r)
{
    if (!(std::fabs(r.x - x) <= 0.001))
        return;
    // The expected top is centred on the origin for the first child and one gap below the stack
    // after that; g counts steps of height plus gap from there. With the stack's bottom at 350 and
    // a child 300 high, the base is 606 and a step is 556. A top of 1162 is still near, while 1718
    // passes only as step 2 of the grid.
    const double base = bottom ? *bottom + kLinkGap : center - r.height / 2;
    const double g = (r.y - base) / (r.height + kLinkGap);
    const bool near = r.y <= r.height + kLinkGap + (bottom ? *bottom + kLinkGap : center);
    const bool on_grid = g <= 32 && std::fabs(g - std::round(g)) < 1e-8;
    // A child that ends more than one gap above the origin's centre is left out even when the
    // other tests pass. The maximum keeps a child ending higher up from shortening the stack.
    if ((near || on_grid) && r.y + r.height >= center - kLinkGap)
        bottom = bottom ? std::max(*bottom, r.bottom()) : r.bottom();
}

SceneResult Connectors::insert(const Frame& origin, const Frame& child, std::uint64_t order, const IdMap<Frame>& frames,
    const SpatialIndex& frame_index)
{
    if (origin.id == child.id)
        return std::unexpected(SceneError::InvalidGeometry);
    // Repeating the same link succeeds without a change. The same child with another origin or
    // order is refused, which keeps one origin per child.
    if (const Curve* present = curves_.find(child.id)) {
        if (present->origin != origin.id || present->order != order)
            return std::unexpected(SceneError::DuplicateIdentity);
        return {};
    }
    if (all_.size() >= kMaxConnectors)
        return std::unexpected(SceneError::Capacity);

    // Every container the insertion touches gets its room first, so nothing fails halfway.
    EdgeSet fresh[2];
    ChildList fresh_children;
    const std::uint64_t ends[2] = {origin.id, child.id};
    try {
        // dirty_ gets room for every connector, not just the marked ones, because any of them may
        // be marked later with no chance to report a failure.
        if (!index_.reserve() || !curves_.reserve(curves_.size() + 1) || !incident_.reserve(incident_.size() + 2)
            || !dirty_.reserve(all_.size() + 1) || !all_.reserve(all_.size() + 1)
            || !children_.reserve(children_.size() + 1))
            return std::unexpected(SceneError::Capacity);
        for (int e = 0; e < 2; ++e) {
            EdgeSet* set = incident_.find(ends[e]);
            if (!(set ? set->reserve(set->size() + 1) : fresh[e].reserve(1)))
                return std::unexpected(SceneError::Capacity);
        }
        if (ChildList* list = children_.find(origin.id))
            reserve_geometric(*list, list->size() + 1);
        else
            fresh_children.reserve(1);
    } catch (const std::bad_alloc&) {
        return std::unexpected(SceneError::Capacity);
    }

    const Curve curve = Curve::routed(origin, child, order, frames, frame_index);
    all_.insert(child.id);

    ChildList* list = children_.find(origin.id);
    if (!list)
        list = &children_.insert(origin.id, std::move(fresh_children));
    const std::pair<std::uint64_t, std::uint64_t> entry {order, child.id};
    const auto position = std::lower_bound(list->begin(), list->end(), entry);
    const bool last = position == list->end();
    list->insert(position, entry);
    // A cached column took its children in list order, so only a child appended at the end can be
    // added to it. One placed earlier could change what was accepted after it, so the cache is
    // dropped.
    Column* column = columns_.find(origin.id);
    if (last && column)
        column->include(child.body());
    else
        columns_.erase(origin.id);

    index_.insert(child.id, curve.bounds);
    curves_.insert(child.id, curve);
    for (int e = 0; e < 2; ++e) {
        EdgeSet* set = incident_.find(ends[e]);
        if (!set)
            set = &incident_.insert(ends[e], std::move(fresh[e]));
        set->insert(child.id);
    }
    return {};
}

void Connectors::mark_near(const Rect& area)
{
    const Rect reach {area.x, area.y - kMarkReach, area.width, area.height + kMarkReach};
    std::uint64_t budget = kMarkBudget;
    const OverlapSearch search = index_.first_overlap(reach, budget, [&](std::uint64_t key) {
        dirty_.insert(key);
        return Visit::proceed;
    });
    // Rather than lose a change, every connector is rerouted.
    if (search.outcome == OverlapSearch::Outcome::exhausted)
        sweep_ = all_.size();
}

void Connectors::obstacle_changed(const Rect& area)
{
    mark_near(area);
}

void Connectors::moved(SpatialIndex& frame_index, std::uint64_t frame, const Rect& bounds)
{
    // The old bounds come from the index, not from the frame, so the caller may already have
    // changed the frame. They have to be used before update replaces them.
    const Rect* old = frame_index.bounds(frame);
    if (!old)
        return;
    mark_near(*old);
    mark_near(bounds);
    frame_index.update(frame, bounds);
    invalidate(frame);
}

void Connectors::drop_incident(std::uint64_t frame, std::uint64_t key)
{
    EdgeSet* set = incident_.find(frame);
    if (!set)
        return;
    set->remove(key);
    if (set->empty())
        incident_.erase(frame);
}

void Connectors::remove_frame(std::uint64_t frame)
{
    // Comes first, as it needs the frame's own curve to find the origin whose column counted this
    // frame.
    invalidate_column(frame);
    EdgeSet* found = incident_.find(frame);
    if (!found)
        return;
    // Taken out whole, since the loop below edits incident_ at the other end of each connector.
    const EdgeSet taken = std::move(*found);
    incident_.erase(frame);
    for (const std::uint64_t key : taken.items()) {
        const Curve* curve = curves_.find(key);
        if (!curve)
            continue;
        // Copied before the curve is erased, because the child list is searched by these values
        // afterwards.
        const std::uint64_t origin = curve->origin;
        const std::pair<std::uint64_t, std::uint64_t> entry {curve->order, key};
        curves_.erase(key);
        if (ChildList* list = children_.find(origin)) {
            const auto position = std::lower_bound(list->begin(), list->end(), entry);
            if (position != list->end() && *position == entry)
                list->erase(position);
            if (list->empty())
                children_.erase(origin);
        }
        // The key is the child's id. If it is the removed frame, the other end is the origin;
        // otherwise the removed frame was the origin and the other end is the child.
        drop_incident(key == frame ? origin : key, key);
        all_.remove(key);
        dirty_.remove(key);
        index_.remove(key);
    }
}

void Connectors::invalidate(std::uint64_t frame)
{
    invalidate_column(frame);
    if (const EdgeSet* set = incident_.find(frame))
        for (const std::uint64_t key : set->items())
            dirty_.insert(key);
}

// Two columns can depend on a frame: the one its children stand in and the one it stands in
// itself.
void Connectors::invalidate_column(std::uint64_t frame)
{
    columns_.erase(frame);
    if (const Curve* curve = curves_.find(frame))
        columns_.erase(curve->origin);
}

// A cached column is returned without looking at origin_body, so a change to the origin or a child
// has to be followed by invalidate_column before the next call.
Column Connectors::column(std::uint64_t origin, const Rect& origin_body, const IdMap<Frame>& frames)
{
    if (const Column* cached = columns_.find(origin))
        return *cached;
    Column column = Column::of_body(origin_body);
    if (const ChildList* list = children_.find(origin))
        for (const auto& [order, child] : *list)
            if (const Frame* frame = frames.find(child))
                column.include(frame->body());
    // Without room for the cache entry the column is simply computed again next time.
    if (columns_.reserve(columns_.size() + 1))
        columns_.insert(origin, column);
    return column;
}

bool Connectors::prepare(const IdMap<Frame>& frames, const SpatialIndex& frame_index)
{
    // With 600 keys waiting and no sweep, three calls take 256, 256 and 88 keys, and the third
    // returns false.
    for (int step = 0; step < kRerouteBatch; ++step) {
        std::uint64_t key = 0;
        // Removals may have shrunk all_ since the sweep began. Counting down suits them: a removal
        // only moves the last key to a lower slot, so a waiting key is not skipped.
        sweep_ = std::min<std::uint64_t>(sweep_, all_.size());
        if (sweep_ > 0) {
            --sweep_;
            key = all_.items()[sweep_];
            // The sweep covers this key, so a pending mark would only route it twice.
            dirty_.remove(key);
        } else {
            if (dirty_.empty())
                return false;
            key = dirty_.items().back();
            dirty_.remove(key);
        }
        Curve* curve = curves_.find(key);
        const Frame* origin = curve ? frames.find(curve->origin) : nullptr;
        const Frame* child = frames.find(key);
        if (!curve || !origin || !child)
            continue;
        const Curve rerouted = Curve::routed(*origin, *child, curve->order, frames, frame_index);
        index_.update(key, rerouted.bounds);
        *curve = rerouted;
    }
    return !dirty_.empty() || sweep_ > 0;
}

std::string Connectors::check_invariants() const
{
    // With equal sizes, finding a curve and a leaf for each key of all_ below shows that the three
    // hold the same keys.
    if (curves_.size() != all_.size() || index_.size() != all_.size())
        return "curves, all and index differ in size";
    std::string broken;
    const auto fail = [&](const std::string& what, std::uint64_t key) {
        if (broken.empty())
            broken = what + " " + std::to_string(key);
    };
    for (const std::uint64_t key : all_.items()) {
        const Curve* curve = curves_.find(key);
        if (!curve || !index_.contains(key)) {
            fail("no curve or leaf for", key);
            continue;
        }
        const EdgeSet* from = incident_.find(curve->origin);
        const EdgeSet* to = incident_.find(key);
        if (!from || !from->contains(key) || !to || !to->contains(key))
            fail("not incident to both frames:", key);
        const ChildList* list = children_.find(curve->origin);
        if (!list || !std::binary_search(list->begin(), list->end(), std::pair {curve->order, key}))
            fail("missing from its origin's children:", key);
    }
    for (const std::uint64_t key : dirty_.items())
        if (!curves_.contains(key))
            fail("dirty without a curve:", key);
    incident_.for_each([&](std::uint64_t frame, const EdgeSet& set) {
        if (set.empty())
            fail("empty incident set of", frame);
        for (const std::uint64_t key : set.items())
            if (!curves_.contains(key))
                fail("incident key without a curve:", key);
    });
    children_.for_each([&](std::uint64_t origin, const ChildList& list) {
        if (list.empty() || !std::is_sorted(list.begin(), list.end()))
            fail("empty or unordered children of", origin);
    });
    return broken;
}

} // namespace plenix::scene
