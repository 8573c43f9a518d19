#pragma once

// What the session keeps per loaded frame beside its record: the logical history, the page
// bound to the frame, and the loads and traversals waiting for that page.

#include "app/library/navigation/FrameHistory.h"
#include "app/library/records/HistoryEntry.h"
#include "app/library/records/Identity.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace plenix::library {

// A reload of a saved web entry: asked for, then committed by the page.
struct WebTraversal {
    enum class Kind { requested, committed };
    Kind kind = Kind::requested;
    Identity<HistoryTag> entry;

    friend bool operator==(const WebTraversal&, const WebTraversal&) = default;
};

struct FrameNavigationState {
    FrameHistory history;
    std::uint64_t page = 0; // the live page; 0 when none
    std::unordered_map<Identity<HistoryTag>, HistoryEntry> prepared;
    bool restoring = false;
    std::optional<Identity<FrameTag>> sourceFrame;
    std::optional<std::uint64_t> relatedFocusRevision;
    std::optional<std::string> pendingURL;
    std::optional<std::string> pendingReferrer;
    std::optional<std::string> pendingToken;
    std::optional<Identity<HistoryTag>> destination;
    std::optional<WebTraversal> webTraversal;
    std::optional<HistoryEntry> reloadEntry;
    std::optional<std::string> error;
    bool canBack = false;
    bool canForward = false;

    FrameNavigationState() = default;
    explicit FrameNavigationState(FrameHistory held) : history(std::move(held)) { refresh(); }

    // Back and forward follow the current entry's place in the logical order.
    void refresh()
    {
        const auto& order = history.order;
        const auto at = history.current ? std::find(order.begin(), order.end(), *history.current) : order.end();
        canBack = at != order.end() && at != order.begin();
        canForward = at != order.end() && at + 1 != order.end();
    }
};

} // namespace plenix::library
