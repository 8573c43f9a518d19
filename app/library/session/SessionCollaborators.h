#pragma once

// What a window's library session is given: the native numbers of a frame, and the few
// calls it makes of the bridge, the tab model, the bookmarks dock and the command bar.
// The window model hands in the real objects; tests hand in fakes.

#include "app/commandbar/CommandBarActivity.h"
#include "app/commandbar/CommandBarLiveSource.h"
#include "app/commandbar/CommandBarSubmission.h"
#include "app/commandbar/TabSwitcherVisits.h"
#include "app/commandbar/UnreadTabs.h"
#include "app/commandbar/CommandBarValues.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/HistoryEntry.h"
#include "app/library/records/Identity.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/SavedBookmark.h"
#include "app/library/records/SiteIcons.h"
#include "app/library/records/ViewerRestoration.h"
#include "app/library/records/Expected.h"
#include "app/library/media/DecodedImage.h"
#include "app/library/media/MediaPreview.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/records/BookmarkFixture.h"
#include "app/library/session/FrameTabEntry.h"
#include "native/bridge/BridgeRecords.h"
#include "platform/UndoManager.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace plenix::library {

class PlenixLibrarySession;

// One frame of one plenix by the numbers of the plenix view.
struct FrameTarget {
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;

    friend bool operator==(const FrameTarget&, const FrameTarget&) = default;
    friend auto operator<=>(const FrameTarget&, const FrameTarget&) = default;
};

// A link a page asks to open: the page and document it came from, and whether keyboard focus
// goes back to that page when the link does not open in front.
struct WebLinkIntent {
    std::string url;
    std::string referrer;
    std::string mediaURL;
    std::uint64_t page = 0;
    std::uint64_t generation = 0;
    bool returnToPage = false;
    friend bool operator==(const WebLinkIntent&, const WebLinkIntent&) = default;
};

// An input event of the window offered to a pending tab activation: a copy of a key event, or
// the kind of any other.
struct TabInput {
    enum class Kind { keyPress, keyRelease, modifiers, other };
    Kind kind = Kind::other;
    int key = 0;                 // Qt::Key
    std::uint32_t modifiers = 0; // Qt::KeyboardModifiers
    std::string text;            // UTF-8
    bool autoRepeat = false;
    friend bool operator==(const TabInput&, const TabInput&) = default;
};

// The part of the plenix view the chrome covers, in points.
struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// The answer of a tidy plan. Reported by the plenix view: never renumber.
enum class BranchPlanStatus : std::uint32_t { none = 0, solved = 1, stale = 2, blocked = 3, unverified = 4 };

// One frame a tidy moves, in plenix coordinates of its placement's origin.
struct BranchFrameMove {
    std::uint64_t frame = 0;
    double fromX = 0, fromY = 0, toX = 0, toY = 0;
    friend bool operator==(const BranchFrameMove&, const BranchFrameMove&) = default;
};

// status, the planned moves (valid during the call only), the blocking frame (0 for none).
using BranchPlanVisit =
    std::function<void(std::uint32_t status, std::span<const BranchFrameMove> moves, std::uint64_t blocker)>;

