#pragma once

#include "renderer/scene/IdMap.h"
#include "renderer/scene/Rect.h"
#include "renderer/scene/SceneError.h"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace plenix::scene {

// Storage for the arrays a query walks: a large one is asked for in huge pages, so that a walk through
// a big tree is not slowed by address translation. Small ones come from the ordinary heap.
template <typename T>
struct QueryStorage {
    using value_type = T;
    static constexpr std::size_t huge_page = std::size_t(2) << 20;

    QueryStorage() = default;
    template <typename U>
    QueryStorage(const QueryStorage<U>&)
    {
    }

    T* allocate(std::size_t count);
    void deallocate(T* pointer, std::size_t count);
    friend bool operator==(const QueryStorage&, const QueryStorage&) = default;
};

// What the index stores per key: a frame's id and bounds (or a connector's key and curve bounds).
struct IndexItem {
    std::uint64_t id = 0;
    Rect bounds;
};

struct IndexNode {
    static constexpr std::uint32_t none = UINT32_MAX;

    Rect bounds;
    std::uint32_t parent = none;
    std::uint32_t left = none; // children are present exactly on internal nodes
    std::uint32_t right = none;
    std::uint32_t height = 0;
    std::uint64_t key = 0; // meaningful on leaves only

    bool leaf() const { return left == none; }
};

struct QueryResult {
    std::vector<std::uint64_t> keys; // in visiting order
    std::uint64_t visited = 0;
    std::uint64_t matched = 0;
    std::uint32_t height = 0;
};

struct BudgetExhausted { };

struct OverlapSearch {
    enum class Outcome { found, none, exhausted };
    Outcome outcome = Outcome::none;
    std::uint64_t key = 0; // the key the visitor stopped on, when found
};

enum class Visit { stop, proceed };

// Predicates of query(): each decides for a box, and the same test prunes internal nodes. Their tests
// are combined with & rather than &&: a query asks them of boxes whose answers no branch predictor can
// guess, and a few more comparisons cost less than a mispredicted jump.
struct StrictOverlap {
    Rect area;
    bool operator()(const Rect& box) const { return overlaps(box, area); }
};

// x ≤ px < x + width and y − reach ≤ py < y + height: the frame with its header reach above it.
struct PointWithReach {
    double px = 0;
    double py = 0;
    double reach = 0;
    bool operator()(const Rect& box) const
    {
        return (box.x <= px) & (px < box.x + box.width) & (box.y - reach <= py) & (py < box.y + box.height);
    }
};

// Strict overlap, but an empty rectangle (a marquee that has not opened) matches nothing.
struct PositiveOverlap {
    Rect area;
    bool operator()(const Rect& box) const { return (area.width > 0) & (area.height > 0) & overlaps(box, area); }
};

// The box grown by a tolerance on every side, edges included.
struct PointWithTolerance {
    double px = 0;
    double py = 0;
    double tolerance = 0;
    bool operator()(const Rect& box) const
    {
        return (box.x - tolerance <= px) & (px <= box.x + box.width + tolerance) & (box.y - tolerance <= py)
            & (py <= box.y + box.height + tolerance);
    }
};

// A dynamic, height-balanced binary tree of bounding boxes keyed by 64-bit ids.
class SpatialIndex {
public:
    SpatialIndex() = default;

    // Builds a tree over all items at once (the scene's construction with frames present).
    static SpatialIndex built(std::vector<IndexItem> items);

    bool empty() const { return root_ == IndexNode::none; }
    std::size_t size() const { return leaves_.size(); }
    std::uint32_t height() const { return empty() ? 0 : nodes_[root_].height; }
    std::size_t node_count() const { return nodes_.size() - free_.size(); }
    // Every slot held, in use or free: what the index's storage costs.
    std::size_t slot_count() const { return nodes_.size(); }
    bool contains(std::uint64_t key) const { return leaves_.contains(key); }
    const Rect* bounds(std::uint64_t key) const;

