#pragma once

// A tab picked outside the plenix in front, shown only once its plenix is loaded and its page
// has painted, and the one such activation a session has pending. Main thread only.

#include "app/commandbar/TabSwitcherVisits.h"
#include "app/library/records/Identity.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/Timers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace plenix::library {

struct TabActivation {
    Identity<PlenixTag> origin;
    commandbar::VisitedTab tab;
    bool openedLink = false;
    bool reduced = false;
    std::function<bool()> valid;
    std::function<void()> restore;
    std::optional<FrameTarget> target;
    std::uint64_t page = 0;
    bool createdPage = false;
    platform::Timer timeout;
    bool checking = false;
    std::vector<TabInput> input;
    std::int64_t inputBytes = 0;
};

class PendingTabActivation {
public:
    // Replaces any activation pending; the caller ends the one it replaces.
    void start(std::shared_ptr<TabActivation> activation) { m_activation = std::move(activation); }
    // Ends the pending activation and hands it over to be wound down; none when none is pending.
    [[nodiscard]] std::shared_ptr<TabActivation> take() { return std::exchange(m_activation, nullptr); }
    // Forgets the pending activation once it has been shown.
    void clear() { m_activation.reset(); }
    // None when none is pending.
    [[nodiscard]] const std::shared_ptr<TabActivation>& current() const { return m_activation; }
    [[nodiscard]] bool isCurrent(const std::shared_ptr<TabActivation>& activation) const
    {
        return m_activation && m_activation == activation;
    }
    // Whether the pending activation shows the frame.
    [[nodiscard]] bool shows(const FrameTarget& target) const { return m_activation && m_activation->target == target; }
    // Whether it waits for this page of the frame.
    [[nodiscard]] bool awaits(const FrameTarget& target, std::uint64_t page) const
    {
        return shows(target) && m_activation->page == page;
    }

private:
    std::shared_ptr<TabActivation> m_activation;
};

} // namespace plenix::library
