/*
 * Collects library changes by key and writes them to the store in batches, one save at a time. A
 * change enters through enqueue, which merges it into the one pending under its key; save copies a
 * ranked batch, and commitNextPiece and pieceCommitted then alternate, halving a refused piece
 * until single changes are to blame. finishSave settles the results and starts the next save if
 * changes remain. Pending entries stay in the queue while their copies are written, and their
 * sequence number tells whether they changed meanwhile. The save steps run on the main thread; the
 * store replies there.
 */
#include "app/library/session/SaveQueue.h"
#include "app/library/session/SessionStatus.h"

#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/GraphemeClusters.h"
#include "app/library/records/RecordCoding.h"
#include "app/library/store/LibraryStore.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace plenix::library {

namespace {

// Bookmarks first, plenix records next, favicons last.
int rank(const SaveKey& key, const Pending& entry)
{
    if (std::holds_alternative<SaveKey::Bookmarks>(key.value))
        return -1;
    // This test looks at the change, not the key: a plenix record has the same kind of key as
    // other records, and only the change tells them apart.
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
    // A failure without a library failure inside counts as one change's problem, so the search by
    // halves goes on. Otherwise the message is searched for these texts, so extra wording around
    // them does no harm.
    const auto* library = failure.libraryFailure();
    if (!library)
        return false;
    static constexpr std::array<std::string_view, 9> texts {"database or disk is full", "database is locked",
        "disk I/O error", "database table is locked", "unable to open database file",
        "database disk image is malformed", "attempt to write a readonly database", "out of memory", "interrupted"};
    return std::any_of(texts.begin(), texts.end(),
        [&](std::string_view text) { return library->message.find(text) != std::string::npos; });
}

// The frame record inside a change, or null for kinds that carry none. The pointer leads into the
// change and is valid only as long as that change is.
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

// The queue's merge of a new change into the one pending under the same key.
LibraryChange merged(const Pending* pending, LibraryChange change)
{
    if (!pending)
        return change;
    // A plain frame change carries no history, so replacing a pending navigation with it would
    // lose history not yet saved. The result stays a navigation change: newest record, earlier
    // history. Two navigations take the newest record and join their histories.
    if (const auto* earlier = std::get_if<LibraryChange::Navigation>(&pending->change.value)) {
        if (auto* frame = std::get_if<LibraryChange::Frame>(&change.value))
            return LibraryChange::navigation(std::move(frame->record), earlier->history);
        if (auto* later = std::get_if<LibraryChange::Navigation>(&change.value))
            return LibraryChange::navigation(std::move(later->record), merging(earlier->history, later->history));
    }
    if (const auto* earlier = std::get_if<LibraryChange::Favicon>(&pending->change.value)) {
        // Unless the newer favicon change brings a Distinct bookmark update, it keeps the bookmark
        // update still pending and gives up its own owner; a Distinct one replaces the earlier
        // change whole.
        if (auto* later = std::get_if<LibraryChange::Favicon>(&change.value);
            later && !std::holds_alternative<BookmarkIconUpdate::Distinct>(later->bookmark.value)) {
            later->bookmark = earlier->bookmark;
            later->owner.reset();
        }
    }
    // In the remaining combinations the newer change simply replaces the pending one.
    return change;
}

// A page title can be longer than a stored record may be: the name keeps as many whole
// characters as let the record fit.
void fitName(FrameRecord& record)
{
    const auto fits = [&record](std::string_view name) {
        auto candidate = record;
        candidate.name = std::string(name);
        const auto encoded = encodeRecord(candidate);
        return encoded && encoded->size() <= LibraryStore::maximumPayloadBytes;
    };
    // Nothing is cut when the record already fits, nor when it would be too large even with an
    // empty name, since shortening the name could not help then.
    if (fits(record.name) || !fits({}))
        return;
    // Binary search over whole characters: a prefix of `kept` fits and one of `dropped` does not.
    // With 10 characters of which 6 fit, the middles are 5 (fits), 7 (too long) and 6 (fits),
    // which leaves kept at 6 and dropped at 7.
    std::size_t kept = 0;
    std::size_t dropped = graphemeCount(record.name);
    while (dropped - kept > 1) {
        const auto middle = kept + (dropped - kept) / 2;
        (fits(graphemePrefix(record.name, middle)) ? kept : dropped) = middle;
    }
    record.name = std::string(graphemePrefix(record.name, kept));
}

void fitFrameName(LibraryChange& change)
{
    if (auto* frame = std::get_if<LibraryChange::Frame>(&change.value))
        fitName(frame->record);
    else if (auto* navigation = std::get_if<LibraryChange::Navigation>(&change.value))
        fitName(navigation->record);
    else if (auto* connected = std::get_if<LibraryChange::ConnectedFrame>(&change.value))
        fitName(connected->record);
}

} // namespace

