// The view's live pages: the bridge's page calls reach the page table, each presented board
// frame places the page views, and the maintenance hands pages off and reports.
#include "native/view/PlenixHostView.h"

#include "native/view/EmbeddedFocusPagePinch.h"
#include "platform/qt/MainQueue.h"

#include <QPointer>

#include <array>

namespace plenix::view {
namespace {

// The view's maintenance pace.
constexpr auto maintenanceInterval = std::chrono::nanoseconds(1'000'000'000 / 30);
// The most headers boardFrames asks the scene for at once. Its array has this fixed size, so
// frames past the 64th are left out of the result.
constexpr std::size_t boardFrameCapacity = 64;

} // namespace

// Fills two sets of closures over this view, one for the page table and one for the display, and
// moves both into LivePages. They hold a plain this, so they may run only while the view lives.
// The preview captures are made last, since their closures reach into m_live.
void PlenixHostView::makeLivePages()
{
    PageTableHost table;
    table.sceneForPlenix = [this](std::uint64_t plenix) { return m_scenes->sceneForPlenix(plenix); };
    // Null as soon as the view closes, even while the renderer still exists, so the table reaches
    // no page renderer during the shutdown.
    table.renderer = [this]() -> PageRenderer* {
        return hasRenderer() && !m_lifecycle.closing() ? m_services.renderer->pages() : nullptr;
    };
    // A pointer to the view's one configuration, not a copy: what updatePlacement writes there is
    // what the table reads next.
    table.configuration = &m_geometry.configuration();
    table.backingScale = [this] { return backingScale(); };
    table.manualFrames = [this] { return m_settings.manualFrames; };
    table.closing = [this] { return m_lifecycle.closing(); };
    table.focusFrame = [this] { return m_travel.frame(); };
    table.scheduleScene = [this] { scheduleScene(); };
    table.requestRender = [this] { requestRender(); };
    table.discardWebPreview = [this](std::uint64_t frame, std::uint64_t plenix) { discardWebPreview(frame, plenix); };

    EmbeddedDisplayHost display;
    display.view = this;
    display.clock = &m_services.timers->clock();
    // Only the plenix shown at this moment; maintain sets it anew on each pass, so a later change
    // reaches the display.
    display.plenixID = m_scenes->plenixID();
    display.embeddedViewport = [this](std::uint64_t frame, std::uint64_t page, std::uint64_t accepted) {
        // The page may have no record, or its plenix no scene. Then nothing counts as changed, but
        // an accepted size still lets the prepared visit below go on.
        const NativePageState* state = m_live->table().record(page);
        PlenixScene* scene = state != nullptr ? m_scenes->sceneForPlenix(state->plenix) : nullptr;
        const bool changed = scene != nullptr && plenix_scene_embedded_viewport(scene, frame, page, accepted, nullptr);
        // A page prepared for focus painted at its focus size: the visit waiting on it goes on,
        // after the display's step, since it may change the page's state.
        if (accepted != 0)
            if (auto ready = m_travel.takePrepared(page))
                platform::MainQueue::post([self = QPointer<PlenixHostView>(this), ready = std::move(ready)] {
                    // The view can be destroyed before the queue gets to this step. The QPointer
                    // is null by then and the visit is dropped.
                    if (self)
                        ready();
                });
        return changed;
    };
    display.scheduleScene = [this] { scheduleScene(); };
    display.requestRender = [this] { requestRender(); };
    display.windowVisible = [this] { return outputVisible(); };
    // m_live is looked up when the closure runs, not when it is made: it is still being built here
    // and is assigned only after both hosts are filled.
    display.markPreviewDirty = [this](std::uint64_t page) { m_live->table().markPagePreviewDirty(page); };
    // The callback is tested at each call, so it can be set or cleared after the pages are made.
    display.pixelsChanged = [this](std::uint64_t page, bool value, bool preview) {
        if (m_callbacks.pixelsChanged)
            m_callbacks.pixelsChanged(page, value, preview);
    };
    display.surfaceReady = [this](std::uint64_t page) {
        if (m_focus.surface)
            m_focus.surface(page);
    };
    display.capturePreview = [this](std::uint64_t page) { m_captures->capture(page); };
    m_live = std::make_unique<LivePages>(std::move(table), std::move(display));
    // From here the page lookups below answer from this view's own m_live. With m_pages on another
    // object they forward to it, and with null they mostly answer that there is no page.
    m_pages = this;
    // The focused page zooms itself through its own pinch methods.
    m_pinch.setMaker([this](std::uint64_t page) -> std::unique_ptr<FocusPagePinch> {
        const BridgeEmbeddedPage* adapter = m_live->adapter(page);
        // Held weakly so that a pinch does not keep a removed page alive. A page without an
        // adapter gives an empty pointer, which counts as expired, so both cases end in no pinch.
        const std::weak_ptr<native::PlenixEmbeddedPage> weak = adapter != nullptr ? adapter->page() : nullptr;
        if (weak.expired())
            return nullptr;
        PinchablePage pinchable;
        pinchable.exists = [weak] { return !weak.expired(); };
        // Each closure locks the page just for its own call. A page gone since the pinch was made
        // gives 0.0 here instead of a zoom.
        pinchable.beginPinchAt = [weak](QPointF point) {
            const auto object = weak.lock();
            return object ? object->beginPinchAt(point) : 0.0;
        };
        // settled must be called even when the page is gone, or whoever waits for the zoom would
        // wait on; it then gets 0 at once.
        pinchable.magnifyBy = [weak](double factor, QPointF point, std::function<void(double)> settled) {
            if (const auto object = weak.lock())
                object->magnifyBy(factor, point, std::move(settled));
            else
                settled(0);
        };
        pinchable.endPinchAt = [weak](QPointF point) {
            if (const auto object = weak.lock())
                object->endPinchAt(point);
        };
        // The pinch gets the main queue as its way to run a step later, so such a step does not
        // run inside the call that asked for it.
        return std::make_unique<EmbeddedFocusPagePinch>(std::move(pinchable),
            [](std::function<void()> step) { platform::MainQueue::post(std::move(step)); });
    });
    makePreviewCaptures();
}

// Gives the captures what they need by page id or state, looked up again at each call, since
// pages, scenes and the renderer can go between two calls. Runs after m_live is made.
void PlenixHostView::makePreviewCaptures()
{
    PreviewCaptureHost host;
    host.clock = &m_services.timers->clock();
    host.timers = m_services.timers;
    host.mainQueue = m_services.mainQueue;
    // The closures below use the renderer without a test of their own, so this has to be true
    // before the captures call them.
    host.available = [this] { return hasRenderer() && !m_lifecycle.closing(); };
    // Points at the record inside the table, so that the captures change the real state. It must
    // not be kept past a call that can remove the page.
    host.record = [this](std::uint64_t page) -> NativePageState* {
        auto& pages = m_live->table().pages();
        const auto found = pages.find(page);
        return found == pages.end() ? nullptr : &found->second;
    };
    host.page = [this](std::uint64_t page) -> std::shared_ptr<native::PlenixEmbeddedPage> {
        const BridgeEmbeddedPage* adapter = m_live->adapter(page);
        return adapter != nullptr ? adapter->page() : nullptr;
    };
    host.markPreviewDirty = [this](std::uint64_t page) { m_live->table().markPagePreviewDirty(page); };
    // False when the plenix has no scene as well as when the renderer turns the pixels down; the
    // caller can't tell the two apart.
    host.bitmapPreview = [this](const NativePageState& state, std::uint64_t page, std::uint32_t width,
                             std::uint32_t height, std::span<const std::uint8_t> pixels, double logicalWidth,
                             double logicalHeight) {
        PlenixScene* scene = m_scenes->sceneForPlenix(state.plenix);
        return scene != nullptr
            && m_services.renderer->bitmapPreview(scene, state.frame, page, width, height, pixels, logicalWidth,
                logicalHeight);
    };
    host.previewPending = [this](const NativePageState& state) {
        const PlenixScene* scene = m_scenes->sceneForPlenix(state.plenix);
        return scene != nullptr && m_services.renderer->previewPending(scene, state.frame);
    };
    // Puts the page into the set that maintain walks, so the page gets its maintenance from the
    // next pass on.
    host.serve = [this](std::uint64_t page) { m_live->display().embeddedService().insert(page); };
    host.requestRender = [this] { requestRender(); };
    // Null when the plenix has no scene. Otherwise only the start of the read happens here, and
    // maintain asks for its progress through pollReads.
    host.beginRead = [this](std::uint64_t frame, std::uint64_t plenix) -> std::unique_ptr<FramePreviewRead> {
        const PlenixScene* scene = m_scenes->sceneForPlenix(plenix);
        if (scene == nullptr)
            return nullptr;
        std::unique_ptr<FramePreviewRead> read;
        // The preview lives in the widget's context; without one there is nothing to read.
        if (isValid()) {
            // Current only around the renderer call, and released before returning, so no context
            // stays bound between a read's start and its later polls.
            makeCurrent();
            read = m_services.renderer->beginFramePreviewRead(scene, frame);
            doneCurrent();
        } else {
            read = m_services.renderer->beginFramePreviewRead(scene, frame);
        }
        return read;
    };
    // The work runs exactly once on either path. Without a valid widget context it runs bare,
    // since making an invalid one current would gain nothing.
    host.withContext = [this](const std::function<void()>& work) {
        if (!isValid()) {
            work();
            return;
        }
        makeCurrent();
        work();
        doneCurrent();
    };
    m_captures = std::make_unique<PreviewCaptures>(std::move(host));
}

// Once the view is closing, the table is not touched and the answer is false.
bool PlenixHostView::preparePage(std::uint64_t pageID, std::uint64_t plenix, std::uint64_t frame)
{
    return !m_lifecycle.closing() && m_live->table().preparePage(pageID, plenix, frame);
}

// A page that arrives after the close has begun is dropped without a word to the caller; the view
// keeps no reference to it.
void PlenixHostView::attachEmbeddedPage(const std::shared_ptr<native::PlenixEmbeddedPage>& page, std::uint64_t pageID)
{
    if (!m_lifecycle.closing())
        m_live->attach(page, pageID);
}

void PlenixHostView::waitForEmbeddedPixels(std::uint64_t pageID)
{
    m_live->display().waitForPixels(pageID);
}

// The order matters: pinch and held input end while the page still has its record, then the
// captures forget it, and only then is it removed. Id 0 stands for no page, so it must not match
// an empty pinch or an empty selection and end input that belongs to nothing.
bool PlenixHostView::removePage(std::uint64_t pageID)
{
    if (pageID != 0 && pageID == m_pinch.page())
        cancelFocusPinch();
    // Held input belongs to the page: it ends with it.
    if (pageID != 0 && pageID == m_live->table().pageID() && m_live->table().record(pageID) != nullptr)
        endPageInput();
    m_captures->forget(pageID);
    return m_live->remove(pageID);
}

// Selects first, because selectPage cancels held input and the later steps should work with the
// new page. The board takes the focus only when no input is waiting, and with manual frames the
// view does not claim the input focus at all.
void PlenixHostView::beginLoadingPage(std::uint64_t pageID)
{
    selectPage(pageID);
    requestRender();
    if (!m_input.waiting())
        m_focusOwner.setPlenix(true);
    if (!m_settings.manualFrames)
        claimInputFocus();
}

// Selecting the current page again changes nothing, so input held on it goes on. For another page
// the input is cancelled before the switch, while the table still names the page it belongs to.
void PlenixHostView::selectPage(std::uint64_t pageID)
{
    if (pageID == m_live->table().pageID())
        return;
    cancelInput();
    m_live->table().selectPage(pageID);
}

void PlenixHostView::invalidatePage(std::uint64_t pageID, std::uint64_t document, const std::string& address,
    const std::string& restoring)
{
    // A resize of this page's frame ends before the table changes the record. The plenix is
    // compared too, because capturedFrame is asked with a frame id alone and the resize belongs to
    // the shown plenix.
    const NativePageState* state = m_live->table().record(pageID);
    if (state != nullptr && !state->page.expired() && state->plenix == m_scenes->plenixID()
        && m_resize.capturedFrame(state->frame))
        m_resize.finish(false);
    if (pageID != 0 && pageID == m_pinch.page())
        cancelFocusPinch();
    m_live->table().invalidatePage(pageID, document, address, restoring);
}

bool PlenixHostView::canKeepFocusedDocument(std::uint64_t pageID) const
{
    return const_cast<PageTable&>(m_live->table()).canKeepFocusedDocument(pageID);
}

void PlenixHostView::setLoadingProgress(double progress, std::uint64_t pageID, std::uint64_t document)
{
    m_live->table().setLoadingProgress(progress, pageID, document);
}

void PlenixHostView::pageLoaded(std::uint64_t pageID)
{
    // A page view tells no paints: its picture taken before the load may be its blank first one.
    if (m_captures)
        m_captures->contentChanged(pageID);
}

bool PlenixHostView::prepareVisiblePage(std::uint64_t pageID)
{
    return m_live->table().prepareVisiblePage(pageID);
}

void PlenixHostView::retryPresentation(std::uint64_t pageID)
{
    m_live->display().retryPresentation(pageID);
}

// Without a scene there is no preview to drop, and nothing is scheduled. The table calls this
// through its discardWebPreview closure.
void PlenixHostView::discardWebPreview(std::uint64_t frame, std::uint64_t plenix)
{
    if (PlenixScene* scene = m_scenes->sceneForPlenix(plenix)) {
        plenix_scene_discard_web_preview(scene, frame);
        scheduleScene();
    }
}

// Three cases: this view holds the pages, another object does and is asked in turn, or nobody does
// and the answer is null.
const NativePageState* PlenixHostView::record(std::uint64_t page) const
{
    return m_pages == this ? m_live->table().record(page) : m_pages != nullptr ? m_pages->record(page) : nullptr;
}

std::uint64_t PlenixHostView::currentPage() const
{
    return m_pages == this ? m_live->table().pageID() : m_pages != nullptr ? m_pages->currentPage() : 0;
}

// Returns a reference, so it can't answer with null as record does. With no other holder it hands
// out this view's own map.
const std::map<std::uint64_t, std::uint64_t>& PlenixHostView::displayedPages() const
{
    return m_pages == this || m_pages == nullptr ? m_live->display().displayedPages() : m_pages->displayedPages();
}

QWidget* PlenixHostView::presentationView(std::uint64_t page) const
{
    return m_pages == this   ? m_live->presentationView(page)
        : m_pages != nullptr ? m_pages->presentationView(page)
                             : nullptr;
}

// Climbs from the target through its parents and stops below this view. The nearest responder
// decides alone: if it offers no held pickup the answer is null, and no widget further up is
// asked.
HeldPickupResponder* PlenixHostView::heldPickup(QWidget* target) const
{
    if (m_pages != this)
        return m_pages != nullptr ? m_pages->heldPickup(target) : nullptr;
    // The page view the target lies in answers for it.
    for (QWidget* view = target; view != nullptr && view != this; view = view->parentWidget()) {
        // A cross cast: QWidget says nothing of this interface, so the widget's real type is
        // tested at run time.
        if (auto* responder = dynamic_cast<HeldPickupResponder*>(view))
            return responder->offersHeldPickup() ? responder : nullptr;
    }
    return nullptr;
}

void PlenixHostView::focus(std::uint64_t page)
{
    if (m_pages != this) {
        if (m_pages != nullptr)
            m_pages->focus(page);
        return;
    }
    // The page focuses the widget inside its view that takes the keys.
    if (const BridgeEmbeddedPage* adapter = m_live->adapter(page))
        if (const auto object = adapter->page())
            object->focus();
}

// Lists the frames the scene reports for the whole view, each with its stacking and the region it
// covers. Without a scene the list is empty.
std::vector<BoardFrame> PlenixHostView::boardFrames() const
{
    std::vector<BoardFrame> frames;
    const PlenixScene* scene = m_scenes->scene();
    if (scene == nullptr)
        return frames;
    std::array<PlenixFrameHeader, boardFrameCapacity> headers {};
    // The scene's count is cut to the capacity, so the loop never reads past the array: a count of
    // 80 becomes 64.
    const std::uint64_t count = std::min<std::uint64_t>(plenix_scene_headers(scene, headers.data(), boardFrameCapacity,
                                                            0, 0, width(), height()),
        boardFrameCapacity);
    frames.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const PlenixFrameHeader& header = headers[i];
        // Rounded outwards, so a partly covered pixel belongs to the frame: an x of 10.4 with a
        // width of 20.2 ends at 30.6 and becomes 10 to 31.
        QRegion area(QRectF(header.frame_x, header.frame_y, header.frame_width, header.frame_height).toAlignedRect());
        // The header is joined as a second rectangle. A gap between it and the frame stays outside
        // the region, which one bounding rectangle would fill.
        area +=
            QRectF(header.header_x, header.header_y, header.header_width, header.header_view_height).toAlignedRect();
        frames.push_back({header.frame, header.stacking, area});
    }
    return frames;
}

// One pass of the view's upkeep: input and focus travel first, then the pages, the running reads
// and the rendering report. It does nothing while closing or without a renderer.
void PlenixHostView::maintain()
{
    if (m_lifecycle.closing() || !hasRenderer())
        return;
    drainInput();
    maintainFocusTravel();
    const PlenixStatistics statistics = m_services.renderer->statistics();
    m_live->display().setPlenix(m_scenes->plenixID());
    // A renderer failure skips just the page upkeep. Reads are still polled and the failure still
    // reaches the report below.
    if (statistics.failure == 0 && hostsEmbeddedPages()) {
        m_live->display().maintainPages([this](const NativePageState& state) {
            const PlenixScene* scene = m_scenes->sceneForPlenix(state.plenix);
            return scene != nullptr && m_services.renderer->hasPreview(scene, state.frame);
        });
        // A copy, so this pass covers the pages named when it began; a serve call during the loop
        // inserts into the display's own set and counts from the next pass.
        const std::set<std::uint64_t> served = m_live->display().embeddedService();
        for (const std::uint64_t page : served) {
            const auto found = m_live->table().pages().find(page);
            // Null for a served page whose record is gone. Such a page is still passed to
            // maintainPage, as one that is not resizing.
            NativePageState* state = found == m_live->table().pages().end() ? nullptr : &found->second;
            // A page view tells no paints; while the board draws the page from its preview, the
            // page counts as changing, so its picture is taken again once the spacing allows.
            if (const BridgeEmbeddedPage* adapter = m_live->adapter(page);
                adapter != nullptr && adapter->drawnByBoard())
                m_captures->contentChanged(page);
            // The frame being resized is captured once it settles.
            const bool resizing =
                state != nullptr && m_resize.capturedFrame(state->frame) && state->plenix == m_scenes->plenixID();
            m_captures->maintainPage(page, resizing);
        }
    }
    // Outside the page block, so a read begun earlier can finish even when no pages are served in
    // this pass.
    m_captures->pollReads();
    RenderingConditions conditions;
    conditions.failure = statistics.failure;
    conditions.unavailablePreviews = statistics.failed_previews != 0;
    m_renderingStatus.update(conditions, [this](std::string_view text) { reportRendering(std::string(text)); });
}

} // namespace plenix::view
