// The session's side of the scene opening, the plenix creation and the plenix deletion: the
// reads, the state they fill, the deletion's admission and the removal of the deleted plenix.

#include "app/library/session/SceneLink.h"

#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

namespace plenix::library {

// Without a window registry no other session can own the plenix, so the answer is false.
bool PlenixLibrarySession::SceneLink::ownedElsewhere(const Identity<PlenixTag>& plenix) const
{
    return m_session.m_windows && m_session.m_windows->otherOwner(plenix, m_session);
}

// Collects first, so that geometry changed just now can go out with this save.
void PlenixLibrarySession::SceneLink::collectAndSave()
{
    m_session.collectGeometry();
    m_session.save();
}

// Both tests are needed: the queue may be empty while the bridge still holds geometry to collect.
// Changes the queue has set aside are in another map and do not hold this back.
bool PlenixLibrarySession::SceneLink::drained() const
{
    return m_session.m_saveQueue.pending().empty() && !m_session.m_saveQueue.sourceChangesPending();
}

// Returns copies found by a scan of the records, so the caller may forget frames while walking the
// list.
std::vector<FrameTarget> PlenixLibrarySession::SceneLink::framesOn(std::uint64_t handle) const
{
    std::vector<FrameTarget> targets;
    for (const auto& [target, record] : m_session.frames().records()) {
        if (target.plenix == handle)
            targets.push_back(target);
    }
    return targets;
}

// Puts the remaining plenix in place before taking the deleted one apart, so the selection and the
// bridge have moved on by the time the doomed scene is discarded. The doomed handle comes with the
// deletion, which is why it can still be used after its binding is gone.
void PlenixLibrarySession::SceneLink::removeDeleted(const DeletedPlenix& deletion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& session = m_session;
    const auto& remaining = deletion.remaining;
    const auto handle = deletion.remainingHandle;
    // A fresh plenix has no handle, residency, theme or tabs in this session yet. They are set up
    // first because the selection steps below use them; selectedTheme, for one, is read from the
    // theme kept here.
    if (deletion.fresh) {
        session.claimIfUnowned(remaining.id);
        session.m_handles.bind(remaining.id, handle);
        session.m_resident.admit(remaining.id);
        session.m_storedThemes.keep(remaining.id, StoredThemes::missing());
        if (session.m_tabs)
            session.m_tabs->install({}, remaining.id, session.m_tabFixtures);
    }
    session.updateCatalog(remaining);
    session.selected.set(remaining.id);
    session.selectedTheme.set(session.m_storedThemes.themeOf(remaining.id));
    clearFocus();
    session.m_bridge->switchPlenix(handle);
    switched(handle);
    showFrameCount(session.m_bridge->savedFrameCount(handle));

    if (session.m_frameWork) {
        // Pending work is dropped while the doomed scene still exists, by frame and then for the
        // plenix's artwork.
        for (const auto& target : deletion.targets)
            session.m_frameWork->forget(target);
        session.m_frameWork->forgetArtwork(deletion.id);
    }
    session.forgetSceneFrames(deletion.doomed);

    session.publishPlenix(remaining);
    session.removeFromCatalog(deletion.id);
    if (session.m_windows) {
        // The other windows list the plenix as well, so each peer drops it before this session
        // gives up its claim.
        session.m_windows->peers(session, [&](PlenixLibrarySession& peer) { peer.removeFromCatalog(deletion.id); });
        session.m_windows->release(deletion.id, session);
    }
    session.m_resident.release(deletion.id);
    session.m_storedThemes.forget(deletion.id);
    session.m_handles.unbind(deletion.id);
    session.m_bridge->discardPlenix(deletion.doomed);
    // Told after the discard, so a listener can use the handle only as a key to clean up its own
    // state.
    evicted(deletion.doomed);
    session.operationError.set(std::nullopt);
}

// The gate for the reads below, which use m_store and m_main without testing them. The plenix must
// also be in the catalogue and not be owned by another window.
bool PlenixLibrarySession::SceneLink::mayOpen(const Identity<PlenixTag>& plenix) const
{
    auto& session = m_session;
    return !(session.retired.get() || !session.m_store || !session.m_main || !session.catalogIndex(plenix)
        || ownedElsewhere(plenix));
}

// The registry is handed a shared pointer, so the session must already be owned by one. Without a
// registry this and release do nothing.
void PlenixLibrarySession::SceneLink::claim(const Identity<PlenixTag>& plenix)
{
    if (m_session.m_windows)
        m_session.m_windows->claim(plenix, m_session.shared_from_this());
}

void PlenixLibrarySession::SceneLink::release(const Identity<PlenixTag>& plenix)
{
    if (m_session.m_windows)
        m_session.m_windows->release(plenix, m_session);
}

std::optional<CameraRecord> PlenixLibrarySession::SceneLink::camera(const Identity<PlenixTag>& plenix) const
{
    const auto index = m_session.catalogIndex(plenix);
    if (!index)
        return std::nullopt;
    return m_session.plenixes().peek()[*index].camera;
}

// The identity is captured by value because the query runs later on the store's actor; the answer
// comes back through m_main. Needs a store, as mayOpen checks.
void PlenixLibrarySession::SceneLink::readFrameCount(const Identity<PlenixTag>& plenix, Read<std::int64_t> done)
{
    m_session.m_store->async([plenix](LibraryStore& library) { return library.frameCount(plenix); }, *m_session.m_main,
        std::move(done));
}

void PlenixLibrarySession::SceneLink::readFrames(const Identity<PlenixTag>& plenix,
    Read<TolerantRecords<FrameRecord>> done)
{
    m_session.m_store->async([plenix](LibraryStore& library) { return library.framesForOpening(plenix); },
        *m_session.m_main, std::move(done));
}

// The identity is turned into text up front, since the history query takes the frame as a text
// parameter.
void PlenixLibrarySession::SceneLink::readHistory(const Identity<FrameTag>& frame, Read<std::vector<HistoryEntry>> done)
{
    m_session.m_store
        ->async([frame = frame.text()](
                    LibraryStore& library) { return library.records<HistoryEntry>(LibraryStore::historyQuery, frame); },
            *m_session.m_main, std::move(done));
}

void PlenixLibrarySession::SceneLink::readConnectors(const Identity<PlenixTag>& plenix,
    Read<std::vector<FrameConnector>> done)
{
    m_session.m_store->async([plenix](LibraryStore& library) { return library.connectors(plenix); }, *m_session.m_main,
        std::move(done));
}

void PlenixLibrarySession::SceneLink::readTheme(const Identity<PlenixTag>& plenix,
    Read<themes::StoredThemePreference> done)
{
    m_session.m_store->async([plenix](LibraryStore& library) { return library.theme(plenix); }, *m_session.m_main,
        std::move(done));
}

// An empty list still goes to the tabs, so a plenix without frames is installed too.
void PlenixLibrarySession::SceneLink::installFrames(const std::vector<FrameRecord>& frames,
    const Identity<PlenixTag>& plenix)
{
    if (m_session.m_tabs)
        m_session.m_tabs->install(frames, plenix, m_session.m_tabFixtures);
    m_session.prepareFavicons(frames);
}

// Leaves the handle binding, the residency, the theme and the claim alone; they have calls of
// their own.
void PlenixLibrarySession::SceneLink::discardScene(std::uint64_t handle)
{
    m_session.forgetSceneFrames(handle);
    m_session.m_bridge->discardPlenix(handle);
    if (m_session.m_callbacks.evicted)
        m_session.m_callbacks.evicted(handle);
}

// Returns a copy, so the caller can keep the theme after forgetTheme. None means that no theme is
// held here, which differs from holding StoredThemes::missing().
std::optional<themes::StoredThemePreference> PlenixLibrarySession::SceneLink::storedTheme(
    const Identity<PlenixTag>& plenix) const
{
    const auto* stored = m_session.m_storedThemes.find(plenix);
    if (!stored)
        return std::nullopt;
    return *stored;
}

// Unlike queue, this puts no change in the save queue itself; it spreads the record and refreshes
// the command search.
void PlenixLibrarySession::SceneLink::share(const PlenixRecord& record)
{
    m_session.publishPlenix(record);
    m_session.m_commandSearch->update(record);
}

// Uses the record's own key, so repeated changes to one plenix merge into a single pending write.
void PlenixLibrarySession::SceneLink::queue(const PlenixRecord& record)
{
    m_session.enqueue(LibraryChange::plenix(record), m_session.recordKey(record.id.rawValue));
    m_session.m_commandSearch->update(record);
}

// Needs two plenixes, so that one is left to land on: a catalogue of 1 refuses, one of 2 allows
// it. A persistence error refuses as well, because it halts saving.
bool PlenixLibrarySession::canDeletePlenix() const
{
    return canSelectPlenix() && !persistenceError.get().has_value() && plenixes().get().size() >= 2
        && selected.get().has_value();
}

void PlenixLibrarySession::finishDeletionLanding(const std::optional<Identity<PlenixTag>>& plenix)
{
    // Clears the landing only if it is still the one named: a late call for A leaves a landing on
    // B in place.
    if (deletionLanding.peek() == plenix)
        deletionLanding.set(std::nullopt);
}

void PlenixLibrarySession::deletePlenix(const Identity<PlenixTag>& plenix,
    std::function<void(const std::function<void()>&)> publish, std::function<void(Outcome)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto handle = m_handles.handle(plenix);
    // Only the selected plenix can be deleted. A refusal is reported through the completion before
    // this returns, and nothing has been cancelled or changed by then.
    if (!canDeletePlenix() || selected.peek() != plenix || !catalogIndex(plenix) || !handle || !m_store
        || !m_saveQueue.store()) {
        completion(failure(LibraryFailure {LibraryRefusal::deletionRefused}));
        return;
    }
    cancelTabActivation(std::nullopt, false);
    m_deletion->start(plenix, *handle, std::move(publish), std::move(completion));
}

} // namespace plenix::library
