// The edge bar's hold rule and the tracker's pointer rule with synthetic moves, in the
// tracker's own coordinates.

#include "app/frames/focus/FocusEdgeBar.h"

#include <gtest/gtest.h>

#include <string>

namespace plenix::frames {
namespace {

// Drives the edge bar's hold state and the tracker's pointer rule by direct calls, with no window
// or event loop. The bar collects reasons to stay out (pointer, focus request, keyboard,
// accessibility, popover, open menus), and held() answers whether one is present.
// focusBarRevealed() then combines that answer with the mode, the availability and the drag. The
// tracker works from rectangles computed once from an edge, a size and a passage length, and its
// move() takes the previous answer back in, so the tests must thread `pointer` from call to call.
TEST(FocusEdgeBar, AnythingHoldsItAndResetReleasesEverything)
{
    FocusEdgeBar<std::string> bar;
    int changes = 0;
    bar.observe([&] { ++changes; });
    EXPECT_FALSE(bar.held());
    bar.setPointer(true);
    bar.setPointer(true);
    EXPECT_EQ(changes, 1) << "only a change is told";
    EXPECT_TRUE(bar.held());
    bar.setPointer(false);
    // The pointer was let go just before, otherwise it would hold the bar and the first pass would
    // prove nothing. Each pass starts from a bar that holds nothing, so held() can only come from
    // the one reason just set, and the reset that ends the pass shows that this reason is covered
    // too.
    for (const auto& hold : std::vector<std::function<void()>> {[&] { bar.setRequested("tab a"); },
             [&] { bar.setKeyboard("create"); }, [&] { bar.setAccessibility("tab b"); },
             [&] { bar.setPopover("sharing a"); }, [&] { bar.menuBegan(true); }}) {
        hold();
        EXPECT_TRUE(bar.held());
        bar.reset();
        EXPECT_FALSE(bar.held());
    }
}

TEST(FocusEdgeBar, MenusCountOnlyWhileShownAndTheDepthNeverGoesBelowZero)
{
    FocusEdgeBar<std::string> bar;
    bar.menuBegan(false);
    EXPECT_EQ(bar.menuDepth(), 0) << "a menu opened while hidden does not hold";
    // This end belongs to a menu that was never counted, so it must stop at zero. A depth of -1
    // would swallow the next real menu: -1 + 1 = 0, and the bar would hide under it.
    bar.menuEnded();
    EXPECT_EQ(bar.menuDepth(), 0);
    bar.menuBegan(true);
    bar.menuBegan(true);
    bar.menuEnded();
    EXPECT_TRUE(bar.held());
    bar.menuEnded();
    bar.menuEnded();
    EXPECT_EQ(bar.menuDepth(), 0);
}

TEST(FocusEdgeBar, AFocusRequestIsTakenOnceAndTheKeyboardCountsOnlyInFocusMode)
{
    FocusEdgeBar<std::string> bar;
    bar.setRequested("tab a");
    // Asking for another control's request must leave it in place, or "tab a" could not take it on
    // the next line.
    EXPECT_FALSE(bar.takeRequest("tab b"));
    EXPECT_TRUE(bar.takeRequest("tab a"));
    EXPECT_FALSE(bar.takeRequest("tab a")) << "taken once";
    bar.setRequested("tab a");
    bar.setRequested(std::nullopt);
    EXPECT_FALSE(bar.takeRequest("tab a")) << "a withdrawn request is not taken";

    bar.controlFocused("create", true, false);
    EXPECT_FALSE(bar.keyboard()) << "outside focus mode";
    bar.controlFocused("create", true, true);
    EXPECT_EQ(bar.keyboard(), std::optional<std::string>("create"));
    // A focus change may report the new control's gain before the old one's loss. Clearing on just
    // any loss would then drop "create", which still has the keyboard.
    bar.controlFocused("tab a", false, true);
    EXPECT_TRUE(bar.keyboard()) << "another control's loss changes nothing";
    bar.controlFocused("create", false, true);
    EXPECT_FALSE(bar.keyboard());
}

// Being on the plenix is enough by itself. In focus mode the bar needs `available` and one of
// dragging, preview or held; the last row sets all three and still expects false.
TEST(FocusEdgeBar, RevealedOnThePlenixAndInFocusModeOnlyWhileHeld)
{
    struct Row {
        const char* name;
        bool onPlenix, available, dragging, preview, held, revealed;
    } rows[] = {
        {"on the plenix", true, true, false, false, false, true},
        {"focus mode, nothing holds", false, true, false, false, false, false},
        {"focus mode, held", false, true, false, false, true, true},
        {"focus mode, dragging", false, true, true, false, false, true},
        {"focus mode, its preview", false, true, false, true, false, true},
        {"focus mode, not available", false, false, true, true, true, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(focusBarRevealed(row.onPlenix, row.available, row.dragging, row.preview, row.held), row.revealed)
            << row.name;
}

TEST(FocusEdgeTracker, TwoAreasWithoutAPassageThreeWithOne)
{
    const auto plain = focusEdgeTrackerGeometry(FocusBarEdge::bottom, {600, 66}, 0);
    ASSERT_EQ(plain.areas.size(), 2u);
    // The trigger hugs the far side here: 66 - 40 = 26 is its top.
    EXPECT_EQ(plain.trigger, QRectF(0, 26, 600, 40)) << "40 points along the bottom";
    const auto rail = focusEdgeTrackerGeometry(FocusBarEdge::leading, {68, 500}, 150);
    ASSERT_EQ(rail.areas.size(), 3u);
    // The passage takes the last 150 of the 500 points, so bar and trigger end at 350, while the
    // last area still spans the whole box.
    EXPECT_EQ(rail.barBounds, QRectF(0, 0, 68, 350));
    EXPECT_EQ(rail.trigger, QRectF(0, 0, 40, 350)) << "40 points along the leading edge";
    EXPECT_EQ(rail.areas.back(), QRectF(0, 0, 68, 500));
}

TEST(FocusEdgeTracker, TheTriggerRevealsRoamingKeepsAndLeavingHides)
{
    FocusEdgeTracker tracker;
    tracker.setGeometry(focusEdgeTrackerGeometry(FocusBarEdge::leading, {68, 500}, 150));
    bool pointer = false;
    // From the interior into the bar's box beyond the trigger: no reveal.
    pointer = tracker.move(QPointF(60, 100), pointer, false);
    EXPECT_FALSE(pointer);
    pointer = tracker.move(QPointF(60, 400), pointer, false);
    EXPECT_FALSE(pointer) << "nor through the passage";
    // Into the trigger: revealed.
    pointer = tracker.move(QPointF(10, 100), pointer, false);
    EXPECT_TRUE(pointer);
    // Roaming over the bar and the passage keeps it.
    pointer = tracker.move(QPointF(60, 100), pointer, true);
    // The same point that could not reveal the bar at the start now keeps it, because the previous
    // answer passed in is true.
    EXPECT_TRUE(pointer);
    pointer = tracker.move(QPointF(60, 450), pointer, true);
    EXPECT_TRUE(pointer);
    // Leaving the tracker hides it, as does the pointer leaving the window.
    pointer = tracker.move(QPointF(300, 450), pointer, true);
    EXPECT_FALSE(pointer);
    pointer = tracker.move(QPointF(10, 10), pointer, false);
    EXPECT_TRUE(pointer);
    pointer = tracker.move(std::nullopt, pointer, true);
    EXPECT_FALSE(pointer);
}

} // namespace
} // namespace plenix::frames