// The calls of the window's BrowserBridge that the session core makes.
class LibrarySessionBridge {
public:
    virtual ~LibrarySessionBridge() = default;
    // The frame's current geometry; all zero (frame id 0) when the view has no such frame.
    virtual native::BrowserSavedFrame savedFrame(std::uint64_t frame, std::uint64_t plenix) = 0;
    // Makes the window of the bridge's host view key and orders it front, when it has one.
    virtual void bringWindowForward() = 0;
    // Up to 256 frames of the plenix whose geometry changed, each reported once.
    virtual std::vector<std::uint64_t> changedFrames(std::uint64_t) { return {}; }
    // Whether changed frames of the plenix remain uncollected.
    virtual bool hasFrameChanges(std::uint64_t) { return false; }
    // The plenix's camera when it changed since last asked.
    virtual std::optional<native::BrowserSavedCamera> cameraToSave(std::uint64_t) { return std::nullopt; }
    // Frees the plenix's scene; refused while the view shows it or a live page belongs to it.
    virtual bool discardPlenix(std::uint64_t) { return false; }
    // Makes sure the plenix has a scene; NO when no further scene can be admitted.
    virtual bool ensurePlenix(std::uint64_t) { return true; }
    // Frames created later on the plenix get ids above `count` and stack above `stacking`.
    virtual void reserveFrameIDs(std::uint64_t /*count*/, std::uint64_t /*stacking*/, std::uint64_t /*plenix*/) { }
    // Places a saved frame on its scene at the target's frame id; false when the view cannot.
    virtual bool restoreFrame(const FrameRecord&, std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return true; }
    // Draws a saved connector between two placed frames of one plenix; `order` is its opening order.
    virtual bool connectFrames(std::uint64_t /*origin*/, std::uint64_t /*child*/, std::uint64_t /*plenix*/,
        std::int64_t /*order*/)
    {
        return true;
    }
    virtual void restoreCamera(const native::BrowserSavedCamera&, std::uint64_t /*plenix*/) { }
    // Shows the plenix's scene.
    virtual void switchPlenix(std::uint64_t) { }
    virtual std::int64_t savedFrameCount(std::uint64_t) { return 0; }
    virtual void setMediaNavigationEnabled(bool) { }
    // The frame's description as the view shows it.
    virtual native::BrowserFrameInfo frameInfo(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return {}; }
    // Places a new frame on the shown plenix (kind 0: inside the camera viewport); 0 when refused.
    virtual std::uint64_t createFrame(std::uint32_t /*kind*/, double /*inset*/, bool /*reducedMotion*/) { return 0; }
    virtual void removeFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // Retires the board's tidy requests in flight before frames change.
    virtual void retireTidyRequests() { }
    virtual void selectFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // Makes the frame's page live.
    virtual void activateFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // Automatic preparation of a frame in view: 1 while its page is being prepared, 2 when it
    // can be shown, 3 suppressed, 4 failed, 0 refused or deferred.
    virtual std::int64_t prepareVisibleFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return 0; }
    virtual bool automaticPreparationPending(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return false; }
    virtual void cancelAutomaticPreparation(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    virtual bool hasPreview(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return false; }
    // Takes the keyboard for the board itself, away from any page.
    virtual void focusPlenix() { }
    // The frame holding the window's media focus; 0 for none.
    virtual void setMediaFocusFrame(std::uint64_t /*frame*/) { }
    // Hands the renderer a media frame's picture (RGBA premultiplied, rows of width × 4 bytes).
    virtual bool publishMediaPreview(std::span<const std::uint8_t> /*pixels*/, std::uint32_t /*width*/,
        std::uint32_t /*height*/, std::uint64_t /*frame*/, std::uint64_t /*plenix*/)
    {
        return false;
    }
    // Sizes an image frame to its picture's natural size: the new geometry, or none.
    virtual std::optional<native::BrowserSavedFrame> fitImage(std::uint64_t /*frame*/, std::uint64_t /*plenix*/,
        double /*width*/, double /*height*/)
    {
        return std::nullopt;
    }
    virtual void setContentKind(std::uint32_t /*kind*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/) { }
    virtual void navigate(const std::string& /*address*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/) { }
    // Whether the view makes pages for frames; the standalone development host does not.
    virtual bool hasPageFactory() { return true; }
    virtual void ensureHistoryHost(std::uint64_t /*plenix*/, std::uint64_t /*frame*/, bool /*preservingFocus*/) { }
    virtual void mediaCommand(const std::string& /*command*/, const std::string& /*token*/,
        const std::string& /*value*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/, bool /*preservingFocus*/)
    {
    }
    // The page's current document generation.
    virtual std::uint64_t documentGenerationForPage(std::uint64_t /*page*/) { return 0; }
    // The longer side of the saved thumbnail the view wants for the frame showing the address; 0 for none.
    virtual std::uint32_t thumbnailSize(std::uint64_t /*frame*/, std::uint64_t /*plenix*/,
        const std::string& /*address*/)
    {
        return 0;
    }
    // Hands the view a saved thumbnail (premultiplied BGRA rows); false when it takes none now.
    virtual bool publishSavedThumbnail(std::span<const std::uint8_t> /*pixels*/, std::uint32_t /*width*/,
        std::uint32_t /*height*/, std::uint64_t /*frame*/, std::uint64_t /*plenix*/, const std::string& /*address*/)
    {
        return false;
    }
    virtual void frameCommand(std::uint32_t /*code*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/,
        std::uint64_t /*page*/, std::uint64_t /*generation*/, bool /*preservingFocus*/)
    {
    }
    // Links a page opens beside its frame. Sets a slot beside the opener aside under `order`.
    virtual void reserveLink(std::uint64_t /*order*/, std::uint64_t /*opener*/, std::uint64_t /*plenix*/,
        double /*inset*/)
    {
    }
    // Places the link reserved under `order` (0: none) beside the opener; frame 0 when nothing
    // was placed, with `noSpace` set when there was no clear space.
    struct PlacedLink {
        std::uint64_t frame = 0;
        bool noSpace = false;
    };
    virtual PlacedLink placeLink(std::uint64_t /*opener*/, std::uint64_t /*plenix*/, double /*inset*/,
        std::uint64_t /*order*/)
    {
        return {};
    }
    virtual bool connectOrigin(std::uint64_t /*origin*/, std::uint64_t /*child*/, std::uint64_t /*plenix*/,
        std::uint64_t /*order*/)
    {
        return false;
    }
    // Loads a related frame's page; 0 when admitted, else the refusal's code (1 to 7).
    virtual std::int64_t loadRelatedFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, bool /*foreground*/)
    {
        return 1;
    }
    // The sentence the window shows for a refused link admission; empty outside 1 to 7.
    virtual std::string linkAdmissionMessage(std::int64_t /*reason*/) { return {}; }
    virtual void selectAdmittedFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    virtual void revealSelectedAdmission(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // Gives keyboard focus back to the page while it still shows that document.
    virtual void restoreKeyboardPage(std::uint64_t /*page*/, std::uint64_t /*generation*/) { }
    // Whether the view is in a window that has an undo manager.
    virtual bool hasUndoWindow() { return false; }
    // The frame the view has selected; zeros when none.
    virtual native::BrowserFrameInfo selectedFrame() { return {}; }
    // Sets a landing for a dropped link aside; false while another one lands there.
    virtual bool reserveLanding(const native::BrowserSavedFrame& /*geometry*/, std::uint64_t /*plenix*/,
        double /*inset*/)
    {
        return false;
    }
    // Lets the landing set aside at the frame id go.
    virtual void releaseLanding(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // Whether the renderer has shown the dropped image's picture in its landed frame.
    virtual bool presentedImageDrop(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return false; }
    // No frame fills the window.
    virtual bool inPlenixOverview() { return true; }

    // Visits of a tab: the page bound to a frame (0: none), its background preparation (0 when
    // admitted, else the refusal's code), the retirement of a page prepared for nothing, and
    // its readiness (0 or 1 waiting, 2 ready; `whenPainted` may run later on the main thread).
    virtual std::uint64_t residentPageForFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return 0; }
    virtual std::int64_t prepareFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, const std::string& /*address*/,
        bool /*foreground*/)
    {
        return 1;
    }
    virtual void retirePreparedPage(std::uint64_t /*page*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/) { }
    virtual std::uint32_t visitedFrameReadiness(std::uint64_t /*frame*/, std::uint64_t /*plenix*/,
        std::function<void()> /*whenPainted*/)
    {
        return 4;
    }
    virtual bool canRevealAttachedPage(std::uint64_t /*page*/) { return false; }
    // Switches the view to the frame's plenix when needed and admits and selects its page.
    virtual bool commitVisitedFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, bool /*reducedMotion*/,
        bool /*deferOverviewReveal*/)
    {
        return false;
    }
    virtual void endVisitedViewportPreparation(std::uint64_t /*page*/) { }
    // Hands keys typed during a visit to its page, in order; false at the first refusal.
    virtual bool deliverVisitedKeys(const std::vector<TabInput>& /*keys*/, std::uint64_t /*page*/) { return false; }
    // Moves the camera to a frame of the shown plenix, selects and focuses it; false when not.
    virtual bool revealTab(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, bool /*reducedMotion*/) { return false; }
    // Selects and focuses a frame of the shown plenix outside focus mode, for a reveal to come.
    virtual bool selectTabForReveal(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return false; }
    virtual void revealOpenedTab(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, bool /*reducedMotion*/) { }
    virtual void fitSelectedTab(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, bool /*reducedMotion*/) { }
    // Fits the frame of a tab slot into the viewport the insets leave.
    virtual void fitTab(std::uint32_t /*slot*/, std::uint64_t /*plenix*/, const EdgeInsets& /*insets*/,
        bool /*reduced*/)
    {
    }
    virtual void setTabSlots(const std::vector<std::uint32_t>& /*tabSlots*/, std::uint64_t /*plenix*/) { }
    virtual void updateCameraFitInsets(const EdgeInsets& /*insets*/) { }
    // Bookmarks: a new frame beside `source` (0 when none was placed), whether an overlay holds
    // the input, focus mode's move to another frame, and whether a page's text input has focus.
    virtual std::uint64_t createFrameAdjacent(std::uint64_t /*source*/, std::uint64_t /*plenix*/, double /*inset*/,
        double /*gap*/, bool /*reveal*/)
    {
        return 0;
    }
    virtual bool overlayInput() { return false; }
    virtual bool switchFocusFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return false; }
    virtual bool pageInputFocused() { return false; }
    // Branch tidies. A plan answers `visit` at most once, on the main thread, with the status
    // (BranchPlanStatus), the moves and the blocking frame; a refused plan never answers.
    virtual bool planTidyBranch(std::uint64_t /*plenix*/, std::uint64_t /*root*/, double /*gap*/, bool /*automatic*/,
        BranchPlanVisit /*visit*/)
    {
        return false;
    }
    virtual bool hasBranch(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return false; }
    // Advances whenever a branch of any plenix changes.
    virtual std::uint64_t branchEpoch() { return 0; }
    virtual void retireAutomaticTidy(std::uint64_t /*root*/, std::uint64_t /*plenix*/) { }
    virtual bool applyBranch(const std::vector<BranchFrameMove>& /*moves*/, std::uint64_t /*plenix*/) { return false; }
    // The plenix's single selected frame; 0 when none or several.
    virtual std::uint64_t plenixSelectedFrame() { return selectedFrame().frameID; }
    // The window of the view is key, has no sheet attached, and no modal window is up.
    virtual bool undoWindowFree() { return false; }
    // Closes every page of a plenix about to be deleted; answers once, true when all closed.
    virtual void preparePlenixDeletion(std::uint64_t, std::function<void(bool)> completion) { completion(true); }
    // Ends the deletion mark of the plenix; a close still pending answers false.
    virtual void endPlenixDeletion(std::uint64_t) { }
};

