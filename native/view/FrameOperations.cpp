/*
 * Turns requests about frames into calls on a plenix's scene: a method checks that the request
 * applies now, gathers viewport, window size and time from the host's callbacks, calls the scene
 * and then asks for a redraw where the result can show. Camera fits and reveals share the stored
 * insets, so these must be current before a viewport is computed. A delayed reveal runs through
 * three calls in order: beginRevealLayoutForFrame records the camera, headersPublished sees
 * whether the chrome changed, and completeRevealLayout reveals again at the measured size. Zooms,
 * fits, scene input, removals and resizes can cancel that waiting reveal on the way.
 */
#include "native/view/FrameOperations.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace plenix::view {
namespace {

// The two factors are reciprocals, so zooming in and then out returns to the starting scale: 1 x
// 1.25 x 0.8 = 1. Change them together.
constexpr double zoomInFactor = 1.25;
constexpr double zoomOutFactor = 0.8;
constexpr double panStep = 80;
// Keyboard commands keep the page views on the drawn frames for this long.
constexpr double commandTravel = 0.15;

// The count starts at the clock's own epoch, so a value means something only next to others from
// the same clock.
double seconds(platform::Instant instant)
{
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

bool usableSize(ViewSize size)
{
    // The finite test is needed beside the comparison: infinity is greater than 0 and would
    // otherwise pass. NaN fails either way.
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

} // namespace

FrameOperations::FrameOperations(FrameOperationsHost host)
    : m_host(std::move(host))
{
}

// An observer is installed only together with a non-empty location callback, so an empty callback
// means there is nothing to stop.
FrameOperations::~FrameOperations()
{
    // The observer calls back into these operations.
    if (m_locationTargetChanged && m_host.observeWindowBecameKey)
        m_host.observeWindowBecameKey({});
}

// Works for a plenix that is not the current one too, which is how frames can be placed, restored
// or removed out of sight.
PlenixScene* FrameOperations::sceneOf(std::uint64_t plenix) const
{
    return m_host.sceneForPlenix ? m_host.sceneForPlenix(plenix) : nullptr;
}

PlenixScene* FrameOperations::currentScene() const
{
    return m_host.scene ? m_host.scene() : nullptr;
}

bool FrameOperations::isCurrent(std::uint64_t plenix) const
{
    // Without a plenixID callback no id counts as current, not even 0, so operations still reach
    // the scene but schedule nothing.
    return m_host.plenixID && plenix == m_host.plenixID();
}

bool FrameOperations::closing() const
{
    return m_host.closing && m_host.closing();
}

bool FrameOperations::manualFrames() const
{
    return m_host.settings != nullptr && m_host.settings->manualFrames;
}

std::uint64_t FrameOperations::focusFrame() const
{
    return m_host.focusFrame ? m_host.focusFrame() : 0;
}

ViewSize FrameOperations::bounds() const
{
    return m_host.boundsSize ? m_host.boundsSize() : ViewSize {};
}

double FrameOperations::now() const
{
    return m_host.clock != nullptr ? seconds(m_host.clock->now()) : 0;
}

// Gates the operations that add or reserve frames. removeFrame checks manualFrames alone, so
// frames can still be removed while the view closes.
bool FrameOperations::manualOpen() const
{
    return manualFrames() && !closing();
}

void FrameOperations::schedule() const
{
    call(m_host.scheduleScene);
}

void FrameOperations::dropRevealFor(std::uint64_t plenix, std::uint64_t frame)
{
    // Both ids have to match; a reveal waiting for another frame, or for a frame of another
    // plenix, stays.
    if (m_pendingReveal && m_pendingReveal->plenix == plenix && m_pendingReveal->frame == frame)
        m_pendingReveal.reset();
}

void FrameOperations::dropSpaceTap(std::optional<std::pair<std::uint64_t, std::uint64_t>> only) const
{
    if (m_host.dropSpaceTap)
        m_host.dropSpaceTap(only);
}

// ------------------------------------------------------------------ placement and tabs

void FrameOperations::placeFrame(std::uint64_t frame, std::uint64_t plenix, double x, double y)
{
    // The position is written whichever plenix is meant; only the current one needs a redraw.
    plenix_scene_place(sceneOf(plenix), frame, x, y);
    if (isCurrent(plenix))
        schedule();
}

void FrameOperations::setTabSlots(std::span<const std::uint32_t> slots, std::uint64_t plenix)
{
    // The length test has to come before the copy below, which does not check the buffer's end:
    // 256 slots fill it exactly, 257 would run past it.
    if (!isCurrent(plenix) || closing() || slots.size() > maximumTabSlots)
        return;
    std::array<std::uint32_t, maximumTabSlots> buffer {};
    std::copy(slots.begin(), slots.end(), buffer.begin());
    plenix_scene_tab_slots(sceneOf(plenix), buffer.data(), std::uint32_t(slots.size()));
    schedule();
}

PlenixRect FrameOperations::cameraViewportForSize(ViewSize size) const
{
    // The insets are taken as stored: the app owns their sense.
    const CameraFitInsets& insets = m_cameraFitInsets;
    // A 1000 x 800 view with left 200, top 50 and bottom 30 gives origin (200, 50) and size 800 x
    // 720. Nothing is clamped, so insets larger than the view give a negative width or height.
    return {insets.left, insets.top, size.width - insets.left - insets.right, size.height - insets.top - insets.bottom};
}

ViewSize FrameOperations::creationWindowSizeWithFallback(ViewSize fallback) const
{
    // Two cases end in the fallback: a host without the callback, and a view that is in no window.
    if (m_host.windowSize)
        if (const std::optional<ViewSize> window = m_host.windowSize())
            return *window;
    return fallback;
}

PlenixSize FrameOperations::adjacentPageSize() const
{
    // Uses the same window size, with the same fallback, that createFrameAdjacent hands to the
    // scene, so both work from one measure.
    const ViewSize window = creationWindowSizeWithFallback(bounds());
    return plenix_adjacent_page_size(window.width, window.height);
}

void FrameOperations::fitTab(std::uint32_t slot, std::uint64_t plenix, const CameraFitInsets& insets, bool reduced)
{
    // Comes before the guard, so a related focus is interrupted even when the fit itself is then
    // refused.
    if (isCurrent(plenix))
        call(m_host.interruptRelatedFocus);
    if (focusFrame() != 0 || !isCurrent(plenix) || closing())
        return;
    // Stored before the viewport is computed, because cameraViewportForSize reads the member. The
    // insets stay in force for later reveals and fits, even if the scene declines this one.
    m_cameraFitInsets = insets;
    m_tabReducedMotion = reduced;
    const PlenixRect viewport = cameraViewportForSize(bounds());
    if (plenix_scene_fit_tab(sceneOf(plenix), slot, reduced, viewport.x, viewport.y, viewport.width, viewport.height,
            now())) {
        // Reached only when the scene took the fit; a refused one leaves the output generation and
        // the schedule alone.
        call(m_host.invalidateOutputGeneration);
        schedule();
    }
}

// ------------------------------------------------------------------ saved plenixes

void FrameOperations::reserveFrameIDs(std::uint64_t nextFrame, std::uint64_t nextStacking, std::uint64_t plenix)
{
    plenix_scene_reserve_frame_ids(sceneOf(plenix), nextFrame, nextStacking);
}

bool FrameOperations::restoreFrame(const PlenixSavedGeometry& geometry, std::uint64_t plenix, std::uint32_t kind,
    double inset)
{
    const PlenixRestoredFrame record {geometry.frame, geometry.stacking, geometry.x, geometry.y, geometry.width,
        geometry.height};
    // The scene receives a pointer to a record on this stack frame, filled in field by field from
    // the saved geometry.
    const bool restored = plenix_scene_restore(sceneOf(plenix), &record, kind, inset);
    if (restored && isCurrent(plenix))
        schedule();
    return restored;
}

PlenixSavedGeometry FrameOperations::geometryForFrame(std::uint64_t frame, std::uint64_t plenix) const
{
    return plenix_scene_geometry(sceneOf(plenix), frame);
}

std::optional<PlenixCamera> FrameOperations::readCameraToSave(std::uint64_t plenix) const
{
    const PlenixScene* scene = sceneOf(plenix);
    // An absent scene gives no value at all, so the caller cannot mistake it for a camera worth
    // saving.
    if (scene == nullptr)
        return std::nullopt;
    return plenix_scene_camera_to_save(scene);
}

bool FrameOperations::hasFrameChanges(std::uint64_t plenix) const
{
    return plenix_scene_pending_changes(sceneOf(plenix)) != 0;
}

std::vector<std::uint64_t> FrameOperations::changedFrames(std::uint64_t plenix)
{
    // The buffer is made at full batch size for the scene to write into, then cut to what was
    // reported.
    std::vector<std::uint64_t> frames(changeBatch);
    const std::uint64_t count = plenix_scene_changes(sceneOf(plenix), frames.data(), changeBatch);
    // The smaller of the two is taken so that a larger count cannot grow the list with zero ids: a
    // count of 300 keeps 256 entries, a count of 3 keeps 3.
    frames.resize(std::min<std::uint64_t>(count, changeBatch));
    return frames;
}

void FrameOperations::restoreCamera(std::uint64_t plenix, double x, double y, double scale)
{
    plenix_scene_restore_camera(sceneOf(plenix), x, y, scale);
    if (isCurrent(plenix))
        schedule();
}

std::uint64_t FrameOperations::targetFrame() const
{
    return plenix_scene_target(currentScene());
}

std::uint64_t FrameOperations::selectedFrame() const
{
    return plenix_scene_status(currentScene()).selected_frame;
}

void FrameOperations::setOverlayInput(std::uint32_t state)
{
    // Every nonzero state runs these cancellations again, even when it equals the stored one.
    // State 0 only records that the overlay input ended.
    if (state != 0) {
        call(m_host.endWheelZoom);
        call(m_host.clearPendingWebPress);
        call(m_host.interruptRelatedFocus);
        dropSpaceTap(std::nullopt);
        call(m_host.cancelFocusPinch);
        call(m_host.cancelMediaBodyPress);
    }
    // Written last, so a follow-up above that reads overlayInput still sees the previous state.
    m_overlayInput = state;
}

void FrameOperations::setSpaceFocusAction(SpaceFocusAction action)
{
    // Dropped before the action is replaced, so a tap begun under the old action is not answered
    // by the new one.
    dropSpaceTap(std::nullopt);
    m_spaceFocusAction = std::move(action);
}

// ------------------------------------------------------------------ location target

std::uint64_t FrameOperations::locationFrameForPlenix(std::uint64_t plenix) const
{
    const PlenixScene* scene = currentScene();
    // A host that cannot tell whether its window is key is treated as key, and one that cannot
    // tell about sheets as having none.
    if (scene == nullptr || closing() || !isCurrent(plenix) || (m_host.windowIsKey && !m_host.windowIsKey())
        || (m_host.windowHasSheet && m_host.windowHasSheet()))
        return 0;
    // The order of choice is focused frame, then selection, then the frame under the pointer.
    if (const std::uint64_t focused = focusFrame(); focused != 0)
        return focused;
    const PlenixSceneStatus status = plenix_scene_status(scene);
    // A selection settles the answer: if the selected frame has no detached header the result is
    // 0, and the pointer is not consulted.
    if (status.has_selection)
        return plenix_scene_has_detached_header(scene, status.selected_frame) ? status.selected_frame : 0;
    return m_host.frameUnderPointer ? m_host.frameUnderPointer(true) : 0;
}

void FrameOperations::setLocationTargetChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> changed)
{
    // The earlier observer goes first, whatever the new callback is, so passing an empty callback
    // also ends the observation.
    if (m_host.observeWindowBecameKey)
        m_host.observeWindowBecameKey({});
    m_locationTargetChanged = std::move(changed);
    // The window is looked at only now. Setting the callback while the view is in no window
    // installs no observer.
    const bool inWindow = m_host.windowSize && m_host.windowSize().has_value();
    if (m_locationTargetChanged && inWindow && m_host.observeWindowBecameKey)
        m_host.observeWindowBecameKey([this] { locationWindowBecameKey(); });
    // Forgetting the last plenix makes the refresh below report to the new callback at once, even
    // if the target is unchanged. With a current plenix id of 0 the pair can still match and
    // nothing is reported.
    m_lastLocationPlenix = 0;
    refreshLocationTarget();
}

void FrameOperations::refreshLocationTarget()
{
    if (!m_locationTargetChanged)
        return;
    const std::uint64_t plenix = m_host.plenixID ? m_host.plenixID() : 0;
    const std::uint64_t frame = locationFrameForPlenix(plenix);
    // Repeated refreshes with the same pair stay silent, so callers may refresh whenever something
    // might have changed.
    if (plenix == m_lastLocationPlenix && frame == m_lastLocationFrame)
        return;
    // Remembered before the callback runs: a callback that refreshes again finds the pair
    // unchanged and returns instead of recursing.
    m_lastLocationPlenix = plenix;
    m_lastLocationFrame = frame;
    m_locationTargetChanged(plenix, frame);
}

// ------------------------------------------------------------------ frames

std::uint64_t FrameOperations::createFrame(bool wholeView, double inset, bool reducedMotion)
{
    call(m_host.interruptRelatedFocus);
    if (!manualOpen())
        return 0;
    PlenixScene* scene = currentScene();
    if (scene == nullptr)
        return 0;
    const ViewSize size = bounds();
    // A whole-view frame ignores the chrome insets and takes the full bounds; otherwise the frame
    // is laid out in the part left uncovered.
    const PlenixRect viewport = wholeView ? PlenixRect {0, 0, size.width, size.height} : cameraViewportForSize(size);
    const ViewSize window = creationWindowSizeWithFallback(size);
    const std::uint64_t made = plenix_scene_insert(scene, wholeView, reducedMotion, viewport.x, viewport.y,
        viewport.width, viewport.height, inset, window.width, window.height, now());
    // Keyboard focus moves only to a frame that was really made, while the redraw is scheduled
    // either way.
    if (made != 0)
        call(m_host.focusPlenix);
    schedule();
    return made;
}

std::uint64_t FrameOperations::createFrameAdjacent(std::uint64_t source, std::uint64_t plenix, double inset, double gap,
    bool reveal)
{
    if (!manualOpen())
        return 0;
    const bool current = isCurrent(plenix);
    // Only the current plenix can be revealed. Elsewhere the frame is still made, but without
    // moving the camera or taking the keyboard focus.
    const bool revealed = reveal && current;
    const ViewSize size = bounds();
    const PlenixRect viewport = cameraViewportForSize(size);
    const ViewSize window = creationWindowSizeWithFallback(size);
    const std::uint64_t made = plenix_scene_adjacent(sceneOf(plenix), source, revealed, viewport.x, viewport.y,
        viewport.width, viewport.height, inset, window.width, window.height, gap);
    if (made == 0)
        return 0;
    if (revealed)
        call(m_host.focusPlenix);
    if (current)
        schedule();
    return made;
}

void FrameOperations::reserveLink(std::uint64_t link, std::uint64_t opener, std::uint64_t plenix, double inset)
{
    if (!manualOpen())
        return;
    const ViewSize window = creationWindowSizeWithFallback(bounds());
    plenix_scene_reserve_link(sceneOf(plenix), link, opener, inset, window.width, window.height);
}

void FrameOperations::releaseLink(std::uint64_t frame, std::uint64_t plenix)
{
    plenix_scene_release_link(sceneOf(plenix), frame);
}

PlacedLink FrameOperations::placeLink(std::uint64_t frame, std::uint64_t plenix, double inset, std::uint64_t order)
{
    if (!manualOpen())
        return {};
    const ViewSize window = creationWindowSizeWithFallback(bounds());
    // The opening order names the reservation; the frame is the one the link opens from.
    const PlenixPlacedLink placed =
        plenix_scene_place_link(sceneOf(plenix), order, frame, inset, window.width, window.height);
    // Frame 0 means nothing was placed, so there is nothing to draw; the no-space flag is passed
    // on in both cases.
    if (placed.frame != 0 && isCurrent(plenix))
        schedule();
    return {placed.frame, placed.no_space};
}

bool FrameOperations::reserveLanding(const PlenixSavedGeometry& geometry, std::uint64_t plenix, double inset)
{
    // The scene is given the address of a local copy, so the caller's geometry cannot change
    // through it.
    const PlenixSavedGeometry copy = geometry;
    return plenix_scene_reserve_landing(sceneOf(plenix), &copy, inset);
}

void FrameOperations::releaseLanding(std::uint64_t frame, std::uint64_t plenix)
{
    plenix_scene_release_landing(sceneOf(plenix), frame);
}

bool FrameOperations::connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix,
    std::uint64_t order)
{
    const bool connected = plenix_scene_connect(sceneOf(plenix), origin, child, order);
    if (connected && isCurrent(plenix))
        schedule();
    return connected;
}

