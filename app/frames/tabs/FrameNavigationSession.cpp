/*
 * Keeps a draft and an archive for each plenix and moves tabs between them. Archiving a saved tab
 * asks the library first; its completion runs finishArchive(), which takes the tab off the draft,
 * files the record and registers an undo step. That step calls restore(), which reverses the move
 * and registers archive() as the redo. Reopening takes the same record back without the undo
 * manager and withdraws the tab's steps. Library calls may change the session, so drafts and
 * records are looked up again after them.
 */
#include "app/frames/tabs/FrameNavigationSession.h"

#include "app/library/session/PlenixLibrarySession.h"

#include <algorithm>
#include <ranges>

namespace plenix::frames {

// Where the undo steps of one archived tab are registered, so that one removal withdraws them.
struct FrameNavigationSession::UndoTarget {
    // The address of this object is the key under which steps are registered and removed, so it
    // has to stay the same for as long as steps exist.
    Identity<PlenixTag> plenix;
    // Points weakly at the cell holding the session's address, so a step kept by the undo manager
    // neither extends the session's life nor reaches it afterwards.
    std::weak_ptr<FrameNavigationSession*> session;
    std::weak_ptr<platform::UndoManager> manager;

    // Null once the session is destroyed; the undo handlers then do nothing.
    FrameNavigationSession* live() const
    {
        const auto alive = session.lock();
        return alive ? *alive : nullptr;
    }
};

FrameNavigationSession::FrameNavigationSession()
    : m_alive(std::make_shared<FrameNavigationSession*>(this))
{
}

// Steps left behind could only offer an undo that does nothing.
FrameNavigationSession::~FrameNavigationSession()
{
    stop();
}

void FrameNavigationSession::setLibrary(std::weak_ptr<library::PlenixLibrarySession> library)
{
    // The session's actions are held here, or nothing would hold them.
    const auto session = library.lock();
    m_sessionActions = session ? session->savedTabActions() : nullptr;
    // All later calls go through this weak pointer. If the library session has expired it is
    // empty, and saved tabs can then be neither archived nor reopened.
    m_library = m_sessionActions;
}

std::vector<FrameNavigationFixture> FrameNavigationSession::entries(const Identity<PlenixTag>& plenix,
    FrameNavigationFixtureSet fixtures) const
{
    // An observing read, so a caller showing the test set is told when a draft appears. A draft
    // wins even when its list is empty.
    const auto& drafts = m_drafts.get();
    if (const auto found = drafts.find(plenix); found != drafts.end())
        return found->second->entries();
    if (m_fixturePlenixes.get().contains(plenix)) {
        const auto set = library::entries(fixtures, plenix);
        return {set.begin(), set.end()};
    }
    return {};
}

void FrameNavigationSession::storeDraft(const Identity<PlenixTag>& plenix, std::shared_ptr<FrameNavigationDraft> draft)
{
    // The first draft stays: replacing it would lose its order numbers and selection.
    if (!draft || m_drafts.peek().contains(plenix))
        return;
    m_drafts.mutate([&](Drafts& drafts) { drafts.emplace(plenix, std::move(draft)); });
}

// The pointer is borrowed from the map and holds only until the plenix is dropped, as retain()
// does. It reads unobserved, so looking up a draft makes no one depend on the map.
FrameNavigationDraft* FrameNavigationSession::existingDraft(const Identity<PlenixTag>& plenix) const
{
    const auto& drafts = m_drafts.peek();
    const auto found = drafts.find(plenix);
    return found == drafts.end() ? nullptr : found->second.get();
}

FrameNavigationDraft& FrameNavigationSession::draft(const Identity<PlenixTag>& plenix,
    std::vector<FrameNavigationFixture> entries)
{
    // The given entries count only for a plenix without a draft; otherwise they are ignored.
    if (auto* held = existingDraft(plenix))
        return *held;
    auto made = std::make_shared<FrameNavigationDraft>(std::move(entries));
    // Taken before the pointer is moved into the map. The draft itself stays where it is on the
    // heap, so the reference remains good.
    auto& result = *made;
    m_drafts.mutate([&](Drafts& drafts) { drafts.emplace(plenix, std::move(made)); });
    return result;
}

FrameNavigationDraft& FrameNavigationSession::draft(const Identity<PlenixTag>& plenix,
    FrameNavigationFixtureSet fixtures)
{
    if (auto* held = existingDraft(plenix))
        return *held;
    // No draft exists at this point, so entries() yields the test set or an empty list.
    return draft(plenix, entries(plenix, fixtures));
}

void FrameNavigationSession::install(const std::vector<FrameRecord>& records, const Identity<PlenixTag>& plenix,
    FrameNavigationFixtureSet fixtures)
{
    auto& target = draft(plenix, fixtures);
    // Test entries stay, ahead of the saved tabs.
    auto listed = target.entries();
    // Entries with a saved id are rebuilt from the records, so a second install does not list them
    // twice.
    std::erase_if(listed, [](const FrameNavigationFixture& entry) { return entry.savedID.has_value(); });
    for (const auto& record : records) {
        FrameNavigationFixture entry(record);
        // Archived records get a number too. In a fresh draft, records A, B (archived) and C get
        // 0, 1 and 2, so B later returns between A and C.
        target.reserveOrder(entry.id);
        if (!record.archivedAt)
            listed.push_back(std::move(entry));
    }
    target.setEntries(std::move(listed));
    // A stored selection whose tab is gone is cleared, which lets the first entry take effect.
    if (const auto& stored = target.selectedID();
        stored && std::ranges::find(target.entries(), *stored, &FrameNavigationFixture::id) == target.entries().end())
        target.setSelection(std::nullopt);

    std::vector<const FrameRecord*> archivedRecords;
    for (const auto& record : records)
        if (record.archivedAt)
            archivedRecords.push_back(&record);
    if (archivedRecords.empty())
        return;
    // Oldest first, because reopening takes the last id in the archive's order. Records with equal
    // times keep their given sequence.
    std::ranges::stable_sort(archivedRecords, {}, [](const FrameRecord* record) { return *record->archivedAt; });
    m_archives.mutate([&](Archives& archives) {
        auto& archive = archives[plenix];
        for (const auto* record : archivedRecords) {
            FrameNavigationFixture entry(*record);
            auto id = entry.id;
            // The tab is recorded as its own selection, so putting it back selects it. The id is
            // copied out earlier because the entry is moved here.
            archive.insert({std::move(entry), std::move(id)});
        }
    });
}

void FrameNavigationSession::append(const FrameRecord& record, bool select, FrameNavigationFixtureSet fixtures)
{
    FrameNavigationFixture entry(record);
    // Copied now, since the entry is moved into the draft before the selection is set.
    auto id = entry.id;
    auto& target = draft(record.plenix, fixtures);
    target.append(std::move(entry));
    if (select)
        target.setSelection(std::move(id));
}

std::size_t FrameNavigationSession::entryCount(const Identity<PlenixTag>& plenix, FrameNavigationFixtureSet fixtures)
{
    return entries(plenix, fixtures).size();
}

void FrameNavigationSession::update(const FrameRecord& record)
{
    FrameNavigationFixture entry(record);
    auto* target = existingDraft(record.plenix);
    if (!target)
        return;
    const auto& list = target->entries();
    const auto found = std::ranges::find(list, entry.id, &FrameNavigationFixture::id);
    // An equal entry is skipped, so observers of the list aren't told of a change that isn't one.
    if (found == list.end() || *found == entry)
        return;
    auto changed = list;
    changed[static_cast<std::size_t>(found - list.begin())] = std::move(entry);
    target->setEntries(std::move(changed));
}

void FrameNavigationSession::remove(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix)
{
    auto* target = existingDraft(plenix);
    if (!target)
        return;
    const auto id = ID::of(frame);
    // Used for its side effects, taking the tab off and moving the selection to a neighbour. The
    // returned record is dropped and does not go into the archives.
    target->archive(id);
    // Has to follow the removal. Without a number, the same id appended later is placed at the end
    // and numbered afresh.
    target->dropOrder(id);
}

void FrameNavigationSession::selectTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix)
{
    if (auto* target = existingDraft(plenix))
        target->setSelection(ID::of(frame));
}

