/*
 * Checks how several windows share one library store and learn of each other's changes. The first
 * fixture drives the asynchronous opening: a request goes in through open, the result comes back
 * while the manual main executor is pumped, and a counting opener shows how often real work was
 * done. The second fixture opens no store; it attaches sessions to one RegularWindowLibrary and
 * checks what a window's catalogue, claims, bookmarks and undo covers mean for the others. In
 * both, the tests depend on order: callbacks need pumping, and sessions are attached before their
 * peers are asked about them.
 */
#include "tests/app/library/session/SessionTesting.h"

#include <atomic>

namespace plenix::library::testing {
namespace {

class SharedLibraryTest : public ::testing::Test {
protected:
    // Runs after the test body, so a library local to the test is already destroyed when its
    // folder is deleted.
    void TearDown() override { std::filesystem::remove_all(root); }

    // Turns the asynchronous open into a plain return value: the callback fills the local optional
    // while pumpUntil waits for it on main.
    RegularWindowLibrary::OpenResult openAndWait(RegularWindowLibrary& library)
    {
        std::optional<RegularWindowLibrary::OpenResult> result;
        library.open(root, [&](RegularWindowLibrary::OpenResult opened) { result = std::move(opened); });
        EXPECT_TRUE(pumpUntil(main, [&] { return result.has_value(); }));
        return std::move(*result);
    }

    platform::ManualExecutor main;
    std::filesystem::path root = temporaryLibrary("shared");
    // Atomic, as is the flag below, so the opener can touch them from whatever thread the library
    // calls it on.
    std::atomic<int> openings {0};
    std::atomic<bool> failNext {false};
    // The real opening and recovery, counted, or a failure when asked for one.
    RegularWindowLibrary::StoreOpener countingOpener =
        [this](const std::filesystem::path& folder) -> Expected<std::unique_ptr<LibraryStore>, StoreFailure> {
        // Counted before the failure check, so an attempt that is made to fail counts as well.
        ++openings;
        // exchange reads and clears the flag in one step, so one request for failure spoils one
        // opening and the next goes through.
        if (failNext.exchange(false))
            return failure(StoreFailure(LibraryFailure {"The disk is full."}));
        return RegularWindowLibrary::openAndRecover(folder);
    };
};

TEST_F(SharedLibraryTest, WindowsOpeningTogetherShareOneStoreAndOneRecovery)
{
    RegularWindowLibrary library(main, countingOpener);
    std::vector<RegularWindowLibrary::OpenResult> results;
    // Neither request is waited for here, so the second is made before the test has seen the first
    // one finish.
    for (int window = 0; window < 2; ++window)
        library.open(root, [&](RegularWindowLibrary::OpenResult opened) { results.push_back(std::move(opened)); });
    ASSERT_TRUE(pumpUntil(main, [&] { return results.size() == 2; }));
    ASSERT_TRUE(results[0] && results[1]);
    // The results hold pointers, so equality means the very same store and not two stores on one
    // folder.
    EXPECT_EQ(*results[0], *results[1]);
    EXPECT_EQ(openings, 1);
    EXPECT_TRUE(std::filesystem::exists(root / "library.sqlite"));

    // Later callers get the same store at once, whatever folder they name.
    std::optional<RegularWindowLibrary::OpenResult> later;
    library.open(root / "elsewhere", [&](RegularWindowLibrary::OpenResult opened) { later = std::move(opened); });
    // Nothing is pumped between open and this check, so the callback must already have run inside
    // open itself.
    ASSERT_TRUE(later && *later);
    EXPECT_EQ(**later, *results[0]);
    EXPECT_EQ(openings, 1);

    // The store works on its actor.
    std::optional<std::int64_t> revision;
    (*later)->get()->async([](LibraryStore& store) { return store.revision().value_or(-1); }, main,
        [&](std::int64_t value) { revision = value; });
    ASSERT_TRUE(pumpUntil(main, [&] { return revision.has_value(); }));
    // A failed read would arrive as -1, so 0 can only come from a successful read of a new store.
    EXPECT_EQ(*revision, 0);
}

TEST_F(SharedLibraryTest, AFailedOpeningIsTriedAgainFromTheStart)
{
    RegularWindowLibrary library(main, countingOpener);
    failNext = true;
    auto first = openAndWait(library);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message, "The disk is full.");
    // A failed opening must leave no store behind.
    EXPECT_EQ(library.openedStore(), nullptr);