bool FrameOperations::removeFrame(std::uint64_t frame, std::uint64_t plenix)
{
    const bool current = isCurrent(plenix);
    // Done while the frame still exists, and only when the travel has this frame as one of its
    // ends.
    if (current && m_host.relatedFocusInvolves && m_host.relatedFocusInvolves(frame))
        call(m_host.interruptRelatedFocus);
    // The waiting tap and reveal are dropped before the refusals below, so they go even when the
    // call returns false.
    dropSpaceTap(std::pair {plenix, frame});
    dropRevealFor(plenix, frame);
    if (frame == 0 || !manualFrames())
        return false;
    // Any captured corner resize in the current plenix is given up, not just one on this frame,
    // and before the scene changes beneath it.
    if (current && m_host.cornerGripCaptured && m_host.cornerGripCaptured())
        call(m_host.abandonCornerResize);
    const bool removed = plenix_scene_remove(sceneOf(plenix), frame);
    if (current)
        schedule();
    return removed;
}

bool FrameOperations::isWebpage(std::uint64_t frame, std::uint64_t plenix) const
{
    return plenix_scene_is_webpage(sceneOf(plenix), frame);
}

void FrameOperations::setContentKind(std::uint32_t kind, std::uint64_t plenix, std::uint64_t frame)
{
    if (plenix_scene_set_kind(sceneOf(plenix), frame, kind) && isCurrent(plenix))
        schedule();
}