std::optional<Identity<FrameTag>> FrameNavigationSession::selectedFrame(const Identity<PlenixTag>& plenix)
{
    const auto* target = existingDraft(plenix);
    if (!target)
        return std::nullopt;
    const auto selection = target->effectiveSelection();
    if (!selection)
        return std::nullopt;
    const auto& list = target->entries();
    const auto found = std::ranges::find(list, *selection, &FrameNavigationFixture::id);
    // Empty as well for a selected test entry, which has no saved id.
    return found == list.end() ? std::nullopt : found->savedID;
}

void FrameNavigationSession::withdraw(const UndoTarget& target)
{
    // If the manager is already gone, there is nothing left to remove.
    if (const auto manager = target.manager.lock())
        manager->removeAllActions(&target);
}

void FrameNavigationSession::retain(const std::set<Identity<PlenixTag>>& plenixes)
{
    std::set<Identity<PlenixTag>> kept;
    // Both sets are sorted, as the intersection requires. The fixture set can only shrink here.
    std::ranges::set_intersection(m_fixturePlenixes.peek(), plenixes, std::inserter(kept, kept.end()));
    m_fixturePlenixes.set(std::move(kept));
    for (auto plenix = m_undoTargets.begin(); plenix != m_undoTargets.end();) {
        if (plenixes.contains(plenix->first)) {
            ++plenix;
            continue;
        }
        // The steps are withdrawn while the map still holds their targets, since the target's
        // address is the key for the removal.
        for (const auto& [id, target] : plenix->second)
            withdraw(*target);
        plenix = m_undoTargets.erase(plenix);
    }
    m_drafts.mutate([&](Drafts& drafts) {
        std::erase_if(drafts, [&](const auto& item) { return !plenixes.contains(item.first); });
    });
    m_archives.mutate([&](Archives& archives) {
        std::erase_if(archives, [&](const auto& item) { return !plenixes.contains(item.first); });
    });
}

