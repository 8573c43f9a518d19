#pragma once

// The scene components' view of their session: what the plenix deletion reaches through its
// host. Only the session's own files include it.

#include "app/library/session/PlenixDeletion.h"
#include "app/library/session/PlenixLibrarySession.h"

namespace plenix::library {

class PlenixLibrarySession::SceneLink final : public PlenixDeletionHost {
public:
    explicit SceneLink(PlenixLibrarySession& session)
        : m_session(session)
    {
    }

    std::weak_ptr<void> lifetime() override { return m_session.weak_from_this(); }
    bool retired() const override { return m_session.retired.peek(); }
    LibrarySessionBridge& bridge() override { return *m_session.m_bridge; }
    PlenixHandles& handles() override { return m_session.m_handles; }
    const std::vector<PlenixRecord>& catalogue() const override { return m_session.plenixes().peek(); }
    bool ownedElsewhere(const Identity<PlenixTag>& plenix) const override;
    bool resident(const Identity<PlenixTag>& plenix) const override { return m_session.m_resident.contains(plenix); }
    void collectAndSave() override;
    bool saving() const override { return m_session.m_saveQueue.saving(); }
    bool drained() const override;
    const std::optional<std::string>& persistenceError() const override { return m_session.persistenceError.peek(); }
    bool after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        return m_session.m_maintenance.after(delay, std::move(work));
    }
    SaveQueueStore& saveStore() override { return *m_session.m_saveQueue.store(); }
    std::int64_t acknowledgedRevision() const override { return m_session.m_saveQueue.acknowledgedRevision(); }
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
    void showDeleting(const std::optional<Identity<PlenixTag>>& plenix) override
    {
        m_session.deletingPlenix.set(plenix);
    }
    void retireBranchUndo(const Identity<PlenixTag>& plenix) override { m_session.retireBranchUndo(plenix); }
    void removeDeleted(const DeletedPlenix& deleted) override;

private:
    PlenixLibrarySession& m_session;
};

} // namespace plenix::library
