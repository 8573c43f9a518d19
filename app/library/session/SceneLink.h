/*
 * Lets the deletion, opening and creation components work on one session through their host
 * interfaces, without knowing the session class. Calls that amount to one or two steps on a
 * session member are forwarded here, and the longer ones are written out in SceneLink.cpp. The
 * link keeps no state besides the session reference, so what one component changes is what the
 * others see next. Replies that may arrive late are guarded by the weak pointer from lifetime.
 */
#pragma once

// The scene components' view of their session: what the scene opening, the plenix creation
// and the plenix deletion reach through their hosts. Only the session's own files include it.

#include "app/library/session/PlenixCreationSession.h"
#include "app/library/session/PlenixDeletion.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/SceneOpening.h"

namespace plenix::library {

// Nested in the session, so it can reach the private members. A function that more than one host
// interface declares is answered by a single override, so a change to it affects each component
// that calls it.
class PlenixLibrarySession::SceneLink final : public PlenixDeletionHost,
                                              public SceneOpeningHost,
                                              public PlenixCreationHost {
public:
    // Binds the session without owning it; the session must outlive the link.
    explicit SceneLink(PlenixLibrarySession& session)
        : m_session(session)
    {
    }

    // Expires with the session, so a late callback can check it before touching the link. It is
    // empty unless a shared pointer owns the session.
    std::weak_ptr<void> lifetime() override { return m_session.weak_from_this(); }
    bool retired() const override { return m_session.retired.peek(); }
    LibrarySessionBridge& bridge() override { return *m_session.m_bridge; }
    PlenixHandles& handles() override { return m_session.m_handles; }
    // Refers to the session's own list; copy what must survive a change to the catalogue.
    const std::vector<PlenixRecord>& catalogue() const override { return m_session.plenixes().peek(); }
    bool ownedElsewhere(const Identity<PlenixTag>& plenix) const override;
    bool resident(const Identity<PlenixTag>& plenix) const override { return m_session.m_resident.holds(plenix); }
    // Queues changed geometry and then asks for a save, where settle only collects.
    void collectAndSave() override;
    bool saving() const override { return m_session.m_saveQueue.saving(); }
    bool drained() const override;
    const std::optional<std::string>& persistenceError() const override { return m_session.persistenceError.peek(); }
    bool after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        return m_session.m_maintenance.after(delay, std::move(work));
    }
    // A borrowed pointer, null while the queue has no store. It does not keep the store alive, so
    // fetch it when needed instead of holding on to it.
    SaveQueueStore* saveStore() override { return m_session.m_saveQueue.store().get(); }
    std::int64_t acknowledgedRevision() const override { return m_session.m_saveQueue.acknowledgedRevision(); }
    // Sets the value as given, even downwards: from 12, a 9 here gives 9, while
    // raiseAcknowledgedRevision would keep 12.
    void setAcknowledgedRevision(std::int64_t revision) override
    {
        m_session.m_saveQueue.setAcknowledgedRevision(revision);
    }
    void prepare(const Identity<PlenixTag>& plenix,
        std::function<void(Expected<std::uint64_t, LibraryFailure>)> completion) override
    {
        m_session.prepareSelection(plenix, std::move(completion));
    }
    SessionFrameWork* frameWork() override { return m_session.m_frameWork; }
    std::vector<FrameTarget> framesOn(std::uint64_t handle) const override;
    // None ends the deleting state.
    void showDeleting(const std::optional<Identity<PlenixTag>>& plenix) override
    {
        m_session.deletingPlenix.set(plenix);
    }
    void retireBranchUndo(const Identity<PlenixTag>& plenix) override { m_session.retireBranchUndo(plenix); }
    void removeDeleted(const DeletedPlenix& deleted) override;

    // The scene opening's.
    bool mayOpen(const Identity<PlenixTag>& plenix) const override;
    void claim(const Identity<PlenixTag>& plenix) override;
    // Gives up this window's claim in the registry. The scene stays resident; leaveResident is the
    // call for that.
    void release(const Identity<PlenixTag>& plenix) override;
    std::size_t residentCount() const override { return m_session.m_resident.count(); }
    bool evictCleanScene() override { return m_session.evictCleanScene(); }
    // The session's live graph, not a copy, so edits take effect at once.
    FrameGraph& frames() override { return m_session.m_frames; }
    std::optional<CameraRecord> camera(const Identity<PlenixTag>& plenix) const override;
    void readFrameCount(const Identity<PlenixTag>& plenix, Read<std::int64_t> done) override;
    void readFrames(const Identity<PlenixTag>& plenix, Read<TolerantRecords<FrameRecord>> done) override;
    void readHistory(const Identity<FrameTag>& frame, Read<std::vector<HistoryEntry>> done) override;
    void readConnectors(const Identity<PlenixTag>& plenix, Read<std::vector<FrameConnector>> done) override;
    void readTheme(const Identity<PlenixTag>& plenix, Read<themes::StoredThemePreference> done) override;
    void reportSkippedFrames(const Identity<PlenixTag>& plenix, std::vector<SkippedRecord> skipped) override
    {
        m_session.reportSkippedFrames(plenix, std::move(skipped));
    }
    void updateTidyRoot(const FrameRecord& record) override { m_session.updateTidyRoot(record); }
    // Replaces the state held for the target; the pointer is shared, so a caller that keeps its
    // own copy sees the same object.
    void keepNavigation(const FrameTarget& target, std::shared_ptr<FrameNavigationState> state) override
    {
        m_session.m_navigationStates.replace(target, std::move(state));
    }
    bool connectActiveEndpoints(const FrameConnector& connector) override
    {
        return m_session.connectActiveEndpoints(connector);
    }
    void retainConnector(const FrameConnector& connector) override { m_session.retainConnector(connector); }
    // Hands the frames to the tabs, if there are any, and then prepares their favicons.
    void installFrames(const std::vector<FrameRecord>& frames, const Identity<PlenixTag>& plenix) override;
    void makeResident(const Identity<PlenixTag>& plenix) override { m_session.m_resident.admit(plenix); }
    // Tells whether a theme is held in memory; it starts no read, which is what readTheme is for.
    bool hasTheme(const Identity<PlenixTag>& plenix) const override { return m_session.m_storedThemes.holds(plenix); }
    void keepTheme(const Identity<PlenixTag>& plenix, themes::StoredThemePreference theme) override
    {
        m_session.m_storedThemes.keep(plenix, std::move(theme));
    }
    // Forgets the session's frames, discards the scene in the bridge and only then tells the
    // evicted callback.
    void discardScene(std::uint64_t handle) override;