// One save: the batch as submitted, and the pieces still to commit when the store refused
// the batch as a whole and the change to blame is being looked for.
struct SaveQueue::SaveRun {
    // Weak: the run rides in the replies of the store's own queue, and a strong hold there would
    // keep the store (and its thread) alive past the session that owns it.
    std::weak_ptr<SaveQueueStore> store;
    std::vector<std::pair<SaveKey, Pending>> batch;
    // What is sent to the store, index for index with the batch: the host may turn a queued change
    // into another form for saving, while the batch keeps the queued form for the acknowledgement.
    std::vector<LibraryChange> changes;
    std::vector<Uuid> covers;
    std::optional<std::uint64_t> bookmarkRevision;
    std::chrono::steady_clock::time_point start;
    // Half-open index ranges into the batch, still to be committed, in batch order.
    std::deque<std::pair<std::size_t, std::size_t>> pieces;
    // One flag per batch entry, set when a piece holding it was committed.
    std::vector<bool> written;
    std::vector<std::pair<std::size_t, std::string>> refused;
    // Set when the database as a whole failed; the remaining pieces are then dropped.
    std::optional<StoreFailure> halt;
    std::optional<std::int64_t> revision;
};

// The host is held by reference and must outlive the queue.
SaveQueue::SaveQueue(SaveQueueHost& host)
    : m_host(host)
{
}

SaveQueue::~SaveQueue() = default;

// The key a record's changes are queued under now: its current epoch, or 0 when none is noted. A
// new epoch gives the same record a new key, so later changes do not merge into those queued under
// the old one.
SaveKey SaveQueue::recordKey(const Uuid& id) const
{
    const auto epoch = m_recordEpoch.find(id);
    return SaveKey::record(id, epoch == m_recordEpoch.end() ? 0 : epoch->second);
}

void SaveQueue::enqueue(LibraryChange change, const SaveKey& key)
{
    // The name is cut before merging, so the record that goes into the queue is already the one
    // that fits.
    fitFrameName(change);
    // Queued again: a change kept aside merges into the newer one, which gets its own
    // attempt at saving, timed from now.
    std::optional<Pending> keptAside;
    if (const auto aside = m_setAside.find(key); aside != m_setAside.end()) {
        keptAside = std::move(aside->second.pending);
        m_setAside.erase(aside);
    }
    const auto existing = m_pending.find(key);
    const Pending* pending = existing != m_pending.end() ? &existing->second : keptAside ? &*keptAside : nullptr;
    auto stored = merged(pending, std::move(change));
    const auto instant = m_host.now();
    // Notes the first change to a key after its submission. If the save succeeds, acknowledge uses
    // this instant as the age of what is still unsaved.
    if (m_submittedIDs.contains(key) && !m_firstPostSubmission.contains(key))
        m_firstPostSubmission.emplace(key, instant);
    ++m_sequence;
    // The place in the save order is that of the first change, while the entry takes the newest
    // sequence. A key queued as 5 and again as 9 keeps place 5, so frequent changes cannot push it
    // back, and the 9 shows a running save that its copy is outdated.
    m_saveOrder.try_emplace(key, m_sequence);
    // A pending key keeps its first instant, so repeated changes do not hide how long the oldest
    // one has waited.
    const auto queuedAt = existing != m_pending.end() ? existing->second.queuedAt : instant;
    m_pending.insert_or_assign(key, Pending {m_sequence, std::move(stored), queuedAt});

    m_host.showStatus(m_pending.size() > maximumPendingKeys ? sessionStatus::backlog : sessionStatus::saving);
}

// Forgets the key whether it is pending or kept aside. A save already under way still writes its
// own copy; acknowledge then finds no entry and leaves the queue alone.
void SaveQueue::withdraw(const SaveKey& key)
{
    m_pending.erase(key);
    m_saveOrder.erase(key);
    m_setAside.erase(key);
}

