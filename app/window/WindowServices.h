#pragma once

// What the window model asks of the objects around it: its native runtime and bridge, its
// library session, its bookmarks dock, its feedback island and the artwork queues. The model
// speaks to each through these small interfaces, so that the native layer's real objects
// stand behind them in a window and fakes in tests; a member whose native side is not built
// yet answers its plain refusal in the real adapter (see NativeWindowParts).

#include "app/bookmarks/BookmarkEntries.h"
#include "app/bookmarks/SavedFrameArtwork.h"
#include "app/library/changes/FrameConnector.h"
#include "app/library/navigation/FrameNavigationState.h"
#include "app/library/observation/Observation.h"
#include "app/library/records/Date.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Identity.h"
#include "app/library/session/BranchTidy.h"
#include "app/library/session/FrameTabEntry.h"
#include "app/library/session/SavedFaviconCache.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/library/store/LibraryStore.h"
#include "app/window/WindowCommands.h"
#include "native/bridge/BridgeRecords.h"

#include <QImage>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::bookmarks {
class BookmarkAdditionPresentation;
struct BookmarkAddition;
} // namespace plenix::bookmarks

namespace plenix::native {
class BrowserBridge;
class PlenixEmbeddedPage;
class PlenixEmbeddedPageFactory;
} // namespace plenix::native

namespace plenix::library {
class RegularWindowLibrary;
}

namespace plenix::window {

using library::FrameTarget;
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The window's native runtime object.
class WindowRuntime {
public:
    virtual ~WindowRuntime() = default;
    // Standalone development host only: starts the engine on a profile folder. Lifetime 0 marks
    // the folder disposable, 1 keeps it, 2 selects the temporary website-session runtime.
    virtual std::expected<void, std::string> startWithProfilePath(const std::filesystem::path& path, int lifetime) = 0;
    virtual void startRecordingAtPath(const std::string& directory, std::map<std::string, std::string> identities) = 0;
    virtual void recordKind(std::uint32_t kind, std::uint64_t generation,
        const library::ArtifactIdentity& artifact) = 0;
    virtual void recordPageEvent(const native::BrowserEvent& event) = 0;
    // Writes the recording, then calls `completion` on the main thread; at once without one.
    virtual void finishRecording(std::function<void()> completion) = 0;
    // Ends the standalone application.
    virtual void finishTermination() = 0;
    virtual void setQuitRequested(std::function<void()> requested) = 0;
};

// Where a link's new frame was placed: 0 when refused, with the flag that no clear space was found.
struct PlacedLink {
    std::uint64_t frame = 0;
    bool noClearSpace = false;
};

// The state of the window around the bridge's host view, read when a reveal or a keyboard
// hand-back is considered.
struct HostWindowState {
    bool hasWindow = false;
    bool isKey = false;
    bool hasSheet = false;
    bool applicationModal = false;
    bool hasFirstResponder = false;
    bool textViewFirstResponder = false;
    bool textViewMarkedText = false;
};

// The window's native page bridge.
class WindowBridge {
public:
    virtual ~WindowBridge() = default;

    // The real bridge behind this one, when there is one (a page budget is shared through it).
    virtual native::BrowserBridge* nativeBridge() const { return nullptr; }

    virtual bool manualFrames() const = 0;
    virtual bool lifecycleDemo() const = 0;

