#pragma once

// The observable model of one browser window, regular or private: it owns the window's native
// runtime and bridge and its library session when it has one, joins the components that hold
// the rest of the window's state (the frame table, the quit flow, the link reveals, the page
// states outside plenix mode, the resident pages, the switches, the leave-page question), and
// answers the window's views. Main thread only.

#include "app/library/session/Observation.h"
#include "app/window/FramePresentation.h"
#include "app/window/FrameTable.h"
#include "app/window/LinkReveals.h"
#include "app/window/PageState.h"
#include "app/window/PlenixZoomActions.h"
#include "app/window/QuitFlow.h"
#include "app/window/ResidentPages.h"
#include "app/window/SinglePageStates.h"
#include "app/window/UnloadQuestion.h"
#include "app/window/WindowServices.h"
#include "app/window/WindowSwitches.h"
#include "native/bridge/BridgeProtocols.h"

#include <QPainterPath>
#include <QRectF>
#include "platform/Executor.h"
#include "platform/UndoManager.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace plenix::downloads {
class DownloadShelf;
}

namespace plenix::window {

using library::Observable;

// What the window's creator hands in.
struct BrowserModelOptions {
    // Makes the bridge's embedded pages; none selects the standalone development host.
    native::PlenixEmbeddedPageFactory* embeddedPages = nullptr;
    // Set for a private window: the bridge whose page budget the private windows share.
    WindowBridge* privateBudget = nullptr;
    // Set for a private window whose bridge keeps a page budget of its own.
    bool privateWindow = false;
    library::RegularWindowLibrary* regularLibrary = nullptr;
    // A bridge whose page budget this regular window joins.
    WindowBridge* sharedBudget = nullptr;
    std::function<void()> quitCancelled;
    // Asynchronous: answers through its reply whether the window may quit.
    std::function<void(std::function<void(bool)> reply)> approveQuit;
    std::function<void()> embeddedPagesClosed;
    std::function<void()> finishEmbeddedSession;
    // A quit whose flush left changes unsaved asks the user, with the text saying what would be
    // lost, to keep the window and retry or to close anyway; none keeps the window open.
    std::function<void(const std::string& unsaved, std::function<void(bool closeAnyway)> answer)> unsavedChanges;

    // The switches the host read from the process environment; none set by default.
    WindowSwitches switches;
    // Where the model's own tasks run; the main queue when none.
    platform::Executor* mainQueue = nullptr;
    // The window's one undo manager; the model makes one on its main queue when none.
    std::shared_ptr<platform::UndoManager> undoManager;
    // The window's downloads shelf, made by its downloads controller; a regular window given
    // none makes its own.
    std::shared_ptr<downloads::DownloadShelf> downloads;
};

// One frame whose header is mounted on screen, in the header layer's terms. Two are equal only
// over the same presentation object: a frame re-created under its target is another frame.
struct MountedFrame {
    std::shared_ptr<FramePresentation> frame;
    QRectF bounds; // at the origin, with the frame's on-screen size
    WebFrameDetail detail = WebFrameDetail::overview;
    QRectF headerBounds; // relative to the frame
    std::uint64_t stacking = 0;
    double zoom = 0;
    double inset = 0;
    bool selected = false;
    std::vector<QRectF> contentRegions;
    bool exposed = false;
    bool resizeExposed = false;
    friend bool operator==(const MountedFrame&, const MountedFrame&) = default;
};

// The hit-test shape of a header's overlays: only its rectangles take pointer input.
struct FrameVisibilityMask {
    std::vector<QRectF> regions;