    // The creation's.
    bool canEdit() const override { return m_session.canEdit(); }
    bool canPromote() const override { return m_session.canPromotePlenix(); }
    SessionCatalogue& listing() override { return *m_session.m_catalogue; }
    void removeFromCatalog(const Identity<PlenixTag>& plenix) override { m_session.removeFromCatalog(plenix); }
    // Cancels the pending bookmark before collecting geometry. It starts no save itself, so the
    // caller must ask for one.
    void settle() override
    {
        m_session.cancelPendingBookmark();
        m_session.collectGeometry();
    }
    // Ends only the residency; the bridge keeps the scene until discardScene.
    void leaveResident(const Identity<PlenixTag>& plenix) override { m_session.m_resident.release(plenix); }
    std::optional<themes::StoredThemePreference> storedTheme(const Identity<PlenixTag>& plenix) const override;
    void forgetTheme(const Identity<PlenixTag>& plenix) override { m_session.m_storedThemes.forget(plenix); }
    const std::optional<Identity<PlenixTag>>& selected() const override { return m_session.selected.peek(); }
    // Changes the shown selection and nothing else: the bridge is not switched and no theme is
    // set. Use select for a full selection through the session.
    void showSelected(const Identity<PlenixTag>& plenix) override { m_session.selected.set(plenix); }
    void showTheme(const themes::StoredThemePreference& theme) override { m_session.selectedTheme.set(theme); }
    const std::optional<TemporaryPlenix>& temporary() const override { return m_session.temporaryPlenix.peek(); }
    // None withdraws the temporary plenix.
    void showTemporary(std::optional<TemporaryPlenix> temporary) override
    {
        m_session.temporaryPlenix.set(std::move(temporary));
    }
    bool creating() const override { return m_session.creating.peek(); }
    void showCreating(bool creating) override { m_session.creating.set(creating); }
    // Media and a failed link belong to the scene being left, so removeDeleted clears them before
    // it switches the bridge.
    void clearFocus() override
    {
        m_session.activeMedia.set(std::nullopt);
        m_session.failedLink.set(std::nullopt);
    }
    void showFrameCount(std::int64_t count) override
    {
        // An unchanged count is not set again, which spares its observers a needless update.
        if (count != m_session.frameCount.peek())
            m_session.frameCount.set(count);
    }
    // None clears the message, as removeDeleted does once it has finished.
    void showError(std::optional<std::string> message) override { m_session.operationError.set(std::move(message)); }
    // The callback is optional. removeDeleted calls this after the bridge has switched, so a
    // listener finds the new scene current.
    void switched(std::uint64_t handle) override
    {
        if (m_session.m_callbacks.switched)
            m_session.m_callbacks.switched(handle);
    }
    void evicted(std::uint64_t handle) override
    {
        if (m_session.m_callbacks.evicted)
            m_session.m_callbacks.evicted(handle);
    }
    // Never lowers the revision, so an answer that arrives out of order cannot take it back.
    void raiseAcknowledgedRevision(std::int64_t revision) override
    {
        m_session.m_saveQueue.raiseAcknowledgedRevision(revision);
    }
    void claimIfUnowned(const Identity<PlenixTag>& plenix) override { m_session.claimIfUnowned(plenix); }
    void share(const PlenixRecord& record) override;
    void queue(const PlenixRecord& record) override;
    // Goes through the session's own selection, with no second argument given, and passes the
    // completion on.
    void select(const Identity<PlenixTag>& plenix, std::function<void(bool)> completion) override
    {
        m_session.select(plenix, std::nullopt, std::move(completion));
    }
    void save() override { m_session.save(); }

private:
    // Not owned, and fixed for the life of the link.
    PlenixLibrarySession& m_session;
};

} // namespace plenix::library