    virtual void setEmbeddedPages(native::PlenixEmbeddedPageFactory* factory) = 0;
    virtual void setDelegate(std::function<void(const native::BrowserEvent&)> received) = 0;
    virtual void setMemoryPressureChanged(std::function<void(bool underPressure)> changed) = 0;
    virtual void setPreviewReadAvailable(std::function<void()> available) = 0;
    virtual void setFocusFrameChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> changed) = 0;
    virtual void setHeaderPointerChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> changed) = 0;
    virtual void setPlenixZoomChanged(std::function<void(double, bool, bool, bool)> changed) = 0;
    virtual void setAnchorsChanged(std::function<void(const std::vector<native::BrowserFrameAnchor>&)> changed) = 0;
    virtual void setActivity(std::function<void(std::uint32_t kind)> activity) = 0;
    virtual void setConfirmUnload(std::function<void(std::function<void(bool)> reply)> confirm) = 0;
    virtual void setCancelUnload(std::function<void()> cancel) = 0;
    virtual void setNewContextFrame(
        std::function<std::uint64_t(std::uint64_t plenix, std::uint64_t opener, std::uint64_t order)> make) = 0;
    virtual void setRelatedFrameAdmitted(
        std::function<bool(std::uint64_t plenix, std::uint64_t frame, bool foreground)> admitted) = 0;
    virtual void setVisibleContentChanged(
        std::function<void(std::uint64_t plenix, const std::vector<std::uint64_t>&)> changed) = 0;

    virtual native::BrowserFrameInfo frameInfo(std::uint64_t frame, std::uint64_t plenix) const = 0;
    virtual native::BrowserFrameInfo selectedFrame() const = 0;
    virtual bool keepsRunning() const = 0;
    virtual PlacedLink placeLink(std::uint64_t opener, std::uint64_t plenix, double inset, std::uint64_t order) = 0;
    virtual bool connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix,
        std::uint64_t order) = 0;
    virtual void removeFrame(std::uint64_t frame, std::uint64_t plenix) = 0;

    virtual bool enterFocusFrame(std::uint64_t frame, std::uint64_t plenix, double headerHeight) = 0;
    virtual bool switchFocusFrame(std::uint64_t frame, std::uint64_t plenix) = 0;
    virtual void returnToPlenixFittingSwitchedTab(bool fit) = 0;
    virtual std::uint64_t keyboardPage() const = 0;
    virtual std::uint64_t documentGenerationForPage(std::uint64_t page) const = 0;
    virtual bool pageInputFocused() const = 0;
    virtual void restoreKeyboardPage(std::uint64_t page, std::uint64_t generation) = 0;
    virtual void setHandTool(bool on) = 0;
    virtual HostWindowState hostWindow() const = 0;
    // A page is composing text.
    virtual bool pageHasMarkedText() const = 0;
    virtual std::uint64_t plenixSelectedFrame() const = 0;
    // The frame whose address the location commands edit on the plenix; 0 for none.
    virtual std::uint64_t locationFrameForPlenix(std::uint64_t plenix) const = 0;
    // Told (plenix, frame) whenever the location frame changes; frame 0 for none. None clears it.
    virtual void setLocationTargetChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> changed) = 0;

    // A scene command of the plenix view (the zoom commands among them).
    virtual void plenixCommand(std::uint32_t code, bool reducedMotion) = 0;
    // Frame commands and navigation.
    virtual void frameCommand(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame, std::uint64_t page,
        std::uint64_t generation, bool preservingFocus) = 0;
    virtual void navigate(const std::string& address, std::uint64_t plenix, std::uint64_t frame) = 0;
    // Outside plenix mode: the single page.
    virtual void navigate(const std::string& address) = 0;
    virtual void releasePage() = 0;
    virtual void renameFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& name) = 0;
    virtual void resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height) = 0;
    virtual void selectFrame(std::uint64_t frame, std::uint64_t plenix) = 0;
    virtual void activateFrame(std::uint64_t frame, std::uint64_t plenix) = 0;
    virtual void focusPlenix() = 0;
    virtual void cancelPendingReveal() = 0;

    // Headers.
    virtual void clearCaption(std::uint64_t plenix, std::uint64_t frame) = 0;
    virtual void recordMountedHeaders(std::uint32_t count, bool contextual) = 0;
    // Animates the focused frame's header back onto the plenix; false when no animation runs.
    virtual bool observeFocusReturn(std::function<void()> departure, std::function<void()> landing) = 0;

    // Links opened from pages.
    virtual std::optional<native::BrowserFrameInfo> frameForEmbeddedPage(const native::PlenixEmbeddedPage& page,
        std::uint64_t pageID) const = 0;
    virtual void releaseLink(std::uint64_t order, std::uint64_t plenix) = 0;
    virtual std::uint64_t residentPageForFrame(std::uint64_t frame, std::uint64_t plenix) const = 0;
    // Calls `reveal` once, before it returns, with the new frame.
    virtual bool adoptEmbeddedPage(std::unique_ptr<native::PlenixEmbeddedPage> page, std::uint64_t opener,
        std::uint64_t order, const std::function<bool(std::uint64_t plenix, std::uint64_t frame)>& reveal) = 0;
    virtual bool commitVisitedFrame(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion,
        bool deferOverviewReveal) = 0;

    // Previews. An accepted read answers exactly once, on the main thread, with a null image
    // for none; a refused one never answers.
    virtual bool readWebpagePreview(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, const std::string& /*address*/,
        std::function<void(QImage)> /*completion*/)
    {
        return false;
    }
    virtual bool readFramePreview(std::uint64_t /*frame*/, std::uint64_t /*plenix*/,
        std::function<void(QImage)> /*completion*/)
    {
        return false;
    }
    virtual std::optional<std::string> artworkAddressForFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const
    {
        return std::nullopt;
    }

    // Quit: stops tidy requests of branches, then closes every page one after another and shuts
    // the plenix view down; `completion` hears false when a page stayed.
    virtual void retireTidyRequests() = 0;
    virtual void closeWithCompletion(std::function<void(bool closed)> completion) = 0;
};

