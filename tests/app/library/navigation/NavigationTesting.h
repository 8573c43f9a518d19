#pragma once

#include "app/library/navigation/FrameHistory.h"

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace plenix::library::testing {

using EntryId = Identity<HistoryTag>;
using Identities = std::unordered_map<std::int64_t, NewHistoryIdentity>;

inline EngineHistoryEntry item(std::int64_t id, std::string url, std::string title = {})
{
    return EngineHistoryEntry {.id = id, .url = std::move(url), .title = std::move(title)};
}

// A fresh pair of identities for each engine id.
Identities identitiesFor(std::initializer_list<std::int64_t> engineIds);
Identities identitiesFor(const std::vector<EngineHistoryEntry>& list);

HistoryEntry webEntry(const Identity<FrameTag>& frame, std::string address, std::int64_t order, std::string title = {});
HistoryEntry mediaEntry(const Identity<FrameTag>& frame, std::int64_t order, std::string title = "scan.pdf");

std::vector<EntryId> idsOf(const std::vector<HistoryEntry>& entries);

// The address of a web entry; "<media>" for any other.
std::string addressOf(const HistoryEntry& entry);

// The addresses of the logical history, oldest first.
std::vector<std::string> addresses(const FrameHistory& history);

// Every invariant a history keeps after construction and after a reconciliation that
// returned a delta; empty when all hold, else what broke.
std::string brokenInvariant(const FrameHistory& history);

// What differs between stored rows and a history's entries; empty when they agree.
std::string rowDifference(const std::unordered_map<EntryId, HistoryEntry>& rows,
    const std::unordered_map<EntryId, HistoryEntry>& entries);

} // namespace plenix::library::testing

namespace plenix::library {

void PrintTo(const HistoryEntry& entry, std::ostream* out);

template <class Tag>
void PrintTo(const Identity<Tag>& identity, std::ostream* out)
{
    *out << identity.text();
}

} // namespace plenix::library
