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

void BrowserBridge::received(const BrowserEvent& event, BrowserPage& page)
{
    PLENIX_ASSERT_MAIN_THREAD();
    using Kind = BrowserEventKind;
    if (is(event, Kind::progress))
        ++m_progressUpdates; // counted even when the page is stale

    const std::string key = frameKey(page.plenixID, page.frameID);
    if (m_registry) {
        // Keeps the page and its bridge alive while the tables and the app act on the event.
        const auto live = page.shared_from_this();
        const auto stored = m_pages.find(page.pageID);
        if (stored == m_pages.end() || stored->second.get() != &page)
            return;
        PageRegistry* registry = m_registry.get();
        const std::uint64_t pageID = page.pageID;
        const std::uint64_t now = lifecycleNow();
        PlenixEmbeddedPage* embedded = page.embeddedPage().get();

        if (is(event, Kind::loadFailed) || is(event, Kind::stopped) || is(event, Kind::documentAvailable)
            || is(event, Kind::renderProcessTerminated) || is(event, Kind::creationFailed))
            removeAutomaticStart(page);

        if (is(event, Kind::created)) {
            if (!page.popupKey.empty())
                m_pendingPopups.erase(page.popupKey);
            ++m_createdCount;
            pages_event(registry, PageEventCreated, pageID, 0, true, now);
            scheduleRequests();
            if (embedded)
                embedded->setPlenixProtected(true);
            if (m_automaticTargets.contains(key)) {
                std::erase_if(m_startChecks, [](const platform::Timer& timer) { return !timer.isActive(); });
                m_startChecks.push_back(timers().after(automaticStartCheck, mainQueue(),
                    [budget = std::weak_ptr<PageBudget>(m_budget), weak = page.weak_from_this()] {
                        const auto owner = budget.lock();
                        const auto started = weak.lock();
                        if (owner && started && started->hasBrowser())
                            owner->automaticStarts.erase(started.get());
                    }));
            }
            if (lifecyclePreflight())
                pages_protect(registry, pageID, 0, false);
        }

        if (is(event, Kind::lifecycleState) && event.operation != 0) {
            if (m_speculativePage == pageID)
                m_speculativePage = 0;
            const bool taken
                = pages_event(registry, PageEventLifecycleResult, pageID, event.operation, event.success, now) == accepted;
            effects();
            if (taken && event.success && event.value == "Resumed") {
                if (auto command = m_pendingCommands.extract(pageID); !command.empty() && command.mapped())
                    command.mapped()();
            }
            if (taken && !event.success) {
                ++m_lifecycleFailures;
                m_view->endInputForPage(pageID);
                m_pendingCommands.erase(pageID);
            }
        }

        if (is(event, Kind::discarded)) {
            m_documents.erase(pageID);
            m_painted.erase(pageID);
            m_ready.erase(pageID);
            m_pendingCommands.erase(pageID);
            removeAutomaticStart(page);
            m_view->endInputForPage(pageID);
            m_view->waitForEmbeddedPixels(pageID);
            pages_event(registry, PageEventDiscarded, pageID, 0, false, now);
            effects();
        }

        if (is(event, Kind::navigationStarted)) {
            pages_protect(registry, pageID, 0, true);
            if (embedded)
                embedded->setPlenixProtected(true);
            if (page.provisionalFocusAddress.empty() && !m_view->canKeepFocusedDocument(pageID)) {
                beginDocumentForPage(page, event.value);
            } else {
                // The focused page keeps its pixels until the navigation commits.
                page.retainingFocusPixels = true;
                page.provisionalFocusAddress = event.value;
            }
        }

        if (is(event, Kind::progress))
            m_view->setLoadingProgress(event.progress, pageID, event.generation);

        bool resetEdge = false;
        if (is(event, Kind::preview) && event.success && page.provisionalFocusAddress.empty()
            && event.value != "preview") {
            page.retainingFocusPixels = false;
            resetEdge = true;
        } else if (is(event, Kind::loadFailed) || is(event, Kind::closeCancelled)
            || is(event, Kind::renderProcessTerminated)) {
            page.retainingFocusPixels = false;
        }
        if (resetEdge || (is(event, Kind::stopped) && !page.retainingFocusPixels) || is(event, Kind::loadFailed)
            || is(event, Kind::renderProcessTerminated) || is(event, Kind::closeCancelled))
            m_view->setLoadingProgress(-1, pageID, event.generation);

        if (is(event, Kind::creationFailed)) {
            if (m_embeddedPages)
                m_suppressedTargets.insert(key);
            pages_event(registry, PageEventCreationFailed, pageID, 0, false, now);
            effects();
            scheduleRequests();
        }

        if (is(event, Kind::loading) && embedded
            && pages_status(registry, page.plenixID, page.frameID).state == PageStateFailed)
            pages_event(registry, PageEventNavigation, pageID, 0, true, now);

        if (is(event, Kind::renderProcessTerminated)) {
            pages_event(registry, PageEventCrashed, pageID, 0, false, now);
            effects();
        }

        if (is(event, Kind::loadFailed) || is(event, Kind::stopped) || is(event, Kind::closeCancelled)) {
            if (m_documents.contains(pageID) || m_ready.contains(pageID)) {
                tryReady(pageID);
            } else {
                pages_event(registry, PageEventLoadFailed, pageID, 0, false, now);
                effects();
            }
        }

        if (is(event, Kind::loadFinished)) {
            const auto destination = m_reloadDestinations.find(pageID);
            const auto position = m_scrollPositions.find(key);
            const auto source = m_scrollSources.find(key);
            if (position != m_scrollPositions.end() && source != m_scrollSources.end() && source->second == event.value
                && destination != m_reloadDestinations.end() && destination->second == event.value
                && !m_restoreCanceled.contains(pageID))
                page.restoreScroll(position->second);
            m_reloadDestinations.erase(pageID);
        }

        if (is(event, Kind::documentAvailable)) {
            m_documents.insert(pageID);
            tryReady(pageID);
        }

        if (is(event, Kind::captionPublished))
            m_titles[key] = event.value;
        if (is(event, Kind::navigationStarted) || is(event, Kind::addressChanged) || is(event, Kind::addressRequested))
            m_addresses[key] = event.value;
        if (const char* phase = tracePhase(event))
            tracePage(phase, page.plenixID, page.frameID, 0);
    }

    // A frame on its way out tells the app only of its closing.
    if (m_removals.contains(key) && !is(event, Kind::closed) && !is(event, Kind::closing)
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

BrowserFrameInfo BrowserBridge::frameInfo(std::uint64_t frame, std::uint64_t plenix) const
{
    BrowserFrameInfo info;
    const std::string key = frameKey(plenix, frame);
    info.plenixID = plenix;
    info.frameID = frame;
    info.webpage = m_view && m_view->isWebpage(frame, plenix);
    info.closing = m_removals.contains(key);
    if (const auto live = boundPage(plenix, frame)) {
        info.pageTitle = live->captionTitle();
        info.captionDomain = live->captionDomain();
        info.captionAddress = live->captionAddress();
        info.favicon = live->favicon();
        info.faviconWaiting = live->faviconWaiting();
    }
    const auto name = m_names.find(key);
    const auto title = m_titles.find(key);
    info.name = frameDisplayName(name != m_names.end() ? std::optional(name->second) : std::nullopt,
        title != m_titles.end() ? std::optional(title->second) : std::nullopt, info.webpage);
    if (m_view) {
        const QSizeF size = m_view->frameSize(frame, plenix);
        info.width = size.width();
        info.height = size.height();
    }
    return info;
}

BrowserFrameInfo BrowserBridge::selectedFrame() const
{
    return frameInfo(m_targetFrame, m_targetPlenix);
}

// ---------------------------------------------------------------------------- waiting reports

void BrowserBridge::emitWaiting(std::uint32_t reason, std::uint64_t plenix, std::uint64_t frame)
{
    tracePage("admission", plenix, frame, reason);
    BrowserEvent event;
    event.plenixID = plenix;
    event.frameID = frame;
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
    emitWaiting(reason, m_targetPlenix, m_targetFrame);
}

void BrowserBridge::reportWaiting()
{
    if (!m_registry)
        return;
    if (!m_mode.manualFrames) {
        const std::uint32_t reason = pages_waiting(m_registry.get(), m_targetPlenix, m_targetFrame);
        if (reason == m_lastWaiting)
            return;
        m_lastWaiting = reason;
        if (reason != 0)
            emitWaiting(reason);
        return;
    }
    // The app may act on a report: walk the keys of now and look each up again.
    std::vector<std::string> keys;
    for (const auto& entry : m_waitingTargets)
        keys.push_back(entry.first);
    for (const std::string& key : keys) {
        const auto found = m_waitingTargets.find(key);
        if (found == m_waitingTargets.end())
            continue;
        if (m_automaticTargets.contains(key) && !m_bindings.contains(key))
            continue;
        WaitingTarget& waiting = found->second;
        const std::uint32_t reason = pages_waiting(m_registry.get(), waiting.plenix, waiting.frame);
        if (reason == 0) {
            m_waitingTargets.erase(found);
            continue;
        }
        if (reason == waiting.reason)
            continue;
        waiting.reason = reason;
        emitWaiting(reason, waiting.plenix, waiting.frame);
    }
}

} // namespace plenix::native
