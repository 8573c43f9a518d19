// The selector panel's sizes over the area's width and the count of plenixes, and the rows of
// the identity band's preview strip.

#include "app/plenixes/island/PlenixIslandSelector.h"

#include <gtest/gtest.h>

namespace plenix::island {
namespace {

// Checks two pieces of arithmetic that need no window: the panel's widths and frames, and the
// preview strip's rows with their offsets. Each test walks a table of inputs and expected results,
// and the scoped trace names the row that failed.
TEST(SelectorGeometry, WidthsFollowTheAreaAndTheCountOfPlenixes)
{
    struct Case {
        double area;
        std::size_t count;
        double expanded, collapsed, strip;
        bool scrolls;
    };
    // Expanded is 0.8 of the area, at most 320. The strip needs 28 a plenix less 4, and the
    // collapsed panel 51 more, limited to 260 and to the expanded width. So 8 plenixes need 220 +
    // 51 = 271, get 260, and the strip keeps 209 and scrolls.
    const Case cases[] = {
        {300, 1, 240, 75, 24, false},
        {400, 1, 320, 75, 24, false},
        {400, 3, 320, 131, 80, false},
        {400, 7, 320, 243, 192, false},
        {400, 8, 320, 260, 209, true},
        {400, 20, 320, 260, 209, true},
        {300, 7, 240, 240, 189, true},
        {250, 7, 200, 200, 149, true},
        {2000, 3, 320, 131, 80, false},
        {400, 0, 320, 51, 0, false},
        {0, 3, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area << " wide, " << c.count << " plenixes");
        const auto geometry = PlenixIslandSelectorGeometry::of(c.area, c.count);
        EXPECT_DOUBLE_EQ(geometry.expandedWidth, c.expanded);
        EXPECT_DOUBLE_EQ(geometry.collapsedWidth, c.collapsed);
        EXPECT_DOUBLE_EQ(geometry.stripWidth, c.strip);
        // The lower limit matters for the area of 0, where 0 - 24 would be negative.
        EXPECT_DOUBLE_EQ(geometry.bandWidth, std::max(c.expanded - 24, 0.0));
        EXPECT_EQ(geometry.scrolls(), c.scrolls);
        EXPECT_EQ(geometry.frame(false), (PlenixIslandSelectorGeometry::Size {c.collapsed, 43}));
        // Expanded, the panel is always the full width and height.
        EXPECT_EQ(geometry.frame(true), (PlenixIslandSelectorGeometry::Size {c.expanded, 96}));
    }
}

TEST(SelectorPreview, RowsAreTheCentreAndOneNeighbourEachSideOrNoneForAStaleCentre)
{
    using Rows = std::vector<std::size_t>;
    struct Case {
        std::optional<long long> anchor;
        std::optional<std::size_t> selected;
        std::size_t count;
        Rows rows;
    };
    // An anchor wins over the selection: 2 gives rows 1 to 3 although 0 is selected. A stale
    // anchor, such as 5 or -1 among 5 plenixes, gives no rows and does not fall back to the
    // selection.
    const Case cases[] = {
        {std::nullopt, 0, 5, {0, 1}},
        {std::nullopt, 4, 5, {3, 4}},
        {2, 0, 5, {1, 2, 3}},
        {std::nullopt, 0, 1, {0}},
        {5, 0, 5, {}},
        {9, 0, 5, {}},
        {-1, 0, 5, {}},
        {std::nullopt, std::nullopt, 5, {}},
        {std::nullopt, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchor.value_or(-99) << ", count " << c.count);
        EXPECT_EQ(PlenixIslandPreview::rows(c.anchor, c.selected, c.count), c.rows);
    }
    // Position 1.25 in a 300-point band: rows 0 to 2 lie at -375, -75 and 225.
    EXPECT_DOUBLE_EQ(PlenixIslandPreview::offset(0, 1.25, 300), -375);
    EXPECT_DOUBLE_EQ(PlenixIslandPreview::offset(1, 1.25, 300), -75);
    EXPECT_DOUBLE_EQ(PlenixIslandPreview::offset(2, 1.25, 300), 225);
}

} // namespace
} // namespace plenix::island
