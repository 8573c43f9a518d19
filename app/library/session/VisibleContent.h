#pragma once

// The frames in view kept supplied with content under fixed budgets: the plenix view's demand
// report is recorded, frames that left view are cancelled, and short servicing passes walk the
// demanded frames round-robin, asking the bridge to prepare their web pages. Main thread only.

#include "app/library/records/FrameRecord.h"
#include "app/library/session/SessionCollaborators.h"

#include "platform/Clock.h"
#include "platform/Executor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace plenix::library {

struct VisibleContentHost {
    // Borrowed; they outlive the servicing.
    LibrarySessionBridge* bridge = nullptr;
    const platform::Clock* clock = nullptr;
    platform::Executor* mainQueue = nullptr;
    // Whether a pass may run: the session is ready, not loading, deletes no plenix and has a
    // plenix selected.
    std::function<bool()> serviceable;
    // The handle of the selected plenix; 0 for none.
    std::function<std::uint64_t()> selectedPlenix;
    std::function<std::optional<FrameRecord>(const FrameTarget&)> record;
};

class VisibleContent : public std::enable_shared_from_this<VisibleContent> {
public:
    // A pass examines at most this many frames, and starts nothing while more than
    // `maximumPreparations` are in flight.
    static constexpr std::size_t examinedPerPass = 64;
    static constexpr std::size_t maximumPreparations = 2;
    // New preparations wait until the demand has held this long.
    static constexpr platform::Duration settleDelay = std::chrono::milliseconds(100);

    static std::shared_ptr<VisibleContent> make(VisibleContentHost host);

    // The view's demand, in its order; one deferred pass follows any number of reports.
    void report(std::uint64_t plenix, const std::vector<std::uint64_t>& frames);
    // One servicing pass.
    void service();

    const std::vector<FrameTarget>& visibleTargets() const { return m_targets; }
    std::size_t visibleCursor() const { return m_cursor; }
    platform::Instant demandChanged() const { return m_demandChanged; }
    const std::set<FrameTarget>& preparation() const { return m_preparation; }
    std::size_t preparationsInFlight() const { return m_preparation.size() + m_retiringWebPreparations.size(); }
    std::size_t peakPreparations() const { return m_peakPreparations; }
    // The frames a pass examined, in order; for the session's diagnostics and tests.
    std::uint64_t examined() const { return m_examined; }

private:
    explicit VisibleContent(VisibleContentHost host);
    bool webpage(const std::optional<FrameRecord>& record) const;
    void walk();

    VisibleContentHost m_host;
    std::vector<FrameTarget> m_targets;
    std::set<FrameTarget> m_visible;
    std::size_t m_cursor = 0;
    platform::Instant m_demandChanged{};
    bool m_servicing = false;
    std::set<FrameTarget> m_preparation;
    std::set<FrameTarget> m_retiringWebPreparations;
    std::size_t m_peakPreparations = 0;
    std::uint64_t m_examined = 0;
};

} // namespace plenix::library