    auto second = openAndWait(library);
    ASSERT_TRUE(second);
    // The failed attempt made the count 1 and the retry made it 2, so the failure was not kept and
    // replayed.
    EXPECT_EQ(openings, 2);
}

TEST_F(SharedLibraryTest, AnUnopenableRootFailsWithTheFileSystemsReason)
{
    // A path below a regular file cannot become a folder, which gives a genuine file system error
    // without the counting opener.
    const auto blocker = root / "file";
    {
        // The temporary stream is destroyed at the end of the statement, so the file is written
        // and closed before the library tries the path.
        std::ofstream(blocker) << "not a folder";
    }
    RegularWindowLibrary library(main);
    std::optional<RegularWindowLibrary::OpenResult> result;
    library.open(blocker / "library", [&](RegularWindowLibrary::OpenResult opened) { result = std::move(opened); });
    ASSERT_TRUE(pumpUntil(main, [&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    // Only the presence of a message is checked, since its wording depends on the platform.
    EXPECT_FALSE(result->error().message.empty());
}

TEST_F(SharedLibraryTest, RecoveryAtOpeningClearsUnfinishedImportsAndAcquisitions)
{
    // A previous run left a staged import file and a remote staging file behind.
    {
        // This store lives only to the end of the block, so it is gone before the library opens
        // the same folder.
        auto store = LibraryStore::open(root);
        ASSERT_TRUE(store);
        Identity<AssetTag> asset;
        Identity<FrameTag> frame;
        auto ticket = (*store)->beginRemote(asset, frame, 4, MediaKind::image);
        ASSERT_TRUE(ticket);
        // The acquisition is begun but never finished, and its staging file holds only part of the
        // data.
        std::ofstream(ticket->staging) << "half";
    }
    RegularWindowLibrary library(main);
    auto opened = openAndWait(library);
    ASSERT_TRUE(opened);
    std::optional<std::int64_t> acquisitions;
    (*opened)->async(
        [](LibraryStore& store) { return store.integer("SELECT count(*) FROM remote_acquisitions").value_or(-1); },
        main, [&](std::int64_t count) { acquisitions = count; });
    ASSERT_TRUE(pumpUntil(main, [&] { return acquisitions.has_value(); }));
    EXPECT_EQ(*acquisitions, 0);
    // is_empty throws for a missing path, so the folder itself must survive the recovery, with its
    // contents gone.
    EXPECT_TRUE(std::filesystem::is_empty(root / "RemoteStaging"));
}

// main is declared before windows because windows is constructed from it and must be destroyed
// first.
class WindowMembershipTest : public ::testing::Test {
protected:
    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
};

TEST_F(WindowMembershipTest, AttachShowsAnotherWindowsCatalogueWithoutItsDraft)
{
    const std::vector<PlenixRecord> saved {plenix("Saved A"), plenix("Saved B")};
    Window first(&windows);
    // With no other window to read from, the first session gets back the records it passed in.
    EXPECT_EQ(windows.attach(first.session, saved), saved);
    first.session->setCatalog(saved);

    // The first window renamed one plenix (not saved yet) and drafts a new one.
    auto renamed = saved[1];
    renamed.name = "Renamed";
    first.session->updateCatalog(renamed);
    const auto draft = plenix("Draft");
    first.session->updateCatalog(draft);
    // This marks the draft as temporary by its id. Without it, the draft would be one more unsaved
    // record in the catalogue, like the renamed one.
    first.session->temporaryPlenix.set(temporaryPlenix(draft.id, saved[0].id));

    Window third(&windows);
    const auto shown = windows.attach(third.session, {plenix("Stale read")});
    // The first window holds three records: Saved A, Renamed and Draft. The draft drops out, the
    // unsaved rename stays, and the stale record passed in is ignored.
    EXPECT_EQ(shown, (std::vector<PlenixRecord> {saved[0], renamed}));

    // Attaching again (an opening tried once more) still reads the other window, and joins once.
    third.session->setCatalog({});
    // The third session's own catalogue is empty now, so two records in the answer show that it is
    // not taken as its own source.
    EXPECT_EQ(windows.attach(third.session, {}), shown);
    EXPECT_EQ(windows.liveSessions().size(), 2u);
}

TEST_F(WindowMembershipTest, PeersVisitsEveryOtherLiveSession)
{
    Window one(&windows);
    windows.attach(one.session, {});
    int visits = 0;
    windows.peers(*one.session, [&](PlenixLibrarySession&) { ++visits; });
    EXPECT_EQ(visits, 0);

    Window two(&windows);
    Window three(&windows);
    windows.attach(two.session, {});
    windows.attach(three.session, {});
    std::vector<PlenixLibrarySession*> visited;
    windows.peers(*two.session, [&](PlenixLibrarySession& peer) { visited.push_back(&peer); });
    // Comparing vectors also fixes the order: sessions come as they were attached, with the caller
    // skipped.
    EXPECT_EQ(visited, (std::vector<PlenixLibrarySession*> {one.session.get(), three.session.get()}));

    // A released session leaves by itself.
    three.session.reset();
    visited.clear();
    windows.peers(*two.session, [&](PlenixLibrarySession& peer) { visited.push_back(&peer); });
    // Neither retire nor a detach was called, so membership alone must not keep a session alive.
    EXPECT_EQ(visited, (std::vector<PlenixLibrarySession*> {one.session.get()}));
}

TEST_F(WindowMembershipTest, OwnershipClaimsReleasesAndDetach)
{
    Window one(&windows);
    Window two(&windows);
    windows.attach(one.session, {});
    windows.attach(two.session, {});
    const Identity<PlenixTag> board;
    const Identity<PlenixTag> other;

    EXPECT_EQ(windows.otherOwner(board, *two.session), nullptr);
    windows.release(board, *two.session); // nothing to release
    windows.claim(board, one.session);
    windows.claim(other, one.session);
    EXPECT_EQ(windows.otherOwner(board, *two.session), one.session);
    // The session that asks is never reported as the other owner, even when it holds the claim.
    EXPECT_EQ(windows.otherOwner(board, *one.session), nullptr);

    windows.release(board, *two.session); // not the owner: untouched
    EXPECT_EQ(windows.owner(board), one.session);

    // The owner entries keep a closing window's session alive until it detaches.
    std::weak_ptr<PlenixLibrarySession> closing = one.session;
    // A raw pointer allows the call to retire below without adding a strong reference that would
    // keep the session alive.
    auto* closingSession = one.session.get();
    one.session.reset();
    EXPECT_FALSE(closing.expired());
    // Retiring drops both claims and with them the last strong references, so closingSession must
    // not be used after this line.
    closingSession->retire();
    EXPECT_TRUE(closing.expired());
    EXPECT_EQ(windows.otherOwner(board, *two.session), nullptr);
    EXPECT_EQ(windows.otherOwner(other, *two.session), nullptr);

    // Now the other window may claim what the closed one showed.
    windows.claim(board, two.session);
    EXPECT_EQ(windows.owner(board), two.session);
    int visits = 0;
    windows.peers(*two.session, [&](PlenixLibrarySession&) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST_F(WindowMembershipTest, DetachAfterRetirementLeavesTheSessionNotReady)
{
    Window one(&windows);
    windows.attach(one.session, {});
    // Set by hand, so that false below is the work of retire and not just a starting value.
    one.session->ready.set(true);
    one.session->retire();
    EXPECT_TRUE(one.session->retired.peek());
    EXPECT_FALSE(one.session->ready.peek());
    // The test still holds the session, so it left the list through retire and not by expiring.
    EXPECT_TRUE(windows.liveSessions().empty());
}

TEST_F(WindowMembershipTest, EditedBookmarksReplaceOnlyAPendingList)
{
    Window editing(&windows);
    Window pending(&windows);
    Window idle(&windows);
    for (auto* window : {&editing, &pending, &idle})
        windows.attach(window->session, {});

    const std::vector<SavedBookmark> older {{Uuid::random(), "https://old.example/", "Old"}};
    pending.session->enqueue(LibraryChange::bookmarks(older), SaveKey::bookmarks());
    const auto queuedAt = pending.session->saveQueue().pending().at(SaveKey::bookmarks()).queuedAt;
    // Moves the clock on, so a replacement stamped anew would show a time 500 ms later than
    // queuedAt.
    pending.clock.advance(std::chrono::milliseconds(500));

    const std::vector<SavedBookmark> edited {{Uuid::random(), "https://new.example/", "New"}};
    windows.editedBookmarks(edited, *editing.session);

    EXPECT_EQ(windows.bookmarks(), edited);
    EXPECT_EQ(windows.bookmarkRevision(), 1u);
    EXPECT_TRUE(editing.dock.applied.empty()); // the editing window queues its own list
    EXPECT_FALSE(editing.session->hasPending(SaveKey::bookmarks()));
    for (auto* window : {&pending, &idle})
        EXPECT_EQ(window->dock.applied, (std::vector<std::vector<SavedBookmark>> {edited}));

    const auto& replaced = pending.session->saveQueue().pending().at(SaveKey::bookmarks());
    EXPECT_EQ(std::get<LibraryChange::Bookmarks>(replaced.change.value).bookmarks, edited);
    EXPECT_EQ(replaced.queuedAt, queuedAt); // still as old as the list it replaced
    // A window with nothing queued shows the new list but gets no save of its own.
    EXPECT_FALSE(idle.session->hasPending(SaveKey::bookmarks()));

    windows.editedBookmarks(older, *editing.session);
    // The revision counts edits, not distinct lists: going back to the older list still moves it
    // from 1 to 2.
    EXPECT_EQ(windows.bookmarkRevision(), 2u);
}

TEST_F(WindowMembershipTest, EditedBookmarksWithOneWindowOnlyKeepTheList)
{
    Window only(&windows);
    windows.attach(only.session, {});
    // An empty list is queued so that it can be told apart from the edited one, which must not
    // replace it.
    only.session->enqueue(LibraryChange::bookmarks({}), SaveKey::bookmarks());
    const std::vector<SavedBookmark> edited {{Uuid::random(), "https://new.example/", "New"}};
    windows.editedBookmarks(edited, *only.session);
    EXPECT_EQ(windows.bookmarks(), edited);
    EXPECT_TRUE(only.dock.applied.empty());
    EXPECT_TRUE(
        std::get<LibraryChange::Bookmarks>(only.session->saveQueue().pending().at(SaveKey::bookmarks()).change.value)
            .bookmarks.empty());
}

TEST_F(WindowMembershipTest, CoversAnotherWindowCanStillRestoreSurviveThisWindowsPruning)
{
    Window one(&windows);
    Window two(&windows);
    windows.attach(one.session, {});
    windows.attach(two.session, {});
    const Uuid inOne = Uuid::random(), inTwo = Uuid::random();
    one.dock.undoIDs = {inOne};
    two.dock.undoIDs = {inTwo};
    one.session->connectBookmarks();
    two.session->connectBookmarks();
    // Pruning at close keeps the other window's; a save keeps its own as well.
    EXPECT_EQ(two.session->callbacks().undoCoverLeases(false), std::vector<Uuid> {inOne});
    // The other window's cover comes first and the caller's own after it, and this comparison
    // depends on that order.
    EXPECT_EQ(two.session->callbacks().undoCoverLeases(true), (std::vector<Uuid> {inOne, inTwo}));
    EXPECT_EQ(one.session->callbacks().undoCoverLeases(false), std::vector<Uuid> {inTwo});

    // Alone, a window's pruning keeps nothing of its own undo.
    two.session->retire();
    // The second window's dock still lists inTwo, so it is the retired session's leaving that ends
    // the hold on that cover.
    EXPECT_TRUE(one.session->callbacks().undoCoverLeases(false).empty());
    EXPECT_EQ(one.session->callbacks().undoCoverLeases(true), std::vector<Uuid> {inOne});
}

} // namespace
} // namespace plenix::library::testing
