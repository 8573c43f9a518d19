/*
 * Folds batches of changes into hash tables of shared, immutable catalog entries, and derives the
 * recents list and catalog snapshots from them. A batch enters through apply(), which hands
 * plenixes to setPlenix() and frames to setFrame(); what has changed ends in put(), which gives a
 * new key a running order number. Plenixes must go in before their frames, because setFrame()
 * drops a frame whose plenix is unknown. Changes to the entries discard a cached ordering, which
 * catalog() builds again when next asked. The live index wraps the tables in an actor, so calls
 * run on its queue and replies on the executor.
 */
#include "app/commandbar/CommandBarLiveIndex.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace plenix::commandbar {

namespace {

using Group = CommandBarCatalog::Group;
using ID = CommandBarResult::ID;

constexpr std::string_view defaultEmoji = "\xF0\x9F\x8F\xA1";
constexpr std::size_t mostTabRows = 32;
constexpr std::size_t tabRowsBesideSearches = 3;

// A frame has one key while placed and another while archived; index() clears the key of the state
// the frame is not in.
ID placementKey(const library::FrameIdentity& frame)
{
    return ID {ID::Placement {frame}};
}
ID archiveKey(const library::FrameIdentity& frame)
{
    return ID {ID::Archive {frame}};
}

void eraseValue(std::vector<library::FrameIdentity>& list, const library::FrameIdentity& value)
{
    std::erase(list, value);
}

} // namespace

library::PlenixNavigationItem navigationItem(const library::PlenixRecord& record, const EmojiLookup& emoji)
{
    // The order of the tests matters: a missing emoji is never dereferenced and an empty lookup is
    // never called. Both cases, like a symbol the lookup refuses, give the default.
    const bool known = record.emoji && emoji && emoji(*record.emoji);
    return {record.id, record.name, known ? *record.emoji : std::string(defaultEmoji)};
}

void CommandBarChanges::setFrame(const library::FrameIdentity& frame, const library::PlenixIdentity& in,
    std::optional<CommandBarFrame> to)
{
    // The latest value wins but the first position stays: setting A, B and then A again leaves the
    // order A, B with A's second value. A removal after an update likewise just overwrites it.
    const auto [at, inserted] = frames.insert_or_assign(frame, FrameChange {in, std::move(to)});
    (void)at;
    if (inserted)
        frameOrder.push_back(frame);
}

bool CommandBarChanges::empty() const
{
    // An optional that is set counts as a change even when it holds false or an empty list, since
    // that still replaces what the tables have.
    return plenixes.empty() && frames.empty() && !bookmarks && !canChangeTheme && !canSendFeedback && !recentTabs
        && !searches && !visits;
}

CommandBarIndexTables::CommandBarIndexTables(EmojiLookup emoji)
    : m_emoji(std::move(emoji))
    , m_recents(CommandBarResultList::recents({}))
{
}

CommandBarResultList CommandBarIndexTables::install(const std::vector<library::PlenixRecord>& plenixes,
    const std::vector<library::SavedFrameMetadata>& frames)
{
    // Goes before the frames, as setFrame() ignores a frame whose plenix it cannot find.
    for (const auto& record : plenixes)
        setPlenix(navigationItem(record, m_emoji));
    for (const auto& metadata : frames)
        setFrame(CommandBarFrame::from(metadata));
    return rebuildRecents();
}

CommandBarResultList CommandBarIndexTables::apply(const CommandBarChanges& changes)
{
    // Each optional part replaces its table as a whole, and an unset one leaves the earlier value
    // in place. Tabs and searches are stored first because rebuildRecents() reads them at the end.
    if (changes.recentTabs)
        m_recentTabs = *changes.recentTabs;
    if (changes.searches) {
        m_recentSearches.clear();
        for (const auto& search : *changes.searches)
            m_recentSearches.push_back({CommandBarResult::Search {search.id.text(), search.words}});
    }
    if (changes.visits)
        indexVisits(*changes.visits);
    if (changes.bookmarks) {
        m_bookmarks.clear();
        for (const auto& page : *changes.bookmarks)
            m_bookmarks.push_back(std::make_shared<const Entry>(CommandBarResult {CommandBarResult::Bookmark {page}},
                Group::bookmarks, std::vector<std::string> {}));
    }
    // The shortcuts are a copy of the bookmarks followed by the actions, so a change to any of the
    // three rebuilds them. A flag missing from the batch keeps its old value.
    if (changes.bookmarks || changes.canChangeTheme || changes.canSendFeedback) {
        m_canChangeTheme = changes.canChangeTheme.value_or(m_canChangeTheme);
        m_canSendFeedback = changes.canSendFeedback.value_or(m_canSendFeedback);
        rebuildShortcuts();
    }
    // Plenixes first, so a new plenix and its first frames can arrive in one batch.
    for (const auto& [plenix, item] : changes.plenixes) {
        if (item)
            setPlenix(*item);
        else
            removePlenix(plenix);
    }
    // Walks the recorded order and not the map, whose iteration order is arbitrary. New entries
    // get their order numbers here and new tabs their place in m_openTabOrder, so both follow the
    // order of the changes.
    for (const auto& frame : changes.frameOrder) {
        const auto change = changes.frames.find(frame);
        if (change == changes.frames.end())
            continue;
        if (change->second.frame)
            setFrame(*change->second.frame);
        else
            removeFrame(frame, change->second.plenix);
    }
    // Visits, bookmarks and the two flags do not appear in the recents, so a batch with nothing
    // else returns the list already built.
    if (changes.frames.empty() && changes.plenixes.empty() && !changes.recentTabs && !changes.searches)
        return m_recents;
    return rebuildRecents();
}