void FrameNavigationSession::stop()
{
    // Withdrawing comes before the clear for the same reason as in retain(). A second call finds
    // the map empty and does nothing.
    for (const auto& [plenix, targets] : m_undoTargets)
        for (const auto& [id, target] : targets)
            withdraw(*target);
    m_undoTargets.clear();
}

void FrameNavigationSession::seedFixturePlenixes(std::set<Identity<PlenixTag>> plenixes)
{
    // A flag rather than a test for an empty set: after retain() has emptied the set, a later call
    // still doesn't fill it again.
    if (m_didSeedFixtures)
        return;
    m_didSeedFixtures = true;
    m_fixturePlenixes.set(std::move(plenixes));
}

void FrameNavigationSession::revealSelection(const Identity<PlenixTag>& plenix, bool reducedMotion)
{
    const auto* target = existingDraft(plenix);
    // Goes by the stored selection, not the effective one: with nothing stored, the first entry is
    // not revealed.
    if (!target || !target->selectedID())
        return;
    const auto& list = target->entries();
    const auto found = std::ranges::find(list, *target->selectedID(), &FrameNavigationFixture::id);
    if (found == list.end() || !found->savedID)
        return;
    if (const auto library = m_library.lock())
        library->revealTab(*found->savedID, plenix, reducedMotion);
}

// The result points into the archives and is good only until they next change. Callers copy what
// they need before taking the record out.
const FrameNavigationDraft::Archived* FrameNavigationSession::archived(const Identity<PlenixTag>& plenix,
    const ID& id) const
{
    const auto& archives = m_archives.peek();
    const auto archive = archives.find(plenix);
    if (archive == archives.end())
        return nullptr;
    const auto record = archive->second.records.find(id);
    return record == archive->second.records.end() ? nullptr : &record->second;
}

