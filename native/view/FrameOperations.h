#pragma once

// The frame-level operations of the plenix view: creating, placing, restoring, resizing and
// removing frames, link frames and landings, tab slots and fits, reveals (including the reveal
// that waits for the app's chrome to settle), the location target, selection and the numbered
// plenix commands. Each is a thin layer over one scene function; what this adds is the guards,
// the viewport the view measures and the follow-up it schedules. Main thread only.

#include "native/view/SceneInput.h"
#include "native/view/ViewSettings.h"

#include "renderer/capi/plenix.h"

#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace plenix::view {

// The part of the view the app's chrome covers, in points.
struct CameraFitInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const CameraFitInsets&) const = default;
};

// A reveal that waits for the chrome to settle, with the camera when it began.
struct PendingFrameReveal {
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
    double x = 0;
    double y = 0;
    double scale = 0;
    bool contextual = false;
    // 0 waiting for the next header publication, 1 waiting for the measured viewport.
    std::int32_t stage = 0;
};

// The last size of the plenix area the app measured.
struct MeasuredPlenixViewport {
    ViewSize size;
    bool contextual = false;
};

// Plenix command codes; the app's zoom actions and the arrow keys send them.
enum class PlenixCommand : std::uint32_t {
    zoomIn = 0,
    zoomOut = 1,
    resetCamera = 2,
    panLeft = 3,
    panRight = 4,
    panDown = 5,
    panUp = 6,
    regenerateFixtures = 7,
    selectNext = 8,
    half = 9,
    actual = 10,
    double_ = 11,
    fit = 12,
    selection = 13,
};

// A frame placed from a reservation; frame 0 when none was placed.
struct PlacedLink {
    std::uint64_t frame = 0;
    bool noSpace = false;
    bool operator==(const PlacedLink&) const = default;
};

struct SceneDestroyer {
    void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
};
using OwnedScene = std::unique_ptr<PlenixScene, SceneDestroyer>;

// What the operations read of the view and the follow-ups they ask of it. Unset members read
// as their neutral answer (no scene, not closing, nothing focused) and unset follow-ups do
// nothing, so a test sets only what it looks at.
struct FrameOperationsHost {
    const ViewSettings* settings = nullptr;
    // The media clock; `now` is seconds of it.
    const platform::Clock* clock = nullptr;

    std::function<PlenixScene*(std::uint64_t plenix)> sceneForPlenix;
    std::function<PlenixScene*()> scene;
    std::function<std::uint64_t()> plenixID;
    std::function<bool()> closing;
    // The plenix has keyboard focus.
    std::function<bool()> plenixFocus;
    std::function<std::uint64_t()> focusFrame;
    std::function<ViewSize()> boundsSize;
    // The window's frame size; none while the view is in no window.
    std::function<std::optional<ViewSize>()> windowSize;
    std::function<double()> backingScale;
    std::function<bool()> windowIsKey;
    std::function<bool()> windowHasSheet;
    std::function<bool()> inLiveResize;
    // Set by the header operations from the app's mounted headers.
    std::function<bool()> contextualControlsVisible;
    std::function<const PlenixDisplayedScene*()> displayedScene;
    std::function<std::uint64_t(bool includeImages)> frameUnderPointer;
    // The page size a demonstration scene's running page takes.
    std::function<ViewSize()> pageSize;

