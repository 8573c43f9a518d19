// Every page notification passes through `received`: it keeps the bridge's tables and the
// registry in step, drives the view's loading edge, and then reaches the app. Also the waiting
// reports that tell the app why a frame has no page yet.
#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"
#include "native/bridge/PageBudget.h"
#include "platform/MainThread.h"

#include <chrono>

namespace plenix::native {

namespace {

// The registry's answer when it has taken an event; lifecycleResult acts on a pause or resume
// outcome only after seeing it.
constexpr std::uint32_t accepted = PageStatusDone;
constexpr auto automaticStartCheck = std::chrono::seconds(1);

bool is(const BrowserEvent& event, BrowserEventKind kind)
{
    return event.kind == static_cast<std::int64_t>(kind);
}

// The page timeline's phase of an event, or none for kinds it does not record.
const char* tracePhase(const BrowserEvent& event)
{
    using Kind = BrowserEventKind;
    switch (static_cast<Kind>(event.kind)) {
    case Kind::created:
        return "created";
    case Kind::navigationStarted:
        return "navigation";
    case Kind::loaded:
        return "loaded";
    case Kind::loadFailed:
        return "failed";
    case Kind::stopped:
        return "stopped";
    case Kind::closed:
        return "closed";
    case Kind::documentAvailable:
        return "document";
    case Kind::renderProcessTerminated:
        return "crashed";
    case Kind::creationFailed:
        return "creation_failed";
    case Kind::preview:
        return event.success ? "pixels" : "hidden";
    case Kind::discarded:
        return "discarded";
    default:
        return nullptr;
    }
}

} // namespace

// Keeps the tables and the registry in step with one event of a registry-managed page.
struct BrowserBridge::PageEventScope {
    // The members are references and raw pointers into the running call of received, so a scope
    // must not be stored or captured by a callback that runs later. `now` is read once, which
    // gives the registry calls made from one scope the same time. `embedded` may be null and is
    // tested before use.
    BrowserPage& page;
    const std::string& key;
    PageRegistry* registry;
    std::uint64_t pageID;
    std::uint64_t now;
    PlenixEmbeddedPage* embedded;
};

// The order is tables and registry first, then the timeline, then the app. The app therefore hears
// of an event when the bridge's own state already reflects it. Without a registry the event goes
// straight to delivery.
void BrowserBridge::received(const BrowserEvent& event, BrowserPage& page)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (is(event, BrowserEventKind::progress))
        m_tallies.countProgressUpdate(); // counted even when the page is stale

    // The key is a string of its own, built before the handlers run, so delivery does not have to
    // read the page again.
    const std::string key = frameKey(page.plenixID, page.frameID);
    if (m_registry) {
        // Keeps the page and its bridge alive while the tables and the app act on the event.
        const auto live = page.shared_from_this();
        // The table may by now hold another page, or none, under this ID. An event from such a
        // stale page is dropped here and reaches neither the registry nor the app.
        if (m_table.page(page.pageID).get() != &page)
            return;
        const PageEventScope scope {page, key, m_registry.get(), page.pageID, lifecycleNow(),
            page.embeddedPage().get()};
        intake(event, scope);
        // Traced after intake, so the entry is made once the handlers have changed the tables.
        // Kinds without a phase, such as progress, leave no entry.
        if (const char* phase = tracePhase(event))
            tracePage(phase, page.plenixID, page.frameID, 0);
    }
    deliverPageEvent(event, key);
}

// Handles the bridge's own part of an event. Kinds that fall to the default change nothing here
// but are still passed on by deliverPageEvent.
void BrowserBridge::intake(const BrowserEvent& event, const PageEventScope& scope)
{
    using Kind = BrowserEventKind;
    switch (event.eventKind()) {
    case Kind::created:
        pageCreated(scope);
        break;
    case Kind::lifecycleState:
        lifecycleResult(event, scope);
        break;
    case Kind::discarded:
        pageDiscarded(scope);
        break;
    case Kind::navigationStarted:
        navigationStarted(event, scope);
        break;
    case Kind::progress:
        m_view->setLoadingProgress(event.progress, scope.pageID, event.generation);
        break;
    case Kind::preview:
        previewShown(event, scope);
        break;
    case Kind::loadFailed:
    case Kind::stopped:
    case Kind::closeCancelled:
        loadEnded(event, scope);
        break;
    case Kind::renderProcessTerminated:
        renderProcessTerminated(event, scope);
        break;
    case Kind::creationFailed:
        creationFailed(scope);
        break;
    case Kind::loading:
        loadingReported(scope);
        break;
    case Kind::loadFinished:
        loadFinished(event, scope);
        break;
    case Kind::documentAvailable:
        documentAvailable(scope);
        break;
    case Kind::captionPublished:
        m_texts.setTitle(scope.key, event.value);
        break;
    case Kind::addressChanged:
    case Kind::addressRequested:
        m_texts.setAddress(scope.key, event.value);
        break;
    default:
        break;
    }
}