    // Room so that the next insert and a later remove allocate nothing.
    SceneResult reserve();
    // The key must not be present.
    void insert(std::uint64_t key, const Rect& bounds);
    // An unknown key is ignored.
    void remove(std::uint64_t key);
    // The key must be present.
    void update(std::uint64_t key, const Rect& bounds);

    template <typename Predicate>
    QueryResult query(const Predicate& passes) const;

    // Calls f(key) for every passing leaf and returns the number of nodes visited; allocates nothing
    // for trees of ordinary depth.
    template <typename Predicate, typename F>
    std::uint64_t visit(const Predicate& passes, F&& f) const;

    // budget counts node visits and is decremented.
    std::expected<bool, BudgetExhausted> overlaps(const Rect& area, std::uint64_t& budget) const;

    // visitor(key) answers Visit::stop or Visit::proceed.
    template <typename Visitor>
    OverlapSearch first_overlap(const Rect& area, std::uint64_t& budget, Visitor&& visitor) const;

    // How often insertions have rebuilt the tree or moved its nodes back into place. For tests.
    std::uint64_t rebuilds() const { return rebuilds_; }
    std::uint64_t relayouts() const { return relayouts_; }

    // Every structural invariant; empty when they all hold, else what is broken. For tests.
    std::string check_invariants() const;

private:
    // An explicit traversal stack; the inline part covers any balanced tree of realistic size.
    class Stack {
    public:
        void push(std::uint32_t node)
        {
            if (size_ < inline_.size())
                inline_[size_] = node;
            else
                spill_.push_back(node);
            ++size_;
        }
        std::uint32_t pop()
        {
            --size_;
            if (size_ < inline_.size())
                return inline_[size_];
            const std::uint32_t node = spill_.back();
            spill_.pop_back();
            return node;
        }
        bool empty() const { return size_ == 0; }

    private:
        std::array<std::uint32_t, 64> inline_ {};
        std::vector<std::uint32_t> spill_;
        std::size_t size_ = 0;
    };

    static constexpr std::uint32_t kFastStack = 62;
    static constexpr std::uint32_t kLeafBit = 1u << 31;

    // What a query reads of a node, kept apart from the rest so that the part of the tree a query walks
    // stays small. An internal node's two child boxes fill one cache line; its word in links_ holds both
    // children's positions with a leaf mark, and a leaf's word holds its key, so that the links a query
    // follows and the keys it reports lie densely together. Refitting a node rewrites them.
    struct alignas(64) ChildBoxes {
        Rect box[2];
    };
    static std::uint64_t link_of(std::uint32_t left, std::uint32_t right)
    {
        return std::uint64_t(left) | std::uint64_t(right) << 32;
    }

    std::uint32_t take_slot();
    struct Slots {
        std::uint32_t internal;
        std::uint32_t leaf;
    };
    // Rebuilds the whole tree, in the storage it already holds.
    void repack();
    // Moves every node to where a packed build would put it, keeping the tree's shape: the nodes
    // insertions appended far away come back beside their neighbours, and answers stay the same.
    void relayout();
    // After an insertion: a rebuild once the edits have worn the shape, else a relayout once they
    // have scattered enough nodes.
    void settle();
    // Replaces the tree by one built over a non-empty list.
    void lay_out(std::span<IndexItem> items);
    // Builds a subtree over a non-empty list under `parent` in the given slots and registers its keys;
    // returns its position.
    std::uint32_t branch(std::span<IndexItem> items, std::uint32_t parent, Slots& slots);
    void refit(std::uint32_t node);
    void repair(std::uint32_t node);
    std::uint32_t rotate(std::uint32_t node);
    void replace_child(std::uint32_t parent, std::uint32_t from, std::uint32_t to);

