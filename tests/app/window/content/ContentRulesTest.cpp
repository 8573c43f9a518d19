/*
 * Checks the pure decision functions behind the window content: what may be closed or offered,
 * which state and texts are shown, and how the layout is measured. Nearly all cases are rows of a
 * table holding inputs and the expected result, run through one loop that names the failing row.
 * No window, clock or event loop is involved, and no row depends on another. When a rule gains an
 * input, its rows need the new value in the right place, because the aggregates are filled by
 * position.
 */
#include "app/window/content/ContentRules.h"

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

// Read by position, the inputs are: command bar shown, session present, session accepts edits,
// leave confirmation shown, swipe running. The bar, the confirmation and the swipe each refuse the
// close on their own. The edit flag counts just when a session is present, so {false, false,
// false, false, false} is enabled while {false, true, false, false, false} is not.
TEST(CloseWindowTest, EnabledOnlyWhenNothingHoldsTheWindow)
{
    struct Row {
        const char* name;
        CloseWindowInputs inputs;
        bool enabled;
    };
    const Row rows[] = {
        {"idle window with a session", {false, true, true, false, false}, true},
        {"window without a session", {false, false, true, false, false}, true},
        {"no session ignores its edit refusal", {false, false, false, false, false}, true},
        {"command bar shown", {true, true, true, false, false}, false},
        {"command bar shown without session", {true, false, true, false, false}, false},
        {"session refuses edits", {false, true, false, false, false}, false},
        {"leave-page confirmation shown", {false, true, true, true, false}, false},
        {"leave-page confirmation without session", {false, false, true, true, false}, false},
        {"plenix swipe running", {false, true, true, false, true}, false},
        {"swipe without session", {false, false, true, false, true}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(closeWindowEnabled(row.inputs), row.enabled) << row.name;
}

TEST(CommandBarPreviewTest, OfferedOutsidePrivateWindowsWhileNoOtherPanelHoldsTheBoard)
{
    // A snapshot that meets the conditions for the offer. The variants below are copies with one
    // field changed, so each refusal can be traced to that field.
    WindowSnapshot ready;
    ready.runtimeStarted = true;
    ready.manualFrames = true;
    ready.view.displayedTheme = true;
    WindowSnapshot privateWindow = ready;
    privateWindow.isPrivate = true;
    WindowSnapshot confirming = ready;
    confirming.showsUnloadConfirmation = true;
    struct Row {
        const char* name;
        WindowSnapshot snapshot;
        bool blocks;
        bool previewShown;
        bool offered;
    };
    // The last two rows differ in previewShown alone. A held board normally refuses the offer, but
    // when the preview is what holds it the offer must stand, or the preview would withdraw itself
    // by appearing.
    const Row rows[] = {
        {"free window", ready, false, false, true},
        {"private window", privateWindow, false, false, false},
        {"no command bar now", confirming, false, false, false},
        {"a quick look or a command bar holds the board", ready, true, false, false},
        {"the preview itself is up", ready, true, true, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(offersCommandBarPreview(row.snapshot, row.blocks, row.previewShown), row.offered) << row.name;
}

// Just the third value, the bottom inset, changes: 44 for an empty dock and 50 once there is
// something to show. Ten entries give the same 50 as one, and a drag over an empty dock counts as
// well, so the result depends on whether the dock is occupied and not on how full it is.
TEST(CameraFitInsetsTest, BottomFollowsTheDock)
{
    struct Row {
        std::size_t entries;
        bool drag;
        EdgeInsets insets;
    };
    const Row rows[] = {
        {0, false, {102, 32, 44, 0}},
        {1, false, {102, 32, 50, 0}},
        {10, false, {102, 32, 50, 0}},
        {0, true, {102, 32, 50, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(cameraFitInsets(dockHeight(row.entries, row.drag)), row.insets) << row.entries << " " << row.drag;
}

// The rows fix an order of precedence. A runtime that has not started wins over everything, even a
// ready library, and its reason is the text of the load state. Next, an absent or ready library
// leads to the plenix area. A library that is not ready is opening while it has no error and
// unavailable once it has one.
TEST(ReadinessTest, StatesBeforeThePlenixArea)
{
    using Kind = Readiness::Kind;
    struct Row {
        const char* name;
        bool runtimeStarted;
        bool hasLibrary;
        bool libraryReady;
        std::optional<std::string> error;
        LoadState load;
        Readiness expected;
    };
    const Row rows[] = {
        {"opening library", true, true, false, std::nullopt, LoadState::loaded(), {Kind::opening, std::nullopt}},
        {"library ready", true, true, true, std::nullopt, LoadState::loaded(), {Kind::plenix, std::nullopt}},
        {"no library session", true, false, false, std::nullopt, LoadState::loaded(), {Kind::plenix, std::nullopt}},
        {"library failed: its reason and place are told", true, true, false, "disk full", LoadState::loaded(),
            {Kind::unavailable, "disk full"}},
        {"runtime not started", false, true, false, std::nullopt, LoadState::unloaded(),
            {Kind::unavailable, "Unloaded — activate to reload"}},
        {"runtime not started, ready library", false, true, true, std::nullopt, LoadState::starting(),
            {Kind::unavailable, "Starting…"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(readiness(row.runtimeStarted, row.hasLibrary, row.libraryReady, row.error, row.load), row.expected)
            << row.name;
}

// The waiting and failed states carry their own message, which must come back unchanged. The other
// states have fixed texts, two of which also appear as reasons in the readiness rows above.
TEST(ReadinessTest, LoadStateTexts)
{
    const std::pair<LoadState, std::string> rows[] = {
        {LoadState::waiting("Waiting for the network"), "Waiting for the network"},
        {LoadState::failed("The engine could not start."), "The engine could not start."},
        {LoadState::empty(), "Enter an address to load this webpage"},
        {LoadState::starting(), "Starting…"},
        {LoadState::loading(), "Loading…"},
        {LoadState::loaded(), "Ready"},
        {LoadState::stopped(), "Stopped"},
        {LoadState::unloaded(), "Unloaded — activate to reload"},
        {LoadState::closing(), "Closing…"},
    };
    for (const auto& [load, text] : rows)
        EXPECT_EQ(loadStateText(load), text);
}

// The contents are compared as a whole, so the order and the roles of the buttons count too. Both
// alerts put the button that keeps the page first; leaving is marked destructive, while releasing
// is the default action.
TEST(ConfirmationTest, TextsAndButtonsInOrder)
{
    using Role = AlertButton::Role;
    EXPECT_EQ(releaseConfirmation(),
        (AlertContent {"Release this page?", "The tab stays on the plenix and can be loaded again.",
            {{"Cancel", Role::cancel}, {"Release Page", Role::defaultAction}}}));
    EXPECT_EQ(leaveConfirmation(),
        (AlertContent {"Leave this page?", "Changes you made may not be saved.",
            {{"Stay on Page", Role::cancel}, {"Leave Page", Role::destructive}}}));
    EXPECT_TRUE(showsLeaveConfirmation(true, true));
    EXPECT_FALSE(showsLeaveConfirmation(false, true));
    EXPECT_FALSE(showsLeaveConfirmation(true, false));
}

// The row appears when zoom is shown, the window is not private, and focus mode is off or the
// feedback editor is open. Being private outweighs the open editor, as the row with both shows.
// Sharing changes just the third value, to 6 in a row and to 8 in a stack. A dock of 400 in a
// width of 1200 moves the last value from 210 to 808 and leaves the rest alone.
TEST(TrailingUtilitiesTest, RowOnTheOverviewAndStackElsewhere)
{
    using Axis = TrailingLayout::Axis;
    struct Row {
        const char* name;
        TrailingInputs inputs;
        TrailingLayout layout;
    };
    const Row rows[] = {
        {"overview, empty dock", {true, false, false, false, false, 1200, 0}, {true, Axis::row, 0, 36, 42, 210}},
        {"overview, dock of 400", {true, false, false, false, false, 1200, 400}, {true, Axis::row, 0, 36, 42, 808}},
        {"overview, sharing", {true, false, false, false, true, 1200, 0}, {true, Axis::row, 6, 36, 42, 210}},
        {"focus mode", {true, false, true, false, false, 1200, 0}, {false, Axis::stack, 0, 0, 0, 0}},
        {"focus mode, sharing", {true, false, true, false, true, 1200, 0}, {false, Axis::stack, 8, 0, 0, 0}},
        {"focus mode, feedback editor open", {true, false, true, true, false, 1200, 0},
            {true, Axis::row, 0, 36, 42, 210}},
        {"private window", {true, true, false, false, false, 1200, 0}, {false, Axis::stack, 0, 0, 0, 0}},
        {"private window, editing", {true, true, true, true, false, 1200, 0}, {false, Axis::stack, 0, 0, 0, 0}},
        {"zoom hidden", {false, false, false, false, false, 1200, 0}, {false, Axis::stack, 0, 0, 0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(trailingLayout(row.inputs), row.layout) << row.name;
}

// Each intent is tried from three starting points: a new tab, the replacement of a frame, and the
// preview. Switching, revealing and reopening lead to another place and leave focus mode from all
// three. Opening a URL, searching and changing the theme leave it just from a new tab, and sending
// feedback never does.
TEST(SubmissionFocusTest, LeavesFocusModeByIntentAndPanel)
{
    using Intent = commandbar::CommandBarIntent;
    using Panel = commandbar::BrowserPanelPresentation;
    // Default identities are enough here, since the expected results vary with the kind of intent
    // and invocation and not with which plenix or frame is named.
    const library::PlenixIdentity plenix = library::PlenixIdentity();
    const library::FrameIdentity frame = library::FrameIdentity();
    const Panel::Invocation newTab = Panel::Destination {{commandbar::CommandBarTarget::NewTab {plenix}}};
    const Panel::Invocation replace = Panel::Destination {{commandbar::CommandBarTarget::Replace {plenix, frame}}};
    const Panel::Invocation preview = Panel::Preview {};
    struct Row {
        const char* name;
        Intent intent;
        bool fromNewTab, fromReplace, fromPreview;
    };
    const Row rows[] = {
        {"open URL", {Intent::OpenURL {"http://127.0.0.1/"}}, true, false, false},
        {"search", {Intent::SearchOnGoogle {"words"}}, true, false, false},
        {"change theme", {Intent::ChangeTheme {}}, true, false, false},
        {"send feedback", {Intent::SendFeedback {}}, false, false, false},
        {"switch plenix", {Intent::SwitchPlenix {plenix}}, true, true, true},
        {"reveal", {Intent::Reveal {plenix, frame, true}}, true, true, true},
        {"reopen", {Intent::Reopen {plenix, frame}}, true, true, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(submissionLeavesFocus(row.intent, newTab), row.fromNewTab) << row.name;
        EXPECT_EQ(submissionLeavesFocus(row.intent, replace), row.fromReplace) << row.name;
        EXPECT_EQ(submissionLeavesFocus(row.intent, preview), row.fromPreview) << row.name;
    }
}

} // namespace
} // namespace plenix::window::content
