/*
 * Exercises PageTable, which holds pages by id, binds frames to them, takes them in turn and keeps
 * marks, roles and waiting commands. One rule runs through the tests: ending something by id or
 * key touches just what still belongs to it, so late news of an old page cannot disturb its
 * successor. Forgetting a page releases its binding, roles and command and tells the host, while
 * the page object stays until it is erased.
 */
#include "native/bridge/PageTable.h"

#include "native/bridge/BridgeRecords.h"
#include "native/bridge/BrowserPage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace plenix::native {
namespace {

// Records what the table tells its owner to forget.
struct RecordingHost final : PageTableHost {
    std::vector<std::uint64_t> pages;
    std::vector<std::string> frames;
    void pageForgotten(std::uint64_t pageID) override { pages.push_back(pageID); }
    void frameForgotten(const std::string& key) override { frames.push_back(key); }
};

class PageTableTest : public ::testing::Test {
protected:
    // A page of the table, bound to its frame.
    std::shared_ptr<BrowserPage> add(std::uint64_t pageID, std::uint64_t plenix, std::uint64_t frame)
    {
        // The ids must be set before the insert, since the table is given just the key and the
        // page and takes the page's id from it. Joining the rotation is a separate call.
        auto page = BrowserPage::create("about:blank", nullptr);
        page->pageID = pageID;
        page->plenixID = plenix;
        page->frameID = frame;
        table.insert(frameKey(plenix, frame), page);
        table.joinRotation(pageID);
        return page;
    }

