/*
 * Places page widgets where a displayed scene has them, and hands each frame over from the board's
 * preview to the live page. placementsOf copies the renderer's records, and display checks them,
 * places the pages and withdraws those that left. A placement of generation 0 has no live pixels
 * yet, so its page waits at opacity 0. maintainPage accepts a page once its pixels match and tells
 * the scene that generation, which later placements must carry for display to admit them. The page
 * records are shared with the host and looked up afresh by id, since a page can go between calls.
 */
#include "native/view/EmbeddedSceneDisplay.h"

#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace plenix::view {

namespace {

constexpr platform::Duration retryInterval = std::chrono::milliseconds(100);
// Above the board: the page under the focus layer camera.
constexpr double layerCameraZ = 2;

QRegion roundedRegion(const QRectF& rect, double radius)
{
    // An empty region means nothing to show, which presentIn relies on to tell a page that is
    // clipped away.
    if (rect.isEmpty())
        return {};
    if (radius <= 0)
        return QRegion(rect.toAlignedRect());
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    // The polygon has whole-number points, so the rounded corners are cut in steps of whole view
    // points.
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

std::shared_ptr<const DisplayedPlacements> placementsOf(const PlenixDisplayedScene* displayed)
{
    auto placements = std::make_shared<DisplayedPlacements>();
    if (!displayed)
        return placements;
    placements->plenix = plenix_displayed_plenix(displayed);
    placements->revision = plenix_displayed_revision(displayed);
    // The callback captures nothing, so that it can pass as a C function pointer; the vector
    // reaches it through the context argument.
    plenix_displayed_pages(displayed, &placements->pages, [](void* context, const PlenixEmbeddedPlacement* record) {
        EmbeddedPlacement placement;
        placement.page = record->page;
        placement.generation = record->embedded_viewport;
        placement.frame = record->frame;
        placement.viewport = QRectF(record->x, record->y, record->width, record->height);
        placement.pageSize = QSizeF(record->page_width, record->page_height);
        // The clip starts out as the whole viewport; the fields not set here keep their defaults.
        placement.clip = placement.viewport;
        placement.radius = record->corner_radius;
        static_cast<std::vector<EmbeddedPlacement>*>(context)->push_back(placement);
    });
    return placements;
}

WidgetEmbeddedPage::WidgetEmbeddedPage(QWidget* pageView)
    : m_view(pageView)
{
}

void WidgetEmbeddedPage::presentIn(QWidget* view, const QRectF& viewport, const QRectF& clip, double radius,
    bool extendPageEdges)
{
    if (!m_view)
        return;
    // Qt hides a widget when its parent changes; updateVisible at the end shows it again.
    if (m_view->parentWidget() != view)
        m_view->setParent(view);
    // Widened to whole points: x = 10.4 with width 100 becomes 10 to 111, a width of 101. The mask
    // below is shifted by this rounded corner, so the leftover 0.4 stays in it.
    const QRect geometry = viewport.toAlignedRect();
    if (m_view->geometry() != geometry) {
        const bool resized = m_view->size() != geometry.size();
        m_view->setGeometry(geometry);
        if (resized && m_sizeProbe) {
            // Set before the probe is called, so an answer that arrives during the call still
            // counts. Until contentSized gets this very size, matchingPixels stays false. A mere
            // move keeps the pixels valid and asks nothing.
            m_sizePending = true;
            m_framesSinceMatch = 0;
            m_sizeProbe(geometry.size());
        }
    }
    // The clip is in view points; the mask is in the page view's own.
    const QRectF shown = extendPageEdges ? QRectF(viewport) : clip.intersected(viewport);
    const QRegion mask = roundedRegion(shown.translated(-geometry.topLeft()), radius);
    // A page clipped away entirely is not shown; an empty mask would show it whole.
    m_clippedAway = mask.isEmpty();
    if (!m_clippedAway && m_view->mask() != mask)
        m_view->setMask(mask);
    // Placing a page undoes an earlier hide or leaveOverviewViewport, but not setLayerHidden,
    // which placePages lifts itself.
    m_hidden = false;
    m_outOfOverview = false;
    updateVisible();
}

void WidgetEmbeddedPage::setAlpha(double alpha)
{
    m_alpha = alpha;
    updateVisible();
}

void WidgetEmbeddedPage::setLayerHidden(bool hidden)
{
    m_layerHidden = hidden;
    updateVisible();
}

void WidgetEmbeddedPage::hide()
{
    m_hidden = true;
    updateVisible();
}

void WidgetEmbeddedPage::leaveOverviewViewport()
{
    // It stays in the view under the board and keeps painting until placed again.
    m_outOfOverview = true;
    updateVisible();
}

bool WidgetEmbeddedPage::inView(const QWidget* view) const
{
    return m_view && m_view->parentWidget() == view;
}

void WidgetEmbeddedPage::setReportedState(const std::string& address, bool loaded)
{
    m_reportedAddress = address;
    m_reportedLoaded = loaded;
    updateMatch();
}

void WidgetEmbeddedPage::setEngineState(const std::string& address, bool loaded)
{
    m_engineAddress = address;
    m_engineLoaded = loaded;
    updateMatch();
}

bool WidgetEmbeddedPage::matchingPixels() const
{
    // The reported and the engine's state must agree, the last probed size must be answered, and
    // at least one frame must have been swapped since both.
    return m_matching && !m_sizePending && m_framesSinceMatch > 0;
}

void WidgetEmbeddedPage::contentSized(QSize size)
{
    // An answer for an older size changes nothing.
    if (!m_sizePending || !m_view || size != m_view->size())
        return;
    m_sizePending = false;
    // Frames counted before the answer may still have the old size, so one more is needed.
    m_framesSinceMatch = 0;
}

void WidgetEmbeddedPage::frameSwapped()
{
    if (m_matching)
        ++m_framesSinceMatch;
}

void WidgetEmbeddedPage::updateMatch()
{
    const bool matching = m_reportedAddress == m_engineAddress && m_reportedLoaded == m_engineLoaded;
    // A frame swapped before the states met may still show the old document.
    if (!matching || !m_matching)
        m_framesSinceMatch = 0;
    m_matching = matching;
}

void WidgetEmbeddedPage::updateVisible()
{
    if (!m_view)
        return;
    // Only a hidden page view leaves the window; one at opacity 0 is stacked under the board.
    const bool visible = !m_hidden && !m_layerHidden;
    if (m_view->isVisible() != visible)
        m_view->setVisible(visible);
}

void WidgetEmbeddedPage::restack(const std::vector<WidgetEmbeddedPage*>& pages, QWidget* board)
{
    std::vector<WidgetEmbeddedPage*> ordered(pages);
    // Each page is put on top, or directly under the board, in ascending order, so the later ones
    // end up above the earlier. The stable sort keeps the given order for equal z positions.
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const WidgetEmbeddedPage* a, const WidgetEmbeddedPage* b) { return a->zPosition() < b->zPosition(); });
    // Page views compose whole: a shown page shows at full opacity.
    for (WidgetEmbeddedPage* page : ordered) {
        if (!page->m_view)
            continue;
        if (!board || (page->shown() && page->zPosition() > leavingZ))
            page->m_view->raise();
        else
            page->m_view->stackUnder(board);
    }
}

