#pragma once

// Deleting a plenix: everything queued is written first, the plenix that stays is prepared,
// the doomed plenix's pages close and its media work ends, then one batch of two changes goes
// to the store and the caller's wrapper runs the removal from the session. It reaches its
// session only through PlenixDeletionHost. Main thread only.

#include "app/library/records/Identity.h"
#include "app/library/records/LibraryRefusal.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/session/PlenixHandles.h"
#include "app/library/session/SaveQueueStore.h"
#include "app/library/session/SessionCollaborators.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::library {

// What a committed deletion removes, and the plenix that takes its place.
struct DeletedPlenix {
    Identity<PlenixTag> id;
    std::uint64_t doomed = 0;
    // The plenix that stays; `fresh` when it is made for the occasion.
    PlenixRecord remaining;
    bool fresh = false;
    std::uint64_t remainingHandle = 0;
    // The doomed plenix's frames, whose media work was stopped.
    std::vector<FrameTarget> targets;
};

// What a deletion asks of its session.
class PlenixDeletionHost {
public:
    virtual ~PlenixDeletionHost() = default;
    // Held while a step runs; once expired, no step runs and nobody is answered.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual bool retired() const = 0;
    virtual LibrarySessionBridge& bridge() = 0;
    virtual PlenixHandles& handles() = 0;
    // The catalogue, in its order.
    virtual const std::vector<PlenixRecord>& catalogue() const = 0;
    // Whether another regular window owns the plenix.
    virtual bool ownedElsewhere(const Identity<PlenixTag>& plenix) const = 0;
    virtual bool resident(const Identity<PlenixTag>& plenix) const = 0;
    // Queues the changed geometry and starts a save when one may start.
    virtual void collectAndSave() = 0;
    virtual bool saving() const = 0;
    // Nothing is queued and the view reports no changed frames.
    virtual bool drained() const = 0;
    virtual const std::optional<std::string>& persistenceError() const = 0;
    // Runs `work` later while the session lives; false, running nothing, without timers.
    virtual bool after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Present whenever a deletion was admitted.
    virtual SaveQueueStore* saveStore() = 0;
    virtual std::int64_t acknowledgedRevision() const = 0;
    virtual void setAcknowledgedRevision(std::int64_t revision) = 0;
    // Makes the plenix resident and answers its handle; does not select it.
    virtual void prepare(const Identity<PlenixTag>& plenix,
        std::function<void(Expected<std::uint64_t, LibraryFailure>)> completion) = 0;
    // The window's media, previews and imports; none holds nothing.
    virtual SessionFrameWork* frameWork() = 0;
    virtual std::vector<FrameTarget> framesOn(std::uint64_t handle) const = 0;
    // The plenix being deleted, as the window shows it; none when no deletion runs.
    virtual void showDeleting(const std::optional<Identity<PlenixTag>>& plenix) = 0;
    virtual void retireBranchUndo(const Identity<PlenixTag>& plenix) = 0;
    // Selects the remaining plenix and forgets the deleted one in the session and its peers.
    virtual void removeDeleted(const DeletedPlenix& deleted) = 0;
};

class PlenixDeletion {
public:
    using Outcome = Expected<void, LibraryFailure>;
    // `publish` must run the removal step it is given exactly once, before it returns.
    using Publish = std::function<void(const std::function<void()>&)>;
    static constexpr auto poll = std::chrono::milliseconds(20);
    // A page that never answers its close must not hold the deletion for ever.
    static constexpr auto pageCloseLimit = std::chrono::seconds(10);

    explicit PlenixDeletion(PlenixDeletionHost& host)
        : m_host(host)
    {
    }

    // Deletes an admitted plenix shown on the view's number `doomed`.
    void start(const Identity<PlenixTag>& plenix, std::uint64_t doomed, Publish publish,
        std::function<void(Outcome)> completion);
    // Set while the batch is being written: scenes collected then would be saved after it,
    // bringing the doomed plenix back or writing the remaining one still closed.
    [[nodiscard]] bool committing() const { return m_committing; }

private:
    struct Deletion;
    using Step = std::shared_ptr<Deletion>;
    void drain(const Step& deletion, std::function<void()> next);
    void awaitDrain(const Step& deletion, std::function<void()> next);
    void chooseRemaining(const Step& deletion);
    void closeDoomedPages(const Step& deletion);
    void awaitFrameWork(const Step& deletion);
    void commit(const Step& deletion);
    void end(const Step& deletion, Outcome outcome);
    // Runs `step` while the session lives.
    std::function<void()> guarded(std::function<void()> step);

    PlenixDeletionHost& m_host;
    bool m_committing = false;
};

} // namespace plenix::library
