/*
 * Stores scroll offsets by frame and decides, when a page finishes loading, whether one should be
 * put back. An offset and its source address are stored and erased together, while a page's
 * destination is set by loading and used up by finishedLoading.
 */
#include "native/bridge/ScrollMemory.h"

namespace plenix::native {

void ScrollMemory::remember(const std::string& frame, QPointF offset, const std::string& address)
{
    m_positions[frame] = offset;
    m_sources[frame] = address;
}

void ScrollMemory::forgetFrame(const std::string& frame)
{
    m_positions.erase(frame);
    m_sources.erase(frame);
}

void ScrollMemory::framesStartingWith(const std::string& prefix, std::set<std::string>& frames) const
{
    for (const auto& entry : m_positions) {
        if (entry.first.starts_with(prefix))
            frames.insert(entry.first);
    }
    for (const auto& entry : m_sources) {
        if (entry.first.starts_with(prefix))
            frames.insert(entry.first);
    }
}

std::string ScrollMemory::destination(std::uint64_t page) const
{
    const auto found = m_destinations.find(page);
    return found != m_destinations.end() ? found->second : std::string();
}

std::optional<QPointF> ScrollMemory::finishedLoading(std::uint64_t page, const std::string& frame,
    const std::string& address)
{
    std::optional<QPointF> restore;
    const auto destination = m_destinations.find(page);
    const auto position = m_positions.find(frame);
    const auto source = m_sources.find(frame);
    if (position != m_positions.end() && source != m_sources.end() && source->second == address
        && destination != m_destinations.end() && destination->second == address && !m_restoreCanceled.contains(page))
        restore = position->second;
    // Erased whether or not there was a match, so one load restores at most once. After loading(7,
    // A), a finish on A may return the offset, but a second finish without a new loading call
    // returns none.
    m_destinations.erase(page);
    return restore;
}

void ScrollMemory::forgetPage(std::uint64_t page)
{
    m_restoreCanceled.erase(page);
    m_destinations.erase(page);
}

} // namespace plenix::native
