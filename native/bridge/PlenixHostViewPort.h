#pragma once

#include "renderer/capi/plenix.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QMouseEvent;
class QWidget;

namespace plenix::view {
struct WheelRecord;
} // namespace plenix::view

namespace plenix::native {

class PlenixEmbeddedPage;

// The control that had keyboard focus, with the selection of its text; no selection is a
// location of `noSelection`.
struct PlenixFocusControl {
    static constexpr std::int64_t noSelection = INT64_MAX;
    std::uint64_t control = 0;
    std::int64_t selectionLocation = noSelection;
    std::int64_t selectionLength = 0;
};

// A key typed while a visit was prepared, replayed to the page once it is shown.
struct PlenixVisitedKey {
    int key = 0;
    std::uint32_t modifiers = 0;
    std::string text;
    bool press = true;
};

// The part of the plenix view the app's chrome covers, in points.
struct PlenixFitInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// A frame placed from a reserved link; frame 0 when none was placed.
struct PlenixPlacedLink {
    std::uint64_t frame = 0;
    bool noSpace = false;
};

// The answer of a tidy request: status (0 not captured, 1 valid moves, 2 superseded, others
// refusals of the scene's check), the moves (valid only during the call), their count and the
// frame the check reported.
using PlenixTidyCompletion = std::function<void(std::uint32_t status, const PlenixBranchPlacement* moves,
    std::uint64_t count, std::uint64_t frame)>;

// What the plenix view reports back to its bridge. Every callback may be left unset; the bridge
// sets them once at construction.
struct PlenixHostViewCallbacks {
    std::function<void(std::uint64_t page, bool shown, bool preview)> pixelsChanged;
    std::function<void()> plenixFocused;
    std::function<std::uint64_t(std::uint64_t frame, bool hovering)> pointerPage;
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> frameResizeEnded;
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> headerPointerChanged;
    std::function<void(double zoom, bool, bool, bool)> plenixZoomChanged;
    std::function<void(std::span<const PlenixFrameHeader> headers)> anchorsChanged;
    std::function<void(const std::vector<std::string>& files, QPointF point)> filesDropped;
    std::function<void(std::uint64_t plenix, const std::vector<std::uint64_t>& frames)> visibleContentChanged;
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> removeFrame;
    std::function<void()> attachBrowser;
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> foregroundSelection;
    std::function<void(const std::string& text)> inputNotice;
    std::function<void(const std::string& text)> renderingStatus;
    std::function<void(const std::string& text, bool flag)> sceneStatus;
    std::function<void(std::uint64_t page)> userScroll;
    // Every wheel record of the window before the plenix routes it, the ends the view derives
    // included; true swallows it.
    std::function<bool(const view::WheelRecord& wheel)> chromeScroll;
    // Every press in the plenix's window, before the plenix routes it; the press goes on.
    std::function<void(QMouseEvent* event)> chromeMouseDown;
    std::function<void(std::uint64_t page)> lostInput;
    std::function<void(std::uint64_t page, std::uint32_t bit, bool on)> protection;
};

// The four that the view takes in one call, since it consults them together.
struct PlenixHostViewFocusCallbacks {
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> activation;
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> selection;
    std::function<void()> leave;
    std::function<void(std::uint64_t page)> surface;
};

// The plenix view as the bridge sees it. The real view lives with the view code; tests use a
// recording fake. Main thread only.
class PlenixHostViewPort {
public:
    virtual ~PlenixHostViewPort() = default;

    // The handle of the plenix the view shows.
    virtual std::uint64_t plenixHandle() const = 0;
    // The widget the app lays out; none for a view that is not a widget.
    virtual QWidget* widget() const = 0;

    virtual void setMemoryPressureOutput(bool on) = 0;
    virtual void setHostsEmbeddedPages(bool hosts) = 0;
    virtual void startRenderer() = 0;

