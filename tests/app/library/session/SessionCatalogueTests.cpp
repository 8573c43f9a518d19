/*
 * Checks that a catalogue of plenix records keeps its parts in step: the records, one navigation
 * item for each at the same index, and a revision number that moves with writes to the items.
 * Records go in and out through assign, update, remove and markOpen, and the feed hears of
 * removals. Subscriptions count notifications, which tells a write of equal items from a real
 * change. Each test gets a new catalogue, whose revision reaches 1 with the first assign.
 */
#include "tests/app/library/session/SessionTesting.h"

#include "app/library/session/SessionCatalogue.h"

#include <limits>

namespace plenix::library::testing {
namespace {

// The catalogue alone, over a feed that records what it is told.
class SessionCatalogueTest : public ::testing::Test {
protected:
    // The sizes are compared first because the loop reads both lists by the same index. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void expectIndexed() const
    {
        const auto& records = catalogue.plenixes().peek();
        ASSERT_EQ(records.size(), catalogue.navigationItems().peek().size());
        for (std::size_t index = 0; index < records.size(); ++index) {
            EXPECT_EQ(catalogue.index(records[index].id), index);
            EXPECT_EQ(catalogue.navigationItems().peek()[index], catalogue.navigationItem(records[index]));
        }
    }

    // Members are built in this order and destroyed in reverse: the feed is built from the tabs,
    // and the catalogue from the feed.
    UnreadTabs unread;
    FakeFeed feed {CommandBarFeedMode::full, unread};
    SessionCatalogue catalogue {{}, feed};
};

TEST_F(SessionCatalogueTest, EveryAssignmentOfTheItemsAdvancesTheRevision)
{
    catalogue.assign({plenix("Research"), plenix("Travel")});
    ASSERT_EQ(catalogue.navigationRevision().peek(), 1u);

    int itemChanges = 0;
    int revisionChanges = 0;
    auto itemsToken = catalogue.navigationItems().subscribe([&] { ++itemChanges; });
    auto revisionToken = catalogue.navigationRevision().subscribe([&] { ++revisionChanges; });

    // Writing equal items back is silent for the items but still moves the revision, from 1 to 2.
    catalogue.assignNavigationItems(catalogue.navigationItems().peek());
    EXPECT_EQ(itemChanges, 0);
    EXPECT_EQ(revisionChanges, 1);
    EXPECT_EQ(catalogue.navigationRevision().peek(), 2u);

    auto changed = catalogue.navigationItems().peek();
    changed.pop_back();
    catalogue.assignNavigationItems(changed);
    EXPECT_EQ(itemChanges, 1);
    EXPECT_EQ(revisionChanges, 2);

    // Setting the revision from outside notifies only on a change.
    catalogue.setNavigationRevision(3);
    // The revision is already 3: 1 after assign, 2 after the equal write and 3 after the shorter
    // list.
    EXPECT_EQ(revisionChanges, 2);
    catalogue.setNavigationRevision(9);
    EXPECT_EQ(revisionChanges, 3);
}

TEST_F(SessionCatalogueTest, RevisionWrapsOnEveryKindOfWrite)
{
    // One step beyond the largest 64-bit value is 0 in unsigned arithmetic. Each write below
    // starts from it afresh, since the one before left 0.
    const auto largest = std::numeric_limits<std::uint64_t>::max();
    const auto record = plenix("Research");

    catalogue.setNavigationRevision(largest);
    catalogue.assignNavigationItems({});
    EXPECT_EQ(catalogue.navigationRevision().peek(), 0u);

    catalogue.setNavigationRevision(largest);
    catalogue.update(record); // append
    EXPECT_EQ(catalogue.navigationRevision().peek(), 0u);

    catalogue.setNavigationRevision(largest);
    auto renamed = record;
    renamed.name = "Reading";
    catalogue.update(renamed); // replacement
    EXPECT_EQ(catalogue.navigationRevision().peek(), 0u);

    catalogue.setNavigationRevision(largest);
    catalogue.remove(record.id);
    EXPECT_EQ(catalogue.navigationRevision().peek(), 0u);
}

TEST_F(SessionCatalogueTest, RemovalClosesTheGap)
{
    std::vector<PlenixRecord> five;
    for (const auto* name : {"A", "B", "C", "D", "E"})
        five.push_back(plenix(name));
    catalogue.assign(five);

    catalogue.remove(five[0].id);
    EXPECT_EQ(catalogue.index(five[0].id), std::nullopt);
    // B to E each move down by one, so B goes from 1 to 0.
    for (std::size_t index = 1; index < 5; ++index)
        EXPECT_EQ(catalogue.index(five[index].id), index - 1);
    expectIndexed();
    ASSERT_EQ(feed.removed.size(), 1u);

    catalogue.remove(five[4].id);
    // Removing the last record shifts nothing: B, C and D stay at 0, 1 and 2.
    for (std::size_t index = 1; index < 4; ++index)
        EXPECT_EQ(catalogue.index(five[index].id), index - 1);
    expectIndexed();

    const auto revision = catalogue.navigationRevision().peek();
    // A default identity matches no record, so neither the revision nor the feed may notice the
    // call.
    catalogue.remove(Identity<PlenixTag>());
    EXPECT_EQ(catalogue.navigationRevision().peek(), revision);
    EXPECT_EQ(catalogue.plenixes().peek().size(), 3u);
    EXPECT_EQ(feed.removed.size(), 2u);
}

TEST_F(SessionCatalogueTest, MarkingOpenKeepsItemsAndRevision)
{
    auto closed = plenix("Research");
    closed.open = false;
    catalogue.assign({closed});
    const auto revision = catalogue.navigationRevision().peek();
    int itemChanges = 0;
    auto token = catalogue.navigationItems().subscribe([&] { ++itemChanges; });
    // Takes the position in the list, not the id.
    catalogue.markOpen(0);
    EXPECT_TRUE(catalogue.plenixes().peek()[0].open);
    EXPECT_EQ(catalogue.navigationRevision().peek(), revision);
    EXPECT_EQ(itemChanges, 0);
    EXPECT_TRUE(feed.plenixes.empty()) << "opening is no news for the command bar";
}

} // namespace
} // namespace plenix::library::testing