// The frame a tab was opened from, through its branch edge.
using library::TabSource;

// A bookmark cover's key: the bookmark and the address its cover stands for.
struct BookmarkCoverKey {
    library::Uuid bookmark;
    std::string address;
    friend bool operator==(const BookmarkCoverKey&, const BookmarkCoverKey&) = default;
};

// The window's library session, as the window model uses it.
class WindowFeedback;

class WindowLibrarySession {
public:
    virtual ~WindowLibrarySession() = default;

    // What the window's commands read of the session.
    virtual LibraryCommandState commandState() const = 0;
    virtual BranchState branchState(const FrameTarget& selection) const = 0;
    // Tidies the root's branch: notices go to the feedback, the step to the undo manager. A
    // session without branches does nothing.
    virtual void tidyBranch(const library::FrameIdentity& /*root*/,
        const std::shared_ptr<platform::UndoManager>& /*undo*/, WindowFeedback& /*feedback*/)
    {
    }
    virtual void setKeepsBranchTidy(bool /*keeps*/, const FrameTarget& /*target*/) { }
    // The window's undo manager, which the branches opened into a kept-tidy root register with.
    virtual void setUndoManager(const std::shared_ptr<platform::UndoManager>& /*undo*/) { }

    virtual void open() = 0;
    virtual void setSwitched(std::function<void(std::uint64_t plenix)> switched) = 0;
    virtual void setEvicted(std::function<void(std::uint64_t plenix)> evicted) = 0;
    virtual void setRecordChanged(std::function<void(const FrameTarget&, const library::FrameRecord&)> changed) = 0;

    virtual std::optional<library::FrameRecord> record(const FrameTarget& target) const = 0;
    virtual std::optional<library::PlenixIdentity> selectedPlenix() const = 0;
    // The serial number that owns the session's tab sources.
    virtual std::uint64_t serial() const = 0;
    virtual std::optional<FrameTarget> activeTarget(const library::FrameIdentity& frame,
        const library::PlenixIdentity& plenix) const = 0;

    virtual void cancelPendingBookmark() = 0;
    virtual bool suspendsBranchEdits() const = 0;
    virtual void setSuspendsBranchEdits(bool suspends) = 0;
    virtual void cancelTabActivation() = 0;
    // Whether a pending tab activation took the window's input event.
    virtual bool routePendingTabInput(const library::TabInput&) { return false; }
    // Writes everything pending; false when something stays unsaved.
    virtual void flush(std::function<void(bool saved)> completion) = 0;
    // The flush of a window about to close: none once everything is written, else what the
    // user would lose by closing now.
    virtual void flushBeforeClosing(std::function<void(std::optional<library::LibraryFailure> unsaved)> completion)
    {
        flush([completion = std::move(completion)](bool saved) {
            completion(saved ? std::nullopt
                             : std::optional<library::LibraryFailure>(
                                 library::LibraryFailure(library::LibraryRefusal::unsavedChanges,
                                     "Some changes could not be saved.")));
        });
    }
    // Before the window closes: media, previews and imports end.
    virtual void finishContent(std::function<void()> completion) = 0;
    virtual void writeDiagnostics(const std::filesystem::path& file, std::function<void()> completion) = 0;
    // Starts the cover writer and hears once it (or the one already running) has ended.
    virtual void finishBookmarkCovers(std::function<void()> completion) = 0;

