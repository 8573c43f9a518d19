/*
 * Checks where a snapshot places download rows under their date headings, and how one snapshot is
 * lined up against an earlier one. The helpers turn bare dates into saved rows, build a snapshot
 * against the fixed calendar and noon, and read the positions back in row order. The expected
 * numbers all come from 28 for a heading and 40 for a row. Positions are keyed by row id, so the
 * alignment test reuses the same row objects in both snapshots.
 */
#include "app/downloads/panel/DownloadRowSnapshot.h"

#include "DownloadPanelTesting.h"

#include <gtest/gtest.h>

namespace plenix::downloads {
namespace {

using testing::hoursBefore;
using testing::noon;
using testing::rowIn;

using Position = DownloadRowSnapshot::Position;

std::vector<DownloadTransferRef> datedRows(const std::vector<DownloadDate>& dates)
{
    std::vector<DownloadTransferRef> rows;
    for (const DownloadDate date : dates)
        rows.push_back(rowIn(DownloadPhase::Kind::saved, "file.bin", date));
    return rows;
}

// Looks each row up by its id; at() throws for a row that was given no position, which fails the
// test.
std::vector<Position> positionsOf(const DownloadRowSnapshot& snapshot)
{
    std::vector<Position> result;
    for (const auto& row : snapshot.rows)
        result.push_back(snapshot.positions.at(row->id()));
    return result;
}

DownloadRowSnapshot snapshotOf(std::vector<DownloadTransferRef> rows, bool matches = false,
    std::optional<DownloadDate> preceding = std::nullopt)
{
    return DownloadRowSnapshot(std::move(rows), testing::fixedCalendar(), noon(), matches, preceding);
}

// Three rows of today end at 28 + 3 * 40 = 148, so the row of yesterday starts at 148 + 28 = 176
// and the height is 216. A preceding row of the same day removes the first heading and moves the
// rest up by 28.
TEST(DownloadRowSnapshot, RowsStandUnderTheHeadingOfTheirDay)
{
    // Noon on Wednesday 15 May 2024 in UTC, weeks starting on Monday.
    const auto today = hoursBefore(noon(), 1);
    const auto yesterday = hoursBefore(noon(), 20);
    const auto thisWeek = hoursBefore(noon(), 50);     // Monday 13 May
    const auto lastWeek = hoursBefore(noon(), 24 * 7); // Wednesday 8 May
    const auto april = hoursBefore(noon(), 24 * 30);
    // 13 hours past noon is 01:00 on Thursday, a future day that is headed by its month.
    const auto tomorrow = noon() + std::chrono::hours(13);
    struct Row {
        std::string name;
        std::vector<DownloadDate> dates;
        bool matches;
        std::optional<DownloadDate> preceding;
        std::vector<Position> positions;
        double height;
    };
    const std::vector<Row> rows {
        {"none", {}, false, std::nullopt, {}, 0},
        {"three today, one yesterday", {today, today, today, yesterday}, false, std::nullopt,
            {{28, "Today"}, {68, {}}, {108, {}}, {176, "Yesterday"}}, 216},
        {"after a row of today", {today, today, today, yesterday}, false, today,
            {{0, {}}, {40, {}}, {80, {}}, {148, "Yesterday"}}, 188},
        {"matches", {today, april, yesterday}, true, std::nullopt, {{28, "Matches"}, {68, {}}, {108, {}}}, 148},
        {"matches after a match", {today, april}, true, april, {{0, {}}, {40, {}}}, 80},
        {"weeks alternate", {thisWeek, lastWeek, thisWeek}, false, std::nullopt,
            {{28, "This week"}, {96, "Last week"}, {164, "This week"}}, 204},
        {"tomorrow and older months", {tomorrow, april}, false, std::nullopt, {{28, "May 2024"}, {96, "April 2024"}},
            136},
    };
    for (const Row& row : rows) {
        const auto snapshot = snapshotOf(datedRows(row.dates), row.matches, row.preceding);
        EXPECT_EQ(positionsOf(snapshot), row.positions) << row.name;
        EXPECT_EQ(snapshot.rowsHeight, row.height) << row.name;
        EXPECT_EQ(snapshot.leadingSpace, 0);
        EXPECT_EQ(snapshot.trailingSpace, 0);
    }
}

// The space above is the shared row's old top minus its new top, cut at 0: 68 - 28 = 40. With the
// last argument true, the space below fills up what is left of the old height.
TEST(DownloadRowSnapshot, AligningKeepsASharedRowInPlaceAndNeverGoesNegative)
{
    const auto today = hoursBefore(noon(), 1);
    const auto rows = datedRows({today, today, today});
    const auto& b = rows[1];

    const auto old = snapshotOf({rows[0], b, rows[2]}); // B at 68, 148 high
    auto moved = snapshotOf({b});                       // B at 28
    moved.alignWindow(old, false, false);
    EXPECT_EQ(moved.leadingSpace, 40);
    EXPECT_EQ(moved.trailingSpace, 0);

    auto later = snapshotOf({b});
    later.alignWindow(old, false, true);
    EXPECT_EQ(later.trailingSpace, 148 - 40 - 68);

    // B stood higher before than now: the space above is 0, not negative.
    const auto higher = snapshotOf({b});
    // Here b lands at 28 + 2 * 40 = 108 against 28 before, a difference of -80.
    auto lower = snapshotOf({rows[0], rows[2], b});
    lower.alignWindow(higher, false, true);
    EXPECT_EQ(lower.leadingSpace, 0);
    EXPECT_EQ(lower.trailingSpace, 0) << "a taller window needs no space below";

    // The second argument forces the space above to 0, where the shared row alone would give 40.
    auto top = snapshotOf({b});
    top.alignWindow(old, true, false);
    EXPECT_EQ(top.leadingSpace, 0);
    EXPECT_EQ(top.trailingSpace, 0);

    // Without a shared row the old space above is kept.
    auto shifted = old;
    shifted.leadingSpace = 12;
    auto unrelated = snapshotOf(datedRows({today}));
    unrelated.alignWindow(shifted, false, false);
    EXPECT_EQ(unrelated.leadingSpace, 12);
}

} // namespace
} // namespace plenix::downloads
