/*
 * Keeps a frame's logical history in step with the back/forward lists the engine reports, and
 * works out which rows to write or delete. `entries` holds the records, `order` their sequence and
 * `positions` its inverse, while `engine` and `engineEntries` link engine items to entries in both
 * directions. `reconcile` rebuilds this state from a whole list; `reconcileWebHistory` extends it
 * up to the engine's current item. Both return a `HistoryDelta`, or an empty optional when there
 * is nothing to take over. `merging` joins two deltas in sequence, and `acknowledging` takes a
 * finished save out of the pending one.
 */
#include "app/library/navigation/FrameHistory.h"

#include "app/library/navigation/HistoryAddresses.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace plenix::library {

namespace {

using EntryId = FrameHistory::EntryId;
using EngineId = FrameHistory::EngineId;

// The sign is tested before the cast, which would turn -1 into a huge number. An empty list has no
// valid index.
bool validCurrentIndex(std::size_t count, std::int64_t currentIndex)
{
    return count <= maximumEngineHistoryItems && currentIndex >= 0 && static_cast<std::uint64_t>(currentIndex) < count;
}

bool isWebpage(const FrameContent& content)
{
    return std::holds_alternative<FrameContent::Webpage>(content.value);
}

// A medium fetched from exactly this address keeps its content when the page reports it.
bool isRemoteMediaFrom(const FrameContent& content, const std::string& address)
{
    const auto* media = std::get_if<FrameContent::Media>(&content.value);
    return media != nullptr && media->source.remote && media->source.remote->finalURL == address;
}

// Only the content and title follow the page; the entry keeps its identity, artifact, restoration
// and order.
void takeReport(HistoryEntry& entry, const EngineHistoryEntry& item)
{
    entry.content = FrameContent::webpage(item.url);
    entry.title = historyTitle(item.title);
}

std::unordered_map<EntryId, std::int64_t> positionsOf(const std::vector<EntryId>& order)
{
    std::unordered_map<EntryId, std::int64_t> positions;
    positions.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        positions.emplace(order[i], static_cast<std::int64_t>(i));
    return positions;
}

// If two engine items share an entry, whichever the map yields first is kept.
std::unordered_map<EntryId, EngineId> inverse(const std::unordered_map<EngineId, EntryId>& engine)
{
    std::unordered_map<EntryId, EngineId> result;
    result.reserve(engine.size());
    for (const auto& [engineId, entry] : engine)
        result.emplace(entry, engineId);
    return result;
}

// The rows written for the new state: entries that are new or differ from the old ones,
// walking the new order.
void collectWrites(HistoryDelta& delta, const std::vector<EntryId>& order,
    const std::unordered_map<EntryId, HistoryEntry>& entries, const std::unordered_map<EntryId, HistoryEntry>& old)
{
    // Each id in `order` must have an entry, or `at` throws. Entries equal to their old state give
    // no row.
    for (const auto& id : order) {
        const auto& entry = entries.at(id);
        const auto before = old.find(id);
        if (before == old.end()) {
            delta.created.insert(id);
            delta.entries.push_back(entry);
        } else if (!(before->second == entry)) {
            delta.entries.push_back(entry);
        }
    }
}

// `order` is only a starting value for `reconcile`, which numbers the entry again once it knows
// which items are kept.
HistoryEntry newWebEntry(const NewHistoryIdentity& identity, const Identity<FrameTag>& frame,
    const EngineHistoryEntry& item, std::string title, std::int64_t order)
{
    return HistoryEntry {.id = identity.entry,
        .frame = frame,
        .artifact = identity.artifact,
        .title = std::move(title),
        .content = FrameContent::webpage(item.url),
        .restoration = ViewerRestoration::none(),
        .order = order,
        .reloadable = std::nullopt};
}

} // namespace