ViewSize FrameOperations::frameSize(std::uint64_t frame, std::uint64_t plenix) const
{
    const PlenixScene* scene = sceneOf(plenix);
    const PlenixFrameBody body = plenix_scene_frame(scene, frame);
    // Web pages answer whole points, so a body of 640.7 x 480.2 reads as 640 x 480; other kinds
    // keep their fractions.
    if (plenix_scene_is_webpage(scene, frame))
        return {std::floor(body.width), std::floor(body.height)};
    return {body.width, body.height};
}

bool FrameOperations::resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height)
{
    // Comes before the size checks: even a refused resize cancels a reveal waiting for this frame.
    dropRevealFor(plenix, frame);
    const double scale = m_host.backingScale ? m_host.backingScale() : 1;
    // The limit holds in pixels after rounding up. At scale 2, 2048 points give 4096 and fit,
    // while 2048.25 points give 4097 and are refused.
    const auto fits = [scale](double points) {
        return std::isfinite(points) && points >= 1 && std::ceil(points * scale) <= maximumTexturePixels;
    };
    if (!std::isfinite(scale) || scale <= 0 || !fits(width) || !fits(height))
        return false;
    PlenixScene* scene = sceneOf(plenix);
    // Rounding down comes after the check, which demanded at least 1 point, so a page side cannot
    // fall to 0.
    if (plenix_scene_is_webpage(scene, frame)) {
        width = std::floor(width);
        height = std::floor(height);
    }
    // The scene takes its limit in points, hence the division: 4096 pixels at scale 2 are 2048
    // points.
    if (!plenix_scene_resize_frame(scene, frame, width, height, maximumTexturePixels / scale))
        return false;
    if (m_host.syncViewportForFrame)
        m_host.syncViewportForFrame(frame, plenix, true);
    schedule();
    call(m_host.requestRender);
    return true;
}

