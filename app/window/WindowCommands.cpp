/*
 * Decides which commands a window offers and builds the values its menus hold. The conditions are
 * plain functions of one WindowSnapshot, which snapshotOf fills from the model, the bridge and the
 * view state. A command value pairs an enabled state, computed from the snapshot passed in, with a
 * closure that ends in a call on WindowCommandActions; closures that depend on window state take a
 * new snapshot through m_snapshot first. WebpageTargetCommands keeps the location frame the bridge
 * last reported and feeds it to the edit-location and reload commands.
 */
#include "app/window/WindowCommands.h"

#include "app/window/BrowserModel.h"

namespace plenix::window {

namespace {

bool libraryReadyOrAbsent(const WindowSnapshot& s)
{
    // A window without a library is not held back; one whose library is present but not ready is.
    return !s.library || s.library->ready;
}

bool libraryCanEdit(const WindowSnapshot& s)
{
    // The opposite default to libraryReadyOrAbsent: without a library nothing can be edited.
    // Conditions that test this first may dereference s.library after it.
    return s.library && s.library->canEdit;
}

bool noConfirmation(const WindowSnapshot& s)
{
    return !s.showsUnloadConfirmation && !s.showsReleaseConfirmation;
}

bool flag(const std::map<FrameTarget, bool>& table, const std::optional<FrameTarget>& target)
{
    // A missing target, a frame the table does not list and a stored false all give false, so a
    // frame snapshotOf did not read counts as not editable and not reloadable.
    if (!target)
        return false;
    const auto found = table.find(*target);
    return found != table.end() && found->second;
}

} // namespace

bool panelOpen(const WindowSnapshot& s)
{
    // A closing panel is not open, but it is not hidden either. Conditions that ask for
    // PanelPhase::hidden therefore stay false until the closing has ended.
    return s.view.panel == PanelPhase::opening || s.view.panel == PanelPhase::visible;
}

bool switcherFree(const WindowSnapshot& s)
{
    return s.view.switcher == SwitcherPhase::idle || s.view.switcher == SwitcherPhase::preview;
}

bool reducedMotion(const WindowSnapshot& s)
{
    return s.view.reduceMotion || s.testReducesMotion;
}

bool windowAcceptsCommands(const WindowSnapshot& s)
{
    // The base gate for the other conditions. It does not look at the panel, the switcher or
    // quitting, so callers that depend on those add their own tests.
    return s.runtimeStarted && s.manualFrames && s.view.displayedTheme && libraryReadyOrAbsent(s)
        && !s.view.plenixTransitionActive && !s.view.bookmarkDragActive && !s.view.inspectedFrame && noConfirmation(s)
        && !s.view.themePickerPresented;
}

bool canPresentCommandBar(const WindowSnapshot& s)
{
    if (!windowAcceptsCommands(s))
        return false;
    // A library that cannot select still falls through to the archive case below. There it must be
    // loading and ready at once, because windowAcceptsCommands has already refused a library that
    // is not ready.
    if (!s.library || s.library->canSelectPlenix)
        return true;
    // A plenix being archived keeps the command bar while the library loads the next one.
    return s.view.archiveRequest && s.library->loading;
}

bool showsPlenixZoom(const WindowSnapshot& s)
{
    return s.runtimeStarted && s.manualFrames && libraryReadyOrAbsent(s) && s.view.displayedTheme;
}

bool plenixZoomEnabled(const WindowSnapshot& s)
{
    // Spells out its tests instead of using windowAcceptsCommands, and leaves out the theme
    // picker: zoom stays enabled while the picker is presented.
    return !s.focusedWebpage && showsPlenixZoom(s) && s.view.panel == PanelPhase::hidden
        && !s.view.plenixTransitionActive && !s.view.bookmarkDragActive && (!s.library || s.library->canSelectPlenix)
        && !s.view.inspectedFrame && noConfirmation(s);
}

bool downloadsEnabled(const WindowSnapshot& s)
{
    return canPresentCommandBar(s) && s.view.panel == PanelPhase::hidden && switcherFree(s);
}

bool focusRailAvailable(const WindowSnapshot& s)
{
    return canPresentCommandBar(s) && s.view.panel == PanelPhase::hidden && libraryCanEdit(s);
}

bool focusRailVisible(const WindowSnapshot& s)
{
    // A focus header on its way back still counts as focus mode, so the rail comes back
    // unconditionally only once both are gone.
    if (!s.focusedWebpage && !s.returningFocusHeader)
        return true;
    if (!focusRailAvailable(s))
        return false;
    return s.view.focusTabsHeld || s.view.framePreviewTrailing;
}

bool branchCommandsEnabled(const WindowSnapshot& s)
{
    // libraryCanEdit has to stay ahead of the dereference on the next line, since it is what rules
    // out a missing library. canPresentCommandBar adds the theme picker test that
    // plenixZoomEnabled lacks.
    return plenixZoomEnabled(s) && canPresentCommandBar(s) && switcherFree(s) && libraryCanEdit(s)
        && !s.library->suspendsBranchEdits;
}

bool canUseBookmarkDock(const WindowSnapshot& s)
{
    // Does not build on canPresentCommandBar, so a bookmark drag in progress, which blocks the
    // other commands, leaves the dock usable.
    return !s.quitting && s.view.panel == PanelPhase::hidden && !s.view.plenixTransitionActive && libraryCanEdit(s)
        && noConfirmation(s) && !s.view.inspectedFrame && !s.view.themePickerPresented;
}

bool canOfferFeedback(const WindowSnapshot& s)
{
    return !s.isPrivate && !s.quitting && canPresentCommandBar(s) && switcherFree(s);
}

bool canOfferTheme(const WindowSnapshot& s)
{
    if (!canPresentCommandBar(s) || !s.library || !s.library->selected)
        return false;
    // In focus mode the theme is offered only inside the open new-tab panel; outside it, the
    // library's answer alone decides.
    if (!s.focusedWebpage)
        return s.library->canChangeTheme;
    return panelOpen(s) && s.view.panelShowsNewTab && s.library->canChangeTheme;
}

bool watchLocationTarget(const WindowSnapshot& s)
{
    // In focus mode the focused page is the target, so there is no other frame to follow.
    // WindowMenus::refresh starts and stops the watching by this result.
    return !s.focusedWebpage && canPresentCommandBar(s) && s.view.panel == PanelPhase::hidden && s.library.has_value();
}

bool blockerAvailable(const WindowSnapshot& s)
{
    return !s.isPrivate && canPresentCommandBar(s) && s.view.panel == PanelPhase::hidden && switcherFree(s);
}

bool showsPickup(const WindowSnapshot& s, const std::optional<library::PlenixIdentity>& placedOnPlenix)
{
    if (s.focusedWebpage)
        return false;
    // A pickup not placed yet shows in any window outside focus mode. One placed on a plenix shows
    // only while that plenix is selected, and so not in a window without a library.
    if (!placedOnPlenix)
        return true;
    return s.library && s.library->selected && *s.library->selected == *placedOnPlenix;
}

bool mediaPickupsEnabled(const WindowSnapshot& s, bool quickLookHasPage)
{
    const bool switcherAtRest = s.view.switcher == SwitcherPhase::idle || s.view.switcher == SwitcherPhase::preview;
    // Uses windowAcceptsCommands rather than canPresentCommandBar, so a library that cannot select
    // a plenix at the moment does not stop pickups.
    return !s.focusedWebpage && windowAcceptsCommands(s) && s.view.panel == PanelPhase::hidden && switcherAtRest
        && !quickLookHasPage;
}

// Commands.

FrameNavigationAction WindowCommands::newTabCommand(const WindowSnapshot& s) const
{
    // Ties the value to the plenix selected now. If the selection changes before the command runs,
    // perform finds a different plenix and does nothing.
    const auto captured = s.library ? s.library->selected : std::nullopt;
    FrameNavigationAction action;
    if (canPresentCommandBar(s) && !s.view.quickLookSource && captured) {
        // With the panel open, admission is not asked. For example, with admission full, the
        // command is enabled if the open panel already shows the new tab and disabled if the panel
        // is hidden.
        action.isEnabled =
            panelOpen(s) ? s.view.panelShowsNewTab : s.library && s.library->newTabAdmission == TabAdmission::admitted;
    }
    action.perform = [this, captured] {
        const WindowSnapshot now = m_snapshot();
        // captured holds a value past the first test, so equality also proves that the current
        // selection is not empty.
        if (!captured || !now.library || now.library->selected != captured)
            return;
        if (!canPresentCommandBar(now))
            return;
        if (!panelOpen(now) && now.library->newTabAdmission != TabAdmission::admitted)
            return;
        // A private window leaves the page first, without fitting, and then opens the panel on the
        // plenix.
        if (now.isPrivate)
            m_actions.returnToPlenix(false);
        m_actions.openNewTabPanel(*captured, now.isPrivate, reducedMotion(now));
    };
    return action;
}

void WindowCommands::editLocation(const std::optional<FrameTarget>& target) const
{
    const WindowSnapshot now = m_snapshot();
    // While an input method holds marked text, neither the location nor the new-tab panel opens,
    // so the composition is not interrupted.
    if (now.compositionPending)
        return;
    // With no frame to edit, the command becomes New Tab. Its enabled state comes from the
    // snapshot above, and its perform then takes another one and checks again.
    if (!target) {
        if (auto newTab = newTabCommand(now); newTab.isEnabled)
            newTab.perform();
        return;
    }
    if (!canPresentCommandBar(now) || now.view.blocksSourceInput)
        return;
    // The snapshot reads only the frames the window follows; any other frame, such as one whose
    // caption was clicked, is asked for its location by the action itself.
    if (const auto known = now.editable.find(*target); known != now.editable.end() && !known->second)
        return;
    m_actions.editLocation(*target, reducedMotion(now));
}

FrameNavigationAction WindowCommands::editLocationCommand(const WindowSnapshot& s,
    const std::optional<FrameTarget>& target) const
{
    FrameNavigationAction action;
    // The focused page is tried first, then New Tab, and the passed target last. The last case
    // needs watchLocationTarget, so target counts only outside focus mode.
    if (canPresentCommandBar(s) && !s.view.blocksSourceInput && s.focusedWebpage && flag(s.editable, s.focusedWebpage))
        action.isEnabled = true;
    else if (newTabCommand(s).isEnabled)
        action.isEnabled = true;
    else if (watchLocationTarget(s))
        action.isEnabled = flag(s.editable, target);
    // The location frame may have moved on since the value was built.
    action.perform = [this] { editLocation(m_snapshot().currentWebpageTarget); };
    return action;
}

FrameNavigationAction WindowCommands::reloadCommand(const WindowSnapshot& s,
    const std::optional<FrameTarget>& target) const
{
    // The focused page takes precedence over the watched target.
    const auto reloaded = s.focusedWebpage ? s.focusedWebpage : target;
    FrameNavigationAction action;
    action.isEnabled = canPresentCommandBar(s) && s.view.panel == PanelPhase::hidden && flag(s.reloadable, reloaded);
    action.perform = [this] {
        const WindowSnapshot now = m_snapshot();
        // The modal and composition tests exist only here, so the item can look enabled and still
        // do nothing while one of them holds.
        if (!canPresentCommandBar(now) || now.view.panel != PanelPhase::hidden || now.applicationModal
            || now.compositionPending)
            return;
        // flag is false for an empty target, which is what allows the dereference below.
        if (!flag(now.reloadable, now.currentWebpageTarget))
            return;
        m_actions.reload(*now.currentWebpageTarget);
    };
    return action;
}

std::optional<FrameNavigationAction> WindowCommands::returnToPlenixCommand(const WindowSnapshot& s) const
{
    if (!s.focusedWebpage || s.view.quickLookSource)
        return std::nullopt;
    FrameNavigationAction action;
    // Does not ask canPresentCommandBar, so the way out of focus mode stays enabled while, for
    // example, the library is not ready.
    action.isEnabled = noConfirmation(s) && !s.view.inspectedFrame;
    action.perform = [this] {
        const WindowSnapshot now = m_snapshot();
        if (!now.windowFree)
            return;
        // The switcher ends before its panel is dismissed, and both come before the return. Focus
        // is not restored here, unlike in dismissCommandBar.
        if (panelOpen(now)) {
            m_actions.finishSwitcher();
            m_actions.dismissPanel(now.library ? now.library->selected : std::nullopt, false, reducedMotion(now));
        }
        m_actions.returnToPlenix(true);
    };
    return action;
}

std::optional<FrameNavigationAction> WindowCommands::showBookmarksCommand(const WindowSnapshot& s) const
{
    if (!s.focusedWebpage)
        return std::nullopt;
    FrameNavigationAction action;
    action.isEnabled = canUseBookmarkDock(s) && !s.bookmarks.empty();
    action.perform = [this] {
        const WindowSnapshot now = m_snapshot();
        // The list may have emptied since the value was built. front() on an empty vector is
        // undefined, so none is passed on instead.
        m_actions.requestBookmark(now.bookmarks.empty() ? std::nullopt : std::optional(now.bookmarks.front()));
    };
    return action;
}

std::optional<FrameNavigationAction> WindowCommands::showDownloadsCommand(const WindowSnapshot& s) const
{
    // A private window gets no value at all rather than a disabled one.
    if (!s.focusedWebpage || s.isPrivate)
        return std::nullopt;
    FrameNavigationAction action;
    action.isEnabled = downloadsEnabled(s);
    action.perform = [this] { m_actions.focusDownloads(); };
    return action;
}

TidyBranchCommand WindowCommands::tidyBranchCommand(const WindowSnapshot& s) const
{
    // The selection must be the one frame the plenix itself has selected, and the library must
    // know a root for it.
    const bool hasRoot = s.singleSelection && s.selection.frame == s.plenixSelectedFrame && s.library && s.branch.root;
    TidyBranchCommand command;
    // The first failing test gives the reason, from the broadest to the narrowest. With branch
    // commands off and nothing selected, the user is told to return to the plenix, not to select a
    // tab. No reason means enabled.
    if (!branchCommandsEnabled(s))
        command.disabledReason = std::string(tidyReason::returnToPlenix);
    else if (!hasRoot || !s.branch.rootHasTarget)
        command.disabledReason = std::string(tidyReason::selectOne);
    else if (!s.branch.hasBranch)
        command.disabledReason = std::string(tidyReason::noDescendants);
    // Without a root the closure captures none and returns at its first test.
    const auto root = hasRoot ? s.branch.root : std::nullopt;
    const FrameTarget selection = s.selection;
    command.perform = [this, root, selection] {
        const WindowSnapshot now = m_snapshot();
        // Both the selection and the root must be the ones captured, so a menu item built for one
        // branch never tidies another.
        if (!root || !now.windowFree || !branchCommandsEnabled(now) || now.selection != selection
            || now.branch.root != root || !now.branch.rootHasTarget || !now.branch.hasBranch)
            return;
        // Still the one frame the plenix has selected: a second selected frame makes it stale.
        if (!now.singleSelection || now.plenixSelectedFrame != selection.frame)
            return;
        m_actions.tidyBranch(*root);
    };
    return command;
}

std::optional<BoolBinding> WindowCommands::keepBranchTidy(const WindowSnapshot& s) const
{
    // Zero stands for no frame. With nothing selected both identifiers can be 0 and would compare
    // equal, so zero is ruled out before the comparison.
    if (!branchCommandsEnabled(s) || !s.singleSelection || !s.library || s.selection.frame == 0
        || s.selection.frame != s.plenixSelectedFrame)
        return std::nullopt;
    // Captured by value, so the setter writes to the frame whose state was shown, even if the
    // selection has moved since.
    const FrameTarget target = s.selection;
    return BoolBinding {s.branch.keepsBranchTidy,
        [this, target](bool keeps) { m_actions.setKeepsBranchTidy(keeps, target); }};
}

void WindowCommands::dismissCommandBar() const
{
    const WindowSnapshot now = m_snapshot();
    // One layer goes per call: an open quick look closes and the panel stays as it is until the
    // next call.
    if (now.view.quickLookSource) {
        m_actions.closeQuickLook();
        return;
    }
    m_actions.finishSwitcher();
    m_actions.dismissPanel(now.library ? now.library->selected : std::nullopt, true, reducedMotion(now));
}

void WindowCommands::openFeedback(std::function<void()> restoreOpener) const
{
    const WindowSnapshot now = m_snapshot();
    // canOfferFeedback does not look at the panel or at whether the window is free, so both are
    // tested here.
    if (!canOfferFeedback(now) || now.view.panel != PanelPhase::hidden || !now.windowFree)
        return;
    // Downloads close before feedback opens.
    if (!now.view.downloadsClosed)
        m_actions.closeDownloads();
    m_actions.openFeedback(std::move(restoreOpener));
}

WebpageTargetCommands::WebpageTargetCommands(WindowBridge& bridge, const WindowCommands& commands)
    : m_bridge(bridge)
    , m_commands(commands)
{
}

WebpageTargetCommands::~WebpageTargetCommands()
{
    // The handler captures this, so it has to be removed before the members go.
    m_bridge.setLocationTargetChanged(nullptr);
}

void WebpageTargetCommands::setWatchesTarget(bool watches)
{
    if (!watches) {
        m_bridge.setLocationTargetChanged(nullptr);
        // Clears the last frame, so commands built after watching stops do not aim at it.
        m_target.set(std::nullopt);
        return;
    }
    // The handler holds only a weak reference to the lifetime token. A call that still arrives
    // after this object is gone finds it expired and returns before touching m_target.
    std::weak_ptr<const int> alive = m_lifetime;
    m_bridge.setLocationTargetChanged([this, alive](std::uint64_t plenix, std::uint64_t frame) {
        if (alive.expired())
            return;
        // Frame 0 means none: (7, 0) clears the target, while (7, 12) sets it to frame 12 of
        // plenix 7.
        m_target.set(frame == 0 ? std::nullopt : std::optional(FrameTarget {plenix, frame}));
    });
}

FrameNavigationAction WebpageTargetCommands::editLocation(const WindowSnapshot& s) const
{
    return m_commands.editLocationCommand(s, m_target.peek());
}

FrameNavigationAction WebpageTargetCommands::reload(const WindowSnapshot& s) const
{
    return m_commands.reloadCommand(s, m_target.peek());
}

PlenixZoomActions WindowCommands::zoomActions(const WindowSnapshot& s) const
{
    return m_actions.zoomActions(reducedMotion(s));
}

FocusedCommandValues focusedCommandValues(const WindowSnapshot& s, const WindowCommands& commands, bool keyWindow)
{
    // Starts with every value empty, which is exactly what a window that is not key offers.
    FocusedCommandValues values;
    if (!keyWindow)
        return values;
    values.showBookmarksCommand = commands.showBookmarksCommand(s);
    values.showDownloads = commands.showDownloadsCommand(s);
    // Absence is the disabled state here, since zoom actions carry no flag of their own in these
    // values.
    if (plenixZoomEnabled(s))
        values.plenixZoomActions = commands.zoomActions(s);
    values.tidyBranch = commands.tidyBranchCommand(s);
    values.keepBranchTidy = commands.keepBranchTidy(s);
    values.returnToPlenixCommand = commands.returnToPlenixCommand(s);
    values.newTabCommand = commands.newTabCommand(s);
    values.allowsBranchEditing = branchCommandsEnabled(s);
    return values;
}

WindowSnapshot snapshotOf(BrowserModel& model, const WindowViewState& view, const std::optional<FrameTarget>& watched)
{
    WindowSnapshot s;
    WindowBridge& bridge = model.bridge();
    s.view = view;
    s.runtimeStarted = model.runtimeStarted.get();
    s.manualFrames = bridge.manualFrames();
    s.isPrivate = model.isPrivate();
    s.quitting = model.quittingState().get();
    s.showsUnloadConfirmation = model.showsUnloadConfirmation.get();
    s.showsReleaseConfirmation = model.showsReleaseConfirmation.get();
    if (const auto& focused = model.focusedWebpage.get())
        s.focusedWebpage = focused->id();
    s.returningFocusHeader = model.returningFocusHeader.get() != nullptr;
    if (const auto& session = model.library())
        s.library = session->commandState();
    for (const auto& entry : model.bookmarks().entries())
        s.bookmarks.push_back(entry.fixture.id);
    s.selection = model.selection.get().target;
    s.singleSelection = model.plenixZoom().singleSelection.get();
    s.plenixSelectedFrame = bridge.plenixSelectedFrame();
    // Needs s.selection, so it must come after the selection is read. Without a library the branch
    // keeps its defaults and has no root.
    if (const auto& session = model.library())
        s.branch = session->branchState(s.selection);
    const std::uint64_t plenix = model.activePlenix.get();
    // The bridge answers 0 when the plenix has no location frame, and the target then stays empty.
    if (const std::uint64_t frame = bridge.locationFrameForPlenix(plenix); frame != 0)
        s.currentWebpageTarget = FrameTarget {plenix, frame};
    // The same frame may appear more than once, for example focused and current together. It then
    // writes the same map entries again, which changes nothing.
    for (const auto& target : {s.focusedWebpage, s.currentWebpageTarget, watched}) {
        if (!target)
            continue;
        // The frame's items follow its presentation.
        model.trackFrame(*target);
        s.editable[*target] = model.location(*target).has_value();
        const auto found = model.frames().find(*target);
        // The frame must be found before it is dereferenced, so the order of these tests matters.
        s.reloadable[*target] = found != model.frames().end() && model.isCurrent(*found->second)
            && found->second->hasDetachedHeader() && found->second->navigable();
    }
    const HostWindowState window = bridge.hostWindow();
    // A key window with a sheet is not free, and neither is one behind an application modal.
    s.windowFree = window.hasWindow && window.isKey && !window.hasSheet && !window.applicationModal;
    s.applicationModal = window.applicationModal;
    // Marked text in the native text view counts only while that view is first responder; marked
    // text in the page always counts.
    s.compositionPending = bridge.pageHasMarkedText() || (window.textViewFirstResponder && window.textViewMarkedText);
    s.testReducesMotion = model.testReducesMotion();
    return s;
}

} // namespace plenix::window