// Registers the one key being waited for; another call takes its place. finishSave runs `finish`
// with true once a save wrote the key, or with false when the store refused it or persistence
// failed.
void SaveQueue::awaitWrite(const SaveKey& key, std::function<void(bool)> finish)
{
    m_previewWrite = PreviewWrite {key, std::move(finish)};
}

void SaveQueue::updateSaveAge()
{
    if (m_pending.empty()) {
        m_host.showSaveDelayed(false);
        return;
    }
    const auto oldest = std::min_element(m_pending.begin(), m_pending.end(), [](const auto& left, const auto& right) {
        return left.second.queuedAt < right.second.queuedAt;
    })->second.queuedAt;
    // Measured from the oldest entry, not the newest; an age of exactly maximumSaveAge is not yet
    // a delay. A persistence error keeps its own status.
    m_host.showSaveDelayed(m_host.now() - oldest > maximumSaveAge);
    if (m_host.saveDelayed() && !m_host.persistenceError())
        m_host.showStatus(sessionStatus::delayed);
}

void SaveQueue::save()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Calls that come during a save return here; finishSave looks at the queue again, so their
    // changes are not forgotten.
    if (m_saving || m_pending.empty() || !m_store || m_host.persistenceError())
        return;
    m_saving = true;

    auto run = std::make_shared<SaveRun>();
    run->store = m_store;
    std::vector<std::pair<SaveKey, Pending>> order(m_pending.begin(), m_pending.end());
    const auto place = [this](const std::pair<SaveKey, Pending>& pair) {
        const auto found = m_saveOrder.find(pair.first);
        return found == m_saveOrder.end() ? pair.second.sequence : found->second;
    };
    std::sort(order.begin(), order.end(), [&](const auto& left, const auto& right) {
        const auto leftRank = rank(left.first, left.second);
        const auto rightRank = rank(right.first, right.second);
        if (leftRank != rightRank)
            return leftRank < rightRank;
        return place(left) < place(right);
    });
    // Cut only after sorting, so the entries left for the next save are those with the lowest
    // priority.
    if (order.size() > maximumBatch)
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(maximumBatch), order.end());
    run->batch = std::move(order);

    bool holdsBookmarks = false;
    m_submittedIDs.clear();
    for (const auto& [key, entry] : run->batch) {
        run->changes.push_back(m_host.changeForSave(entry.change));
        // What this save writes of a new history is no longer new afterwards.
        if (const auto* navigation = std::get_if<LibraryChange::Navigation>(&entry.change.value)) {
            auto delta = navigation->history;
            // Only the queue's entry loses its created items; the batch and the changes hold full
            // copies. A navigation merged in during the save therefore does not bring them along
            // again. The sequence stays the same, so acknowledge still sees the entry as
            // unchanged.
            delta.created.clear();
            m_pending.insert_or_assign(key,
                Pending {entry.sequence, LibraryChange::navigation(navigation->record, std::move(delta)),
                    entry.queuedAt});
        }
        holdsBookmarks = holdsBookmarks || std::holds_alternative<SaveKey::Bookmarks>(key.value);
        m_submittedIDs.insert(key);
    }
    m_firstPostSubmission.clear();
    // The covers are needed only by the commit that writes the bookmarks, so the host is asked for
    // them only when the batch has some.
    if (holdsBookmarks)
        run->covers = m_host.coverLeases();
    run->bookmarkRevision = m_host.bookmarkRevision();
    run->written.assign(run->batch.size(), false);
    run->pieces.emplace_back(0, run->batch.size());
    // Taken once for the run, so the measured time includes the retries of halved pieces.
    run->start = m_host.now();
    commitNextPiece(run);
}

