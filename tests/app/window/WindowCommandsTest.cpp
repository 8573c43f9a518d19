/*
 * Checks which window commands are offered and what they do, using a snapshot in which everything
 * is allowed and changing it a little per case. The first group of tests feeds changed snapshots
 * to plain yes-or-no conditions. The second group builds command values from a snapshot, performs
 * them and compares the calls that reach a recording action sink. Enablement is settled when a
 * value is built, while performing consults the snapshot of that later moment, so the two are
 * expected separately and often differ. The last test checks which of these values a key window
 * and a window that is not key hand out.
 */
#include "app/window/WindowCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace plenix::window {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Change = std::function<void(WindowSnapshot&)>;

// A window on the plenix overview where every command is allowed.
WindowSnapshot ready()
{
    // Tests change one thing at a time from here, so a refusal can be put down to that change.
    // Loosening a value here can make refusing rows pass for the wrong reason.
    WindowSnapshot s;
    s.runtimeStarted = true;
    s.manualFrames = true;
    // These values are matched by position, and several neighbours are plain bools, so reordering
    // the members of LibraryCommandState could change the baseline without a compile error. The
    // default constructed identity is expected to be distinct on each construction: later rows use
    // another PlenixIdentity {} to mean a different plenix.
    s.library =
        LibraryCommandState {true, false, true, true, false, library::PlenixIdentity {}, true, TabAdmission::admitted};
    s.bookmarks = {"first", "second"};
    // Frame 4 of plenix 3 appears in the selection, the location target and both permission maps,
    // and plenixSelectedFrame repeats the 4. Branch commands compare the selection with that
    // number, so a change to one must be carried through to the others.
    s.selection = {3, 4};
    s.singleSelection = true;
    s.plenixSelectedFrame = 4;
    s.branch = {library::FrameIdentity {}, true, true, false};
    s.currentWebpageTarget = FrameTarget {3, 4};
    s.editable[{3, 4}] = true;
    s.reloadable[{3, 4}] = true;
    s.windowFree = true;
    // The rest of the view keeps its defaults. The rows named ready depend on those meaning no
    // open panel, no engaged switcher, no quick look and closed downloads.
    s.view.displayedTheme = true;
    return s;
}

void focus(WindowSnapshot& s)
{
    // Focus mode is expressed by this one field. The selection, library and location target stay
    // as ready() set them, so a row can add its own change on top.
    s.focusedWebpage = FrameTarget {3, 4};
}

// One case of a condition table: the change is applied to a new ready() snapshot, and expected is
// the condition's answer afterwards. The name shows up only in failure messages.
struct Row {
    const char* name;
    Change change;
    bool expected;
};

void checkTable(bool (*condition)(const WindowSnapshot&), const std::vector<Row>& rows)
{
    // Each row starts from its own snapshot, so changes do not add up and rows can be reordered
    // freely. The trace names the failing row, and EXPECT_EQ lets the remaining rows run after a
    // failure.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowSnapshot s = ready();
        row.change(s);
        EXPECT_EQ(condition(s), row.expected);
    }
}

// Used for rows that test the baseline itself. An empty std::function would throw when called, so
// the unchanged case needs a callable that does nothing.
const Change nothing = [](WindowSnapshot&) {};

TEST(WindowConditions, WindowAcceptsCommands)
{
    // A missing library and an unready one are different cases: without a library the window still
    // accepts commands, but a library that is present must be ready. The remaining rows each set a
    // single blocker, which shows that one is enough to refuse.
    checkTable(windowAcceptsCommands,
        {
            {"ready", nothing, true},
            {"no library", [](WindowSnapshot& s) { s.library.reset(); }, true},
            {"runtime not started", [](WindowSnapshot& s) { s.runtimeStarted = false; }, false},
            {"single page", [](WindowSnapshot& s) { s.manualFrames = false; }, false},
            {"no theme yet", [](WindowSnapshot& s) { s.view.displayedTheme = false; }, false},
            {"library not ready", [](WindowSnapshot& s) { s.library->ready = false; }, false},
            {"plenix swipe", [](WindowSnapshot& s) { s.view.plenixTransitionActive = true; }, false},
            {"bookmark drag", [](WindowSnapshot& s) { s.view.bookmarkDragActive = true; }, false},
            {"inspector", [](WindowSnapshot& s) { s.view.inspectedFrame = true; }, false},
            {"leave confirmation", [](WindowSnapshot& s) { s.showsUnloadConfirmation = true; }, false},
            {"release confirmation", [](WindowSnapshot& s) { s.showsReleaseConfirmation = true; }, false},
            {"theme picker", [](WindowSnapshot& s) { s.view.themePickerPresented = true; }, false},
        });
}

