/*
 * Lets one page close at a time and keeps the ids of the others in the order they first asked.
 */
#include "native/bridge/CloseQueue.h"

#include <algorithm>

namespace plenix::native {

bool CloseQueue::admit(std::uint64_t page)
{
    if (page == 0 || page == m_closing)
        return false;
    // Admission does not set m_closing; the caller has to call start, or a second page would be
    // admitted too.
    if (m_closing == 0)
        return true;
    if (std::find(m_waiting.begin(), m_waiting.end(), page) == m_waiting.end())
        m_waiting.push_back(page);
    return false;
}

void CloseQueue::refused(std::uint64_t page)
{
    if (m_closing == page)
        m_closing = 0;
}

void CloseQueue::gone(std::uint64_t page)
{
    std::erase(m_waiting, page);
    refused(page);
}

std::uint64_t CloseQueue::takeNext()
{
    if (m_closing != 0 || m_waiting.empty())
        return 0;
    const std::uint64_t next = m_waiting.front();
    m_waiting.pop_front();
    return next;
}

} // namespace plenix::native
