#pragma once

// The observable model of one browser window, regular or private: it owns the window's native
// runtime and bridge, its library session when it has one, the per-frame presentations and
// the quit flow, and answers the window's views. Main thread only.

#include "app/library/session/Observation.h"
#include "app/window/FramePresentation.h"
#include "app/window/PageState.h"
#include "app/window/WindowServices.h"
#include "platform/Executor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace plenix::window {

using library::Observable;

// What the window's creator hands in.
struct BrowserModelOptions {
    // Makes the bridge's embedded pages; none selects the standalone development host.
    native::PlenixEmbeddedPageFactory* embeddedPages = nullptr;
    // Set for a private window: the bridge whose page budget the private windows share.
    WindowBridge* privateBudget = nullptr;
    library::RegularWindowLibrary* regularLibrary = nullptr;
    // A bridge whose page budget this regular window joins.
    WindowBridge* sharedBudget = nullptr;
    std::function<void()> quitCancelled;
    // Asynchronous: answers through its reply whether the window may quit.
    std::function<void(std::function<void(bool)> reply)> approveQuit;
    std::function<void()> embeddedPagesClosed;
    std::function<void()> finishEmbeddedSession;

    // The process environment; the real one when none.
    EnvironmentLookup environment;
    // Where the model's own tasks run; the main queue when none.
    platform::Executor* mainQueue = nullptr;
};

// The plenix view's zoom report, as the zoom controls read it.
struct PlenixZoomReport {
    double scale = 1.0;
    bool hasContent = false;
    bool hasSelection = false;
    bool singleSelection = false;
    friend bool operator==(const PlenixZoomReport&, const PlenixZoomReport&) = default;
};

class BrowserModel : public std::enable_shared_from_this<BrowserModel> {
public:
    enum class UnloadConfirmationHost { window, plenixDeletion };

    // Builds the window's runtime, bridge and session through `parts`, in that order, and wires
    // them to the model.
    static std::shared_ptr<BrowserModel> create(BrowserModelOptions options, WindowParts& parts);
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
    Observable<PlenixZoomReport> plenixZoom;

    bool isPrivate() const { return m_isPrivate; }
    bool isTestMode() const { return m_isTestMode; }
    bool testReducesMotion() const { return m_testReducesMotion; }
    const std::optional<double>& testPlenixSwipeFraction() const { return m_testPlenixSwipeFraction; }
    bool recordsSession() const { return m_recordsSession; }
    library::FrameNavigationFixtureSet frameNavigationFixtures() const { return m_frameNavigationFixtures; }
    BookmarkFixtureSet bookmarkFixtures() const { return m_bookmarkFixtures; }
    // The profile folder the standalone runtime was started on.
    const std::optional<std::filesystem::path>& standaloneProfile() const { return m_standaloneProfile; }

    WindowBridge& bridge() const { return *m_bridge; }
    WindowRuntime& runtime() const { return *m_runtime; }
    WindowBookmarksDock& bookmarks() const { return *m_bookmarks; }
    WindowFeedback& windowFeedback() const { return *m_feedback; }
    WindowArtwork& artwork() const { return *m_artwork; }
    // Set once at construction; none for a window without a library session.
    const std::shared_ptr<WindowLibrarySession>& library() const { return m_library; }

    // Per-frame presentations, created on first use; none for a frame the bridge does not know.
    std::shared_ptr<FramePresentation> presentation(const FrameTarget& target);
    const std::unordered_map<FrameTarget, std::shared_ptr<FramePresentation>>& frames() const { return m_frames; }
    // Removes one presentation (a frame left the plenix or its scene was evicted).
    void removePresentation(const FrameTarget& target);
    // Observers of one key of `frames`.
    [[nodiscard]] library::ObservationToken observeFrame(const FrameTarget& target, std::function<void()> changed);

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
    bool quitting() const { return m_quitting.peek(); }
    const Observable<bool>& quittingState() const { return m_quitting; }
    // Every assignment suspends or resumes dock edits; false also tells the host.
    void setQuitting(bool quitting);
    // Answers the pending leave-page question and hides it.
    void confirmLeavingPage(bool leave);
    bool hasUnloadDecision() const { return static_cast<bool>(m_unloadDecision); }

    // Frames with a resident page whose thumbnail may be taken, and their page ids.
    std::map<FrameTarget, std::uint64_t> residentThumbnailTargets;
    std::optional<FrameTarget> explicitFrame;

    // Asked after the selection changes; copies the bridge's selected frame.
    void refreshSelection();

    // Every browser event of the window arrives here.
    void received(const native::BrowserEvent& event);

    // The activity recorded when the window begins to close its pages.
    static constexpr std::uint32_t quitActivity = 110;
    static constexpr std::string_view summaryFile = "library-summary.json";

private:
    explicit BrowserModel(BrowserModelOptions options);
    void construct(WindowParts& parts);
    std::optional<std::string> environmentValue(std::string_view name) const;
    void post(std::function<void()> task);
    // Standalone development host; false when the runtime could not start.
    bool startStandaloneRuntime(WindowParts& parts, bool libraryRootProfile);
    void installCallbacks();
    void installSessionHooks();
    std::uint64_t newContextFrame(std::uint64_t plenix, std::uint64_t opener, std::uint64_t order);
    void refreshDockArtwork();
    void touchFrame(const FrameTarget& target);
    void focusFrameChanged(std::uint64_t plenix, std::uint64_t frame);
    void headerPointerChanged(std::uint64_t plenix, std::uint64_t frame);
    void updateHeaders(const std::vector<native::BrowserFrameAnchor>& anchors);

    // Quit flow, one step per member; each step re-finds the model through a weak handle.
    void runQuit();
    void saveForQuit();
    void finishArtworkForQuit();
    void closePagesForQuit();
    void finishAfterClose();
    void cancelQuit();

    BrowserModelOptions m_options;
    bool m_isPrivate = false;
    bool m_isTestMode = false;
    bool m_testReducesMotion = false;
    std::optional<double> m_testPlenixSwipeFraction;
    bool m_recordsSession = false;
    library::FrameNavigationFixtureSet m_frameNavigationFixtures = library::FrameNavigationFixtureSet::empty;
    BookmarkFixtureSet m_bookmarkFixtures = BookmarkFixtureSet::empty;
    std::optional<std::filesystem::path> m_standaloneProfile;

    std::unique_ptr<WindowRuntime> m_runtime;
    std::unique_ptr<WindowBridge> m_bridge;
    std::unique_ptr<WindowBookmarksDock> m_bookmarks;
    std::unique_ptr<WindowFeedback> m_feedback;
    std::unique_ptr<WindowArtwork> m_artwork;
    std::shared_ptr<WindowLibrarySession> m_library;

    std::unordered_map<FrameTarget, std::shared_ptr<FramePresentation>> m_frames;
    std::unordered_map<FrameTarget, std::unique_ptr<Observable<std::uint64_t>>> m_frameRevisions;
    std::optional<FrameMenuInput> m_frameMenuInput;
    bool m_handTool = false;
    Observable<bool> m_quitting;
    std::function<void(bool)> m_unloadDecision;
};

// Test fixture sets named by the environment in test mode; the empty sets otherwise.
library::FrameNavigationFixtureSet tabFixtures(const EnvironmentLookup& environment);
BookmarkFixtureSet bookmarkFixtures(const EnvironmentLookup& environment);

} // namespace plenix::window
