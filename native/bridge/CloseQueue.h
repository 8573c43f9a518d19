#pragma once

#include "native/bridge/PendingTimers.h"

#include <cstdint>
#include <deque>

namespace plenix::native {

// The order in which a window's pages close: one at a time; a close asked for meanwhile waits,
// once however often it is asked for. Page ids only; the bridge does the closing.
class CloseQueue {
public:
    // Whether `page` may start closing now. A close asked for while another page closes waits
    // and answers false, as does the page already closing or none (0).
    bool admit(std::uint64_t page);
    // The admitted page starts closing.
    void start(std::uint64_t page) { m_closing = page; }
    // The page stayed: nothing closes now unless another page does.
    void refused(std::uint64_t page);
    // The page went: it neither closes nor waits any more.
    void gone(std::uint64_t page);
    // Takes the next waiting page off the queue; 0 when a page closes or none waits.
    std::uint64_t takeNext();
    // Keeps a wait of the closing page alive until it fires.
    void keepWait(platform::Timer wait) { m_waits.keep(std::move(wait)); }

    std::uint64_t closing() const { return m_closing; }
    const std::deque<std::uint64_t>& waiting() const { return m_waiting; }

private:
    std::deque<std::uint64_t> m_waiting;
    std::uint64_t m_closing = 0;
    PendingTimers m_waits;
};

} // namespace plenix::native