TEST(WindowConditions, CanPresentCommandBar)
{
    // Being unable to select a plenix normally blocks the bar. The exception needs an archive
    // request and a loading library together, which is why the last two rows differ only in the
    // loading flag.
    checkTable(canPresentCommandBar,
        {
            {"ready", nothing, true},
            {"no library", [](WindowSnapshot& s) { s.library.reset(); }, true},
            {"window refuses", [](WindowSnapshot& s) { s.view.inspectedFrame = true; }, false},
            {"cannot select a plenix", [](WindowSnapshot& s) { s.library->canSelectPlenix = false; }, false},
            {"archive under way while loading",
                [](WindowSnapshot& s) {
        // Selection is switched off first, because with it allowed the row would pass without
        // touching the archive exception.
        s.library->canSelectPlenix = false;
        s.view.archiveRequest = true;
        s.library->loading = true;
             },
                true},
            {"archive under way, not loading",
                [](WindowSnapshot& s) {
        s.library->canSelectPlenix = false;
        s.view.archiveRequest = true;
             },
                false},
    });
}

TEST(WindowConditions, PlenixZoom)
{
    // Zoom does not simply follow windowAcceptsCommands: the theme picker makes that condition
    // false but leaves zoom enabled. Both the opening and the closing phase of a panel block zoom,
    // so a panel in motion counts as open.
    checkTable(plenixZoomEnabled,
        {
            {"ready", nothing, true},
            {"focus mode", focus, false},
            {"panel opening", [](WindowSnapshot& s) { s.view.panel = PanelPhase::opening; }, false},
            {"panel closing", [](WindowSnapshot& s) { s.view.panel = PanelPhase::closing; }, false},
            {"swipe", [](WindowSnapshot& s) { s.view.plenixTransitionActive = true; }, false},
            {"cannot select", [](WindowSnapshot& s) { s.library->canSelectPlenix = false; }, false},
            {"library not ready", [](WindowSnapshot& s) { s.library->ready = false; }, false},
            {"confirmation", [](WindowSnapshot& s) { s.showsReleaseConfirmation = true; }, false},
            // The theme picker hides no zoom.
            {"theme picker", [](WindowSnapshot& s) { s.view.themePickerPresented = true; }, true},
        });
    // Showing and enabling are separate answers. In focus mode the zoom is shown although the
    // table above expects it to be disabled; without a displayed theme it is not shown at all.
    checkTable(showsPlenixZoom,
        {{"focus mode", focus, true}, {"no theme", [](WindowSnapshot& s) { s.view.displayedTheme = false; }, false}});
}

