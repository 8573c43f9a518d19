/*
 * Keeps the offered list in step with the member map: lookups copy a member out, and publishing
 * copies the leading members into the observable, so later member changes stay unseen until the
 * next publish.
 */
#include "app/commandbar/TabSwitcherVisits.h"

namespace plenix::commandbar {

std::optional<VisitedTab> TabSwitcherVisits::member(const library::FrameIdentity& frame) const
{
    const auto found = m_members.find(frame);
    return found == m_members.end() ? std::nullopt : std::optional(found->second);
}

void TabSwitcherVisits::publish(const std::vector<library::FrameIdentity>& recentTabs)
{
    std::vector<VisitedTab> offered;
    for (const auto& frame : recentTabs) {
        if (offered.size() == mostCandidates)
            break;
        if (const auto found = m_members.find(frame); found != m_members.end())
            offered.push_back(found->second);
    }
    m_candidates.set(std::move(offered));
    // Runs even when the new list equals the old.
    if (m_changed)
        m_changed();
}

} // namespace plenix::commandbar
