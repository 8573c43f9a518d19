#include "app/library/navigation/FrameHistory.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <array>
#include <deque>

namespace plenix::library {

namespace {

    // Bookmarks first, plenix records next, favicons last.
    int rank(const SaveKey& key, const Pending& entry)
    {
        if (std::holds_alternative<SaveKey::Bookmarks>(key.value))
            return -1;
        if (std::holds_alternative<LibraryChange::Plenix>(entry.change.value))
            return 0;
        if (std::holds_alternative<SaveKey::Favicon>(key.value))
            return 2;
        return 1;
    }

    // Failures of the database as a whole: every change would meet them, so the queue halts
    // rather than look for one change to blame.
    bool wholeDatabaseFailure(const StoreFailure& failure)
    {
        const auto* library = failure.libraryFailure();
        if (!library)
            return false;
        static constexpr std::array<std::string_view, 9> texts {"database or disk is full", "database is locked",
            "disk I/O error", "database table is locked", "unable to open database file",
            "database disk image is malformed", "attempt to write a readonly database", "out of memory",
            "interrupted"};
        return std::any_of(texts.begin(), texts.end(),
            [&](std::string_view text) { return library->message.find(text) != std::string::npos; });
    }

    const FrameRecord* frameRecordOf(const LibraryChange& change)
    {
        if (const auto* frame = std::get_if<LibraryChange::Frame>(&change.value))
            return &frame->record;
        if (const auto* navigation = std::get_if<LibraryChange::Navigation>(&change.value))
            return &navigation->record;
        if (const auto* connected = std::get_if<LibraryChange::ConnectedFrame>(&change.value))
            return &connected->record;
        return nullptr;
    }

} // namespace

// One save: the batch as submitted, and the pieces still to commit when the store refused
// the batch as a whole and the change to blame is being looked for.
struct PlenixLibrarySession::SaveRun {
    // Weak: the run rides in the replies of the store's own queue, and a strong hold there would
    // keep the store (and its thread) alive past the session that owns it.
    std::weak_ptr<SaveQueueStore> store;
    std::vector<std::pair<SaveKey, Pending>> batch;
    std::vector<LibraryChange> changes;
    std::vector<Uuid> covers;
    std::optional<std::uint64_t> bookmarkRevision;
    std::chrono::steady_clock::time_point start;
    std::deque<std::pair<std::size_t, std::size_t>> pieces;
    std::vector<bool> written;
    std::vector<std::pair<std::size_t, std::string>> refused;
    std::optional<StoreFailure> halt;
    std::optional<std::int64_t> revision;
};

void PlenixLibrarySession::save()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (saving || dirty.empty() || !saveStore || persistenceError.peek())
        return;
    saving = true;

    auto run = std::make_shared<SaveRun>();
    run->store = saveStore;
    std::vector<std::pair<SaveKey, Pending>> order(dirty.begin(), dirty.end());
    const auto place = [this](const std::pair<SaveKey, Pending>& pair) {
        const auto found = saveOrder.find(pair.first);
        return found == saveOrder.end() ? pair.second.sequence : found->second;
    };
    std::sort(order.begin(), order.end(), [&](const auto& left, const auto& right) {
        const auto leftRank = rank(left.first, left.second);
        const auto rightRank = rank(right.first, right.second);
        if (leftRank != rightRank)
            return leftRank < rightRank;
        return place(left) < place(right);
    });
    if (order.size() > maximumBatch)
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(maximumBatch), order.end());
    run->batch = std::move(order);

    bool holdsBookmarks = false;
    submittedIDs.clear();
    for (const auto& [key, entry] : run->batch) {
        run->changes.push_back(changeForSave(entry.change));
        // What this save writes of a new history is no longer new afterwards.
        if (const auto* navigation = std::get_if<LibraryChange::Navigation>(&entry.change.value)) {
            auto delta = navigation->history;
            delta.created.clear();
            dirty.insert_or_assign(
                key, Pending {entry.sequence, LibraryChange::navigation(navigation->record, std::move(delta)), entry.queuedAt});
        }
        holdsBookmarks = holdsBookmarks || std::holds_alternative<SaveKey::Bookmarks>(key.value);
        submittedIDs.insert(key);
    }
    firstPostSubmission.clear();
    if (holdsBookmarks && undoCoverLeases)
        run->covers = undoCoverLeases(true);
    if (m_windows)
        run->bookmarkRevision = m_windows->bookmarkRevision();
    run->written.assign(run->batch.size(), false);
    run->pieces.emplace_back(0, run->batch.size());
    run->start = now();
    commitNextPiece(run);
}