// A media viewer the window runs for a frame; the window's media side makes them.
class MediaRuntime {
public:
    virtual ~MediaRuntime() = default;
    // The frame the viewer was made for.
    virtual FrameTarget target() const { return {}; }
    virtual bool ready() const { return false; }
    virtual bool playing() const { return false; }
    // The text of the viewer's failure, once it failed.
    virtual std::optional<std::string> error() const { return std::nullopt; }
    // Where the user left the medium: page, zoom, time.
    virtual ViewerRestoration restoration() const { return ViewerRestoration::none(); }
    // The artifact of the record the viewer was made for.
    virtual std::optional<Identity<ArtifactTag>> artifact() const { return std::nullopt; }
    // An image viewer's decoded picture's natural size, once decoded; none for other media.
    virtual std::optional<std::pair<double, double>> imageSize() const { return std::nullopt; }
    // Renders the medium at a size; answers later on the main thread with the picture or
    // why there is none.
    using PreviewResult = Expected<MediaPreview, LibraryFailure>;
    virtual void preview(std::uint32_t /*width*/, std::uint32_t /*height*/, std::function<void(PreviewResult)> done)
    {
        done(failure(LibraryFailure {"No preview is available."}));
    }

    // Opening, once: the file the session leased, or a private window's picture.
    virtual void open(const std::filesystem::path& /*file*/) { }
    virtual void open(DecodedImage /*picture*/) { }
    // Opens the file and answers once the opening ended: nothing when ready, else the failure.
    virtual void openAndWait(const std::filesystem::path& file,
        std::function<void(Expected<void, LibraryFailure>)> done)
    {
        open(file);
        done(std::unexpected(LibraryFailure(LibraryRefusal::viewerUnprepared)));
    }
    // Stops at once, telling the listener where the user left the medium one last time.
    virtual void close() { }
    // Runs `done` on the main thread once the viewer's own work has ended and its decoder closed.
    virtual void finishClose(std::function<void()> done) { done(); }
    virtual bool contentFocused() const { return false; }
    virtual void setContentFocused(bool) { }
    // The one listener of position changes.
    virtual void setChanged(std::function<void(const ViewerRestoration&)>) { }

