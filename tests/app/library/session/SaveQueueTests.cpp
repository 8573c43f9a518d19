/*
 * Drives a session's save queue against a fake store that holds each commit until the test answers
 * or fails it, so the state between sending and acknowledgement can be checked. Changes are queued
 * under a key, save() sends up to 256 of them, and the answer clears what was written and starts
 * the next batch if something is left. A failure of the whole database halts saving until the
 * session's error is cleared. With a store that refuses single changes, the queue instead commits
 * in pieces, sets the refused change aside and writes the rest. Time moves only when a test
 * advances the window's clock.
 */
#include "tests/app/library/session/FakeSaveStore.h"
#include "tests/app/library/session/SessionTesting.h"

#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/GraphemeClusters.h"
#include "app/library/records/RecordCoding.h"

namespace plenix::library::testing {
namespace {

using namespace std::chrono_literals;

// Each call makes a record with an id of its own, so two calls give two separate entries in the
// queue; tests that want the same frame again copy the record.
FrameRecord frameOn(const Identity<PlenixTag>& plenix, std::string name = "Frame")
{
    FrameRecord record;
    record.plenix = plenix;
    record.name = std::move(name);
    return record;
}

// Covers the three kinds of change that carry a whole frame record; for others, such as a removal
// or a favicon, it returns null. The pointer leads into the change and is good only as long as the
// change is.
const FrameRecord* frameOf(const LibraryChange& change)
{
    if (const auto* frame = std::get_if<LibraryChange::Frame>(&change.value))
        return &frame->record;
    if (const auto* connected = std::get_if<LibraryChange::ConnectedFrame>(&change.value))
        return &connected->record;
    if (const auto* navigation = std::get_if<LibraryChange::Navigation>(&change.value))
        return &navigation->record;
    return nullptr;
}

class SaveQueueTest : public ::testing::Test {
protected:
    SaveQueueTest() { session().saveQueue().setStore(store); }
    PlenixLibrarySession& session() { return *window.session; }

    // The key comes from the session, not from the id alone, because it also depends on the epoch
    // the queue holds for the record. The key is returned so that tests can look the entry up
    // later.
    SaveKey queueFrame(const FrameRecord& record)
    {
        const auto key = session().recordKey(record.id.rawValue);
        session().enqueue(LibraryChange::frame(record), key);
        return key;
    }

    // The order of these members matters: the windows library is built on `main` and the window on
    // the library, and they are destroyed in reverse.
    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
    Window window {&windows};
    std::shared_ptr<FakeSaveStore> store = std::make_shared<FakeSaveStore>();
    Identity<PlenixTag> plenix;
};

TEST_F(SaveQueueTest, ABatchGoesBookmarksPlenixesFramesFavicons)
{
    const auto raster = FaviconRaster::create(std::vector<std::uint8_t> {1, 1, 9, 9, 9, 255});
    ASSERT_TRUE(raster.has_value());
    // Queued as favicon, frame, plenix, bookmarks, so the order checked below can only come from
    // sorting by kind, not from the order of queuing.
    session().enqueue(LibraryChange::favicon({}, {}, "https://a.test/", *raster, {BookmarkIconUpdate::Preserve {}}),
        SaveKey::favicon("https://a.test/"));
    const auto frame = frameOn(plenix);
    queueFrame(frame);
    auto record = testing::plenix("Work");
    record.id = plenix;
    session().enqueue(LibraryChange::plenix(record), session().recordKey(plenix.rawValue));
    session().enqueue(LibraryChange::bookmarks({}), SaveKey::bookmarks());

    session().save();
    ASSERT_EQ(store->waiting.size(), 1u);
    const auto& changes = store->waiting.front().changes;
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<LibraryChange::Bookmarks>(changes[0].value));
    EXPECT_TRUE(std::holds_alternative<LibraryChange::Plenix>(changes[1].value));
    EXPECT_TRUE(std::holds_alternative<LibraryChange::Frame>(changes[2].value));
    EXPECT_TRUE(std::holds_alternative<LibraryChange::Favicon>(changes[3].value));
    EXPECT_EQ(store->waiting.front().bookmarkRevision, windows.bookmarkRevision());