TEST(WindowConditions, DownloadsAndFeedback)
{
    // The switcher blocks downloads while waiting or browsing but not in its preview phase, so a
    // plain check for an active switcher would be too strict here.
    checkTable(downloadsEnabled,
        {
            {"ready", nothing, true},
            {"switcher waiting", [](WindowSnapshot& s) { s.view.switcher = SwitcherPhase::waiting; }, false},
            {"switcher browsing", [](WindowSnapshot& s) { s.view.switcher = SwitcherPhase::browsing; }, false},
            {"switcher preview", [](WindowSnapshot& s) { s.view.switcher = SwitcherPhase::preview; }, true},
            {"panel visible", [](WindowSnapshot& s) { s.view.panel = PanelPhase::visible; }, false},
        });
    // A visible panel does not stop feedback from being offered, although openFeedback, tested
    // further down, performs nothing in that state. Offering and performing have different guards.
    checkTable(canOfferFeedback,
        {
            {"ready", nothing, true},
            {"private", [](WindowSnapshot& s) { s.isPrivate = true; }, false},
            {"quitting", [](WindowSnapshot& s) { s.quitting = true; }, false},
            {"switcher engaged", [](WindowSnapshot& s) { s.view.switcher = SwitcherPhase::browsing; }, false},
            {"panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::visible; }, true},
        });
    checkTable(blockerAvailable,
        {{"ready", nothing, true}, {"private", [](WindowSnapshot& s) { s.isPrivate = true; }, false},
            {"panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::visible; }, false}});
}

TEST(WindowConditions, FocusRail)
{
    // Unlike windowAcceptsCommands, the rail needs a library to be available, and that library
    // must allow editing.
    checkTable(focusRailAvailable,
        {
            {"ready", nothing, true},
            {"no library", [](WindowSnapshot& s) { s.library.reset(); }, false},
            {"editing refused", [](WindowSnapshot& s) { s.library->canEdit = false; }, false},
            {"panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::opening; }, false},
        });
    // Visibility is not the same as availability. On the overview the rail is visible even without
    // a library, while in focus mode it appears only when the tabs are held and the rail is also
    // available.
    checkTable(focusRailVisible,
        {
            {"overview", [](WindowSnapshot& s) { s.library.reset(); }, true},
            {"focus mode", focus, false},
            {"focus mode, tabs held",
                [](WindowSnapshot& s) {
        focus(s);
        s.view.focusTabsHeld = true;
             },
                true},
            {"returning, trailing preview",
                [](WindowSnapshot& s) {
        s.returningFocusHeader = true;
        s.view.framePreviewTrailing = true;
             },
                true},
        {"focus mode, tabs held, rail unavailable",
            [](WindowSnapshot& s) {
        // Focus mode and held tabs alone would give true, as an earlier row shows. Refusing edits
        // makes the rail unavailable, and that alone turns the answer to false.
        focus(s);
        s.view.focusTabsHeld = true;
        s.library->canEdit = false;
         },
            false},
        });
}

TEST(WindowConditions, BranchCommandsAndDock)
{
    // Suspended branch edits are enough to disable these commands, even though canEdit stays true
    // in that row. The two library flags are therefore independent guards.
    checkTable(branchCommandsEnabled,
        {
            {"ready", nothing, true},
            {"branch edits suspended", [](WindowSnapshot& s) { s.library->suspendsBranchEdits = true; }, false},
            {"no library", [](WindowSnapshot& s) { s.library.reset(); }, false},
            {"focus mode", focus, false},
            {"switcher engaged", [](WindowSnapshot& s) { s.view.switcher = SwitcherPhase::waiting; }, false},
        });
    // The dock is one of the conditions that survive focus mode, in contrast to the branch
    // commands above.
    checkTable(canUseBookmarkDock,
        {
            {"ready", nothing, true},
            {"focus mode", focus, true},
            {"quitting", [](WindowSnapshot& s) { s.quitting = true; }, false},
            {"no library", [](WindowSnapshot& s) { s.library.reset(); }, false},
            {"theme picker", [](WindowSnapshot& s) { s.view.themePickerPresented = true; }, false},
            {"panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::visible; }, false},
        });
}

TEST(WindowConditions, ThemeAndLocationWatch)
{
    // Focus mode hides the theme offer, with one exception: a visible panel that shows the new-tab
    // bar. The library must have a selected plenix and permit theme changes.
    checkTable(canOfferTheme,
        {
            {"overview", nothing, true},
            {"theme locked", [](WindowSnapshot& s) { s.library->canChangeTheme = false; }, false},
            {"no plenix selected", [](WindowSnapshot& s) { s.library->selected.reset(); }, false},
            {"no library", [](WindowSnapshot& s) { s.library.reset(); }, false},
            {"focus mode", focus, false},
            {"focus mode with the new-tab bar open",
                [](WindowSnapshot& s) {
        // All three settings belong together: focus mode creates the refusal, and the visible
        // panel showing a new tab lifts it.
        focus(s);
        s.view.panel = PanelPhase::visible;
        s.view.panelShowsNewTab = true;
             },
                true},
    });
    checkTable(watchLocationTarget,
        {
            {"ready", nothing, true},
            {"focus mode", focus, false},
            {"no library", [](WindowSnapshot& s) { s.library.reset(); }, false},
            {"panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::visible; }, false},
        });
}

TEST(WindowConditions, PickupShowsOnItsOwnPlenixOutsideFocusMode)
{
    // One snapshot is built and then copied for each row. Calling ready() per row would give a new
    // plenix identity each time, and the row on the selected plenix could no longer match.
    const WindowSnapshot base = ready();
    const auto selected = *base.library->selected;
    struct PickupRow {
        const char* name;
        Change change;
        std::optional<library::PlenixIdentity> placed;
        bool shows;
    };
    // An empty placed value means the pickup belongs to no plenix yet, so it shows wherever the
    // overview is. Once placed, it needs the same plenix to be selected; with no selection there
    // is nothing to match and the answer is false.
    const PickupRow rows[] = {
        {"not placed", nothing, std::nullopt, true},
        {"on the selected plenix", nothing, selected, true},
        {"on another plenix", nothing, library::PlenixIdentity {}, false},
        {"no plenix selected", [](WindowSnapshot& s) { s.library->selected.reset(); }, selected, false},
        {"focus mode", focus, std::nullopt, false},
    };
    for (const PickupRow& row : rows) {
        SCOPED_TRACE(row.name);
        WindowSnapshot s = base;
        row.change(s);
        EXPECT_EQ(showsPickup(s, row.placed), row.shows);
    }
}

TEST(WindowConditions, MediaPickupsStartOnlyWhileTheBoardIsFreeToTakeThem)
{
    // The condition takes a second argument, so a lambda fixes it to false for the table. The plus
    // turns the lambda into the plain function pointer that checkTable takes, which works only as
    // long as it captures nothing.
    const auto withoutQuickLook = [](const WindowSnapshot& s) { return mediaPickupsEnabled(s, false); };
    checkTable(+withoutQuickLook,
        {
            {"ready", nothing, true},
            {"focus mode", focus, false},
            {"commands refused", [](WindowSnapshot& s) { s.view.inspectedFrame = true; }, false},
            {"panel opening", [](WindowSnapshot& s) { s.view.panel = PanelPhase::opening; }, false},
            {"panel closing", [](WindowSnapshot& s) { s.view.panel = PanelPhase::closing; }, false},
            {"switcher waiting", [](WindowSnapshot& s) { s.view.switcher = SwitcherPhase::waiting; }, false},
            {"switcher browsing", [](WindowSnapshot& s) { s.view.switcher = SwitcherPhase::browsing; }, false},
            {"switcher previewing", [](WindowSnapshot& s) { s.view.switcher = SwitcherPhase::preview; }, true},
        });
    // The snapshot is the same one the first table row accepts, so only the second argument can
    // cause this refusal.
    EXPECT_FALSE(mediaPickupsEnabled(ready(), true)) << "a link preview holds a page";
}

// Stands in for the real actions and writes each call to a log as text, so a test can compare both
// which calls were made and their order. Arguments left unnamed in the overrides are not logged,
// which means the expected strings prove nothing about them.
class RecordingActions final : public WindowCommandActions {
public:
    void openNewTabPanel(const library::PlenixIdentity&, bool privateInput, bool reduced) override
    {
        // Flags add a suffix only when set, so a plain "openNewTabPanel" also proves that neither
        // private input nor reduced motion was asked for.
        log.push_back(std::string("openNewTabPanel") + (privateInput ? " private" : "") + (reduced ? " reduced" : ""));
    }
    void editLocation(const FrameTarget& target, bool) override
    {
        log.push_back("editLocation " + std::to_string(target.frame));
    }
    void reload(const FrameTarget& target) override { log.push_back("reload " + std::to_string(target.frame)); }
    void returnToPlenix(bool fit) override { log.push_back(std::string("returnToPlenix ") + (fit ? "fit" : "nofit")); }
    void finishSwitcher() override { log.push_back("finishSwitcher"); }
    void dismissPanel(const std::optional<library::PlenixIdentity>& plenix, bool restoreFocus, bool) override
    {
        // A missing plenix is spelled out, while a present one leaves no mark. Which plenix was
        // passed is not recorded.
        log.push_back(
            std::string("dismissPanel") + (plenix ? "" : " without plenix") + (restoreFocus ? " restore" : ""));
    }
    void closeQuickLook() override { log.push_back("closeQuickLook"); }
    void requestBookmark(const std::optional<std::string>& bookmark) override
    {
        log.push_back("requestBookmark " + bookmark.value_or("none"));
    }
    void focusDownloads() override { log.push_back("focusDownloads"); }
    void closeDownloads() override { log.push_back("closeDownloads"); }
    void openFeedback(std::function<void()> restoreOpener) override
    {
        // Records only whether a callback was supplied. The callback is not invoked here, so its
        // effect is outside these tests.
        log.push_back(restoreOpener ? "openFeedback restoring" : "openFeedback");
    }
    void tidyBranch(const library::FrameIdentity&) override { log.push_back("tidyBranch"); }
    void setKeepsBranchTidy(bool keeps, const FrameTarget& target) override
    {
        log.push_back(std::string("setKeepsBranchTidy ") + (keeps ? "on " : "off ") + std::to_string(target.frame));
    }
    std::vector<std::string> log;
};

// The commands over a snapshot the test can move on between building a value and performing it.
struct Commands {
    // Commands reads this member anew through the callback below, so assigning to it after a value
    // is built imitates a window that has moved on.
    WindowSnapshot now = ready();
    RecordingActions actions;
    // The callback captures this, so a copied Commands would still read the original's snapshot;
    // tests construct one in place for each case. Members are initialised in declaration order, so
    // now and actions must stay above this line.
    WindowCommands commands {[this] { return now; }, actions};
};

TEST(WindowCommandValues, NewTab)
{
    // Enabled is the state the value reports, and performed is the log after performing it
    // regardless of that state. Keeping both makes visible the rows where a disabled command still
    // acts.
    struct CommandRow {
        const char* name;
        Change change;
        bool enabled;
        std::vector<std::string> performed;
    };
    // An open panel of another kind or a shown quick look disables the item, yet performing it
    // still opens the new-tab panel. A full plenix or a missing selection stops both.
    const CommandRow rows[] =
        {
            {"admitted", nothing, true, {"openNewTabPanel"}},
            {"plenix full", [](WindowSnapshot& s) { s.library->newTabAdmission = TabAdmission::full; }, false, {}},
            {"new-tab bar already open",
                [](WindowSnapshot& s) {
        // With the new-tab bar already showing, the command stays enabled even though admission is
        // busy.
        s.view.panel = PanelPhase::visible;
        s.view.panelShowsNewTab = true;
        s.library->newTabAdmission = TabAdmission::busy;
             },
                true, {"openNewTabPanel"}},
            {"another panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::visible; }, false,
                {"openNewTabPanel"}},
            {"quick look shown", [](WindowSnapshot& s) { s.view.quickLookSource = true; }, false, {"openNewTabPanel"}},
            {"no plenix selected", [](WindowSnapshot& s) { s.library->selected.reset(); }, false, {}},
            {"no library", [](WindowSnapshot& s) { s.library.reset(); }, false, {}},
            {"private window",
                [](WindowSnapshot& s) {
        // A private window first returns to its plenix without fitting and then opens the panel,
        // so the log has two entries in that order. Setting reduceMotion as well shows that the
        // view's preference reaches the call.
        s.isPrivate = true;
        s.view.reduceMotion = true;
             },
                true, {"returnToPlenix nofit", "openNewTabPanel private reduced"}},
                     };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        Commands window;
        row.change(window.now);
        const auto value = window.commands.newTabCommand(window.now);
        EXPECT_EQ(value.isEnabled, row.enabled);
        value.perform();
        EXPECT_EQ(window.actions.log, row.performed);
    }
}

TEST(WindowCommandValues, StaleNewTabFollowsItsGuards)
{
    // Describes a change that happens after the value was built, which is how a menu item left
    // open can go stale. Performs tells whether the call still gets through.
    struct StaleRow {
        const char* name;
        Change moveOn;
        bool performs;
    };
    const StaleRow rows[] = {
        {"nothing changed", nothing, true},
        {"another plenix selected", [](WindowSnapshot& s) { s.library->selected = library::PlenixIdentity {}; }, false},
        {"tab limit reached", [](WindowSnapshot& s) { s.library->newTabAdmission = TabAdmission::full; }, false},
        {"release confirmation shown", [](WindowSnapshot& s) { s.showsReleaseConfirmation = true; }, false},
        // Quick look is no guard of performing: a stale item still opens the new-tab bar.
        {"quick look shown", [](WindowSnapshot& s) { s.view.quickLookSource = true; }, true},
    };
    for (const StaleRow& row : rows) {
        SCOPED_TRACE(row.name);
        Commands window;
        const auto value = window.commands.newTabCommand(window.now);
        // The value must start out enabled, otherwise a row expecting no call would prove nothing
        // about the later change. ASSERT_TRUE ends the whole test here, so later rows do not run
        // after such a failure.
        ASSERT_TRUE(value.isEnabled);
        row.moveOn(window.now);
        value.perform();
        EXPECT_EQ(window.actions.log.size(), row.performs ? 1u : 0u);
    }
}

TEST(WindowCommandValues, EditLocation)
{
    // The target is the watched frame passed in when the value is built, and it affects
    // enablement. Performing uses the frame the window has at that moment, so the two expectations
    // can disagree.
    struct CommandRow {
        const char* name;
        Change change;
        std::optional<FrameTarget> target;
        bool enabled;
        std::vector<std::string> performed;
    };
    // An enabled new tab is enough to enable this command. Rows that test the frame's own
    // editability therefore set admission to full first. With no watched target the value is
    // disabled, but performing still edits frame 4, the snapshot's current webpage target.
    const CommandRow rows[] =
        {
            {"new tab enabled", nothing, FrameTarget {3, 4}, true, {"editLocation 4"}},
            {"watched target editable", [](WindowSnapshot& s) { s.library->newTabAdmission = TabAdmission::full; },
                FrameTarget {3, 4}, true, {"editLocation 4"}},
            {"watched target not editable",
                [](WindowSnapshot& s) {
        s.library->newTabAdmission = TabAdmission::full;
        // The entry is set to false for the frame that is both watched and current, so the value
        // is disabled and performing does nothing.
        s.editable[{3, 4}] = false;
             },
                FrameTarget {3, 4}, false, {}},
            {"no watched target", [](WindowSnapshot& s) { s.library->newTabAdmission = TabAdmission::full; },
                std::nullopt, false, {"editLocation 4"}},
            {"focused frame editable",
                [](WindowSnapshot& s) {
        // No target is passed, yet the value is enabled: in focus mode the focused frame, again
        // frame 4, decides.
        focus(s);
        s.library->newTabAdmission = TabAdmission::full;
             },
                std::nullopt, true, {"editLocation 4"}},
                     {"composition pending", [](WindowSnapshot& s) { s.compositionPending = true; }, FrameTarget {3, 4},
                         true, {}},
                     {"source input blocked",
                         [](WindowSnapshot& s) {
        // Blocked source input does not show in isEnabled; it is checked when the command is
        // performed, just as a pending composition is.
        s.view.blocksSourceInput = true;
        s.library->newTabAdmission = TabAdmission::full;
                      },
                         FrameTarget {3, 4}, true, {}},
        {"no location frame: a new tab instead", [](WindowSnapshot& s) { s.currentWebpageTarget.reset(); },
            FrameTarget {3, 4}, true, {"openNewTabPanel"}},
        };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        Commands window;
        row.change(window.now);
        const auto value = window.commands.editLocationCommand(window.now, row.target);
        EXPECT_EQ(value.isEnabled, row.enabled);
        value.perform();
        EXPECT_EQ(window.actions.log, row.performed);
    }
}

TEST(WindowCommandValues, EditLocationOfAFrameTheWindowDoesNotFollowIsLeftToTheAction)
{
    // A header's caption names its own frame, which the snapshot may not have read: the action
    // asks that frame for its location. One read as not editable still opens nothing.
    Commands window;
    window.commands.editLocation(FrameTarget {3, 9});
    EXPECT_EQ(window.actions.log, std::vector<std::string> {"editLocation 9"});
    window.actions.log.clear();
    // Until now the map had no entry for {3, 9}. Writing false separates a frame known to be not
    // editable from one that was never read, and only the former stops the call.
    window.now.editable[{3, 9}] = false;
    window.commands.editLocation(FrameTarget {3, 9});
    EXPECT_TRUE(window.actions.log.empty());
}

TEST(WindowCommandValues, ReloadPerformsOnTheLocationFrameOfTheMoment)
{
    Commands window;
    const auto value = window.commands.reloadCommand(window.now, FrameTarget {3, 4});
    EXPECT_TRUE(value.isEnabled);
    // The value was built for frame 4, but the window moves to frame 5 before it is performed. The
    // log must read "reload 5", which shows that the target passed in is not stored as the frame
    // to reload.
    window.now.currentWebpageTarget = FrameTarget {3, 5};
    window.now.reloadable[{3, 5}] = true;
    value.perform();
    EXPECT_THAT(window.actions.log, ElementsAre("reload 5"));

    // Only the number of logged calls is compared here; the frame that gets reloaded was checked
    // above.
    struct CommandRow {
        const char* name;
        Change change;
        bool enabled;
        bool performs;
    };
    // A modal window and a pending composition leave the command enabled but stop it when
    // performed.
    const CommandRow rows[] =
        {
            {"ready", nothing, true, true},
            {"panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::visible; }, false, false},
            {"not reloadable",
                [](WindowSnapshot& s) {
        s.reloadable[{3, 4}] = false;
             },
                false, false},
            {"modal window", [](WindowSnapshot& s) { s.applicationModal = true; }, true, false},
            {"composition pending", [](WindowSnapshot& s) { s.compositionPending = true; }, true, false},
            {"focused frame not reloadable",
                [](WindowSnapshot& s) {
        // Only the focused frame changes. Enablement follows frame 9, which is not reloadable,
        // rather than the passed frame 4; performing still goes to the current webpage target,
        // frame 4, which is reloadable, so one call is logged.
        s.focusedWebpage = FrameTarget {3, 9};
        s.reloadable[{3, 9}] = false;
             },
                false, true},
                     };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        Commands table;
        row.change(table.now);
        const auto reload = table.commands.reloadCommand(table.now, FrameTarget {3, 4});
        EXPECT_EQ(reload.isEnabled, row.enabled);
        reload.perform();
        EXPECT_EQ(table.actions.log.size(), row.performs ? 1u : 0u);
    }
}

TEST(WindowCommandValues, ReturnToPlenix)
{
    Commands overview;
    // Outside focus mode there is nothing to return from, so the value is absent rather than
    // disabled.
    EXPECT_FALSE(overview.commands.returnToPlenixCommand(overview.now).has_value());

    struct CommandRow {
        const char* name;
        Change change;
        bool present;
        bool enabled;
        std::vector<std::string> performed;
    };
    // Three outcomes are kept apart. Quick look removes the value, a confirmation or the inspector
    // only disables it while performing still works, and a window that is not free leaves it
    // enabled but blocks performing. An open panel is cleared first, after the switcher is
    // finished, and only then does the window return.
    const CommandRow rows[] = {
        {"focus mode", nothing, true, true, {"returnToPlenix fit"}},
        {"quick look", [](WindowSnapshot& s) { s.view.quickLookSource = true; }, false, false, {}},
        {"leave confirmation", [](WindowSnapshot& s) { s.showsUnloadConfirmation = true; }, true, false,
            {"returnToPlenix fit"}},
        {"inspector", [](WindowSnapshot& s) { s.view.inspectedFrame = true; }, true, false, {"returnToPlenix fit"}},
        {"panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::opening; }, true, true,
            {"finishSwitcher", "dismissPanel", "returnToPlenix fit"}},
        {"window not free", [](WindowSnapshot& s) { s.windowFree = false; }, true, true, {}},
    };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        Commands window;
        focus(window.now);
        row.change(window.now);
        const auto value = window.commands.returnToPlenixCommand(window.now);
        // Presence has to match before the value is used. Rows expecting no value skip the rest,
        // so their enabled and performed entries are not compared.
        ASSERT_EQ(value.has_value(), row.present);
        if (!value)
            continue;
        EXPECT_EQ(value->isEnabled, row.enabled);
        value->perform();
        EXPECT_EQ(window.actions.log, row.performed);
    }
}

TEST(WindowCommandValues, ShowBookmarksAndDownloadsInFocusModeOnly)
{
    Commands window;
    EXPECT_FALSE(window.commands.showBookmarksCommand(window.now).has_value());
    EXPECT_FALSE(window.commands.showDownloadsCommand(window.now).has_value());
    focus(window.now);
    auto bookmarks = window.commands.showBookmarksCommand(window.now);
    ASSERT_TRUE(bookmarks.has_value());
    EXPECT_TRUE(bookmarks->isEnabled);
    bookmarks->perform();
    auto downloads = window.commands.showDownloadsCommand(window.now);
    ASSERT_TRUE(downloads.has_value());
    EXPECT_TRUE(downloads->isEnabled);
    downloads->perform();
    // The first entry of the bookmark list is the one requested, "first" from ready(). Both
    // commands share a log, so the order of performing is checked too.
    EXPECT_THAT(window.actions.log, ElementsAre("requestBookmark first", "focusDownloads"));

    // An empty list keeps the bookmarks value present but disables it, whereas a private window
    // has no downloads value at all.
    window.now.bookmarks.clear();
    EXPECT_FALSE(window.commands.showBookmarksCommand(window.now)->isEnabled);
    window.now.isPrivate = true;
    EXPECT_FALSE(window.commands.showDownloadsCommand(window.now).has_value());
}

TEST(WindowCommandValues, TidyBranchReasonsInOrder)
{
    struct ReasonRow {
        const char* name;
        Change change;
        std::optional<std::string_view> reason;
    };
    // When several reasons apply, the earlier one wins. The second row disables branch commands
    // and also breaks the single selection, and the expected reason is to return to the plenix
    // rather than to select one frame. No reason means the command is enabled.
    const ReasonRow rows[] =
        {
            {"enabled", nothing, std::nullopt},
            {"branch commands disabled, nothing selected",
                [](WindowSnapshot& s) {
        s.library->suspendsBranchEdits = true;
        s.singleSelection = false;
             },
                tidyReason::returnToPlenix},
            {"several selected", [](WindowSnapshot& s) { s.singleSelection = false; }, tidyReason::selectOne},
            {"view selected another frame", [](WindowSnapshot& s) { s.plenixSelectedFrame = 9; },
                tidyReason::selectOne},
            {"root without target", [](WindowSnapshot& s) { s.branch.rootHasTarget = false; }, tidyReason::selectOne},
            {"no record", [](WindowSnapshot& s) { s.branch.root.reset(); }, tidyReason::selectOne},
            {"no descendants", [](WindowSnapshot& s) { s.branch.hasBranch = false; }, tidyReason::noDescendants},
    };
    for (const ReasonRow& row : rows) {
        SCOPED_TRACE(row.name);
        Commands window;
        row.change(window.now);
        const auto command = window.commands.tidyBranchCommand(window.now);
        // The reason constants are string views while the command holds an optional string, so the
        // expected text is converted before comparing. An empty optional on both sides is the
        // enabled case.
        EXPECT_EQ(command.disabledReason, row.reason ? std::optional(std::string(*row.reason)) : std::nullopt);
    }

    // A stale tidy command does nothing once the selection moved.
    Commands window;
    // This single value is performed four times below while the snapshot moves around it. Each
    // change is undone before the next, so only one guard is under test at a time.
    const auto command = window.commands.tidyBranchCommand(window.now);
    window.now.selection = {3, 5};
    command.perform();
    EXPECT_THAT(window.actions.log, IsEmpty());
    window.now.selection = {3, 4};
    // Nor once a second frame joined the selection, or the plenix selected another frame.
    window.now.singleSelection = false;
    command.perform();
    window.now.singleSelection = true;
    window.now.plenixSelectedFrame = 9;
    command.perform();
    EXPECT_THAT(window.actions.log, IsEmpty());
    // With the selection back as it was when the command was built, the same value works again. A
    // refused attempt does not use it up.
    window.now.plenixSelectedFrame = 4;
    command.perform();
    EXPECT_THAT(window.actions.log, ElementsAre("tidyBranch"));
}

TEST(WindowCommandValues, KeepBranchTidyBinding)
{
    Commands window;
    window.now.branch.keepsBranchTidy = true;
    auto binding = window.commands.keepBranchTidy(window.now);
    ASSERT_TRUE(binding.has_value());
    EXPECT_TRUE(binding->value);
    // Setting the binding sends the new state to the actions together with the selected frame, 4.
    // It does not write to the snapshot, which stays as the test left it.
    binding->set(false);
    EXPECT_THAT(window.actions.log, ElementsAre("setKeepsBranchTidy off 4"));

    for (const Change& change : std::vector<Change> {
             [](WindowSnapshot& s) {
        // Both numbers become 0 so that they still agree. The missing binding then comes from
        // frame 0 itself and not from a mismatch, which the last entry tests separately with 7
        // against 4.
        s.selection.frame = 0;
        s.plenixSelectedFrame = 0;
             },
             [](WindowSnapshot& s) { s.singleSelection = false; },
             [](WindowSnapshot& s) { s.library->canEdit = false; },
             [](WindowSnapshot& s) { s.plenixSelectedFrame = 7; },
         }) {
        Commands other;
        change(other.now);
        EXPECT_FALSE(other.commands.keepBranchTidy(other.now).has_value());
    }
}

TEST(WindowCommandValues, DismissAndFeedback)
{
    Commands window;
    // Quick look takes precedence: the first call closes it and touches neither the switcher nor
    // the panel. The next two calls finish the switcher and dismiss the panel, the last one
    // without a plenix because the library is gone, which gives five log entries.
    window.now.view.quickLookSource = true;
    window.commands.dismissCommandBar();
    window.now.view.quickLookSource = false;
    window.commands.dismissCommandBar();
    window.now.library.reset();
    window.commands.dismissCommandBar();
    EXPECT_THAT(window.actions.log,
        ElementsAre("closeQuickLook", "finishSwitcher", "dismissPanel restore", "finishSwitcher",
            "dismissPanel without plenix restore"));

    struct FeedbackRow {
        const char* name;
        Change change;
        std::vector<std::string> performed;
    };
    // Open downloads are closed before feedback opens. A visible panel blocks the call here
    // although canOfferFeedback accepts that state.
    const FeedbackRow rows[] = {
        {"ready", nothing, {"openFeedback restoring"}},
        {"downloads shown", [](WindowSnapshot& s) { s.view.downloadsClosed = false; },
            {"closeDownloads", "openFeedback restoring"}},
        {"private", [](WindowSnapshot& s) { s.isPrivate = true; }, {}},
        {"panel open", [](WindowSnapshot& s) { s.view.panel = PanelPhase::visible; }, {}},
        {"window not free", [](WindowSnapshot& s) { s.windowFree = false; }, {}},
    };
    for (const FeedbackRow& row : rows) {
        SCOPED_TRACE(row.name);
        Commands feedback;
        row.change(feedback.now);
        // The empty lambda still makes a non-empty std::function, which is why the expected entry
        // ends in "restoring".
        feedback.commands.openFeedback([] {});
        EXPECT_EQ(feedback.actions.log, row.performed);
    }
}

TEST(FocusedCommandValues, OnlyTheKeyWindowOffersValues)
{
    Commands window;
    focus(window.now);
    // The last argument says whether this is the key window. The same snapshot and commands are
    // passed again with false below, so the difference in results comes from that flag alone.
    const auto key = focusedCommandValues(window.now, window.commands, true);
    EXPECT_TRUE(key.newTabCommand.has_value());
    EXPECT_TRUE(key.returnToPlenixCommand.has_value());
    EXPECT_TRUE(key.showBookmarksCommand.has_value());
    EXPECT_TRUE(key.showDownloads.has_value());
    // Tidying is still offered in focus mode, where branch commands are disabled; the value then
    // carries a reason for being disabled instead of being absent.
    EXPECT_TRUE(key.tidyBranch.has_value());
    EXPECT_FALSE(key.plenixZoomActions.has_value()); // no zooming in focus mode
    EXPECT_FALSE(key.allowsBranchEditing);

    const auto other = focusedCommandValues(window.now, window.commands, false);
    EXPECT_FALSE(other.newTabCommand || other.returnToPlenixCommand || other.showBookmarksCommand || other.showDownloads
        || other.tidyBranch || other.keepBranchTidy || other.plenixZoomActions);

    Commands overview;
    // Reduced motion is set so that the check below can tell a value copied from the view from a
    // default of false.
    overview.now.view.reduceMotion = true;
    const auto values = focusedCommandValues(overview.now, overview.commands, true);
    ASSERT_TRUE(values.plenixZoomActions.has_value());
    EXPECT_TRUE(values.plenixZoomActions->reduceMotion);
    // On the overview the results turn around: zoom, branch editing and the tidy binding are
    // offered, and the command for returning to the plenix is absent.
    EXPECT_TRUE(values.allowsBranchEditing);
    EXPECT_TRUE(values.keepBranchTidy.has_value());
    EXPECT_FALSE(values.returnToPlenixCommand.has_value());
}

} // namespace
} // namespace plenix::window