bool FrameOperations::fitImage(std::uint64_t frame, std::uint64_t plenix, ViewSize naturalSize)
{
    if (closing() || !isCurrent(plenix))
        return false;
    const PlenixRect viewport = cameraViewportForSize(bounds());
    // Only the size of the uncovered area is passed, not its origin: this sets how large the image
    // may be and does not move the camera.
    if (!plenix_scene_fit_image(sceneOf(plenix), frame, naturalSize.width, naturalSize.height, viewport.width,
            viewport.height))
        return false;
    schedule();
    return true;
}

PlenixSavedGeometry FrameOperations::imageDropSlot(std::uint64_t frame, std::uint64_t plenix, double x, double y,
    ViewSize placement, bool reserve)
{
    if (closing() || !isCurrent(plenix))
        return {};
    const PlenixRect viewport = cameraViewportForSize(bounds());
    return plenix_scene_image_drop_slot(sceneOf(plenix), frame, reserve, x, y, viewport.width, viewport.height,
        placement.width, placement.height);
}

// ------------------------------------------------------------------ reveals

bool FrameOperations::revealFrame(std::uint64_t frame, std::uint64_t plenix, bool onCreation, bool reducedMotion)
{
    const bool current = isCurrent(plenix);
    // The interruption is asked for before the guard, so it happens in the current plenix even if
    // focus mode then refuses the reveal.
    if (current)
        call(m_host.interruptRelatedFocus);
    if (focusFrame() != 0 || !current || closing())
        return false;
    const PlenixRect viewport = cameraViewportForSize(bounds());
    if (!plenix_scene_reveal(sceneOf(plenix), frame, onCreation, reducedMotion, viewport.x, viewport.y, viewport.width,
            viewport.height, now()))
        return false;
    call(m_host.invalidateOutputGeneration);
    schedule();
    return true;
}

