/*
 * Sums the preparations and their ticks, and keeps each maximum on its own, so the three may stem
 * from different preparations.
 */
#include "native/view/SceneCounters.h"

#include <algorithm>

namespace plenix::view {

void SceneCounters::record(const PlenixSceneStatus& status, std::uint64_t start, std::uint64_t end)
{
    ++m_preparations;
    m_preparationTicks += end - start;
    m_maxPlacementVisits = std::max(m_maxPlacementVisits, status.placement_steps);
    m_maxVisited = std::max(m_maxVisited, status.visited);
    m_maxVisible = std::max(m_maxVisible, status.snapshot_frames);
}

} // namespace plenix::view
