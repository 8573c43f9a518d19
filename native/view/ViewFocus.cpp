// Focus mode on the view: which frame is focused, the renderer's travel between its place on
// the board and the whole view, the page viewports that follow, a visited page prepared for
// focus, and the held picture of the focused page. A Qt widget cannot run a keyframe camera on
// the page view, so the page view is not moved along the travel: the board draws the page's
// last capture until the travel lands and the view shows again at its focus geometry.

#include "native/view/FocusViewport.h"
#include "native/view/PlenixHostView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace plenix::view {

// Fractions are cut off and each side is at least 1. A view of 1280.7 by 800.5 with a header of 40
// gives 1280 by 760; a header taller than the view gives a height of 1, as does a value that is
// not finite.
QSizeF focusViewportSize(double viewWidth, double viewHeight, double headerHeight)
{
    const auto whole = [](double value) { return std::isfinite(value) ? std::max(std::floor(value), 1.0) : 1.0; };
    return {whole(viewWidth), whole(viewHeight - headerHeight)};
}

// Rounds up so the pixels cover the whole logical size: 801 points at scale 1.5 are 1201.5, stored
// as 1202. Zero, negative and non-finite results become 0. Large values are capped before the
// cast, since converting a double outside the integer's range is undefined.
PagePixels pagePixels(QSizeF logical, double scale)
{
    const auto pixels = [scale](double points) {
        const double value = std::ceil(points * scale);
        return value <= 0 || !std::isfinite(value) ? 0u
                                                   : static_cast<std::uint32_t>(std::min(value, double(UINT32_MAX)));
    };
    return {pixels(logical.width()), pixels(logical.height())};
}

// Rounds to whole frames and keeps the result within 1 to 1000: 59.94 gives 60 and 0.3 gives 1.
// The negated comparison also catches NaN, which falls back to 60 like zero and negative rates.
std::uint32_t travelFrameRate(double screenRate)
{
    if (!(screenRate > 0) || !std::isfinite(screenRate))
        return 60;
    return static_cast<std::uint32_t>(std::clamp(std::lround(screenRate), 1l, 1000l));
}

// Changes which frame is focused, with 0 meaning none, and decides when the affected pages take
// their new size. It does not start the travel; animateFocusFrame does. On leaving, the page keeps
// its focus size only if a travel is already pending, so the return travel has to be started
// before this is called with 0.
void PlenixHostView::presentFocusFrame(std::uint64_t frame, double headerHeight)
{
    const std::uint64_t previous = m_travel.frame();
    if (frame == previous)
        return;
    m_webPress.clear();
    cancelFocusPinch();
    cancelPendingReveal();
    // Only a change from one focused frame straight to another drops the running travel. On
    // leaving it must go on, because the branch for frame 0 below ties the page's size to its
    // landing.
    if (frame != 0 && previous != 0 && m_travel.pending())
        cancelFocusTravel();
    if (frame != 0) {
        if (PlenixScene* scene = m_scenes->scene())
            plenix_scene_cancel_tab_fit(scene);
        cancelInput();
        updateHeaderPointer(0);
        m_selectedAccessibility.clear();
    }
    finishFocusedSurface(0);
    m_travel.setFrame(frame, headerHeight);
    m_publication.resetAnchors();
    // Settles a page held by an earlier change under the new focus. It must come before the
    // holdLayout calls below, or it would take the new hold at once and resize the page before the
    // travel lands.
    finishEmbeddedFocusLayout();

    const std::uint64_t plenix = m_scenes->plenixID();
    if (previous == 0) {
        // Entering: a page already showing keeps its size until the travel lands.
        if (hostsEmbeddedPages() && !reducedMotion()) {
            const std::uint64_t page = boundPage(frame, plenix);
            // A nonzero placedGeneration marks a page that is already showing. Once it is held,
            // the sync below returns without touching it; a page not yet shown has nothing to
            // preserve and is sized right away.
            if (const NativePageState* state = m_live->table().record(page); state && state->placedGeneration != 0)
                m_travel.holdLayout(page);
        }
        syncViewportForFrame(frame, plenix, hostsEmbeddedPages());
    } else if (frame == 0) {
        // Leaving: during a travel the page keeps the focus size until it lands.
        if (hostsEmbeddedPages() && m_travel.pending())
            m_travel.holdLayout(boundPage(previous, plenix));
        else
            syncViewportForFrame(previous, plenix, hostsEmbeddedPages());
    } else {
        if (!hostsEmbeddedPages())
            syncViewportForFrame(previous, plenix, false);
        syncViewportForFrame(frame, plenix, false);
    }
    scheduleScene();
}