    // The union of the regions, each added unchanged, whatever the bounds; empty without regions.
    QPainterPath path(const QRectF& bounds) const;
};

// Window-wide presentation choices, held in memory only.
struct PresentationPreferences {
    Observable<bool> controlsAboveContent;
};

namespace FrameAppearance {
// The renderer's gap between the frames of a branch, read once per process.
double tidyBranchGap();
} // namespace FrameAppearance

// The header geometry of the window. Equal writes notify nobody: `anchors` compares its
// mounted frames element by element, `context` by object.
struct HeaderLayout {
    Observable<bool> returningFromFocus;
    Observable<std::uint64_t> plenixFocusRevision;
    Observable<std::vector<MountedFrame>> anchors;
    // The frame whose header shows as the contextual header even when its own is not exposed.
    Observable<std::shared_ptr<FramePresentation>> context;
};

enum class BrowserModelError {
    bridgeUnavailable, // the native bridge could not be made (no plenix view)
};

class BrowserModel : public std::enable_shared_from_this<BrowserModel> {
public:
    enum class UnloadConfirmationHost { window, plenixDeletion };

    // Builds the window's runtime, bridge and session through `parts`, in that order, and wires
    // them to the model.
    static std::expected<std::shared_ptr<BrowserModel>, BrowserModelError> create(BrowserModelOptions options,
        WindowParts& parts);
    ~BrowserModel();
    BrowserModel(const BrowserModel&) = delete;
    BrowserModel& operator=(const BrowserModel&) = delete;

    // Observable state.
    Observable<BrowserState> state;
    Observable<std::optional<std::string>> renderingError;
    Observable<std::string> plenixStatus;
    Observable<bool> canFocusPage {true};
    Observable<bool> showsReleaseConfirmation;
    Observable<bool> keepsRunning;
    Observable<std::uint64_t> activePlenix {1};
    Observable<FrameSelection> selection;
    Observable<std::optional<FrameTarget>> hoveredHeader;
    Observable<std::shared_ptr<FramePresentation>> focusedWebpage;
    Observable<std::shared_ptr<FramePresentation>> returningFocusHeader;
    Observable<bool> showsUnloadConfirmation;
    Observable<UnloadConfirmationHost> unloadConfirmationHost {UnloadConfirmationHost::window};
    Observable<std::uint64_t> addressFocusRequest;
    Observable<bool> runtimeStarted;
    // The window's zoom state, fed by the plenix view's zoom reports.
    frames::zoom::PlenixZoomPresentation& plenixZoom() const { return *m_zoom; }
    // The zoom commands over this window's bridge and zoom state.
    PlenixZoomActions zoomActions(bool reduceMotion);

    bool isPrivate() const { return m_switches.isPrivate; }
    // The window's downloads: none in a private window. A shelf of the model's own is made on
    // first use, on the chrome's clock.
    downloads::DownloadShelf* downloads();
    // The shelf the window was given, without making one: none in a private window or before any
    // download made the model's own.
    downloads::DownloadShelf* givenDownloads() const
    {
        return m_switches.isPrivate ? nullptr : m_options.downloads.get();
    }
    bool isTestMode() const { return m_switches.testMode; }
    bool testReducesMotion() const { return m_switches.testReducesMotion; }
    const std::optional<double>& testPlenixSwipeFraction() const { return m_switches.testPlenixSwipeFraction; }
    const std::optional<std::string>& testPinchSequence() const { return m_switches.testPinchSequence; }
    const std::optional<std::string>& testCommandBarRecents() const { return m_switches.testCommandBarRecents; }
    bool testDelaysCommandCovers() const { return m_switches.testDelaysCommandCovers; }
    bool recordsSession() const { return m_switches.recordsSession; }
    library::FrameNavigationFixtureSet frameNavigationFixtures() const { return m_switches.frameNavigationFixtures; }
    BookmarkFixtureSet bookmarkFixtures() const { return m_switches.bookmarkFixtures; }
    // The profile folder the standalone runtime was started on.
    const std::optional<std::filesystem::path>& standaloneProfile() const { return m_standaloneProfile; }