FrameHistory::FrameHistory(std::vector<HistoryEntry> stored, std::optional<EntryId> currentEntry)
    : current(std::move(currentEntry))
{
    // Entries with equal stored order keep the sequence they came in. The engine links start
    // empty, which `reconcileWebHistory` uses to recognise a page's first report.
    std::stable_sort(stored.begin(), stored.end(),
        [](const HistoryEntry& a, const HistoryEntry& b) { return a.order < b.order; });
    order.reserve(stored.size());
    entries.reserve(stored.size());
    for (auto& entry : stored) {
        order.push_back(entry.id);
        entries.insert_or_assign(entry.id, std::move(entry));
    }
    positions = positionsOf(order);
}

std::optional<HistoryEntry> FrameHistory::selected() const
{
    if (!current)
        return std::nullopt;
    // The stored current id may name an entry that was not among the stored ones; that reads as no
    // selection.
    const auto entry = entries.find(*current);
    if (entry == entries.end())
        return std::nullopt;
    return entry->second;
}

// Replaces a held entry and ignores an unknown one. `order` and `positions` stay as they were, so
// this cannot move an entry.
void FrameHistory::update(const HistoryEntry& entry)
{
    if (const auto held = entries.find(entry.id); held != entries.end())
        held->second = entry;
}

std::optional<FrameHistory::EntryId> FrameHistory::destination(std::int64_t offset) const
{
    if (!current)
        return std::nullopt;
    const auto position = positions.find(*current);
    if (position == positions.end())
        return std::nullopt;
    // Offsets come from the user's back and forward commands; keep the sum from overflowing.
    const std::int64_t base = position->second;
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    // The limit is tested by subtraction, which cannot overflow itself: from position 3 with the
    // largest offset, 3 > 0 holds and there is no destination. From position 2, an offset of -1
    // leads to position 1.
    if ((offset > 0 && base > largest - offset) || (offset < 0 && base < smallest - offset))
        return std::nullopt;
    const std::int64_t target = base + offset;
    if (target < 0 || static_cast<std::uint64_t>(target) >= order.size())
        return std::nullopt;
    return order[static_cast<std::size_t>(target)];
}

FrameHistory::Reconciled FrameHistory::reconcile(const std::vector<EngineHistoryEntry>& list, std::int64_t currentIndex,
    const Identity<FrameTag>& frame, const std::unordered_map<EngineId, NewHistoryIdentity>& identities,
    const std::unordered_map<EntryId, HistoryEntry>& prepared, const std::optional<EntryId>& replacement,
    std::optional<bool> reloadable)
{
    if (!validCurrentIndex(list.size(), currentIndex))
        return failure(LibraryFailure(LibraryRefusal::historyUnreconciled));
    const auto currentItem = static_cast<std::size_t>(currentIndex);

    // The new state is built beside the old one and moved in at the end, so a refusal on the way
    // leaves the history as it was.
    std::unordered_map<EntryId, HistoryEntry> newEntries;
    std::vector<EntryId> newOrder;
    std::unordered_map<EngineId, EntryId> newEngine;
    std::optional<EntryId> newCurrent;

    for (std::size_t i = 0; i < list.size(); ++i) {
        const EngineHistoryEntry& item = list[i];
        if (item.url.size() > maximumHistoryAddressBytes)
            return failure(LibraryFailure(LibraryRefusal::historyAddressUnsaved));

        std::optional<HistoryEntry> resolved;
        // A placeholder address carries the id of a media entry. A prepared entry wins over the
        // held one, and an item that matches neither is passed over without failing the report.
        if (const auto placeholder = mediaPlaceholderEntry(item.url)) {
            if (const auto held = prepared.find(*placeholder); held != prepared.end())
                resolved = held->second;
            else if (const auto old = entries.find(*placeholder); old != entries.end())
                resolved = old->second;
            else
                continue;
        } else {
            // The replacement claims the current item ahead of the engine link; other items go by
            // their link alone.
            std::optional<EntryId> candidate;
            if (i == currentItem && replacement)
                candidate = replacement;
            else if (const auto mapped = engine.find(item.id); mapped != engine.end())
                candidate = mapped->second;
            // A candidate that is no longer held counts as none, so its item is treated as new. A
            // held entry with other than web content keeps it, whatever address the engine
            // reports.
            if (const auto old = candidate ? entries.find(*candidate) : entries.end(); old != entries.end()) {
                resolved = old->second;
                if (isWebpage(resolved->content))
                    takeReport(*resolved, item);
            } else if (item.url == emptyPageAddress) {
                continue;
            } else {
                // The caller must have supplied a fresh identity for each new item; without one
                // the whole report is refused.
                const auto identity = identities.find(item.id);
                if (identity == identities.end())
                    return failure(LibraryFailure(LibraryRefusal::historyAddressUnsaved));
                resolved = newWebEntry(identity->second, frame, item, historyTitle(item.title), 0);
            }
        }

        HistoryEntry& entry = *resolved;
        if (i == currentItem && isWebpage(entry.content) && !isPlaceholderAddress(item.url) && reloadable)
            entry.reloadable = reloadable;
        // An entry has one position, so two engine items that resolve to the same entry cannot
        // both be placed.
        if (newEntries.contains(entry.id))
            return failure(LibraryFailure(LibraryRefusal::duplicateHistoryEntry));
        // Counts the kept items, not the engine's: when the second of four items is skipped, the
        // others get 0, 1 and 2.
        entry.order = static_cast<std::int64_t>(newOrder.size());
        const EntryId id = entry.id;
        newEntries.emplace(id, std::move(entry));
        newOrder.push_back(id);
        newEngine.insert_or_assign(item.id, id);
        if (i == currentItem)
            newCurrent = id;
    }

    // Happens when the current item itself was skipped, for instance an empty page without an
    // entry. The old state then stays.
    if (!newCurrent)
        return std::optional<HistoryDelta> {};

    // The delta compares with the old members, so it must be complete before they are replaced
    // below.
    HistoryDelta delta;
    collectWrites(delta, newOrder, newEntries, entries);
    for (const auto& id : order) {
        if (!newEntries.contains(id))
            delta.removed.push_back(id);
    }

    entries = std::move(newEntries);
    order = std::move(newOrder);
    current = newCurrent;
    engine = std::move(newEngine);
    positions = positionsOf(order);
    engineEntries = inverse(engine);
    return std::optional<HistoryDelta> {std::move(delta)};
}

