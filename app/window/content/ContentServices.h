#pragma once

// What the content of a browser window reads of its window model and library session, and what
// it sends to the window's bridge and native plenix view. Main thread only.

#include "app/library/records/Identity.h"
#include "app/library/session/Observation.h"
#include "app/plenixes/themes/ThemePreference.h"
#include "app/window/PageState.h"
#include "app/window/WindowCommands.h"
#include "native/view/ThemeColors.h"

#include <QImage>
#include <QColor>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QEvent;
class QObject;
class QWidget;

namespace plenix::downloads {
class DownloadShelf;
} // namespace plenix::downloads

namespace plenix::island {
class ChromeScrollHost;
} // namespace plenix::island

namespace plenix::window::content {

class RecoverySource;

using library::Observable;
using library::PlenixIdentity;

// Insets of the camera viewport in points.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// The eleven theme colours the native plenix view draws frames with, in sRGB.
using ThemeSelectionColors = view::ThemeColors;

// The window's bridge as the content talks to it.
class ContentBridge {
public:
    virtual ~ContentBridge() = default;
    // The native plenix view; the bridge owns it for the window's life.
    virtual QWidget* hostView() const = 0;
    virtual bool manualFrames() const = 0;
    virtual void updateCameraFitInsets(const EdgeInsets& insets) = 0;
    virtual void completeRevealLayout(QSizeF size, bool contextual) = 0;
    virtual void setThemeSelection(const ThemeSelectionColors& colors, std::uint64_t revision) = 0;
    // Drops the space-bar focus action and the pinch return action the window installed.
    virtual void clearWindowActions() = 0;
    virtual void returnToPlenixFittingSwitchedTab(bool fit) = 0;
    // What Space over a frame of the board asks for (none: Space enters nothing), and what a
    // pinch out of the focused page runs (none: nothing).
    virtual void setSpaceFocusAction(
        std::function<std::function<void()>(std::uint64_t plenix, std::uint64_t frame)> /*action*/)
    {
    }
    virtual void setPinchReturnAction(std::function<void()> /*action*/) { }
    // The window's backdrop beneath the host view, which the board is drawn over.
    virtual void setBoardBackdrop(const QImage& /*picture*/) { }
    // The bridge's one chrome-scroll callback, which the plenix swipe takes; none where the
    // window has no bridge that offers scrolls.
    virtual island::ChromeScrollHost* chromeScrollHost() { return nullptr; }
};

enum class UnloadConfirmationHost { window, plenixDeletion };

// The observed state of the window model and of its library session that the content reads.
// The window's model keeps it current; every member notifies only when its value changes.
struct ContentWindow {
    bool isPrivate = false;
    bool testReducesMotion = false;
    // In test mode, the fraction of a plenix the content swipes by once the island shows.
    std::optional<double> testPlenixSwipeFraction;

    Observable<bool> runtimeStarted;
    // The load state of the window's page state.
    Observable<LoadState> load {LoadState::starting()};
    Observable<bool> showsReleaseConfirmation;
    Observable<bool> showsUnloadConfirmation;
    Observable<UnloadConfirmationHost> unloadConfirmationHost {UnloadConfirmationHost::window};
    // A frame is in focus mode, or its header is on its way back from it.
    Observable<bool> hasFocusedWebpage;
    Observable<bool> hasReturningFocusHeader;
    // The frame in focus mode belongs to the plenix the window shows.
    Observable<bool> focusOnShownPlenix;
    // The bookmarks dock's entry count and whether a bookmark drag is under way.
    Observable<std::size_t> dockEntries;
    Observable<bool> bookmarkDragActive;

    // The library session; absent members read as "no session".
    Observable<bool> hasLibrary;
    Observable<bool> libraryReady;
    Observable<std::optional<std::string>> operationError;
    Observable<bool> canEdit {true};
    Observable<std::optional<PlenixIdentity>> selected;
    Observable<themes::StoredThemePreference> selectedTheme {
        themes::StoredThemePreference {themes::StoredThemePreference::Missing {}}};
    Observable<bool> hasTemporaryPlenix;
    Observable<std::optional<PlenixIdentity>> deletionLanding;

    // What the recovery notices read and do; none shows no notices.
    RecoverySource* recovery = nullptr;
    // The window's downloads; none (a private window) shows no downloads button.
    downloads::DownloadShelf* downloads = nullptr;
};

// What the content asks the window model and its library session to do. Unset members do
// nothing.
struct ContentCommands {
    std::function<void()> releasePage;
    std::function<void(bool shows)> setShowsReleaseConfirmation;
    std::function<void(bool leave)> confirmLeavingPage;
    // Moves the window's leave-page confirmation between the window and the deletion sheet.
    std::function<void(UnloadConfirmationHost host)> setUnloadConfirmationHost;
    std::function<void()> quit;
    std::function<void()> cancelLinkReveal;
    std::function<void()> cancelPendingBookmark;
    // A scroll or pinch in the window interrupts a bookmark that is opening.
    std::function<void()> interruptBookmarkOpen;
    std::function<void()> cancelTabActivation;
    // Offers a window input event to a pending tab activation: true when it took it.
    std::function<bool(const library::TabInput& input)> routePendingTabInput;
    std::function<void()> dismissTabFeedback;
    // Asks the window's host window to close, as its close button does.
    std::function<void()> performClose;
    // What the window's command conditions read, with the content's view state; unset, the
    // availability reactions do nothing.
    std::function<WindowSnapshot(const WindowViewState& view)> snapshot;
    // The window's keyboard shortcuts: true when the key event was taken.
    std::function<bool(QObject* receiver, QEvent* event)> consumeWindowShortcut;
    // The window's New Tab command as it stands now; unset, New Tab is disabled.
    std::function<FrameNavigationAction()> newTabCommand;
};

} // namespace plenix::window::content
