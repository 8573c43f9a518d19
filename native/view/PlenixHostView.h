#pragma once

// The view in which a window shows its plenix: a GL widget that owns the plenix's scenes,
// its renderer and render loop, and keeps the renderer's output geometry in step with its
// size. Live page views are laid over it as child widgets. Main thread only.

#include "native/bridge/PlenixHostViewPort.h"
#include "native/view/BoardBackdrop.h"
#include "native/view/CameraRest.h"
#include "native/view/CornerResize.h"
#include "native/view/OutputGeometry.h"
#include "native/view/OwnServices.h"
#include "native/view/FocusPagePinch.h"
#include "native/view/FocusPinchRoute.h"
#include "native/view/FocusOwner.h"
#include "native/view/FocusTravel.h"
#include "native/view/FocusViewport.h"
#include "native/view/LivePages.h"
#include "native/view/MediaWheel.h"
#include "native/view/PreviewCaptures.h"
#include "native/view/PageDirectory.h"
#include "native/view/PaintedFrames.h"
#include "native/view/PickupCamera.h"
#include "native/view/PickupGuides.h"
#include "native/view/ImageDropWatch.h"
#include "native/view/InputBuffer.h"
#include "native/view/PointerGestures.h"
#include "native/view/PointerInput.h"
#include "native/view/PresentationLayer.h"
#include "native/view/RenderLoop.h"
#include "native/view/RenderingFailure.h"
#include "native/view/SceneCounters.h"
#include "native/view/SceneInput.h"
#include "native/view/ScenePublication.h"
#include "native/view/SceneStatusText.h"
#include "native/view/SceneTable.h"
#include "native/view/SelectedAccessibility.h"
#include "native/view/ShutdownWaiters.h"
#include "native/view/SpaceTap.h"
#include "native/view/TelemetryRecord.h"
#include "native/view/ThemeColors.h"
#include "native/view/ViewLifecycle.h"
#include "native/view/ViewSettings.h"
#include "native/view/WebPress.h"
#include "native/view/WheelInput.h"
#include "native/view/WheelRoute.h"
#include "native/view/FrameOperations.h"
#include "native/view/HeaderProjection.h"
#include "native/view/HitTest.h"
#include "native/view/TidyRequests.h"

#include "platform/Executor.h"
#include "platform/Timers.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QOpenGLWidget>

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>

namespace plenix::view {

struct PlenixHostViewDriver;
class GpuTelemetryWriter;

// The renderer as the view drives it; the GL-backed one is made inside the widget's context.
class ViewRenderer : public RenderDriver {
public:
    virtual void configure(const PlenixConfiguration& configuration) = 0;
    virtual void outputCapacityChanged(std::uint8_t state) = 0;
    // Inside paintGL, with the widget's context current.
    virtual void paint() = 0;

    // Scene publication: the scene's snapshot with the configuration; answers the scene's status.
    virtual PlenixSceneStatus submitScene(PlenixScene* scene, PlenixConfiguration& configuration) = 0;
    // Focus mode draws one frame's page only.
    virtual void focusSubmit(PlenixScene* scene, std::uint64_t frame, std::uint64_t page,
        const PlenixConfiguration& configuration) = 0;

    // Header pictures in the renderer's layout (BGRA premultiplied, rows of width × 4 bytes).
    virtual void setHeaderSkin(std::uint32_t width, std::uint32_t height, const PlenixSkinMetrics& metrics,
        std::span<const std::uint8_t> pixels, double scale) = 0;
    // Width and height 0 with no pixels clears the frame's caption.
    virtual void setCaption(std::uint64_t plenix, std::uint64_t frame, std::uint32_t width, std::uint32_t height,
        const PlenixCaptionMetrics& metrics, std::span<const std::uint8_t> pixels, std::span<const float> cuts,
        double scale) = 0;
    virtual void setHeaderState(std::uint64_t plenix, std::uint64_t frame, const PlenixHeaderState& state) = 0;

    // The grip drawn at a frame's corner; corner 0 hides it.
    virtual void setResizeGrip(std::uint64_t /*plenix*/, std::uint64_t /*frame*/, std::uint32_t /*corner*/,
        bool /*reducedMotion*/)
    {
    }
    virtual bool focusTravelling() { return false; }
    // Starts the travel of a frame into (entering) or out of the whole view; none draws nothing.
    virtual void focusTravel(PlenixScene* /*scene*/, std::uint64_t /*frame*/, bool /*entering*/, bool /*direct*/,
        std::uint64_t /*sequence*/, std::uint32_t /*fps*/, std::uint64_t /*child*/, double /*headerHeight*/,
        double /*viewWidth*/, double /*viewHeight*/)
    {
    }
    virtual void cancelFocusTravel() { }
    // Keeps drawing the page's last surface; 0 ends that.
    virtual void focusNativeSurface(std::uint64_t /*page*/) { }
    virtual bool pageComposed(std::uint64_t /*page*/) { return false; }

