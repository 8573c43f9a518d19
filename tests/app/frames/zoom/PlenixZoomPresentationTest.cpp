// The zoom presentation over the plenix view's reports: percentages rounded half away from
// zero, the zoom limits strictly at 8 and 0.02, invalid scales changing only the selection
// flags, and writes of a held value notifying nobody.

#include "app/frames/zoom/model/PlenixZoomPresentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plenix::frames::zoom {
namespace {

TEST(PlenixZoomPresentation, AFreshPresentationReadsOneHundredPercentWithBothDirectionsOpen)
{
    const PlenixZoomPresentation zoom;
    EXPECT_EQ(zoom.percent.peek(), 100);
    EXPECT_TRUE(zoom.canZoomIn.peek());
    EXPECT_TRUE(zoom.canZoomOut.peek());
    EXPECT_FALSE(zoom.hasContent.peek());
    EXPECT_FALSE(zoom.hasSelection.peek());
    EXPECT_FALSE(zoom.singleSelection.peek());
    EXPECT_FALSE(zoom.optionsPresented.peek());
}

TEST(PlenixZoomPresentation, ScalesBecomePercentagesAndTheLimitsAreStrict)
{
    // The limits look at the scale and not at the rounded percentage: 7.999 gives 799.9, shown as
    // 800, yet zooming in stays open until 8.0. A half rounds up, so 0.125 gives 12.5 and then 13.
    // A scale of 1e300 does not fit the integer and is held at its maximum.
    const struct {
        double scale;
        std::int64_t percent;
        bool in, out;
    } rows[] = {
        {0.125, 13, true, true},
        {0.995, 100, true, true},
        {0.02, 2, true, false},
        {0.0201, 2, true, true},
        {8.0, 800, false, true},
        {7.999, 800, true, true},
        {2.5, 250, true, true},
        {1e300, std::numeric_limits<std::int64_t>::max(), false, true},
        {std::numeric_limits<double>::denorm_min(), 0, true, false},
    };
    for (const auto& row : rows) {
        // Made anew for each row, so no percentage or flag carries over from the row before.
        PlenixZoomPresentation zoom;
        zoom.update(row.scale, true, false, false);
        EXPECT_EQ(zoom.percent.peek(), row.percent) << row.scale;
        EXPECT_EQ(zoom.canZoomIn.peek(), row.in) << row.scale;
        EXPECT_EQ(zoom.canZoomOut.peek(), row.out) << row.scale;
    }
}

TEST(PlenixZoomPresentation, AnInvalidScaleChangesOnlyTheSelectionFlags)
{
    // NaN is listed apart from the others because it compares false with every number, so a plain
    // "not above zero" test written as scale <= 0 would let it through.
    for (const double scale : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        PlenixZoomPresentation zoom;
        // Moves away from the starting values first. With 800 and zooming in closed, a fall back
        // to 100 and open would be noticed.
        zoom.update(8.0, false, false, false);
        zoom.update(scale, true, true, true);
        EXPECT_EQ(zoom.percent.peek(), 800) << scale;
        EXPECT_FALSE(zoom.canZoomIn.peek()) << scale;
        EXPECT_TRUE(zoom.hasContent.peek()) << scale;
        EXPECT_TRUE(zoom.hasSelection.peek()) << scale;
        EXPECT_TRUE(zoom.singleSelection.peek()) << scale;
    }
}

TEST(PlenixZoomPresentation, AReportThatChangesNothingNotifiesNobody)
{
    PlenixZoomPresentation zoom;
    int percents = 0, singles = 0, selections = 0;
    const auto percentToken = zoom.percent.subscribe([&] { ++percents; });
    const auto singleToken = zoom.singleSelection.subscribe([&] { ++singles; });
    const auto selectionToken = zoom.hasSelection.subscribe([&] { ++selections; });
    // Repeats the values a new presentation already holds, so none of the three may notify.
    zoom.update(1.0, false, false, false);
    EXPECT_EQ(percents + singles + selections, 0);
    // Two frames selected: a selection, not a single one.
    zoom.update(1.0, true, true, false);
    EXPECT_EQ(percents, 0);
    EXPECT_EQ(singles, 0);
    EXPECT_EQ(selections, 1);
    EXPECT_TRUE(zoom.hasSelection.peek());
    EXPECT_FALSE(zoom.singleSelection.peek());
    // 1.5625 is 156.25 percent and rounds to 156. The percentage and the single selection each
    // change once.
    zoom.update(1.5625, true, true, true);
    EXPECT_EQ(zoom.percent.peek(), 156);
    EXPECT_EQ(percents, 1);
    EXPECT_EQ(singles, 1);
}

} // namespace
} // namespace plenix::frames::zoom
