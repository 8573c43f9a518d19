#pragma once

// The window content's command availability: a snapshot of everything the conditions read,
// the conditions themselves as plain functions of it, the command values built on them for the
// menus, and the focused command values the key window offers.

#include "app/library/records/Identity.h"
#include "app/library/session/Observation.h"
#include "app/window/PageState.h"
#include "app/window/PlenixZoomActions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::window {

class BrowserModel;

enum class PanelPhase { hidden, opening, visible, closing };
enum class SwitcherPhase { waiting, idle, browsing, preview };
// Whether a new tab may be opened on a plenix.
enum class TabAdmission { admitted, inactive, busy, full };

// What the window's library session says about editing and switching.
struct LibraryCommandState {
    bool ready = false;
    bool loading = false;
    bool canSelectPlenix = false;
    bool canEdit = false;
    bool suspendsBranchEdits = false;
    std::optional<library::PlenixIdentity> selected;
    // For the selected plenix.
    bool canChangeTheme = false;
    TabAdmission newTabAdmission = TabAdmission::inactive;
};

// The branch of the selected frame, as the tidy commands read it.
struct BranchState {
    std::optional<library::FrameIdentity> root;
    bool rootHasTarget = false;
    bool hasBranch = false;
    bool keepsBranchTidy = false;
};

// The view state of the window content that the conditions read.
struct WindowViewState {
    bool displayedTheme = false;
    bool plenixTransitionActive = false;
    bool bookmarkDragActive = false;
    bool inspectedFrame = false;
    bool themePickerPresented = false;
    PanelPhase panel = PanelPhase::hidden;
    // The open panel is the new-tab command bar of the selected plenix.
    bool panelShowsNewTab = false;
    bool archiveRequest = false;
    bool quickLookSource = false;
    bool blocksSourceInput = false;
    SwitcherPhase switcher = SwitcherPhase::idle;
    bool focusTabsHeld = false;
    bool framePreviewTrailing = false;
    bool downloadsClosed = true;
    bool reduceMotion = false;
};

// Everything the window's conditions and commands read, taken at one moment.
struct WindowSnapshot {
    // The model.
    bool runtimeStarted = false;
    bool manualFrames = false;
    bool isPrivate = false;
    bool quitting = false;
    bool showsUnloadConfirmation = false;
    bool showsReleaseConfirmation = false;
    std::optional<FrameTarget> focusedWebpage;
    bool returningFocusHeader = false;
    std::optional<LibraryCommandState> library;
    std::vector<std::string> bookmarks; // identifiers of the dock's entries, in order
    // Selection and branches.
    FrameTarget selection;
    bool singleSelection = false;
    std::uint64_t plenixSelectedFrame = 0;
    BranchState branch;
    // Frames whose address may be edited, and frames that may be reloaded, among those read.
    std::optional<FrameTarget> currentWebpageTarget;
    std::map<FrameTarget, bool> editable;
    std::map<FrameTarget, bool> reloadable;
    // The window.
    bool windowFree = false;
    bool applicationModal = false;
    bool compositionPending = false;
    bool testReducesMotion = false;

    WindowViewState view;
};

// Conditions.
bool windowAcceptsCommands(const WindowSnapshot& s);
bool canPresentCommandBar(const WindowSnapshot& s);
bool showsPlenixZoom(const WindowSnapshot& s);
bool plenixZoomEnabled(const WindowSnapshot& s);
bool downloadsEnabled(const WindowSnapshot& s);
bool focusRailAvailable(const WindowSnapshot& s);
bool focusRailVisible(const WindowSnapshot& s);
bool branchCommandsEnabled(const WindowSnapshot& s);
bool canUseBookmarkDock(const WindowSnapshot& s);
bool canOfferFeedback(const WindowSnapshot& s);
bool canOfferTheme(const WindowSnapshot& s);
bool watchLocationTarget(const WindowSnapshot& s);
bool blockerAvailable(const WindowSnapshot& s);
// Whether a media pickup placed on `placedOnPlenix` (none: not placed yet) shows in this window.
bool showsPickup(const WindowSnapshot& s, const std::optional<library::PlenixIdentity>& placedOnPlenix);
// Whether media pickups may start: outside focus mode, while the window takes commands, with the
// panel hidden, the switcher at rest and no link preview holding a page.
bool mediaPickupsEnabled(const WindowSnapshot& s, bool quickLookHasPage);
bool panelOpen(const WindowSnapshot& s);
bool switcherFree(const WindowSnapshot& s);
bool reducedMotion(const WindowSnapshot& s);

// A command as the menus see it.
struct FrameNavigationAction {
    bool isEnabled = false;
    std::function<void()> perform;
};

struct TidyBranchCommand {
    std::optional<std::string> disabledReason;
    std::function<void()> perform;
    bool enabled() const { return !disabledReason; }
};

struct BoolBinding {
    bool value = false;
    std::function<void(bool)> set;
};

namespace tidyReason {
inline constexpr std::string_view returnToPlenix = "Return to the plenix to arrange tabs";
inline constexpr std::string_view selectOne = "Select one tab to arrange its branch";
inline constexpr std::string_view noDescendants = "This tab has no active descendants";
} // namespace tidyReason