std::optional<FrameNavigationDraft::Archived> FrameNavigationSession::takeArchived(const Identity<PlenixTag>& plenix,
    const ID& id)
{
    // Checked first, so that a miss neither notifies observers nor creates an empty archive
    // through the map's index operator.
    if (!archived(plenix, id))
        return std::nullopt;
    std::optional<FrameNavigationDraft::Archived> taken;
    m_archives.mutate([&](Archives& archives) { taken = archives[plenix].take(id); });
    return taken;
}

bool FrameNavigationSession::canReopen(const Identity<PlenixTag>& plenix) const
{
    // Observed, so a control that depends on this is told when the archives change.
    const auto& archives = m_archives.get();
    const auto found = archives.find(plenix);
    return found != archives.end() && !found->second.order.empty();
}

std::optional<FrameNavigationFixture> FrameNavigationSession::reopen(const Identity<PlenixTag>& plenix,
    bool revealOnPlenix)
{
    const auto& archives = m_archives.peek();
    const auto archive = archives.find(plenix);
    if (archive == archives.end() || archive->second.order.empty())
        return std::nullopt;
    const auto candidate = archive->second.order.back();
    const auto* record = archived(plenix, candidate);
    if (!record)
        return std::nullopt;
    // Copied before the call below, which takes the record out of the archive.
    auto entry = record->entry;
    if (!reopen(candidate, plenix, false, true, revealOnPlenix))
        return std::nullopt;
    return entry;
}

bool FrameNavigationSession::reopen(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
    bool switchingPlenix, bool reducedMotion, bool revealOnPlenix)
{
    return reopen(ID::of(frame), plenix, switchingPlenix, reducedMotion, revealOnPlenix);
}

bool FrameNavigationSession::reopen(const ID& id, const Identity<PlenixTag>& plenix, bool switchingPlenix,
    bool reducedMotion, bool revealOnPlenix)
{
    auto* target = existingDraft(plenix);
    if (!target)
        return false;
    const auto* record = archived(plenix, id);
    if (!record)
        return false;
    // The library goes first. If it is absent or refuses, the tab stays in the archive and nothing
    // else has changed. Test entries skip this step.
    if (const auto saved = record->entry.savedID) {
        const auto library = m_library.lock();
        if (!library || !library->restoreTab(*saved, plenix, switchingPlenix))
            return false;
    }
    // The library may have changed the session's state; look everything up again.
    target = existingDraft(plenix);
    auto taken = takeArchived(plenix, id);
    if (!taken || !target)
        return false;
    if (auto targets = m_undoTargets.find(plenix); targets != m_undoTargets.end()) {
        if (const auto found = targets->second.find(id); found != targets->second.end()) {
            // This copy keeps the target alive once it is erased from the map, so its address is
            // still valid for the withdrawal.
            const auto undo = found->second;
            targets->second.erase(found);
            withdraw(*undo);
        }
    }
    // The draft's restore() changes the selection itself, so the stored value is noted beforehand
    // and put back when the tab isn't to be revealed. It may be empty, which returns to the first
    // entry.
    const auto noted = target->selectedID();
    target->restore(*taken);
    target->setSelection(revealOnPlenix ? std::optional<ID>(id) : noted);
    if (revealOnPlenix)
        revealSelection(plenix, reducedMotion);
    return true;
}