void FrameOperations::revealOpenedTab(std::uint64_t frame, bool reducedMotion)
{
    PlenixScene* scene = currentScene();
    if (focusFrame() != 0 || closing() || scene == nullptr)
        return;
    // An opened tab supersedes whatever reveal was waiting, whether or not the scene then moves
    // the camera.
    m_pendingReveal.reset();
    const PlenixRect viewport = cameraViewportForSize(bounds());
    if (plenix_scene_reveal_link(scene, frame, reducedMotion, viewport.x, viewport.y, viewport.width, viewport.height,
            now())) {
        call(m_host.invalidateOutputGeneration);
        schedule();
    }
}

bool FrameOperations::prepareOverviewReveal(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion)
{
    if (focusFrame() != 0 || closing())
        return false;
    // The current plenix takes the ordinary path, which also interrupts related focus, invalidates
    // the output generation and schedules.
    if (isCurrent(plenix))
        return revealFrame(frame, plenix, false, reducedMotion);
    // The plenix opens already framed; it is not shown, so nothing is scheduled.
    const PlenixRect viewport = cameraViewportForSize(bounds());
    return plenix_scene_reveal(sceneOf(plenix), frame, false, reducedMotion, viewport.x, viewport.y, viewport.width,
        viewport.height, now());
}