void PlenixLibrarySession::commitNextPiece(const std::shared_ptr<SaveRun>& run)
{
    if (run->pieces.empty()) {
        finishSave(run);
        return;
    }
    const auto [begin, end] = run->pieces.front();
    run->pieces.pop_front();
    std::vector<LibraryChange> changes(run->changes.begin() + static_cast<std::ptrdiff_t>(begin),
        run->changes.begin() + static_cast<std::ptrdiff_t>(end));
    const bool holdsBookmarks = std::any_of(run->batch.begin() + static_cast<std::ptrdiff_t>(begin),
        run->batch.begin() + static_cast<std::ptrdiff_t>(end),
        [](const auto& pair) { return std::holds_alternative<SaveKey::Bookmarks>(pair.first.value); });
    const auto store = run->store.lock();
    if (!store)
        return;
    store->commit(std::move(changes), holdsBookmarks ? run->covers : std::vector<Uuid> {}, run->bookmarkRevision,
        [weak = weak_from_this(), run, begin, end](SaveQueueStore::CommitResult result) {
            if (auto self = weak.lock())
                self->pieceCommitted(run, begin, end, std::move(result));
        });
}

void PlenixLibrarySession::pieceCommitted(
    const std::shared_ptr<SaveRun>& run, std::size_t begin, std::size_t end, SaveQueueStore::CommitResult result)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (result) {
        std::fill(run->written.begin() + static_cast<std::ptrdiff_t>(begin),
            run->written.begin() + static_cast<std::ptrdiff_t>(end), true);
        run->revision = std::max(run->revision.value_or(*result), *result);
    } else if (wholeDatabaseFailure(result.error())) {
        run->halt = result.error();
        run->pieces.clear();
    } else if (end - begin > 1) {
        // Halves in order, so a frame comes before the connector that needs it.
        const auto middle = begin + (end - begin) / 2;
        run->pieces.emplace_front(middle, end);
        run->pieces.emplace_front(begin, middle);
    } else {
        run->refused.emplace_back(begin, result.error().description());
    }
    commitNextPiece(run);
}

void PlenixLibrarySession::acknowledge(
    const SaveKey& key, const Pending& submitted, std::vector<Identity<AssetTag>>& released)
{
    const auto current = dirty.find(key);
    if (current == dirty.end())
        return;
    if (current->second.sequence != submitted.sequence) {
        // Changed during the save: it stays, without what this save wrote of its history.
        auto* now = std::get_if<LibraryChange::Navigation>(&current->second.change.value);
        const auto* then = std::get_if<LibraryChange::Navigation>(&submitted.change.value);
        if (now && then)
            now->history = acknowledging(now->history, then->history);
        if (const auto changed = firstPostSubmission.find(key); changed != firstPostSubmission.end())
            current->second.queuedAt = changed->second;
        return;
    }
    dirty.erase(current);
    saveOrder.erase(key);
    if (const auto* record = std::get_if<SaveKey::Record>(&key.value)) {
        if (const auto epoch = recordEpoch.find(record->id); epoch != recordEpoch.end() && epoch->second == record->epoch)
            recordEpoch.erase(epoch);
    } else if (const auto* branch = std::get_if<SaveKey::Branch>(&key.value)) {
        if (const auto* moved = std::get_if<LibraryChange::BranchPositions>(&submitted.change.value)) {
            pendingBranchMoves -= static_cast<std::int64_t>(moved->positions.size());
            for (const auto& position : moved->positions) {
                const Uuid& frame = position.frame.rawValue;
                const auto epoch = recordEpoch.find(frame);
                if (epoch != recordEpoch.end() && epoch->second == branch->value
                    && !dirty.contains(SaveKey::record(frame, branch->value)))
                    recordEpoch.erase(epoch);
            }
        }
    }
    if (const auto assets = durabilityAssets.find(key); assets != durabilityAssets.end()) {
        released.insert(released.end(), assets->second.begin(), assets->second.end());
        durabilityAssets.erase(assets);
    }
}

void PlenixLibrarySession::keepAside(const SaveKey& key, const Pending& submitted, std::string failure)
{
    const auto current = dirty.find(key);
    // A newer change under the key gets its own attempt.
    if (current == dirty.end() || current->second.sequence != submitted.sequence)
        return;
    setAside.insert_or_assign(key, SetAside {current->second, std::move(failure)});
    dirty.erase(current);
    saveOrder.erase(key);
}

void PlenixLibrarySession::recordSaveSample(const SaveRun& run, double milliseconds)
{
    if (saveSamples.size() < maximumSamples) {
        saveSamples.push_back(milliseconds);
    } else {
        saveSamples[sampleCursor] = milliseconds;
        sampleCursor = (sampleCursor + 1) % maximumSamples;
    }
    if (!m_measureBranchSaves)
        return;
    std::size_t positions = 0;
    std::size_t changes = 0;
    for (std::size_t index = 0; index < run.changes.size(); ++index) {
        if (!run.written[index])
            continue;
        ++changes;
        if (const auto* moved = std::get_if<LibraryChange::BranchPositions>(&run.changes[index].value))
            positions += moved->positions.size();
    }
    if (positions == 0)
        return;
    if (branchSaveSamples.size() >= maximumSamples) {
        ++branchSaveDrops;
        return;
    }
    branchSaveSamples.push_back({{"ack", uptimeNow()}, {"ms", milliseconds},
        {"positions", static_cast<double>(positions)}, {"changes", static_cast<double>(changes)},
        {"revision", static_cast<double>(run.revision.value_or(0))}});
}

