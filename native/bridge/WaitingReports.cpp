/*
 * Compares the reason last told with the host's present answer and speaks only when they differ.
 * Waiting frames are kept in a map by key, while the target frame has one separate value, and
 * reason 0 stands for no wait in both.
 */
#include "native/bridge/WaitingReports.h"

#include <vector>

namespace plenix::native {

void WaitingReports::forgetPlenix(std::uint64_t plenix,
    const std::function<void(const std::string& key, std::uint64_t frame)>& each)
{
    for (auto waiting = m_frames.begin(); waiting != m_frames.end();) {
        if (waiting->second.plenix != plenix) {
            ++waiting;
            continue;
        }
        // The callback gets the map's own key and runs before the erase, so it must not forget
        // this key itself.
        each(waiting->first, waiting->second.frame);
        waiting = m_frames.erase(waiting);
    }
}

void WaitingReports::reconcileFrames()
{
    // The app may act on a report: walk the keys of now and look each up again.
    std::vector<std::string> keys;
    for (const auto& entry : m_frames)
        keys.push_back(entry.first);
    for (const std::string& key : keys) {
        const auto found = m_frames.find(key);
        if (found == m_frames.end() || !m_host.waitingReported(key))
            continue;
        Frame& waiting = found->second;
        const std::uint32_t reason = m_host.waitingReason(waiting.plenix, waiting.frame);
        if (reason == 0) {
            m_frames.erase(found);
            continue;
        }
        if (reason == waiting.reason)
            continue;
        // Stored before telling, because the call may come back and erase this entry.
        waiting.reason = reason;
        m_host.tellWaiting(reason, waiting.plenix, waiting.frame);
    }
}

void WaitingReports::reconcileTarget(std::uint64_t plenix, std::uint64_t frame)
{
    const std::uint32_t reason = m_host.waitingReason(plenix, frame);
    if (reason == m_target)
        return;
    // Zero is stored untold, so 3, 0, 3 tells 3 twice.
    m_target = reason;
    if (reason != 0)
        m_host.tellWaiting(reason, plenix, frame);
}

} // namespace plenix::native