// Builds the history rows, newest first, with one row per address. Two visits to the same address
// at times 5 and 9 leave only the one from time 9.
void CommandBarIndexTables::indexVisits(const std::unordered_map<platform::Uuid, CommandBarVisit>& visits)
{
    std::vector<const CommandBarVisit*> sorted;
    sorted.reserve(visits.size());
    for (const auto& [id, visit] : visits)
        sorted.push_back(&visit);
    std::stable_sort(sorted.begin(), sorted.end(), [](const CommandBarVisit* first, const CommandBarVisit* second) {
        // The sequence breaks ties between visits with equal times, so the later one still comes
        // first.
        return std::pair(first->time, first->sequence) > std::pair(second->time, second->sequence);
    });
    std::unordered_set<std::string> taken;
    std::unordered_map<platform::Uuid, EntryPointer> entries;
    std::vector<EntryPointer> history;
    for (const auto* visit : sorted) {
        if (!taken.insert(visit->address).second)
            continue;
        CommandBarResult row {CommandBarResult::History {*visit}};
        EntryPointer entry;
        // An unchanged row keeps its existing entry, which saves building it again. The row must
        // be compared before the other branch moves from it.
        if (const auto kept = m_visitEntries.find(visit->id); kept != m_visitEntries.end() && kept->second->row == row)
            entry = kept->second;
        else
            entry = std::make_shared<const Entry>(std::move(row), Group::history, std::vector<std::string> {});
        entries.emplace(visit->id, entry);
        history.push_back(std::move(entry));
    }
    // The new map replaces the old one whole, so entries of visits that are gone, or that lost
    // their address to a newer visit, are not kept for reuse.
    m_history = std::move(history);
    m_visitEntries = std::move(entries);
}

void CommandBarIndexTables::setPlenix(const library::PlenixNavigationItem& item)
{
    std::optional<library::PlenixNavigationItem> previous;
    // The exchange stores the new item and keeps the old one for the comparisons below. For a new
    // plenix `previous` stays empty, which equals no item, so it goes on to be indexed.
    if (const auto found = m_plenixes.find(item.id); found != m_plenixes.end())
        previous = std::exchange(found->second, item);
    else
        m_plenixes.emplace(item.id, item);
    if (previous == item)
        return;
    put(Entry({CommandBarResult::Plenix {item}}, Group::plenixes, {item.name}));
    // Frame entries carry the plenix's name but not its emoji. A new emoji therefore replaces one
    // entry, while a new name also indexes each of its frames again.
    if (previous && previous->name == item.name)
        return;
    if (const auto frames = m_frames.find(item.id); frames != m_frames.end()) {
        for (const auto& [id, frame] : frames->second)
            index(frame, item);
    }
}

void CommandBarIndexTables::setFrame(const CommandBarFrame& frame)
{
    // A frame of an unknown plenix is dropped, not held back, so it has to be sent again once the
    // plenix exists.
    const auto plenix = m_plenixes.find(frame.plenix);
    if (plenix == m_plenixes.end())
        return;
    auto& stored = m_frames[frame.plenix];
    std::optional<CommandBarFrame> previous;
    if (const auto found = stored.find(frame.id); found != stored.end())
        previous = std::exchange(found->second, frame);
    else
        stored.emplace(frame.id, frame);
    // An identical frame stops here, before any search text is folded again.
    if (previous == frame)
        return;
    // Keeps m_openTabOrder with the latest tab at the back. A frame that stays a recent tab keeps
    // its place through an address change; one that stops being a recent tab and later becomes one
    // again rejoins at the back.
    if (!previous) {
        if (frame.isRecentTab())
            m_openTabOrder.push_back(frame.id);
    } else if (previous->address != frame.address || previous->archivedAt != frame.archivedAt) {
        const bool was = previous->isRecentTab();
        const bool is = frame.isRecentTab();
        if (is && !was)
            m_openTabOrder.push_back(frame.id);
        else if (was && !is)
            forgetOpenTab(frame.id);
    }
    index(frame, plenix->second);
}

