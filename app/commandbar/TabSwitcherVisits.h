#pragma once

// The tabs the recent-tab switcher offers: at most five visited tabs, most recent first, picked
// from its members in the order of the window's recent tabs. Main thread only.

#include "app/commandbar/CommandBarValues.h"
#include "app/library/observation/Observation.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plenix::commandbar {

// A tab as the switcher shows it.
struct VisitedTab {
    CommandBarFrame frame;
    std::string plenixName;                            // the plenix's display name
    std::optional<CommandBarVisit::Document> document; // the document last seen navigating

    const library::FrameIdentity& id() const { return frame.id; }

    friend bool operator==(const VisitedTab&, const VisitedTab&) = default;
};

class CommandBarLiveSource;

class TabSwitcherVisits {
public:
    static constexpr std::size_t mostCandidates = 5;

    TabSwitcherVisits() = default;
    TabSwitcherVisits(const TabSwitcherVisits&) = delete;
    TabSwitcherVisits& operator=(const TabSwitcherVisits&) = delete;

    // Observed; an equal list notifies nobody.
    const library::Observable<std::vector<VisitedTab>>& candidates() const { return m_candidates; }
    std::optional<VisitedTab> member(const library::FrameIdentity& frame) const;
    // Offers the first five of `recentTabs` that have members, then runs `changed`.
    void publish(const std::vector<library::FrameIdentity>& recentTabs);

private:
    // The live source keeps the members, the pins and the callback; tests set them directly.
    friend class CommandBarLiveSource;
    friend struct TabSwitcherVisitsAccess;

    library::Observable<std::vector<VisitedTab>> m_candidates;
    std::unordered_map<library::FrameIdentity, VisitedTab> m_members;
    std::unordered_set<library::FrameIdentity> m_pinned;
    std::function<void()> m_changed;
};

} // namespace plenix::commandbar