// Hands the travel to the renderer and then asks whether one is really under way, as it may not
// be, for instance with reduced motion. If none is, the held page is sized at once, because
// maintainFocusTravel acts only on a pending travel and would never release it.
void PlenixHostView::animateFocusFrame(std::uint64_t frame, double headerHeight, bool entering)
{
    PlenixScene* scene = m_scenes->scene();
    if (!hasRenderer() || scene == nullptr || m_lifecycle.closing())
        return;
    finishReturningControls();
    // The travel waits for a presented sample only when a page-layer camera runs with it,
    // which a widget cannot: the travel starts at once, with no presentation to wait for.
    constexpr std::uint64_t sequence = 0;
    const bool direct = reducedMotion();
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const std::uint32_t fps = travelFrameRate(shown != nullptr ? shown->refreshRate() : 0);
    m_services.renderer->focusTravel(scene, frame, entering, direct, sequence, fps, 0, headerHeight, width(), height());
    m_travel.setPending(m_services.renderer->focusTravelling());
    if (!m_travel.pending())
        finishEmbeddedFocusLayout();
    requestRender();
}

bool PlenixHostView::startFocusLayerCamera(std::uint64_t /*sequence*/, std::uint64_t /*page*/, double /*delay*/,
    bool /*presented*/)
{
    // A page view is a widget: it has no layer to run keyframes on.
    return false;
}

// Stops the travel but leaves a held page at its old size. Callers follow it with
// finishEmbeddedFocusLayout once the focus they want is set.
void PlenixHostView::cancelFocusTravel()
{
    if (hasRenderer())
        m_services.renderer->cancelFocusTravel();
    m_travel.setPending(false);
    finishReturningControls();
}

// Notices the end of a travel by asking the renderer, so it has to be called repeatedly while one
// is pending. A travel whose output is no longer visible is cancelled, and its page takes the
// final size without waiting for a landing.
void PlenixHostView::maintainFocusTravel()
{
    if (!m_travel.pending())
        return;
    if (!m_services.renderer->focusTravelling()) {
        m_travel.setPending(false);
        finishReturningControls();
        finishEmbeddedFocusLayout();
        scheduleScene();
    } else if (!outputVisible()) {
        cancelFocusTravel();
        finishEmbeddedFocusLayout();
        scheduleScene();
    }
}

// Ends the hold on a page's size. The page must be taken out of m_travel before the sync, which
// ignores a held page. Its record is looked up again because the page may have closed meanwhile,
// and the record's own frame and plenix are used since the board may have changed.
void PlenixHostView::finishEmbeddedFocusLayout()
{
    releaseReturningChrome();
    const std::uint64_t page = m_travel.takeLayoutPage();
    if (const NativePageState* state = page != 0 ? m_live->table().record(page) : nullptr)
        syncViewportForFrame(state->frame, state->plenix, true);
}

// Accepts the callbacks only during an animated, visible return: focus already left and a page
// still waiting for the landing. On false neither callback is kept, so the caller has to do both
// steps itself.
bool PlenixHostView::observeFocusReturnDeparture(std::function<void()> departure, std::function<void()> landing)
{
    if (m_travel.frame() != 0 || m_travel.pendingLayoutPage() == 0 || reducedMotion() || !outputVisible())
        return false;
    m_travel.observeReturn(std::move(departure), std::move(landing));
    return true;
}

