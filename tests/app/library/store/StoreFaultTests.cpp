/*
 * Makes chosen writes and syncs of SQLite fail through a FaultVfs and checks that the library
 * stays sound and keeps its committed batches. The sweeping tests first run a fixed workload
 * without a fault to count its operations, then repeat it on a fresh library once for each
 * operation, failing that one. runWorkload records which batches committed or failed, and
 * expectSound compares that record with the file through the plain VFS. Two further tests fill the
 * disk or reach a size limit and compare full dumps from before and after the refused batch.
 */
#include "tests/app/library/store/CommitTesting.h"
#include "tests/app/library/store/FaultVfs.h"

#include <cstdio>

namespace plenix::library::testing {
namespace {

// Fixed identities, so a reopened library can be checked batch by batch.
Uuid numbered(int number)
{
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", number);
    return *Uuid::parse(text);
}

constexpr int workloadBatches = 5;
constexpr int framesPerBatch = 3;

// Each batch owns a block of a hundred numbers. Batch 2 has its plenix at 200, its frames at 201
// to 203, its history entry at 250 and its bookmark at 260, so new records need a free number
// below 100 within the block.
Identity<PlenixTag> batchPlenix(int batch)
{
    return Identity<PlenixTag>(numbered(batch * 100));
}

// One batch of every common kind of change: a plenix with frames, a navigation with
// history, a branch move, a theme, the bookmark list and an icon.
std::vector<LibraryChange> workloadBatch(int batch)
{
    std::vector<LibraryChange> changes;
    PlenixRecord plenix = plenixRecord("Batch " + std::to_string(batch));
    plenix.id = batchPlenix(batch);
    changes.push_back(LibraryChange::plenix(plenix));
    changes.push_back(LibraryChange::theme(plenix.id, rosePreference()));
    std::vector<FramePosition> moves;
    for (int index = 0; index < framesPerBatch; ++index) {
        auto frame = webFrame(plenix.id, "https://b" + std::to_string(batch) + ".test/" + std::to_string(index));
        frame.id = Identity<FrameTag>(numbered(batch * 100 + index + 1));
        frame.name = std::string(100, char('a' + index));
        // The first frame is stored by the navigation change instead of a plain frame change, so a
        // batch still yields exactly framesPerBatch frames, the count expectSound looks for.
        if (index == 0) {
            auto entry = historyEntry(frame, 1);
            entry.id = Identity<HistoryTag>(numbered(batch * 100 + 50));
            // The entry is built from the frame, then gets its fixed id, and only then does the
            // frame point to it. Taking the id any earlier would leave the frame naming an entry
            // that isn't in the batch.
            frame.historyEntry = entry.id;
            changes.push_back(LibraryChange::navigation(frame, HistoryDelta {{entry}, {}, {}}));
            changes.push_back(LibraryChange::favicon(frame.id, frame.artifact,
                std::get<FrameContent::Webpage>(frame.content.value).address, raster(std::uint8_t(batch), 8),
                BookmarkIconUpdate::usePage()));
        } else {
            changes.push_back(LibraryChange::frame(frame));
        }
        moves.push_back(FramePosition {frame.id, double(batch), double(index)});
    }
    // Comes after the loop because it moves frames that the earlier changes of the same batch
    // introduce.
    changes.push_back(LibraryChange::branchPositions(plenix.id, moves));
    changes.push_back(LibraryChange::bookmarks(
        {SavedBookmark {numbered(batch * 100 + 60), "https://mark" + std::to_string(batch) + ".test/", "Mark"}}));
    return changes;
}

// When opened is false the lists are empty. messages runs parallel to failed, with one text for
// each failed batch.
struct Outcome {
    bool opened = false;
    std::vector<int> committed;
    std::vector<int> failed;
    std::vector<std::string> messages;
};

class StoreFaultTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Hundreds of libraries are written here; memory-backed storage keeps that quick
        // where the machine has it.
        const std::filesystem::path memory = "/dev/shm";
        if (std::filesystem::is_directory(memory)) {
            // The folder made by StoreTest::SetUp has to go now, since base_ is about to name
            // another one. The new root keeps the old folder name.
            std::filesystem::remove_all(base_);
            root_ = memory / "plenix-store-fault-tests" / root_.filename();
            base_ = root_;
            freshRoot();
        }
    }

