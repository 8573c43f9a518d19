#pragma once

#include "renderer/scene/Camera.h"
#include "renderer/scene/Frame.h"
#include "renderer/scene/IdMap.h"
#include "renderer/scene/Rect.h"
#include "renderer/scene/SceneError.h"
#include "renderer/scene/SpatialIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plenix::scene {

struct BranchMotion;
struct VisibleConnector;

inline constexpr std::size_t kMaxConnectors = 32768;
// Distance between an opener's body and its first link column, and between stacked children.
inline constexpr double kLinkGap = 256;

struct CurvePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

struct CurvePoints {
    CurvePoint p0, p1, p2, p3;
};

// The control points of a connector between two rectangles. With column_aware, a child standing in
// one of the first three link columns to the right keeps a horizontal curve however far below it is.
CurvePoints connector_points(const Rect& from, const Rect& to, bool column_aware);

// One stored connector: a cubic Bézier from the origin's body to the child's body.
struct Curve {
    CurvePoint p0, p1, p2, p3;
    Rect bounds; // control points' box grown by 1, so it holds the drawn curve
    std::uint64_t origin = 0;
    std::uint64_t order = 0;

    static Curve make(const Frame& origin, const Frame& child, std::uint64_t order);
    // The plain curve, steered around frames in its way when it runs to the right.
    static Curve routed(const Frame& origin, const Frame& child, std::uint64_t order, const IdMap<Frame>& frames,
        const SpatialIndex& frame_index);
};

// An insertion-ordered set of keys with constant-time removal.
class EdgeSet {
public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool contains(std::uint64_t key) const { return positions_.contains(key); }
    const std::vector<std::uint64_t>& items() const { return items_; }
    bool reserve(std::size_t entries) noexcept;
    void insert(std::uint64_t key);
    void remove(std::uint64_t key);

private:
    std::vector<std::uint64_t> items_;
    IdMap<std::size_t> positions_;
};

// The stack of children an origin has in its first link column.
struct Column {
    std::optional<double> bottom; // lowest bottom edge among accepted children
    double x = 0;                 // the column's left edge
    double center = 0;            // the origin body's vertical centre

    static Column of_body(const Rect& origin_body);
    // Offers a child's body: taken into the stack when it stands in the column on its grid, or near.
    void include(const Rect& body);
};

// The connectors between frames and the frames opened from them. Each child has at most one origin,
// so the graph is a forest. Frame edits only mark curves; prepare() reroutes them in bounded batches.
class Connectors {
public:
    SceneResult insert(const Frame& origin, const Frame& child, std::uint64_t order, const IdMap<Frame>& frames,
        const SpatialIndex& frame_index);
    // Marks connectors near a rectangle (a frame inserted, removed or changed kind) for rerouting.
    void obstacle_changed(const Rect& area);
    // A frame got new bounds: marks connectors near the old and new bounds, moves its leaf in the
    // frame index and invalidates the frame's connectors.
    void moved(SpatialIndex& frame_index, std::uint64_t frame, const Rect& bounds);
    // Drops every connector that touches the frame.
    void remove_frame(std::uint64_t frame);
    // Marks the frame's connectors for rerouting and drops the columns that depend on it.
    void invalidate(std::uint64_t frame);
    void invalidate_column(std::uint64_t frame);
    // The origin's first link column, cached until a change to the origin or its children.
    Column column(std::uint64_t origin, const Rect& origin_body, const IdMap<Frame>& frames);
    // Reroutes up to 256 pending curves; true while more wait.
    bool prepare(const IdMap<Frame>& frames, const SpatialIndex& frame_index);
    // The connectors inside a plenix area, in view points: pending and moving ones as plain
    // curves between the frames where they are (or are shown), the rest as routed.
    std::vector<VisibleConnector> visible(const IdMap<Frame>& frames, const Camera& camera, const Rect& area,
        const BranchMotion* motion, const IdSet& selection) const;

    std::size_t size() const { return all_.size(); }
    const Curve* curve(std::uint64_t child) const { return curves_.find(child); }
    const SpatialIndex& index() const { return index_; }
    const EdgeSet& dirty() const { return dirty_; }
    const EdgeSet& all() const { return all_; }
    std::uint64_t sweep() const { return sweep_; }
    // Keys of the connectors touching a frame; null when there are none.
    const EdgeSet* incident(std::uint64_t frame) const { return incident_.find(frame); }
    // The origin's children, ascending by (order, child id); null when it has none.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>* children(std::uint64_t origin) const
    {
        return children_.find(origin);
    }
    bool has_cached_column(std::uint64_t origin) const { return columns_.contains(origin); }

    // Every invariant of the graph; empty when they all hold, else what is broken. For tests.
    std::string check_invariants() const;

private:
    using ChildList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

    void mark_near(const Rect& area);
    void drop_incident(std::uint64_t frame, std::uint64_t key);

    SpatialIndex index_;
    EdgeSet dirty_;
    EdgeSet all_;
    IdMap<Curve> curves_;
    IdMap<Column> columns_;
    IdMap<ChildList> children_;
    IdMap<EdgeSet> incident_;
    std::uint64_t sweep_ = 0;
};

} // namespace plenix::scene