    virtual void queueBookmarkCover(const QImage& image, const BookmarkCoverKey& key) = 0;
    virtual void discardPendingBookmarkCovers() = 0;
    // The stored cover of a dock bookmark, or a null image; `cancelled` is asked again when it
    // answers.
    virtual void storedBookmarkCover(const BookmarkCoverKey& /*key*/, std::function<bool()> /*cancelled*/,
        std::function<void(QImage)> reply)
    {
        reply(QImage());
    }
    // The artwork kept when the frame was archived, the oldest for that artifact (any when none).
    virtual std::shared_ptr<bookmarks::SavedFrameArtwork> artworkForArchive(const library::FrameIdentity& /*frame*/,
        const std::optional<library::ArtifactIdentity>& /*artifact*/) const
    {
        return nullptr;
    }
    // Where the frame stands now; none for a frame the session does not know.
    virtual std::optional<FrameTarget> target(const library::FrameIdentity& /*frame*/) const { return std::nullopt; }
    // Tab thumbnails: stored once the frame's record is written, and read back by exact key.
    virtual void saveThumbnail(std::vector<std::uint8_t> /*bytes*/, const library::TabThumbnailKey& /*key*/,
        std::function<void()> done)
    {
        done();
    }
    virtual void storedThumbnail(const library::TabThumbnailKey& /*key*/, std::function<void(QImage)> done)
    {
        done(QImage());
    }
    virtual void retryVisibleThumbnails() = 0;
    // A frame for a page's new browsing context beside its opener; its frame id, or none.
    virtual std::optional<std::uint64_t> createRelatedFrame(const FrameTarget& from, std::uint64_t order) = 0;
    virtual bool admittedLink(const FrameTarget& target, bool foreground) = 0;
    virtual void visibleContent(std::uint64_t plenix, const std::vector<std::uint64_t>& frames) = 0;

    // Page events, persisted by the session.
    virtual void receive(const native::BrowserEvent& event) = 0;

    // Frame navigation: saved history, media reloads and remote acquisitions.
    virtual bool traverseHistory(int offset, const FrameTarget& target, bool preservingFocus) = 0;
    virtual void reloadImage(const FrameTarget& target) = 0;
    virtual std::optional<library::HistoryIdentity> currentHistoryEntry(const FrameTarget& target) const = 0;
    virtual void navigate(const std::string& address, const FrameTarget& target) = 0;
    virtual void setReloadEntry(const FrameTarget& target, const std::optional<library::HistoryIdentity>& entry) = 0;
    virtual bool acquiring(const FrameTarget& target) const = 0;
    virtual void cancelAcquisition(const FrameTarget& target) = 0;
    // The frame's navigation state, made on first use; the frame's presentation holds it too.
    virtual std::shared_ptr<library::FrameNavigationState> navigationState(const FrameTarget& target) = 0;
    // The window's saved favicons; none where nothing is saved.
    virtual std::shared_ptr<library::SavedFaviconCache> savedFavicons() { return nullptr; }
    // The record whose address may be edited at the target: web pages and image frames.
    virtual std::optional<library::FrameRecord> editableLocation(const FrameTarget& target) const = 0;

    // Media focus and interaction.
    virtual std::optional<FrameTarget> activeMedia() const = 0;
    virtual void setActiveMedia(const std::optional<FrameTarget>& target) = 0;
    virtual void userInteracted(const std::optional<FrameTarget>& target) = 0;
    virtual void noteInteraction() = 0;

    // Links: a slot beside the source frame (its opening order), or none when refused.
    virtual std::optional<std::uint64_t> reserveLink(const FrameTarget& source) = 0;
    virtual void clearDeferredLinkReveal() = 0;
    virtual std::optional<std::int64_t> openingOrder(const library::FrameIdentity& frame) const = 0;
    // The branch edge a tab was opened through.
    virtual std::optional<library::FrameConnector> sourceEdge(const library::FrameIdentity& child) const = 0;
    virtual std::optional<TabSource> tabSource(const library::FrameIdentity& child) const = 0;
    // Restores the archived source tab when editing allows.
    virtual bool reopenSource(const TabSource& source) = 0;
    // The command bar's reopening of an archived frame; `done` gets the failure to show, or none.
    virtual void reopenArchived(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix,
        const commandbar::CommandBarTarget& from, bool reducedMotion,
        std::function<void(std::optional<std::string>)> done) = 0;
    // Shows the tab; `valid` is asked first and `restore` runs when the activation is undone.
    virtual bool activateOpenedTab(const library::FrameIdentity& tab, const library::PlenixIdentity& plenix,
        bool reducedMotion, std::function<bool()> valid, std::function<void()> restore) = 0;
};

