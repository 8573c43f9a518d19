/*
 * Saves window sessions into a real library in a temporary directory, to check what the save queue
 * reports against what is on disk. Changes pass from a session's queue to the shared store actor,
 * which works on a queue of its own, and the replies come back on an executor that runs only when
 * the test pumps it. The cases close a window during a save, fill the disk, and kill a process
 * after a flush.
 */
#include "tests/app/library/session/SessionTesting.h"
#include "tests/app/library/store/FaultVfs.h"

#include "platform/Clock.h"
#include "platform/Timers.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace plenix::library::testing {
namespace {

using namespace std::chrono_literals;

// A session saving into a real library through the shared store on its actor.
class StoreSaveTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(root); }

    // The open answers through a callback, so `main` is pumped until the result arrives. Returns
    // null if none arrives or it is a failure, so callers check before use.
    std::shared_ptr<LibraryStoreActor> openStore(RegularWindowLibrary& windows)
    {
        std::optional<RegularWindowLibrary::OpenResult> opened;
        windows.open(root, [&](RegularWindowLibrary::OpenResult result) { opened = std::move(result); });
        EXPECT_TRUE(pumpUntil(main, [&] { return opened.has_value(); }));
        EXPECT_TRUE(opened && *opened);
        return opened && *opened ? **opened : nullptr;
    }

    // Queues a plenix record and `frames` frames of it.
    void queueWork(PlenixLibrarySession& session, int frames)
    {
        auto record = testing::plenix("Work");
        record.id = plenix;
        session.enqueue(LibraryChange::plenix(record), session.recordKey(plenix.rawValue));
        for (int index = 0; index < frames; ++index) {
            FrameRecord frame;
            frame.plenix = plenix;
            // The first takes a page title longer than a record may be.
            frame.name = index == 0 ? std::string(100000, 'T') : "Frame " + std::to_string(index);
            session.enqueue(LibraryChange::frame(frame), session.recordKey(frame.id.rawValue));
        }
    }

    // Opens the library again instead of asking a session, so only frames that reached the disk
    // count. A failed open or count gives -1, which fails either check made on it.
    std::int64_t savedFrames()
    {
        auto store = LibraryStore::open(root);
        EXPECT_TRUE(store.has_value());
        return store ? (*store)->frameCount(plenix).value_or(-1) : -1;
    }

    platform::ManualExecutor main;
    std::filesystem::path root = temporaryLibrary("saving");
    Identity<PlenixTag> plenix;
};

// A window closed while its save waits on the store's queue: the store goes with its owners
// (its queue drained and joined then), not later from its own queue when the save's reply
// runs, by which time the queue the reply goes to may be gone too.
TEST_F(StoreSaveTest, AStoreWithASaveInFlightGoesWithTheWindowsThatOwnIt)
{
    std::weak_ptr<LibraryStoreActor> watched;
    {
        RegularWindowLibrary windows(main);
        auto store = openStore(windows);
        ASSERT_NE(store, nullptr);
        watched = store;
        Window window(&windows);
        auto& session = *window.session;
        session.saveQueue().setStore(actorSaveStore(store, main));
        session.setStore(store);
        session.ready.set(true);
        queueWork(session, 2);
        // The store is busy a moment, so the commit waits behind it while the window closes.
        store->queue().post([] { std::this_thread::sleep_for(200ms); });
        session.save();
        ASSERT_TRUE(session.saveQueue().saving());
        // Gives up the test's own reference early. The locals then go in reverse order, the window
        // first and the windows library last, while the commit still waits behind the sleep.
        store.reset();
    }
    EXPECT_TRUE(watched.expired()) << "the store outlived the windows that owned it";
    main.runUntilIdle();
}