    // Declared before the table, which is built from it and must not outlive it.
    RecordingHost host;
    PageTable table {host};
};

TEST_F(PageTableTest, AGonePageReleasesOnlyWhatIsStillItsOwn)
{
    // The frame's first page goes after a later page took the frame: the later page keeps the
    // binding, and the roles of the later page stay.
    struct Case {
        const char* name;
        std::uint64_t gone;
        std::uint64_t confirming;
        std::uint64_t speculative;
        std::uint64_t boundAfter;
        std::uint64_t confirmingAfter;
        std::uint64_t speculativeAfter;
    };
    // Zero means none. In the second row page 1 goes, but the frame and both roles belong to page
    // 2, so all three stay at 2. In the third row page 1 still held the roles, so they end, while
    // the frame remains bound to page 2.
    const Case cases[] = {
        {"the frame's page goes", 2, 2, 2, 0, 0, 0},
        {"an earlier page of the frame goes", 1, 2, 2, 2, 2, 2},
        {"the earlier page held the roles", 1, 1, 1, 2, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingHost recording;
        PageTable pages {recording};
        const std::string key = frameKey(7, 3);
        auto first = BrowserPage::create("about:blank", nullptr);
        first->pageID = 1;
        auto later = BrowserPage::create("about:blank", nullptr);
        later->pageID = 2;
        pages.insert(key, first);
        // The second insert under the same key moves the frame's binding to page 2 and still keeps
        // page 1 in the table.
        pages.insert(key, later);
        pages.deferCommand(1, [] {});
        pages.deferCommand(2, [] {});
        pages.beginConfirmation(test.confirming);
        pages.setSpeculativePage(test.speculative);

        // The key is passed along with the id because the frame may be bound to another page by
        // now; the binding goes only if it still names this page.
        pages.forgetPage(test.gone, key);

        EXPECT_EQ(pages.boundID(key), test.boundAfter);
        EXPECT_EQ(pages.isBound(key), test.boundAfter != 0);
        EXPECT_EQ(pages.confirmationPage(), test.confirmingAfter);
        EXPECT_EQ(pages.speculativePage(), test.speculativeAfter);
        EXPECT_FALSE(pages.hasPendingCommand(test.gone));
        // The command of the page that did not go must survive.
        EXPECT_TRUE(pages.hasPendingCommand(test.gone == 1 ? 2 : 1));
        EXPECT_EQ(recording.pages, std::vector<std::uint64_t> {test.gone});
        // Forgetting is not erasing: the page object stays until the owner erases it.
        EXPECT_TRUE(pages.holds(test.gone));
    }
}

TEST_F(PageTableTest, TheRotationVisitsEachLivePageInTurnAndDropsPagesThatWent)
{
    add(1, 7, 1);
    add(2, 7, 2);
    add(3, 7, 3);
    std::vector<std::uint64_t> visited;
    // Four turns over three pages show the wrap back to page 1.
    for (int turn = 0; turn < 4; ++turn)
        visited.push_back(table.rotate()->pageID);
    EXPECT_EQ(visited, (std::vector<std::uint64_t> {1, 2, 3, 1}));

    // Page 2 went: its turn yields none once, then it is out of the rotation for good.
    table.erase(2);
    EXPECT_EQ(table.rotationLength(), 3u);
    // After the four turns the order is 2, 3, 1. Erasing page 2 left its id in place, so this turn
    // finds no page, drops the id and yields null. A caller must therefore not read null as an
    // empty table.
    EXPECT_EQ(table.rotate(), nullptr);
    EXPECT_EQ(table.rotationLength(), 2u);
    EXPECT_EQ(table.rotate()->pageID, 3u);
    EXPECT_EQ(table.rotate()->pageID, 1u);

    // With the last page the rotation ends, even for ids whose turn had not come.
    table.erase(1);
    // As with page 2, the ids of erased pages would linger until their turn. Erasing the last page
    // clears them at once, so the length is 0 here and not 2.
    table.erase(3);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.rotationLength(), 0u);
    EXPECT_EQ(table.rotate(), nullptr);
    EXPECT_EQ(table.first(), nullptr);
}

TEST(PageTableFrames, AForgottenOrClaimedFrameLosesOnlyItsOwnMarksAndKeepsItsRemoval)
{
    // Forgetting drops every mark but the removal, which ends where the frame's removal finishes;
    // the user claiming a frame ends its automatic start and both suppressions only.
    struct Case {
        const char* name;
        bool forget;
        bool keptAfter;
    };
    const Case cases[] = {
        {"forgotten", true, false},
        {"claimed", false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingHost host;
        PageTable table {host};
        const std::string key = frameKey(1, 2);
        // Frames 2 and 12 share a digit, so code that compared just part of a key could strip the
        // marks of the wrong frame.
        const std::string other = frameKey(1, 12);
        // Both frames get all five marks, so each check below can tell a mark that was cleared
        // from one that was never set.
        for (const std::string& marked : {key, other}) {
            table.markAutomatic(marked);
            table.suppress(marked);
            table.suppressForPolicy(marked);
            table.keep(marked, true);
            table.markRemoving(marked);
        }

        if (test.forget)
            table.forgetFrame(key);
        else
            table.claim(key);

        EXPECT_FALSE(table.automatic(key));
        EXPECT_FALSE(table.suppressed(key));
        EXPECT_FALSE(table.policySuppressed(key));
        // This mark is where the two calls differ: forgetting ends it, while a claim leaves it in
        // force.
        EXPECT_EQ(table.kept(key), test.keptAfter);
        EXPECT_TRUE(table.removing(key));
        // Only forgetting is reported to the host; a claim stays inside the table.
        EXPECT_EQ(host.frames, test.forget ? std::vector<std::string> {key} : std::vector<std::string> {});
        EXPECT_EQ(table.automaticTargets(), std::set<std::string> {other});
        EXPECT_EQ(table.suppressedTargets(), std::set<std::string> {other});
        EXPECT_EQ(table.policySuppressedFrames(), std::set<std::string> {other});
        EXPECT_TRUE(table.kept(other));
        EXPECT_TRUE(table.removing(other));
    }
}

TEST_F(PageTableTest, AWaitingCommandRunsOnceAndTheLatestReplacesAnEarlierOne)
{
    add(1, 7, 1);
    std::vector<int> ran;
    table.deferCommand(1, [&] { ran.push_back(1); });
    table.deferCommand(1, [&] { ran.push_back(2); });
    ASSERT_TRUE(table.hasPendingCommand(1));
    // Taking hands the command to the caller and removes it from the table, which does not run it.
    // A second take, or one for a page that has no command, gives an empty function.
    const auto command = table.takeCommand(1);
    ASSERT_TRUE(command);
    command();
    EXPECT_FALSE(table.hasPendingCommand(1));
    EXPECT_FALSE(table.takeCommand(1));
    EXPECT_FALSE(table.takeCommand(2));
    EXPECT_EQ(ran, std::vector<int> {2});
}

TEST_F(PageTableTest, RolesEndOnlyForTheirOwnPageOrFrame)
{
    const std::string key = frameKey(7, 1);
    struct Case {
        const char* name;
        std::uint64_t endedPage;
        std::string settledFrame;
        std::uint64_t speculativeAfter;
        std::string pendingAfter;
    };
    // In the first row page 9 and frame 11 match neither role, so page 4 and the pending frame
    // stay. In the second row both match and both roles clear.
    const Case cases[] = {
        {"another page and frame", 9, frameKey(7, 11), 4, key},
        {"its page and frame", 4, key, 0, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The table belongs to the fixture and lives across the rows, so each row sets both roles
        // again.
        table.setSpeculativePage(4);
        table.setPendingActivation(key);
        table.endSpeculation(test.endedPage);
        table.settleActivation(test.settledFrame);
        EXPECT_EQ(table.speculativePage(), test.speculativeAfter);
        EXPECT_EQ(table.pendingActivation(), test.pendingAfter);
    }

    table.setTarget(7, 1);
    EXPECT_TRUE(table.isTarget(7, 1));
    // The target is an ordered pair, so the same two numbers swapped name another frame.
    EXPECT_FALSE(table.isTarget(1, 7));
    EXPECT_EQ(table.targetKey(), key);
    // The mark covers this one frame, and only until the matching end call.
    table.beginPopupTarget(key);
    EXPECT_TRUE(table.openedByPage(key));
    EXPECT_FALSE(table.openedByPage(frameKey(7, 2)));
    table.endPopupTarget();
    EXPECT_FALSE(table.openedByPage(key));
}

} // namespace
} // namespace plenix::native
