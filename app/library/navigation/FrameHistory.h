#pragma once

#include "app/library/changes/HistoryDelta.h"
#include "app/library/navigation/EngineHistoryEntry.h"
#include "app/library/records/Expected.h"
#include "app/library/records/HistoryEntry.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryFailure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plenix::library {

// One frame's logical history: every place the frame has shown, oldest first, with the
// map between the entries of its page's present engine list and the logical entries.
// The logical history outlives the engine's list, which starts over with every new page.
struct FrameHistory {
    using EntryId = Identity<HistoryTag>;
    using EngineId = std::int64_t;
    using Reconciled = Expected<std::optional<HistoryDelta>, LibraryFailure>;

    std::unordered_map<EntryId, HistoryEntry> entries;
    std::vector<EntryId> order;
    std::optional<EntryId> current;
    std::unordered_map<EngineId, EntryId> engine;
    std::unordered_map<EntryId, std::int64_t> positions;
    std::unordered_map<EntryId, EngineId> engineEntries; // the inverse of `engine`

    FrameHistory() = default;

    // From one frame's stored entries (distinct ids), ordered by their stored `order`; ties
    // keep the given order. `current` is taken as given, held or not.
    FrameHistory(std::vector<HistoryEntry> stored, std::optional<EntryId> current);

    // The entry the frame shows now, when it is held.
    std::optional<HistoryEntry> selected() const;

    // Replaces the held entry with the same id; an entry that is not held changes nothing.
    void update(const HistoryEntry& entry);

    // The entry `offset` steps from the current one (negative = back), when there is one.
    std::optional<EntryId> destination(std::int64_t offset) const;

    // Rebuilds the history from a complete engine list (a media frame's placeholder list).
    // None when the current item resolves to no entry. Leaves the history unchanged
    // unless it returns a delta.
    Reconciled reconcile(const std::vector<EngineHistoryEntry>& list, std::int64_t currentIndex,
        const Identity<FrameTag>& frame, const std::unordered_map<EngineId, NewHistoryIdentity>& identities,
        const std::unordered_map<EntryId, HistoryEntry>& prepared, const std::optional<EntryId>& replacement,
        std::optional<bool> reloadable);

    // Merges a web page's back list, which may hold only the newest part of the logical
    // history, into it. Changes the history as it goes: reconcile a copy and adopt it only
    // when a delta comes back.
    Reconciled reconcileWebHistory(const std::vector<EngineHistoryEntry>& list, std::int64_t currentIndex,
        const Identity<FrameTag>& frame, const std::unordered_map<EngineId, NewHistoryIdentity>& identities,
        const std::optional<std::string>& initialAddress, const std::optional<EntryId>& destination,
        std::optional<bool> reloadable, const std::optional<HistoryEntry>& acquiredPDF);

    friend bool operator==(const FrameHistory&, const FrameHistory&) = default;
};

// One delta for two successive ones of the same frame: the later wins, and an entry
// created and removed within the span needs no row at all.
HistoryDelta merging(const HistoryDelta& earlier, const HistoryDelta& later);

// What of `pending` is still to be written after a save wrote `saved`. `pending` is the
// delta that was saved with any later ones merged into it; a row the save wrote for an
// entry that a later change removed is deleted again, and entries the save wrote no longer
// count as created.
HistoryDelta acknowledging(const HistoryDelta& pending, const HistoryDelta& saved);

} // namespace plenix::library