void CommandBarIndexTables::index(const CommandBarFrame& frame, const library::PlenixNavigationItem& plenix)
{
    // Clears the key of the other state, so a frame that was just archived or reopened is not
    // listed twice.
    erase(frame.archivedAt ? placementKey(frame.id) : archiveKey(frame.id));
    // Archiving outranks the address: an archived frame that has an address still goes to the
    // archives, not to the tabs.
    const Group group = frame.archivedAt ? Group::archives : frame.address ? Group::tabs : Group::frames;
    const std::string owner = plenixDisplayName(plenix.name);
    std::vector<std::string> aliases = frame.aliases;
    // Both the display name and the stored name become aliases, which is why setPlenix() indexes
    // the frames again after a rename.
    aliases.push_back(owner);
    aliases.push_back(plenix.name);
    if (frame.archivedAt) {
        aliases.emplace_back("archived frames");
        aliases.emplace_back("reopen");
    }
    put(Entry({CommandBarResult::Placement {frame, owner}}, group, aliases));
}

// Adds or replaces an entry. A replaced key keeps its order number: with A, B and C at 0, 1 and 2,
// a new A stays at 0, but an A that was erased first comes back at 3. Snapshots that share the old
// entry go on holding it.
void CommandBarIndexTables::put(Entry entry)
{
    ++m_puts;
    // The key is taken first, because the next line moves from the entry.
    auto key = entry.row.id();
    auto pointer = std::make_shared<const Entry>(std::move(entry));
    if (const auto found = m_entries.find(key); found != m_entries.end()) {
        found->second.entry = std::move(pointer);
    } else {
        m_entries.emplace(std::move(key), Placed {m_nextOrder, std::move(pointer)});
        ++m_nextOrder;
    }
    m_orderedPlacements.reset();
}

void CommandBarIndexTables::erase(const CommandBarResult::ID& key)
{
    // A key that is not there changes nothing, so the cached ordering survives.
    if (m_entries.erase(key) != 0)
        m_orderedPlacements.reset();
}

void CommandBarIndexTables::removePlenix(const library::PlenixIdentity& plenix)
{
    m_plenixes.erase(plenix);
    erase(ID {ID::Plenix {plenix}});
    if (const auto frames = m_frames.find(plenix); frames != m_frames.end()) {
        // The frames are moved out before their slot is erased, because the tab order and the
        // entry keys are still worked out from them. Testing against this map clears all of the
        // plenix's tabs in one pass over the order.
        const auto removed = std::move(frames->second);
        m_frames.erase(frames);
        std::erase_if(m_openTabOrder, [&](const library::FrameIdentity& frame) { return removed.contains(frame); });
        for (const auto& [id, frame] : removed)
            erase(frame.archivedAt ? archiveKey(id) : placementKey(id));
    }
    m_orderedPlacements.reset();
}

void CommandBarIndexTables::removeFrame(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix)
{
    if (const auto frames = m_frames.find(plenix); frames != m_frames.end()) {
        if (const auto found = frames->second.find(frame); found != frames->second.end()) {
            // Read before the erase, which invalidates `found`.
            const bool wasRecent = found->second.isRecentTab();
            frames->second.erase(found);
            if (wasRecent)
                forgetOpenTab(frame);
        }
    }
    // The caller does not say whether the frame was archived, so both keys are erased; the one
    // that is absent has no effect.
    erase(placementKey(frame));
    erase(archiveKey(frame));
    m_orderedPlacements.reset();
}

void CommandBarIndexTables::forgetOpenTab(const library::FrameIdentity& frame)
{
    eraseValue(m_openTabOrder, frame);
}

void CommandBarIndexTables::rebuildShortcuts()
{
    // Starts again from the bookmarks, so a flag that was turned off drops its action. The action
    // entries are not owned by these pointers: the empty deleter keeps the last one from freeing
    // them, and they must outlive every snapshot.
    m_shortcuts = m_bookmarks;
    if (m_canChangeTheme)
        m_shortcuts.push_back(std::shared_ptr<const Entry>(&Entry::changeTheme(), [](const Entry*) {}));
    if (m_canSendFeedback)
        m_shortcuts.push_back(std::shared_ptr<const Entry>(&Entry::sendFeedback(), [](const Entry*) {}));
}