    // The session holds one lease on the medium's asset for this viewer.
    bool ownsAssetLease = false;
};

// The window's media, previews and imports, as far as the session core reaches into them.
class SessionFrameWork {
public:
    virtual ~SessionFrameWork() = default;
    // Cancels the frame's import and remote acquisition and unloads its media, not as the
    // user's doing.
    virtual void stop(const FrameTarget&) { }
    // Whether a remote acquisition, retiring media or an import of the plenix still runs.
    virtual bool running(std::uint64_t /*plenix*/) { return false; }
    // Forgets the frame's previews, cached media, media state and icon selections.
    virtual void forget(const FrameTarget&) { }
    // Drops the archive artwork of the plenix.
    virtual void forgetArtwork(const Identity<PlenixTag>&) { }
    // A remote acquisition step among a page's navigation messages ("candidate", "progress",
    // "acquired", "failed", "canceled"), with the message's text as the page sent it.
    virtual void acquisitionMessage(const std::string& /*kind*/, const std::string& /*message*/,
        const FrameTarget& /*target*/)
    {
    }
    // Offers the entry an applied history selected to the acquisition committing under the
    // frame's token; true when that acquisition installed its viewer.
    virtual bool completeAcquisition(const FrameTarget&, const HistoryEntry&) { return false; }
    // Closes the frame's media viewer, keeping where the user left it; not the user's doing.
    virtual void unloadMedia(const FrameTarget&) { }
    // Opens the viewer of the media the frame now shows.
    virtual void activateMedia(const FrameTarget&, bool /*focus*/) { }
    // Cancels the remote download under the token, when there is one (only one being
    // committed, when asked); true when one was cancelled.
    virtual bool cancelAcquisition(const std::string& /*token*/, bool /*onlyCommitting*/) { return false; }
    // Unloads the frame's media viewer and clears its errors, so a fresh one starts.
    virtual void reloadMedia(const FrameTarget&) { }
    // Told of a verified favicon the session is about to persist.
    virtual void persistFavicon(const FrameRecord&, const FrameTarget&) { }
    // Told of a private window's favicon, which the session keeps in memory only.
    virtual void installFavicon(const FaviconRaster&, const BookmarkIconUpdate&, const std::string& /*address*/) { }
    // Forgets the bytes of a private window's image.
    virtual void forgetPrivateImage(const Identity<AssetTag>&) { }
    // Drops the archive artwork made from the frame.
    virtual void abandonArchiveArtwork(const Identity<FrameTag>& /*frame*/) { }
};