// Null when the host has no page table or the page is no longer in it; callers then skip the page.
NativePageState* EmbeddedSceneDisplay::record(std::uint64_t page)
{
    if (!m_host.pages)
        return nullptr;
    const auto found = m_host.pages->find(page);
    return found == m_host.pages->end() ? nullptr : &found->second;
}

bool EmbeddedSceneDisplay::display(const std::shared_ptr<const DisplayedPlacements>& displayed)
{
    // False means that this scene may not show now. Every refusal comes before the first widget is
    // touched, so a refused scene leaves the pages as they were.
    if (!displayed || displayed->plenix != m_host.plenixID)
        return false;
    // The same scene again needs no work, unless a page placed or withdrawn since asked for
    // another pass.
    if (displayed == m_displayedScene && !m_placementsInvalidated)
        return true;

    // A page placed with pixels must show exactly those pixels before the frame may show.
    for (const EmbeddedPlacement& placement : displayed->pages) {
        if (placement.generation == 0)
            continue;
        const NativePageState* state = record(placement.page);
        if (!state || state->acceptedGeneration != placement.generation)
            return false;
    }

    // Cleared before the two passes, since either may set it again; the same scene is then placed
    // anew next time instead of being taken as done.
    m_placementsInvalidated = false;
    std::map<std::uint64_t, std::uint64_t> placed = placePages(*displayed);
    // m_displayedPages still holds the previous placement here, which withdrawPages compares with
    // the new one.
    withdrawPages(placed);
    m_displayedPages = std::move(placed);
    m_displayedScene = displayed;
    return true;
}

