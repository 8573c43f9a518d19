#pragma once

// The decisions of the window content that depend only on observed values: when the window may
// be closed, what the plenix area shows before the browser is ready, the camera fit insets, the
// two page confirmations and the layout of the trailing utilities.

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/window/content/ContentServices.h"

#include <string>
#include <string_view>
#include <vector>

namespace plenix::window::content {

// Whether a command-bar submission leaves focus mode before it is handed on: always for the
// plenix moves, never for feedback, and for the rest only when the panel opened for a new tab.
bool submissionLeavesFocus(const commandbar::CommandBarIntent& intent,
    const commandbar::BrowserPanelPresentation::Invocation& invocation);

// Whether the development menu offers the command bar's preview: never in a private window, only
// while the command bar could show, and not while another panel holds the board's input.
bool offersCommandBarPreview(const WindowSnapshot& s, bool blocksSourceInput, bool previewInvocation);

struct CloseWindowInputs {
    bool commandBarShown = false;
    bool hasLibrary = false;
    bool canEdit = true;
    bool showsUnloadConfirmation = false;
    bool swipeActive = false;
};
bool closeWindowEnabled(const CloseWindowInputs& inputs);

// The bookmarks dock's height over the bottom of the plenix area.
inline constexpr double dockShownHeight = 58;
double dockHeight(std::size_t entries, bool dragActive);
EdgeInsets cameraFitInsets(double dockHeight);

// What the plenix area shows.
struct Readiness {
    enum class Kind { opening, unavailable, plenix };
    Kind kind = Kind::plenix;
    // The load state's text while the runtime has not started; the library's failure once it runs.
    std::optional<std::string> detail;
    friend bool operator==(const Readiness&, const Readiness&) = default;
};
Readiness readiness(bool runtimeStarted, bool hasLibrary, bool libraryReady,
    const std::optional<std::string>& operationError, const LoadState& load);
std::string loadStateText(const LoadState& load);

inline constexpr std::string_view openingLibraryText = "Opening library…";
inline constexpr std::string_view unavailableHeadline = "Browser unavailable";
inline constexpr std::string_view quitButtonText = "Quit";

// A confirmation with its buttons in order.
struct AlertButton {
    enum class Role { cancel, defaultAction, destructive };
    std::string text;
    Role role = Role::cancel;
    friend bool operator==(const AlertButton&, const AlertButton&) = default;
};
struct AlertContent {
    std::string title;
    std::string message;
    std::vector<AlertButton> buttons;
    friend bool operator==(const AlertContent&, const AlertContent&) = default;
};
const AlertContent& releaseConfirmation();
const AlertContent& leaveConfirmation();
// The window shows the leave-page confirmation; the plenix deletion sheet shows it while it
// hosts it.
bool showsLeaveConfirmation(bool enabled, bool showsUnloadConfirmation);

// The trailing utilities in the bottom trailing corner.
struct TrailingInputs {
    bool showsPlenixZoom = true;
    bool isPrivate = false;
    // A frame is in focus mode or returning from it.
    bool inFocus = false;
    bool feedbackEditing = false;
    bool sharingCapture = false;
    double windowWidth = 0;
    // The width of the bookmarks dock, 0 or less without one.
    double dockWidth = 0;
};
struct TrailingLayout {
    enum class Axis { row, stack };
    bool docked = false;
    Axis axis = Axis::stack;
    double spacing = 0;
    double minimumHeight = 0;
    double trailingPadding = 0;
    double leadingPadding = 0;
    bool operator==(const TrailingLayout&) const = default;
};
inline constexpr double utilityExtent = 204;
TrailingLayout trailingLayout(const TrailingInputs& inputs);

} // namespace plenix::window::content