// Where a tidy's notices go: the window's feedback island.
class BranchTidyFeedback {
public:
    virtual ~BranchTidyFeedback() = default;
    virtual void inputNotice(const Uuid& id, const std::string& text) = 0;
    // `name` is already shortened; `epoch` is the bridge's branch epoch when it was shown.
    virtual void branchBlocked(const Uuid& id, const Identity<FrameTag>& frame, const std::string& name,
        std::uint64_t epoch) = 0;
    virtual void branchTidied(const Uuid& id) = 0;
};

// The undo offer of a user tidy's notice; made by the feedback island.
class BranchUndoOffer {
public:
    virtual ~BranchUndoOffer() = default;
    virtual Uuid id() const = 0;
    // Still live for the manager, and its action is the one undo would run.
    virtual bool matches(const platform::UndoManager& manager) const = 0;
};

// The target the undo actions of one tidy are registered for, compared by identity.
struct BranchUndoTarget {
    Identity<PlenixTag> plenix;
    std::weak_ptr<platform::UndoManager> manager;
    std::int64_t count = 0;
    std::shared_ptr<BranchUndoOffer> offer;
};

// Which test tab set a window shows.
enum class FrameNavigationFixtureSet { compact, single, overflow, empty, preview, bookmarking };

// What the tab model asks of the window's library session for tabs of saved frames.
class SavedTabActions {
public:
    virtual ~SavedTabActions() = default;
    // Brings the frame into view on the plenix's board; whether it did.
    virtual bool revealTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix, bool reducedMotion) = 0;
    // Archives the frame; `completion` runs once when the board reports it removed, never when
    // the session refuses or the window is private.
    virtual void archiveTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
        std::function<void()> completion) = 0;
    // Puts the archived frame back on its board; false when nothing changed.
    virtual bool restoreTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
        bool switchingPlenix) = 0;
};