void PlenixHostView::releaseReturningChrome()
{
    m_travel.releaseDeparture();
}

void PlenixHostView::finishReturningControls()
{
    m_travel.finishReturn();
}

std::uint64_t PlenixHostView::boundPage(std::uint64_t frame, std::uint64_t plenix) const
{
    const PlenixScene* scene = m_scenes->sceneForPlenix(plenix);
    return scene != nullptr && frame != 0 ? plenix_scene_bound_page(scene, frame) : 0;
}

// Works out a page's logical size, records it under a new viewport generation and passes it to
// whoever shows the page: the page object when pages are embedded, the renderer otherwise. A
// focused or preparing page gets the focus viewport, any other the whole-point size of its frame's
// body. A held page is skipped until finishEmbeddedFocusLayout lets it go.
void PlenixHostView::syncViewportForFrame(std::uint64_t frame, std::uint64_t plenix, bool liveResize)
{
    PlenixScene* scene = m_scenes->sceneForPlenix(plenix);
    if (scene == nullptr || m_lifecycle.closing())
        return;
    const std::uint64_t page = boundPage(frame, plenix);
    auto& pages = m_live->table().pages();
    const auto found = pages.find(page);
    NativePageState* state = found == pages.end() ? nullptr : &found->second;
    if (state == nullptr || page == m_travel.pendingLayoutPage())
        return;
    // The frame id alone is not enough: the same id on a board that is not shown must not get the
    // focus size.
    const bool focused =
        (frame == m_travel.frame() && plenix == m_scenes->plenixID()) || page == m_travel.preparingPage();
    QSizeF target;
    if (focused) {
        target = focusViewportSize(width(), height(), m_travel.headerHeight());
    } else {
        const PlenixFrameBody body = plenix_scene_frame(scene, frame);
        target = QSizeF(std::floor(body.width), std::floor(body.height));
    }
    const double scale = backingScale();
    if (state->logicalWidth == target.width() && state->logicalHeight == target.height())
        return;
    // Has to be worked out before the scale is overwritten below, or the comparison would always
    // be true. The existing pixels stay in use only for a live resize of a page already placed at
    // the same scale.
    const bool keepPixels = liveResize && state->placedGeneration != 0 && state->configuration.backing_scale == scale;
    state->logicalWidth = target.width();
    state->logicalHeight = target.height();
    state->configuration.backing_scale = scale;
    const PagePixels pixels = pagePixels(target, scale);
    state->configuration.page_pixels[0] = pixels.width;
    state->configuration.page_pixels[1] = pixels.height;
    ++state->configuration.viewport_generation;
    // The table's current page is mirrored in the view's own configuration, with the same size and
    // generation, so the two must change together.
    if (page == m_live->table().pageID()) {
        m_geometry.setPageSize(ViewSize {target.width(), target.height()});
        m_geometry.configuration().page_pixels[0] = pixels.width;
        m_geometry.configuration().page_pixels[1] = pixels.height;
        m_geometry.configuration().viewport_generation = state->configuration.viewport_generation;
    }
    if (hostsEmbeddedPages()) {
        if (!keepPixels)
            waitForEmbeddedPixels(page);
        if (const auto object = state->page.lock())
            object->setLogicalPageSize(state->logicalWidth, state->logicalHeight);
        return;
    }
    state->needsInvalidate = true;
    state->surfaceReadyPending = true;
    if (hasRenderer() && m_services.renderer->pages())
        (void)m_services.renderer->pages()->configurePage(page, state->configuration, false);
    requestRender();
}