    virtual void setCallbacks(PlenixHostViewCallbacks callbacks) = 0;
    virtual void setFocusCallbacks(PlenixHostViewFocusCallbacks callbacks) = 0;
    virtual void setActivityCallback(std::function<void(std::uint32_t code)> activity) = 0;

    // What page objects ask of the view. Each has a neutral answer so a view that does not host
    // page objects need not implement it.
    // Takes the app-made page into the record of `pageID`, holding it weakly.
    virtual void attachEmbeddedPage(const std::shared_ptr<PlenixEmbeddedPage>&, std::uint64_t /*pageID*/) { }
    // The page's pixels are about to change: its view is not shown again until it shows them.
    virtual void waitForEmbeddedPixels(std::uint64_t /*pageID*/) { }
    // Whether the page was the current page.
    virtual bool removePage(std::uint64_t /*pageID*/) { return false; }
    virtual std::uint64_t selectedFrame() const { return 0; }
    virtual void selectFrame(std::uint64_t /*frame*/) { }
    virtual void focusPage() { }
    virtual void focusPlenix() { }
    // The frame holding the window's media focus; 0 for none.
    virtual void setMediaFocusFrame(std::uint64_t /*frame*/) { }
    virtual void plenixCommand(std::uint32_t /*command*/, bool /*reducedMotion*/) { }
    virtual void setScalePreset(double /*scale*/, bool /*offset*/) { }
    virtual void setPageWidth(std::int32_t /*width*/, std::int32_t /*height*/) { }
    // Admission, reveal and automatic preparation of frames.
    virtual std::uint64_t focusFrame() const { return 0; }
    virtual void endFocusPresentation() { }
    // Whether the view moved to reveal the frame.
    virtual bool revealFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, bool /*onCreation*/,
        bool /*reducedMotion*/)
    {
        return false;
    }
    virtual void beginRevealLayout(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    virtual void discardWebPreview(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // Whether the page's visible surface is prepared.
    virtual bool prepareVisiblePage(std::uint64_t /*pageID*/) { return false; }
    virtual bool permitsPointerPromotion() const { return true; }
    virtual void promotePointerSurface(std::uint64_t /*pageID*/) { }
    virtual QSizeF frameSize(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const { return {}; }
    virtual bool isWebpage(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const { return true; }
    // The page's record and its loading road, which the lifecycle effects drive.
    // Prepares the record of `pageID` for the frame; NO when the view cannot display it.
    virtual bool preparePage(std::uint64_t /*pageID*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/)
    {
        return true;
    }
    virtual void beginLoadingPage(std::uint64_t /*pageID*/) { }
    virtual bool ownsInputFocus() const { return false; }
    virtual void claimInputFocus() { }
    virtual void selectPage(std::uint64_t /*pageID*/) { }
    virtual void resumePageInput(std::uint64_t /*pageID*/, std::uint64_t /*document*/) { }
    virtual void endInputForPage(std::uint64_t /*pageID*/) { }
    // The page is shown again only once it has pixels of this document and activation.
    virtual void waitForPage(std::uint64_t /*pageID*/, std::uint64_t /*document*/, std::uint64_t /*activation*/) { }
    virtual void invalidatePage(std::uint64_t /*pageID*/, std::uint64_t /*document*/, const std::string& /*address*/,
        const std::string& /*restoring*/)
    {
    }
    // Whether the focused page may keep showing its document while a navigation is provisional.
    virtual bool canKeepFocusedDocument(std::uint64_t /*pageID*/) const { return false; }
    // The loading edge of the page's frame; a negative progress hides it.
    virtual void setLoadingProgress(double /*progress*/, std::uint64_t /*pageID*/, std::uint64_t /*document*/) { }
    // The page's document finished loading.
    virtual void pageLoaded(std::uint64_t /*pageID*/) { }
    // Frame operations. Refusals and absent frames answer false or 0.
    virtual bool resizeFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, double /*width*/, double /*height*/)
    {
        return false;
    }
    // Sizes an image frame to its picture's natural size, within the view's limits.
    virtual bool fitImage(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, double /*width*/, double /*height*/)
    {
        return false;
    }
    virtual bool resizeDrag(std::int32_t /*phase*/, std::uint64_t /*frame*/, double /*x*/, double /*y*/)
    {
        return false;
    }
    virtual void setContentKind(std::uint32_t /*kind*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/) { }
    virtual void removeFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // The new frame's id, or 0.
    virtual std::uint64_t createFrame(std::uint32_t /*kind*/, double /*inset*/, bool /*reducedMotion*/) { return 0; }
    // Whether an overlay takes the input, so a failure notice would not be seen.
    virtual bool overlayInput() const { return false; }
    // 0 no panel over the plenix, 1 a panel owns keyboard and pointer, 2 a panel is closing.
    virtual void setOverlayInput(std::uint32_t /*state*/) { }
    virtual void switchPlenix(std::uint64_t /*plenix*/) { }
    virtual void retryPresentation(std::uint64_t /*pageID*/) { }
    // A slot for an image dropped from `frame`; all zero for none.
    virtual PlenixSavedGeometry imageDropSlot(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, QPointF /*at*/,
        QSizeF /*placementSize*/, bool /*reserve*/)
    {
        return {};
    }
    virtual bool restoreFrame(const PlenixSavedGeometry& /*geometry*/, std::uint64_t /*plenix*/, std::uint32_t /*kind*/,
        double /*inset*/)
    {
        return false;
    }
    // Whether the plenix could be discarded.
    virtual bool discardPlenix(std::uint64_t /*plenix*/) { return false; }
    // Focus mode and the window around the view.
    virtual bool windowIsKey() const { return true; }
    virtual bool windowHasSheet() const { return false; }
    virtual std::uint64_t keyboardPage() const { return 0; }
    // Whether a text input inside the keyboard page has the focus.
    virtual bool pageInputFocused() const { return false; }
    // The control that has keyboard focus (0 for none) and its text selection, if it edits text.
    virtual PlenixFocusControl focusedControl() const { return {}; }
    // Whether the control still exists in the window, is shown, and took keyboard focus.
    virtual bool focusControl(std::uint64_t /*control*/) { return false; }
    virtual std::int64_t controlTextLength(std::uint64_t /*control*/) const { return 0; }
    virtual void setControlSelection(std::uint64_t /*control*/, std::int64_t /*location*/, std::int64_t /*length*/) { }
    virtual void interruptRelatedFocus() { }
    virtual void presentFocusFrame(std::uint64_t /*frame*/, double /*headerHeight*/) { }
    virtual void syncViewportForFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    virtual void animateFocusFrame(std::uint64_t /*frame*/, double /*headerHeight*/, bool /*entering*/) { }
    virtual double focusHeaderHeight() const { return 0; }
    virtual bool fitFocusedFrameForReturn() { return false; }
    virtual bool prepareOverviewReveal(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, bool /*reducedMotion*/)
    {
        return true;
    }
    virtual void transferToPlenix(std::uint64_t /*plenix*/, std::uint64_t /*focusedFrame*/) { }
    // Visits: staging the page, its focus viewport, and keys typed meanwhile.
    virtual bool stageVisitedPage(std::uint64_t /*pageID*/) { return true; }
    // NO while the viewport still has to paint; `whenPainted` then runs once it has.
    virtual bool prepareFocusViewport(std::uint64_t /*pageID*/, std::function<void()> /*whenPainted*/) { return true; }
    // Ends a preparation: the page goes back to its frame's viewport unless it is focused now.
    virtual void endFocusViewportPreparation(std::uint64_t /*pageID*/) { }
    // Travels from the focused frame to its child; `leave` runs when the source is left and
    // `land` on arrival. Whether the travel began.
    virtual bool travelFromFocusedFrame(std::uint64_t /*source*/, std::uint64_t /*child*/,
        std::function<void()> /*leave*/, std::function<void()> /*land*/)
    {
        return false;
    }
    virtual bool deliverVisitedKey(const PlenixVisitedKey& /*key*/, std::uint64_t /*pageID*/) { return false; }
    // Placement, tabs and saved plenixes. Each is neutral for a view without frames.
    virtual void placeFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, double /*x*/, double /*y*/) { }
    virtual void setTabSlots(std::span<const std::uint32_t> /*slots*/, std::uint64_t /*plenix*/) { }
    virtual void setCameraFitInsets(const PlenixFitInsets& /*insets*/) { }
    virtual void fitTab(std::uint32_t /*slot*/, std::uint64_t /*plenix*/, const PlenixFitInsets& /*insets*/,
        bool /*reduced*/)
    {
    }
    virtual void reserveFrameIDs(std::uint64_t /*nextFrame*/, std::uint64_t /*nextStacking*/, std::uint64_t /*plenix*/)
    {
    }
    virtual PlenixSavedGeometry geometryForFrame(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const { return {}; }
    virtual std::optional<PlenixCamera> cameraToSave(std::uint64_t /*plenix*/) const { return std::nullopt; }
    virtual void restoreCamera(std::uint64_t /*plenix*/, double /*x*/, double /*y*/, double /*scale*/) { }
    virtual bool hasFrameChanges(std::uint64_t /*plenix*/) const { return false; }
    // The frames changed since the last call, at most 256.
    virtual std::vector<std::uint64_t> changedFrames(std::uint64_t /*plenix*/) { return {}; }
    // Links, landings and connectors.
    virtual std::uint64_t createFrameAdjacent(std::uint64_t /*source*/, std::uint64_t /*plenix*/, double /*inset*/,
        double /*gap*/, bool /*reveal*/)
    {
        return 0;
    }
    virtual void reserveLink(std::uint64_t /*link*/, std::uint64_t /*opener*/, std::uint64_t /*plenix*/,
        double /*inset*/)
    {
    }
    virtual void releaseLink(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    virtual PlenixPlacedLink placeLink(std::uint64_t /*frame*/, std::uint64_t /*plenix*/, double /*inset*/,
        std::uint64_t /*order*/)
    {
        return {};
    }
    virtual bool reserveLanding(const PlenixSavedGeometry& /*geometry*/, std::uint64_t /*plenix*/, double /*inset*/)
    {
        return false;
    }
    virtual void releaseLanding(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // The board's camera under a carried pickup: `by` in view points toward the edge neared,
    // `windowPoint` in the view's window; the moves are committed by the finish.
    virtual bool panPickupInPlenix(std::uint64_t /*plenix*/, QPointF /*by*/) { return false; }
    virtual bool zoomPickupInPlenix(std::uint64_t /*plenix*/, QPointF /*windowPoint*/, double /*magnification*/)
    {
        return false;
    }
    virtual void finishPickupCameraInPlenix(std::uint64_t /*plenix*/) { }
    virtual bool connectOrigin(std::uint64_t /*origin*/, std::uint64_t /*child*/, std::uint64_t /*plenix*/,
        std::uint64_t /*order*/)
    {
        return false;
    }
    // Header pictures and states the renderer draws frame headers from; no picture clears the
    // frame's caption.
    virtual void setHeaderSkin(const QImage& /*picture*/, double /*scale*/, const PlenixSkinMetrics& /*metrics*/) { }
    virtual void setCaptionImage(const QImage* /*picture*/, double /*scale*/, const PlenixCaptionMetrics& /*metrics*/,
        std::span<const std::uint8_t> /*cuts*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/)
    {
    }
    virtual void setHeaderState(const PlenixHeaderState& /*state*/, std::uint64_t /*plenix*/, std::uint64_t /*frame*/)
    {
    }
    virtual void prioritizeHeader(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { }
    // Caption drags of the headers (phase 0 begin, 1 move, 2 end, 3 cancel) and corner resizing.
    virtual void chromeDrag(std::uint32_t /*phase*/, std::uint64_t /*frame*/, double /*x*/, double /*y*/,
        bool /*shift*/)
    {
    }
    virtual void setResizeInteractionEnabled(bool /*enabled*/, bool /*reducedMotion*/) { }
    // Reveals that wait for the chrome, and the frame the address field speaks of.
    virtual void revealOpenedTab(std::uint64_t /*frame*/, bool /*reducedMotion*/) { }
    virtual void completeRevealLayout(QSizeF /*size*/, bool /*contextual*/) { }
    virtual void cancelPendingReveal() { }
    virtual std::uint64_t locationFrameForPlenix(std::uint64_t /*plenix*/) const { return 0; }
    virtual void setLocationTargetChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> /*changed*/) {
    }
    virtual void refreshLocationTarget() { }
    // Tidy branch requests. A refused plan neither keeps nor calls its completion.
    virtual bool canArrangePlenix(std::uint64_t /*plenix*/) const { return false; }
    virtual bool planTidyBranch(std::uint64_t /*plenix*/, std::uint64_t /*root*/, double /*gap*/, bool /*automatic*/,
        PlenixTidyCompletion /*completion*/)
    {
        return false;
    }
    virtual void retireTidyRequests() { }
    virtual void retireAutomaticTidy(std::uint64_t /*root*/, std::uint64_t /*plenix*/) { }
    virtual bool hasBranch(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const { return false; }
    virtual std::uint64_t branchEpoch() const { return 0; }
    virtual bool applyBranch(const PlenixBranchPlacement* /*moves*/, std::uint64_t /*count*/, std::uint64_t /*plenix*/)
    {
        return false;
    }
    // Previews and thumbnails. Each answers NO or 0 when the view has no renderer.
    // Captures the page's last preview before it leaves; `then` runs once, or never when a later
    // finish for the same page replaces it.
    virtual void finishEmbeddedPreview(std::uint64_t /*pageID*/, std::function<void()> then)
    {
        if (then)
            then();
    }
    virtual bool presentedImageDrop(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) { return false; }
    virtual bool hasPreview(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const { return false; }
    // Called once reads are possible again after one was refused for too many in flight.
    virtual void setPreviewReadAvailable(std::function<void()> /*available*/) { }
    virtual std::function<void()> previewReadAvailable() const { return {}; }
    // Reads the frame's preview back as an image; the completion gets a null image for none.
    // Whether the read began.
    virtual bool readFramePreview(std::uint64_t /*frame*/, std::uint64_t /*plenix*/,
        std::function<void(QImage)> /*completion*/)
    {
        return false;
    }
    // Pictures are 8-bit BGRA with premultiplied alpha, rows of exactly width * 4 bytes.
    virtual bool publishMediaPreview(std::span<const std::uint8_t> /*pixels*/, std::uint32_t /*width*/,
        std::uint32_t /*height*/, std::uint64_t /*frame*/, std::uint64_t /*plenix*/)
    {
        return false;
    }
    // The edge in pixels of the saved thumbnail the renderer wants for the frame, 0 for none.
    virtual std::uint32_t thumbnailSize(std::uint64_t /*frame*/, std::uint64_t /*plenix*/) const { return 0; }
    virtual bool publishSavedThumbnail(std::span<const std::uint8_t> /*pixels*/, std::uint32_t /*width*/,
        std::uint32_t /*height*/, std::uint64_t /*frame*/, std::uint64_t /*plenix*/)
    {
        return false;
    }
    // The renderer's memory figures; all zero without a renderer.
    virtual PlenixStatistics memoryStatistics() const { return {}; }
    // Stops drawing for good, tears the scenes and the renderer down and writes the view's summary
    // files; `done` runs once all that has finished.
    virtual void shutdownWithCompletion(std::function<void()> done)
    {
        if (done)
            done();
    }
    virtual bool sceneDemo() const { return true; }
    virtual bool runsPage() const { return true; }
};

// Makes the window's plenix view with its frame; the flag tells it the window is private.
using PlenixHostViewMaker = std::function<std::unique_ptr<PlenixHostViewPort>(QRectF frame, bool privateWindow)>;

} // namespace plenix::native