// What the commands do once their guards hold; the window content carries them out.
class WindowCommandActions {
public:
    virtual ~WindowCommandActions() = default;
    virtual void openNewTabPanel(const library::PlenixIdentity& plenix, bool privateInput, bool reducedMotion) = 0;
    virtual void editLocation(const FrameTarget& target, bool reducedMotion) = 0;
    virtual void reload(const FrameTarget& target) = 0;
    virtual void returnToPlenix(bool fit) = 0;
    virtual void finishSwitcher() = 0;
    // Closes the panel for the plenix (none without a library).
    virtual void dismissPanel(const std::optional<library::PlenixIdentity>& plenix, bool restoreFocus,
        bool reducedMotion) = 0;
    virtual void closeQuickLook() = 0;
    virtual void requestBookmark(const std::optional<std::string>& bookmark) = 0;
    virtual void focusDownloads() = 0;
    virtual void closeDownloads() = 0;
    // `restoreOpener` runs when the feedback popover gives the focus back.
    virtual void openFeedback(std::function<void()> restoreOpener) = 0;
    virtual void tidyBranch(const library::FrameIdentity& root) = 0;
    virtual void setKeepsBranchTidy(bool keeps, const FrameTarget& target) = 0;
    // The window's zoom commands; a window without a plenix view has a zoom state of its own
    // and no bridge, so its commands send nothing.
    virtual PlenixZoomActions zoomActions(bool reduceMotion)
    {
        return {std::make_shared<frames::zoom::PlenixZoomPresentation>(), {}, reduceMotion};
    }
};

// The commands of one window: each value is built from a snapshot, and each `perform` takes a
// fresh snapshot and re-checks its own guards, so a stale menu item does only what they allow.
// The values refer to the commands, which must outlive them (and the menus that hold them).
class WindowCommands {
public:
    WindowCommands(std::function<WindowSnapshot()> snapshot, WindowCommandActions& actions)
        : m_snapshot(std::move(snapshot))
        , m_actions(actions)
    {
    }

    FrameNavigationAction newTabCommand(const WindowSnapshot& s) const;
    FrameNavigationAction editLocationCommand(const WindowSnapshot& s, const std::optional<FrameTarget>& target) const;
    FrameNavigationAction reloadCommand(const WindowSnapshot& s, const std::optional<FrameTarget>& target) const;
    std::optional<FrameNavigationAction> returnToPlenixCommand(const WindowSnapshot& s) const;
    std::optional<FrameNavigationAction> showBookmarksCommand(const WindowSnapshot& s) const;
    std::optional<FrameNavigationAction> showDownloadsCommand(const WindowSnapshot& s) const;
    TidyBranchCommand tidyBranchCommand(const WindowSnapshot& s) const;
    PlenixZoomActions zoomActions(const WindowSnapshot& s) const;
    std::optional<BoolBinding> keepBranchTidy(const WindowSnapshot& s) const;

    void editLocation(const std::optional<FrameTarget>& target) const;
    void dismissCommandBar() const;
    void openFeedback(std::function<void()> restoreOpener = {}) const;

private:
    std::function<WindowSnapshot()> m_snapshot;
    WindowCommandActions& m_actions;
};

class WindowBridge;

// The edit-location and reload commands of the bridge's location frame: while the target is
// watched, the bridge tells the frame whenever it changes.
class WebpageTargetCommands {
public:
    WebpageTargetCommands(WindowBridge& bridge, const WindowCommands& commands);
    ~WebpageTargetCommands();
    WebpageTargetCommands(const WebpageTargetCommands&) = delete;
    WebpageTargetCommands& operator=(const WebpageTargetCommands&) = delete;

    // Watching starts or stops with the value, its first one included.
    void setWatchesTarget(bool watches);
    const library::Observable<std::optional<FrameTarget>>& target() const { return m_target; }

    FrameNavigationAction editLocation(const WindowSnapshot& s) const;
    FrameNavigationAction reload(const WindowSnapshot& s) const;

private:
    WindowBridge& m_bridge;
    const WindowCommands& m_commands;
    library::Observable<std::optional<FrameTarget>> m_target;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

// The tab rail's commands for its selected tab.
struct FrameNavigationCommands {
    FrameNavigationAction archive;
    FrameNavigationAction reopen;
    FrameNavigationAction bookmark;
};

// What the tab rail publishes for the menus: none while it shows nothing.
struct TabRailCommandValues {
    std::optional<FrameNavigationAction> showTabsCommand;
    std::optional<FrameNavigationCommands> frameNavigation;
};

// The values the key window offers the application menus; a window that is not key offers
// nothing.
struct FocusedCommandValues {
    std::optional<FrameNavigationAction> showBookmarksCommand;
    std::optional<FrameNavigationAction> showDownloads;
    std::optional<PlenixZoomActions> plenixZoomActions; // present while zooming is offered
    std::optional<TidyBranchCommand> tidyBranch;
    std::optional<BoolBinding> keepBranchTidy;
    std::optional<FrameNavigationAction> returnToPlenixCommand;
    std::optional<FrameNavigationAction> newTabCommand;
    bool allowsBranchEditing = false;
};

FocusedCommandValues focusedCommandValues(const WindowSnapshot& s, const WindowCommands& commands, bool keyWindow);

// Where the key window's values go: the application menus' reader.
class FocusedValuePublisher {
public:
    virtual ~FocusedValuePublisher() = default;
    virtual void publish(const FocusedCommandValues& values) = 0;
};

// The snapshot of a window model, with the view state the content keeps; observable reads are
// tracked, so a tracking scope learns what the snapshot depends on.
// `watched` is the location frame the bridge reported, read besides the focused and current ones.
WindowSnapshot snapshotOf(BrowserModel& model, const WindowViewState& view,
    const std::optional<FrameTarget>& watched = std::nullopt);

} // namespace plenix::window