    // Opens the library through the faulty VFS, commits the workload and closes it.
    Outcome runWorkload()
    {
        Outcome outcome;
        // A SQLite connection keeps the VFS it was opened with. The faulty one needs to be the
        // default only during the opening; the store goes on using it, while databases opened
        // later get the plain one.
        vfs_.setDefault(true);
        auto store = LibraryStore::open(root_);
        vfs_.setDefault(false);
        if (!store)
            return outcome;
        outcome.opened = true;
        // Checkpoints inside the workload, so faults land in them too.
        EXPECT_TRUE((*store)->execute("PRAGMA wal_autocheckpoint=4"));
        // A failed batch doesn't end the loop, so the following ones are tried on a store that has
        // just met an error.
        for (int batch = 0; batch < workloadBatches; ++batch) {
            auto committed = (*store)->commit(workloadBatch(batch));
            if (committed) {
                outcome.committed.push_back(batch);
            } else {
                outcome.failed.push_back(batch);
                outcome.messages.push_back(committed.error().description());
            }
        }
        // The store is destroyed on return, so what SQLite writes while closing also passes
        // through the faulty VFS and can be the operation that fails.
        return outcome;
    }

    // Reopens with the plain VFS: the file is sound and holds every committed batch.
    void expectSound(const Outcome& outcome, bool failedBatchesAbsent)
    {
        {
            // The inner block closes this connection before the store opens the same file below.
            RawDatabase db(databaseFile());
            EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
            EXPECT_TRUE(db.rows("PRAGMA foreign_key_check").empty());
            // The fault may have struck before the tables existed, so there is nothing more to
            // query. This leaves the whole function, including the reopening at its end.
            if (!outcome.opened)
                return;
            for (const int batch : outcome.committed) {
                const auto plenix = batchPlenix(batch).text();
                EXPECT_EQ(db.value("SELECT count(*) FROM frames WHERE plenix='" + plenix + "'"),
                    std::to_string(framesPerBatch))
                    << "batch " << batch;
                EXPECT_EQ(db.value("SELECT count(*) FROM plenix_themes WHERE plenix='" + plenix + "'"), "1");
                EXPECT_EQ(db.value("SELECT count(*) FROM history_entries WHERE id='" + numbered(batch * 100 + 50).text()
                              + "'"),
                    "1");
            }
            const auto revision = std::stoll(db.value("SELECT revision FROM library_version"));
            // A batch that reported an error may still have reached the log and be recovered
            // later, so normally the revision only has a lower bound. When failed batches must be
            // absent it is exact: with batch 2 failed and the other four committed, it has to be
            // 4.
            if (failedBatchesAbsent) {
                for (const int batch : outcome.failed) {
                    EXPECT_EQ(db.value("SELECT count(*) FROM plenixes WHERE id='" + batchPlenix(batch).text() + "'"),
                        "0")
                        << "batch " << batch;
                    EXPECT_EQ(db.value("SELECT count(*) FROM frames WHERE plenix='" + batchPlenix(batch).text() + "'"),
                        "0");
                }
                EXPECT_EQ(revision, std::int64_t(outcome.committed.size()));
            } else {
                EXPECT_GE(revision, std::int64_t(outcome.committed.size()));
            }
        }
        // And the store itself opens it again.
        auto reopened = LibraryStore::open(root_);
        EXPECT_TRUE(reopened.has_value()) << (reopened ? "" : reopened.error().description());
    }

    void freshRoot()
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }

    FaultVfs vfs_;
};

TEST_F(StoreFaultTest, EveryFailingWriteOrSyncKeepsTheCommittedBatches)
{
    // No operation is picked to fail here, since the sweep below numbers them from 1. The run has
    // to commit all its batches, and its counts set the limits of that sweep.
    vfs_.arm(FaultVfs::Operation::write, 0, SQLITE_IOERR, FaultVfs::Mode::once);
    const auto clean = runWorkload();
    ASSERT_TRUE(clean.opened);
    ASSERT_EQ(clean.committed.size(), std::size_t(workloadBatches));
    const int writes = vfs_.writes();
    const int syncs = vfs_.syncs();
    // Guards against a sweep that would pass because it had hardly any operations to fail.
    ASSERT_GT(writes, 20);
    ASSERT_GT(syncs, workloadBatches);

    struct Row {
        const char* name;
        FaultVfs::Operation operation;
        int code;
        int count;
    };
    const Row rows[] {
        {"write, I/O error", FaultVfs::Operation::write, SQLITE_IOERR, writes},
        {"write, disk full", FaultVfs::Operation::write, SQLITE_FULL, writes},
        {"sync, I/O error", FaultVfs::Operation::sync, SQLITE_IOERR, syncs},
        {"sync, disk full", FaultVfs::Operation::sync, SQLITE_FULL, syncs},
    };
    for (const auto& row : rows) {
        for (int failing = 1; failing <= row.count; ++failing) {
            SCOPED_TRACE(std::string(row.name) + " #" + std::to_string(failing));
            freshRoot();
            vfs_.arm(row.operation, failing, row.code, FaultVfs::Mode::once);
            const auto outcome = runWorkload();
            // The workload is the same each time, so up to the failing operation a run repeats the
            // clean one and must reach it. Without this check a fault that never struck would pass
            // unnoticed.
            EXPECT_TRUE(vfs_.fired());
            // May have nothing to check: a fault during the opening, for example, leaves no failed
            // batch.
            for (const auto& message : outcome.messages)
                EXPECT_TRUE(message == "disk I/O error" || message == "database or disk is full") << message;
            expectSound(outcome, false);
        }
    }
}