// One bookmark of the dock with the state of its page artwork.
struct DockBookmark {
    library::BookmarkFixture fixture;
    // The frame the bookmark's page artwork was saved from.
    std::optional<library::FrameIdentity> artworkSource;
    bool hasArtwork = false;
    bool hasCover = false;
    // The cover image the fixture brings with it (sample bookmarks).
    QImage fixtureCover;
};

// The window's bookmarks dock model.
class WindowBookmarksDock {
public:
    virtual ~WindowBookmarksDock() = default;
    virtual bool editsSuspended() const = 0;
    virtual void setEditsSuspended(bool suspended) = 0;
    virtual void setArtworkPressure(bool underPressure) = 0;
    virtual std::vector<DockBookmark> entries() const = 0;
    // The property whose changes are the entries' changes, for a window that follows their
    // count; none for a dock that tells no one.
    virtual const library::ObservableBase* observedEntries() const { return nullptr; }
    virtual void setDidCapture(std::function<void(const BookmarkCoverKey&, const QImage&)> captured) = 0;
    virtual void setDidAdmit(std::function<void(const DockBookmark&)> admitted) = 0;
    // Waits, entry by entry in dock order, for each artwork's cover read under way.
    virtual void finishCoverReads(std::function<void()> completion) = 0;
    // The entry with exactly that id text and address, with its page artwork.
    virtual std::optional<bookmarks::BookmarkFixture> entry(const std::string& /*id*/,
        const std::string& /*address*/) const
    {
        return std::nullopt;
    }
    // Reads the entry's cover through `reader` unless the dock is under pressure or the entry's
    // artwork no longer takes `fresh`; it lands only while `isCurrent` holds.
    virtual void readCover(const bookmarks::BookmarkFixture& /*bookmark*/,
        const bookmarks::SavedFrameArtwork::Origin& /*fresh*/, std::function<bool()> /*isCurrent*/,
        std::function<bool(std::function<void(bookmarks::ArtworkImage)>)> /*reader*/)
    {
    }

    // The outcome of bookmarking a tab, with the sentence the window shows for it.
    struct Addition {
        enum class Result { added, duplicate, full, unavailable } result = Result::unavailable;
        std::string message;
        // The outcome with the bookmark it added or found, for the window's feedback.
        std::shared_ptr<const bookmarks::BookmarkAddition> outcome;
    };
    // Adds the tab as the last bookmark under `identity`, with the page artwork made for it.
    virtual Addition add(const library::FrameNavigationFixture& /*tab*/, const library::Uuid& /*identity*/,
        std::shared_ptr<bookmarks::SavedFrameArtwork> /*artwork*/ = nullptr)
    {
        return {Addition::Result::unavailable, "Only webpages can be bookmarked"};
    }
    // Withdraws every bookmark removal's undo.
    virtual void stopUndo() { }
    // The dock as the window's library session reads and fills it; none for a dock without one.
    virtual library::BookmarksDockModel* libraryModel() { return nullptr; }
};

// The window's feedback island.
class WindowFeedback {
public:
    virtual ~WindowFeedback() = default;
    virtual void inputNotice(const std::string& text, const library::Uuid& id) = 0;
    virtual void presentLinkNotice(const std::string& text, const library::Uuid& id) = 0;
    virtual void presentOpenedTab(const library::FrameIdentity& frame, std::optional<std::int64_t> order) = 0;
    virtual void dismissOpenedTab(const library::FrameIdentity& frame) = 0;
    // Offers to reopen a tab's archived source.
    virtual void presentArchivedSource(const TabSource& source, const library::Uuid& id) = 0;
    // A page's address went to the clipboard; a window without an island shows nothing.
    virtual void copiedURL(const library::Uuid& id) { (void)id; }
    // A tidy was kept from its branch by `frame`, as the bridge's branch epoch `epoch` saw it.
    virtual void branchBlocked(const library::Uuid& id, const library::FrameIdentity& /*frame*/,
        const std::string& name, std::uint64_t /*epoch*/)
    {
        inputNotice(name + std::string(library::branchText::blocks), id);
    }
    virtual void branchTidied(const library::Uuid& id) { inputNotice("Branch tidied", id); }
    // Makes the undo offer of a user tidy: `registration` runs once, inside the offer's group.
    // A window without an island registers plainly and offers nothing.
    virtual std::shared_ptr<library::BranchUndoOffer>
    makeBranchOffer(const std::shared_ptr<platform::UndoManager>& /*undo*/, const std::function<void()>& registration)
    {
        registration();
        return nullptr;
    }
    // The window's context changed: notices about its tabs and branches go.
    virtual void dismissTabFeedback() { }
    // Escape was pressed with nothing else claiming it; true when an input notice went.
    virtual bool dismissInputNotice() { return false; }
    // The model the island draws; none for a window without one.
    virtual bookmarks::BookmarkAdditionPresentation* presentation() { return nullptr; }
};