    // A second call while the batch is in flight does nothing.
    session().save();
    EXPECT_EQ(store->commits, 1);
    store->answer();
    EXPECT_TRUE(session().saveQueue().pending().empty());
    EXPECT_TRUE(session().saveQueue().saveOrder().empty());
    EXPECT_EQ(session().status.peek(), "Saved");
    EXPECT_EQ(session().saveQueue().acknowledgedRevision(), 1);
    // Cleaning is asked for once, after the commit is written. After a failed commit there is no
    // such call, as the test of a halted save checks.
    EXPECT_EQ(store->cleanLimits, std::vector<std::int64_t> {16});
    EXPECT_FALSE(session().saveQueue().saving());
}

TEST_F(SaveQueueTest, ThreeHundredChangesDrainInBatchesOf256And44InQueueOrder)
{
    std::vector<Identity<FrameTag>> order;
    for (int index = 0; index < 300; ++index) {
        const auto frame = frameOn(plenix);
        order.push_back(frame.id);
        queueFrame(frame);
    }
    session().save();
    ASSERT_EQ(store->waiting.size(), 1u);
    const auto first = store->answer();
    ASSERT_EQ(first.size(), 256u);
    ASSERT_EQ(store->waiting.size(), 1u) << "the end of a save starts the next at once";
    const auto second = store->answer();
    ASSERT_EQ(second.size(), 44u);
    // Both batches are read as one list: index 255 is the last change of the first batch, and
    // index 256 is change 0 of the second.
    for (std::size_t index = 0; index < 300; ++index)
        EXPECT_EQ(frameOf(index < 256 ? first[index] : second[index - 256])->id, order[index]);
    EXPECT_TRUE(session().saveQueue().pending().empty());
    // Each commit counts for itself, so two batches give revision 2 and two samples.
    EXPECT_EQ(session().saveQueue().acknowledgedRevision(), 2);
    EXPECT_EQ(session().saveQueue().samples().size(), 2u);
}

TEST_F(SaveQueueTest, AFrameChangedDuringItsSaveStaysWithTheTimeOfThatChange)
{
    auto moved = frameOn(plenix);
    const auto still = frameOn(plenix);
    const auto movedKey = queueFrame(moved);
    const auto stillKey = queueFrame(still);
    session().save();
    // The moved frame is queued at 0 ms and sent, then changed at 700 ms and again at 1000 ms. The
    // answer covers only the version from 0 ms, so the entry that stays must date from 700 ms:
    // neither from the version already written nor from the latest edit.
    window.clock.advance(700ms);
    const auto changedAt = window.clock.now();
    moved.placement.x = 12;
    queueFrame(moved);
    window.clock.advance(300ms);
    queueFrame(moved);
    store->answer();

    EXPECT_FALSE(session().hasPending(stillKey));
    ASSERT_TRUE(session().hasPending(movedKey));
    EXPECT_EQ(session().saveQueue().pending().at(movedKey).queuedAt, changedAt);
    // The chained save writes it.
    ASSERT_EQ(store->waiting.size(), 1u);
    // Only the moved frame goes out again; the still one was covered by the first answer.
    ASSERT_EQ(store->waiting.front().changes.size(), 1u);
    EXPECT_EQ(frameOf(store->waiting.front().changes[0])->placement.x, 12);
    EXPECT_EQ(session().status.peek(), "Saving…");
    store->answer();
    EXPECT_TRUE(session().saveQueue().pending().empty());
    EXPECT_EQ(session().status.peek(), "Saved");
}

TEST_F(SaveQueueTest, AFailedCommitHaltsUntilRetryWhichSavesTheSameEntries)
{
    std::vector<SaveKey> keys;
    for (int index = 0; index < 3; ++index)
        keys.push_back(queueFrame(frameOn(plenix)));
    // Copied before the save, to show that a failed batch keeps its places in the queue and the
    // retry sends the same entries in the same order.
    const auto ordersBefore = session().saveQueue().saveOrder();
    session().save();
    store->fail("database or disk is full");
    EXPECT_EQ(store->commits, 1) << "a full disk is not looked into change by change";
    EXPECT_EQ(session().persistenceError.peek(), "Could not save: database or disk is full");
    EXPECT_EQ(session().status.peek(), "Unsaved changes");
    EXPECT_EQ(session().saveQueue().pending().size(), 3u);
    EXPECT_EQ(session().saveQueue().saveOrder(), ordersBefore);
    EXPECT_EQ(session().saveQueue().acknowledgedRevision(), 0);
    EXPECT_TRUE(session().saveQueue().samples().empty());
    EXPECT_TRUE(store->cleanLimits.empty());

    // The timer's saves do nothing while halted; the age check keeps the failure's status.
    window.clock.advance(3s);
    session().save();
    session().updateSaveAge();
    EXPECT_EQ(store->commits, 1);
    // The entries are 3 s old, past the limit of 2 s, so they count as delayed even though no new
    // commit was tried.
    EXPECT_TRUE(session().saveDelayed.peek());
    EXPECT_EQ(session().status.peek(), "Unsaved changes");

    session().persistenceError.set(std::nullopt);
    session().save();
    ASSERT_EQ(store->waiting.size(), 1u);
    EXPECT_EQ(store->waiting.front().changes.size(), 3u);
    store->answer();
    EXPECT_TRUE(session().saveQueue().pending().empty());
    EXPECT_FALSE(session().saveDelayed.peek());
}

// A waiter hears of success only when its key was in the written batch, but it hears of any
// failure, since a halted queue will not get to its key either. The callback runs after the
// answer, not when the batch is sent.
TEST_F(SaveQueueTest, APreviewWriteIsToldOnlyAboutItsOwnKeyOrAFailure)
{
    struct Case {
        const char* name;
        bool keyInBatch;
        bool fails;
        // Empty means that the callback must not run at all, which is different from being told
        // false.
        std::optional<bool> told;
    };
    for (const auto& test : std::vector<Case> {
             {"key written", true, false, true},
             {"key not in batch", false, false, std::nullopt},
             {"failure, key in batch", true, true, false},
             {"failure, key not in batch", false, true, false},
         }) {
        SCOPED_TRACE(test.name);
        // A new window and store for each case, so that a halt or a waiter left over from one case
        // cannot reach the next.
        Window other(&windows);
        auto fake = std::make_shared<FakeSaveStore>();
        other.session->saveQueue().setStore(fake);
        const auto frame = frameOn(plenix);
        const auto key = SaveKey::record(frame.id.rawValue, 0);
        if (test.keyInBatch)
            other.session->enqueue(LibraryChange::frame(frame), key);
        else
            other.session->enqueue(LibraryChange::frame(frameOn(plenix)), SaveKey::record(Uuid::random(), 0));
        std::optional<bool> told;
        other.session->saveQueue().awaitWrite(key, [&](bool written) { told = written; });
        other.session->save();
        if (test.fails)
            fake->fail("disk I/O error");
        else
            fake->answer();
        EXPECT_EQ(told, test.told);
        // Being told ends the wait, so only the row whose key was not in the batch leaves a waiter
        // behind.
        EXPECT_EQ(other.session->saveQueue().awaitsWrite(), !test.told.has_value());
    }
}

TEST_F(SaveQueueTest, HistoryWrittenBySaveIsNoLongerNewAndIsDroppedFromALaterChange)
{
    auto record = frameOn(plenix);
    HistoryEntry first;
    first.frame = record.id;
    HistoryDelta delta;
    delta.entries.push_back(first);
    delta.created.insert(first.id);
    const auto key = session().recordKey(record.id.rawValue);
    session().enqueue(LibraryChange::navigation(record, delta), key);
    session().save();
    // The new ids are cleared from the pending entry as soon as the batch is sent, while the entry
    // itself stays until the answer.
    EXPECT_TRUE(std::get<LibraryChange::Navigation>(session().saveQueue().pending().at(key).change.value)
                    .history.created.empty());
    // The frame navigates again during the save: only the new entry is left to write.
    HistoryEntry second;
    second.frame = record.id;
    HistoryDelta later;
    // This delta repeats the first entry but names only the second as created. When the answer
    // comes, the entry already written is taken out of the merged history and the second remains.
    later.entries = {first, second};
    later.created.insert(second.id);
    session().enqueue(LibraryChange::navigation(record, later), key);
    store->answer();
    // The answer has already started the next save, but the entry stays pending until that one is
    // answered too, so it can still be read here.
    const auto& left =
        std::get<LibraryChange::Navigation>(session().saveQueue().pending().at(key).change.value).history;
    ASSERT_EQ(left.entries.size(), 1u);
    EXPECT_EQ(left.entries[0].id, second.id);
}

TEST_F(SaveQueueTest, LeasesAreReleasedOnceTheirChangeIsWritten)
{
    const auto frame = frameOn(plenix);
    const auto key = queueFrame(frame);
    const Identity<AssetTag> asset;
    // Ties the asset to the entry's key. Sending the batch is not enough to release it; the asset
    // must stay until the store confirms that the change using it is written.
    session().saveQueue().holdAsset(key, asset);
    session().save();
    EXPECT_TRUE(store->released.empty());
    store->answer();
    EXPECT_EQ(store->released, std::vector<Identity<AssetTag>> {asset});
    EXPECT_FALSE(session().saveQueue().durabilityAssets().contains(key));
}

// The fake refuses a frame named "bad", and a connector whose origin was never written.
class RefusingStoreTest : public SaveQueueTest {
protected:
    RefusingStoreTest()
    {
        // Judges a batch as one transaction. Frames are added to a copy of `stored`, which
        // replaces the original only if no change is refused, so a refused batch leaves nothing
        // behind and raises no revision. A connector passes if its origin was stored earlier or
        // comes before it in the same batch.
        store->decide = [this](const std::vector<LibraryChange>& changes) -> SaveQueueStore::CommitResult {
            std::set<Identity<FrameTag>> known = stored;
            for (const auto& change : changes) {
                const auto* record = frameOf(change);
                if (record && record->name == "bad")
                    return failure(StoreFailure(LibraryFailure {"The record is too large to save."}));
                const auto* connected = std::get_if<LibraryChange::ConnectedFrame>(&change.value);
                if (connected && !known.contains(connected->connector.origin))
                    return failure(StoreFailure(LibraryFailure {"FOREIGN KEY constraint failed"}));
                if (record)
                    known.insert(record->id);
            }
            stored = std::move(known);
            return ++store->revision;
        };
    }
    // Kept from commit to commit like rows in a table, so a connector can refer to a frame written
    // by an earlier save.
    std::set<Identity<FrameTag>> stored;
};

TEST_F(RefusingStoreTest, AChangeRefusedOnItsOwnIsKeptAsideAndTheRestIsWritten)
{
    std::vector<FrameRecord> good;
    for (int index = 0; index < 7; ++index)
        good.push_back(frameOn(plenix));
    for (std::size_t index = 0; index < 3; ++index)
        queueFrame(good[index]);
    // The bad frame is the fourth of eight, with good ones on both sides, so the changes before it
    // and those after it must both get through.
    const auto bad = frameOn(plenix, "bad");
    const auto badKey = queueFrame(bad);
    for (std::size_t index = 3; index < good.size(); ++index)
        queueFrame(good[index]);
    session().save();
    store->drain();

    // A change refused on its own does not halt saving: the error stays empty, and the entry moves
    // from the pending changes to those set aside, together with the store's reason.
    EXPECT_FALSE(session().persistenceError.peek());
    EXPECT_TRUE(session().saveQueue().pending().empty());
    ASSERT_TRUE(session().saveQueue().setAside().contains(badKey));
    EXPECT_EQ(session().saveQueue().setAside().at(badKey).failure, "The record is too large to save.");
    for (const auto& frame : good)
        EXPECT_TRUE(stored.contains(frame.id));
    ASSERT_EQ(session().notices.peek().size(), 1u);
    EXPECT_EQ(session().notices.peek()[0].id, PlenixLibrarySession::setAsideNotice);
    EXPECT_EQ(session().notices.peek()[0].message,
        "A change could not be saved and is kept aside: The record is too large to save.");
    EXPECT_EQ(session().status.peek(), "Saved");
    EXPECT_FALSE(session().saveDelayed.peek());

    // Later saves are not held up by it, and a new change under its key is tried again.
    const auto later = frameOn(plenix);
    queueFrame(later);
    // The copy keeps the id and therefore the key. Queuing it takes the old entry out of those set
    // aside at once, before any save runs.
    auto renamed = bad;
    renamed.name = "fine now";
    queueFrame(renamed);
    EXPECT_FALSE(session().saveQueue().setAside().contains(badKey));
    EXPECT_EQ(session().saveQueue().pending().at(badKey).queuedAt, window.clock.now()) << "timed from its new change";
    session().save();
    // Nothing is refused this time, so one commit writes both frames and there is no search in
    // pieces.
    EXPECT_EQ(store->drain(), 1);
    EXPECT_TRUE(stored.contains(later.id));
    EXPECT_TRUE(stored.contains(bad.id));
    EXPECT_TRUE(session().notices.peek().empty()) << "nothing is kept aside any more";
}

TEST_F(RefusingStoreTest, AConnectorToAFrameKeptAsideIsKeptAsideToo)
{
    const auto bad = frameOn(plenix, "bad");
    const auto child = frameOn(plenix);
    const auto other = frameOn(plenix);
    queueFrame(bad);
    // With this connector held by the session, queuing the child's frame produces a change that
    // carries the connector too. The fake then looks for the origin, which is the frame it
    // refuses.
    heldFrames(session()).connectors.insert_or_assign(child.id, FrameConnector {plenix, bad.id, child.id, 1});
    const auto childKey = queueFrame(child);
    queueFrame(other);
    session().save();
    store->drain();
    EXPECT_FALSE(session().persistenceError.peek());
    EXPECT_TRUE(session().saveQueue().pending().empty());
    // The bad frame is refused for its name. The child, tried without it, is refused because its
    // origin was never stored. The third frame depends on neither and is written.
    EXPECT_EQ(session().saveQueue().setAside().size(), 2u);
    EXPECT_EQ(session().saveQueue().setAside().at(childKey).failure, "FOREIGN KEY constraint failed");
    EXPECT_TRUE(stored.contains(other.id));
    // The two refusals have different reasons; a single notice gives their number and the reason
    // of the last one.
    EXPECT_EQ(session().notices.peek().back().message,
        "2 changes could not be saved and are kept aside: FOREIGN KEY constraint failed");
}

TEST_F(RefusingStoreTest, AHistoryKeptAsideIsNotLostWhenItsFrameChangesAgain)
{
    auto record = frameOn(plenix, "bad");
    HistoryEntry entry;
    entry.frame = record.id;
    HistoryDelta delta;
    delta.entries.push_back(entry);
    const auto key = session().recordKey(record.id.rawValue);
    session().enqueue(LibraryChange::navigation(record, delta), key);
    // A second, good frame makes the first batch more than one change, so the bad one has to be
    // found among others.
    queueFrame(frameOn(plenix));
    session().save();
    store->drain();
    ASSERT_TRUE(session().saveQueue().setAside().contains(key));
    record.name = "Readable";
    session().enqueue(LibraryChange::frame(record), key);
    // The new change is a plain frame without history. It is merged with the entry set aside just
    // as with a pending navigation: the record is the new one, the history the old one. Replacing
    // the entry outright would lose the visit.
    const auto& queued = std::get<LibraryChange::Navigation>(session().saveQueue().pending().at(key).change.value);
    EXPECT_EQ(queued.record.name, "Readable");
    EXPECT_EQ(queued.history.entries.size(), 1u);
}

TEST_F(RefusingStoreTest, AnEditDuringTheRefusedSaveGetsItsOwnAttemptAndIsWritten)
{
    auto edited = frameOn(plenix, "bad");
    const auto key = queueFrame(edited);
    queueFrame(frameOn(plenix));
    session().save();
    // The batch already out holds the old name, so its refusal says nothing about the edit that
    // follows. The edited entry must stay pending and be tried with its new content.
    ASSERT_EQ(store->waiting.size(), 1u);
    // The user edits the frame while the save that will refuse it is still out.
    edited.name = "fine now";
    queueFrame(edited);
    store->drain();

    EXPECT_FALSE(session().saveQueue().setAside().contains(key)) << "set aside with the old failure";
    EXPECT_TRUE(session().saveQueue().pending().empty());
    EXPECT_TRUE(stored.contains(edited.id));
    // Searched from the end to find the latest write of this frame, whose name must be the edited
    // one.
    const auto written = std::find_if(store->written.rbegin(), store->written.rend(), [&](const LibraryChange& change) {
        const auto* record = frameOf(change);
        return record && record->id == edited.id;
    });
    ASSERT_NE(written, store->written.rend());
    EXPECT_EQ(frameOf(*written)->name, "fine now");
    EXPECT_TRUE(session().notices.peek().empty()) << "a notice for a change since written";
}

// The batch of eight is refused as a whole, then written in pieces, each raising the fake's
// revision by one. The queue must report the last of these, not the revision of the first piece
// that succeeded.
TEST_F(RefusingStoreTest, ASaveSplitIntoSeveralCommitsAcknowledgesTheHighestRevisionWritten)
{
    queueFrame(frameOn(plenix, "bad"));
    for (int index = 0; index < 7; ++index)
        queueFrame(frameOn(plenix));
    session().save();
    EXPECT_GT(store->drain(), 2) << "the refusal was looked for in pieces";
    EXPECT_EQ(session().saveQueue().acknowledgedRevision(), store->revision);
    // Shows that more than one piece was accepted; with a single one, the comparison above would
    // prove nothing about the highest.
    EXPECT_GT(store->revision, 1);
}

// These three messages concern the database, not one change, so trying smaller pieces would only
// repeat the failure. One commit is made, all four entries stay pending and none is set aside,
// unlike a refusal such as a record too large.
TEST_F(RefusingStoreTest, WholeDatabaseFailuresHaltWithoutLookingForOneChange)
{
    for (const auto* text : {"database or disk is full", "database is locked", "disk I/O error"}) {
        SCOPED_TRACE(text);
        Window other(&windows);
        // A plain fake without the fixture's rule for refusing, so its commit waits until the test
        // fails it by hand.
        auto fake = std::make_shared<FakeSaveStore>();
        other.session->saveQueue().setStore(fake);
        for (int index = 0; index < 4; ++index)
            other.session->enqueue(LibraryChange::frame(frameOn(plenix)), SaveKey::record(Uuid::random(), 0));
        other.session->save();
        fake->fail(text);
        EXPECT_EQ(fake->commits, 1);
        EXPECT_EQ(other.session->persistenceError.peek(), "Could not save: " + std::string(text));
        EXPECT_EQ(other.session->saveQueue().pending().size(), 4u);
        EXPECT_TRUE(other.session->saveQueue().setAside().empty());
    }
}

TEST_F(SaveQueueTest, ALongPageTitleIsCutSoTheRecordFits)
{
    // Makes 30000 characters in 110000 bytes: 10000 of three bytes, built from two code points,
    // and 20000 of four bytes. A cut made by bytes or by code points could therefore land inside a
    // character.
    std::string title;
    for (int index = 0; index < 30000; ++index)
        title += index % 3 == 0 ? "e\xCC\x81" : "\xF0\x9F\x8C\x8A"; // e + combining acute, a wave
    for (const bool navigation : {false, true}) {
        SCOPED_TRACE(navigation ? "navigation" : "frame");
        auto record = frameOn(plenix, title);
        const auto key = session().recordKey(record.id.rawValue);
        session().enqueue(navigation ? LibraryChange::navigation(record, {}) : LibraryChange::frame(record), key);
        const auto& stored = *frameOf(session().saveQueue().pending().at(key).change);
        ASSERT_LT(stored.name.size(), title.size());
        EXPECT_EQ(title.substr(0, stored.name.size()), stored.name);
        // The limit applies to the encoded record and not to the title alone, so the other fields
        // take their share of the room.
        EXPECT_LE(encodeRecord(stored)->size(), LibraryStore::maximumPayloadBytes);
        // One character more would not fit, and no character is split.
        auto longer = stored;
        // Takes one whole character more than was kept from the original title. If that record is
        // over the limit while the stored one is within it, the cut kept as much as fits.
        longer.name = std::string(graphemePrefix(title, graphemeCount(stored.name) + 1));
        EXPECT_GT(encodeRecord(longer)->size(), LibraryStore::maximumPayloadBytes);
    }
    // A short title is left alone.
    const auto plain = frameOn(plenix, "Short");
    EXPECT_EQ(frameOf(session().saveQueue().pending().at(queueFrame(plain)).change)->name, "Short");
}

TEST_F(SaveQueueTest, QueuingOverAPendingChangeMergesByTheTable)
{
    auto first = frameOn(plenix, "First");
    auto second = first;
    second.name = "Second";
    HistoryEntry entry;
    entry.frame = first.id;
    HistoryDelta delta;
    delta.entries.push_back(entry);
    const auto key = session().recordKey(first.id.rawValue);

    // A frame record over a pending navigation keeps its history.
    session().enqueue(LibraryChange::navigation(first, delta), key);
    // Time and place are copied now, since the changes queued next are merged into this entry.
    const auto queuedAt = session().saveQueue().pending().at(key).queuedAt;
    const auto place = session().saveQueue().saveOrder().at(key);
    window.clock.advance(1s);
    session().enqueue(LibraryChange::frame(second), key);
    const auto& kept = std::get<LibraryChange::Navigation>(session().saveQueue().pending().at(key).change.value);
    EXPECT_EQ(kept.record.name, "Second");
    EXPECT_EQ(kept.history, delta);
    // A second navigation: the later record with both deltas; first time and place, later sequence.
    HistoryEntry next;
    next.frame = first.id;
    HistoryDelta later;
    later.entries.push_back(next);
    session().enqueue(LibraryChange::navigation(first, later), key);
    const auto& merged = session().saveQueue().pending().at(key);
    // The earlier delta comes first in the merge, so the history stays in the order in which it
    // was made.
    EXPECT_EQ(std::get<LibraryChange::Navigation>(merged.change.value).history, merging(delta, later));
    // Queued at 0 s and changed again at 1 s, the entry still dates from 0 s. Were the time
    // renewed by each change, a frame edited without pause would never count as delayed.
    EXPECT_EQ(merged.queuedAt, queuedAt);
    EXPECT_EQ(session().saveQueue().saveOrder().at(key), place);
    EXPECT_EQ(merged.sequence, session().saveQueue().sequence());
    // A removal drops the history.
    session().enqueue(LibraryChange::removeFrame(first.id), key);
    EXPECT_TRUE(
        std::holds_alternative<LibraryChange::RemoveFrame>(session().saveQueue().pending().at(key).change.value));
    // Four changes were queued under one key, and they leave a single entry.
    EXPECT_EQ(session().saveQueue().pending().size(), 1u);
}

TEST_F(SaveQueueTest, AFaviconKeepsThePendingBookmarkUpdateUnlessItBringsItsOwn)
{
    const auto raster = [](std::uint8_t value) {
        return *FaviconRaster::create(std::vector<std::uint8_t> {1, 1, value, value, value, 255});
    };
    const auto key = SaveKey::favicon("https://a.test/");
    const BookmarkIconUpdate pendingUpdate {BookmarkIconUpdate::Distinct {raster(1)}};
    // The pending update is Distinct in every row. Preserve and UsePage both leave it in place;
    // only another Distinct replaces it.
    struct Case {
        const char* name;
        BookmarkIconUpdate later;
        BookmarkIconUpdate stored;
    };
    for (const auto& test : std::vector<Case> {
             {"preserve", {BookmarkIconUpdate::Preserve {}}, pendingUpdate},
             {"use page", {BookmarkIconUpdate::UsePage {}}, pendingUpdate},
             {"distinct", {BookmarkIconUpdate::Distinct {raster(3)}}, {BookmarkIconUpdate::Distinct {raster(3)}}},
         }) {
        SCOPED_TRACE(test.name);
        // Empties the queue so that each row merges with its own first change and not with the
        // result of the row before.
        withdrawPending(session().saveQueue());
        session().enqueue(LibraryChange::favicon({}, {}, "https://a.test/", raster(1), pendingUpdate, Uuid::random()),
            key);
        session().enqueue(LibraryChange::favicon({}, {}, "https://a.test/", raster(2), test.later, Uuid::random()),
            key);
        const auto& stored = std::get<LibraryChange::Favicon>(session().saveQueue().pending().at(key).change.value);
        // The newer raster wins in every row, whatever happens to the bookmark update.
        EXPECT_EQ(stored.raster, raster(2));
        EXPECT_EQ(stored.bookmark, test.stored);
        // Both changes name an owner, yet the merged one has an owner only when the later change
        // brings its own Distinct update.
        EXPECT_EQ(stored.owner.has_value(), std::holds_alternative<BookmarkIconUpdate::Distinct>(test.later.value));
    }
}

TEST_F(SaveQueueTest, AWrittenBranchMoveForgetsTheEpochsOfFramesWithNothingLeftUnderThem)
{
    const auto quiet = frameOn(plenix);
    const auto busy = frameOn(plenix);
    // Both frames are put on epoch 5, so changes queued for them from now on get a new key. The
    // two held moves match the two positions in the branch change below.
    session().saveQueue().moveRecordEpoch(quiet.id.rawValue, 5);
    session().saveQueue().moveRecordEpoch(busy.id.rawValue, 5);
    session().saveQueue().holdBranchMoves(2);
    session().enqueue(LibraryChange::branchPositions(plenix, {{quiet.id, 1, 1}, {busy.id, 2, 2}}), SaveKey::branch(5));
    session().save();
    // The busy frame changes again under its new key while the move is written.
    queueFrame(busy);
    store->answer();
    EXPECT_EQ(session().saveQueue().pendingBranchMoves(), 0);
    // Once the move is written, the quiet frame has nothing pending and its epoch can go. The busy
    // frame still has an entry under the key with epoch 5; forgetting the epoch now would give its
    // next change a different key and so a second entry for the same frame.
    EXPECT_FALSE(session().saveQueue().recordEpochs().contains(quiet.id.rawValue));
    EXPECT_EQ(session().saveQueue().recordEpochs().at(busy.id.rawValue), 5u);
    // Answers the chained save that wrote the busy frame, after which its epoch is no longer
    // needed.
    store->answer();
    EXPECT_FALSE(session().saveQueue().recordEpochs().contains(busy.id.rawValue));
}

TEST_F(SaveQueueTest, OtherWindowsCommandBarsHearOfWrittenFrames)
{
    Window other(&windows);
    windows.attach(window.session, {});
    windows.attach(other.session, {});
    const auto frame = frameOn(plenix);
    queueFrame(frame);
    // A removal in the same batch, to show that the feed names only frames whose records were
    // written.
    session().enqueue(LibraryChange::removeFrame(Identity<FrameTag> {}), SaveKey::record(Uuid::random(), 0));
    session().save();
    store->answer();
    // The other window is told of the frame, while the window that saved it is not told of its own
    // write.
    EXPECT_EQ(other.feed->frames, std::vector<Identity<FrameTag>> {frame.id});
    EXPECT_TRUE(window.feed->frames.empty());
}

TEST(PrivateSaveQueue, APrivateWindowNeverSaves)
{
    // A window without a windows library is a private one.
    Window window(nullptr);
    auto store = std::make_shared<FakeSaveStore>();
    window.session->saveQueue().setStore(store);
    window.session->enqueue(LibraryChange::frame(FrameRecord {}), SaveKey::record(Uuid::random(), 0));
    window.session->save();
    EXPECT_EQ(store->commits, 0);
    // With no commit made, an empty queue means that the change was dropped, not written.
    EXPECT_TRUE(window.session->saveQueue().pending().empty());
}

} // namespace
} // namespace plenix::library::testing