// The window's tab model.
class FrameTabModel {
public:
    virtual ~FrameTabModel() = default;
    // The session registers itself as the model's library; the model holds it weakly.
    virtual void setLibrary(std::weak_ptr<PlenixLibrarySession> library) = 0;
    // Appends a tab built from the record to its plenix's draft, selecting it when asked.
    virtual void append(const FrameRecord& record, bool select, FrameNavigationFixtureSet fixtures) = 0;
    // Takes the stored frames of a plenix whose scene has just been prepared.
    virtual void install(const std::vector<FrameRecord>& /*frames*/, const Identity<PlenixTag>& /*plenix*/,
        FrameNavigationFixtureSet /*fixtures*/)
    {
    }
    // How many tabs the plenix's list holds.
    virtual std::size_t entryCount(const Identity<PlenixTag>& /*plenix*/, FrameNavigationFixtureSet /*fixtures*/)
    {
        return 0;
    }
    // Rebuilds the frame's tab from its record.
    virtual void update(const FrameRecord&) { }
    virtual void remove(const Identity<FrameTag>& /*frame*/, const Identity<PlenixTag>& /*plenix*/) { }
    // Selects the frame's tab in the plenix's draft, when the plenix has one.
    virtual void selectTab(const Identity<FrameTag>& /*frame*/, const Identity<PlenixTag>& /*plenix*/) { }
    // The saved frame behind the selected tab of the plenix's draft.
    virtual std::optional<Identity<FrameTag>> selectedFrame(const Identity<PlenixTag>& /*plenix*/)
    {
        return std::nullopt;
    }
    // The plenix's tabs in the model's order.
    virtual std::vector<FrameNavigationFixture> entries(const Identity<PlenixTag>& /*plenix*/,
        FrameNavigationFixtureSet /*fixtures*/) const
    {
        return {};
    }
    // Puts the frame's archived tab back into the plenix's list; whether it did.
    virtual bool reopen(const Identity<FrameTag>& /*frame*/, const Identity<PlenixTag>& /*plenix*/,
        bool /*switchingPlenix*/, bool /*reducedMotion*/, bool /*revealOnPlenix*/)
    {
        return false;
    }
};

