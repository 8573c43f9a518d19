/*
 * Builds inputs for the history tests and turns the state of a FrameHistory into text that a test
 * can compare. The two checkers, brokenInvariant and rowDifference, append each mismatch to one
 * string instead of stopping at the first, so an empty result means agreement and a failed
 * comparison prints the details. addressOf supplies the readable part of entries for addresses,
 * rowDifference and PrintTo. PrintTo sits outside the testing namespace so that GoogleTest can
 * find it by argument-dependent lookup.
 */
#include "NavigationTesting.h"

#include <set>
#include <sstream>

namespace plenix::library::testing {

Identities identitiesFor(std::initializer_list<std::int64_t> engineIds)
{
    Identities identities;
    // emplace leaves an existing key alone, so an id given twice keeps its first pair of
    // identities.
    for (const auto id : engineIds)
        identities.emplace(id, NewHistoryIdentity {});
    return identities;
}

Identities identitiesFor(const std::vector<EngineHistoryEntry>& list)
{
    Identities identities;
    for (const auto& entry : list)
        identities.emplace(entry.id, NewHistoryIdentity {});
    return identities;
}

HistoryEntry webEntry(const Identity<FrameTag>& frame, std::string address, std::int64_t order, std::string title)
{
    return HistoryEntry {.id = {},
        .frame = frame,
        .artifact = {},
        .title = std::move(title),
        .content = FrameContent::webpage(std::move(address)),
        .restoration = ViewerRestoration::none(),
        .order = order,
        .reloadable = std::nullopt};
}

HistoryEntry mediaEntry(const Identity<FrameTag>& frame, std::int64_t order, std::string title)
{
    // The title is copied into the source's name and path before it is moved into the entry, so
    // the source has to be built first.
    MediaSource source {.asset = {},
        .kind = MediaKind::pdf,
        .originalName = title,
        .originalPath = "/tmp/" + title,
        .remote = std::nullopt};
    return HistoryEntry {.id = {},
        .frame = frame,
        .artifact = {},
        .title = std::move(title),
        .content = FrameContent::media(std::move(source)),
        .restoration = ViewerRestoration::pdf(2, 0.5, 1.25),
        .order = order,
        .reloadable = std::nullopt};
}

std::vector<EntryId> idsOf(const std::vector<HistoryEntry>& entries)
{
    std::vector<EntryId> ids;
    for (const auto& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

std::string addressOf(const HistoryEntry& entry)
{
    if (const auto* page = std::get_if<FrameContent::Webpage>(&entry.content.value))
        return page->address;
    return "<media>";
}

std::vector<std::string> addresses(const FrameHistory& history)
{
    std::vector<std::string> result;
    // at() throws when an ordered id has no entry, so a damaged history ends the test instead of
    // giving a shortened list.
    for (const auto& id : history.order)
        result.push_back(addressOf(history.entries.at(id)));
    return result;
}

std::string brokenInvariant(const FrameHistory& history)
{
    std::ostringstream out;
    // Equal sizes, together with the duplicate check and the lookup in the loop, prove that order
    // and entries hold the same ids.
    if (history.order.size() != history.entries.size())
        out << "order holds " << history.order.size() << " ids, entries " << history.entries.size() << "; ";
    std::set<EntryId> seen;
    for (std::size_t i = 0; i < history.order.size(); ++i) {
        const auto& id = history.order[i];
        if (!seen.insert(id).second)
            out << "id " << id.text() << " twice in order; ";
        const auto entry = history.entries.find(id);
        if (entry == history.entries.end()) {
            out << "order id " << id.text() << " not in entries; ";
            // The remaining checks read the found entry, and there is none to read here.
            continue;
        }
        // The stored number must equal the index: an entry at index 1 that says 5 is reported as
        // "entry at 1 numbered 5".
        if (entry->second.order != static_cast<std::int64_t>(i))
            out << "entry at " << i << " numbered " << entry->second.order << "; ";
        const auto position = history.positions.find(id);
        if (position == history.positions.end() || position->second != static_cast<std::int64_t>(i))
            out << "position of index " << i << " wrong; ";
    }
    // The loop looks up only ids that are in order; a leftover position for some other id shows up
    // just in this count.
    if (history.positions.size() != history.order.size())
        out << "positions hold " << history.positions.size() << " ids; ";
    // Two engine ids sharing one entry would leave 2 pairs in engine and 1 in engineEntries. With
    // equal sizes and each pair inverted below, the maps are exact inverses.
    if (history.engine.size() != history.engineEntries.size())
        out << "engine maps of " << history.engine.size() << " and " << history.engineEntries.size() << "; ";
    for (const auto& [engineId, id] : history.engine) {
        const auto back = history.engineEntries.find(id);
        if (back == history.engineEntries.end() || back->second != engineId)
            out << "engine id " << engineId << " not inverted; ";
        if (!history.entries.contains(id))
            out << "engine id " << engineId << " names no entry; ";
    }
    return out.str();
}

std::string rowDifference(const std::unordered_map<EntryId, HistoryEntry>& rows,
    const std::unordered_map<EntryId, HistoryEntry>& entries)
{
    std::ostringstream out;
    for (const auto& [id, row] : rows) {
        const auto entry = entries.find(id);
        if (entry == entries.end())
            out << "stale row " << addressOf(row) << "@" << row.order << "; ";
        else if (!(entry->second == row))
            out << "row " << addressOf(row) << "@" << row.order << " is now " << addressOf(entry->second) << "@"
                << entry->second.order << "; ";
    }
    for (const auto& [id, entry] : entries) {
        if (!rows.contains(id))
            out << "missing row " << addressOf(entry) << "@" << entry.order << "; ";
    }
    return out.str();
}

} // namespace plenix::library::testing

namespace plenix::library {

void PrintTo(const HistoryEntry& entry, std::ostream* out)
{
    *out << testing::addressOf(entry) << "@" << entry.order << " (" << entry.id.text() << ")";
}

} // namespace plenix::library
