/*
 * Checks how a draft list of tabs keeps its order and selection through archiving, restoring and
 * reassignment, and whom it notifies. Entries have one-letter ids, so a whole list is written and
 * compared as a string such as "ABC". A selection is either stored or implicit, the latter meaning
 * the first entry, and the tests keep the two apart. An archived record carries the selection of
 * its time, which restoring it later relies on.
 */
#include "app/frames/tabs/FrameNavigationDraft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace plenix::frames {
namespace {

using ID = FrameNavigationFixture::ID;

FrameNavigationFixture tab(const std::string& id)
{
    FrameNavigationFixture entry;
    entry.id = ID {id};
    entry.title = id;
    return entry;
}

// Each character becomes one entry, and repeats are kept: "ABCA" gives four entries, two of them
// with the same id.
std::vector<FrameNavigationFixture> tabs(const std::string& ids)
{
    std::vector<FrameNavigationFixture> list;
    for (const char id : ids)
        list.push_back(tab(std::string(1, id)));
    return list;
}

std::string ids(const FrameNavigationDraft& draft)
{
    std::string text;
    for (const auto& entry : draft.entries())
        text += entry.id.rawValue;
    return text;
}

// Reads the effective selection, so an implicit first entry is returned as if it were stored.
// Tests that care about the difference ask selectedID() instead.
std::string selection(const FrameNavigationDraft& draft)
{
    const auto selected = draft.effectiveSelection();
    return selected ? selected->rawValue : "";
}

TEST(FrameNavigationDraftTest, ANewDraftNumbersItsEntriesAndSelectsTheFirstImplicitly)
{
    FrameNavigationDraft draft(tabs("ABCA"));
    EXPECT_EQ(draft.order(ID {"A"}), 0);
    EXPECT_EQ(draft.order(ID {"B"}), 1);
    EXPECT_EQ(draft.order(ID {"C"}), 2);
    EXPECT_EQ(draft.nextOrder(), 3) << "a repeated identifier keeps its first number";
    EXPECT_FALSE(draft.selectedID());
    EXPECT_TRUE(draft.selected(ID {"A"}));
    EXPECT_FALSE(draft.selected(ID {"B"}));
    EXPECT_FALSE(FrameNavigationDraft().selected(ID {"A"}));
}

// The remembered selection is the effective one before removal, and what is stored afterwards
// follows from it. Archiving the selected B from "ABC" moves on to C, while archiving C, which has
// no successor, falls back to B. Archiving B under an implicit selection remembers A and also
// stores it.
TEST(FrameNavigationDraftTest, ArchivingMovesTheSelectionToTheNeighbour)
{
    struct Case {
        const char* name;
        std::string entries;
        std::string stored; // empty: implicit
        std::string archived;
        bool found;
        std::string remembered;
        std::string left;
        std::optional<std::string> storedAfter;
    };
    const Case cases[] = {
        {"selected middle selects the next", "ABC", "B", "B", true, "B", "AC", "C"},
        {"selected last selects the one before", "ABC", "C", "C", true, "C", "AB", "B"},
        {"the only entry leaves none", "A", "A", "A", true, "A", "", std::nullopt},
        {"implicit first is stored explicitly", "ABC", "", "B", true, "A", "AC", "A"},
        {"implicit first archived selects the next", "ABC", "", "A", true, "A", "BC", "B"},
        {"an unknown tab changes nothing", "ABC", "", "X", false, "", "ABC", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FrameNavigationDraft draft(tabs(row.entries));
        if (!row.stored.empty())
            draft.setSelection(ID {row.stored});
        const auto archived = draft.archive(ID {row.archived});
        ASSERT_EQ(archived.has_value(), row.found);
        if (archived) {
            EXPECT_EQ(archived->entry.id, ID {row.archived});
            EXPECT_EQ(archived->selection, ID {row.remembered});
        }
        EXPECT_EQ(ids(draft), row.left);
        EXPECT_EQ(draft.selectedID() ? std::optional(draft.selectedID()->rawValue) : std::nullopt, row.storedAfter);
    }
}

TEST(FrameNavigationDraftTest, RestoringReturnsATabBetweenItsOldNeighbours)
{
    FrameNavigationDraft draft(tabs("ABC"));
    draft.setSelection(ID {"B"});
    const auto b = draft.archive(ID {"B"});
    ASSERT_TRUE(b);
    // Archiving B does not free its order number, so D gets 3 and not 1. On restore B still has 1
    // and goes between A with 0 and C with 2.
    draft.append(tab("D"));
    EXPECT_EQ(draft.order(ID {"D"}), 3);
    draft.restore(*b);
    EXPECT_EQ(ids(draft), "ABCD");
    EXPECT_EQ(selection(draft), "B") << "the remembered selection was B itself";
    draft.restore(*b);
    EXPECT_EQ(ids(draft), "ABCD") << "a repeated restore does nothing";

    const auto c = draft.archive(ID {"C"});
    // The order number is what gives an archived tab its place, so without it the record can no
    // longer be restored.
    draft.dropOrder(ID {"C"});
    draft.restore(*c);
    EXPECT_EQ(ids(draft), "ABD") << "a dropped order number does nothing";
}

TEST(FrameNavigationDraftTest, RestoringBringsBackTheRememberedSelectionWhileItIsListed)
{
    for (const bool rememberedStays : {true, false}) {
        SCOPED_TRACE(rememberedStays);
        FrameNavigationDraft draft(tabs("ABC"));
        const auto b = draft.archive(ID {"B"}); // remembers A
        draft.setSelection(ID {"C"});
        if (!rememberedStays)
            draft.archive(ID {"A"});
        // With A still listed, the remembered A replaces the later choice C. With A archived as
        // well, the remembered tab is gone and the restored B becomes the selection.
        draft.restore(*b);
        EXPECT_EQ(selection(draft), rememberedStays ? "A" : "B");
    }
}

// A row observes only whether it is selected itself. Storing A when A was already the implicit
// first changes the stored value but no row's answer, so the selection observer is told and the
// rows are not.
TEST(FrameNavigationDraftTest, ASelectionChangeTellsOnlyTheTwoAffectedRows)
{
    struct Case {
        const char* name;
        std::optional<std::string> from;
        std::optional<std::string> to;
        std::string rowsTold;
        bool selectionTold;
    };
    const Case cases[] = {
        {"stored to stored", "A", "C", "AC", true},
        {"the same value", "B", "B", "", false},
        {"stored first to implicit first", "A", std::nullopt, "", true},
        {"implicit first to stored first", std::nullopt, "A", "", true},
        {"implicit first to another", std::nullopt, "B", "AB", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FrameNavigationDraft draft(tabs("ABC"));
        if (row.from)
            draft.setSelection(ID {*row.from});
        std::string told;
        std::vector<library::ObservationToken> tokens;
        // The id is captured by value because the loop variable is gone by the time a callback
        // runs. The tokens are collected outside the loop to keep the observations alive until the
        // selection changes.
        for (const std::string id : {"A", "B", "C"})
            tokens.push_back(
                library::trackObservation([&, id] { draft.selected(ID {id}); }, [&told, id] { told += id; }));
        bool selectionTold = false;
        const auto selectionToken =
            library::trackObservation([&] { draft.selection(); }, [&] { selectionTold = true; });
        draft.setSelection(row.to ? std::optional(ID {*row.to}) : std::nullopt);
        // Sorting makes the check independent of the order in which the rows are told.
        std::ranges::sort(told);
        EXPECT_EQ(told, row.rowsTold);
        EXPECT_EQ(selectionTold, row.selectionTold);
    }
}

TEST(FrameNavigationDraftTest, EqualAssignmentsAreSilent)
{
    FrameNavigationDraft draft(tabs("AB"));
    draft.setTopEntry(ID {"B"});
    draft.setViewportHeight(320.0);
    int told = 0;
    const auto token = library::trackObservation(
        [&] {
        draft.entries();
        draft.topEntry();
        draft.viewportHeight();
        },
        [&] { ++told; });
    draft.setEntries(tabs("AB"));
    draft.setTopEntry(ID {"B"});
    draft.setViewportHeight(320.0);
    EXPECT_EQ(told, 0);
    // A real change must come through once, which proves that the observation was live and the
    // zero above was not mere deafness.
    draft.setViewportHeight(321.0);
    EXPECT_EQ(told, 1);
}

// Records and order must stay in step. The second insert of B is ignored as a whole, so its
// selection stays A and not C, and B is listed once. Taking B removes it from both, and taking an
// unknown id changes neither.
TEST(FrameNavigationArchiveTest, InsertKeepsTheFirstRecordAndTakeRemovesItsPlace)
{
    FrameNavigationArchive archive;
    archive.insert({tab("B"), ID {"A"}});
    archive.insert({tab("B"), ID {"C"}});
    archive.insert({tab("D"), ID {"D"}});
    ASSERT_EQ(archive.order, (std::vector<ID> {ID {"B"}, ID {"D"}}));
    EXPECT_EQ(archive.records.at(ID {"B"}).selection, ID {"A"});
    EXPECT_FALSE(archive.take(ID {"X"}));
    EXPECT_EQ(archive.order.size(), 2u);
    const auto b = archive.take(ID {"B"});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->selection, ID {"A"});
    EXPECT_EQ(archive.order, (std::vector<ID> {ID {"D"}}));
    EXPECT_FALSE(archive.records.contains(ID {"B"}));
}

} // namespace
} // namespace plenix::frames
