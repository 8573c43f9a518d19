/*
 * Forks real child processes that work on a LibraryStore, kills them with SIGKILL and checks what
 * the database and the files hold afterwards. A child reports its progress through a pipe; the
 * parent reads it, kills and reaps the child, and only then opens the library itself. One test
 * follows acknowledged commits, the other a remote acquisition halted at a chosen point. Neither
 * test clears the library between rounds, so later rounds also run on whatever earlier kills left
 * behind.
 */
#include "tests/app/library/store/CommitTesting.h"
#include "tests/app/library/store/RemoteTesting.h"

#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace plenix::library::testing {
namespace {

constexpr int framesPerBatch = 3;

// The batch number becomes the last twelve digits, zero-padded: batch 1003 ends in 000000001003.
// Parent and child can therefore name the same plenix with nothing but the number passing through
// the pipe.
Identity<PlenixTag> batchPlenix(int batch)
{
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", batch);
    return Identity<PlenixTag>(*Uuid::parse(text));
}

// The child: commits batches from `first` on and acknowledges each committed one by
// its number, until it is killed.
[[noreturn]] void commitUntilKilled(const std::filesystem::path& root, int first, int acknowledgements)
{
    auto store = LibraryStore::open(root);
    // _exit skips the exit handlers and static destructors inherited from the test process by the
    // fork. The differing codes tell the failures apart in the status the parent prints.
    if (!store)
        _exit(2);
    for (int batch = first;; ++batch) {
        auto plenix = plenixRecord("Batch " + std::to_string(batch));
        plenix.id = batchPlenix(batch);
        std::vector<LibraryChange> changes {LibraryChange::plenix(plenix)};
        for (int index = 0; index < framesPerBatch; ++index)
            changes.push_back(LibraryChange::frame(webFrame(plenix.id, "https://k.test/" + std::to_string(index))));
        if (!(*store)->commit(changes))
            _exit(3);
        // Sent only once commit has succeeded, so a number in the pipe stands for a finished
        // batch. A write this small is atomic on a pipe; the parent can't receive half a number.
        if (write(acknowledgements, &batch, sizeof batch) != sizeof batch)
            _exit(4);
    }
}

TEST_F(StoreTest, KilledWriterKeepsEveryAcknowledgedBatch)
{
    std::mt19937 random(45);
    // Grows across all runs, so each run checks the batches of the earlier ones again.
    std::set<int> acknowledged;
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            // Run 3 starts at batch 3000, which keeps the ids of different runs apart as long as a
            // child commits no more than a thousand batches.
            commitUntilKilled(root_, run * 1000, channel[1]);
        }
        // With the parent's own write end still open, the draining loop below would never see end
        // of file and would hang.
        close(channel[1]);

        // Kill it during the opening or after some batches, at a random moment of the
        // next commit.
        const int waitFor = std::uniform_int_distribution<int>(0, 8)(random);
        int batch = 0;
        // A waitFor of 0 reads nothing, so the kill can land while the store is still opening. A
        // child that exits early ends the loop through end of file.
        for (int received = 0; received < waitFor && read(channel[0], &batch, sizeof batch) == sizeof batch; ++received)
            acknowledged.insert(batch);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with " << status;
        // Acknowledgements already in the pipe count too.
        while (read(channel[0], &batch, sizeof batch) == sizeof batch)
            acknowledged.insert(batch);
        close(channel[0]);

        RawDatabase db(databaseFile());
        EXPECT_EQ(db.value("PRAGMA integrity_check"), "ok");
        for (const int kept : acknowledged) {
            ASSERT_EQ(db.value("SELECT count(*) FROM frames WHERE plenix='" + batchPlenix(kept).text() + "'"),
                std::to_string(framesPerBatch))
                << "acknowledged batch " << kept;
        }
        // The child may die between a commit and its acknowledgement, so the revision can be ahead
        // of the set but must not be behind it.
        if (!acknowledged.empty()) {
            EXPECT_GE(std::stoll(db.value("SELECT revision FROM library_version")), std::int64_t(acknowledged.size()));
        }
    }
    // Waits average four batches, about 200 over 50 runs; a far smaller set would mean the checks
    // above had hardly anything to check.
    EXPECT_GT(acknowledged.size(), 100u);
}