// Fills the tab rows from the visited tabs in their given order, then from the other open tabs,
// latest first. With searches present the limit is 3: visited A, B and open order A, C, D, B give
// A, B, D, since B is already taken and D fills the last row.
CommandBarResultList CommandBarIndexTables::rebuildRecents()
{
    const std::size_t limit = m_recentSearches.empty() ? mostTabRows : tabRowsBesideSearches;
    std::vector<CommandBarResult> tabs;
    for (const auto& frame : m_recentTabs) {
        if (tabs.size() >= limit)
            break;
        // An archived or removed frame has no entry under this key and is passed over. Its
        // identity stays in m_recentTabs, so the tab shows again once it is indexed.
        const auto found = m_entries.find(placementKey(frame));
        if (found == m_entries.end())
            continue;
        const auto* placement = std::get_if<CommandBarResult::Placement>(&found->second.entry->row.value);
        if (placement && placement->frame.isRecentTab())
            tabs.push_back(found->second.entry->row);
    }
    if (tabs.size() < limit) {
        std::unordered_set<ID> taken;
        for (const auto& row : tabs)
            taken.insert(row.id());
        // Read from the back, where setFrame() puts the latest tab. The set of taken keys skips
        // tabs the first loop has already listed.
        for (auto frame = m_openTabOrder.rbegin(); frame != m_openTabOrder.rend() && tabs.size() < limit; ++frame) {
            auto key = placementKey(*frame);
            if (!taken.insert(key).second)
                continue;
            if (const auto found = m_entries.find(key); found != m_entries.end())
                tabs.push_back(found->second.entry->row);
        }
    }
    m_recents = CommandBarResultList(CommandBarResultList::Layout::recents(),
        {{"Recently visited tabs", std::move(tabs)}, {"Recent searches", m_recentSearches}}, std::nullopt);
    return m_recents;
}

CommandBarCatalog CommandBarIndexTables::catalog()
{
    // The entries sit in a hash map with no order of its own, so they are sorted by order number.
    // The result is kept until an entry changes, and repeated snapshots in between copy only
    // pointers.
    if (!m_orderedPlacements) {
        std::vector<const Placed*> placed;
        placed.reserve(m_entries.size());
        for (const auto& [key, value] : m_entries)
            placed.push_back(&value);
        std::stable_sort(placed.begin(), placed.end(),
            [](const Placed* first, const Placed* second) { return first->order < second->order; });
        std::vector<EntryPointer> ordered;
        ordered.reserve(placed.size());
        for (const auto* value : placed)
            ordered.push_back(value->entry);
        m_orderedPlacements = std::move(ordered);
    }
    // The snapshot shares the entries; nothing later changes one, it is replaced instead.
    using List = CommandBarCatalog::EntryList;
    return CommandBarCatalog(List(*m_orderedPlacements), List(m_shortcuts), List(m_history), m_recents, false);
}

CommandBarIndexTables::EntryPointer CommandBarIndexTables::entry(const CommandBarResult::ID& key) const
{
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? nullptr : found->second.entry;
}

std::optional<std::int64_t> CommandBarIndexTables::order(const CommandBarResult::ID& key) const
{
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? std::nullopt : std::optional(found->second.order);
}

CommandBarLiveIndex::CommandBarLiveIndex(platform::Executor& replyOn, EmojiLookup emoji)
    : m_replyOn(replyOn)
    , m_actor(queueLabel, std::make_unique<CommandBarIndexTables>(std::move(emoji)))
{
}

void CommandBarLiveIndex::install(std::vector<library::PlenixRecord> plenixes,
    std::vector<library::SavedFrameMetadata> frames, Recents reply)
{
    // The vectors are moved into the closure, since the work runs later on the queue, after this
    // call has returned.
    m_actor.async([plenixes = std::move(plenixes), frames = std::move(frames)](
                      CommandBarIndexTables& tables) { return tables.install(plenixes, frames); },
        m_replyOn, std::move(reply));
}

void CommandBarLiveIndex::apply(CommandBarChanges changes, Recents reply)
{
    m_actor.async([changes = std::move(changes)](CommandBarIndexTables& tables) { return tables.apply(changes); },
        m_replyOn, std::move(reply));
}

void CommandBarLiveIndex::catalog(std::function<void(CommandBarCatalog)> reply)
{
    // The queue is serial, so a snapshot asked for after an apply() contains that batch.
    m_actor.async([](CommandBarIndexTables& tables) { return tables.catalog(); }, m_replyOn, std::move(reply));
}

} // namespace plenix::commandbar
