#pragma once

// The view's counts of its scene preparations, as its summary file carries them: how many,
// their time in all, and the largest placement, traversal and visible set any one of them had.

#include "renderer/capi/plenix.h"

#include <cstdint>

namespace plenix::view {

class SceneCounters {
public:
    // A preparation that ran from `start` to `end` on the view's clock.
    void record(const PlenixSceneStatus& status, std::uint64_t start, std::uint64_t end);

    std::uint64_t preparations() const { return m_preparations; }
    std::uint64_t preparationTicks() const { return m_preparationTicks; }
    std::uint64_t maxPlacementVisits() const { return m_maxPlacementVisits; }
    std::uint64_t maxVisited() const { return m_maxVisited; }
    std::uint64_t maxVisible() const { return m_maxVisible; }

private:
    std::uint64_t m_preparations = 0;
    std::uint64_t m_preparationTicks = 0;
    std::uint64_t m_maxPlacementVisits = 0;
    std::uint64_t m_maxVisited = 0;
    std::uint64_t m_maxVisible = 0;
};

} // namespace plenix::view
