// The view's frame operations and tidy requests: their host records bound to the view's own
// state, and the bridge's port members that reach them.
#include "native/view/PlenixHostView.h"
#include "native/view/ViewBindings.h"

#include <QApplication>
#include <QCursor>

namespace plenix::view {
namespace {

// The four values are passed by position, so this order has to match the member order of
// CameraFitInsets.
CameraFitInsets fitInsets(const native::PlenixFitInsets& insets)
{
    return {insets.top, insets.left, insets.bottom, insets.right};
}

} // namespace

// Builds the helpers the rest of the view forwards to. makeFrameOperations has to come before
// makeTidyRequests, which dereferences m_operations. Most of the forwarding methods below use
// these pointers without a check, so they may be called only after this has run.
void PlenixHostView::bindOperations()
{
    makeFrameOperations();
    makePickups();
    makeTidyRequests();
    // The arrow keys and the app's zoom actions go through the operations.
    setPlenixCommandHandler([this](std::uint32_t command, bool reducedMotion) {
        // Dropped before the command runs, so a reveal still waiting for its layout cannot act on
        // the board after the user has moved on.
        cancelPendingReveal();
        m_operations->plenixCommand(command, reducedMotion);
    });
}

// Starts from the record that frameOperationsHost fills through what the view shows, then sets the
// members that need the view's own state. The callbacks capture `this` and read the state when
// called, so they see current values and must not be used after the view is gone. The record is
// moved into FrameOperations at the end; a member set after that move would not reach it.
void PlenixHostView::makeFrameOperations()
{
    FrameOperationsHost host = frameOperationsHost(*this, m_services.timers->clock());
    host.plenixFocus = [this] { return m_focusOwner.plenix(); };
    // The view's own live resize is a corner held by the pointer.
    host.inLiveResize = [this] { return m_resize.captured(); };
    host.contextualControlsVisible = [this] { return m_headers.contextualControls(); };
    host.windowIsKey = [this] { return window()->isActiveWindow(); };
    // The active modal widget is looked up for the whole application, so a modal dialog of another
    // window counts here too.
    host.windowHasSheet = [] { return QApplication::activeModalWidget() != nullptr; };
    host.backingScale = [this] { return backingScale(); };
    // Reads the cursor position at the time of the call, not that of the last mouse event, and
    // ignores the argument. A cursor outside the view answers 0, no frame, without asking the hit
    // test.
    host.frameUnderPointer = [this](bool) -> std::uint64_t {
        const QPointF point = mapFromGlobal(QCursor::pos());
        if (!rect().contains(point.toPoint()))
            return 0;
        return m_hits.bodyAt(plenixPoint(point));
    };
    // The two steps belong together: the layer goes on asking for the old generation until it is
    // given the number the geometry has just moved to.
    host.invalidateOutputGeneration = [this] {
        m_geometry.invalidateOutputGeneration();
        m_layer.setRequestedGeneration(m_geometry.configuration().output_generation);
    };
    host.travelFor = [this](double seconds) {
        // The seconds arrive as a double, so they go through a floating-point duration first;
        // building a duration from whole seconds would lose the fraction of a 0.25 s travel.
        m_publication.travelFor(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
    };
    // True only while the focus owner reports a related focus, and then only for the focused frame
    // or the frame whose header is pointed at.
    host.relatedFocusInvolves = [this](std::uint64_t frame) {
        return m_focusOwner.related() && (frame == m_travel.frame() || frame == m_headers.pointed());
    };
    // With a pair, only a tap belonging to those two ids is dropped; with no value, whatever tap
    // is held goes.
    host.dropSpaceTap = [this](std::optional<std::pair<std::uint64_t, std::uint64_t>> only) {
        if (only)
            m_space.dropFor(only->first, only->second);
        else
            m_space.drop();
    };
    host.cornerGripCaptured = [this] { return m_resize.captured(); };
    host.abandonCornerResize = [this] { m_resize.finish(false); };
    host.endWheelZoom = [this] { m_wheels.endZoom(); };
    host.clearPendingWebPress = [this] { m_webPress.clear(); };
    host.cancelFocusPinch = [this] { cancelFocusPinch(); };
    // Both conditions must hold, so a press on a media body is cancelled while other pointer
    // gestures carry on.
    host.cancelMediaBodyPress = [this] {
        if (m_pointer.mediaPointer() && m_pointer.bodyPress())
            cancelInput();
    };
    host.cancelInput = [this] { cancelInput(); };
    // Ownership passes only if the replacement is accepted. On refusal `scene` is not released, so
    // it still owns the scene when the callback returns. The anchors are reset and a new scene is
    // scheduled in either case.
    host.replaceScene = [this](OwnedScene scene) {
        if (m_scenes->replaceScene(scene.get()))
            scene.release();
        m_publication.resetAnchors();
        scheduleScene();
    };
    m_operations = std::make_unique<FrameOperations>(std::move(host));
}

// Binds the camera that moves the board during a pickup, and the guides drawn for it. Both read
// the board, its id and the focused frame through callbacks, so a switch of board needs no
// rebinding here; transferToPlenix only drops the camera's pickup.
void PlenixHostView::makePickups()
{
    PickupCameraHost pickup;
    pickup.scene = [this] { return m_scenes->scene(); };
    pickup.displayedScene = [this] { return m_frames.displayed().get(); };
    pickup.plenixID = [this] { return m_scenes->plenixID(); };
    pickup.closing = [this] { return m_lifecycle.closing(); };
    pickup.focusFrame = [this] { return m_travel.frame(); };
    // While the camera moves, the scene is published again but the output generation stays as it
    // is. Only the committed callback below starts a new generation.
    pickup.moved = [this] {
        cancelPendingReveal();
        markTravel();
        scheduleScenePublication();
    };
    pickup.committed = [this] {
        m_geometry.invalidateOutputGeneration();
        m_layer.setRequestedGeneration(m_geometry.configuration().output_generation);
        scheduleScenePublication();
    };
    m_pickupCamera = std::make_unique<PickupCamera>(std::move(pickup));

    PickupGuidesHost guides;
    guides.scene = [this]() -> const PlenixScene* { return m_scenes->scene(); };
    guides.plenixID = [this] { return m_scenes->plenixID(); };
    guides.closing = [this] { return m_lifecycle.closing(); };
    guides.focusFrame = [this] { return m_travel.frame(); };
    guides.hostsEmbeddedPages = [this] { return hostsEmbeddedPages(); };
    // Goes through overlayState, which answers 0 when there are no operations, so the guides do
    // not depend on m_operations having been built.
    guides.overlayInput = [this] { return overlayState() != 0; };
    guides.windowFree = [this] { return windowIsKeyWithoutSheet(); };
    guides.arrowSize = [this] { return configuration().connector_arrow; };
    guides.pointedHeaderControl = [this] { return m_headers.pointedControl(); };
    guides.isWebpage = [this](std::uint64_t frame) { return isWebpage(frame, m_scenes->plenixID()); };
    m_pickupGuides = std::make_unique<PickupGuides>(std::move(guides));
}

// The record is built with a reference to *m_operations, so the operations must exist before this
// runs and must stay alive as long as m_tidy uses them. Replacing m_operations later would mean
// building m_tidy again.
void PlenixHostView::makeTidyRequests()
{
    TidyRequestsHost tidy = tidyRequestsHost(*this, *m_operations, *m_services.timers, *m_services.mainQueue);
    // Each call works the state out afresh: viewArrangeState supplies what can be seen from
    // outside the view, and the lines below add the window, pointer, resize and wheel state that
    // only the view can read. Nothing is cached, so a gesture begun since the last call is seen.
    tidy.arrangeState = [this] {
        ArrangeState state = viewArrangeState(*this, *m_operations);
        state.windowIsKey = window()->isActiveWindow();
        state.windowHasSheet = QApplication::activeModalWidget() != nullptr;
        state.pointerGesture = m_pointer.plenixPointer();
        state.chromeGesture = m_pointer.chromeGesture();
        state.cornerGripCaptured = m_resize.captured();
        state.bodyPress = m_pointer.bodyPress().has_value();
        state.wheelInProgress = wheelInProgress();
        return state;
    };
    tidy.resizeReduced = [this] { return m_resize.reducedMotion(); };
    tidy.windowVisible = [this] { return outputVisible(); };
    tidy.workers = m_services.tidyWorkers;
    m_tidy = std::make_unique<TidyRequests>(std::move(tidy));
}

// Called by setHeaderState and setCaptionImage when the pointed header control changes. The
// operations refresh their target first, so the m_locationTarget callback runs after the new
// target has been worked out.
void PlenixHostView::pointedHeaderChanged()
{
    // The location target follows the header control under the pointer.
    m_operations->refreshLocationTarget();
    if (m_locationTarget)
        m_locationTarget();
}

// Answers 0 until makeFrameOperations has built the operations. overlayInput and the pickup guides
// rely on this instead of checking the pointer themselves.
std::uint32_t PlenixHostView::overlayState() const
{
    return m_operations ? m_operations->overlayInput() : 0;
}

// ------------------------------------------------------------------ frames

std::uint64_t PlenixHostView::selectedFrame() const
{
    return m_operations->selectedFrame();
}

void PlenixHostView::selectFrame(std::uint64_t frame)
{
    m_operations->selectFrame(frame);
}

bool PlenixHostView::revealFrame(std::uint64_t frame, std::uint64_t plenix, bool onCreation, bool reducedMotion)
{
    return m_operations->revealFrame(frame, plenix, onCreation, reducedMotion);
}

void PlenixHostView::beginRevealLayout(std::uint64_t frame, std::uint64_t plenix)
{
    m_operations->beginRevealLayoutForFrame(frame, plenix);
}

bool PlenixHostView::prepareOverviewReveal(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion)
{
    return m_operations->prepareOverviewReveal(frame, plenix, reducedMotion);
}

QSizeF PlenixHostView::frameSize(std::uint64_t frame, std::uint64_t plenix) const
{
    // No frame answers the port's neutral size.
    const ViewSize size = m_operations->frameSize(frame, plenix);
    // One empty side is enough: 300 by 0 gives a default QSizeF. In Qt that is an invalid size
    // with both sides at -1, not 0 by 0, so callers should test isValid or isEmpty rather than
    // compare with zero.
    if (size.width <= 0 || size.height <= 0)
        return {};
    return {size.width, size.height};
}

bool PlenixHostView::isWebpage(std::uint64_t frame, std::uint64_t plenix) const
{
    return m_operations->isWebpage(frame, plenix);
}

bool PlenixHostView::resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height)
{
    return m_operations->resizeFrame(frame, plenix, width, height);
}

// In focus mode this returns a default geometry and never reaches the operations, so nothing is
// reserved even when `reserve` is true.
PlenixSavedGeometry PlenixHostView::imageDropSlot(std::uint64_t frame, std::uint64_t plenix, QPointF at,
    QSizeF placementSize, bool reserve)
{
    // A focused frame covers the board: nothing lands beside it.
    if (m_travel.frame() != 0)
        return {};
    return m_operations->imageDropSlot(frame, plenix, at.x(), at.y(), {placementSize.width(), placementSize.height()},
        reserve);
}

bool PlenixHostView::fitImage(std::uint64_t frame, std::uint64_t plenix, double width, double height)
{
    return m_operations->fitImage(frame, plenix, {width, height});
}

void PlenixHostView::setContentKind(std::uint32_t kind, std::uint64_t plenix, std::uint64_t frame)
{
    m_operations->setContentKind(kind, plenix, frame);
}

void PlenixHostView::removeFrame(std::uint64_t frame, std::uint64_t plenix)
{
    m_operations->removeFrame(frame, plenix);
}

std::uint64_t PlenixHostView::createFrame(std::uint32_t kind, double inset, bool reducedMotion)
{
    // Only zero or nonzero matters here: kinds 1 and 2 both become true. restoreFrame, by
    // contrast, passes the kind on whole.
    return m_operations->createFrame(kind != 0, inset, reducedMotion);
}

bool PlenixHostView::overlayInput() const
{
    return overlayState() != 0;
}

bool PlenixHostView::restoreFrame(const PlenixSavedGeometry& geometry, std::uint64_t plenix, std::uint32_t kind,
    double inset)
{
    return m_operations->restoreFrame(geometry, plenix, kind, inset);
}

void PlenixHostView::placeFrame(std::uint64_t frame, std::uint64_t plenix, double x, double y)
{
    m_operations->placeFrame(frame, plenix, x, y);
}

void PlenixHostView::setTabSlots(std::span<const std::uint32_t> tabSlots, std::uint64_t plenix)
{
    m_operations->setTabSlots(tabSlots, plenix);
}

void PlenixHostView::setCameraFitInsets(const native::PlenixFitInsets& insets)
{
    m_operations->updateCameraFitInsets(fitInsets(insets));
}

void PlenixHostView::fitTab(std::uint32_t slot, std::uint64_t plenix, const native::PlenixFitInsets& insets,
    bool reduced)
{
    m_operations->fitTab(slot, plenix, fitInsets(insets), reduced);
}

void PlenixHostView::reserveFrameIDs(std::uint64_t nextFrame, std::uint64_t nextStacking, std::uint64_t plenix)
{
    m_operations->reserveFrameIDs(nextFrame, nextStacking, plenix);
}

PlenixSavedGeometry PlenixHostView::geometryForFrame(std::uint64_t frame, std::uint64_t plenix) const
{
    return m_operations->geometryForFrame(frame, plenix);
}

std::optional<PlenixCamera> PlenixHostView::cameraToSave(std::uint64_t plenix) const
{
    return m_operations->readCameraToSave(plenix);
}

void PlenixHostView::restoreCamera(std::uint64_t plenix, double x, double y, double scale)
{
    // Cancelled first, so a reveal still waiting cannot move the camera away from the restored
    // position.
    cancelPendingReveal();
    m_operations->restoreCamera(plenix, x, y, scale);
}

bool PlenixHostView::hasFrameChanges(std::uint64_t plenix) const
{
    return m_operations->hasFrameChanges(plenix);
}

std::vector<std::uint64_t> PlenixHostView::changedFrames(std::uint64_t plenix)
{
    return m_operations->changedFrames(plenix);
}

std::uint64_t PlenixHostView::createFrameAdjacent(std::uint64_t source, std::uint64_t plenix, double inset, double gap,
    bool reveal)
{
    return m_operations->createFrameAdjacent(source, plenix, inset, gap, reveal);
}

void PlenixHostView::reserveLink(std::uint64_t link, std::uint64_t opener, std::uint64_t plenix, double inset)
{
    m_operations->reserveLink(link, opener, plenix, inset);
}

void PlenixHostView::releaseLink(std::uint64_t frame, std::uint64_t plenix)
{
    m_operations->releaseLink(frame, plenix);
}

native::PlenixPlacedLink PlenixHostView::placeLink(std::uint64_t frame, std::uint64_t plenix, double inset,
    std::uint64_t order)
{
    const PlacedLink placed = m_operations->placeLink(frame, plenix, inset, order);
    return {placed.frame, placed.noSpace};
}

bool PlenixHostView::reserveLanding(const PlenixSavedGeometry& geometry, std::uint64_t plenix, double inset)
{
    return m_operations->reserveLanding(geometry, plenix, inset);
}

void PlenixHostView::releaseLanding(std::uint64_t frame, std::uint64_t plenix)
{
    m_operations->releaseLanding(frame, plenix);
}

bool PlenixHostView::panPickupInPlenix(std::uint64_t plenix, QPointF by)
{
    return m_pickupCamera->pan(plenix, by.x(), by.y());
}

bool PlenixHostView::zoomPickupInPlenix(std::uint64_t plenix, QPointF windowPoint, double magnification)
{
    // Widget points run down like the scene's: no flip.
    const QPointF at = window() == this ? windowPoint : mapFrom(window(), windowPoint);
    return m_pickupCamera->zoom(plenix, at.x(), at.y(), magnification);
}

void PlenixHostView::finishPickupCameraInPlenix(std::uint64_t plenix)
{
    m_pickupCamera->finish(plenix);
}

bool PlenixHostView::connectOrigin(std::uint64_t origin, std::uint64_t child, std::uint64_t plenix, std::uint64_t order)
{
    return m_operations->connectOrigin(origin, child, plenix, order);
}

void PlenixHostView::revealOpenedTab(std::uint64_t frame, bool reducedMotion)
{
    m_operations->revealOpenedTab(frame, reducedMotion);
}

void PlenixHostView::completeRevealLayout(QSizeF size, bool contextual)
{
    m_operations->completeRevealLayout({size.width(), size.height()}, contextual);
}

// The transfer and focus methods call this as part of their clean-up. With no operations built
// there can be no reveal to cancel, so the call does nothing.
void PlenixHostView::cancelPendingReveal()
{
    if (m_operations)
        m_operations->cancelPendingReveal();
}

std::uint64_t PlenixHostView::locationFrameForPlenix(std::uint64_t plenix) const
{
    return m_operations->locationFrameForPlenix(plenix);
}

void PlenixHostView::setLocationTargetChanged(std::function<void(std::uint64_t plenix, std::uint64_t frame)> changed)
{
    m_operations->setLocationTargetChanged(std::move(changed));
}

void PlenixHostView::refreshLocationTarget()
{
    if (m_operations)
        m_operations->refreshLocationTarget();
}

// Shows another board with no frame focused. An unknown plenix or the one already shown returns
// before focusPlenix, so a refused switch does not move the keyboard focus.
void PlenixHostView::switchPlenix(std::uint64_t plenix)
{
    if (plenix == m_scenes->plenixID() || m_scenes->sceneForPlenix(plenix) == nullptr)
        return;
    focusPlenix();
    transferToPlenix(plenix, 0);
}

// Changes the board, the focused frame or both. The order is fixed: end what runs on the old
// board, size the page being left, swap board and focus, then size the page being entered. With
// the same plenix and a different frame only the focus changes, and the old board's tab fit and
// branch motion are left alone. An unknown plenix or a closing view returns before anything is
// touched.
void PlenixHostView::transferToPlenix(std::uint64_t plenix, std::uint64_t focusedFrame)
{
    PlenixScene* target = m_scenes->sceneForPlenix(plenix);
    if (target == nullptr || m_lifecycle.closing())
        return;
    const std::uint64_t current = m_scenes->plenixID();
    m_geometry.invalidateOutputGeneration();
    // Frames drawn for the new output must be presentable, or the window shows none of them.
    m_layer.setRequestedGeneration(m_geometry.configuration().output_generation);
    // Tidy requests survive only a transfer that changes nothing. Going from board 3 with no focus
    // to board 3 with frame 7 retires them just as a change of board does.
    if (plenix != current || focusedFrame != m_travel.frame())
        retireTidyRequests();
    if (plenix != current) {
        m_tidy->stopBranchDisplayLink();
        // scene() still answers the old board here because show() has not run yet; after it, these
        // calls would act on the new board. The time is passed in seconds, so 2500000000 ns
        // becomes 2.5.
        if (PlenixScene* old = m_scenes->scene()) {
            plenix_scene_cancel_tab_fit(old);
            plenix_scene_advance_branch_motion(old, true, static_cast<double>(nowNanoseconds()) / 1e9);
        }
    }
    // Nothing begun on the old board carries over to the new one.
    cancelFocusPinch();
    if (m_travel.pending())
        cancelFocusTravel();
    cancelPendingReveal();
    m_pickupCamera->drop();
    cancelInput();
    updateHeaderPointer(0);
    m_resize.showGrip(ResizeGrip {});
    m_headers.forget();
    m_selectedAccessibility.clear();
    finishFocusedSurface(0);
    const std::uint64_t previousFocus = m_travel.frame();
    // A page the view presents itself keeps the viewport it had in the plenix it leaves.
    if (!hostsEmbeddedPages() && previousFocus != 0)
        syncViewportForFrame(previousFocus, current);

    m_scenes->show(plenix);
    m_travel.setFrame(focusedFrame);
    m_publication.resetAnchors();
    // Runs after the board and focus have changed, so a page held back by a travel is sized for
    // the new state. It also comes before the sync below, because syncViewportForFrame turns away
    // a page that is still held.
    finishEmbeddedFocusLayout();
    if (focusedFrame != 0)
        syncViewportForFrame(focusedFrame, plenix);
    updateSceneStatus();
    scheduleScene();
}

bool PlenixHostView::discardPlenix(std::uint64_t plenix)
{
    // The bridge, which holds the pages, refuses a plenix that still has one.
    return m_scenes->discardPlenix(plenix, {});
}

// ------------------------------------------------------------------ tidy requests

bool PlenixHostView::canArrangePlenix(std::uint64_t plenix) const
{
    return m_tidy->canArrangePlenix(plenix);
}

bool PlenixHostView::planTidyBranch(std::uint64_t plenix, std::uint64_t root, double gap, bool automatic,
    native::PlenixTidyCompletion completion)
{
    return m_tidy->planTidyBranch(plenix, root, gap, automatic, std::move(completion));
}

void PlenixHostView::retireTidyRequests()
{
    m_tidy->retireTidyRequests();
}

void PlenixHostView::retireAutomaticTidy(std::uint64_t root, std::uint64_t plenix)
{
    m_tidy->retireAutomaticTidy(root, plenix);
}

bool PlenixHostView::hasBranch(std::uint64_t frame, std::uint64_t plenix) const
{
    return m_tidy->hasBranch(frame, plenix);
}

std::uint64_t PlenixHostView::branchEpoch() const
{
    return m_tidy->branchEpoch();
}

bool PlenixHostView::applyBranch(const PlenixBranchPlacement* moves, std::uint64_t count, std::uint64_t plenix)
{
    return m_tidy->applyBranch(moves, count, plenix);
}

} // namespace plenix::view