// Unlike `reconcile`, this keeps logical entries the engine no longer lists, such as those from
// before the page was created. It edits `entries` and `order` in place, and an unusable index
// means no change instead of a failure.
FrameHistory::Reconciled FrameHistory::reconcileWebHistory(const std::vector<EngineHistoryEntry>& list,
    std::int64_t currentIndex, const Identity<FrameTag>& frame,
    const std::unordered_map<EngineId, NewHistoryIdentity>& identities,
    const std::optional<std::string>& initialAddress, const std::optional<EntryId>& destinationEntry,
    std::optional<bool> reloadable, const std::optional<HistoryEntry>& acquiredPDF)
{
    if (!validCurrentIndex(list.size(), currentIndex))
        return std::optional<HistoryDelta> {};
    const auto currentItem = static_cast<std::size_t>(currentIndex);

    // The engine's forward list is never reconciled: the back list ends at its current item.
    std::vector<std::size_t> back;
    for (std::size_t i = 0; i <= currentItem; ++i) {
        if (list[i].url != emptyPageAddress)
            back.push_back(i);
    }
    // The back list must end at the current item. When that item is the empty page there is
    // nothing to record yet.
    if (back.empty() || back.back() != currentItem)
        return std::optional<HistoryDelta> {};

    // A copy from before the edits; the delta at the end is the difference from it.
    const auto oldEntries = entries;
    const bool engineWasEmpty = engine.empty();

    // Taken from the whole list, forward items included, so that their links survive a step back.
    std::unordered_set<EngineId> listed;
    for (const auto& item : list)
        listed.insert(item.id);
    std::unordered_map<EngineId, EntryId> working;
    for (const auto& [engineId, entry] : engine) {
        if (listed.contains(engineId))
            working.emplace(engineId, entry);
    }

    std::size_t firstProcessed = 0;
    if (destinationEntry && oldEntries.contains(*destinationEntry)) {
        // A known destination claims the current item. Its older links go first so that two engine
        // items do not share it, and then only the last back item is processed.
        std::erase_if(working, [&](const auto& pair) { return pair.second == *destinationEntry; });
        working.insert_or_assign(list[currentItem].id, *destinationEntry);
        firstProcessed = back.size() - 1;
    } else {
        // Searches from the newest item for one that is already linked; `back.size()` stands for
        // none. With A and B known and C new, the start is 1: B is refreshed and C appended.
        auto mapped = back.size();
        for (auto k = back.size(); k-- > 0;) {
            if (working.contains(list[back[k]].id)) {
                mapped = k;
                break;
            }
        }
        if (mapped < back.size()) {
            firstProcessed = mapped;
        } else if (engineWasEmpty && current && initialAddress) {
            // A page created at the current entry reports that entry as its first item.
            const auto held = entries.find(*current);
            // Taking over the current entry avoids recording the same page a second time. The
            // contents must be equal, so a page that moved elsewhere at once gets a new entry
            // instead.
            if (held != entries.end() && held->second.content == FrameContent::webpage(*initialAddress))
                working.insert_or_assign(list[back.front()].id, *current);
        }
    }

    for (auto k = firstProcessed; k < back.size(); ++k) {
        const EngineHistoryEntry& item = list[back[k]];
        const bool isCurrentItem = back[k] == currentItem;
        if (item.url.size() > maximumHistoryAddressBytes)
            return failure(LibraryFailure(LibraryRefusal::historyAddressUnsaved));

        // Held as optional: a default entry would draw three random identities.
        std::optional<HistoryEntry> resolved;
        // A link can point to an entry that an earlier pass of this loop cut away; such an item is
        // treated as new.
        const auto mapped = working.find(item.id);
        const auto held = mapped != working.end() ? entries.find(mapped->second) : entries.end();
        if (held != entries.end()) {
            resolved = held->second;
        } else {
            // A new navigation cuts the logical forward entries.
            if (const auto position = current ? positions.find(*current) : positions.end();
                position != positions.end()) {
                // With five entries and the current one at position 1, `keep` is 2: the last three
                // go and the new entry takes position 2.
                const auto keep = static_cast<std::size_t>(position->second) + 1;
                for (auto i = keep; i < order.size(); ++i)
                    entries.erase(order[i]);
                if (keep < order.size())
                    order.resize(keep);
            }
            const auto identity = identities.find(item.id);
            if (identity == identities.end())
                return std::optional<HistoryDelta> {};
            const auto position = static_cast<std::int64_t>(order.size());
            resolved = newWebEntry(identity->second, frame, item, {}, position);
            // Entered at once because the new entry becomes current below, and the next new item
            // finds its cutting point through this map.
            positions.insert_or_assign(resolved->id, position);
            order.push_back(resolved->id);
        }
        HistoryEntry& entry = *resolved;

        // A PDF fetched for this entry replaces it only if it came from the very address reported.
        // The test after it then leaves the PDF's content and title alone.
        if (isCurrentItem && acquiredPDF && acquiredPDF->id == entry.id
            && isRemoteMediaFrom(acquiredPDF->content, item.url))
            entry = *acquiredPDF;
        if (!isRemoteMediaFrom(entry.content, item.url))
            takeReport(entry, item);
        if (isCurrentItem && reloadable)
            entry.reloadable = reloadable;

        const EntryId id = entry.id;
        entries.insert_or_assign(id, std::move(entry));
        working.insert_or_assign(item.id, id);
        // Moves along with each item, so that a following new item cuts behind this one; after the
        // loop it is the engine's current item.
        current = id;
    }

    // The oldest entries go first: two above the maximum drops the two at the front.
    if (order.size() > maximumWebHistoryEntries) {
        const auto dropped = order.size() - maximumWebHistoryEntries;
        for (std::size_t i = 0; i < dropped; ++i)
            entries.erase(order[i]);
        order.erase(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(dropped));
    }

    // Cutting and dropping shift the sequence, so each entry is numbered again by its index before
    // rows are compared.
    for (std::size_t i = 0; i < order.size(); ++i)
        entries.at(order[i]).order = static_cast<std::int64_t>(i);
    positions = positionsOf(order);
    // Links to entries cut or dropped above must go before the inverse is built from them.
    std::erase_if(working, [&](const auto& pair) { return !entries.contains(pair.second); });
    engine = std::move(working);
    engineEntries = inverse(engine);

    HistoryDelta delta;
    collectWrites(delta, order, entries, oldEntries);
    // An entry that was both added and dropped during this call is in neither state, so it gives
    // no row and no removal.
    for (const auto& [id, entry] : oldEntries) {
        if (!entries.contains(id))
            delta.removed.push_back(id);
    }
    return std::optional<HistoryDelta> {std::move(delta)};
}