    std::function<void()> scheduleScene;
    std::function<void()> requestRender;
    std::function<void()> invalidateOutputGeneration;
    std::function<void()> interruptRelatedFocus;
    std::function<void()> focusPlenix;
    std::function<void(std::uint64_t frame, std::uint64_t plenix, bool liveResize)> syncViewportForFrame;
    // The view's scene input, which the telemetry copy stream records.
    std::function<void(const SceneInputEvent& input)> sceneInput;
    // The camera counts as travelling for this many seconds from now.
    std::function<void(double seconds)> travelFor;
    // Whether a related-focus travel is engaged with this frame as its source or child.
    std::function<bool(std::uint64_t frame)> relatedFocusInvolves;
    // Drops the pending space-bar tap: any (none) or only the one for (plenix, frame).
    std::function<void(std::optional<std::pair<std::uint64_t, std::uint64_t>> only)> dropSpaceTap;
    std::function<bool()> cornerGripCaptured;
    // Ends a captured corner resize without committing it.
    std::function<void()> abandonCornerResize;
    // Overlay input takes the pointer: the gestures it would cut short.
    std::function<void()> endWheelZoom;
    std::function<void()> clearPendingWebPress;
    std::function<void()> cancelFocusPinch;
    // Cancels the input when the media pointer and a body press are both active.
    std::function<void()> cancelMediaBodyPress;
    std::function<void()> cancelInput;
    // Replaces the current scene with a new demonstration scene.
    std::function<void(OwnedScene scene)> replaceScene;
    // Observes the window becoming key while set; unset stops observing.
    std::function<void(std::function<void()> becameKey)> observeWindowBecameKey;
};

class FrameOperations {
public:
    static constexpr std::size_t maximumTabSlots = 256;
    static constexpr std::uint32_t changeBatch = 256;
    // The largest page texture edge, in pixels.
    static constexpr double maximumTexturePixels = 4096;

    explicit FrameOperations(FrameOperationsHost host);
    // Stops observing the window, which may outlive the operations.
    ~FrameOperations();
    FrameOperations(const FrameOperations&) = delete;
    FrameOperations& operator=(const FrameOperations&) = delete;

    // Placement and tabs.
    void placeFrame(std::uint64_t frame, std::uint64_t plenix, double x, double y);
    // A list longer than 256 entries is ignored whole.
    void setTabSlots(std::span<const std::uint32_t> slots, std::uint64_t plenix);
    void updateCameraFitInsets(const CameraFitInsets& insets) { m_cameraFitInsets = insets; }
    const CameraFitInsets& cameraFitInsets() const { return m_cameraFitInsets; }
    PlenixRect cameraViewportForSize(ViewSize size) const;
    ViewSize creationWindowSizeWithFallback(ViewSize fallback) const;
    // What the engine asks of the views above a page: the size of a page opened beside it.
    PlenixSize adjacentPageSize() const;
    void fitTab(std::uint32_t slot, std::uint64_t plenix, const CameraFitInsets& insets, bool reduced);
    bool tabReducedMotion() const { return m_tabReducedMotion; }

    // Saved plenixes.
    void reserveFrameIDs(std::uint64_t nextFrame, std::uint64_t nextStacking, std::uint64_t plenix);
    bool restoreFrame(const PlenixSavedGeometry& geometry, std::uint64_t plenix, std::uint32_t kind, double inset);
    PlenixSavedGeometry geometryForFrame(std::uint64_t frame, std::uint64_t plenix) const;
    std::optional<PlenixCamera> readCameraToSave(std::uint64_t plenix) const;
    bool hasFrameChanges(std::uint64_t plenix) const;
    // At most 256 identifiers, in the scene's order; a later call answers only newer changes.
    std::vector<std::uint64_t> changedFrames(std::uint64_t plenix);
    void restoreCamera(std::uint64_t plenix, double x, double y, double scale);
    std::uint64_t targetFrame() const;
    std::uint64_t selectedFrame() const;

    // Overlay input state (0 none; 1 an active wheel zoom, 2 its end).
    void setOverlayInput(std::uint32_t state);
    std::uint32_t overlayInput() const { return m_overlayInput; }

