/*
 * Checks how a session keeps its catalogue of plenixes and how a change in one window reaches the
 * others. Windows attached to the same RegularWindowLibrary pass changed records to each other,
 * while a window built without one stays apart. Each session holds the records, the navigation
 * items derived from them and an index by identity, and the three must stay in step. The
 * navigation revision and the feed react only when a derived item changes, not on every record
 * change. The last test follows a focus request to the window that owns a plenix.
 */
#include "tests/app/library/session/SessionTesting.h"

namespace plenix::library::testing {
namespace {

class CatalogueTest : public ::testing::Test {
protected:
    // Regular windows that have opened the library with the same catalogue.
    std::vector<std::unique_ptr<Window>> openWindows(std::size_t count, const std::vector<PlenixRecord>& catalogue)
    {
        std::vector<std::unique_ptr<Window>> opened;
        for (std::size_t index = 0; index < count; ++index) {
            auto window = std::make_unique<Window>(&windows);
            // Attaching makes the session a peer of the windows opened before it and supplies the
            // records it starts from. A session that isn't attached would miss what the others
            // publish.
            window->session->setCatalog(windows.attach(window->session, catalogue));
            opened.push_back(std::move(window));
        }
        return opened;
    }
    // Checks that the index, the records and the items agree at every position. An item must equal
    // one freshly derived from its record, which catches an item left stale after an update.
    static void expectIndexed(const PlenixLibrarySession& session)
    {
        const auto& records = session.plenixes().peek();
        // The loop reads the items by the records' positions, so unequal sizes must stop the check
        // here.
        ASSERT_EQ(records.size(), session.navigationItems().peek().size());
        for (std::size_t index = 0; index < records.size(); ++index) {
            EXPECT_EQ(session.catalogIndex(records[index].id), index);
            EXPECT_EQ(session.navigationItems().peek()[index], session.navigationItem(records[index]));
        }
    }

