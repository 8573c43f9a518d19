#pragma once

// The save queue of a window's session: changes coalesced under their keys, written to the
// store in batches in a fixed order, with the epochs of moved records, the changes the store
// refused on their own, the timing samples, the asset leases held until a change is written
// and one caller waiting for the write of one key. Main thread only.

#include "app/library/changes/LibraryChange.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"
#include "app/library/records/Uuid.h"
#include "app/library/session/SaveKey.h"
#include "app/library/session/SaveQueueStore.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plenix::library {

// What the save queue asks of its session.
class SaveQueueHost {
public:
    virtual ~SaveQueueHost() = default;
    // Held while a store's reply is handled; an expired one drops the reply.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual double uptime() const = 0;
    virtual bool measuresBranchSaves() const = 0;
    // The change to commit in place of a queued one.
    virtual LibraryChange changeForSave(const LibraryChange& change) const = 0;
    // The stored covers a batch holding the bookmarks must keep.
    virtual std::vector<Uuid> coverLeases() = 0;
    // The shared bookmark list's revision the batch is written against; none without one.
    virtual std::optional<std::uint64_t> bookmarkRevision() = 0;
    // Frame records the store has written, for the other windows' command bars.
    virtual void framesWritten(const std::vector<const FrameRecord*>& records) = 0;
    // Queues the changed geometry of resident scenes; true while the bridge holds more.
    virtual bool collectGeometry() = 0;
    // A save has ended, written or not.
    virtual void saveEnded() = 0;
    // The session's status line and its persistence error, which halts every save.
    virtual void showStatus(std::string_view status) = 0;
    virtual const std::optional<std::string>& persistenceError() const = 0;
    virtual void failPersistence(std::string message) = 0;
    virtual void showSaveDelayed(bool delayed) = 0;
    virtual bool saveDelayed() const = 0;
    // The notice about set-aside changes: shown with its text, or withdrawn with none.
    virtual void showSetAsideNotice(std::optional<std::string> message) = 0;
};

class SaveQueue {
public:
    // At most this many changes go to the store in one commit.
    static constexpr std::size_t maximumBatch = 256;
    static constexpr std::size_t maximumSamples = 512;
    // One more pending key than this shows the backlog.
    static constexpr std::size_t maximumPendingKeys = 3839;
    static constexpr auto maximumSaveAge = std::chrono::seconds(2);

    // A change the store refused on its own while the rest of its batch was written: held
    // out of the queue, so it cannot stop every later save, until its key is queued again.
    struct SetAside {
        Pending pending;
        std::string failure;
    };

    explicit SaveQueue(SaveQueueHost& host);
    ~SaveQueue();
    SaveQueue(const SaveQueue&) = delete;
    SaveQueue& operator=(const SaveQueue&) = delete;

    // The store the queue writes to; without one, changes stay pending.
    void setStore(std::shared_ptr<SaveQueueStore> store) { m_store = std::move(store); }
    const std::shared_ptr<SaveQueueStore>& store() const { return m_store; }

    // The key of a record: under the epoch of a branch move still unwritten, else epoch 0.
    SaveKey recordKey(const Uuid& id) const;
    // Queues a change under a key, merged with what is pending or set aside there.
    void enqueue(LibraryChange change, const SaveKey& key);
    // Takes the change under a key out of the queue wherever it is, so it is never written.
    void withdraw(const SaveKey& key);
    bool hasPending(const SaveKey& key) const { return m_pending.contains(key); }
    const std::unordered_map<SaveKey, Pending>& pending() const { return m_pending; }
    const std::unordered_map<SaveKey, SetAside>& setAside() const { return m_setAside; }
    // The place of each key in the write order: where it was first queued.
    const std::unordered_map<SaveKey, std::uint64_t>& saveOrder() const { return m_saveOrder; }
    // The number of the last change queued.
    std::uint64_t sequence() const { return m_sequence; }

    // Starts a save when one may start; otherwise returns at once.
    void save();
    bool saving() const { return m_saving; }
    // Whether saving is overdue: the oldest pending change is more than 2 seconds old.
    void updateSaveAge();