// The later delta wins for each id. A write after a removal withdraws the removal, and a removal
// after a write discards the write. When the entry counts as created, the removal vanishes too,
// since there is no row to delete.
HistoryDelta merging(const HistoryDelta& earlier, const HistoryDelta& later)
{
    // Kept in first-seen order so that equal inputs always give equal rows.
    std::vector<HistoryEntry> entries = earlier.entries;
    // Maps an id to its slot in `entries`. A removal erases only the id here and leaves the slot,
    // so the other slots stay valid; the final pass skips slots without an id.
    std::unordered_map<EntryId, std::size_t> index;
    for (std::size_t i = 0; i < entries.size(); ++i)
        index.emplace(entries[i].id, i);
    std::vector<EntryId> removed = earlier.removed;
    std::unordered_set<EntryId> removedSet(removed.begin(), removed.end());

    HistoryDelta result;
    result.created = earlier.created;
    result.created.insert(later.created.begin(), later.created.end());

    for (const auto& entry : later.entries) {
        if (const auto at = index.find(entry.id); at != index.end()) {
            entries[at->second] = entry;
        } else {
            index.emplace(entry.id, entries.size());
            entries.push_back(entry);
        }
        removedSet.erase(entry.id);
    }
    for (const auto& id : later.removed) {
        index.erase(id);
        if (result.created.erase(id) > 0)
            removedSet.erase(id);
        else if (removedSet.insert(id).second)
            removed.push_back(id);
    }

    for (auto& entry : entries) {
        if (index.contains(entry.id))
            result.entries.push_back(std::move(entry));
    }
    // An id whose removal was withdrawn and then made again stands twice in `removed`; erasing it
    // from the set as it goes out lists it once.
    for (const auto& id : removed) {
        if (removedSet.erase(id) > 0)
            result.removed.push_back(id);
    }
    return result;
}