    WindowBridge& bridge() const { return *m_bridge; }
    WindowRuntime& runtime() const { return *m_runtime; }
    WindowBookmarksDock& bookmarks() const { return *m_bookmarks; }
    WindowFeedback& windowFeedback() const { return *m_feedback; }
    // The window's artwork: the cover lookups and the thumbnail queue.
    WindowArtwork& artwork() const { return *m_artwork; }
    // Set once at construction; none for a window without a library session.
    const std::shared_ptr<WindowLibrarySession>& library() const { return m_library; }
    // The window's undo and redo stacks, which every view of the window shares.
    const std::shared_ptr<platform::UndoManager>& undoManager() const { return m_undoManager; }

    // Per-frame presentations, created on first use; none for a frame the bridge does not know.
    std::shared_ptr<FramePresentation> presentation(const FrameTarget& target);
    const FrameTable::Frames& frames() const { return m_frameTable.all(); }
    // Removes one presentation (a frame left the plenix or its scene was evicted).
    void removePresentation(const FrameTarget& target);
    // Observers of one key of `frames`.
    [[nodiscard]] library::ObservationToken observeFrame(const FrameTarget& target, std::function<void()> changed);
    // An observing read of one key of `frames`: an open tracking scope learns of its changes.
    void trackFrame(const FrameTarget& target);

    // Whether the presentation still stands for a live, selectable frame of the shown plenix.
    bool isCurrent(const FramePresentation& presentation) const;
    // Whether that frame may enter focus mode now.
    bool canEnterFocus(const FramePresentation& presentation) const;
    std::shared_ptr<FramePresentation> selectedWebpage() const;
    // What the Space key runs over a frame: enter focus mode on it, re-checked when it runs.
    std::function<void()> spaceFocusAction(std::uint64_t plenix, std::uint64_t frame);
    static constexpr double focusHeaderHeight = 36.0;
    // The window accepts reveals and keyboard hand-backs.
    bool canRevealLink() const;

    // Frame-menu input memory: a left press outside focus mode remembers the keyboard page;
    // after a frame-menu command the page gets keyboard input back.
    enum class InputEvent { leftMouseDown, rightMouseDown, otherMouseDown, keyDown };
    void rememberFrameMenuInput(InputEvent event);
    void restoreFrameMenuInput();
    struct FrameMenuInput {
        std::uint64_t page = 0;
        std::uint64_t generation = 0;
        friend bool operator==(const FrameMenuInput&, const FrameMenuInput&) = default;
    };
    const std::optional<FrameMenuInput>& frameMenuInput() const { return m_frameMenuInput; }

    // A tab picked in the tab rail while in focus mode: true when handled here.
    bool selectFocusedTab(const std::optional<library::FrameIdentity>& savedID, const library::PlenixIdentity& plenix);

    bool handTool() const { return m_handTool; }
    // Every assignment reaches the bridge, also one of the current value.
    void setHandTool(bool on);

    // Quit.
    void quit();
    bool quitting() const { return m_quit->quitting(); }
    const Observable<bool>& quittingState() const { return m_quit->quittingState(); }
    // Every assignment suspends or resumes dock edits; false also tells the host.
    void setQuitting(bool quitting) { m_quit->setQuitting(quitting); }
    // Answers the pending leave-page question and hides it.
    void confirmLeavingPage(bool leave);
    bool hasUnloadDecision() const { return m_unloadQuestion.waiting(); }

    // Frames with a resident page whose thumbnail may be taken, and their page ids.
    ResidentPages& residentPages() { return m_residentPages; }
    const ResidentPages& residentPages() const { return m_residentPages; }
    // The frame the user last chose to work in, which typed addresses and commands go to.
    const std::optional<FrameTarget>& explicitFrame() const { return m_explicitFrame; }
    void setExplicitFrame(std::optional<FrameTarget> frame) { m_explicitFrame = std::move(frame); }

    // Asked after the selection changes; copies the bridge's selected frame.
    void refreshSelection();