TEST_F(StoreFaultTest, AfterAPowerLossNothingOfAFailedBatchRemains)
{
    // Counted anew in crash mode rather than taken from the other test, so the limits come from
    // the mode that the sweep uses.
    vfs_.arm(FaultVfs::Operation::write, 0, SQLITE_IOERR, FaultVfs::Mode::crash);
    runWorkload();
    const int writes = vfs_.writes();
    const int syncs = vfs_.syncs();
    for (const auto operation : {FaultVfs::Operation::write, FaultVfs::Operation::sync}) {
        const int count = operation == FaultVfs::Operation::write ? writes : syncs;
        for (int failing = 1; failing <= count; ++failing) {
            SCOPED_TRACE((operation == FaultVfs::Operation::write ? "write #" : "sync #") + std::to_string(failing));
            freshRoot();
            vfs_.arm(operation, failing, SQLITE_IOERR, FaultVfs::Mode::crash);
            const auto outcome = runWorkload();
            EXPECT_TRUE(vfs_.fired());
            // Has to follow runWorkload, once the store is closed, and precede expectSound, which
            // must see only what survived the power loss.
            vfs_.dropUnsynced();
            expectSound(outcome, true);
        }
    }
}

TEST_F(StoreFaultTest, FullDiskFailsTheBatchWithSQLiteTextAndKeepsTheRest)
{
    vfs_.setDefault(true);
    auto store = LibraryStore::open(root_);
    vfs_.setDefault(false);
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE((*store)->commit(workloadBatch(0)).has_value());
    // Opened after the default was switched back, so its reads don't go through the VFS that is
    // about to fail.
    RawDatabase db(databaseFile());
    const auto before = db.dump();
    // Armed only after batch 0 is in, so the first write of batch 1 is the one that fails.
    vfs_.arm(FaultVfs::Operation::write, 1, SQLITE_FULL, FaultVfs::Mode::once);
    auto full = (*store)->commit(workloadBatch(1));
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().description(), "database or disk is full");
    // The failed batch left no rows, so the same fixed ids can be committed again below. That
    // commit returns 2: batch 0 took revision 1 and the failure used none.
    EXPECT_EQ(db.dump(), before);
    // The next batch goes through once there is room again.
    EXPECT_EQ((*store)->commit(workloadBatch(1)).value_or(-1), 2);
}

TEST_F(StoreFaultTest, PageCapRefusesTheBatchThatWouldOutgrowIt)
{
    auto store = openStore(48);
    ASSERT_NE(store, nullptr);
    int committed = 0;
    std::optional<StoreFailure> refused;
    // Stops at the first refusal. Should 40 batches all fit, refused stays empty and the assertion
    // after the loop fails.
    for (int batch = 0; batch < 40 && !refused; ++batch) {
        RawDatabase db(databaseFile());
        const auto before = db.dump();
        auto result = store->commit(workloadBatch(batch));
        if (result) {
            ++committed;
            continue;
        }
        refused = result.error();
        EXPECT_EQ(db.dump(), before);
    }
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->description(), "database or disk is full");
    EXPECT_GT(committed, 0);
    // The refused batch must not have advanced the revision.
    EXPECT_EQ(store->revision().value(), committed);
    // Removing a plenix makes room for the next small batch.
    EXPECT_TRUE(store->commit({LibraryChange::removePlenix(batchPlenix(0))}).has_value());
    // Closes the store first, so the integrity check sees the file as the closed library leaves
    // it.
    store.reset();
    RawDatabase db(databaseFile());
    EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
}

} // namespace
} // namespace plenix::library::testing