void FrameOperations::beginRevealLayoutForFrame(std::uint64_t frame, std::uint64_t plenix)
{
    PlenixScene* scene = currentScene();
    if (!manualFrames() || !isCurrent(plenix) || scene == nullptr || closing())
        return;
    const PlenixSceneStatus status = plenix_scene_status(scene);
    // Only the selected frame gets a second reveal; for another frame an existing pending reveal
    // is left as it was.
    if (status.selected_frame != frame)
        return;
    // The baseline is the chrome state of the last measured viewport. The host's present state
    // serves only until a measurement exists.
    const bool contextual = m_measuredViewport ? m_measuredViewport->contextual
        : m_host.contextualControlsVisible     ? m_host.contextualControlsVisible()
                                               : false;
    // The camera is copied here so that completeRevealLayout can tell whether it moved while the
    // reveal waited. A newer call replaces the older reveal.
    m_pendingReveal =
        PendingFrameReveal {plenix, frame, status.camera_x, status.camera_y, status.camera_scale, contextual, 0};
}

void FrameOperations::headersPublished()
{
    if (!m_pendingReveal || m_pendingReveal->stage != 0)
        return;
    const bool contextual = m_host.contextualControlsVisible && m_host.contextualControlsVisible();
    // The chrome did not change, so the first reveal already framed the frame.
    if (m_pendingReveal->contextual == contextual) {
        m_pendingReveal.reset();
        return;
    }
    // The reveal now waits for a measurement taken with the new chrome state; one with the other
    // state will not complete it.
    m_pendingReveal->contextual = contextual;
    m_pendingReveal->stage = 1;
    // The measurement may arrive before the headers do. It is then used at once, and the stage
    // must already be 1 or completeRevealLayout would ignore it.
    if (m_measuredViewport && m_measuredViewport->contextual == contextual)
        completeRevealLayout(m_measuredViewport->size, contextual);
}