void SaveQueue::commitNextPiece(const std::shared_ptr<SaveRun>& run)
{
    if (run->pieces.empty()) {
        finishSave(run);
        return;
    }
    const auto [begin, end] = run->pieces.front();
    run->pieces.pop_front();
    // The piece is copied because the run's changes are needed again, for smaller pieces if this
    // one is refused and for the acknowledgement at the end.
    std::vector<LibraryChange> changes(run->changes.begin() + static_cast<std::ptrdiff_t>(begin),
        run->changes.begin() + static_cast<std::ptrdiff_t>(end));
    const bool holdsBookmarks = std::any_of(run->batch.begin() + static_cast<std::ptrdiff_t>(begin),
        run->batch.begin() + static_cast<std::ptrdiff_t>(end),
        [](const auto& pair) { return std::holds_alternative<SaveKey::Bookmarks>(pair.first.value); });
    const auto store = run->store.lock();
    if (!store)
        return;
    // The reply may come after the queue is gone, so it first locks the host's lifetime token and
    // touches `this` only if that succeeds.
    store->commit(std::move(changes), holdsBookmarks ? run->covers : std::vector<Uuid> {}, run->bookmarkRevision,
        [weak = m_host.lifetime(), this, run, begin, end](SaveQueueStore::CommitResult result) {
        if (const auto held = weak.lock())
            pieceCommitted(run, begin, end, std::move(result));
    });
}

void SaveQueue::pieceCommitted(const std::shared_ptr<SaveRun>& run, std::size_t begin, std::size_t end,
    SaveQueueStore::CommitResult result)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (result) {
        std::fill(run->written.begin() + static_cast<std::ptrdiff_t>(begin),
            run->written.begin() + static_cast<std::ptrdiff_t>(end), true);
        run->revision = std::max(run->revision.value_or(*result), *result);
    } else if (wholeDatabaseFailure(result.error())) {
        run->halt = result.error();
        // Stops the search at once. Pieces committed before this one stay marked as written and
        // are still acknowledged in finishSave.
        run->pieces.clear();
    } else if (end - begin > 1) {
        // Halves in order, so a frame comes before the connector that needs it.
        const auto middle = begin + (end - begin) / 2;
        // The second half goes to the front first so that the first half ends up before it. With
        // four changes and the third bad, [0,4) is refused, [0,2) written, [2,4) refused, [2,3)
        // recorded as refused and [3,4) written.
        run->pieces.emplace_front(middle, end);
        run->pieces.emplace_front(begin, middle);
    } else {
        run->refused.emplace_back(begin, result.error().description());
    }
    commitNextPiece(run);
}

// Settles one written key. An unchanged entry leaves the queue with its place, its epoch and its
// durability assets, which are collected in `released` for the caller to release; a changed entry
// keeps its place and its assets until the newer version is written.
void SaveQueue::acknowledge(const SaveKey& key, const Pending& submitted, std::vector<Identity<AssetTag>>& released)
{
    const auto current = m_pending.find(key);
    if (current == m_pending.end())
        return;
    if (current->second.sequence != submitted.sequence) {
        // Changed during the save: it stays, without what this save wrote of its history.
        auto* now = std::get_if<LibraryChange::Navigation>(&current->second.change.value);
        const auto* then = std::get_if<LibraryChange::Navigation>(&submitted.change.value);
        if (now && then)
            now->history = acknowledging(now->history, then->history);
        // The older modification is saved now, so the age starts at the first later one. Queued at
        // second 10, submitted at 12 and changed at 13 and 15, the entry now counts from 13.
        if (const auto changed = m_firstPostSubmission.find(key); changed != m_firstPostSubmission.end())
            current->second.queuedAt = changed->second;
        return;
    }
    m_pending.erase(current);
    m_saveOrder.erase(key);
    // The epoch is dropped only if it is still the one that was saved; a later epoch belongs to
    // changes queued under another key.
    if (const auto* record = std::get_if<SaveKey::Record>(&key.value)) {
        if (const auto epoch = m_recordEpoch.find(record->id);
            epoch != m_recordEpoch.end() && epoch->second == record->epoch)
            m_recordEpoch.erase(epoch);
    } else if (const auto* branch = std::get_if<SaveKey::Branch>(&key.value)) {
        forgetMovedEpochs(*branch, submitted);
    }
    if (const auto assets = m_durabilityAssets.find(key); assets != m_durabilityAssets.end()) {
        released.insert(released.end(), assets->second.begin(), assets->second.end());
        m_durabilityAssets.erase(assets);
    }
}

