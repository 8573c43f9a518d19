/*
 * Checks the arithmetic on history deltas, which carry entries to write, ids to remove and ids
 * whose rows are new. Merging folds a later delta into an earlier one, and acknowledging takes
 * what a save wrote out of what is still pending. Two tests cover these with tables of small
 * deltas, flattened into a comparable form first. The last one drives a real history through
 * several reports and applies the resulting deltas to a map of rows, which must end up equal to
 * the history's own entries.
 */
#include "app/library/navigation/FrameHistory.h"

#include "NavigationTesting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace plenix::library::testing {
namespace {

// Deltas compared as sets: the order of their parts carries no meaning.
struct Rows {
    std::vector<std::string> entries; // "address@order"
    std::vector<EntryId> removed;
    std::unordered_set<EntryId> created;
    // Compares the two vectors element by element, so both sides must already be sorted; the
    // created set needs no sorting.
    friend bool operator==(const Rows&, const Rows&) = default;
};

// GoogleTest finds this by its name and argument type when a comparison fails. Ids are printed as
// counts only, so two values that differ just in which ids they hold look the same in the message.
void PrintTo(const Rows& rows, std::ostream* out)
{
    *out << "entries:";
    for (const auto& entry : rows.entries)
        *out << " " << entry;
    *out << " removed: " << rows.removed.size() << " created: " << rows.created.size();
}

// Accepts web entries only, since std::get throws for other content. Entries are sorted as text,
// so expected rows must list theirs in that order, in which "@10" comes before "@2" for the same
// address.
Rows rowsOf(const HistoryDelta& delta)
{
    Rows rows;
    for (const auto& entry : delta.entries)
        rows.entries.push_back(
            std::get<FrameContent::Webpage>(entry.content.value).address + "@" + std::to_string(entry.order));
    std::sort(rows.entries.begin(), rows.entries.end());
    rows.removed = delta.removed;
    std::sort(rows.removed.begin(), rows.removed.end());
    rows.created = delta.created;
    return rows;
}

// Puts expected ids in the order rowsOf gives to removed ids. It changes nothing for a single id,
// but a row that expects several needs it, as their order can't be told from the source.
std::vector<EntryId> sorted(std::vector<EntryId> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

class NavigationHistoryDelta : public ::testing::Test {
protected:
    HistoryEntry entry(const char* address, std::int64_t order = 0) { return webEntry(frame, address, order); }
    // Works on a copy that keeps its id, so the result is a later state of the same entry and the
    // original stays usable in other rows.
    static HistoryEntry moved(HistoryEntry entry, std::int64_t order)
    {
        entry.order = order;
        return entry;
    }

    const Identity<FrameTag> frame;
};

TEST_F(NavigationHistoryDelta, MergingLetsTheLaterChangeWin)
{
    const auto a = entry("https://a.test/");
    const auto b = entry("https://b.test/", 1);
    const auto c = entry("https://c.test/", 2);
    const auto d = entry("https://d.test/", 3);
    const EntryId stored;

    struct Row {
        const char* name;
        HistoryDelta earlier;
        HistoryDelta later;
        Rows expected;
    };
    // Whether an id was created decides what a later removal leaves. Entry a is created and then
    // removed, so its write, its creation and its removal all cancel and only b@1 remains. Entry c
    // is written without being created, so a stored row may exist and the removal has to stay.
    const std::vector<Row> rows {
        {"disjoint", {{a}, {stored}, {a.id}}, {{b}, {}, {b.id}},
            {{"https://a.test/@0", "https://b.test/@1"}, sorted({stored}), {a.id, b.id}}},
        {"the later entry replaces the earlier one", {{a, b}, {}, {}}, {{moved(a, 5)}, {}, {}},
            {{"https://a.test/@5", "https://b.test/@1"}, {}, {}}},
        {"created then removed leaves nothing", {{a, b}, {}, {a.id}}, {{}, {a.id}, {}},
            {{"https://b.test/@1"}, {}, {}}},
        {"removed after an ordinary write is deleted", {{c}, {}, {}}, {{}, {c.id}, {}}, {{}, sorted({c.id}), {}}},
        {"written again after removal is kept", {{}, {d.id}, {}}, {{moved(d, 0)}, {}, {}},
            {{"https://d.test/@0"}, {}, {}}},
        {"removed twice is deleted once", {{}, {stored}, {}}, {{}, {stored}, {}}, {{}, sorted({stored}), {}}},
        {"created in the later change and removed there too", {{}, {}, {}}, {{}, {b.id}, {b.id}}, {{}, {}, {}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(rowsOf(merging(row.earlier, row.later)), row.expected) << row.name;
}

TEST_F(NavigationHistoryDelta, AcknowledgingKeepsWhatTheSaveDidNotWrite)
{
    const auto a = entry("https://a.test/");
    const auto b = entry("https://b.test/", 1);
    const EntryId gone;
    const EntryId stillGone;

    struct Row {
        const char* name;
        HistoryDelta pending;
        HistoryDelta saved;
        Rows expected;
    };
    // An entry leaves the pending delta only if the save wrote that same state. With a pending at
    // order 3 and saved at order 0, a stays as a@3, while the unchanged b is dropped. Once a save
    // has created a row, its id also leaves the created set, because a later removal must then
    // really delete it.
    const std::vector<Row> rows {
        {"all written", {{a, b}, {gone}, {a.id}}, {{a, b}, {gone}, {a.id}}, {{}, {}, {}}},
        {"changed again after the save began", {{moved(a, 3), b}, {}, {}}, {{a, b}, {}, {}},
            {{"https://a.test/@3"}, {}, {}}},
        {"not part of the save", {{a, b}, {gone, stillGone}, {}}, {{b}, {gone}, {}},
            {{"https://a.test/@0"}, sorted({stillGone}), {}}},
        {"nothing saved", {{a}, {gone}, {a.id}}, {}, {{"https://a.test/@0"}, sorted({gone}), {a.id}}},
        // The save created b; a change merged in meanwhile removed it again, so merging
        // cancelled it, but its row was already written.
        {"created by the save, removed after it began", {{a}, {}, {a.id}}, {{a, b}, {}, {a.id, b.id}},
            {{}, sorted({b.id}), {}}},
        {"created and changed again after the save began", {{moved(a, 2)}, {}, {a.id}}, {{a}, {}, {a.id}},
            {{"https://a.test/@2"}, {}, {}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(rowsOf(acknowledging(row.pending, row.saved)), row.expected) << row.name;

    // What stays keeps its order.
    const auto c = entry("https://c.test/", 2);
    // Compared directly, because rowsOf sorts and would hide a change of order. The entries c, a,
    // b less a must give c, b, which follows neither address nor order number.
    const auto kept = acknowledging(HistoryDelta {{c, a, b}, {stillGone, gone}, {}}, HistoryDelta {{a}, {}, {}});
    EXPECT_EQ(kept.entries, (std::vector<HistoryEntry> {c, b}));
    EXPECT_EQ(kept.removed, (std::vector<EntryId> {stillGone, gone}));
}

TEST_F(NavigationHistoryDelta, MergedReconciliationsWriteTheFinalHistory)
{
    // Two reports before a save: the merged delta writes exactly the final rows, and a page
    // visited and cut within the span leaves no row.
    FrameHistory history;
    // Plays the stored table: it changes only through apply, so it shows what the deltas alone
    // would have written.
    std::unordered_map<EntryId, HistoryEntry> rows;
    // Removes before it writes, so an id found in both parts would end up present.
    const auto apply = [&](const HistoryDelta& delta) {
        for (const auto& id : delta.removed)
            rows.erase(id);
        for (const auto& written : delta.entries)
            rows.insert_or_assign(written.id, written);
    };
    // Each call moves the shared history forward, so its deltas have to be merged or applied in
    // call order. The result has two layers: the outer one tells success from an error, the inner
    // one whether the report yielded a delta at all.
    const auto web = [&](const std::vector<EngineHistoryEntry>& list, std::int64_t current) {
        auto result = history.reconcileWebHistory(list, current, frame, identitiesFor(list), std::nullopt, std::nullopt,
            std::nullopt, std::nullopt);
        EXPECT_TRUE(result.has_value() && result->has_value());
        return **result;
    };
    apply(web({item(1, "https://a.test/")}, 0));
    auto pending = web({item(1, "https://a.test/"), item(2, "https://b.test/")}, 1);
    // Taken before the next report, which puts engine item 3 in place of item 2 and so cuts this
    // entry out of the order.
    const auto b = history.order[1];
    pending = merging(pending, web({item(1, "https://a.test/"), item(3, "https://c.test/")}, 1));
    EXPECT_FALSE(pending.created.contains(b));
    // The row of b was never applied, so not even a removal may be left for it.
    EXPECT_EQ(std::count(pending.removed.begin(), pending.removed.end(), b), 0);
    apply(pending);
    EXPECT_EQ(rows, history.entries);

    // A save that wrote the first half; the rest is still pending.
    auto next = web({item(1, "https://a.test/"), item(3, "https://c.test/"), item(4, "https://d.test/")}, 2);
    // Holds just the first written entry, as if a save had covered that much. Applying it and then
    // the acknowledged rest must give the same rows as the whole delta.
    const HistoryDelta half {{next.entries.front()}, {}, {}};
    const auto rest = acknowledging(next, half);
    apply(half);
    apply(rest);
    EXPECT_EQ(rows, history.entries);
}

} // namespace
} // namespace plenix::library::testing