    // Declared before the window library, which is constructed from it.
    platform::ManualExecutor main;
    RegularWindowLibrary windows {main};
    std::vector<PlenixRecord> catalogue {plenix("Research", "🌊"), plenix("Travel"), plenix("Recipes", "🔥")};
};

// An emoji is shown only if the catalogue of emoji knows it. A missing, an unknown and an empty
// one all give the house.
TEST_F(CatalogueTest, ItemsShowTheCatalogueEmojiOrTheHouse)
{
    Window window(&windows);
    const struct {
        std::optional<std::string> emoji;
        std::string shown;
    } rows[] = {{"🌊", "🌊"}, {std::nullopt, "🏡"}, {"🦄", "🏡"}, {"", "🏡"}};
    for (const auto& row : rows)
        EXPECT_EQ(window.session->navigationItem(plenix("Board", row.emoji)).emoji, row.shown);
}

// Camera and open state are stored in the record but aren't part of a navigation item. The other
// windows must take over the new record without redrawing their switcher or updating their search
// feed.
TEST_F(CatalogueTest, CameraOnlyChangeReachesOtherRecordsButNoSwitcherOrSearch)
{
    auto opened = openWindows(3, catalogue);
    auto moved = catalogue[1];
    moved.camera = {120, -40, 2.5};
    moved.open = false;
    const auto revisions = opened[1]->session->navigationRevision().peek();
    int recordChanges = 0;
    auto token = opened[1]->session->plenixes().subscribe([&] { ++recordChanges; });

    // Queueing the save is enough to pass the record on; no publishPlenix call is needed.
    opened[0]->session->enqueue(LibraryChange::plenix(moved), opened[0]->session->recordKey(moved.id.rawValue));

    for (std::size_t index = 1; index < 3; ++index) {
        auto& other = *opened[index];
        EXPECT_EQ(other.session->plenixes().peek()[1], moved);
        EXPECT_EQ(other.session->navigationRevision().peek(), revisions);
        EXPECT_TRUE(other.feed->plenixes.empty());
    }
    EXPECT_EQ(recordChanges, 1); // the record write notifies even so
    // The queuing window's own catalogue is its caller's to change.
    EXPECT_EQ(opened[0]->session->plenixes().peek()[1], catalogue[1]);
}

// An absent emoji and an unknown one both show the house, so the record changes while its item
// stays equal, and the revision must not move.
TEST_F(CatalogueTest, UnknownEmojiSwapChangesNothingShown)
{
    auto opened = openWindows(2, catalogue);
    auto swapped = catalogue[1];
    swapped.emoji = "🦄"; // not in the catalogue, like the absent one before
    const auto revision = opened[1]->session->navigationRevision().peek();
    opened[0]->session->publishPlenix(swapped);
    EXPECT_EQ(opened[1]->session->plenixes().peek()[1], swapped);
    EXPECT_EQ(opened[1]->session->navigationRevision().peek(), revision);
    EXPECT_TRUE(opened[1]->feed->plenixes.empty());
}

// Publishing skips the sender, so the editing window first updates its own catalogue. Doing both
// must still count as one change in each window, including the editing one.
TEST_F(CatalogueTest, RenameInOneOfThreeWindowsKeepsPositionsAndAdvancesEachRevisionOnce)
{
    auto opened = openWindows(3, catalogue);
    std::vector<std::uint64_t> before;
    for (const auto& window : opened)
        before.push_back(window->session->navigationRevision().peek());

    auto renamed = catalogue[1];
    renamed.name = "Holidays";
    auto& editing = *opened[2]->session;
    editing.updateCatalog(renamed); // the editing window's own write
    editing.publishPlenix(renamed);

    for (std::size_t index = 0; index < opened.size(); ++index) {
        const auto& session = *opened[index]->session;
        EXPECT_EQ(session.catalogIndex(renamed.id), 1u);
        EXPECT_EQ(session.navigationItems().peek()[1].name, "Holidays");
        EXPECT_EQ(session.navigationRevision().peek(), before[index] + 1);
        // One feed entry per window shows that neither the local write nor the publishing was
        // reported twice.
        ASSERT_EQ(opened[index]->feed->plenixes.size(), 1u);
        EXPECT_EQ(opened[index]->feed->plenixes[0], renamed);
        expectIndexed(session);
    }
}

// A record with an unknown identity goes to the end, at index 3 after the first three, so existing
// positions hold. The sender still has three records, because adding its own is left to its
// caller.
TEST_F(CatalogueTest, PublishedUnknownPlenixIsAppended)
{
    auto opened = openWindows(2, catalogue);
    const auto fresh = plenix("Garden", "🔥");
    opened[0]->session->publishPlenix(fresh);
    const auto& other = *opened[1]->session;
    ASSERT_EQ(other.plenixes().peek().size(), 4u);
    EXPECT_EQ(other.plenixes().peek().back(), fresh);
    EXPECT_EQ(other.catalogIndex(fresh.id), 3u);
    EXPECT_EQ(other.navigationItems().peek().back().emoji, "🔥");
    EXPECT_EQ(opened[0]->session->plenixes().peek().size(), 3u);
    expectIndexed(other);
}

// The first window is attached but has no peers, and the second was built without a window
// library. Neither call may change the other window or the sender's own records.
TEST_F(CatalogueTest, PublishingWithOneWindowOrFromAPrivateOneReachesNobody)
{
    auto opened = openWindows(1, catalogue);
    Window secret(nullptr);
    secret.session->setCatalog(catalogue);
    auto renamed = catalogue[0];
    renamed.name = "Elsewhere";
    opened[0]->session->publishPlenix(renamed);
    secret.session->publishPlenix(renamed);
    EXPECT_EQ(opened[0]->session->plenixes().peek()[0], catalogue[0]);
    EXPECT_EQ(secret.session->plenixes().peek()[0], catalogue[0]);
}

// The result says whether another window took the request. False covers a plenix without an owner,
// one owned by the asking window, and an asking window without a window library.
TEST_F(CatalogueTest, FocusOwnerHandsTheRequestToTheOwningWindow)
{
    auto opened = openWindows(2, catalogue);
    auto& asking = *opened[0]->session;
    auto& owning = *opened[1];
    const auto board = catalogue[2].id;
    std::vector<std::optional<Identity<FrameTag>>> handed;
    owning.session->setSelectForPeer(
        [&](const Identity<PlenixTag>& plenix, const std::optional<Identity<FrameTag>>& frame) {
        EXPECT_EQ(plenix, board);
        handed.push_back(frame);
    });

    EXPECT_FALSE(asking.focusOwner(board, std::nullopt)); // nobody owns it
    windows.claim(board, opened[0]->session);
    EXPECT_FALSE(asking.focusOwner(board, std::nullopt)); // this window owns it
    EXPECT_EQ(opened[0]->bridge.broughtForward, 0);

    // Claiming again moves the ownership from the asking window to the other one.
    windows.claim(board, owning.session);
    owning.session->selected.set(board);
    EXPECT_TRUE(asking.focusOwner(board, std::nullopt)); // already shown: only forward
    EXPECT_EQ(owning.bridge.broughtForward, 1);
    EXPECT_TRUE(handed.empty());

    // A named frame is handed over even though the board is already shown, since the owner still
    // has to go to that frame. The window comes forward a second time.
    const Identity<FrameTag> frame;
    EXPECT_TRUE(asking.focusOwner(board, frame));
    EXPECT_EQ(owning.bridge.broughtForward, 2);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], frame);

    Window secret(nullptr);
    EXPECT_FALSE(secret.session->focusOwner(board, frame));
}

} // namespace
} // namespace plenix::library::testing