class FramePresentation;

// What the window's artwork reads of its window, handed over once the model has its parts.
struct ArtworkWindow {
    // The window's library session now; it may change or go.
    std::function<WindowLibrarySession*()> library;
    // The frame's live presentation, when the window holds one (never made here).
    std::function<FramePresentation*(const FrameTarget&)> frame;
    WindowBridge* bridge = nullptr;
    WindowBookmarksDock* dock = nullptr;
    bool isPrivate = false;
};

// The window's artwork work that lives beside the model: the tab thumbnail queue and the
// bookmark artwork refresh.
class WindowArtwork {
public:
    virtual ~WindowArtwork() = default;
    virtual void bind(ArtworkWindow /*window*/) { }
    // A new page artwork for a tab about to become a bookmark; none without a saved frame or
    // address.
    virtual std::shared_ptr<bookmarks::SavedFrameArtwork> bookmarkArtwork(
        const library::FrameNavigationFixture& /*tab*/)
    {
        return nullptr;
    }
    // Whether the frame's live preview can be read now.
    virtual bool previewReady(const library::FrameIdentity& /*frame*/) { return false; }
    // The cover that stands for the frame at that artifact, address and document; a null image
    // for none. Answers once, on the main thread; nothing once `cancelled` holds.
    virtual void cachedCover(const library::FrameIdentity& /*frame*/, const library::ArtifactIdentity& /*artifact*/,
        const std::optional<std::string>& /*address*/,
        const std::optional<commandbar::CommandBarVisit::Document>& /*document*/, std::function<bool()> /*cancelled*/,
        std::function<void(QImage)> done)
    {
        done(QImage());
    }
    virtual void queueThumbnail(const FrameTarget& target) = 0;
    // Hears once the running thumbnail writer has ended; at once when none runs.
    virtual void awaitThumbnailWriter(std::function<void()> completion) = 0;
    virtual void refreshBookmarkArtwork(const library::BookmarkFixture& fixture) = 0;
    // A frame's first page was created: dock artwork saved from the frame binds to it.
    virtual void firstPageCreated(const library::FrameIdentity& frame, std::uint64_t page) = 0;
};

// Which sample bookmarks a dock starts with.
enum class BookmarkFixtureSet { compact, single, empty, overflow };

// What a library session is made from.
struct WindowSessionRequest {
    WindowBridge* bridge = nullptr;
    std::optional<std::filesystem::path> root; // none: in memory
    library::FrameNavigationFixtureSet fixtures = library::FrameNavigationFixtureSet::empty;
    library::RegularWindowLibrary* windows = nullptr;
    // The window's dock, which the session fills from the library and saves; borrowed.
    library::BookmarksDockModel* bookmarks = nullptr;
    bool startsNewPlenix = false;
};

// The maker of a window model's collaborators.
class WindowParts {
public:
    virtual ~WindowParts() = default;
    virtual std::unique_ptr<WindowRuntime> makeRuntime() = 0;
    // None when no bridge can be made.
    virtual std::unique_ptr<WindowBridge> makeBridge(const std::string& initialURL, WindowRuntime& runtime,
        WindowBridge* sharedBudget, bool privatePlenix) = 0;
    virtual std::shared_ptr<WindowLibrarySession> makeSession(const WindowSessionRequest& request) = 0;
    virtual std::unique_ptr<WindowBookmarksDock> makeDock(BookmarkFixtureSet fixtures, std::size_t capacity) = 0;
    virtual std::unique_ptr<WindowFeedback> makeFeedback(bool privateWindow) = 0;
    virtual std::unique_ptr<WindowArtwork> makeArtwork() = 0;
    // The address normaliser of the command bar: none when the text is no address.
    virtual std::function<std::optional<std::string>(const std::string&)> addressNormaliser() const = 0;
    virtual std::optional<std::filesystem::path> libraryRoot() const = 0;
    // The bundle's switch for temporary website sessions.
    virtual bool temporaryWebsiteSessions() const = 0;
    virtual std::filesystem::path temporaryDirectory() const = 0;
};

} // namespace plenix::window