// The filter sits after intake, so a frame being removed still has its tables and registry state
// updated. A failed load of such a frame, for example, is recorded by loadEnded but not told to
// the app.
void BrowserBridge::deliverPageEvent(const BrowserEvent& event, const std::string& key)
{
    using Kind = BrowserEventKind;
    // A frame on its way out tells the app only of its closing.
    if (m_table.removing(key) && !is(event, Kind::closed) && !is(event, Kind::closing)
        && !is(event, Kind::closeRefused))
        return;
    deliver(event);
    // A registry-managed page's close is told twice: as closed and as released. The second is a
    // record of its own, so the first receiver's record never changes under it.
    if (m_registry && is(event, Kind::closed)) {
        BrowserEvent released = event;
        released.setKind(Kind::pageReleased);
        deliver(released);
    }
}

void BrowserBridge::pageCreated(const PageEventScope& scope)
{
    BrowserPage& page = scope.page;
    // A page with a popup key was asked for by another page's popup, and that request is settled
    // before the page is counted.
    if (!page.popupKey.empty())
        m_popups.created(page.popupKey);
    m_tallies.countCreated();
    pages_event(scope.registry, PageEventCreated, scope.pageID, 0, true, scope.now);
    scheduleRequests();
    if (scope.embedded)
        scope.embedded->setPlenixProtected(true);
    if (m_table.automatic(scope.key)) {
        // One second after creation the page is taken off the budget's list of automatic starts,
        // provided it has a browser by then. Both captures are weak, so the timer keeps neither
        // the budget nor the page alive, and it does nothing if one of them is gone. The handlers
        // that call removeAutomaticStart may have acted before it.
        m_startChecks.keep(timers().after(automaticStartCheck, mainQueue(),
            [budget = std::weak_ptr<PageBudget>(m_budget), weak = page.weak_from_this()] {
            const auto owner = budget.lock();
            const auto started = weak.lock();
            if (owner && started && started->hasBrowser())
                owner->automaticStarts.erase(started.get());
        }));
    }
    // navigationStarted makes the same registry call with true, so in a preflight run this setting
    // lasts until the page navigates.
    if (lifecyclePreflight())
        pages_protect(scope.registry, scope.pageID, 0, false);
}

// Finishes a lifecycle operation that the registry asked for. Operation 0 stands for no operation
// and is ignored. Results the registry does not accept still end speculation and run effects(),
// but they touch neither the stored command nor the page's input.
void BrowserBridge::lifecycleResult(const BrowserEvent& event, const PageEventScope& scope)
{
    if (event.operation == 0)
        return;
    const std::uint64_t pageID = scope.pageID;
    m_table.endSpeculation(pageID);
    const bool taken =
        pages_event(scope.registry, PageEventLifecycleResult, pageID, event.operation, event.success, scope.now)
        == accepted;
    effects();
    // A command held back for a sleeping page runs after effects(), and only on "Resumed". Another
    // successful result leaves it stored, while an accepted failure drops it below.
    if (taken && event.success && event.value == "Resumed") {
        if (const auto command = m_table.takeCommand(pageID))
            command();
    }
    if (taken && !event.success) {
        m_tallies.countLifecycleFailure();
        m_view->endInputForPage(pageID);
        m_table.dropCommand(pageID);
    }
}

// Readiness, the held command, the automatic start and the page's input are cleared before the
// registry hears of the discard, so effects() does not run against leftovers of the old contents.
void BrowserBridge::pageDiscarded(const PageEventScope& scope)
{
    const std::uint64_t pageID = scope.pageID;
    m_readiness.forget(pageID);
    m_table.dropCommand(pageID);
    removeAutomaticStart(scope.page);
    m_view->endInputForPage(pageID);
    m_view->waitForEmbeddedPixels(pageID);
    pages_event(scope.registry, PageEventDiscarded, pageID, 0, false, scope.now);
    effects();
}