void FrameOperations::completeRevealLayout(ViewSize size, bool contextual)
{
    // An unusable size ends the waiting reveal but keeps the last good measurement.
    if (!usableSize(size)) {
        m_pendingReveal.reset();
        return;
    }
    // Kept even when no reveal waits, since beginRevealLayoutForFrame and headersPublished read it
    // later.
    m_measuredViewport = MeasuredPlenixViewport {size, contextual};
    if (!m_pendingReveal || m_pendingReveal->stage != 1 || m_pendingReveal->contextual != contextual)
        return;
    // Copied out and cleared before the checks, so the reveal gets one attempt and is not retried
    // if a check fails.
    const PendingFrameReveal reveal = *m_pendingReveal;
    m_pendingReveal.reset();
    PlenixScene* scene = currentScene();
    if (closing() || scene == nullptr || (m_host.inLiveResize && m_host.inLiveResize()) || !isCurrent(reveal.plenix))
        return;
    // A camera the user moved meanwhile is left alone.
    const PlenixSceneStatus status = plenix_scene_status(scene);
    // Exact comparison is intended: the values were copied from the same status fields, so any
    // difference means the camera changed.
    if (status.selected_frame != reveal.frame || status.camera_x != reveal.x || status.camera_y != reveal.y
        || status.camera_scale != reveal.scale)
        return;
    const PlenixRect viewport = cameraViewportForSize(size);
    if (plenix_scene_reveal(scene, reveal.frame, true, true, viewport.x, viewport.y, viewport.width, viewport.height,
            now()))
        schedule();
}

void FrameOperations::selectFrame(std::uint64_t frame)
{
    call(m_host.interruptRelatedFocus);
    if (focusFrame() != 0)
        return;
    call(m_host.invalidateOutputGeneration);
    // A reveal waiting for the frame being selected survives; one for a different frame is out of
    // date.
    if (m_pendingReveal && m_pendingReveal->frame != frame)
        m_pendingReveal.reset();
    PlenixScene* scene = currentScene();
    plenix_scene_resume_displayed_link(scene, m_host.displayedScene ? m_host.displayedScene() : nullptr);
    plenix_scene_select(scene, frame);
    schedule();
}

// ------------------------------------------------------------------ plenix commands

void FrameOperations::zoom(PlenixScene* scene, bool relative, double value, bool reduced)
{
    // The zoom is anchored at the middle of the whole view, insets not counted: (500, 400) in a
    // 1000 x 800 view. The waiting reveal is dropped only if the scene accepts the command.
    const ViewSize size = bounds();
    if (plenix_scene_zoom_command(scene, relative, reduced, value, size.width / 2, size.height / 2, now()))
        m_pendingReveal.reset();
}

void FrameOperations::fit(PlenixScene* scene, bool selectionOnly, bool reduced)
{
    if (!manualFrames())
        return;
    const PlenixRect viewport = cameraViewportForSize(bounds());
    if (plenix_scene_fit_contents(scene, selectionOnly, reduced, viewport.x, viewport.y, viewport.width,
            viewport.height, now()))
        m_pendingReveal.reset();
}