// If the save wrote A and B, and A changed again meanwhile, the result keeps the newer A and drops
// B.
HistoryDelta acknowledging(const HistoryDelta& pending, const HistoryDelta& saved)
{
    // Points into `saved`, which stays unchanged throughout.
    std::unordered_map<EntryId, const HistoryEntry*> written;
    for (const auto& entry : saved.entries)
        written.emplace(entry.id, &entry);
    const std::unordered_set<EntryId> deleted(saved.removed.begin(), saved.removed.end());

    HistoryDelta result;
    for (const auto& entry : pending.entries) {
        const auto at = written.find(entry.id);
        // Compared by value, not by id alone: a change made after the save began must still be
        // written.
        if (at == written.end() || !(*at->second == entry))
            result.entries.push_back(entry);
    }
    for (const auto& id : pending.removed) {
        if (!deleted.contains(id))
            result.removed.push_back(id);
    }
    // An entry the save created, then removed by a change that arrived while the save ran,
    // was cancelled by `merging`, which cannot know the row was already on its way: it
    // is in neither part of the pending delta, and its row must go again.
    std::unordered_set<EntryId> pendingIds(pending.removed.begin(), pending.removed.end());
    for (const auto& entry : pending.entries)
        pendingIds.insert(entry.id);
    for (const auto& entry : saved.entries) {
        if (!pendingIds.contains(entry.id) && !deleted.contains(entry.id))
            result.removed.push_back(entry.id);
    }
    // A written entry has its row now: removing it later must delete the row, so it no
    // longer counts as created for a later `merging`.
    for (const auto& id : pending.created) {
        if (!written.contains(id))
            result.created.insert(id);
    }
    return result;
}

} // namespace plenix::library