// Gives a page the focus size before its frame is focused. True means it can be used now, and
// `whenPainted` is not kept. False has two meanings: with no such page or no focus mode the
// callback is dropped, otherwise it is stored until the page is ready.
bool PlenixHostView::prepareFocusViewport(std::uint64_t pageID, std::function<void()> whenPainted)
{
    const NativePageState* state = m_live->table().record(pageID);
    if (state == nullptr || m_travel.frame() == 0)
        return false;
    if (state->frame == m_travel.frame() && state->plenix == m_scenes->plenixID())
        return true;
    // One page is prepared at a time: the earlier one goes back to its frame's size.
    if (m_travel.preparingPage() != 0 && m_travel.preparingPage() != pageID)
        endFocusViewportPreparation(m_travel.preparingPage());
    m_travel.prepare(pageID);
    syncViewportForFrame(state->frame, state->plenix, false);
    state = m_live->table().record(pageID);
    if (state != nullptr && (state->acceptedGeneration != 0 || state->page.expired()))
        return true;
    m_travel.whenPrepared(std::move(whenPainted));
    requestRender();
    return false;
}

void PlenixHostView::endFocusViewportPreparation(std::uint64_t pageID)
{
    if (pageID == 0 || m_travel.preparingPage() != pageID)
        return;
    // Preparation ends before the sync; while the page still counted as preparing, it would be
    // given the focus size again instead of its frame's.
    m_travel.endPreparation();
    if (const NativePageState* state = m_live->table().record(pageID))
        syncViewportForFrame(state->frame, state->plenix, false);
    scheduleScenePublication();
}

// The page must have been placed already or be the one held now, and no travel may be pending. The
// view may be the page's own widget or one inside it; isAncestorOf is false for the widget itself,
// hence the separate comparison.
bool PlenixHostView::canHoldFocusedView(const QWidget* view) const
{
    if (m_lifecycle.closing() || view == nullptr || m_travel.frame() == 0 || m_travel.pending())
        return false;
    const std::uint64_t page = boundPage(m_travel.frame(), m_scenes->plenixID());
    const NativePageState* state = m_live->table().record(page);
    if (state == nullptr || (state->placedGeneration == 0 && page != m_travel.heldSurfacePage()))
        return false;
    const QWidget* shown = m_live->presentationView(page);
    return shown != nullptr && (view == shown || shown->isAncestorOf(view));
}

// If nothing can be held, `untilPaint` is called at once with 0, so the caller is never left
// waiting. Otherwise it is stored together with the generation the page has requested.
void PlenixHostView::holdFocusedView(const QWidget* view, std::function<void(double delay)> untilPaint)
{
    if (!canHoldFocusedView(view)) {
        if (untilPaint)
            untilPaint(0);
        return;
    }
    finishFocusedSurface(0);
    // The earlier hold's release may have closed the page or left focus mode.
    const std::uint64_t page = boundPage(m_travel.frame(), m_scenes->plenixID());
    const NativePageState* state = m_travel.frame() != 0 ? m_live->table().record(page) : nullptr;
    if (state == nullptr) {
        if (untilPaint)
            untilPaint(0);
        return;
    }
    m_travel.holdSurface(page, state->requestedGeneration, std::move(untilPaint));
    if (hasRenderer())
        m_services.renderer->focusNativeSurface(page);
}

// Undoes holdFocusedView. Without a hold it returns early, so focus changes and transfers can call
// it unconditionally.
void PlenixHostView::finishFocusedSurface(double delay)
{
    if (!m_travel.endSurfaceHold(delay))
        return;
    if (hasRenderer())
        m_services.renderer->focusNativeSurface(0);
    requestRender();
}

// Moves the board's camera to the focused frame while focus mode still covers the board, so the
// frame is in view on return. Answers false with no focused frame, no scene or a closing view.
bool PlenixHostView::fitFocusedFrameForReturn()
{
    PlenixScene* scene = m_scenes->scene();
    if (m_travel.frame() == 0 || scene == nullptr || m_lifecycle.closing())
        return false;
    const PlenixRect viewport = m_operations->cameraViewportForSize(ViewSize {double(width()), double(height())});
    return plenix_scene_reveal(scene, m_travel.frame(), true, true, viewport.x, viewport.y, viewport.width,
        viewport.height, static_cast<double>(nowNanoseconds()) / 1e9);
}

} // namespace plenix::view
