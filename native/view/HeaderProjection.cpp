/*
 * Decides when the projected headers must be chosen again, from the held frame, the pointed header
 * and the last publication. A request raised by hold or pointerOver stays set until published
 * clears it.
 */
#include "native/view/HeaderProjection.h"

#include <algorithm>

namespace plenix::view {

bool HeaderProjection::hold(std::uint64_t frame)
{
    if (frame == m_held)
        return false;
    // Recorded even when no publication is due, so repeating the same frame returns false.
    m_held = frame;
    // Only a full set of header slots can leave the held header out.
    if (!m_slotsFull)
        return false;
    m_priorityChanged = true;
    return true;
}

bool HeaderProjection::pointerOver(std::uint64_t header)
{
    if (header == 0 || !m_slotsFull || std::find(m_projected.begin(), m_projected.end(), header) != m_projected.end())
        return false;
    m_priorityChanged = true;
    return true;
}

void HeaderProjection::published(std::span<const PlenixFrameHeader> headers)
{
    m_priorityChanged = false;
    m_slotsFull = headers.size() == capacity;
    // A shorter list leaves old entries in place; pointerOver does not read them unless the slots
    // are full.
    if (m_slotsFull)
        for (std::size_t i = 0; i < capacity; ++i)
            m_projected[i] = headers[i].frame;
    ++m_publications;
}

bool HeaderProjection::setPointedControl(std::uint64_t frame, bool pointed)
{
    // Leaving counts only for the stored frame: with 7 stored, a late leave from 5 changes
    // nothing.
    const std::uint64_t before = m_pointedControl;
    if (pointed)
        m_pointedControl = frame;
    else if (m_pointedControl == frame)
        m_pointedControl = 0;
    return m_pointedControl != before;
}

bool HeaderProjection::releasePointedControl(std::uint64_t frame)
{
    if (frame == 0 || frame != m_pointedControl)
        return false;
    m_pointedControl = 0;
    return true;
}

void HeaderProjection::recordMounted(std::uint32_t count)
{
    m_peakMounted = std::max<std::uint64_t>(m_peakMounted, count);
}

} // namespace plenix::view
