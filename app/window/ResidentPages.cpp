/*
 * Lists the frames that hold a resident page and drops a frame's entry by page id.
 */
#include "app/window/ResidentPages.h"

namespace plenix::window {

std::vector<FrameTarget> ResidentPages::targets() const
{
    std::vector<FrameTarget> targets;
    targets.reserve(m_pages.size());
    for (const auto& [target, page] : m_pages)
        targets.push_back(target);
    return targets;
}

// If the frame has moved on to page 8, a late call for page 7 changes nothing.
void ResidentPages::forget(const FrameTarget& target, std::uint64_t page)
{
    if (auto found = m_pages.find(target); found != m_pages.end() && found->second == page)
        m_pages.erase(found);
}

} // namespace plenix::window
