/*
 * Tests FrameHistory, which holds the logical entries of a frame with their order and current
 * entry, beside maps that tie them to the engine's own history items. The first tests build it
 * from stored entries, update it and step through it. The NavigationReconcile tests then hand it
 * complete engine lists and check both the history and the returned delta. reconcile has three
 * outcomes: an error, a success without a delta, and a success with one; in the first two the
 * history must stay as it was.
 */
#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/HistoryAddresses.h"

#include "NavigationTesting.h"

#include <gtest/gtest.h>

#include <functional>

namespace plenix::library::testing {
namespace {

// The sentences are spelled out because the tests compare the error message word for word.
const std::string cannotReconcile = "Browser history cannot be reconciled.";
const std::string cannotSaveAddress = "The history address cannot be saved.";
const std::string duplicateEntry = "Duplicate logical history entry.";

TEST(NavigationFrameHistory, ConstructsFromStoredEntriesInStoredOrder)
{
    const Identity<FrameTag> frame;
    const auto a = webEntry(frame, "https://a.test/", 0);
    const auto b = webEntry(frame, "https://b.test/", 1);
    const auto c = webEntry(frame, "https://c.test/", 1); // a tie keeps the given order
    const auto d = webEntry(frame, "https://d.test/", 5);
    // A default-made id is a new one, so no entry of the history has it.
    const EntryId stranger;
    // The entries arrive out of order and are sorted by their stored number: 0, 1, 1, 5. b comes
    // before c because it was given first.
    const FrameHistory history({d, b, c, a}, stranger);

    EXPECT_EQ(history.order, (std::vector<EntryId> {a.id, b.id, c.id, d.id}));
    // Positions count places in the order without gaps: c is at 2 although its stored number is 1.
    EXPECT_EQ(history.positions.at(c.id), 2);
    EXPECT_EQ(history.current, stranger);
    // current keeps an id that is not held, but selected() finds no entry for it and gives
    // nothing.
    EXPECT_EQ(history.selected(), std::nullopt);
    // Stored entries know nothing of engine items; these maps stay empty until a reconcile.
    EXPECT_TRUE(history.engine.empty());
    EXPECT_TRUE(history.engineEntries.empty());
    EXPECT_EQ(history.entries.at(d.id).order, 5); // stored numbers are kept as they are

    const FrameHistory selecting({a, b}, b.id);
    EXPECT_EQ(selecting.selected(), b);
    EXPECT_EQ(FrameHistory({a}, std::nullopt).selected(), std::nullopt);
}

TEST(NavigationFrameHistory, UpdateReplacesOnlyHeldEntries)
{
    const Identity<FrameTag> frame;
    const auto a = mediaEntry(frame, 0);
    const auto b = webEntry(frame, "https://b.test/", 1);
    FrameHistory history({a, b}, a.id);
    // A full copy, so the later comparisons catch a change in fields the test does not name.
    const auto before = history;

    auto moved = a;
    moved.restoration = ViewerRestoration::pdf(9, 0.1, 2);
    history.update(moved);
    EXPECT_EQ(history.entries.at(a.id), moved);
    EXPECT_EQ(history.order, before.order);
    EXPECT_EQ(history.current, before.current);
    EXPECT_EQ(history.positions, before.positions);

    const auto afterUpdate = history;
    // An entry with an unknown id is ignored, not added.
    history.update(webEntry(frame, "https://elsewhere.test/", 0));
    EXPECT_EQ(history, afterUpdate);
}

TEST(NavigationFrameHistory, DestinationStepsFromTheCurrentEntry)
{
    const Identity<FrameTag> frame;
    const auto a = webEntry(frame, "https://a.test/", 0);
    const auto b = webEntry(frame, "https://b.test/", 1);
    const auto c = webEntry(frame, "https://c.test/", 2);
    struct Row {
        const char* name;
        std::optional<EntryId> current;
        std::int64_t offset;
        std::optional<EntryId> expected;
    };
    // An offset counts places from the current entry, and a target outside 0 to 2 gives nothing:
    // from c at 2, -2 reaches a at 0, but -3 would be -1. Even offset 0 needs a current entry that
    // is held. The extreme offsets must not be narrowed before the range check: the smallest
    // 64-bit value cut to 32 bits is 0, which would land on c itself.
    const std::vector<Row> rows {
        {"back one", b.id, -1, a.id},
        {"forward one", b.id, 1, c.id},
        {"stay", b.id, 0, b.id},
        {"back from the oldest", a.id, -1, std::nullopt},
        {"forward from the newest", c.id, 1, std::nullopt},
        {"back two", c.id, -2, a.id},
        {"past the oldest", c.id, -3, std::nullopt},
        {"no current", std::nullopt, 0, std::nullopt},
        {"current not held", EntryId {}, 0, std::nullopt},
        {"huge forward", a.id, std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {"huge back", c.id, std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FrameHistory({a, b, c}, row.current).destination(row.offset), row.expected) << row.name;
}

// A media frame with two entries, as its placeholder list last reported them.
class NavigationReconcile : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = mediaEntry(frame, 0, "first.pdf");
        second = mediaEntry(frame, 1, "second.png");
        // Media items carry a placeholder address that names the entry's id, and this id ties an
        // engine item to its entry.
        list = {item(1, mediaPlaceholderAddress(first.id), "first"),
            item(2, mediaPlaceholderAddress(second.id), "second")};
        // The history is still empty here, so both entries must come in through the prepared map.
        // Index 1 makes the second one current.
        const auto delta = history.reconcile(list, 1, frame, identitiesFor(list),
            {{first.id, first}, {second.id, second}}, std::nullopt, std::nullopt);
        // The outer check is for an error, the inner one for a missing delta. A fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(delta.has_value());
        ASSERT_TRUE(delta->has_value());
        ASSERT_EQ(brokenInvariant(history), "");
    }

    // Fills in the fixture's frame and leaves out what a test does not need: no prepared entries,
    // no replacement and no reloadable flag.
    FrameHistory::Reconciled reconcile(const std::vector<EngineHistoryEntry>& items, std::int64_t currentIndex,
        const Identities& identities, const std::unordered_map<EntryId, HistoryEntry>& prepared = {},
        std::optional<EntryId> replacement = std::nullopt, std::optional<bool> reloadable = std::nullopt)
    {
        return history.reconcile(items, currentIndex, frame, identities, prepared, replacement, reloadable);
    }

    const Identity<FrameTag> frame;
    HistoryEntry first;
    HistoryEntry second;
    // Engine ids 1 and 2 belong to these items. Tests copy the list and change the copy, and new
    // items take other ids.
    std::vector<EngineHistoryEntry> list;
    FrameHistory history;
};

TEST_F(NavigationReconcile, FailuresLeaveTheHistoryUnchanged)
{
    std::vector<EngineHistoryEntry> tooMany;
    for (std::int64_t i = 0; i < 129; ++i)
        tooMany.push_back(item(100 + i, "https://a.test/" + std::to_string(i)));
    auto withLongAddress = list;
    // The prefix has 15 characters, so the address comes to 16,385, one over the limit. It goes in
    // front, which moves the current item to index 2 and shows that items other than the current
    // one are checked too.
    withLongAddress.insert(withLongAddress.begin(), item(7, "https://a.test/" + std::string(16'385 - 15, 'x')));
    auto withNewItem = list;
    withNewItem.push_back(item(3, "https://a.test/new"));
    // Engine id 3 claims the entry that id 1 already stands for, and one entry cannot have two
    // places in the order.
    auto withDuplicate = list;
    withDuplicate.push_back(item(3, mediaPlaceholderAddress(first.id)));

    struct Row {
        const char* name;
        std::vector<EngineHistoryEntry> items;
        std::int64_t currentIndex;
        Identities identities;
        std::string sentence;
    };
    // The list has two items, so index 2 is the first one past its end. The row without identities
    // offers them for ids 1 and 2 but not for the new web item 3, which then cannot become an
    // entry.
    const std::vector<Row> rows {
        {"129 items", tooMany, 0, identitiesFor(tooMany), cannotReconcile},
        {"current index -1", list, -1, {}, cannotReconcile},
        {"current index past the end", list, 2, {}, cannotReconcile},
        {"empty list", {}, 0, {}, cannotReconcile},
        {"address over the limit, even before the current item", withLongAddress, 2, identitiesFor(withLongAddress),
            cannotSaveAddress},
        {"new item without identities", withNewItem, 2, identitiesFor({1, 2}), cannotSaveAddress},
        {"two placeholders of one entry", withDuplicate, 2, {}, duplicateEntry},
    };
    const auto before = history;
    // The rows share one history. This works because a failed reconcile leaves it unchanged, so no
    // row affects the next.
    for (const auto& row : rows) {
        const auto result = reconcile(row.items, row.currentIndex, row.identities);
        ASSERT_FALSE(result.has_value()) << row.name;
        EXPECT_EQ(result.error().message, row.sentence) << row.name;
        EXPECT_EQ(history, before) << row.name;
    }
}

TEST_F(NavigationReconcile, NoneWhenTheCurrentItemIsDropped)
{
    const auto before = history;
    // An about:blank item gets no entry. As it is the current one, there is nothing to select, and
    // the whole report is set aside: item 9 is not stored either, although it has a usable address
    // and an identity.
    std::vector<EngineHistoryEntry> emptyCurrent {item(9, "https://new.test/"), item(10, "about:blank")};
    auto result = reconcile(emptyCurrent, 1, identitiesFor(emptyCurrent));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(history, before);

    // This placeholder names an entry that is neither held nor prepared. The second medium is
    // missing from the list but must not be removed, because the report is not applied.
    std::vector<EngineHistoryEntry> unknownMedia {list[0], item(11, mediaPlaceholderAddress(EntryId {}))};
    result = reconcile(unknownMedia, 1, identitiesFor(unknownMedia));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(history, before);
}

TEST_F(NavigationReconcile, TheSameReportGivesAnEmptyDelta)
{
    const auto before = history;
    // Identities are offered for both items, yet known entries must keep their own and not count
    // as created.
    const auto result = reconcile(list, 1, identitiesFor(list));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE((*result)->entries.empty());
    EXPECT_TRUE((*result)->removed.empty());
    EXPECT_TRUE((*result)->created.empty());
    EXPECT_EQ(history, before);
}

TEST_F(NavigationReconcile, RebuildsFromTheCompleteList)
{
    // The second medium is gone, a page was opened and then an empty page.
    std::vector<EngineHistoryEntry> items {item(1, mediaPlaceholderAddress(first.id), "renamed"),
        item(5, "about:blank"), item(6, "https://new.test/", std::string(300, 'T'))};
    const auto identities = identitiesFor(items);
    const auto result = reconcile(items, 2, identities);
    ASSERT_TRUE(result.has_value() && result->has_value());
    // The first star opens the result and the second the optional delta. The reference points into
    // result, which must stay alive.
    const auto& delta = **result;
    // Three items leave two entries, as the about:blank in the middle is dropped although the
    // current item comes after it.
    ASSERT_EQ(history.order.size(), 2u);
    EXPECT_EQ(history.order[0], first.id);
    const auto& page = history.entries.at(history.order[1]);
    EXPECT_EQ(page.content, FrameContent::webpage("https://new.test/"));
    // The title of 300 characters is cut to 256.
    EXPECT_EQ(page.title, std::string(256, 'T'));
    EXPECT_EQ(page.restoration, ViewerRestoration::none());
    EXPECT_EQ(page.frame, frame);
    // A new web entry takes its entry and artifact ids from the identities prepared under its
    // engine id, here 6.
    EXPECT_EQ(page.id, identities.at(6).entry);
    EXPECT_EQ(page.artifact, identities.at(6).artifact);
    EXPECT_EQ(history.entries.at(first.id), first) << "a media entry keeps its title and content";
    EXPECT_EQ(history.current, page.id);
    EXPECT_EQ(idsOf(delta.entries), std::vector<EntryId> {page.id});
    // No reported item names the second medium any longer, so it is removed from the history and
    // listed in the delta.
    EXPECT_EQ(delta.removed, std::vector<EntryId> {second.id});
    EXPECT_EQ(delta.created, std::unordered_set<EntryId> {page.id});
    EXPECT_EQ(history.engine.size(), 2u);
    EXPECT_EQ(history.engineEntries.at(page.id), 6);
    EXPECT_EQ(brokenInvariant(history), "");
}

TEST_F(NavigationReconcile, KnownWebEntriesTakeTheReportedAddressAndTitle)
{
    std::vector<EngineHistoryEntry> items {list[0], item(6, "https://new.test/", "New")};
    auto identities = identitiesFor(items);
    ASSERT_TRUE(reconcile(items, 1, identities).has_value());
    const auto web = history.order[1];
    EXPECT_EQ(web, identities.at(6).entry);
    EXPECT_EQ(history.entries.at(web).artifact, identities.at(6).artifact);

    items[1] = item(6, "https://new.test/moved", "Moved");
    // No identities are passed this time: engine id 6 already leads to its entry, which takes the
    // new address and title and keeps its id.
    const auto result = reconcile(items, 1, identitiesFor({}));
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ(history.entries.at(web).content, FrameContent::webpage("https://new.test/moved"));
    EXPECT_EQ(history.entries.at(web).title, "Moved");
    EXPECT_EQ(idsOf((*result)->entries), std::vector<EntryId> {web});
    EXPECT_TRUE((*result)->created.empty());
}

TEST_F(NavigationReconcile, ReplacementStandsForTheCurrentItem)
{
    std::vector<EngineHistoryEntry> items {list[0], item(6, "https://a.test/"), item(7, "https://b.test/")};
    ASSERT_TRUE(reconcile(items, 2, identitiesFor(items)).has_value());
    const auto pageA = history.order[1];
    const auto pageB = history.order[2];

    // The page was asked to show A in place of its current entry: the engine map, which
    // still names B for id 7, is not consulted for that item.
    std::vector<EngineHistoryEntry> replaced {list[0], item(7, "https://c.test/")};
    const auto result = reconcile(replaced, 1, identitiesFor(replaced), {}, pageA);
    ASSERT_TRUE(result.has_value() && result->has_value());
    // Item 6 is gone from the list, yet A stays because item 7 now stands for it. B has no item
    // left and is removed.
    EXPECT_EQ(history.order, (std::vector<EntryId> {first.id, pageA}));
    EXPECT_EQ(history.entries.at(pageA).content, FrameContent::webpage("https://c.test/"));
    EXPECT_EQ(history.engine.at(7), pageA);
    EXPECT_EQ((*result)->removed, std::vector<EntryId> {pageB});
    EXPECT_EQ(brokenInvariant(history), "");
}

TEST_F(NavigationReconcile, PreparedEntriesWinOverHeldOnes)
{
    auto edited = first;
    edited.title = "prepared again";
    // The stored number 9 is not kept: reconcile numbers entries by their place in the list, so
    // this one ends up with 2.
    auto third = mediaEntry(frame, 9, "third.mp4");
    auto items = list;
    items.push_back(item(3, mediaPlaceholderAddress(third.id)));
    // Media items need no identities, since their placeholder already names the entry.
    const auto result = reconcile(items, 2, {}, {{first.id, edited}, {third.id, third}});
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ(history.entries.at(first.id).title, "prepared again");
    EXPECT_EQ(history.entries.at(third.id).order, 2);
    EXPECT_EQ(history.current, third.id);
    // The edited first entry is in the delta as changed, but it was held before and so is not
    // created.
    EXPECT_EQ((*result)->created, std::unordered_set<EntryId> {third.id});
    EXPECT_EQ(idsOf((*result)->entries), (std::vector<EntryId> {first.id, third.id}));
}

TEST_F(NavigationReconcile, ReloadableOnlyForTheCurrentWebItem)
{
    std::vector<EngineHistoryEntry> items {list[0], item(6, "https://a.test/"), item(7, "https://b.test/")};
    ASSERT_TRUE(reconcile(items, 2, identitiesFor(items)).has_value());
    const auto pageA = history.order[1];
    const auto pageB = history.order[2];
    // Unlike a plain about:blank, this address does not void the report when it is current, but it
    // must not take the flag.
    std::vector<EngineHistoryEntry> withPlaceholderPage {list[0], item(8, "about:blank#plenix-history-host")};

    struct Row {
        const char* name;
        std::vector<EngineHistoryEntry> items;
        std::int64_t currentIndex;
        std::optional<bool> reloadable;
        std::optional<EntryId> changed; // the entry expected to carry the flag
    };
    const std::vector<Row> rows {
        {"current web item", items, 2, true, pageB},
        {"current web item, false", items, 1, false, pageA},
        {"flag absent", items, 2, std::nullopt, std::nullopt},
        {"current media item", items, 0, true, std::nullopt},
        {"placeholder page", withPlaceholderPage, 1, true, std::nullopt},
    };
    for (const auto& row : rows) {
        // Each row works on its own copy, so a flag set by one row cannot show up in the next.
        FrameHistory copy = history;
        const auto result = copy.reconcile(row.items, row.currentIndex, frame, identitiesFor(row.items), {},
            std::nullopt, row.reloadable);
        ASSERT_TRUE(result.has_value() && result->has_value()) << row.name;
        // All entries are checked, which also catches a flag put on the wrong one. Where no change
        // is expected, none may carry it. A reported false is stored as false and is not the same
        // as no flag.
        for (const auto& [id, entry] : copy.entries) {
            if (row.changed && id == *row.changed)
                EXPECT_EQ(entry.reloadable, row.reloadable) << row.name;
            else
                EXPECT_EQ(entry.reloadable, std::nullopt) << row.name;
        }
    }
}

TEST_F(NavigationReconcile, AcceptsAnAddressOfExactlyTheLimit)
{
    const std::string prefix = "https://a.test/";
    // 16,384 - 15 = 16,369 filler characters give the longest address that is accepted; the
    // failure rows above use one more.
    std::vector<EngineHistoryEntry> items {item(6, prefix + std::string(16'384 - prefix.size(), 'x'))};
    ASSERT_EQ(items[0].url.size(), 16'384u);
    const auto result = reconcile(items, 0, identitiesFor(items));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->has_value());
}

TEST_F(NavigationReconcile, MediaPlaceholderWithoutUuidIsAnOrdinaryAddress)
{
    // What follows plenix-media- is no UUID, so the item is not taken for an unknown medium and
    // dropped. It gets a web entry, and both media entries go because the list does not name them.
    std::vector<EngineHistoryEntry> items {item(6, "about:blank#plenix-media-not-a-uuid")};
    const auto result = reconcile(items, 0, identitiesFor(items));
    ASSERT_TRUE(result.has_value() && result->has_value());
    ASSERT_EQ(history.order.size(), 1u);
    EXPECT_EQ(history.entries.at(history.order[0]).content,
        FrameContent::webpage("about:blank#plenix-media-not-a-uuid"));
}

} // namespace
} // namespace plenix::library::testing