    // Branch moves queued and not yet written, and the epoch their frames' records are
    // keyed under meanwhile.
    std::int64_t pendingBranchMoves() const { return m_pendingBranchMoves; }
    void holdBranchMoves(std::int64_t count) { m_pendingBranchMoves += count; }
    void moveRecordEpoch(const Uuid& id, std::uint64_t epoch) { m_recordEpoch.insert_or_assign(id, epoch); }
    const std::unordered_map<Uuid, std::uint64_t>& recordEpochs() const { return m_recordEpoch; }

    // Asset leases held until the change under the key is written.
    void holdAsset(const SaveKey& key, const Identity<AssetTag>& asset) { m_durabilityAssets[key].insert(asset); }
    const std::unordered_map<SaveKey, std::set<Identity<AssetTag>>>& durabilityAssets() const
    {
        return m_durabilityAssets;
    }

    // One caller waiting for the write of one key: told true once written, false on failure.
    void awaitWrite(const SaveKey& key, std::function<void(bool)> finish);
    bool awaitsWrite() const { return m_previewWrite.has_value(); }

    // The store's revision of the last write this window saw answered.
    std::int64_t acknowledgedRevision() const { return m_acknowledgedRevision; }
    void setAcknowledgedRevision(std::int64_t revision) { m_acknowledgedRevision = revision; }
    void raiseAcknowledgedRevision(std::int64_t revision)
    {
        m_acknowledgedRevision = std::max(m_acknowledgedRevision, revision);
    }

    // Changed geometry the bridge holds that the next collection queues.
    bool sourceChangesPending() const { return m_sourceChangesPending; }
    void setSourceChangesPending(bool pending) { m_sourceChangesPending = pending; }

    // Timing: the last 512 save durations in milliseconds (a ring once full), and in
    // measuring runs the first 512 saves that wrote branch positions.
    void recordSample(double milliseconds);
    void recordBranchSample(std::map<std::string, double> sample);
    const std::vector<double>& samples() const { return m_saveSamples; }
    std::size_t sampleCursor() const { return m_sampleCursor; }
    // Nearest-rank percentile of the samples; 0 without any.
    double percentile(double fraction) const;
    const std::vector<std::map<std::string, double>>& branchSamples() const { return m_branchSaveSamples; }
    std::int64_t branchSaveDrops() const { return m_branchSaveDrops; }

private:
    struct SaveRun;
    void commitNextPiece(const std::shared_ptr<SaveRun>& run);
    void pieceCommitted(const std::shared_ptr<SaveRun>& run, std::size_t begin, std::size_t end,
        SaveQueueStore::CommitResult result);
    void finishSave(const std::shared_ptr<SaveRun>& run);
    bool acknowledgeWritten(const SaveRun& run, std::vector<Identity<AssetTag>>& released);
    void acknowledge(const SaveKey& key, const Pending& submitted, std::vector<Identity<AssetTag>>& released);
    void forgetMovedEpochs(const SaveKey::Branch& branch, const Pending& submitted);
    bool keepRefusedAside(const SaveRun& run, bool& previewWritten);
    void keepAside(const SaveKey& key, const Pending& submitted, std::string failure);
    void recordRunSample(const SaveRun& run, double milliseconds);

    SaveQueueHost& m_host;
    std::shared_ptr<SaveQueueStore> m_store;
    std::unordered_map<SaveKey, Pending> m_pending;
    std::unordered_map<SaveKey, std::uint64_t> m_saveOrder;
    std::unordered_map<Uuid, std::uint64_t> m_recordEpoch;
    std::unordered_set<SaveKey> m_submittedIDs;
    std::unordered_map<SaveKey, std::chrono::steady_clock::time_point> m_firstPostSubmission;
    std::uint64_t m_sequence = 0;
    bool m_saving = false;
    std::unordered_map<SaveKey, std::set<Identity<AssetTag>>> m_durabilityAssets;
    struct PreviewWrite {
        SaveKey key;
        std::function<void(bool)> finish;
    };
    std::optional<PreviewWrite> m_previewWrite;
    std::int64_t m_pendingBranchMoves = 0;
    std::int64_t m_acknowledgedRevision = 0;
    std::vector<double> m_saveSamples;
    std::size_t m_sampleCursor = 0;
    std::vector<std::map<std::string, double>> m_branchSaveSamples;
    std::int64_t m_branchSaveDrops = 0;
    bool m_sourceChangesPending = false;
    std::unordered_map<SaveKey, SetAside> m_setAside;
};

} // namespace plenix::library
