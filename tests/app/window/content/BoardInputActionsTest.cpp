// The board's Space-focus and pinch-return actions follow the window's state: handed over while
// their condition holds, taken back as soon as it does not, and never handed twice.

#include "app/window/content/BoardInputActions.h"

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

// The starting point for both tests: Space is armed and pinch is not. Each case then changes only
// what it is about.
WindowSnapshot readyWindow()
{
    WindowSnapshot s;
    s.runtimeStarted = true;
    s.manualFrames = true;
    s.view.displayedTheme = true;
    return s;
}

TEST(BoardInputActionsTest, SpaceArmsOnTheOverviewAndPinchInFocusModeOnlyWhileNoPanelIsUp)
{
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(WindowSnapshot&);
        bool space;
        bool pinch;
    };
    const Row rows[] =
        {
            {"overview", [](WindowSnapshot&) {}, true, false},
            {"focus mode",
                [](WindowSnapshot& s) {
        s.focusedWebpage = FrameTarget {1, 2};
             },
                false, true},
            {"command bar opening", [](WindowSnapshot& s) { s.view.panel = PanelPhase::opening; }, false, false},
            {"quick look closing",
                [](WindowSnapshot& s) {
        // The focused page would arm the pinch on its own, so the expected false comes from the
        // panel, which still blocks while it is closing.
        s.focusedWebpage = FrameTarget {1, 2};
        s.view.panel = PanelPhase::closing;
             },
                false, false},
              {"confirmation shown", [](WindowSnapshot& s) { s.showsUnloadConfirmation = true; }, false, false},
              {"plenix swipe",
                  [](WindowSnapshot& s) {
        // Focused again for the same reason: only the running transition keeps the pinch from
        // being armed.
        s.focusedWebpage = FrameTarget {1, 2};
        s.view.plenixTransitionActive = true;
               },
                  false, false},
        {"runtime not started", [](WindowSnapshot& s) { s.runtimeStarted = false; }, false, false},
        };
    for (const Row& row : rows) {
        WindowSnapshot s = readyWindow();
        row.change(s);
        EXPECT_EQ(spaceFocusArmed(s), row.space) << row.name;
        EXPECT_EQ(pinchReturnArmed(s), row.pinch) << row.name;
    }
}

TEST(BoardInputActionsTest, TheBoardHoldsEachActionExactlyWhileItsConditionHolds)
{
    // Each entry is one handover: true for a real action, false for an empty one that takes the
    // action back.
    std::vector<bool> space;
    std::vector<bool> pinch;
    int entered = 0;
    int returned = 0;
    BoardInputActions::Board board;
    SpaceFocusAction held;
    board.setSpaceFocusAction = [&](SpaceFocusAction action) {
        // Tested before the move, since a moved-from function has no dependable state.
        space.push_back(static_cast<bool>(action));
        held = std::move(action);
    };
    board.setPinchReturnAction = [&](std::function<void()> action) {
        pinch.push_back(static_cast<bool>(action));
        // Called on arrival, so returned counts how often a real pinch action was handed over.
        if (action)
            action();
    };
    BoardInputActions::Actions actions;
    actions.spaceFocus = [&](std::uint64_t, std::uint64_t frame) -> std::function<void()> {
        return frame == 7 ? std::function<void()>([&] { ++entered; }) : std::function<void()> {};
    };
    actions.pinchReturn = [&] { ++returned; };
    BoardInputActions hooks(board, actions);

    WindowSnapshot s = readyWindow();
    hooks.refresh(s);
    EXPECT_EQ(space, (std::vector<bool> {true}));
    // The first refresh hands over both actions, even the unarmed one, which arrives empty.
    EXPECT_EQ(pinch, (std::vector<bool> {false}));
    hooks.refresh(s);
    EXPECT_EQ(space.size(), 1u) << "an unchanged condition hands nothing again";
    // The board asks for the frame under Space; the model answers the entry or none.
    ASSERT_TRUE(held);
    // Frame 8 gets an empty answer and frame 7 an entry. Asking does not enter: the counter moves
    // only when the answer is called.
    EXPECT_FALSE(held(1, 8));
    const auto enter = held(1, 7);
    ASSERT_TRUE(enter);
    enter();
    EXPECT_EQ(entered, 1);

    // Focusing a page swaps the two: Space is taken back and pinch handed over in the same
    // refresh.
    s.focusedWebpage = FrameTarget {1, 7};
    hooks.refresh(s);
    EXPECT_EQ(space, (std::vector<bool> {true, false}));
    EXPECT_EQ(pinch, (std::vector<bool> {false, true}));
    EXPECT_EQ(returned, 1);

    s.view.panel = PanelPhase::visible;
    hooks.refresh(s);
    EXPECT_EQ(pinch, (std::vector<bool> {false, true, false}));

    hooks.clear();
    EXPECT_EQ(space.back(), false);
    EXPECT_EQ(pinch.back(), false);
    // Back to the overview state, so Space is armed and the pinch comes empty again.
    s.view.panel = PanelPhase::hidden;
    s.focusedWebpage.reset();
    hooks.refresh(s);
    EXPECT_EQ(space.back(), true) << "after a clear the next refresh hands both again";
    EXPECT_EQ(pinch.back(), false);
}

} // namespace
} // namespace plenix::window::content
