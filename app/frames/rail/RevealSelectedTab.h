#pragma once

// Keeps a newly selected tab scrolled into view: after the list has appeared, each change of
// the selected id asks for one reveal, which runs after a single yield to the main loop unless
// a later change has replaced it. The selection the list appears with is not revealed; the
// list places its first display itself. Main thread only.

#include "app/frames/rail/TabRail.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace plenix::frames::rail {

// Runs the work once the main loop has done what is queued before it.
using MainYield = std::function<void(std::function<void()>)>;
// The standard yield: a queued call on the main thread.
MainYield queuedYield();

class RevealSelectedTab {
public:
    // `scroll` brings the row of that id into view with the least movement.
    RevealSelectedTab(MainYield yield, std::function<void(const ID&)> scroll);
    ~RevealSelectedTab();
    RevealSelectedTab(const RevealSelectedTab&) = delete;
    RevealSelectedTab& operator=(const RevealSelectedTab&) = delete;

    // The list's selection each time its inputs arrive; the first call is its appearance.
    void update(const std::optional<ID>& selection);
    const std::optional<ID>& requested() const { return m_requested; }

private:
    MainYield m_yield;
    std::function<void(const ID&)> m_scroll;
    bool m_appeared = false;
    std::optional<ID> m_seen;
    std::optional<ID> m_requested;
    std::uint64_t m_generation = 0;
    std::shared_ptr<RevealSelectedTab*> m_alive;
};

} // namespace plenix::frames::rail
