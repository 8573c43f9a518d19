/*
 * Checks the rules that keep a scrolled list still, using plain numbers instead of a scroll view.
 * A test passes a snapshot, the view's height, the query and whether earlier and later rows exist
 * to show(), then reports offset and content height through measured(), as a scroll view would
 * after layout. The keeper answers through two callbacks, whose calls are recorded and compared. A
 * correction worked out in show() stays pending until measured() reports the height that belongs
 * to that snapshot.
 */
#include "app/downloads/views/DownloadScrollPosition.h"

#include "../panel/DownloadPanelTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace plenix::downloads {
namespace {

using Kind = DownloadPhase::Kind;
using testing::fixedCalendar;
using testing::hoursBefore;
using testing::noon;
using testing::rowIn;
using Geometry = DownloadScrollPosition::Geometry;

// The keeper over a stand-in scroll view that records what it is asked.
struct Keeper {
    // The callbacks hold the address of this object, so a Keeper must stay where it was built and
    // not be copied or moved.
    Keeper()
    {
        position.scrollTo = [this](double offset) { scrolls.push_back(offset); };
        // False asks for earlier rows, above the list, and true for later ones, below it.
        position.extend = [this](bool later) { extends.push_back(later); };
    }
    DownloadScrollPosition position;
    std::vector<double> scrolls;
    std::vector<bool> extends;
};

// All rows share one date and so stand under one heading. Names repeat between calls, but the
// keeper does not take rows of two calls for the same ones.
std::vector<DownloadTransferRef> rowsAt(int count, DownloadDate date)
{
    std::vector<DownloadTransferRef> rows;
    for (int index = 0; index < count; ++index)
        rows.push_back(rowIn(Kind::saved, "file-" + std::to_string(index), date));
    return rows;
}

// The leading and trailing spaces stand above and below the rows and count towards the content
// height.
DownloadRowSnapshot snapshot(std::vector<DownloadTransferRef> rows, double leading = 0, double trailing = 0)
{
    DownloadRowSnapshot list(std::move(rows), fixedCalendar(), noon(), false, std::nullopt);
    list.leadingSpace = leading;
    list.trailingSpace = trailing;
    return list;
}

// The height measured() has to report before the keeper takes a snapshot as laid out. Twenty rows
// of one day give 28 + 20 * 40 = 828.
double total(const DownloadRowSnapshot& list)
{
    return list.leadingSpace + list.rowsHeight + list.trailingSpace;
}

// Both directions have more rows, and in the second pass a 200 point view lies wholly inside 600
// points of empty space. Neither is a reason to act before the view has been measured once.
TEST(DownloadScrollPosition, FirstAppearanceNeitherScrollsNorAsks)
{
    for (const bool gap : {false, true}) {
        Keeper keeper;
        // Even a list whose visible part lies in the space above its rows asks nothing yet.
        keeper.position.show(snapshot(rowsAt(10, noon()), gap ? 600 : 0, 600), 200, "", true, true);
        EXPECT_TRUE(keeper.scrolls.empty());
        EXPECT_TRUE(keeper.extends.empty());
        EXPECT_FALSE(keeper.position.pending());
    }
}

// The offset grows by all that came in above the first visible row. A row of the same day adds 40,
// giving 340, and a row of a newer day also brings a 28 point heading, giving 368.
TEST(DownloadScrollPosition, AnInsertionWhileScrolledKeepsTheRowsOnScreenStill)
{
    const struct {
        const char* name;
        DownloadDate shownDate;
        double scrolled;
        std::vector<double> expected;
        bool animates;
    } cases[] = {
        {"same day, scrolled", noon(), 300, {340}, false},
        {"new heading above, scrolled", hoursBefore(noon(), 24), 300, {368}, false},
        {"at the top it slides", noon(), 0, {}, true},
        {"within half a point of the top", noon(), 0.5, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Keeper keeper;
        auto rows = rowsAt(20, c.shownDate);
        const auto before = snapshot(rows);
        keeper.position.show(before, 200, "", false, false);
        // The first report gives the starting point, and the second is the scroll away from it.
        keeper.position.measured({0, total(before)});
        keeper.position.measured({c.scrolled, total(before)});
        rows.insert(rows.begin(), rowIn(Kind::choosing, "new.bin", noon()));
        const auto after = snapshot(rows);
        // Asked before the new rows are shown, because the answer depends on where the view stands
        // at that time.
        EXPECT_EQ(keeper.position.animatesPositionChanges(), c.animates);
        keeper.position.show(after, 200, "", false, false);
        // Nothing moves until the scroll view has laid out the taller content.
        EXPECT_TRUE(keeper.scrolls.empty());
        keeper.position.measured({c.scrolled, total(after)});
        EXPECT_EQ(keeper.scrolls, c.expected);
        EXPECT_TRUE(keeper.extends.empty());
    }
}

// A request for earlier rows changes what the top means. A row inserted at offset 0 normally
// slides in, but rows that were asked for must arrive above without moving what is on screen.
TEST(DownloadScrollPosition, ScrollingUpNearTheFirstRowAsksForEarlierRowsAndReanchorsEvenAtTheTop)
{
    Keeper keeper;
    auto rows = rowsAt(20, noon());
    const auto shown = snapshot(rows);
    keeper.position.show(shown, 200, "", true, false);
    keeper.position.measured({0, total(shown)});
    keeper.position.measured({300, total(shown)});
    // Up, but still more than 120 points below the first row: nothing.
    keeper.position.measured({200, total(shown)});
    EXPECT_TRUE(keeper.extends.empty());
    // Every step within 120 points asks again, down to the very top.
    for (const double offset : {120.0, 60.0, 0.0})
        keeper.position.measured({offset, total(shown)});
    EXPECT_EQ(keeper.extends, (std::vector<bool> {false, false, false}));
    EXPECT_TRUE(keeper.position.requestedEarlier());
    // Scrolling down there asks for nothing: there are no later rows.
    keeper.position.measured({40, total(shown)});
    EXPECT_EQ(keeper.extends.size(), 3u);
    // Going back up asks a fourth time, which also leaves a request open for the rows that arrive
    // next.
    keeper.position.measured({0, total(shown)});
    ASSERT_EQ(keeper.extends.size(), 4u);

    // Five earlier rows arrive above: the row at the top stays there although the offset was 0.
    auto earlier = rowsAt(5, noon());
    rows.insert(rows.begin(), earlier.begin(), earlier.end());
    const auto grown = snapshot(rows);
    keeper.position.show(grown, 200, "", false, false);
    EXPECT_FALSE(keeper.position.requestedEarlier());
    keeper.position.measured({0, total(grown)});
    // Five rows of the same day add 5 * 40 = 200 points and no heading, so the old first row moves
    // from 28 to 228 and the offset from 0 to 200.
    EXPECT_EQ(keeper.scrolls, (std::vector<double> {200}));
}

TEST(DownloadScrollPosition, AScrollDownNearTheEndAsksForLaterRowsAndAListThatFitsNeverScrollsOrAsks)
{
    Keeper keeper;
    const auto shown = snapshot(rowsAt(20, noon()));
    keeper.position.show(shown, 200, "", false, true);
    keeper.position.measured({0, total(shown)});
    // The visible bottom is at 600, still 228 points from the end, so this scroll asks for
    // nothing.
    keeper.position.measured({400, total(shown)});
    EXPECT_TRUE(keeper.extends.empty());
    keeper.position.measured({520, total(shown)}); // the visible bottom 720 is within 120 of 828
    EXPECT_EQ(keeper.extends, (std::vector<bool> {true}));
    keeper.position.measured({500, total(shown)}); // upwards there: nothing
    EXPECT_EQ(keeper.extends.size(), 1u);

    Keeper fits;
    const auto small = snapshot(rowsAt(3, noon()));
    // The view is exactly as high as the content, 28 + 3 * 40 = 148. The reports of 2 and 0 after
    // this imitate a small overscroll and its return, which must not count as scrolling.
    fits.position.show(small, total(small), "", true, true);
    fits.position.measured({0, total(small)});
    fits.position.measured({2, total(small)});
    fits.position.measured({0, total(small)});
    auto more = small.rows;
    more.insert(more.begin(), rowIn(Kind::choosing));
    fits.position.show(snapshot(more), total(small), "", true, true);
    // The content is now 188 points in a view of 148, but the view still stands at the top, so
    // there is nothing to correct or ask for.
    fits.position.measured({0, total(small) + 40});
    EXPECT_TRUE(fits.scrolls.empty());
    EXPECT_TRUE(fits.extends.empty());
}

TEST(DownloadScrollPosition, APendingOffsetWaitsForTheContentHeightOfItsSnapshotAndAQueryChangeDropsIt)
{
    for (const bool newQuery : {false, true}) {
        SCOPED_TRACE(newQuery ? "query change" : "same query");
        Keeper keeper;
        auto rows = rowsAt(20, noon());
        const auto before = snapshot(rows);
        keeper.position.show(before, 200, "", false, false);
        keeper.position.measured({0, total(before)});
        keeper.position.measured({300, total(before)});
        rows.insert(rows.begin(), rowIn(Kind::choosing));
        const auto after = snapshot(rows);
        keeper.position.show(after, 200, "", false, false);
        // Offset 300 plus one row of 40. The value is only held here, since the scroll view may
        // not have room for it yet.
        ASSERT_EQ(keeper.position.pending(), 340);
        if (newQuery) {
            keeper.position.show(snapshot({rows.begin() + 3, rows.end()}), 200, "file", false, false);
            EXPECT_FALSE(keeper.position.pending());
            // Even the height the dropped offset was waiting for must not bring it back after the
            // query has changed.
            keeper.position.measured({300, total(after)});
            EXPECT_TRUE(keeper.scrolls.empty());
            continue;
        }
        // The height must match to less than half a point. At an expected 868, neither 867.5 nor
        // 868.6 releases the offset, and 868.4 does.
        keeper.position.measured({300, total(after) - 0.5});
        keeper.position.measured({300, total(after) + 0.6});
        EXPECT_TRUE(keeper.scrolls.empty());
        keeper.position.measured({300, total(after) + 0.4});
        EXPECT_EQ(keeper.scrolls, (std::vector<double> {340}));
        EXPECT_FALSE(keeper.position.pending());
    }
}

// When no earlier row remains there is nothing to hold on to, so the offset changes only as far as
// the new content demands.
TEST(DownloadScrollPosition, WithoutAnyPreviousRowTheOffsetIsOnlyClampedAndAVisibleGapAsksForRows)
{
    Keeper keeper;
    const auto before = snapshot(rowsAt(20, noon()));
    keeper.position.show(before, 200, "", false, false);
    keeper.position.measured({0, total(before)});
    keeper.position.measured({600, total(before)});
    const auto other = snapshot(rowsAt(8, noon()));
    keeper.position.show(other, 200, "", false, false);
    keeper.position.measured({600, total(other)});
    // Eight rows are 28 + 8 * 40 = 348 points high, so a 200 point view can stand at 148 at most,
    // and 600 is brought down to that.
    EXPECT_EQ(keeper.scrolls, (std::vector<double> {total(other) - 200}));

    // The window moved down under a list scrolled near its top: the view shows the space above.
    Keeper gap;
    const auto top = snapshot(rowsAt(20, noon()));
    gap.position.show(top, 200, "", true, true);
    gap.position.measured({0, total(top)});
    gap.position.measured({100, total(top)});
    // Forgets what the scrolling may have asked, so that only the request made by show() is
    // counted.
    gap.extends.clear();
    // The view covers 100 to 200 points further down, all inside the 400 points of space above the
    // rows. The request comes from show() itself, without waiting for a measurement.
    gap.position.show(snapshot(rowsAt(20, noon()), 400, 0), 200, "", true, true);
    EXPECT_EQ(gap.extends, (std::vector<bool> {false}));
}

} // namespace
} // namespace plenix::downloads