    // Every browser event of the window arrives here.
    void received(const native::BrowserEvent& event);
    // Outside plenix mode: the page states of the frames and the selected frame's target.
    const std::unordered_map<FrameTarget, BrowserState>& pageStates() const { return m_pageStates.states(); }
    const FrameTarget& targetKey() const { return m_pageStates.selected(); }
    bool receivedInitialSelection() const { return m_receivedInitialSelection; }

    // Headers.
    HeaderLayout headers;
    PresentationPreferences presentationPreferences;
    void setContext(std::shared_ptr<FramePresentation> context);
    // The mounted frame of one anchor, or none when the frame has no presentation.
    std::optional<MountedFrame> mountedFrame(const native::BrowserFrameAnchor& anchor);
    static constexpr std::size_t captionReleaseThreshold = 64;

    // Frame commands: the navigation actions' raw values, and the release.
    static constexpr std::uint32_t commandBack = static_cast<std::uint32_t>(WebNavigationAction::back);
    static constexpr std::uint32_t commandForward = static_cast<std::uint32_t>(WebNavigationAction::forward);
    static constexpr std::uint32_t commandReload = static_cast<std::uint32_t>(WebNavigationAction::reload);
    static constexpr std::uint32_t commandStop = static_cast<std::uint32_t>(WebNavigationAction::stop);
    static constexpr std::uint32_t commandRelease = 5;
    void command(std::uint32_t code, FramePresentation& frame, bool preservingFocus);
    // The reload menu command: the reveal is dropped and the frame reloads keeping the focus.
    void reloadFromMenu(const FrameTarget& target);
    // A typed address for the target frame (the selected one when none): true when a load was sent.
    bool navigate(const std::string& text, const std::optional<FrameTarget>& target = std::nullopt);
    static constexpr std::string_view addressNotice = "Enter an HTTP or HTTPS address, or a hostname.";
    std::optional<std::string> copyAddress(const FrameTarget& target) const;
    std::optional<FrameTarget> copyURLShortcutTarget() const;
    struct Location {
        library::PlenixIdentity plenix;
        library::FrameIdentity frame;
        std::string address;
    };
    // The command bar's target for editing the frame's address in place.
    std::optional<Location> location(const FrameTarget& target);
    void renameFrame(const std::string& name, const FrameTarget& target);
    void resizeFrame(double width, double height, const FrameTarget& target);
    std::shared_ptr<FramePresentation> browsingFrame() const;
    struct ReleaseTarget {
        FrameTarget target;
        std::uint64_t page = 0;
        std::uint64_t generation = 0;
    };
    void requestRelease(const FramePresentation& frame);
    void releasePage();
    const std::optional<ReleaseTarget>& releaseTarget() const { return m_releaseTarget; }
    std::shared_ptr<FramePresentation> recoverableFrame() const;
    void retry(FramePresentation& frame);
    void focusAddress();
    void explicitTarget(const FramePresentation& frame);

    // Links opened from pages.
    std::optional<AcceptedLink> acceptLink(std::uint64_t request, std::optional<std::uint64_t> opener,
        const native::PlenixEmbeddedPage* page, bool foreground);
    bool adoptLink(std::unique_ptr<native::PlenixEmbeddedPage> page, std::uint64_t opener, const AcceptedLink& link);
    bool mayReveal(std::optional<std::uint64_t> request, std::uint64_t opener) const;
    void cancelLinkReveal();
    void switchToOpenedTab(const library::FrameIdentity& tab, bool reducedMotion,
        const std::optional<library::FrameConnector>& edge);
    // Go to Source: back to the frame the tab was opened from, or the offer to reopen it.
    void goToSource(const TabSource& source, bool recovering);
    using LinkReveal = LinkReveals::LinkReveal;
    const std::optional<LinkReveal>& linkReveal() const { return m_links->pending(); }
    static constexpr std::string_view linkRefusedNotice = LinkReveals::linkRefusedNotice;
    static constexpr std::string_view switchFailedNotice = LinkReveals::switchFailedNotice;
    static constexpr std::string_view sourceUnavailableNotice = LinkReveals::sourceUnavailableNotice;
    // The system's reduce-motion setting, asked when a reveal animates.
    void setSystemReducesMotion(std::function<bool()> reduces) { m_systemReducesMotion = std::move(reduces); }

