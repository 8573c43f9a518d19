#pragma once

// What the session keeps per loaded frame beside its record: the logical history, the page
// bound to the frame, and the loads and traversals waiting for that page. The
// frame's presentation holds the same object and shows its five observed values (acquisition,
// its progress, the last failure, back and forward).

#include "app/library/navigation/FrameHistory.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/HistoryEntry.h"
#include "app/library/records/Identity.h"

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

// Shared by reference: the session's `navigationStates` and the frame's presentation hold the
// same object, so it is neither copied nor moved.
class FrameNavigationState {
public:
    FrameNavigationState()
        : FrameNavigationState(FrameHistory {})
    {
    }
    explicit FrameNavigationState(FrameHistory held)
        : history(std::move(held))
    {
        refresh();
    }
    FrameNavigationState(const FrameNavigationState&) = delete;
    FrameNavigationState& operator=(const FrameNavigationState&) = delete;

    // Observed; an equal write notifies nobody.
    Observable<bool> acquiring;
    Observable<double> progress;
    Observable<std::optional<std::string>> error;
    Observable<bool> canBack;
    Observable<bool> canForward;

    FrameHistory history;
    std::unordered_map<Identity<HistoryTag>, HistoryEntry> prepared;
    std::optional<std::string> pendingToken;
    bool restoring = false;
    std::optional<Identity<HistoryTag>> destination;
    std::optional<WebTraversal> webTraversal;
    std::optional<HistoryEntry> reloadEntry;
    std::optional<Identity<FrameTag>> sourceFrame;
    std::optional<std::uint64_t> relatedFocusRevision;
    std::optional<std::string> pendingReferrer;
    std::optional<std::string> pendingURL;
    std::uint64_t page = 0; // the live page; 0 when none

    // Back and forward follow the current entry's position in the logical order; a current
    // entry without a position allows neither.
    void refresh();
};

} // namespace plenix::library