    std::uint32_t root_ = IndexNode::none;
    std::vector<IndexNode> nodes_;
    std::vector<ChildBoxes, QueryStorage<ChildBoxes>> boxes_;       // parallel to nodes_
    std::vector<std::uint64_t, QueryStorage<std::uint64_t>> links_; // parallel to nodes_
    std::vector<std::uint32_t> free_;
    IdMap<std::uint32_t> leaves_;
    // Insertions and removals since the tree was last built in bulk: one at a time they wear its
    // shape down, so it is rebuilt whenever they reach its size at the last build.
    std::size_t edits_since_pack_ = 0;
    std::size_t packed_size_ = 0;
    std::size_t edits_since_layout_ = 0;
    std::vector<std::uint32_t> moved_to_; // a relayout's new position of every slot
    std::uint64_t rebuilds_ = 0;
    std::uint64_t relayouts_ = 0;
    std::vector<IndexItem> pack_scratch_;
    bool sah_split_ = false;
};

template <typename Predicate, typename F>
std::uint64_t SpatialIndex::visit(const Predicate& passes, F&& f) const
{
    if (empty())
        return 0;
    // Children are tested from their parent's copies as they would be when popped, so the count of
    // visited nodes and the order of the keys are those of a plain stack traversal.
    std::uint64_t visited = 1;
    if (!passes(nodes_[root_].bounds))
        return visited;
    const std::uint32_t root = root_ | (nodes_[root_].leaf() ? kLeafBit : 0);
    const auto step = [&](std::uint32_t entry, auto&& push) {
        if (entry & kLeafBit) {
            f(links_[entry & ~kLeafBit]);
            return;
        }
        visited += 2;
        const ChildBoxes& boxes = boxes_[entry];
        const std::uint64_t links = links_[entry];
        // The right subtree is explored before the left.
        const std::uint32_t later = std::uint32_t(links);
        if (!(later & kLeafBit))
            __builtin_prefetch(&boxes_[later]);
        else
            __builtin_prefetch(&links_[later & ~kLeafBit]);
        push(later, passes(boxes.box[0]));
        push(std::uint32_t(links >> 32), passes(boxes.box[1]));
    };
    if (nodes_[root_].height < kFastStack) {
        // A depth-first stack never holds more than height + 1 entries, so a fixed array does, and
        // the pushes can be written without branching on the child tests.
        std::uint32_t stack[kFastStack + 1];
        std::uint32_t top = 0;
        stack[top++] = root;
        const auto push = [&](std::uint32_t entry, bool passed) {
            stack[top] = entry;
            top += passed ? 1 : 0;
        };
        while (top != 0)
            step(stack[--top], push);
        return visited;
    }
    Stack stack;
    stack.push(root);
    const auto push = [&](std::uint32_t entry, bool passed) {
        if (passed)
            stack.push(entry);
    };
    while (!stack.empty())
        step(stack.pop(), push);
    return visited;
}

template <typename Predicate>
QueryResult SpatialIndex::query(const Predicate& passes) const
{
    QueryResult result;
    result.height = height();
    result.visited = visit(passes, [&](std::uint64_t key) {
        // A view holds a few dozen frames: one allocation instead of a doubling series.
        if (result.keys.capacity() == 0)
            result.keys.reserve(32);
        result.keys.push_back(key);
    });
    result.matched = result.keys.size();
    return result;
}

template <typename Visitor>
OverlapSearch SpatialIndex::first_overlap(const Rect& area, std::uint64_t& budget, Visitor&& visitor) const
{
    if (empty())
        return {OverlapSearch::Outcome::none, 0};
    Stack stack;
    stack.push(root_);
    while (!stack.empty()) {
        if (budget == 0)
            return {OverlapSearch::Outcome::exhausted, 0};
        --budget;
        const IndexNode& node = nodes_[stack.pop()];
        if (!plenix::scene::overlaps(node.bounds, area))
            continue;
        if (node.leaf()) {
            if (visitor(node.key) == Visit::stop)
                return {OverlapSearch::Outcome::found, node.key};
        } else {
            stack.push(node.left);
            stack.push(node.right);
        }
    }
    return {OverlapSearch::Outcome::none, 0};
}

} // namespace plenix::scene