enum class AcquisitionState { admitted, partlyWritten, staged, moved, cached };

// Reports the moment the staged file has been moved into the cache, then stops there.
struct StopAfterMove : DurableFiles {
    int channel;
    explicit StopAfterMove(int channel)
        : channel(channel)
    {
    }
    std::error_code syncFolder(const std::filesystem::path&) override
    {
        const char reached = 1;
        if (write(channel, &reached, 1) != 1)
            _exit(5);
        while (true)
            pause();
    }
};

[[noreturn]] void acquireUntilKilled(const std::filesystem::path& root, AcquisitionState state, int channel)
{
    auto opened = LibraryStore::open(root);
    if (!opened)
        _exit(2);
    auto& store = **opened;
    // Never returns: after its one byte the child sleeps until it is killed, so the steps after a
    // report() don't run for that state.
    const auto report = [channel]() {
        const char reached = 1;
        if (write(channel, &reached, 1) != 1)
            _exit(4);
        while (true)
            pause();
    };
    auto ticket = store.beginRemote(Identity<AssetTag>(), Identity<FrameTag>(), 4096, MediaKind::image);
    if (!ticket)
        _exit(3);
    if (state == AcquisitionState::admitted)
        report();
    writeResource(ticket->staging, MediaKind::image, state == AcquisitionState::partlyWritten ? 1000 : 4096);
    if (state == AcquisitionState::partlyWritten || state == AcquisitionState::staged)
        report();
    // Swapped in just before finishRemote, which then stays blocked inside syncFolder and can't
    // complete the acquisition.
    if (state == AcquisitionState::moved)
        store.replaceDurableFiles(std::make_unique<StopAfterMove>(channel));
    if (!store.finishRemote(*ticket, RemoteResource {"https://k.test/i.png", "https://k.test/i.png", std::nullopt}))
        _exit(6);
    report();
    _exit(7);
}

TEST_F(StoreTest, AKilledAcquisitionLeavesNoFileWithoutItsAsset)
{
    const std::pair<AcquisitionState, const char*> states[] {{AcquisitionState::admitted, "admitted"},
        {AcquisitionState::partlyWritten, "partly written"}, {AcquisitionState::staged, "staged"},
        {AcquisitionState::moved, "moved"}, {AcquisitionState::cached, "cached"}};
    int cachedAssets = 0;
    for (const auto& [state, name] : states) {
        SCOPED_TRACE(name);
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            acquireUntilKilled(root_, state, channel[1]);
        }
        close(channel[1]);
        char reached = 0;
        // Blocks until the child has reached its state. If the child exits instead, read returns 0
        // and the assertion fails.
        ASSERT_EQ(read(channel[0], &reached, 1), 1) << "the child did not reach the state";
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(channel[0]);

        // The opening of the shared library: the store, then both recoveries.
        auto store = LibraryStore::open(root_);
        ASSERT_TRUE(store.has_value());
        ASSERT_TRUE((*store)->recoverImports().has_value());
        ASSERT_TRUE((*store)->recoverRemoteAcquisitions().has_value());
        RawDatabase db(databaseFile());
        EXPECT_EQ(filesWithoutAssetRow(root_, db), std::vector<std::string> {});
        EXPECT_EQ(db.value("SELECT count(*) FROM remote_acquisitions"), "0");
        // Only the last state finishes its acquisition, so the expected asset counts over the five
        // rounds are 0, 0, 0, 0 and 1.
        if (state == AcquisitionState::cached)
            ++cachedAssets;
        EXPECT_EQ(db.value("SELECT count(*) FROM assets"), std::to_string(cachedAssets));
        for (const auto& cached : db.rows("SELECT id FROM assets"))
            EXPECT_TRUE((*store)->assetURL(Identity<AssetTag>(*Uuid::parse(cached))).has_value());
    }
}

} // namespace
} // namespace plenix::library::testing