void FrameNavigationSession::archive(const ID& id, const Identity<PlenixTag>& plenix,
    const std::vector<FrameNavigationFixture>& fixtures, std::weak_ptr<platform::UndoManager> undoManager,
    bool revealNeighbor)
{
    const auto& target = draft(plenix, fixtures);
    const auto& list = target.entries();
    const auto found = std::ranges::find(list, id, &FrameNavigationFixture::id);
    // A test entry is finished at once. So is an unlisted id, for which finishArchive() finds no
    // record and returns.
    if (found == list.end() || !found->savedID) {
        finishArchive(id, plenix, std::move(undoManager), revealNeighbor);
        return;
    }
    const auto library = m_library.lock();
    if (!library)
        return;
    // The completion may come after the session is gone, so it holds the liveness cell weakly and
    // its own copies of the id, plenix and manager.
    library->archiveTab(*found->savedID, plenix,
        [alive = std::weak_ptr<FrameNavigationSession*>(m_alive), id, plenix, undoManager, revealNeighbor] {
        if (const auto session = alive.lock())
            (*session)->finishArchive(id, plenix, undoManager, revealNeighbor);
    });
}

void FrameNavigationSession::finishArchive(const ID& id, const Identity<PlenixTag>& plenix,
    std::weak_ptr<platform::UndoManager> undoManager, bool revealNeighbor)
{
    // The draft may have been dropped before the library's completion arrived.
    auto* target = existingDraft(plenix);
    if (!target)
        return;
    // A second completion for the same tab finds it unlisted and stops here, so no second record
    // or undo step is made.
    auto record = target->archive(id);
    if (!record)
        return;
    // Read before the record is moved into the archive below.
    const bool wasSelected = record->selection == id;
    const bool saved = record->entry.savedID.has_value();
    m_archives.mutate([&](Archives& archives) { archives[plenix].insert(std::move(*record)); });
    if (revealNeighbor && saved && wasSelected)
        revealSelection(plenix, true);
    const auto undo = undoTarget(id, plenix, undoManager);
    // Without a manager the archive still stands; it just can't be undone.
    const auto manager = undoManager.lock();
    if (!manager)
        return;
    // The handler shares ownership of the target, so the key outlives its place in the session's
    // map while the step exists.
    manager->registerUndo(undo.get(), [undo, id] {
        if (auto* session = undo->live())
            session->restore(id, undo->plenix, undo->manager);
    });
    manager->setActionName(archiveTabActionName);
}

void FrameNavigationSession::restore(const ID& id, const Identity<PlenixTag>& plenix,
    std::weak_ptr<platform::UndoManager> undoManager)
{
    if (!existingDraft(plenix))
        return;
    const auto* record = archived(plenix, id);
    if (!record)
        return;
    // Copied because the library call may change the archives and invalidate the record pointer.
    const auto saved = record->entry.savedID;
    if (saved) {
        const auto library = m_library.lock();
        if (!library || !library->restoreTab(*saved, plenix, false))
            return;
    }
    auto* target = existingDraft(plenix);
    auto taken = takeArchived(plenix, id);
    if (!taken || !target)
        return;
    // Unlike reopen(), this keeps the draft's choice: the selection from before the archive if
    // that tab is still listed, else the restored tab.
    target->restore(*taken);
    if (saved)
        revealSelection(plenix, true);
    const auto undo = undoTarget(id, plenix, undoManager);
    const auto manager = undoManager.lock();
    if (!manager)
        return;
    // Registered while undoing, this is the redo step.
    manager->registerUndo(undo.get(), [undo, id] {
        if (auto* session = undo->live())
            session->archive(id, undo->plenix, {}, undo->manager, true);
    });
    manager->setActionName(archiveTabActionName);
}

std::shared_ptr<FrameNavigationSession::UndoTarget> FrameNavigationSession::undoTarget(const ID& id,
    const Identity<PlenixTag>& plenix, std::weak_ptr<platform::UndoManager> manager)
{
    // One target per plenix and tab, reused by each undo and redo step, so a single removal under
    // its address covers them all. The manager is replaced by the latest one given.
    auto& targets = m_undoTargets[plenix];
    auto& slot = targets[id];
    if (!slot)
        slot = std::make_shared<UndoTarget>(UndoTarget {plenix, m_alive, {}});
    slot->manager = std::move(manager);
    return slot;
}

} // namespace plenix::frames