// The demonstration scene made again with a new epoch; a refused fixture keeps the scene the view
// shows rather than leaving it with none.
void FrameOperations::regenerateFixtures()
{
    if (m_host.settings == nullptr || !m_host.settings->sceneDemo || !m_host.replaceScene)
        return;
    // Input in progress is cancelled before the new scene is made, and stays cancelled if the
    // making fails.
    call(m_host.cancelInput);
    const ViewSettings& settings = *m_host.settings;
    // The epoch rises even when the scene is refused: from 4, a failed attempt leaves 5 and the
    // next one uses 6.
    OwnedScene fresh(
        plenix_scene_create(settings.fixtureCount, settings.runsPage, settings.fixtureLayout, ++m_sceneEpoch));
    if (!fresh)
        return;
    // The page gets its size while the new scene is still owned here, before the view can show it.
    if (settings.runsPage) {
        const ViewSize page = m_host.pageSize ? m_host.pageSize() : settings.pageSize;
        plenix_scene_resize_page(fresh.get(), page.width, page.height);
    }
    m_host.replaceScene(std::move(fresh));
}

void FrameOperations::plenixCommand(std::uint32_t command, bool reducedMotion)
{
    call(m_host.interruptRelatedFocus);
    PlenixScene* scene = currentScene();
    if (focusFrame() != 0 || closing() || scene == nullptr)
        return;
    // Without manual frames the commands need keyboard focus in the plenix; with them they work
    // regardless of it.
    const bool plenixFocus = m_host.plenixFocus && m_host.plenixFocus();
    if (!plenixFocus && !manualFrames())
        return;
    if (manualFrames() && m_host.travelFor)
        m_host.travelFor(commandTravel);

    const auto input = [&](SceneInputKind kind, double x, double y, double value) {
        // Scene input moves the camera, so a reveal waiting for the chrome no longer applies.
        m_pendingReveal.reset();
        const SceneInputEvent event {kind, x, y, value, 0, 0};
        // The host's route is preferred. The direct call below does the same job for a host
        // without one.
        if (m_host.sceneInput) {
            m_host.sceneInput(event);
            return;
        }
        // Static, so the fallback clock is made once and outlives the call that borrows it.
        static const platform::SteadyClock steady;
        plenix::view::sceneInput(scene, m_host.displayedScene ? m_host.displayedScene() : nullptr, event, std::nullopt,
            m_host.clock != nullptr ? *m_host.clock : steady, {});
    };

    // The enum has a fixed underlying type, so casting an unlisted code is well defined: 14 simply
    // lands in the default case.
    switch (static_cast<PlenixCommand>(command)) {
    case PlenixCommand::zoomIn:
        zoom(scene, true, zoomInFactor, reducedMotion);
        break;
    case PlenixCommand::zoomOut:
        zoom(scene, true, zoomOutFactor, reducedMotion);
        break;
    case PlenixCommand::resetCamera:
        input(SceneInputKind::resetCamera, 0, 0, 1);
        break;
    case PlenixCommand::panLeft:
        // The pan value runs opposite to the command's name: left sends +80 in x and right -80, up
        // sends +80 in y and down -80.
        input(SceneInputKind::pan, panStep, 0, 0);
        break;
    case PlenixCommand::panRight:
        input(SceneInputKind::pan, -panStep, 0, 0);
        break;
    case PlenixCommand::panDown:
        input(SceneInputKind::pan, 0, -panStep, 0);
        break;
    case PlenixCommand::panUp:
        input(SceneInputKind::pan, 0, panStep, 0);
        break;
    case PlenixCommand::regenerateFixtures:
        // The scene pointer read at the top may no longer be the current one after this, so it
        // must not be used again in this call.
        regenerateFixtures();
        break;
    case PlenixCommand::selectNext: {
        const ViewSize size = bounds();
        plenix_scene_select_next(scene, size.width, size.height);
        break;
    }
    case PlenixCommand::half:
        // These three set an absolute scale, unlike zoomIn and zoomOut, which multiply the present
        // one.
        zoom(scene, false, 0.5, reducedMotion);
        break;
    case PlenixCommand::actual:
        zoom(scene, false, 1, reducedMotion);
        break;
    case PlenixCommand::double_:
        zoom(scene, false, 2, reducedMotion);
        break;
    case PlenixCommand::fit:
        fit(scene, false, reducedMotion);
        break;
    case PlenixCommand::selection:
        fit(scene, true, reducedMotion);
        break;
    default:
        break;
    }
    schedule();
}

} // namespace plenix::view