void SaveQueue::forgetMovedEpochs(const SaveKey::Branch& branch, const Pending& submitted)
{
    const auto* moved = std::get_if<LibraryChange::BranchPositions>(&submitted.change.value);
    if (!moved)
        return;
    m_pendingBranchMoves -= static_cast<std::int64_t>(moved->positions.size());
    for (const auto& position : moved->positions) {
        const Uuid& frame = position.frame.rawValue;
        const auto epoch = m_recordEpoch.find(frame);
        // An epoch still used by a pending record must stay, or recordKey would fall back to 0 and
        // the record's next change would not merge. If branch 7 moved a frame with a pending
        // change under epoch 7, the epoch goes when that record is acknowledged instead.
        if (epoch != m_recordEpoch.end() && epoch->second == branch.value
            && !m_pending.contains(SaveKey::record(frame, branch.value)))
            m_recordEpoch.erase(epoch);
    }
}

void SaveQueue::keepAside(const SaveKey& key, const Pending& submitted, std::string failure)
{
    const auto current = m_pending.find(key);
    // A newer change under the key gets its own attempt.
    if (current == m_pending.end() || current->second.sequence != submitted.sequence)
        return;
    // Out of the pending map the change is no longer picked by save, so a refused change does not
    // make the queue retry without end. The next enqueue under its key brings it back.
    m_setAside.insert_or_assign(key, SetAside {current->second, std::move(failure)});
    m_pending.erase(current);
    m_saveOrder.erase(key);
}

void SaveQueue::recordSample(double milliseconds)
{
    if (m_saveSamples.size() < maximumSamples) {
        m_saveSamples.push_back(milliseconds);
    } else {
        // Once full, the slots are overwritten in turn, so the samples are not in time order;
        // percentile sorts a copy.
        m_saveSamples[m_sampleCursor] = milliseconds;
        m_sampleCursor = (m_sampleCursor + 1) % maximumSamples;
    }
}

void SaveQueue::recordBranchSample(std::map<std::string, double> sample)
{
    // Unlike the save samples, the first ones are kept here and later ones are only counted as
    // dropped.
    if (m_branchSaveSamples.size() >= maximumSamples) {
        ++m_branchSaveDrops;
        return;
    }
    m_branchSaveSamples.push_back(std::move(sample));
}

void SaveQueue::recordRunSample(const SaveRun& run, double milliseconds)
{
    recordSample(milliseconds);
    if (!m_host.measuresBranchSaves())
        return;
    std::size_t positions = 0;
    std::size_t changes = 0;
    for (std::size_t index = 0; index < run.changes.size(); ++index) {
        // Only written changes count, so a refused branch move does not appear as saved positions.
        if (!run.written[index])
            continue;
        ++changes;
        if (const auto* moved = std::get_if<LibraryChange::BranchPositions>(&run.changes[index].value))
            positions += moved->positions.size();
    }
    if (positions == 0)
        return;
    recordBranchSample({{"ack", m_host.uptime()}, {"ms", milliseconds}, {"positions", static_cast<double>(positions)},
        {"changes", static_cast<double>(changes)}, {"revision", static_cast<double>(run.revision.value_or(0))}});
}

double SaveQueue::percentile(double fraction) const
{
    if (m_saveSamples.empty())
        return 0;
    auto sorted = m_saveSamples;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: for 0.5 and 5 samples, 2.5 rounds up to rank 3, index 2. The clamp covers a
    // fraction of 0, which would give index -1.
    const auto rank = static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    const auto index = std::clamp<std::int64_t>(rank - 1, 0, static_cast<std::int64_t>(sorted.size()) - 1);
    return sorted[static_cast<std::size_t>(index)];
}

// Acknowledges what the run wrote; true when the waiting key was among it.
bool SaveQueue::acknowledgeWritten(const SaveRun& run, std::vector<Identity<AssetTag>>& released)
{
    // These pointers lead into the run's changes and serve only for the call to the host, which
    // hears of the written frames before their entries are settled.
    std::vector<const FrameRecord*> frames;
    for (std::size_t index = 0; index < run.changes.size(); ++index)
        if (const auto* record = frameRecordOf(run.changes[index]); record && run.written[index])
            frames.push_back(record);
    m_host.framesWritten(frames);
    // The caller must make sure something was written, since only a committed piece sets the run's
    // revision.
    m_acknowledgedRevision = std::max(m_acknowledgedRevision, *run.revision);
    const std::chrono::duration<double, std::milli> elapsed = m_host.now() - run.start;
    recordRunSample(run, elapsed.count());
    bool previewWritten = false;
    for (std::size_t index = 0; index < run.batch.size(); ++index) {
        if (!run.written[index])
            continue;
        const auto& [key, submitted] = run.batch[index];
        acknowledge(key, submitted, released);
        if (m_previewWrite && m_previewWrite->key == key)
            previewWritten = true;
    }
    return previewWritten;
}