    // The activity recorded when the window begins to close its pages.
    static constexpr std::uint32_t quitActivity = QuitFlow::quitActivity;
    static constexpr std::string_view summaryFile = "library-summary.json";

private:
    explicit BrowserModel(BrowserModelOptions options);
    bool construct(WindowParts& parts);
    void post(std::function<void()> task);
    // Standalone development host; false when the runtime could not start.
    bool startStandaloneRuntime(WindowParts& parts, bool libraryRootProfile);
    void makeComponents();
    void openLibrary(WindowParts& parts);
    void bindArtwork();
    void installCallbacks();
    void installDockCallbacks();
    void installUnloadCallbacks();
    void installSessionHooks();
    std::uint64_t newContextFrame(std::uint64_t plenix, std::uint64_t opener, std::uint64_t order);
    void refreshDockArtwork();
    void focusFrameChanged(std::uint64_t plenix, std::uint64_t frame);
    void headerPointerChanged(std::uint64_t plenix, std::uint64_t frame);
    void updateHeaders(const std::vector<native::BrowserFrameAnchor>& anchors);
    void receiveManual(const native::BrowserEvent& event);
    // The plenix-mode handlers of one event kind each.
    void pageCreated(const native::BrowserEvent& event);
    void pageEnded(const native::BrowserEvent& event);
    void frameSelected(const FrameTarget& target);
    void captionChanged(const native::BrowserEvent& event);
    void frameRemoved(const FrameTarget& target);
    void contextMenuOpened(const native::BrowserEvent& event);
    std::optional<library::FrameRecord> savedRecord(const FrameTarget& target) const;
    void leaveFocusOf(const FrameTarget& target);
    void receiveSinglePage(const native::BrowserEvent& event);
    void passOn(const native::BrowserEvent& event);
    void refreshBookmarkArtwork(const FrameTarget& target);
    void writeStatus(const std::string& value);
    bool reducesMotion() const;
    std::optional<FrameTarget> focusTarget() const;
    friend struct AcceptedLink;
    class ComponentLink;

    BrowserModelOptions m_options;
    WindowSwitches m_switches;
    std::optional<std::filesystem::path> m_standaloneProfile;

    std::unique_ptr<WindowRuntime> m_runtime;
    std::unique_ptr<WindowBridge> m_bridge;
    const std::shared_ptr<frames::zoom::PlenixZoomPresentation> m_zoom =
        std::make_shared<frames::zoom::PlenixZoomPresentation>();
    std::unique_ptr<WindowBookmarksDock> m_bookmarks;
    std::unique_ptr<WindowFeedback> m_feedback;
    std::unique_ptr<WindowArtwork> m_artwork;
    std::shared_ptr<WindowLibrarySession> m_library;
    std::shared_ptr<platform::UndoManager> m_undoManager;

    FrameTable m_frameTable;
    std::unique_ptr<ComponentLink> m_link;
    std::unique_ptr<QuitFlow> m_quit;
    std::unique_ptr<LinkReveals> m_links;
    SinglePageStates m_pageStates;
    ResidentPages m_residentPages;
    std::optional<FrameTarget> m_explicitFrame;
    std::optional<FrameMenuInput> m_frameMenuInput;
    bool m_handTool = false;
    UnloadQuestion m_unloadQuestion;
    std::function<std::optional<std::string>(const std::string&)> m_normalizedAddress;
    bool m_receivedInitialSelection = false;
    std::optional<ReleaseTarget> m_releaseTarget;
    std::function<bool()> m_systemReducesMotion;
};

} // namespace plenix::window