std::map<std::uint64_t, std::uint64_t> EmbeddedSceneDisplay::placePages(const DisplayedPlacements& displayed)
{
    std::map<std::uint64_t, std::uint64_t> placed;
    for (const EmbeddedPlacement& placement : displayed.pages) {
        NativePageState* state = record(placement.page);
        if (!state)
            continue;
        const std::shared_ptr<EmbeddedPage> page = state->page.lock();
        if (!page)
            continue;
        state->placedGeneration = placement.generation;
        m_embeddedService.insert(placement.page);
        // The page's latest request has not been acknowledged yet. That happens once this
        // placement is presented; until then a retry is due every 100 ms.
        if (placement.generation == 0 && state->requestedGeneration != state->acknowledgedGeneration) {
            m_placementsInvalidated = true;
            if (m_host.clock)
                state->retryAt = m_host.clock->now() + retryInterval;
            if (m_host.onPresented) {
                const std::uint64_t id = placement.page;
                const std::uint64_t requested = state->requestedGeneration;
                m_host.onPresented([this, id, requested](bool presented) {
                    NativePageState* current = record(id);
                    // A newer request made before the presentation has to be acknowledged by its
                    // own, so the number taken at placement must still be the current one.
                    if (!presented || m_closing || !current || current->requestedGeneration != requested)
                        return;
                    current->acknowledgedGeneration = requested;
                    current->retryAt.reset();
                });
            }
        }
        // Qt counts rows from the top, as the placements do.
        page->presentIn(m_host.view, placement.viewport, placement.clip, placement.radius, placement.extendPageEdges);
        const double alpha = placement.generation != 0 ? placement.alpha : 0;
        if (page->alpha() != alpha)
            page->setAlpha(alpha);
        // Pages under the board get -1, -1/2, -1/3 and so on: always below 0, and rising in
        // placement order, so that restack lays later placements above earlier ones.
        const double z =
            placement.page == m_host.layerCameraPage ? layerCameraZ : -1.0 / static_cast<double>(placed.size() + 1);
        page->setLayerHidden(false);
        if (page->zPosition() != z)
            page->setZPosition(z);
        placed[placement.frame] = placement.page;
    }
    return placed;
}

void EmbeddedSceneDisplay::withdrawPages(const std::map<std::uint64_t, std::uint64_t>& placed)
{
    for (const auto& [frame, pageID] : m_displayedPages) {
        const auto now = placed.find(frame);
        // A page counts as staying only in the same frame; one that moved to another frame is
        // withdrawn from the old one.
        if (now != placed.end() && now->second == pageID)
            continue;
        NativePageState* state = record(pageID);
        if (!state)
            continue;
        // The preview is marked and captured before the page is hidden or restacked, while its
        // view is still in place.
        if (m_host.markPreviewDirty)
            m_host.markPreviewDirty(pageID);
        if (m_host.capturePreview)
            m_host.capturePreview(pageID);
        // Comes before the page object is looked up, so the record is reset even when that object
        // is gone.
        waitForPixels(pageID);
        const std::shared_ptr<EmbeddedPage> page = state->page.lock();
        if (!page)
            continue;
        if (state->plenix != m_host.plenixID)
            page->setLayerHidden(true);
        page->setZPosition(WidgetEmbeddedPage::leavingZ);
        if (m_host.onPresented) {
            const std::uint64_t id = pageID;
            const std::uint64_t leftFrame = frame;
            // The page is put away only when the presentation is reported, whatever its outcome.
            // By then it may be back in the same frame, in which case it is left alone, or its
            // record may name another plenix, so both are read again.
            m_host.onPresented([this, id, leftFrame](bool) {
                NativePageState* current = record(id);
                if (m_closing || !current)
                    return;
                const auto shown = m_displayedPages.find(leftFrame);
                if (shown != m_displayedPages.end() && shown->second == id)
                    return;
                if (const std::shared_ptr<EmbeddedPage> left = current->page.lock()) {
                    if (current->plenix != m_host.plenixID)
                        left->hide();
                    else
                        left->leaveOverviewViewport();
                }
                if (m_host.syncViewport)
                    m_host.syncViewport(current->frame, current->plenix);
            });
        }
    }
}

