// Tidy layout of branches: capture, a contour-threading tidy-tree solve, the check against the
// scene as it is now, and the all-or-nothing application.
#include "renderer/scene/Scene.h"

#include <cmath>
#include <limits>
#include <new>

namespace plenix::scene {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// One edge of a node's body on a subtree's upper or lower contour.
struct ContourEntry {
    std::size_t next = kNone; // the following entry of the same contour, further right
    double offset = 0;        // y of next minus own y
    double extent = 0;        // where the entry's column ends on the x axis
};

// The last entry of each contour of a solved subtree, with its y from the top of the root's body.
struct Extremes {
    std::size_t upper = kNone;
    double upper_y = 0;
    std::size_t lower = kNone;
    double lower_y = 0;
};

// A walker along a contour.
struct Cursor {
    std::size_t entry = kNone;
    double y = 0;

    // Moves to the next entry; false when the contour has ended.
    bool advance(const std::vector<ContourEntry>& entries)
    {
        // At the end of the contour the cursor stays on the last entry with its y unchanged.
        const ContourEntry& e = entries[entry];
        if (e.next == kNone)
            return false;
        y += e.offset;
        entry = e.next;
        return true;
    }
};

Rect grown(const Rect& r, double by)
{
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

Rect extended_down(const Rect& r, double by)
{
    return {r.x, r.y, r.width, r.height + by};
}

} // namespace

// Collects the branch breadth first, with nodes_ serving as both queue and result. Parents
// therefore stand before their children, and the children of one node fill the contiguous range
// from first_child to end_child; solve depends on both. A missing frame, an oversized branch or
// failed memory yields nothing rather than a partial job.
std::optional<BranchJob> Scene::capture_manual_branch(std::uint64_t root, double gap) const
{
    if (gesture_ || !(std::isfinite(gap) && gap >= 0) || frames_.empty())
        return std::nullopt;
    const Frame* root_frame = frames_.find(root);
    if (!root_frame)
        return std::nullopt;
    BranchJob job;
    try {
        job.members_.insert(root);
        job.nodes_.push_back({root_frame->bounds, root_frame->body(), 0, 0, root, root_frame->bounds.x, 0});
        for (std::size_t k = 0; k < job.nodes_.size(); ++k) {
            job.nodes_[k].first_child = job.nodes_.size();
            if (const auto* children = connectors_.children(job.nodes_[k].frame)) {
                for (const auto& [order, child] : *children) {
                    (void)order;
                    // The root counts in nodes_, so exactly kMaxBranchDescendants frames below it
                    // are accepted. A child met before means a cycle or a second parent, and the
                    // branch is not a tree.
                    if (job.nodes_.size() > kMaxBranchDescendants || job.members_.contains(child))
                        return std::nullopt;
                    const Frame* frame = frames_.find(child);
                    if (!frame)
                        return std::nullopt;
                    job.members_.insert(child);
                    // The reference is taken afresh for each child and not used after push_back,
                    // which may move the nodes. A parent column at 100 with a body 300 wide and a
                    // gap of 40 puts its children at 440.
                    const BranchNode& parent = job.nodes_[k];
                    const double column = parent.column_x + parent.body.width + gap;
                    job.nodes_.push_back({frame->bounds, frame->body(), 0, 0, child, column, 0});
                }
            }
            job.nodes_[k].end_child = job.nodes_.size();
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // What validate_detailed compares with the scene to tell whether the job is stale.
    job.plenix_ = plenix_;
    job.epoch_ = branch_epoch_;
    job.gap_ = gap;
    return job;
}

std::optional<BranchJob> Scene::capture_branch_from(std::uint64_t root, double gap) const
{
    if (selection_.size() != 1)
        return std::nullopt;
    std::uint64_t selected = 0;
    selection_.for_each([&](std::uint64_t id) { selected = id; });
    std::optional<BranchJob> job = capture_manual_branch(root, gap);
    // The selected frame need not be the root, but it must belong to the branch. Recording it
    // makes validation insist that it is still the only selection.
    if (!job || !job->members_.contains(selected))
        return std::nullopt;
    job->selected_frame_ = selected;
    return job;
}

std::optional<BranchJob> Scene::capture_branch(double gap) const
{
    if (selection_.size() != 1)
        return std::nullopt;
    std::uint64_t selected = 0;
    selection_.for_each([&](std::uint64_t id) { selected = id; });
    return capture_branch_from(selected, gap);
}

// Works in two passes. Going up, each subtree is solved on its own: children are pushed down until
// their upper contours clear the lower contours of those above, and then centred on the parent,
// with y relative to the parent's body. Going down, these offsets are summed into scene positions.
// Contours are linked lists through one shared array, so joining two subtrees takes a new link
// instead of a copy.
void BranchJob::solve()
{
    if (state_ != State::ready)
        return;
    // Set before the work, so that an early return leaves the job unsolved; a second call then
    // does nothing.
    state_ = State::unsolved;
    const std::size_t count = nodes_.size();
    const double g = gap_;
    std::vector<ContourEntry> entries(2 * count);
    std::vector<Extremes> extremes(count);
    const auto upper = [](std::size_t n) { return 2 * n; };
    const auto lower = [](std::size_t n) { return 2 * n + 1; };

    // Children have higher positions than their parent, so the backward walk finds them already
    // solved.
    for (std::size_t n = count; n-- > 0;) {
        BranchNode& node = nodes_[n];
        const double bh = node.body.height;
        // The gap is part of the column, which makes its end the column_x of the node's children.
        const double extent = node.column_x + node.body.width + g;
        entries[upper(n)] = {kNone, 0, extent};
        entries[lower(n)] = {kNone, 0, extent};
        if (node.first_child == node.end_child) {
            extremes[n] = {upper(n), 0, lower(n), bh};
            continue;
        }
        const std::size_t c1 = node.first_child;
        const std::size_t cm = node.end_child - 1;
        // The forest of the children placed so far, in c1's coordinates.
        Extremes forest = extremes[c1];
        Cursor forest_lower {lower(c1), nodes_[c1].body.height};
        std::vector<double> shifts;
        shifts.reserve(node.end_child - c1);
        shifts.push_back(0);
        for (std::size_t cj = c1 + 1; cj < node.end_child; ++cj) {
            Cursor sr = forest_lower;
            Cursor cl {upper(cj), 0};
            // The first round always replaces this, as both contours have at least one entry.
            double s = -std::numeric_limits<double>::infinity();
            bool forest_ended = false;
            bool child_ended = false;
            while (!forest_ended && !child_ended) {
                // The shift must keep the gap in every column the two contours share. Below a
                // childless first child 100 high, with a gap of 20, the next child starts at 20 +
                // 100 − 0 = 120.
                s = std::max(s, g + sr.y - cl.y);
                const double forest_extent = entries[sr.entry].extent;
                const double child_extent = entries[cl.entry].extent;
                // Whichever column ends first moves on, and both do on a tie. Once one contour has
                // ended, nothing further right can collide.
                if (forest_extent <= child_extent)
                    forest_ended = !sr.advance(entries);
                if (child_extent <= forest_extent)
                    child_ended = !cl.advance(entries);
            }
            const Extremes& child = extremes[cj];
            if (forest_ended && !child_ended) {
                // The child reaches further right: the forest's top edge continues along it.
                entries[forest.upper].next = cl.entry;
                // Offsets are relative to the previous entry, so the child's y is first brought
                // into c1's coordinates by adding s. The child's far ends then become those of the
                // whole forest.
                entries[forest.upper].offset = (s + cl.y) - forest.upper_y;
                forest = {child.upper, child.upper_y + s, child.lower, child.lower_y + s};
            } else if (child_ended && !forest_ended) {
                // The forest reaches further right: the child's bottom edge continues along it.
                entries[child.lower].next = sr.entry;
                // Both far ends of the forest stay as they are, since the lower contour now runs
                // from the child back into the older children.
                entries[child.lower].offset = sr.y - (child.lower_y + s);
            } else {
                forest.lower = child.lower;
                forest.lower_y = child.lower_y + s;
            }
            shifts.push_back(s);
            // The next child is measured from the newest one down; the links made above carry the
            // walk on into earlier children where those reach further right.
            forest_lower = {lower(cj), s + nodes_[cj].body.height};
        }
        const double sm = shifts.back();
        // Puts the midpoint between the first and last child's centres at the parent's centre.
        // With all bodies 100 high and a gap of 20, sm is 120 and h = (100 − 50 − 170) / 2 = −60:
        // the children start at −60 and 60, and their centres −10 and 110 average 50.
        const double h = (bh - nodes_[c1].body.height / 2 - (sm + nodes_[cm].body.height / 2)) / 2;
        for (std::size_t i = c1; i < node.end_child; ++i)
            nodes_[i].y = h + shifts[i - c1];
        // The node goes in front of its children's contours: the upper one continues at the first
        // child, the lower one at the last.
        entries[upper(n)] = {upper(c1), h, extent};
        entries[lower(n)] = {lower(cm), (h + sm + nodes_[cm].body.height) - bh, extent};
        extremes[n] = {forest.upper, forest.upper_y + h, forest.lower, forest.lower_y + h};
    }

    // The root's body keeps its place and anchors the branch. Each parent's y is final before it
    // is added to its children, because parents come first in nodes_.
    nodes_[0].y = nodes_[0].body.y;
    for (const BranchNode& node : nodes_) {
        for (std::size_t c = node.first_child; c < node.end_child; ++c)
            nodes_[c].y += node.y;
    }
    std::vector<BranchPlacement> placements;
    for (std::size_t n = 1; n < count; ++n) {
        const BranchNode& node = nodes_[n];
        // The solve places bodies, while placements move the full bounds, so the extra height goes
        // above. Bounds 140 high around a body of 100 at y 200 start at 160.
        const Rect moved {node.column_x, node.y - (node.rect.height - node.body.height), node.rect.width,
            node.rect.height};
        if (!valid_rect(moved))
            return;
        // Frames already in place get no placement, so an empty list means the branch is tidy as
        // it stands.
        if (moved.x != node.rect.x || moved.y != node.rect.y)
            placements.push_back({node.frame, node.rect.x, node.rect.y, moved.x, moved.y});
    }
    placements_ = std::move(placements);
    state_ = State::solved;
}

BranchCheck BranchJob::validate_detailed(const Scene& scene) const
{
    BranchCheck check;
    const bool selection_holds =
        !selected_frame_ || (scene.selection().size() == 1 && scene.selection().contains(*selected_frame_));
    if (scene.plenix() != plenix_ || scene.branch_epoch() != epoch_ || scene.gesture() || !selection_holds) {
        check.status = BranchStatus::stale;
        return check;
    }
    if (state_ != State::solved)
        return check;
    const auto solved = [&] {
        check.status = BranchStatus::solved;
        check.placements = placements_;
        return check;
    };
    // With as many members as the scene has frames, there is no outsider to collide with.
    if (members_.size() == scene.frames().size())
        return solved();

    // One budget is shared by all searches below: 10 nodes allow 4096 + 640 = 4736 visits in
    // total.
    const std::uint64_t initial = 4096 + 64 * static_cast<std::uint64_t>(nodes_.size());
    std::uint64_t budget = initial;
    const double g = gap_;
    // The first member whose current body strictly overlaps the area; none, or the budget ran out.
    const auto search = [&](const Rect& area) {
        // The index is asked about an area reaching 4 units further down, but the visitor tests
        // the frame's body against the plain area, so the extension only adds candidates. Members
        // are passed over because their own positions were solved together.
        return scene.index().first_overlap(extended_down(area, 4), budget, [&](std::uint64_t key) {
            if (members_.contains(key))
                return Visit::proceed;
            const Frame* frame = scene.find(key);
            return frame && overlaps(frame->body(), area) ? Visit::stop : Visit::proceed;
        });
    };
    const auto finish = [&](BranchStatus status) {
        check.status = status;
        check.visits = initial - budget;
        return check;
    };

    // When nothing moves, one search around all the bodies can settle the matter. A hit proves
    // little, as it may lie in an empty part of the union, so the search per node below then
    // decides.
    if (placements_.empty() && nodes_.size() > 1) {
        Rect all = nodes_[1].body;
        for (std::size_t n = 2; n < nodes_.size(); ++n)
            all = unite(all, nodes_[n].body);
        const Rect area = grown(all, g);
        if (!valid_rect(area))
            return finish(BranchStatus::invalid);
        const OverlapSearch found = search(area);
        if (found.outcome == OverlapSearch::Outcome::exhausted)
            return finish(BranchStatus::exhausted);
        if (found.outcome == OverlapSearch::Outcome::none) {
            // Called for the visit count it records; solved then adds the placements.
            finish(BranchStatus::solved);
            return solved();
        }
    }
    for (std::size_t n = 1; n < nodes_.size(); ++n) {
        const BranchNode& node = nodes_[n];
        // Growing by the gap makes closeness count as a collision. With a gap of 20 and a body
        // ending at x 400, an outsider beside it blocks at 415 but not at 420.
        const Rect area = grown({node.column_x, node.y, node.body.width, node.body.height}, g);
        if (!valid_rect(area))
            return finish(BranchStatus::invalid);
        const OverlapSearch found = search(area);
        if (found.outcome == OverlapSearch::Outcome::exhausted)
            return finish(BranchStatus::exhausted);
        if (found.outcome == OverlapSearch::Outcome::found) {
            check.blocking = found.key;
            return finish(BranchStatus::blocked);
        }
    }
    finish(BranchStatus::solved);
    return solved();
}

bool Scene::apply_branch_with_motion(std::span<const BranchPlacement> placements, bool with_motion)
{
    if (placements.size() > kMaxBranchPlacements || gesture_)
        return false;
    IdSet seen;
    if (!seen.reserve(placements.size()))
        return false;
    // All placements are checked before any frame moves. A frame that is gone, listed twice or no
    // longer exactly at its recorded origin refuses the whole set.
    for (const BranchPlacement& p : placements) {
        const Frame* frame = frames_.find(p.frame);
        if (!frame || seen.contains(p.frame) || frame->bounds.x != p.from_x || frame->bounds.y != p.from_y
            || !valid_rect({p.to_x, p.to_y, frame->bounds.width, frame->bounds.height}))
            return false;
        seen.insert(p.frame);
    }
    if (placements.empty())
        return true;

    IdMap<ScenePoint> from;
    if (with_motion) {
        // Shown positions before any move, so a new motion starts where the frames are seen.
        const std::size_t running = branch_motion_ ? branch_motion_->from.size() : 0;
        if (!from.reserve(running + placements.size()))
            return false;
        // Frames of the running motion are carried over even when this call does not place them,
        // so they continue from where they are seen.
        if (branch_motion_) {
            branch_motion_->from.for_each([&](std::uint64_t id, const ScenePoint&) {
                if (const std::optional<Frame> shown = presented_frame(id))
                    from.insert(id, {shown->bounds.x, shown->bounds.y});
            });
        }
        for (const BranchPlacement& p : placements) {
            const std::optional<Frame> shown = presented_frame(p.frame);
            if (ScenePoint* existing = from.find(p.frame))
                *existing = {shown->bounds.x, shown->bounds.y};
            else
                from.insert(p.frame, {shown->bounds.x, shown->bounds.y});
        }
    }
    for (const BranchPlacement& p : placements) {
        const Frame* frame = frames_.find(p.frame);
        update_bounds(p.frame, {p.to_x, p.to_y, frame->bounds.width, frame->bounds.height});
    }
    // Comes after the shown positions were read, since they depend on the old motion, and before a
    // new one starts.
    end_branch_motion();
    // A motion that cannot be built only costs the animation: the frames already stand in place.
    if (with_motion)
        (void)start_branch_motion(from);
    // Jobs captured before this move, including the one these placements came from, are stale from
    // here on.
    ++branch_epoch_;
    ++revision_;
    return true;
}

std::optional<std::vector<BranchPlacement>> Scene::tidy_branch(double gap) const
{
    std::optional<BranchJob> job = capture_branch(gap);
    if (!job)
        return std::nullopt;
    job->solve();
    const BranchCheck check = job->validate_detailed(*this);
    // An empty vector is a success with nothing to move; nullopt covers a failed capture and every
    // other status.
    if (check.status != BranchStatus::solved)
        return std::nullopt;
    return std::vector<BranchPlacement>(check.placements.begin(), check.placements.end());
}

bool Scene::has_branch(std::uint64_t frame) const
{
    const auto* children = connectors_.children(frame);
    // The connectors are looked up apart from the frames, so the frame's own presence is checked
    // too.
    return frames_.contains(frame) && children && !children->empty();
}

} // namespace plenix::scene
