#pragma once

#include "native/bridge/PendingTimers.h"

#include <QPointF>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace plenix::native {

// The scroll positions a window's bridge keeps per frame (key "plenix:frame") with the address
// they were read on, and per page the address it loads and whether the user scrolled it since.
class ScrollMemory {
public:
    void remember(const std::string& frame, QPointF offset, const std::string& address);
    void forgetFrame(const std::string& frame);
    // Adds the frames with a remembered position whose key starts with `prefix`.
    void framesStartingWith(const std::string& prefix, std::set<std::string>& frames) const;
    const std::map<std::string, QPointF>& positions() const { return m_positions; }

    // The page begins loading `address`.
    void loading(std::uint64_t page, const std::string& address) { m_destinations[page] = address; }
    // The address the page was last made for, or empty.
    std::string destination(std::uint64_t page) const;
    // The user scrolled the page: its remembered position is not put back.
    void userScrolled(std::uint64_t page) { m_restoreCanceled.insert(page); }
    const std::set<std::uint64_t>& restoreCanceled() const { return m_restoreCanceled; }
    // The page finished loading `address` on `frame`: the position to put back, if the frame's
    // position was read on that address, the page was made for it, and the user did not scroll.
    std::optional<QPointF> finishedLoading(std::uint64_t page, const std::string& frame, const std::string& address);
    void forgetPage(std::uint64_t page);

    // Keeps a scroll read's time-out alive until it fires.
    void keepTimeout(platform::Timer timeout) { m_timeouts.keep(std::move(timeout)); }

private:
    std::map<std::string, QPointF> m_positions;
    std::map<std::string, std::string> m_sources;
    std::map<std::uint64_t, std::string> m_destinations;
    std::set<std::uint64_t> m_restoreCanceled;
    PendingTimers m_timeouts;
};

} // namespace plenix::native