// Sends a page back to waiting: its accepted and placed generations return to 0, so maintainPage
// has to accept it anew, and not before the handoff delay has passed.
void EmbeddedSceneDisplay::waitForPixels(std::uint64_t page)
{
    NativePageState* state = record(page);
    if (!state)
        return;
    state->surfaceReadyPending = true;
    m_placementsInvalidated = true;
    state->retryAt.reset();
    state->acceptedGeneration = 0;
    state->placedGeneration = 0;
    ++state->configuration.viewport_generation;
    state->handoffAt = (m_host.clock ? m_host.clock->now() : platform::Instant {}) + m_handoffDelay;
    // Generation 0 tells the scene that the frame has no live pixels. A new scene is scheduled
    // only if the host's answer is true.
    if (m_host.embeddedViewport && m_host.embeddedViewport(state->frame, page, 0) && m_host.scheduleScene)
        m_host.scheduleScene();
}

// One upkeep step for a page, meant to be repeated: it retries an unacknowledged request, accepts
// matching pixels, and then reports what changed since the last step.
void EmbeddedSceneDisplay::maintainPage(std::uint64_t pageID, bool hasPreview)
{
    NativePageState* state = record(pageID);
    if (!state || m_closing)
        return;
    const std::shared_ptr<EmbeddedPage> page = state->page.lock();
    if (!page)
        return;
    const platform::Instant now = m_host.clock ? m_host.clock->now() : platform::Instant {};
    const auto shown = m_displayedPages.find(state->frame);
    const bool displayedHere =
        state->plenix == m_host.plenixID && shown != m_displayedPages.end() && shown->second == pageID;
    // The next retry is set before scheduling, so that repeated calls ask for at most one scene
    // per interval. A hidden window or a page not displayed here asks for none.
    if (state->retryAt && now >= *state->retryAt && state->acknowledgedGeneration != state->requestedGeneration
        && displayedHere && (!m_host.windowVisible || m_host.windowVisible())) {
        state->retryAt = now + retryInterval;
        if (m_host.scheduleScene)
            m_host.scheduleScene();
    }
    if (state->acceptedGeneration == 0 && page->inView(m_host.view) && now >= state->handoffAt && page->matchingPixels()
        && state->acknowledgedGeneration == state->requestedGeneration && displayedHere) {
        // With request 7 acknowledged and its pixels matching, the scene is told 7, and display
        // then admits this page's live placement only if it carries 7.
        state->acceptedGeneration = state->requestedGeneration;
        if (m_host.embeddedViewport && m_host.embeddedViewport(state->frame, pageID, state->acceptedGeneration)
            && m_host.scheduleScene)
            m_host.scheduleScene();
    }
    const bool placed = state->placedGeneration != 0;
    // Told only on a change. The last argument separates the two reports: true for the preview,
    // false for the placed live page below.
    if (static_cast<std::uint32_t>(hasPreview) != state->previewReported) {
        state->previewReported = hasPreview;
        if (m_host.pixelsChanged)
            m_host.pixelsChanged(pageID, hasPreview, true);
    }
    if (placed != state->placedReported) {
        state->placedReported = placed;
        if (m_host.pixelsChanged)
            m_host.pixelsChanged(pageID, placed, false);
    }
    // waitForPixels sets the flag and this clears it, so surfaceReady is called once per wait, at
    // the first step that finds the page placed with pixels.
    if (placed && state->surfaceReadyPending) {
        state->surfaceReadyPending = false;
        if (m_host.surfaceReady)
            m_host.surfaceReady(pageID);
    }
}

void EmbeddedSceneDisplay::maintainPages(const std::function<bool(const NativePageState&)>& hasPreview)
{
    // A copy, because the loop erases from the set and the host's callbacks may lead to further
    // placements.
    const std::set<std::uint64_t> service = m_embeddedService;
    for (const std::uint64_t page : service) {
        const NativePageState* state = record(page);
        if (!state)
            continue;
        const auto shown = m_displayedPages.find(state->frame);
        // A page neither displayed nor being captured leaves the set, yet still gets the upkeep
        // below once more, so that its last changes are reported.
        if (!state->captureInFlight && (shown == m_displayedPages.end() || shown->second != page))
            m_embeddedService.erase(page);
        maintainPage(page, hasPreview && hasPreview(*state));
    }
}

void EmbeddedSceneDisplay::retryPresentation(std::uint64_t page)
{
    NativePageState* state = record(page);
    // A page already placed with live pixels needs no retry, and a hidden window would not show
    // one.
    if (!state || m_closing || (m_host.windowVisible && !m_host.windowVisible()) || state->page.expired()
        || state->placedGeneration != 0)
        return;
    state->retryAt.reset();
    // Without this, display would take the same scene as already placed and skip it.
    m_placementsInvalidated = true;
    if (m_host.scheduleScene)
        m_host.scheduleScene();
    if (m_host.requestRender)
        m_host.requestRender();
}

} // namespace plenix::view
