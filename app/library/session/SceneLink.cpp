// The session's side of the plenix deletion: its admission and the removal of the deleted
// plenix from the session's state.

#include "app/library/session/SceneLink.h"

#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

namespace plenix::library {

namespace {

themes::StoredThemePreference missingTheme()
{
    return themes::StoredThemePreference {themes::StoredThemePreference::Missing {}};
}

} // namespace

bool PlenixLibrarySession::SceneLink::ownedElsewhere(const Identity<PlenixTag>& plenix) const
{
    return m_session.m_windows && m_session.m_windows->otherOwner(plenix, m_session);
}

void PlenixLibrarySession::SceneLink::collectAndSave()
{
    m_session.collectGeometry();
    m_session.save();
}

bool PlenixLibrarySession::SceneLink::drained() const
{
    return m_session.m_saveQueue.pending().empty() && !m_session.m_saveQueue.sourceChangesPending();
}

std::vector<FrameTarget> PlenixLibrarySession::SceneLink::framesOn(std::uint64_t handle) const
{
    std::vector<FrameTarget> targets;
    for (const auto& [target, record] : m_session.frames().records()) {
        if (target.plenix == handle)
            targets.push_back(target);
    }
    return targets;
}

void PlenixLibrarySession::SceneLink::removeDeleted(const DeletedPlenix& deletion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& session = m_session;
    const auto& remaining = deletion.remaining;
    const auto handle = deletion.remainingHandle;
    if (deletion.fresh) {
        session.claimIfUnowned(remaining.id);
        session.m_handles.bind(remaining.id, handle);
        session.m_resident.insert(remaining.id);
        session.m_storedThemes.insert_or_assign(remaining.id, missingTheme());
        if (session.m_tabs)
            session.m_tabs->install({}, remaining.id, session.m_tabFixtures);
    }
    session.updateCatalog(remaining);
    session.selected.set(remaining.id);
    const auto theme = session.m_storedThemes.find(remaining.id);
    session.selectedTheme.set(theme != session.m_storedThemes.end() ? theme->second : missingTheme());
    session.activeMedia.set(std::nullopt);
    session.failedLink.set(std::nullopt);
    session.m_bridge->switchPlenix(handle);
    if (session.m_callbacks.switched)
        session.m_callbacks.switched(handle);
    const auto count = session.m_bridge->savedFrameCount(handle);
    if (count != session.frameCount.peek())
        session.frameCount.set(count);

    if (session.m_frameWork) {
        for (const auto& target : deletion.targets)
            session.m_frameWork->forget(target);
        session.m_frameWork->forgetArtwork(deletion.id);
    }
    session.forgetSceneFrames(deletion.doomed);

    session.publishPlenix(remaining);
    session.removeFromCatalog(deletion.id);
    if (session.m_windows) {
        session.m_windows->peers(session, [&](PlenixLibrarySession& peer) { peer.removeFromCatalog(deletion.id); });
        session.m_windows->release(deletion.id, session);
    }
    session.m_resident.erase(deletion.id);
    session.m_storedThemes.erase(deletion.id);
    session.m_handles.unbind(deletion.id);
    session.m_bridge->discardPlenix(deletion.doomed);
    if (session.m_callbacks.evicted)
        session.m_callbacks.evicted(deletion.doomed);
    session.operationError.set(std::nullopt);
}

bool PlenixLibrarySession::canDeletePlenix() const
{
    return canSelectPlenix() && !persistenceError.get().has_value() && plenixes().get().size() >= 2
        && selected.get().has_value();
}

void PlenixLibrarySession::finishDeletionLanding(const std::optional<Identity<PlenixTag>>& plenix)
{
    if (deletionLanding.peek() == plenix)
        deletionLanding.set(std::nullopt);
}

void PlenixLibrarySession::deletePlenix(const Identity<PlenixTag>& plenix,
    std::function<void(const std::function<void()>&)> publish, std::function<void(Outcome)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto handle = m_handles.handle(plenix);
    if (!canDeletePlenix() || selected.peek() != plenix || !catalogIndex(plenix) || !handle || !m_store
        || !m_saveQueue.store()) {
        completion(failure(LibraryFailure {LibraryRefusal::deletionRefused}));
        return;
    }
    cancelTabActivation(std::nullopt, false);
    m_deletion->start(plenix, *handle, std::move(publish), std::move(completion));
}

} // namespace plenix::library