    // Previews, thumbnails and captures; each answers false, 0 or a null image without them.
    virtual bool hasPreview(const PlenixScene* /*scene*/, std::uint64_t /*frame*/) { return false; }
    // With the widget's context current: the frame's preview read back, premultiplied.
    virtual QImage readFramePreview(const PlenixScene* /*scene*/, std::uint64_t /*frame*/) { return {}; }
    // With the widget's context current: starts reading the frame's preview back, polled
    // later with the context current; none when the frame has no preview. Without a read
    // of its own a renderer answers at once with `readFramePreview`.
    virtual std::unique_ptr<FramePreviewRead> beginFramePreviewRead(const PlenixScene* scene, std::uint64_t frame);
    // A live page's pixels as its frame's preview, until the live view shows again.
    virtual bool bitmapPreview(PlenixScene* /*scene*/, std::uint64_t /*frame*/, std::uint64_t /*page*/,
        std::uint32_t /*width*/, std::uint32_t /*height*/, std::span<const std::uint8_t> /*pixels*/,
        double /*logicalWidth*/, double /*logicalHeight*/)
    {
        return false;
    }
    // The scene has yet to take the frame's handed preview.
    virtual bool previewPending(const PlenixScene* /*scene*/, std::uint64_t /*frame*/) { return false; }
    virtual bool mediaPreview(PlenixScene* /*scene*/, std::uint64_t /*frame*/, std::uint32_t /*width*/,
        std::uint32_t /*height*/, std::span<const std::uint8_t> /*pixels*/)
    {
        return false;
    }
    virtual std::uint32_t thumbnailSize(const PlenixScene* /*scene*/, std::uint64_t /*frame*/, ViewSize /*viewport*/,
        double /*scale*/)
    {
        return 0;
    }
    virtual bool savedThumbnail(PlenixScene* /*scene*/, std::uint64_t /*frame*/, std::uint32_t /*width*/,
        std::uint32_t /*height*/, std::span<const std::uint8_t> /*pixels*/, ViewSize /*viewport*/)
    {
        return false;
    }
    virtual bool capturePage(PlenixScene* /*scene*/, std::uint64_t /*page*/, std::uint64_t /*frame*/) { return false; }
    // Hands the pictures the last draw finished to their frames; true when any was published.
    virtual bool publishCaptures(std::span<const PlenixScenePair> /*scenes*/) { return false; }
    // Drains the renderer before it is destroyed; whether it drained.
    virtual bool drain() { return true; }
    // The page operations; none for a renderer that hosts no live pages.
    virtual PageRenderer* pages() { return nullptr; }
};

// What the view is built over; tests hand in a fake clock, a manual render queue and a
// recording renderer. Unset members get the real ones.
struct HostViewServices {
    // Read by the view's maker; its page size and private flag are the view's own.
    ViewSettings settings = ViewSettings::shipped();
    platform::TimerService* timers = nullptr;
    platform::Executor* renderQueue = nullptr;
    // The main thread's queue, for publications after their delay.
    platform::Executor* mainQueue = nullptr;
    // Telemetry's copy stream; unset while telemetry is off.
    CopyStream copyStream;
    std::unique_ptr<ViewRenderer> renderer;
    // Pixels per point; none: the widget's device pixel ratio.
    std::optional<double> scale;
    // Where tidy solves run; none: a queue of the tidy requests' own.
    platform::Executor* tidyWorkers = nullptr;
};

class PlenixHostView final : public QOpenGLWidget,
                             public native::PlenixHostViewPort,
                             public PageDirectory,
                             private CornerResizeHost,
                             private WebPressHost,
                             private InputBufferHost,
                             private FocusPinchHost,
                             private WheelRouteHost,
                             private SpaceTapHost,
                             private HitTestHost,
                             private ScenePublicationHost {
public:
    PlenixHostView(QRectF frame, bool privateWindow, HostViewServices services, QWidget* parent = nullptr);
    ~PlenixHostView() override;

    // PlenixHostViewPort
    std::uint64_t plenixHandle() const override { return m_scenes->plenixID(); }
    QWidget* widget() const override { return const_cast<PlenixHostView*>(this); }
    void setMemoryPressureOutput(bool on) override;
    void setHostsEmbeddedPages(bool hosts) override { m_live->setHostsEmbedded(hosts); }
    void startRenderer() override;
    void setCallbacks(native::PlenixHostViewCallbacks callbacks) override { m_callbacks = std::move(callbacks); }
    void setFocusCallbacks(native::PlenixHostViewFocusCallbacks callbacks) override { m_focus = std::move(callbacks); }
    void setActivityCallback(std::function<void(std::uint32_t code)> activity) override
    {
        m_activity = std::move(activity);
    }
    bool sceneDemo() const override { return m_settings.sceneDemo; }
    bool runsPage() const override { return m_settings.runsPage; }
    // Fixture and test controls: only the scales 2, 0.5 and 1 are taken.
    void setScalePreset(double scale, bool offset) override;
    // A fixed page size in points; a frame the scene refuses to resize leaves it unchanged.
    void setPageWidth(std::int32_t width, std::int32_t height) override;

    // The frame operations and tidy requests the view owns; the port's frame members go to them.
    FrameOperations& operations() { return *m_operations; }
    TidyRequests& tidy() { return *m_tidy; }
    std::uint64_t focusFrame() const override { return m_travel.frame(); }
    std::uint64_t selectedFrame() const override;
    void selectFrame(std::uint64_t frame) override;
    bool revealFrame(std::uint64_t frame, std::uint64_t plenix, bool onCreation, bool reducedMotion) override;
    void beginRevealLayout(std::uint64_t frame, std::uint64_t plenix) override;
    bool prepareOverviewReveal(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion) override;
    QSizeF frameSize(std::uint64_t frame, std::uint64_t plenix) const override;
    bool isWebpage(std::uint64_t frame, std::uint64_t plenix) const override;
    bool resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height) override;
    bool fitImage(std::uint64_t frame, std::uint64_t plenix, double width, double height) override;
    PlenixSavedGeometry imageDropSlot(std::uint64_t frame, std::uint64_t plenix, QPointF at, QSizeF placementSize,
        bool reserve) override;
    void setContentKind(std::uint32_t kind, std::uint64_t plenix, std::uint64_t frame) override;
    void removeFrame(std::uint64_t frame, std::uint64_t plenix) override;
    // Kind 0 places the frame in the view's middle; any other kind fills the whole view.
    std::uint64_t createFrame(std::uint32_t kind, double inset, bool reducedMotion) override;
    bool overlayInput() const override;
    bool restoreFrame(const PlenixSavedGeometry& geometry, std::uint64_t plenix, std::uint32_t kind,
        double inset) override;
    void placeFrame(std::uint64_t frame, std::uint64_t plenix, double x, double y) override;
    void setTabSlots(std::span<const std::uint32_t> tabSlots, std::uint64_t plenix) override;
    void setCameraFitInsets(const native::PlenixFitInsets& insets) override;
    void fitTab(std::uint32_t slot, std::uint64_t plenix, const native::PlenixFitInsets& insets, bool reduced) override;
    void reserveFrameIDs(std::uint64_t nextFrame, std::uint64_t nextStacking, std::uint64_t plenix) override;
    PlenixSavedGeometry geometryForFrame(std::uint64_t frame, std::uint64_t plenix) const override;
    std::optional<PlenixCamera> cameraToSave(std::uint64_t plenix) const override;
    void restoreCamera(std::uint64_t plenix, double x, double y, double scale) override;
    bool hasFrameChanges(std::uint64_t plenix) const override;
    std::vector<std::uint64_t> changedFrames(std::uint64_t plenix) override;
    std::uint64_t createFrameAdjacent(std::uint64_t source, std::uint64_t plenix, double inset, double gap,
        bool reveal) override;
    void reserveLink(std::uint64_t link, std::uint64_t opener, std::uint64_t plenix, double inset) override;
    void releaseLink(std::uint64_t frame, std::uint64_t plenix) override;
    native::PlenixPlacedLink placeLink(std::uint64_t frame, std::uint64_t plenix, double inset,
        std::uint64_t order) override;
    bool reserveLanding(const PlenixSavedGeometry& geometry, std::uint64_t plenix, double inset) override;
    void releaseLanding(std::uint64_t frame, std::uint64_t plenix) override;
    bool panPickupInPlenix(std::uint64_t plenix, QPointF by) override;
    bool zoomPickupInPlenix(std::uint64_t plenix, QPointF windowPoint, double magnification) override;
    void finishPickupCameraInPlenix(std::uint64_t plenix) override;
    // The connector to a carried card, `windowPoint` and `windowPreview` in this view's window,
    // as a path in `inView` (of the same window); none when there is nothing to join.
    std::optional<QPainterPath> pickupConnectorForFrame(std::uint64_t frame, std::uint64_t plenix, QPointF windowPoint,
        QRectF windowPreview, bool landing, const QWidget* inView) const;
    std::uint64_t pointedHeaderAtPlenixPoint(QPointF point) const;
    std::uint64_t frameUnderPointerIncludingImages(bool images) const;
    bool connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix, std::uint64_t order) override;
    void revealOpenedTab(std::uint64_t frame, bool reducedMotion) override;
    void completeRevealLayout(QSizeF size, bool contextual) override;
    void cancelPendingReveal() override;
    std::uint64_t locationFrameForPlenix(std::uint64_t plenix) const override;
    void setLocationTargetChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> changed) override;
    void refreshLocationTarget() override;
    void switchPlenix(std::uint64_t plenix) override;
    void transferToPlenix(std::uint64_t plenix, std::uint64_t focusedFrame) override;
    bool discardPlenix(std::uint64_t plenix) override;
    bool canArrangePlenix(std::uint64_t plenix) const override;
    bool planTidyBranch(std::uint64_t plenix, std::uint64_t root, double gap, bool automatic,
        native::PlenixTidyCompletion completion) override;
    void retireTidyRequests() override;
    void retireAutomaticTidy(std::uint64_t root, std::uint64_t plenix) override;
    bool hasBranch(std::uint64_t frame, std::uint64_t plenix) const override;
    std::uint64_t branchEpoch() const override;
    bool applyBranch(const PlenixBranchPlacement* moves, std::uint64_t count, std::uint64_t plenix) override;
    // Previews and thumbnails over the renderer.
    void finishEmbeddedPreview(std::uint64_t pageID, std::function<void()> then) override;
    bool presentedImageDrop(std::uint64_t frame, std::uint64_t plenix) override;
    bool hasPreview(std::uint64_t frame, std::uint64_t plenix) const override;
    void setPreviewReadAvailable(std::function<void()> available) override
    {
        m_captures->setReadAvailable(std::move(available));
    }
    std::function<void()> previewReadAvailable() const override { return m_captures->readAvailable(); }
    // The preview captures of live pages and the reads of frame previews.
    PreviewCaptures& captures() { return *m_captures; }
    bool readFramePreview(std::uint64_t frame, std::uint64_t plenix, std::function<void(QImage)> completion) override;
    bool publishMediaPreview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t plenix) override;
    std::uint32_t thumbnailSize(std::uint64_t frame, std::uint64_t plenix) const override;
    bool publishSavedThumbnail(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
        std::uint64_t frame, std::uint64_t plenix) override;
    PlenixStatistics memoryStatistics() const override;
    // Shuts the view down once no tidy solve is in flight, then runs `done` on the main thread.
    void shutdownWithCompletion(std::function<void()> done) override;
    // The view's own counters as its summary file carries them.
    nlohmann::json summaryObject() const;

    // Answers whether the view can draw; a second call only updates the geometry.
    bool start();
    void requestRender();
    // What the window shows beneath the board, in device pixels of the view's size; the board
    // is drawn over it. A null image leaves the board's clear parts clear.
    void setBackdrop(QImage picture);
    void updateGeometry();
    // Stops drawing for good; every entry point that touches the renderer returns early after.
    void shutdown();

    const ViewSettings& settings() const { return m_settings; }
    SceneTable& scenes() { return *m_scenes; }
    const PlenixConfiguration& configuration() const { return m_geometry.configuration(); }
    const PresentationLayer& presentationLayer() const { return m_layer; }
    bool hostsEmbeddedPages() const { return m_live->hostsEmbedded(); }
    bool privatePlenix() const { return m_settings.privateWindow; }
    bool deferArtwork() const { return m_captures->defersArtwork(); }
    bool closing() const { return m_lifecycle.closing(); }
    ViewSize pageSize() const { return m_geometry.pageSize(); }
    RenderLoop* renderLoop() const { return m_loop.get(); }

    // Scene publication: the entry point after any model change, coalesced into one
    // publication per scene delay.
    void scheduleScene();
    void scheduleScenePublication();
    std::chrono::nanoseconds sceneDelay() const;
    void publishScene();
    bool sceneScheduled() const { return m_publication.scheduled(); }
    const PlenixSceneStatus& sceneStatusValue() const { return m_publication.status(); }
    const std::string& sceneSummary() const { return m_publication.summary(); }
    std::uint64_t headerPublications() const { return m_headers.publications(); }
    std::uint64_t scenePreparations() const { return m_sceneCounters.preparations(); }
    const SelectedAccessibility::Elements& selectedAccessibility() const { return m_selectedAccessibility.elements(); }
    // Activates a selected frame from its accessibility element; false when it no longer can.
    bool activateSelectedFrame(std::uint64_t plenix, std::uint64_t frame);

    // Focus mode shows one frame's page; 0 leaves it.
    void setFocusFrame(std::uint64_t frame, double headerHeight);
    // Focus mode as the bridge drives it: the focused frame, its travel between the board and
    // the whole view, and the page viewports that follow.
    void presentFocusFrame(std::uint64_t frame, double headerHeight) override;
    void animateFocusFrame(std::uint64_t frame, double headerHeight, bool entering) override;
    double focusHeaderHeight() const override { return m_travel.headerHeight(); }
    bool focusTravelPending() const { return m_travel.pending(); }
    // Stops a travel at once.
    void cancelFocusTravel();
    // Always false: a page view is a widget, with no layer to run the travel's keyframes on.
    bool startFocusLayerCamera(std::uint64_t sequence, std::uint64_t page, double delay, bool presented);
    // Applies a page viewport change that waited for the travel to land.
    void finishEmbeddedFocusLayout();
    // The app's chrome steps for a return from focus; false (nothing kept) when the chrome
    // should move at once.
    bool observeFocusReturnDeparture(std::function<void()> departure, std::function<void()> landing);
    void releaseReturningChrome();
    void finishReturningControls();
    // A page lays itself out at its frame's size, or below the focus header when focused or
    // prepared for focus. Live resizing keeps the page's pixels while the scale is unchanged.
    void syncViewportForFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        syncViewportForFrame(frame, plenix, false);
    }
    void syncViewportForFrame(std::uint64_t frame, std::uint64_t plenix, bool liveResize);
    bool fitFocusedFrameForReturn() override;
    bool prepareFocusViewport(std::uint64_t pageID, std::function<void()> whenPainted) override;
    void endFocusViewportPreparation(std::uint64_t pageID) override;
    // Keeps the focused page's last picture on the board while its view is replaced; the
    // release runs exactly once, at once with 0 when the view cannot be held.
    bool canHoldFocusedView(const QWidget* view) const;
    void holdFocusedView(const QWidget* view, std::function<void(double delay)> untilPaint);
    void finishFocusedSurface(double delay);
    const FocusTravelState& focusTravelState() const { return m_travel.state(); }
    void setReducedMotion(bool reduced)
    {
        m_travel.setReducedMotionSource([reduced] { return reduced; });
    }
    // Read at each focus step, so that a changed setting counts at once.
    void setReducedMotionSource(std::function<bool()> reduced) { m_travel.setReducedMotionSource(std::move(reduced)); }
    bool reducedMotion() const { return m_travel.reducedMotion(); }
    void setPlenixFocus(bool focused);
    void setPreviewState(PreviewState state);

    // Headers and theme colours.
    void setHeaderSkin(const QImage& picture, double scale, const PlenixSkinMetrics& metrics) override;
    // No picture clears the frame's caption.
    void setCaptionImage(const QImage* picture, double scale, const PlenixCaptionMetrics& metrics,
        std::span<const std::uint8_t> cuts, std::uint64_t plenix, std::uint64_t frame) override;
    void setHeaderState(const PlenixHeaderState& state, std::uint64_t plenix, std::uint64_t frame) override;
    void prioritizeHeader(std::uint64_t frame, std::uint64_t plenix) override;
    void recordMountedHeaders(std::uint32_t count, bool contextual);
    void setThemeColors(const ThemeColors& colours, std::uint64_t revision);
    void setConnectorColor(const QColor& colour, double width, double arrow);
    std::uint64_t pointedHeaderControl() const { return m_headers.pointedControl(); }
    std::uint64_t heldHeader() const { return m_headers.held(); }
    bool headerPriorityChanged() const { return m_headers.priorityChanged(); }
    std::uint64_t peakMountedHeaders() const { return m_headers.peakMounted(); }
    // Called when the header control under the pointer changed.
    void setLocationTargetObserver(std::function<void()> observer) { m_locationTarget = std::move(observer); }

    // Scene input from the pointer, wheel, pinch and keyboard plenix commands.
    SceneInputOutcome sceneInput(const SceneInputEvent& input);
    // The location of a point of this widget as the scene takes it: view points from the top left.
    static QPointF plenixPoint(QPointF widgetPoint) { return widgetPoint; }

    // Pointer routing. The pages the view shows are asked of `pages` (borrowed; none: no
    // pages); the view is its own until another is set.
    void setPageDirectory(PageDirectory* pages) { m_pages = pages; }
    PageDirectory* pageDirectory() const { return m_pages; }
    // The page under a plenix point that takes pointer input the view forwards itself, or 0;
    // promoting reports the hover to the bridge.
    std::uint64_t readyPageAt(QPointF point, bool promote);
    // Caption drags of the app's frame headers: phase 0 begin, 1 move, 2 end, 3 cancel.
    void chromeDrag(std::uint32_t phase, std::uint64_t frame, double x, double y, bool shift) override;
    void reportSelectionClick(std::uint64_t frame, SelectionClick click);
    void updateHeaderPointer(std::uint64_t frame);
    void setHandTool(bool on);
    bool handTool() const { return m_pointer.handTool(); }
    bool permitsPointerPromotion() const override;
    // Drops every gesture in progress: Escape, lost focus or key window, page changes.
    void cancelInput();
    // The window stopped being the key window.
    void windowResignedKey();
    void focusPlenix() override;
    void claimInputFocus() override;
    bool plenixFocus() const { return m_focusOwner.plenix(); }
    bool plenixPointer() const { return m_pointer.plenixPointer(); }
    bool chromeGesture() const { return m_pointer.chromeGesture(); }
    std::uint64_t pointerFrame() const { return m_headers.pointed(); }
    const std::optional<FrameBodyPress>& bodyPress() const { return m_pointer.bodyPress(); }
    void beginBodyPress(const QMouseEvent& event, QPointF point, std::uint64_t frame, std::uint64_t page,
        QWidget* target);

    // Corner resizing.
    void setResizeInteractionEnabled(bool enabled, bool reducedMotion) override;
    ResizeGrip resizeHitAt(QPointF point) const { return m_resize.hitAt(point); }
    bool resizeDrag(std::int32_t phase, std::uint64_t frame, double x, double y) override;
    ResizeGrip hoverGrip() const { return m_resize.hoverGrip(); }
    ResizeGrip capturedGrip() const { return m_resize.capturedGrip(); }
    // The widest body side a resize may reach, in points.
    double maximumBodySize() const { return 4096 / backingScale(); }

    // Hit testing: the frame whose body is under a plenix point as the user sees it, 0 none;
    // the presentation view of the page shown there, none while nothing can be hit.
    std::uint64_t bodyAtPlenixPoint(QPointF point) const { return m_hits.bodyAt(point); }
    QWidget* embeddedClipAtLocalPoint(QPointF point) const { return m_hits.clipAt(point); }
    // The widget inside the selected page that has keyboard focus, or none.
    QWidget* embeddedResponder() const { return m_hits.responder(); }
    void setFocusTravelPending(bool pending) { m_travel.setPending(pending); }

    // Wheels, zoom and pinch.
    void scrollWheel(const WheelRecord& wheel);
    void magnify(const MagnifyRecord& pinch);
    bool routeWheelZoom(const WheelRecord& wheel) { return m_wheels.routeZoom(wheel); }
    bool routeFocusPinch(const MagnifyRecord& pinch) { return m_pinch.route(pinch); }
    bool wheelInProgress() const { return m_wheels.inProgress(); }
    std::uint64_t wheelRecipient() const { return m_wheels.recipient(); }
    std::int32_t wheelZoom() const { return m_wheels.zoom(); }
    std::int32_t pinchOwner() const { return m_pinch.owner(); }
    std::size_t focusPagePinches() const { return m_pinch.pinches(); }
    bool permitsFocusPinch() const { return m_pinch.permits(); }
    void cancelFocusPinch() { m_pinch.cancel(); }
    // None disables the focused-page pinch.
    void setPinchReturnAction(std::function<void()> action) { m_pinch.setReturnAction(std::move(action)); }
    void setFocusPagePinchMaker(FocusPagePinchMaker maker) { m_pinch.setMaker(std::move(maker)); }

    // Web presses: a press on a live page held until it is a click, a drag or a hold.
    void armWebPress(const QMouseEvent& event, std::uint64_t frame, QWidget* target);
    QWidget* targetForWebPress(const FrameBodyPress& press) const;
    void deliverWebPress(const FrameBodyPress& press, bool held);
    bool backgroundPress(const QMouseEvent& event) const;
    const std::optional<FrameBodyPress>& pendingWebPress() const { return m_webPress.pending(); }

    // Media frames and related-frame travel, as the window's monitor sees them.
    void setMediaFocusFrame(std::uint64_t frame) override;
    std::uint64_t mediaWheelFrame() const { return m_mediaWheel.frame(); }
    void setRelatedFocus(bool engaged) { m_focusOwner.setRelated(engaged); }
    bool relatedFocus() const { return m_focusOwner.related(); }
    void interruptRelatedFocus() override { m_focusOwner.setRelated(false); }

    // Input focus and the keyboard.
    bool ownsInputFocus() const override;
    std::uint64_t keyboardPage() const override;
    bool pageInputFocused() const override;
    // 1: an overlay such as the command bar holds the keyboard; the view then refuses focus.
    void setOverlayInput(std::uint32_t overlay) override;
    bool deliverVisitedKey(const native::PlenixVisitedKey& key, std::uint64_t pageID) override;
    // Asked when Space is released over a frame: the action that enters it, or none.
    using SpaceFocusAction = SpaceTap::Action;
    void setSpaceFocusAction(SpaceFocusAction action) { m_space.setAction(std::move(action)); }
    // Plenix commands the arrow keys send; the frame operations take them once bound. Without a
    // handler the view pans by itself.
    void setPlenixCommandHandler(std::function<void(std::uint32_t command, bool reducedMotion)> handler)
    {
        m_commandHandler = std::move(handler);
    }
    void plenixCommand(std::uint32_t command, bool reducedMotion) override;
    bool spaceTapPending() const { return m_space.pending(); }

    // Live pages: the page table and the page views placed with each presented frame.
    LivePages& livePages() { return *m_live; }
    bool preparePage(std::uint64_t pageID, std::uint64_t plenix, std::uint64_t frame) override;
    void attachEmbeddedPage(const std::shared_ptr<native::PlenixEmbeddedPage>& page, std::uint64_t pageID) override;
    void waitForEmbeddedPixels(std::uint64_t pageID) override;
    bool removePage(std::uint64_t pageID) override;
    void beginLoadingPage(std::uint64_t pageID) override;
    void selectPage(std::uint64_t pageID) override;
    void invalidatePage(std::uint64_t pageID, std::uint64_t document, const std::string& address,
        const std::string& restoring) override;
    bool canKeepFocusedDocument(std::uint64_t pageID) const override;
    void setLoadingProgress(double progress, std::uint64_t pageID, std::uint64_t document) override;
    void pageLoaded(std::uint64_t pageID) override;
    bool prepareVisiblePage(std::uint64_t pageID) override;
    void retryPresentation(std::uint64_t pageID) override;
    void discardWebPreview(std::uint64_t frame, std::uint64_t plenix) override;
    // The view's housekeeping, every 1/30 s once started: held input, the page views'
    // hand-off and reports, and the one rendering status message.
    void maintain();

    // PageDirectory, over the live pages.
    const NativePageState* record(std::uint64_t page) const override;
    std::uint64_t currentPage() const override;
    const std::map<std::uint64_t, std::uint64_t>& displayedPages() const override;
    QWidget* presentationView(std::uint64_t page) const override;
    HeldPickupResponder* heldPickup(QWidget* target) const override;
    void focus(std::uint64_t page) override;

    // Input held while the current page resumes, replayed in order once it is live.
    void waitForPage(std::uint64_t pageID, std::uint64_t document, std::uint64_t activation) override;
    void resumePageInput(std::uint64_t pageID, std::uint64_t document) override;
    void endInputForPage(std::uint64_t pageID) override;
    void endPageInput();
    void cancelWaiting();
    void drainInput();
    bool buffering() const { return m_input.waiting(); }
    std::size_t bufferedEvents() const { return m_input.size(); }

    // The window's event monitor: answers whether the event, sent to `receiver` in this view's
    // window, is swallowed. The view installs it on the application when it has a window.
    bool routeWindowEvent(QObject* receiver, QEvent* event);

    // The renderer hands over the root frame of a view that hosts embedded pages, drawn for
    // output `generation`: it is presented when the widget's frame is swapped, together with the
    // page views placed for `displayed`. Answers whether the frame was taken.
    bool presentEmbeddedRoot(std::shared_ptr<PlenixDisplayedScene> displayed, std::uint64_t generation, double scale);
    const std::shared_ptr<PlenixDisplayedScene>& displayedScene() const { return m_frames.displayed(); }
    double contentsScale() const { return m_frames.contentsScale(); }

    // Activity code of a resize.
    static constexpr std::uint32_t resizedActivity = 107;

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void reportRendering(const std::string& text);
    // Inside the widget's context.
    void createGlRenderer();
    bool outputVisible() const;
    // The renderer exists once the view started it (the GL one once its context exists).
    bool hasRenderer() const { return m_lifecycle.started() && m_services.renderer != nullptr; }
    // The window was shown, hidden or minimised.
    void outputVisibilityChanged();
    void framePresented();
    // Tells the host's log once a frame on screen shows the camera a travel brought to rest.
    // A presented frame may show the image of the last drop.
    void watchImageDrop(const PlenixDisplayedScene* displayed);
    void reportCameraRest(const PlenixDisplayedScene* displayed);
    double backingScale() const;
    void updatePlacement();
    void updateSceneStatus();
    void updateSelectedAccessibility();
    void publishHeaders(const PlenixSceneStatus& status, bool branchMoving);
    // Steps the branch the tidy requests present; whether it moves.
    bool presentBranchMotion(std::uint32_t motion);
    void recordScenePreparation(const PlenixSceneStatus& status, std::uint64_t start, std::uint64_t end);
    std::uint64_t nowNanoseconds() const;
    // Ends a landed travel, or cancels one the window stopped showing.
    void maintainFocusTravel();
    std::uint64_t boundPage(std::uint64_t frame, std::uint64_t plenix) const;
    // Pointer routing.
    void click(const QMouseEvent& event, bool up, PointerButton button);
    bool manualClick(const QMouseEvent& event, bool up, PointerButton button);
    bool manualPress(const QMouseEvent& event, PointerButton button);
    void releaseBodyPress(const QMouseEvent& event);
    bool replayToBoardDrawnPage(const FrameBodyPress& press, std::uint64_t clicked, const QMouseEvent& release);
    void mouseDragged(const QMouseEvent& event);
    void mouseMoved(const QMouseEvent& event);
    void mouseExited();
    void installWindowMonitor();
    // Registers the view with the accessibility factory, or withdraws it.
    static void installAccessibility(PlenixHostView* view, bool alive);
    bool routeWindowMouse(QWidget* hit, QMouseEvent* event);
    // The drags and releases of presses the monitor took for the plenix.
    bool routeMonitoredMouse(QMouseEvent* event, bool leftDrag, bool leftUp);
    bool routeWindowPress(QWidget* hit, QMouseEvent* event, PointerButton button, QPointF local);
    // A left press on a live page's body outside focus mode.
    bool routeWebPagePress(QMouseEvent* event, QPointF local, QWidget* target);
    bool routeWindowWheel(QWidget* hit, const WheelRecord& wheel, const QWheelEvent* event);
    // A wheel sequence over a media frame or a page, as the record of its start says.
    void beginMediaWheel(QWidget* hit, QWidget* target, std::uint64_t body);
    void forwardMediaWheel(QWidget* view, const WheelRecord& wheel, const QWheelEvent* event);
    bool routeWindowMagnify(QWidget* hit, const MagnifyRecord& pinch, QNativeGestureEvent* event);
    // A left press over a media frame's view: the plenix takes it unless a control or the
    // frame in use should.
    bool routeMediaPress(QWidget* hit, const QMouseEvent& mouse, QPointF local);
    void zoomPlenixWithEvent(QPointF windowPosition, double factor);
    // Keyboard and buffering.
    bool bufferInput(BufferedNativeInput input);
    void refuseBufferedInput(std::uint64_t page);
    void drainEmbeddedInput(std::uint64_t page);
    void takeFocus(Qt::FocusReason reason);
    std::uint64_t uptimeMilliseconds() const;
    bool manualRoot() const { return m_settings.root && m_settings.manualFrames; }
    bool focusTravelInProgress();
    bool windowIsKeyWithoutSheet() const;
    SceneInputOutcome pointerSceneInput(SceneInputKind kind, QPointF point, std::uint64_t flags,
        const QMouseEvent* event);
    void pointerPageHover();
    bool pageFocused() const;
    void markTravel();
    // Selects the frame in the scene, as a press on it does.
    void pointerSelectFrame(std::uint64_t frame);

    HostViewServices m_services;
    ViewSettings m_settings;
    std::unique_ptr<SceneTable> m_scenes;
    OutputGeometry m_geometry;
    PresentationLayer m_layer;
    ViewLifecycle m_lifecycle;

    OwnServices m_own;
    std::unique_ptr<PlenixHostViewDriver> m_driver;
    std::unique_ptr<RenderLoop> m_loop;
    // With a telemetry folder, in a root view of a window that is not private.
    std::unique_ptr<GpuTelemetryWriter> m_telemetryWriter;

    PaintedFrames m_frames;
    CameraRest m_cameraRest;

    // Publication and status.
    // ScenePublicationHost
    platform::TimerService& publicationTimers() const override;
    platform::Executor& publicationQueue() const override;
    std::chrono::nanoseconds publicationTestDelay() const override;
    bool publicationPacesPages() const override;
    void publicationDue() override;
    ScenePublication m_publication {*this};
    HeaderProjection m_headers;
    SceneCounters m_sceneCounters;
    FocusTravel m_travel;
    FocusOwner m_focusOwner;
    SelectedAccessibility m_selectedAccessibility;

    // Headers and theme.
    std::function<void()> m_locationTarget;

    // Pointer input.
    PageDirectory* m_pages = nullptr;
    PointerGestures m_pointer;
    std::unique_ptr<QObject> m_windowMonitor;

    // Wheels and pinches.
    MagnifySequencer m_magnifySequencer;
    // WheelRouteHost
    platform::TimerService& wheelTimers() const override;
    platform::Executor& wheelQueue() const override;
    void wheelRunEnded(const WheelRecord& wheel) override;
    bool wheelPicksRecipient() const override;
    bool wheelPlenixFocus() const override;
    bool wheelHandTool() const override;
    std::optional<CurrentPage> wheelCurrentPage() const override;
    bool wheelPageWaiting() const override;
    bool holdWheel(const WheelRecord& wheel) override;
    std::uint64_t wheelContentAt(QPointF point) const override;
    std::uint64_t wheelSelectedFrame() const override;
    std::uint64_t wheelReadyPageAt(QPointF point) override;
    void panWithWheel(QPointF delta, bool travel) override;
    bool wheelZoomAllowed() override;
    bool wheelOverView(QPointF windowPoint) const override;
    void wheelZoomBegan() override;
    void zoomWithWheel(QPointF windowPoint, double factor) override;
    WheelRoute m_wheels {*this};
    // FocusPinchHost
    bool inFocusMode() const override;
    bool focusPinchFree() const override;
    std::optional<Start> focusPinchStart(const MagnifyRecord& pinch) const override;
    std::uint64_t focusPinchCurrentPage() const override;
    bool focusPinchPageListed(std::uint64_t page) const override;
    FocusPinchRoute m_pinch {*this};
    MediaWheel m_mediaWheel;

    // WebPressHost
    platform::TimerService& webPressTimers() const override;
    platform::Executor& webPressQueue() const override;
    void webPressHeld(const FrameBodyPress& press) override;
    void webPressDragged(const FrameBodyPress& press, const QMouseEvent& move) override;
    void webPressBackgroundClick(const FrameBodyPress& press, const QMouseEvent& release) override;
    bool webPressReleased(const FrameBodyPress& press, const QMouseEvent& release) override;
    WebPress m_webPress {*this};

    // HitTestHost
    const QWidget& hitView() const override;
    PageDirectory* hitPages() const override;
    bool hitHasScene() const override;
    std::uint64_t hitSceneBody(QPointF point) const override;
    bool hitIsWebpage(std::uint64_t frame) const override;
    bool hitOutputPresented() const override;
    bool hitFocusTravelling() const override;
    HitTest m_hits {*this};

    // SpaceTapHost
    bool spaceTapAllowed() const override;
    std::uint64_t spaceTapPlenix() const override;
    std::uint64_t spaceTapSelection() const override;
    bool spaceTapIsPage(std::uint64_t frame) const override;
    std::uint64_t spaceTapPointedFrame() const override;
    SpaceTap m_space {*this};
    std::function<void(std::uint32_t, bool)> m_commandHandler;

    // InputBufferHost
    std::uint64_t inputUptime() const override;
    platform::TimerService& inputTimers() const override;
    platform::Executor& inputQueue() const override;
    void inputDrainDue() override;
    InputBuffer m_input {*this};

    // CornerResizeHost
    bool resizeGripAllowed(QPointF point) const override;
    ResizeGrip sceneCornerAt(QPointF point) const override;
    ResizeGrip captureSceneCorner(QPointF point) override;
    bool resizeHoverShown() const override;
    std::optional<QPointF> resizeHoverPoint() const override;
    bool drawResizeGrip(ResizeGrip grip, bool reducedMotion) override;
    void setResizeCursor(std::optional<Qt::CursorShape> cursor) override;
    void requestResizeRender() override;
    void dragResizeCorner(std::uint64_t frame, QPointF point) override;
    void cornerResizeEnded(std::uint64_t frame, bool applied) override;
    void resizeSceneChanged() override;
    void cancelResizeInput() override;
    CornerResize m_resize {*this};

    native::PlenixHostViewCallbacks m_callbacks;
    native::PlenixHostViewFocusCallbacks m_focus;
    std::function<void(std::uint32_t)> m_activity;

    // Frame operations and tidy requests; made with the view, gone before its scenes.
    void bindOperations();
    void makeFrameOperations();
    void makePickups();
    void makeTidyRequests();
    void writeSummaryFiles(const PlenixConfiguration& configuration, bool drained) const;
    void startTelemetry();
    std::uint32_t overlayState() const;
    void pointedHeaderChanged();
    std::unique_ptr<FrameOperations> m_operations;
    std::unique_ptr<TidyRequests> m_tidy;
    std::unique_ptr<PickupCamera> m_pickupCamera;
    std::unique_ptr<PickupGuides> m_pickupGuides;
    ImageDropWatch m_imageDrop;
    BoardBackdrop m_backdrop;
    ShutdownWaiters m_shutdownWaiters;

    // Live pages; made with the view.
    void makeLivePages();
    void makePreviewCaptures();
    std::vector<BoardFrame> boardFrames() const;
    std::unique_ptr<LivePages> m_live;
    std::unique_ptr<PreviewCaptures> m_captures;
    RenderingStatusReporter m_renderingStatus;
};

// The real renderer over the GL widget's context; none when it cannot start. A view that
// hosts embedded pages takes its root frames through `presentEmbedded`.
using EmbeddedPresenter =
    std::function<bool(std::shared_ptr<PlenixDisplayedScene>, std::uint64_t generation, double scale)>;
std::unique_ptr<ViewRenderer> makeGlRenderer(QOpenGLWidget& widget, EmbeddedPresenter presentEmbedded);

// How the GL renderer ends, with its context current: a renderer may be destroyed only once its
// shutdown drained, so a shutdown that answers false is asked again, at most `attempts` times
// in all. True when it drained and `destroy` ran; a renderer that never drains is kept alive,
// since the GPU may still use what it holds.
inline constexpr int rendererShutdownAttempts = 3;
bool retireRenderer(int attempts, const std::function<bool()>& shutdown, const std::function<void()>& destroy);

} // namespace plenix::view