// Keeps aside what the store refused on its own and tells of it; true when the waiting key
// was among it (its write then failed).
bool SaveQueue::keepRefusedAside(const SaveRun& run, bool& previewWritten)
{
    bool previewSettled = false;
    for (const auto& [index, failure] : run.refused) {
        const auto& [key, submitted] = run.batch[index];
        keepAside(key, submitted, failure);
        if (m_previewWrite && m_previewWrite->key == key) {
            previewSettled = true;
            previewWritten = false;
        }
    }
    // With nothing refused now but changes still aside from earlier saves, neither branch applies
    // and the earlier notice stays.
    if (run.refused.empty() && m_setAside.empty()) {
        // Everything once kept aside has been written or replaced since.
        m_host.showSetAsideNotice(std::nullopt);
    } else if (!run.refused.empty()) {
        // The count includes changes kept aside by earlier saves, while the text quotes only the
        // last refusal of this run.
        const auto count = m_setAside.size();
        m_host.showSetAsideNotice(
            (count == 1 ? std::string("A change could not be saved and is kept aside: ")
                        : std::to_string(count) + " changes could not be saved and are kept aside: ")
            + run.refused.back().second);
    }
    return previewSettled;
}

void SaveQueue::finishSave(const std::shared_ptr<SaveRun>& run)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const bool anyWritten = std::find(run->written.begin(), run->written.end(), true) != run->written.end();
    std::vector<Identity<AssetTag>> released;
    // What was written is acknowledged even if a later piece halted the run, so it does not stay
    // queued. Refused changes of a halted run are not kept aside; they stay pending.
    bool previewWritten = anyWritten && acknowledgeWritten(*run, released);
    bool previewSettled = previewWritten;
    if (run->halt) {
        m_host.failPersistence("Could not save: " + run->halt->description());
        m_host.showStatus(sessionStatus::unsaved);
    } else {
        // The call stands left of the `||` so that it runs even when the waiting key is already
        // settled.
        previewSettled = keepRefusedAside(*run, previewWritten) || previewSettled;
        if (m_sourceChangesPending)
            m_host.collectGeometry();
        m_host.showStatus(m_pending.empty() && !m_sourceChangesPending ? sessionStatus::saved : sessionStatus::saving);
    }
    const auto store = run->store.lock();
    for (const auto& asset : released)
        if (store)
            store->releaseAsset(asset);

    if (m_previewWrite && (m_host.persistenceError() || previewSettled)) {
        // The callback is taken out and the slot cleared before it runs, so it can register a new
        // wait without having it erased.
        auto finish = std::move(m_previewWrite->finish);
        m_previewWrite.reset();
        if (finish)
            finish(!m_host.persistenceError() && previewWritten);
    }
    if (!m_host.persistenceError() && store)
        store->cleanAssets(16, [](SaveQueueStore::CleanResult) {});

    m_submittedIDs.clear();
    m_firstPostSubmission.clear();
    // Until here the flag makes any save requested by the host calls or the callback return at
    // once. It must be cleared before the last lines, or the next batch could not start.
    m_saving = false;
    updateSaveAge();
    m_host.saveEnded();
    if (!m_host.persistenceError() && !m_pending.empty())
        save();
}

namespace {

// Runs the queue's store calls on the store's actor and sends the replies to the main executor,
// where the queue expects them.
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
        // The arguments move into the task because it runs after this call has returned.
        m_actor->async([changes = std::move(changes), covers = std::move(covers), bookmarkRevision](
                           LibraryStore& store) { return store.commit(changes, covers, bookmarkRevision); },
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
    // Held by reference, so the executor must outlive this store.
    platform::Executor& m_main;
};

} // namespace

// The class is local to this file, so the queue's owner gets it through this function, as the
// plain interface.
std::shared_ptr<SaveQueueStore> actorSaveStore(std::shared_ptr<LibraryStoreActor> actor, platform::Executor& main)
{
    return std::make_shared<ActorSaveStore>(std::move(actor), main);
}

} // namespace plenix::library