    // The location target: which frame the address field speaks of.
    std::uint64_t locationFrameForPlenix(std::uint64_t plenix) const;
    void setLocationTargetChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> changed);
    void refreshLocationTarget();
    void locationWindowBecameKey() { refreshLocationTarget(); }

    // Frames. Operations of manual frames answer 0 or false outside that mode.
    std::uint64_t createFrame(bool wholeView, double inset, bool reducedMotion);
    std::uint64_t createFrameAdjacent(std::uint64_t source, std::uint64_t plenix, double inset, double gap,
        bool reveal);
    void reserveLink(std::uint64_t link, std::uint64_t opener, std::uint64_t plenix, double inset);
    void releaseLink(std::uint64_t frame, std::uint64_t plenix);
    // Places the link reserved under `order` from the opener `frame`.
    PlacedLink placeLink(std::uint64_t frame, std::uint64_t plenix, double inset, std::uint64_t order);
    bool reserveLanding(const PlenixSavedGeometry& geometry, std::uint64_t plenix, double inset);
    void releaseLanding(std::uint64_t frame, std::uint64_t plenix);
    bool connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix, std::uint64_t order);
    bool removeFrame(std::uint64_t frame, std::uint64_t plenix);
    bool isWebpage(std::uint64_t frame, std::uint64_t plenix) const;
    void setContentKind(std::uint32_t kind, std::uint64_t plenix, std::uint64_t frame);
    // A webpage's size is in whole points.
    ViewSize frameSize(std::uint64_t frame, std::uint64_t plenix) const;
    bool resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height);
    bool fitImage(std::uint64_t frame, std::uint64_t plenix, ViewSize naturalSize);
    // A slot beside `frame` for an image let go at a view point; with `reserve` its frame id
    // and stacking are set aside. All zero for none.
    PlenixSavedGeometry imageDropSlot(std::uint64_t frame, std::uint64_t plenix, double x, double y, ViewSize placement,
        bool reserve);

    // Reveals.
    bool revealFrame(std::uint64_t frame, std::uint64_t plenix, bool onCreation, bool reducedMotion);
    void revealOpenedTab(std::uint64_t frame, bool reducedMotion);
    bool prepareOverviewReveal(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion);
    void beginRevealLayoutForFrame(std::uint64_t frame, std::uint64_t plenix);
    // After each header publication of the view.
    void headersPublished();
    void completeRevealLayout(ViewSize size, bool contextual);
    void cancelPendingReveal() { m_pendingReveal.reset(); }
    const std::optional<PendingFrameReveal>& pendingReveal() const { return m_pendingReveal; }
    const std::optional<MeasuredPlenixViewport>& measuredViewport() const { return m_measuredViewport; }

    void selectFrame(std::uint64_t frame);
    // Codes above 13 only schedule.
    void plenixCommand(std::uint32_t command, bool reducedMotion);

    // What the space-bar tap asks for the frame to enter: the callback that enters it, or none.
    using SpaceFocusAction = std::function<std::function<void()>(std::uint64_t plenix, std::uint64_t frame)>;
    void setSpaceFocusAction(SpaceFocusAction action);
    const SpaceFocusAction& spaceFocusAction() const { return m_spaceFocusAction; }

    std::uint64_t sceneEpoch() const { return m_sceneEpoch; }
    void setSceneEpoch(std::uint64_t epoch) { m_sceneEpoch = epoch; }

private:
    PlenixScene* sceneOf(std::uint64_t plenix) const;
    PlenixScene* currentScene() const;
    bool isCurrent(std::uint64_t plenix) const;
    bool closing() const;
    bool manualFrames() const;
    std::uint64_t focusFrame() const;
    ViewSize bounds() const;
    double now() const;
    // Manual-frames mode and not closing.
    bool manualOpen() const;
    void schedule() const;
    void dropRevealFor(std::uint64_t plenix, std::uint64_t frame);
    void dropSpaceTap(std::optional<std::pair<std::uint64_t, std::uint64_t>> only) const;
    void call(const std::function<void()>& follow) const
    {
        if (follow)
            follow();
    }
    void zoom(PlenixScene* scene, bool relative, double value, bool reduced);
    void regenerateFixtures();
    void fit(PlenixScene* scene, bool selectionOnly, bool reduced);

    FrameOperationsHost m_host;
    CameraFitInsets m_cameraFitInsets;
    bool m_tabReducedMotion = false;
    std::optional<PendingFrameReveal> m_pendingReveal;
    std::optional<MeasuredPlenixViewport> m_measuredViewport;
    std::uint32_t m_overlayInput = 0;
    std::function<void(std::uint64_t, std::uint64_t)> m_locationTargetChanged;
    std::uint64_t m_lastLocationPlenix = 0;
    std::uint64_t m_lastLocationFrame = 0;
    std::uint64_t m_sceneEpoch = 0;
    SpaceFocusAction m_spaceFocusAction;
};

} // namespace plenix::view