void BrowserBridge::navigationStarted(const BrowserEvent& event, const PageEventScope& scope)
{
    BrowserPage& page = scope.page;
    pages_protect(scope.registry, scope.pageID, 0, true);
    if (scope.embedded)
        scope.embedded->setPlenixProtected(true);
    // With no navigation pending and no focused document to keep, the new document begins at once.
    // Otherwise only its address is noted, and a further navigation before the commit overwrites
    // that note through the same branch.
    if (page.provisionalFocusAddress.empty() && !m_view->canKeepFocusedDocument(scope.pageID)) {
        beginDocumentForPage(page, event.value);
    } else {
        // The focused page keeps its pixels until the navigation commits.
        page.retainingFocusPixels = true;
        page.provisionalFocusAddress = event.value;
    }
    // Set in both cases, so the frame's address text already names the new target while the old
    // pixels are still kept.
    m_texts.setAddress(scope.key, event.value);
}

// A provisional address means the pixels still belong to the previous document, so they must not
// end the loading edge. The same goes for a failed event and for the value "preview".
void BrowserBridge::previewShown(const BrowserEvent& event, const PageEventScope& scope)
{
    // The first pixels of a committed document end the view's loading edge.
    if (event.success && scope.page.provisionalFocusAddress.empty() && event.value != "preview") {
        scope.page.retainingFocusPixels = false;
        m_view->setLoadingProgress(-1, scope.pageID, event.generation);
    }
}

// Shared by a failed load, a stopped load and a cancelled close, with small differences. A
// cancelled close leaves the automatic start alone. A stop leaves retainingFocusPixels as it was,
// so if the flag was set, the loading edge is not reset here either.
void BrowserBridge::loadEnded(const BrowserEvent& event, const PageEventScope& scope)
{
    if (!is(event, BrowserEventKind::closeCancelled))
        removeAutomaticStart(scope.page);
    if (!is(event, BrowserEventKind::stopped))
        scope.page.retainingFocusPixels = false;
    if (!scope.page.retainingFocusPixels)
        m_view->setLoadingProgress(-1, scope.pageID, event.generation);
    // A page that already has a document, or was already ready, stays usable when a later load
    // fails, so it is tried for readiness instead. Only a page with neither is reported to the
    // registry as failed.
    if (m_readiness.hasDocument(scope.pageID) || m_readiness.isReady(scope.pageID)) {
        tryReady(scope.pageID);
    } else {
        pages_event(scope.registry, PageEventLoadFailed, scope.pageID, 0, false, scope.now);
        effects();
    }
}

// Unlike loadEnded, this does not ask whether a document was there: the process that held it is
// gone, so the registry is told of a crash in each case.
void BrowserBridge::renderProcessTerminated(const BrowserEvent& event, const PageEventScope& scope)
{
    removeAutomaticStart(scope.page);
    scope.page.retainingFocusPixels = false;
    m_view->setLoadingProgress(-1, scope.pageID, event.generation);
    pages_event(scope.registry, PageEventCrashed, scope.pageID, 0, false, scope.now);
    effects();
}

void BrowserBridge::creationFailed(const PageEventScope& scope)
{
    removeAutomaticStart(scope.page);
    // Suppression applies only with embedded pages. Scheduling is asked for again at the end, as
    // in pageCreated, because the attempt is over either way.
    if (m_embeddedPages)
        m_table.suppress(scope.key);
    pages_event(scope.registry, PageEventCreationFailed, scope.pageID, 0, false, scope.now);
    effects();
    scheduleRequests();
}

// Acts only when the registry has the frame as failed. In other states a loading report leaves the
// registry untouched, so it cannot restart a page that is merely loading on.
void BrowserBridge::loadingReported(const PageEventScope& scope)
{
    // An embedded page that loads again after a failure is navigating once more.
    if (scope.embedded
        && pages_status(scope.registry, scope.page.plenixID, scope.page.frameID).state == PageStateFailed)
        pages_event(scope.registry, PageEventNavigation, scope.pageID, 0, true, scope.now);
}

