/*
 * Holds the window content's decisions as free functions: what the command bar may do, when the
 * window may close, how much room the dock takes, what state or alert text to show and how the
 * trailing controls are laid out. Each works from its arguments alone and changes nothing, so
 * callers must pass current values and ask again when these change. The only lasting data are the
 * two alert texts, built on first use.
 */
#include "app/window/content/ContentRules.h"

#include <algorithm>

namespace plenix::window::content {

// The intent is judged before the invocation. Switching, revealing and reopening leave focus
// however the bar was invoked, and sending feedback stays even if it was invoked for a new tab;
// other intents leave only when the bar's destination is a new tab.
bool submissionLeavesFocus(const commandbar::CommandBarIntent& intent,
    const commandbar::BrowserPanelPresentation::Invocation& invocation)
{
    using Intent = commandbar::CommandBarIntent;
    if (std::holds_alternative<Intent::SwitchPlenix>(intent.value)
        || std::holds_alternative<Intent::Reveal>(intent.value) || std::holds_alternative<Intent::Reopen>(intent.value))
        return true;
    if (std::holds_alternative<Intent::SendFeedback>(intent.value))
        return false;
    const auto* destination = std::get_if<commandbar::BrowserPanelPresentation::Destination>(&invocation);
    return destination && std::holds_alternative<commandbar::CommandBarTarget::NewTab>(destination->target.value);
}

// Blocked source input rules out the preview unless the invocation is itself a preview. Private
// windows and windows that cannot present the command bar are refused either way.
bool offersCommandBarPreview(const WindowSnapshot& s, bool blocksSourceInput, bool previewInvocation)
{
    return !s.isPrivate && canPresentCommandBar(s) && (!blocksSourceInput || previewInvocation);
}

bool closeWindowEnabled(const CloseWindowInputs& inputs)
{
    // Editing rights matter only when there is a library: a window without one can close even
    // though canEdit is false.
    return !inputs.commandBarShown && (!inputs.hasLibrary || inputs.canEdit) && !inputs.showsUnloadConfirmation
        && !inputs.swipeActive;
}

double dockHeight(std::size_t entries, bool dragActive)
{
    // An empty dock still takes its height while a drag is active, and with no entries and no drag
    // the height is 0.
    return entries > 0 || dragActive ? dockShownHeight : 0;
}

EdgeInsets cameraFitInsets(double dockHeight)
{
    // The height is raised to at least 52 before 8 is taken off, so a hidden dock still leaves
    // room: a height of 0 gives 44, and 90 gives 82.
    return {102, 32, std::max(dockHeight, 52.0) - 8, 0};
}

// The order of the tests matters. A ready library, or none at all, wins over an operation error; a
// library that is not ready counts as opening until an error is reported. If the runtime has not
// started, the library and the error are ignored and the load state supplies the text.
Readiness readiness(bool runtimeStarted, bool hasLibrary, bool libraryReady,
    const std::optional<std::string>& operationError, const LoadState& load)
{
    if (runtimeStarted && (!hasLibrary || libraryReady))
        return {Readiness::Kind::plenix, std::nullopt};
    if (runtimeStarted && !operationError)
        return {Readiness::Kind::opening, std::nullopt};
    // The recovery notices show only over the plenix area, which a library that failed to
    // open never reaches: the failure screen itself says what is wrong and where.
    if (runtimeStarted)
        return {Readiness::Kind::unavailable, operationError};
    return {Readiness::Kind::unavailable, loadStateText(load)};
}

std::string loadStateText(const LoadState& load)
{
    // std::visit needs an overload for each alternative, so a load state added without one here
    // fails to compile. Waiting and Failed bring their own reason; the others have fixed texts.
    struct Text {
        std::string operator()(const LoadState::Waiting& waiting) const { return waiting.reason; }
        std::string operator()(const LoadState::Failed& failed) const { return failed.reason; }
        std::string operator()(const LoadState::Empty&) const { return "Enter an address to load this webpage"; }
        std::string operator()(const LoadState::Starting&) const { return "Starting…"; }
        std::string operator()(const LoadState::Loading&) const { return "Loading…"; }
        std::string operator()(const LoadState::Loaded&) const { return "Ready"; }
        std::string operator()(const LoadState::Stopped&) const { return "Stopped"; }
        std::string operator()(const LoadState::Unloaded&) const { return "Unloaded — activate to reload"; }
        std::string operator()(const LoadState::Closing&) const { return "Closing…"; }
    };
    return std::visit(Text {}, load.value);
}

const AlertContent& releaseConfirmation()
{
    // A static local, so the returned reference stays valid after the call and callers share one
    // object.
    static const AlertContent content {
        "Release this page?",
        "The tab stays on the plenix and can be loaded again.",
        {{"Cancel", AlertButton::Role::cancel}, {"Release Page", AlertButton::Role::defaultAction}},
    };
    return content;
}

const AlertContent& leaveConfirmation()
{
    static const AlertContent content {
        "Leave this page?",
        "Changes you made may not be saved.",
        {{"Stay on Page", AlertButton::Role::cancel}, {"Leave Page", AlertButton::Role::destructive}},
    };
    return content;
}

bool showsLeaveConfirmation(bool enabled, bool showsUnloadConfirmation)
{
    return enabled && showsUnloadConfirmation;
}

TrailingLayout trailingLayout(const TrailingInputs& inputs)
{
    TrailingLayout layout;
    // In focus the controls leave the dock row unless feedback is being edited, which keeps them
    // in place. A private window or one without the zoom control is not docked in any case.
    layout.docked = inputs.showsPlenixZoom && !inputs.isPrivate && (!inputs.inFocus || inputs.feedbackEditing);
    if (!layout.docked) {
        layout.axis = TrailingLayout::Axis::stack;
        layout.spacing = inputs.sharingCapture ? 8 : 0;
        // Returns early, so the height and paddings keep the defaults of TrailingLayout.
        return layout;
    }
    layout.axis = TrailingLayout::Axis::row;
    layout.spacing = inputs.sharingCapture ? 6 : 0;
    layout.minimumHeight = 36;
    layout.trailingPadding = 42;
    // Half the sum of both widths is the right edge of a dock centred in the window, and 8 is the
    // gap after it: a 1200 window with a 400 dock gives 800 + 8 = 808. Without a dock width a
    // fixed 210 is used.
    layout.leadingPadding = inputs.dockWidth > 0 ? (inputs.windowWidth + inputs.dockWidth) * 0.5 + 8 : 210;
    return layout;
}

} // namespace plenix::window::content
