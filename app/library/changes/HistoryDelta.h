#pragma once

#include "app/library/records/HistoryEntry.h"
#include "app/library/records/Identity.h"

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace plenix::library {

// One frame's pending history change: rows to write and rows to delete. Never encoded
// itself; each entry is stored as its own payload.
struct HistoryDelta {
    // The store takes at most this many entries, and this many removals, in one change.
    static constexpr std::size_t maximumEntries = 128;
    static constexpr std::size_t maximumRemovals = 128;

    std::vector<HistoryEntry> entries;
    std::vector<Identity<HistoryTag>> removed;
    // Entries that did not exist before this change; the store ignores it.
    std::unordered_set<Identity<HistoryTag>> created;

    friend bool operator==(const HistoryDelta&, const HistoryDelta&) = default;
};

} // namespace plenix::library