void PlenixLibrarySession::finishSave(const std::shared_ptr<SaveRun>& run)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const bool anyWritten = std::find(run->written.begin(), run->written.end(), true) != run->written.end();
    std::vector<Identity<AssetTag>> released;
    bool previewSettled = false;
    bool previewWritten = false;
    if (anyWritten) {
        if (m_windows) {
            m_windows->peers(*this, [&](PlenixLibrarySession& peer) {
                for (std::size_t index = 0; index < run->changes.size(); ++index) {
                    if (const auto* record = frameRecordOf(run->changes[index]); record && run->written[index])
                        peer.commandSearch().update(*record);
                }
            });
        }
        acknowledgedRevision = std::max(acknowledgedRevision, *run->revision);
        const std::chrono::duration<double, std::milli> elapsed = now() - run->start;
        recordSaveSample(*run, elapsed.count());
        for (std::size_t index = 0; index < run->batch.size(); ++index) {
            if (!run->written[index])
                continue;
            const auto& [key, submitted] = run->batch[index];
            acknowledge(key, submitted, released);
            if (previewWrite && previewWrite->key == key)
                previewSettled = previewWritten = true;
        }
    }
    if (run->halt) {
        persistenceError.set("Could not save: " + run->halt->description());
        status.set(std::string(sessionStatus::unsaved));
    } else {
        for (const auto& [index, failure] : run->refused) {
            const auto& [key, submitted] = run->batch[index];
            keepAside(key, submitted, failure);
            if (previewWrite && previewWrite->key == key) {
                previewSettled = true;
                previewWritten = false;
            }
        }
        if (run->refused.empty() && setAside.empty()) {
            // Everything once kept aside has been written or replaced since.
            auto updated = notices.peek();
            if (std::erase_if(updated, [](const LibraryNotice& held) { return held.id == setAsideNotice; }) > 0)
                notices.set(std::move(updated));
        } else if (!run->refused.empty()) {
            const auto count = setAside.size();
            auto updated = notices.peek();
            std::erase_if(updated, [](const LibraryNotice& held) { return held.id == setAsideNotice; });
            updated.push_back({std::string(setAsideNotice),
                (count == 1 ? std::string("A change could not be saved and is kept aside: ")
                            : std::to_string(count) + " changes could not be saved and are kept aside: ")
                    + run->refused.back().second});
            notices.set(std::move(updated));
        }
        if (sourceChangesPending)
            collectGeometry();
        status.set(std::string(dirty.empty() && !sourceChangesPending ? sessionStatus::saved : sessionStatus::saving));
    }
    const auto store = run->store.lock();
    for (const auto& asset : released)
        if (store)
            store->releaseAsset(asset);

    if (previewWrite && (persistenceError.peek() || previewSettled)) {
        auto finish = std::move(previewWrite->finish);
        previewWrite.reset();
        if (finish)
            finish(!persistenceError.peek() && previewWritten);
    }
    if (!persistenceError.peek() && store)
        store->cleanAssets(16, [](SaveQueueStore::CleanResult) { });

    submittedIDs.clear();
    firstPostSubmission.clear();
    saving = false;
    updateSaveAge();
    // Covers wait for their bookmarks to be written.
    if (m_bookmarkCovers)
        m_bookmarkCovers->startWriter();
    if (!persistenceError.peek() && !dirty.empty())
        save();
}

namespace {

    class ActorSaveStore final : public SaveQueueStore {
    public:
        ActorSaveStore(std::shared_ptr<LibraryStoreActor> actor, platform::Executor& main)
            : m_actor(std::move(actor))
            , m_main(main)
        {
        }

        void commit(std::vector<LibraryChange> changes, std::vector<Uuid> covers,
            std::optional<std::uint64_t> bookmarkRevision, std::function<void(CommitResult)> reply) override
        {
            m_actor->async(
                [changes = std::move(changes), covers = std::move(covers), bookmarkRevision](LibraryStore& store) {
                    return store.commit(changes, covers, bookmarkRevision);
                },
                m_main, std::move(reply));
        }

        void releaseAsset(const Identity<AssetTag>& asset) override
        {
            m_actor->post([asset](LibraryStore& store) { store.releaseAsset(asset); });
        }

        void cleanAssets(std::int64_t limit, std::function<void(CleanResult)> reply) override
        {
            m_actor->async([limit](LibraryStore& store) { return store.cleanAssets(limit); }, m_main, std::move(reply));
        }

    private:
        std::shared_ptr<LibraryStoreActor> m_actor;
        platform::Executor& m_main;
    };

} // namespace

std::shared_ptr<SaveQueueStore> actorSaveStore(std::shared_ptr<LibraryStoreActor> actor, platform::Executor& main)
{
    return std::make_shared<ActorSaveStore>(std::move(actor), main);
}

} // namespace plenix::library
