#pragma once

#include "renderer/scene/IdMap.h"
#include "renderer/scene/Rect.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plenix::scene {

class Scene;

inline constexpr double kBranchGap = 256;
inline constexpr std::size_t kMaxBranchDescendants = 32768;
inline constexpr std::size_t kMaxBranchPlacements = 32768;

struct BranchNode {
    Rect rect;                   // bounds when captured
    Rect body;                   // body when captured
    std::size_t first_child = 0; // children are nodes [first_child, end_child)
    std::size_t end_child = 0;
    std::uint64_t frame = 0;
    double column_x = 0; // where the frame will stand
    double y = 0;        // solved top of the body
};

// One frame's move: top-left of its bounds when captured and after tidying; sizes never change.
struct BranchPlacement {
    std::uint64_t frame = 0;
    double from_x = 0;
    double from_y = 0;
    double to_x = 0;
    double to_y = 0;
};

// Outcomes of checking a solved job against the scene; the values cross the C interface.
enum class BranchStatus : std::uint32_t {
    invalid = 0,
    solved = 1,
    stale = 2,
    blocked = 3,
    exhausted = 4,
};

struct BranchCheck {
    BranchStatus status = BranchStatus::invalid;
    std::span<const BranchPlacement> placements; // when solved
    std::uint64_t visits = 0;
    std::optional<std::uint64_t> blocking; // when blocked
};

// A branch captured on the scene's thread: everything its layout needs is copied in, so it can be
// solved on any thread while the scene goes on changing.
class BranchJob {
public:
    enum class State { ready, unsolved, solved };

    // Lays the branch out as a tree growing to the right, each parent centred on its children.
    // A job is solved at most once.
    void solve();
    // Whether the layout still fits the scene; never changes the scene.
    BranchCheck validate_detailed(const Scene& scene) const;

    const std::vector<BranchNode>& nodes() const { return nodes_; }
    const std::vector<BranchPlacement>& placements() const { return placements_; }
    State state() const { return state_; }
    double gap() const { return gap_; }

private:
    friend class Scene;

    std::optional<std::uint64_t> selected_frame_;
    std::vector<BranchNode> nodes_;
    std::vector<BranchPlacement> placements_;
    IdSet members_;
    std::uint64_t plenix_ = 0;
    std::uint64_t epoch_ = 0;
    double gap_ = 0;
    State state_ = State::ready;
};

} // namespace plenix::scene