// The window's bookmarks dock model.
class BookmarksDockModel {
public:
    virtual ~BookmarksDockModel() = default;
    // The dock's bookmarks in dock order.
    virtual std::vector<BookmarkFixture> entries() const = 0;
    // Replaces the entries, keeping the artwork of bookmarks that stay.
    virtual void applyMembership(const std::vector<SavedBookmark>& bookmarks) = 0;
    // Whether the window is under memory pressure, which holds back saved thumbnails.
    virtual bool underPressure() const { return false; }
    // A bookmark icon of its own for the address, verified on the frame's page.
    virtual void setBookmarkIcon(const QImage& /*icon*/, const std::string& /*address*/,
        const Identity<FrameTag>& /*from*/)
    {
    }
    // Run when the order of the saved bookmarks changed, with their saved forms.
    virtual void setSaveMembership(std::function<void(const std::vector<SavedBookmark>&)> /*save*/) { }
    // Run after every change of the entries.
    virtual void setEntriesChanged(std::function<void(const std::vector<BookmarkFixture>&)> /*changed*/) { }
    // The removed bookmarks an undo can still bring back with their covers, newest first.
    virtual std::vector<Uuid> undoCoverIDs() const { return {}; }
};

// The unread marks of tabs that the command bars of all regular windows share; a private
// window keeps its own.
using UnreadTabs = commandbar::UnreadTabs;

// The window's command-bar feed, as the session core calls it: the live source of the window
// in the shipped window (LiveCommandBarFeed), a recording fake in the session's tests.
class CommandBarFeed {
public:
    // Reads every saved frame for the index and answers once, from any thread.
    using FrameReader = commandbar::CommandBarLiveSource::FrameReader;

    virtual ~CommandBarFeed() = default;
    // The library has opened: the index starts over its plenixes and saved frames.
    virtual void start(const std::vector<PlenixRecord>& /*plenixes*/, FrameReader /*read*/,
        std::function<void(const LibraryFailure&)> /*onFailure*/)
    {
    }
    // The dock's bookmarks, in dock order.
    virtual void updateBookmarks(const std::vector<BookmarkFixture>& /*bookmarks*/) { }
    // The live source behind the feed, for the command bar and the tab switcher; none in tests.
    virtual commandbar::CommandBarLiveSource* liveSource() { return nullptr; }
    virtual void update(const FrameRecord& record) = 0;
    virtual void update(const PlenixRecord& record) = 0;
    virtual void remove(const Identity<PlenixTag>& plenix) = 0;
    virtual void focused(const FrameRecord& record, const std::optional<std::string>& destination) = 0;
    // Whether the index still holds the visit for the same document.
    virtual bool contains(const commandbar::CommandBarVisit& /*visit*/) { return false; }
    virtual void navigating(const commandbar::CommandBarVisit::Document&) { }
    virtual void committed(const std::string& /*address*/, const commandbar::CommandBarVisit::Document&) { }
    virtual void retitle(const std::string& /*title*/, const std::string& /*address*/,
        const commandbar::CommandBarVisit::Document&)
    {
    }
    virtual void submittedSearch(const std::string& /*text*/) { }
    virtual void removeFrame(const Identity<FrameTag>& /*frame*/, const Identity<PlenixTag>& /*plenix*/) { }
    // Whether a page address is one the index keeps visits and icons of.
    virtual bool eligible(const std::string& address) { return commandbar::CommandBarActivity::eligible(address); }
};

// Makes the submission of an intent, with the dock bookmark an `openBookmark` names: the
// command bar's own check in the shipped window, a simpler reading in some of the session's tests.
using CommandBarSubmissionMaker = std::function<
    std::expected<commandbar::CommandBarSubmission, commandbar::SubmissionRefusal>(const commandbar::CommandBarTarget&,
        const commandbar::CommandBarIntent&, const std::optional<BookmarkFixture>&, std::string_view searchEndpoint)>;
// The normal form of a typed web address, when it reads as one.
using WebAddressNormalizer = std::function<std::optional<std::string>(std::string_view)>;

// A private window's feed serves the plenix switcher only.
enum class CommandBarFeedMode { full, switcherOnly };

using CommandBarFeedMaker = std::function<std::unique_ptr<CommandBarFeed>(CommandBarFeedMode, UnreadTabs&)>;

} // namespace plenix::library

template <>
struct std::hash<plenix::library::FrameTarget> {
    std::size_t operator()(const plenix::library::FrameTarget& target) const noexcept
    {
        return std::hash<std::uint64_t> {}(target.plenix) * 1000003u ^ std::hash<std::uint64_t> {}(target.frame);
    }
};