TEST_F(StoreSaveTest, AFullDatabaseHaltsAndRetrySavesTheSameEntries)
{
    // Declared first so that it is destroyed last, after the windows and the store whose files go
    // through it.
    FaultVfs vfs;
    RegularWindowLibrary windows(main);
    // Default only while the store opens: that connection keeps the VFS it was opened with, and
    // the later open in savedFrames gets the ordinary one.
    vfs.setDefault(true);
    auto store = openStore(windows);
    vfs.setDefault(false);
    ASSERT_NE(store, nullptr);
    Window window(&windows);
    auto& session = *window.session;
    session.saveQueue().setStore(actorSaveStore(store, main));
    session.ready.set(true);
    queueWork(session, 3);
    const auto pending = session.saveQueue().pending().size();

    vfs.arm(FaultVfs::Operation::write, 1, SQLITE_FULL, FaultVfs::Mode::once);
    session.save();
    ASSERT_TRUE(pumpUntil(main, [&] { return !session.saveQueue().saving(); }));
    EXPECT_TRUE(vfs.fired());
    EXPECT_EQ(session.persistenceError.peek(), "Could not save: database or disk is full");
    EXPECT_EQ(session.status.peek(), "Unsaved changes");
    EXPECT_EQ(session.saveQueue().pending().size(), pending);

    // The limit is exclusive: work queued exactly 2 s ago still allows edits, at 2.001 s it no
    // longer does.
    window.clock.advance(2s);
    session.updateSaveAge();
    EXPECT_TRUE(session.canEdit()) << "two seconds is not yet delayed";
    window.clock.advance(1ms);
    session.updateSaveAge();
    EXPECT_FALSE(session.canEdit());
    EXPECT_EQ(session.status.peek(), "Unsaved changes");

    // Retry once there is room again.
    session.persistenceError.set(std::nullopt);
    // A save does nothing while an error is set, so the error had to be cleared first. The fault
    // was armed for one time only and does not strike again.
    session.save();
    ASSERT_TRUE(pumpUntil(main, [&] { return !session.saveQueue().saving(); }));
    EXPECT_FALSE(session.persistenceError.peek());
    EXPECT_TRUE(session.saveQueue().pending().empty());
    EXPECT_EQ(session.status.peek(), "Saved");
    EXPECT_EQ(session.saveQueue().acknowledgedRevision(), 1);
    EXPECT_TRUE(session.canEdit());
    store.reset();
    EXPECT_EQ(savedFrames(), 3);
}

TEST_F(StoreSaveTest, AProcessKilledAfterAnAcknowledgedFlushLosesNothing)
{
    // The child sends one byte once its flush is acknowledged. If it exits earlier, its end closes
    // and the parent's read returns 0, provided the parent has closed its own write end.
    int acknowledged[2];
    ASSERT_EQ(::pipe(acknowledged), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(acknowledged[0]);
        // Everything is built after the fork, because the parent's other threads do not exist in
        // the child. The child leaves only by _exit or the kill, so it never reaches TearDown,
        // which would delete the library.
        platform::ManualExecutor childMain;
        RegularWindowLibrary windows(childMain);
        std::optional<RegularWindowLibrary::OpenResult> opened;
        windows.open(root, [&](RegularWindowLibrary::OpenResult result) { opened = std::move(result); });
        if (!pumpUntil(childMain, [&] { return opened.has_value(); }) || !*opened)
            ::_exit(2);
        Window window(&windows);
        platform::FakeClock clock;
        platform::TimerService timers(clock);
        window.session->saveQueue().setStore(actorSaveStore(**opened, childMain));
        window.session->ready.set(true);
        window.session->startMaintenance(timers, childMain);
        queueWork(*window.session, 300);
        std::optional<bool> flushed;
        window.session->flush([&](bool result) { flushed = result; });
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Maintenance timers follow the fake clock, which only this loop moves, while the store
        // works in real time; hence the deadline on the steady clock.
        while (!flushed && std::chrono::steady_clock::now() < deadline) {
            childMain.runPending();
            clock.advance(20ms);
        }
        if (flushed != true || !window.session->saveQueue().pending().empty())
            ::_exit(3);
        const char done = 1;
        if (::write(acknowledged[1], &done, 1) != 1)
            ::_exit(4);
        // Waits for the kill, with more saves on their way.
        queueWork(*window.session, 200);
        window.session->save();
        for (;;)
            childMain.runPending();
    }
    ::close(acknowledged[1]);
    char done = 0;
    const auto got = ::read(acknowledged[0], &done, 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(acknowledged[0]);
    ASSERT_EQ(got, 1) << "the child exited with " << WEXITSTATUS(status);
    // At least 300, not exactly: some of the 200 frames queued after the flush may have been
    // written before the kill.
    EXPECT_GE(savedFrames(), 300);
}

} // namespace
} // namespace plenix::library::testing
