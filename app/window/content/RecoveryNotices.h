#pragma once

// The recovery notices of a window: what failed or is taking unusually long, one entry per
// condition in a fixed order, each with at most one button. Decided from a snapshot of the
// window model, its library session and the browsing frame's pending load, without a window.

#include "app/library/session/PlenixLibrarySession.h"
#include "app/window/FramePresentation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::window::content {

// The load of a web page frame that has not yet shown its page.
struct PendingLoad {
    enum class Phase { queued, opening, navigating, display };
    FrameTarget target;
    std::uint64_t page = 0;
    std::uint64_t generation = 0;
    Phase phase = Phase::opening;
    std::string message; // the queue's message, for `queued` only

    friend bool operator==(const PendingLoad&, const PendingLoad&) = default;
};

// The frame's pending load as the presentation reports it: present only for a web page frame
// neither closing nor removed, while it waits in the queue, starts, loads, or awaits its pixels.
std::optional<PendingLoad> pendingLoad(const FramePresentation& frame);

// What the notices are decided from, read when the list is built.
struct RecoveryInputs {
    bool runtimeStarted = false;
    bool manualFrames = false;
    // The window's page load failed with this message.
    std::optional<std::string> pageFailure;
    std::optional<PendingLoad> browsingLoad;
    // The pending load that has lasted 8 seconds unchanged.
    std::optional<PendingLoad> delayed;
    struct Frame {
        std::string name;
        std::string message;
        bool closing = false;
        bool removed = false;
    };
    std::optional<Frame> recoverable;
    std::optional<std::string> renderingError;
    struct Library {
        bool ready = false;
        bool canEdit = false;
        std::optional<std::string> persistenceError;
        std::optional<std::string> operationError;
        std::optional<std::string> cleanupError;
        std::optional<std::string> linkError;
        // The session's own notices: rows it left out, changes kept aside or unsaved.
        std::vector<library::LibraryNotice> notices;
    };
    std::optional<Library> library;
};

// What a notice's button does; the view carries it out on the state at the moment of the press.
enum class RecoveryEffect {
    retryPage,      // the bridge's reload in lifecycle mode, else navigating to the state's address
    cancelLoad,     // frame command 4 on the captured load's frame, when its load is unchanged
    stopLoad,       // frame command 3, likewise
    retryDisplay,   // frame command 8, likewise
    retryFrame,     // the model's retry of the recoverable frame
    retryLibrary,   // save when the library is ready, else open it again
    dismissLibrary, // clears the library's operation error
    retryOpeningLink,
    dismissNotice, // takes one of the session's notices away
};

struct RecoveryNotice {
    struct Action {
        std::string title;
        bool enabled = true;
        RecoveryEffect effect = RecoveryEffect::retryPage;
        // The pending load the button was made for.
        std::optional<PendingLoad> captured;
        friend bool operator==(const Action&, const Action&) = default;
    };
    std::string id;
    std::string text;
    std::optional<Action> action;
    friend bool operator==(const RecoveryNotice&, const RecoveryNotice&) = default;
};

inline constexpr std::string_view stillOpeningText = "Plenix is still opening this page.";
inline constexpr std::string_view stillLoadingText = "The website is still loading.";
inline constexpr std::string_view stillWaitingForViewText = "The page loaded, but its view is still waiting to appear.";

// How long a pending load lasts before it is told.
inline constexpr auto pendingLoadDelay = std::chrono::seconds(8);

// The notices for the inputs, in their fixed order; each present at most once.
std::vector<RecoveryNotice> recoveryNotices(const RecoveryInputs& inputs);

// Where the stack of notices sits over the bookmarks dock while its height is `dockHeight`:
// following the dock, or, with reduced motion, fading out over the first half of a change of
// the dock's height and back in at its new place over the second.
struct RecoveryDockPosition {
    double offset = 0;
    double opacity = 1;
    double bottomInset = 16;
    friend bool operator==(const RecoveryDockPosition&, const RecoveryDockPosition&) = default;
};
RecoveryDockPosition recoveryDockPosition(double dockHeight, bool reduced);

} // namespace plenix::window::content
