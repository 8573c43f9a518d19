/*
 * Keeps rectangles by key in a height-balanced binary tree, so that an area search can pass over
 * whole subtrees. Nodes live in parallel vectors sharing slot numbers: nodes_ is the tree, boxes_
 * and links_ repeat the children's bounds and positions, and leaves_ leads from a key to its leaf.
 * Each insertion adds a leaf and a parent, repairs the path up to the root and may then reorder
 * the whole storage. Callers run reserve before insert, which has no way to return a failure. Slot
 * numbers hold just until the next reordering.
 */
#include "renderer/scene/SpatialIndex.h"

#include <algorithm>
#include <compare>
#include <new>

#include <sys/mman.h>

namespace plenix::scene {

namespace {

// Stands for a missing parent or child, an empty tree's root and, during relayout, a slot not yet
// placed.
constexpr std::uint32_t none = IndexNode::none;

// Unlike an area, this also grows when a flat box gets longer, so rectangles without width or
// height still steer the descent in insert.
double half_perimeter(const Rect& r)
{
    return r.width + r.height;
}

// Below this size the insertion-built tree is kept as it grew; a rebuild would not pay for itself.
constexpr std::size_t kPackFrom = 128;
// A rebuild sorts, so it waits until a quarter of the tree was edited; a relayout only moves nodes,
// so it runs once a 32nd was, before the scattered nodes slow queries down.
constexpr std::size_t kPackShare = 4;
constexpr std::size_t kLayoutShare = 32;

} // namespace

// Small blocks come from plain aligned new; from huge_page bytes on, the block is aligned to huge
// pages and rounded up to whole ones.
template <typename T>
T* QueryStorage<T>::allocate(std::size_t count)
{
    // Checked before multiplying, because a wrapped product would ask for far too small a block.
    if (count > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < huge_page)
        return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
    // Rounds up, so two and a half huge pages become three and the advice below covers nothing but
    // this block.
    const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    void* memory = ::operator new(rounded, std::align_val_t(huge_page));
    // Advice only: without huge pages the memory works the same.
    (void)madvise(memory, rounded, MADV_HUGEPAGE);
    return static_cast<T*>(memory);
}

template <typename T>
void QueryStorage<T>::deallocate(T* pointer, std::size_t count)
{
    const std::size_t bytes = count * sizeof(T);
    // Must make the same choice as allocate for the same count: memory from aligned new has to be
    // released with the alignment it was requested with.
    if (bytes < huge_page)
        ::operator delete(pointer, std::align_val_t(alignof(T)));
    else
        ::operator delete(pointer, std::align_val_t(huge_page));
}

// The template bodies live here, so the element types used elsewhere are instantiated explicitly.
template struct QueryStorage<SpatialIndex::ChildBoxes>;
template struct QueryStorage<std::uint64_t>;

// Builds the whole tree at once instead of inserting item by item. The vector is taken by value
// because lay_out reorders it.
SpatialIndex SpatialIndex::built(std::vector<IndexItem> items)
{
    SpatialIndex index;
    if (items.empty())
        return index;
    // A tree with n leaves has 2n - 1 nodes, so 4 items need 7. This limit keeps every position
    // below the leaf mark bit.
    if (items.size() >= kLeafBit / 2)
        throw std::bad_alloc();
    index.nodes_.reserve(items.size() * 2 - 1);
    index.boxes_.reserve(items.size() * 2 - 1);
    index.links_.reserve(items.size() * 2 - 1);
    if (!index.leaves_.reserve(items.size()))
        throw std::bad_alloc();
    index.lay_out(items);
    return index;
}

// The pointer leads into nodes_, so an insertion may move or overwrite what it points to. An
// unknown key gives null.
const Rect* SpatialIndex::bounds(std::uint64_t key) const
{
    const std::uint32_t* leaf = leaves_.find(key);
    return leaf ? &nodes_[*leaf].bounds : nullptr;
}

// Makes room for one insertion, which takes at most two slots: the leaf and its new parent.
// Failure changes capacities at most, not the tree.
SceneResult SpatialIndex::reserve()
{
    const std::size_t nodes = nodes_.size() + 2;
    // Positions carry a leaf mark in their top bit.
    if (nodes >= kLeafBit)
        return std::unexpected(SceneError::Capacity);
    try {
        reserve_geometric(nodes_, nodes);
        reserve_geometric(boxes_, nodes);
        reserve_geometric(links_, nodes);
        // Sized for every slot, so that remove can hand slots back, and relayout can number them,
        // without allocating.
        reserve_geometric(free_, nodes);
        reserve_geometric(moved_to_, nodes);
        reserve_geometric(pack_scratch_, leaves_.size() + 1);
    } catch (const std::bad_alloc&) {
        return std::unexpected(SceneError::Capacity);
    }
    if (!leaves_.reserve(leaves_.size() + 1))
        return std::unexpected(SceneError::Capacity);
    return {};
}

// Hands out the slot freed last, or grows the three vectors together so that one number fits them
// all. A reused slot still holds its old contents, and the caller must overwrite them.
std::uint32_t SpatialIndex::take_slot()
{
    if (!free_.empty()) {
        const std::uint32_t slot = free_.back();
        free_.pop_back();
        return slot;
    }
    nodes_.emplace_back();
    boxes_.emplace_back();
    links_.emplace_back();
    return static_cast<std::uint32_t>(nodes_.size() - 1);
}

// Expects a prior reserve and a key that is not in the tree yet, as it makes a new leaf in every
// case.
void SpatialIndex::insert(std::uint64_t key, const Rect& bounds)
{
    const std::uint32_t leaf = take_slot();
    nodes_[leaf] = IndexNode {.bounds = bounds, .key = key};
    links_[leaf] = key;
    leaves_.insert(key, leaf);
    // The first leaf is the root by itself, with no parent to build or path to repair.
    if (root_ == none) {
        root_ = leaf;
        return;
    }

    // Descend towards the child whose half-perimeter grows least; ties go right.
    std::uint32_t sibling = root_;
    // If the new rectangle lies inside the left box but would stretch the right one by 5, the
    // growths are 0 and 5 and the descent goes left.
    while (!nodes_[sibling].leaf()) {
        const IndexNode& node = nodes_[sibling];
        const Rect& left = nodes_[node.left].bounds;
        const Rect& right = nodes_[node.right].bounds;
        const double left_growth = half_perimeter(unite(left, bounds)) - half_perimeter(left);
        const double right_growth = half_perimeter(unite(right, bounds)) - half_perimeter(right);
        sibling = right_growth > left_growth ? node.left : node.right;
    }

    // The new parent takes the sibling's place and holds both it and the leaf. take_slot may move
    // the vectors, so from here on nodes are reached by number and not through references from the
    // descent.
    const std::uint32_t parent = take_slot();
    const std::uint32_t old_parent = nodes_[sibling].parent;
    nodes_[parent] = IndexNode {.bounds = unite(nodes_[sibling].bounds, bounds),
        .parent = old_parent,
        .left = sibling,
        .right = leaf,
        .height = 1};
    if (old_parent == none)
        root_ = parent;
    else
        replace_child(old_parent, sibling, parent);
    nodes_[sibling].parent = parent;
    nodes_[leaf].parent = parent;
    // Also fills the new parent's boxes_ and links_ entries and carries the new bounds and heights
    // up to the root.
    repair(parent);
    ++edits_since_pack_;
    ++edits_since_layout_;
    // Comes last because it may renumber every slot, after which leaf, parent and sibling are
    // stale.
    settle();
}

void SpatialIndex::settle()
{
    if (size() < kPackFrom)
        return;
    // For a tree packed at 12800 items and still that size, a rebuild is due after 3200 edits and
    // a relayout after 400; neither comes before 128. The rebuild is tested first since it lays
    // out the storage as well and resets both counters.
    if (edits_since_pack_ >= std::max(packed_size_ / kPackShare, kPackFrom)) {
        repack();
        ++rebuilds_;
    } else if (edits_since_layout_ >= std::max(size() / kLayoutShare, kPackFrom)) {
        relayout();
        ++relayouts_;
    }
}

void SpatialIndex::relayout()
{
    // Internal nodes first and leaves after them, each in the order a query visits them, as lay_out
    // places them; free slots go last and are dropped. Nothing allocates: moved_to_ was reserved.
    const std::size_t live = leaves_.size() * 2 - 1;
    moved_to_.assign(nodes_.size(), none);
    std::uint32_t next_internal = 0;
    // With 3 leaves, slots 0 and 1 go to internal nodes, 2 to 4 to leaves, and free slots are
    // numbered from 5.
    std::uint32_t next_leaf = static_cast<std::uint32_t>(leaves_.size() - 1);
    std::uint32_t next_free = static_cast<std::uint32_t>(live);
    // An AVL tree of fewer than 2^31 leaves is less than 64 high.
    std::array<std::uint32_t, 64> stack;
    std::size_t top = 0;
    stack[top++] = root_;
    // Left is pushed before right, so the right subtree is taken first, in the same order as
    // branch numbers it.
    while (top != 0) {
        const std::uint32_t node = stack[--top];
        if (nodes_[node].leaf()) {
            moved_to_[node] = next_leaf++;
            continue;
        }
        moved_to_[node] = next_internal++;
        stack[top++] = nodes_[node].left;
        stack[top++] = nodes_[node].right;
    }
    // Slots the walk did not reach are the free ones; numbering them past the live nodes lets the
    // resize below cut them off.
    for (std::uint32_t& to : moved_to_)
        if (to == none)
            to = next_free++;

    // The marker none lies beyond every slot and so maps to itself, which keeps the root without a
    // parent and the leaves without children.
    const auto moved = [&](std::uint32_t slot) { return slot < moved_to_.size() ? moved_to_[slot] : none; };
    for (IndexNode& node : nodes_) {
        node.parent = moved(node.parent);
        node.left = moved(node.left);
        node.right = moved(node.right);
    }
    // Each slot's node is swapped into its place until the slot holds its own.
    for (std::uint32_t slot = 0; slot < nodes_.size(); ++slot) {
        // Each swap brings one node home. With targets 2, 0, 1 the first swap leaves 1, 0, 2 and
        // the second 0, 1, 2. The targets are swapped along with the nodes so that they stay
        // paired.
        while (moved_to_[slot] != slot) {
            const std::uint32_t to = moved_to_[slot];
            std::swap(nodes_[slot], nodes_[to]);
            std::swap(moved_to_[slot], moved_to_[to]);
        }
    }
    nodes_.resize(live);
    boxes_.resize(live);
    links_.resize(live);
    free_.clear();
    // boxes_ and links_ were not moved, so they are filled again from the nodes. The order of
    // slots does not matter, as the children's bounds and heights came along unchanged.
    for (std::uint32_t slot = 0; slot < live; ++slot) {
        if (nodes_[slot].leaf()) {
            *leaves_.find(nodes_[slot].key) = slot;
            links_[slot] = nodes_[slot].key;
        } else {
            refit(slot);
        }
    }
    // The walk began at the root, which therefore got the first number.
    root_ = 0;
    edits_since_layout_ = 0;
}

void SpatialIndex::repack()
{
    // Every vector keeps its capacity and every key is already registered, so nothing allocates.
    pack_scratch_.clear();
    // The items must be copied out first because lay_out wipes nodes_. The test accepts every box,
    // so the visit reaches all leaves.
    visit([](const Rect&) { return true; },
        [&](std::uint64_t key) {
        pack_scratch_.push_back({key, nodes_[*leaves_.find(key)].bounds});
    });
    // Set just for the rebuild: branch reads it and then compares both axes at each split.
    sah_split_ = true;
    lay_out(pack_scratch_);
    sah_split_ = false;
}

void SpatialIndex::lay_out(std::span<IndexItem> items)
{
    // Internal nodes first and leaves after them, each in depth-first order: what a query reads of a
    // subtree lies together, and the leaves' slots do not dilute it.
    const std::size_t count = items.size() * 2 - 1;
    // Wipes all slots, so items must not point into these vectors, and must not be empty or the
    // count above would wrap.
    nodes_.assign(count, IndexNode {});
    boxes_.assign(count, ChildBoxes {});
    links_.assign(count, 0);
    free_.clear();
    // For 4 items the internal nodes get slots 0 to 2 and the leaves 3 to 6.
    Slots slots {0, static_cast<std::uint32_t>(items.size() - 1)};
    root_ = branch(items, none, slots);
    packed_size_ = items.size();
    edits_since_pack_ = 0;
    edits_since_layout_ = 0;
}

void SpatialIndex::remove(std::uint64_t key)
{
    const std::uint32_t* found = leaves_.find(key);
    if (!found)
        return;
    // The slot number is copied before the erase, since found points into leaves_.
    const std::uint32_t leaf = *found;
    leaves_.erase(key);

    const std::uint32_t parent = nodes_[leaf].parent;
    // The leaf was the whole tree, so the tree is now empty.
    if (parent == none) {
        root_ = none;
        free_.push_back(leaf);
        return;
    }
    // An internal node needs two children, so the parent goes with the leaf and the sibling moves
    // up into its place.
    const std::uint32_t sibling = nodes_[parent].left == leaf ? nodes_[parent].right : nodes_[parent].left;
    const std::uint32_t grandparent = nodes_[parent].parent;
    if (grandparent == none)
        root_ = sibling;
    else
        replace_child(grandparent, parent, sibling);
    nodes_[sibling].parent = grandparent;
    free_.push_back(parent);
    free_.push_back(leaf);
    // The sibling's subtree is unchanged, so repair starts above it. If the sibling became the
    // root, there is nothing to repair.
    repair(grandparent);
    // Counted only: a removal must not allocate, and the next insertion settles the tree.
    ++edits_since_pack_;
    ++edits_since_layout_;
}

// Changes a rectangle in place: the leaf keeps its slot and its position in the tree, and the edit
// counters do not move. An unknown key is ignored.
void SpatialIndex::update(std::uint64_t key, const Rect& bounds)
{
    const std::uint32_t* leaf = leaves_.find(key);
    if (!leaf)
        return;
    nodes_[*leaf].bounds = bounds;
    // Heights stay as they are, so only the ancestors' boxes change; once one is unchanged, so are the rest.
    for (std::uint32_t node = nodes_[*leaf].parent; node != none; node = nodes_[node].parent) {
        const Rect before = nodes_[node].bounds;
        // Refitted before the comparison, because the node's copy of the child's box must change
        // even when the union does not, as when a child shrinks inside the area its sibling
        // covers.
        refit(node);
        if (nodes_[node].bounds == before)
            break;
    }
}

// Builds the subtree over items, reordering them, and returns its slot. Items must not be empty.
std::uint32_t SpatialIndex::branch(std::span<IndexItem> items, std::uint32_t parent, Slots& slots)
{
    if (items.size() == 1) {
        const std::uint32_t position = slots.leaf++;
        nodes_[position] = IndexNode {.bounds = items.front().bounds, .parent = parent, .key = items.front().id};
        links_[position] = items.front().id;
        leaves_.insert(items.front().id, position);
        return position;
    }
    // The slot is taken before the children's, so a parent lies ahead of its subtree's internal
    // nodes and the root gets slot 0.
    const std::uint32_t position = slots.internal++;
    Rect all = items.front().bounds;
    for (const IndexItem& item : items.subspan(1))
        all = unite(all, item.bounds);
    nodes_[position] = IndexNode {.bounds = all, .parent = parent};

    // Five items split into 2 and 3. Halves that differ by at most one item give heights that
    // differ by at most one, so the tree starts out balanced.
    const std::size_t half = items.size() / 2;
    // Only which items fall in each half matters: each half is split again by its own order.
    const auto split = [&](bool along_x) {
        std::nth_element(items.begin(), items.begin() + half, items.end(),
            [along_x](const IndexItem& a, const IndexItem& b) {
            const double ca = along_x ? a.bounds.x + a.bounds.width / 2 : a.bounds.y + a.bounds.height / 2;
            const double cb = along_x ? b.bounds.x + b.bounds.width / 2 : b.bounds.y + b.bounds.height / 2;
            // A total order even for NaN and signed zeros, which nth_element needs; the id settles
            // equal centres.
            const std::strong_ordering order = std::strong_order(ca, cb);
            if (order != 0)
                return order < 0;
            return a.id < b.id;
        });
    };
    const bool longer_x = all.height <= all.width;
    if (!sah_split_ || items.size() < 4) {
        split(longer_x);
    } else {
        // Either axis, whichever leaves the two halves the least area: a query's chance of entering a box grows with
        // it.
        const auto cost = [&] {
            // cost measures the halves as items are arranged at that moment, so each call must
            // follow the split it judges.
            const auto cover = [](std::span<const IndexItem> part) {
                Rect r = part.front().bounds;
                for (const IndexItem& item : part.subspan(1))
                    r = unite(r, item.bounds);
                return r;
            };
            const Rect a = cover(items.first(half));
            const Rect b = cover(items.subspan(half));
            return a.width * a.height + b.width * b.height;
        };
        split(!longer_x);
        const double other = cost();
        split(longer_x);
        // The items now lie in the longer axis's order, so a win for the other axis needs its
        // split again. With 80 against 100 it is redone; a tie keeps the longer axis.
        if (other < cost())
            split(!longer_x);
    }
    // The right subtree first: queries explore it first, so they read the storage forwards.
    const std::uint32_t right = branch(items.subspan(half), position, slots);
    const std::uint32_t left = branch(items.first(half), position, slots);
    nodes_[position].left = left;
    nodes_[position].right = right;
    // Needs both children finished, since it takes the height and the copied boxes from them.
    refit(position);
    return position;
}

// Stops at the first hit. Running out of budget is an error and not false, because the part not
// searched could still hold an overlap.
std::expected<bool, BudgetExhausted> SpatialIndex::overlaps(const Rect& area, std::uint64_t& budget) const
{
    const OverlapSearch search = first_overlap(area, budget, [](std::uint64_t) { return Visit::stop; });
    if (search.outcome == OverlapSearch::Outcome::exhausted)
        return std::unexpected(BudgetExhausted {});
    return search.outcome == OverlapSearch::Outcome::found;
}

// Derives all that a node stores about its children from their present bounds and heights, so
// changes have to be refitted from the bottom up.
void SpatialIndex::refit(std::uint32_t node)
{
    IndexNode& n = nodes_[node];
    const IndexNode& left = nodes_[n.left];
    const IndexNode& right = nodes_[n.right];
    boxes_[node] = {{left.bounds, right.bounds}};
    // The top bit tells whether a child is a leaf without reading the child's node.
    links_[node] = link_of(n.left | (left.leaf() ? kLeafBit : 0), n.right | (right.leaf() ? kLeafBit : 0));
    n.bounds = unite(left.bounds, right.bounds);
    n.height = 1 + std::max(left.height, right.height);
}

// Changes just the downward link; the caller sets the new child's parent and has the boxes
// refitted. from must be one of the two children, as anything but the left is taken for the right.
void SpatialIndex::replace_child(std::uint32_t parent, std::uint32_t from, std::uint32_t to)
{
    IndexNode& p = nodes_[parent];
    if (p.left == from)
        p.left = to;
    else
        p.right = to;
}

// Climbs to the root with no early end, as heights and boxes may change at each level on the way.
void SpatialIndex::repair(std::uint32_t node)
{
    while (node != none) {
        const IndexNode& n = nodes_[node];
        if (!n.leaf()) {
            const std::uint32_t left = nodes_[n.left].height;
            const std::uint32_t right = nodes_[n.right].height;
            // Child heights 3 and 1 differ by 2 and call for a rotation. node then names the
            // lifted child, so the refit and the step to the parent go on from there.
            if (std::max(left, right) - std::min(left, right) > 1)
                node = rotate(node);
            refit(node);
        }
        node = nodes_[node].parent;
    }
}

// Lifts the taller child C into the node's place; C keeps its taller child and hands the other to the node.
std::uint32_t SpatialIndex::rotate(std::uint32_t node)
{
    const std::uint32_t left = nodes_[node].left;
    const std::uint32_t right = nodes_[node].right;
    const bool right_taller = nodes_[right].height > nodes_[left].height;
    const std::uint32_t pivot = right_taller ? right : left;
    const std::uint32_t pivot_left = nodes_[pivot].left;
    const std::uint32_t pivot_right = nodes_[pivot].right;
    // Children have no left-right order here, so keeping the taller grandchild on top settles
    // every shape with one rotation. Heights 1 against 3, with grandchildren 2 and 1, end as a
    // lowered node of height 2 beside the kept 2.
    const bool keep_left = nodes_[pivot_left].height > nodes_[pivot_right].height;
    const std::uint32_t kept = keep_left ? pivot_left : pivot_right;
    const std::uint32_t moved = keep_left ? pivot_right : pivot_left;

    const std::uint32_t parent = nodes_[node].parent;
    nodes_[pivot].parent = parent;
    if (parent == none)
        root_ = pivot;
    else
        replace_child(parent, node, pivot);

    // The lowered node takes the side of the pivot that faced its old place, and the grandchild
    // handed over fills the gap the pivot left.
    if (right_taller) {
        nodes_[pivot].left = node;
        nodes_[pivot].right = kept;
        nodes_[node].left = left;
        nodes_[node].right = moved;
    } else {
        nodes_[pivot].left = kept;
        nodes_[pivot].right = node;
        nodes_[node].left = moved;
        nodes_[node].right = right;
    }
    nodes_[node].parent = pivot;
    nodes_[moved].parent = node;
    nodes_[kept].parent = pivot;
    // The lowered node is refitted first because the pivot's box depends on it; refitting the
    // pivot is left to repair.
    refit(node);
    return pivot;
}

// Returns the first broken rule as text, or an empty string when the tree holds together.
std::string SpatialIndex::check_invariants() const
{
    std::vector<std::uint8_t> freed(nodes_.size(), 0);
    for (const std::uint32_t position : free_) {
        // The range is tested before the position is used as an index.
        if (position >= nodes_.size())
            return "free slot out of range";
        if (freed[position])
            return "slot freed twice";
        freed[position] = 1;
    }
    if (root_ == none) {
        if (!leaves_.empty())
            return "empty tree with registered keys";
        return free_.size() == nodes_.size() ? std::string() : "slot neither reachable nor free";
    }
    if (nodes_[root_].parent != none)
        return "root has a parent";

    std::vector<std::uint8_t> reachable(nodes_.size(), 0);
    std::vector<std::uint32_t> stack {root_};
    std::size_t leaf_count = 0;
    while (!stack.empty()) {
        const std::uint32_t position = stack.back();
        stack.pop_back();
        // This also ends the walk if links form a loop.
        if (reachable[position])
            return "node reached twice";
        reachable[position] = 1;
        const IndexNode& node = nodes_[position];
        if (node.leaf()) {
            if (node.right != none)
                return "leaf with one child";
            if (node.height != 0)
                return "leaf with a height";
            // Ties each reached leaf to its key's entry; the count after the walk then shows that
            // no registered key lacks a leaf.
            const std::uint32_t* registered = leaves_.find(node.key);
            if (!registered || *registered != position)
                return "leaf key not registered to it";
            if (links_[position] != node.key)
                return "stale copy of a leaf's key";
            ++leaf_count;
            continue;
        }
        if (node.right == none)
            return "internal node with one child";
        const IndexNode& left = nodes_[node.left];
        const IndexNode& right = nodes_[node.right];
        if (left.parent != position || right.parent != position)
            return "child does not name its parent";
        if (node.height != 1 + std::max(left.height, right.height))
            return "wrong height";
        if (std::max(left.height, right.height) - std::min(left.height, right.height) > 1)
            return "unbalanced children";
        // Exact comparison works because refit computes the bounds with the same unite from the
        // same children.
        if (!(node.bounds == unite(left.bounds, right.bounds)))
            return "bounds are not the union of the children";
        if (!(boxes_[position].box[0] == left.bounds) || !(boxes_[position].box[1] == right.bounds))
            return "stale copy of a child's bounds";
        const std::uint32_t left_link = node.left | (left.leaf() ? kLeafBit : 0);
        const std::uint32_t right_link = node.right | (right.leaf() ? kLeafBit : 0);
        if (links_[position] != link_of(left_link, right_link))
            return "stale copy of a child's position";
        stack.push_back(node.left);
        stack.push_back(node.right);
    }
    if (leaf_count != leaves_.size())
        return "registered keys without a leaf";
    // Each slot must be either in the tree or on the free list: one in both would be handed out
    // while in use, one in neither would be lost.
    for (std::size_t position = 0; position < nodes_.size(); ++position) {
        if (reachable[position] && freed[position])
            return "free slot reachable from the root";
        if (!reachable[position] && !freed[position])
            return "slot neither reachable nor free";
    }
    return {};
}

} // namespace plenix::scene