void BrowserBridge::loadFinished(const BrowserEvent& event, const PageEventScope& scope)
{
    if (m_view)
        m_view->pageLoaded(scope.pageID);
    // A position comes back only if one is to be restored for this page, frame and finished
    // address; otherwise the page keeps its own scroll.
    if (const auto position = m_scrolls.finishedLoading(scope.pageID, scope.key, event.value))
        scope.page.restoreScroll(*position);
}

void BrowserBridge::documentAvailable(const PageEventScope& scope)
{
    removeAutomaticStart(scope.page);
    // The document is recorded before readiness is tried, the same fact loadEnded later looks up
    // through hasDocument.
    m_readiness.documentAvailable(scope.pageID);
    tryReady(scope.pageID);
}

// Works for a frame without a page too: the title, caption and icon fields then keep their
// defaults, while the name still comes from the stored texts. Without a view the frame counts as
// no webpage and its size stays at the default.
BrowserFrameInfo BrowserBridge::frameInfo(std::uint64_t frame, std::uint64_t plenix) const
{
    BrowserFrameInfo info;
    const std::string key = frameKey(plenix, frame);
    info.plenixID = plenix;
    info.frameID = frame;
    info.webpage = m_view && m_view->isWebpage(frame, plenix);
    info.closing = m_table.removing(key);
    if (const auto live = boundPage(plenix, frame)) {
        info.pageTitle = live->captionTitle();
        info.captionDomain = live->captionDomain();
        info.captionAddress = live->captionAddress();
        info.favicon = live->favicon();
        info.faviconWaiting = live->faviconWaiting();
    }
    info.name = m_texts.displayName(key, info.webpage);
    if (m_view) {
        const QSizeF size = m_view->frameSize(frame, plenix);
        info.width = size.width();
        info.height = size.height();
    }
    return info;
}

BrowserFrameInfo BrowserBridge::selectedFrame() const
{
    return frameInfo(m_table.targetFrame(), m_table.targetPlenix());
}

// ---------------------------------------------------------------------------- waiting reports

void BrowserBridge::emitWaiting(std::uint32_t reason, std::uint64_t plenix, std::uint64_t frame)
{
    tracePage("admission", plenix, frame, reason);
    BrowserEvent event;
    event.plenixID = plenix;
    event.frameID = frame;
    // An exhausted allocation and a full queue need a new Load from the user, so they are told as
    // creationFailed; the other reasons may pass by themselves and are told as waiting. These
    // events go directly to deliver, not through received, so the creationFailed handler does not
    // run and the frame is not suppressed. A reason without its own case gets the text about
    // closing.
    switch (reason) {
    case PageStatusExhausted:
        event.setKind(BrowserEventKind::creationFailed);
        event.value = "Plenix could not allocate this page. Choose Load to try again.";
        break;
    case PageStatusOpenInProgress:
        event.setKind(BrowserEventKind::waiting);
        event.value = "Waiting for another page to finish opening. You can cancel this request.";
        break;
    case PageStatusQueueFull:
        event.setKind(BrowserEventKind::creationFailed);
        event.value = "The loading queue is full. Your address is saved. Choose Load to try again.";
        break;
    default:
        event.setKind(BrowserEventKind::waiting);
        event.value = "Waiting for this page to finish closing. You can cancel this request.";
        break;
    }
    deliver(event);
}

void BrowserBridge::emitWaiting(std::uint32_t reason)
{
    emitWaiting(reason, m_table.targetPlenix(), m_table.targetFrame());
}

// With manual frames the reports are reconciled across frames; otherwise just the target frame is
// looked at. Without a registry there is nothing to report.
void BrowserBridge::reportWaiting()
{
    if (!m_registry)
        return;
    if (m_mode.manualFrames)
        m_waiting.reconcileFrames();
    else
        m_waiting.reconcileTarget(m_table.targetPlenix(), m_table.targetFrame());
}

std::uint32_t BrowserBridge::waitingReason(std::uint64_t plenix, std::uint64_t frame) const
{
    return pages_waiting(m_registry.get(), plenix, frame);
}

// A frame that is not automatic is reported in each case. An automatic one gives false while
// unbound and true once a page is bound to it.
bool BrowserBridge::waitingReported(const std::string& key) const
{
    // An automatically prepared frame waits silently until it has a page.
    return !m_table.automatic(key) || m_table.isBound(key);
}

} // namespace plenix::native
