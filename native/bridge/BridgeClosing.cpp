// Page closing and the quit of a window: pages close one at a time through the close queue, a
// page that stays cancels what waited for it, and a quit closes every page, writes the lifecycle
// summary and the page timeline, shuts the view down and only then reports completion.
#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"
#include "native/bridge/PageBudget.h"
#include "native/bridge/Telemetry.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace plenix::native {

namespace {

constexpr std::uint32_t accepted = PageStatusDone;
// Set on an opener while a page it opened lives.
constexpr std::uint32_t bitOpener = 9;

platform::Executor& sharedArtifactQueue()
{
    static platform::SerialQueue queue("local.plenix.diagnosis-writes");
    return queue;
}

} // namespace

platform::Executor& BrowserBridge::artifactQueue() const
{
    return m_services.artifactQueue ? *m_services.artifactQueue : sharedArtifactQueue();
}

// ---------------------------------------------------------------------------- closing one page

void BrowserBridge::closePage(std::uint64_t pageID)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_closes.admit(pageID))
        return;
    const auto live = page(pageID);
    if (!live)
        return;
    m_closes.start(pageID);
    const std::weak_ptr<BrowserPage> weak = live;

    if (!live->embeddedPage() || m_quit.quitting()) {
        if (!live->embeddedPage())
            saveScroll(*live);
        closeStep(pageID, weak);
        return;
    }

    // The page's last preview and its scroll position are saved before it goes. The view drops a
    // preview wait that a later one for the same page replaces, so that wait is bounded here too.
    struct Waits {
        int remaining = 2;
        bool previewDone = false;
    };
    auto waits = std::make_shared<Waits>();
    auto arrived = [this, alive = lifetime(), waits, weak, pageID] {
        if (alive.expired() || --waits->remaining != 0)
            return;
        mainQueue().post([this, alive, weak, pageID] {
            if (!alive.expired())
                closeStep(pageID, weak);
        });
    };
    auto previewArrived = [waits, arrived] {
        if (std::exchange(waits->previewDone, true))
            return;
        arrived();
    };
    m_closes.keepWait(timers().after(previewWaitBound, mainQueue(), previewArrived));
    m_view->finishEmbeddedPreview(pageID, previewArrived);
    saveScroll(*live, arrived);
}

void BrowserBridge::closeStep(std::uint64_t pageID, const std::weak_ptr<BrowserPage>& weak)
{
    const auto live = weak.lock();
    if (!live || page(pageID) != live)
        return;
    live->closeWithCompletion([this, alive = lifetime(), weak, pageID](bool closed) {
        // A closed page reports through its didClose, which disposes of it.
        if (closed || alive.expired())
            return;
        if (const auto kept = weak.lock())
            closeRefused(pageID, kept);
    });
}

void BrowserBridge::closeRefused(std::uint64_t pageID, const std::shared_ptr<BrowserPage>& kept)
{
    m_closes.refused(pageID);
    PageBudget& owner = budgetOwner();
    owner.policyPageEnded(kept, lifecycleNow());
    // A page that stays must leave the registry's closing state, or no other page could close.
    if (m_registry)
        pages_close_refused(m_registry.get(), pageID);
    m_table.clearRemoval(frameKey(kept->plenixID, kept->frameID));
    kept->emitEvent(BrowserEventKind::closeRefused, "Close canceled \u2014 page retained");
    if (m_quit.quitting())
        m_quit.abandon();
    if (m_deletion.deletes(kept->plenixID)) {
        m_deletion.end();
        failPlenixDeletion();
    }
    if (m_table.isTarget(kept->plenixID, kept->frameID))
        activatePlenix(kept->plenixID, kept->frameID);
    drainCloseQueue();
    retryCanceledPreparations();
}

void BrowserBridge::drainCloseQueue()
{
    while (const std::uint64_t next = m_closes.takeNext()) {
        if (m_table.holds(next)) {
            closePage(next);
            return;
        }
    }
}

bool BrowserBridge::canAutomaticallyClose(BrowserPage& live)
{
    // Only a page the registry names for its frame, holding no protection, off screen and without
    // the keyboard.
    if (!m_registry || page(live.pageID).get() != &live)
        return false;
    refreshEmbeddedActivity(live);
    const PageStatus status = pages_status(m_registry.get(), live.plenixID, live.frameID);
    if (status.page != live.pageID || status.protections != 0)
        return false;
    if (mounted(live))
        return false;
    return !m_view || m_view->keyboardPage() != live.pageID;
}

// ---------------------------------------------------------------------------- disposal

void BrowserBridge::disposePage(std::uint64_t pageID, const std::weak_ptr<BrowserPage>& weak, bool wasSelected)
{
    // Only the page that still holds its id goes; a later page under the same id stays.
    const std::shared_ptr<BrowserPage> gone = m_table.page(pageID);
    if (!gone || gone != weak.lock())
        return;
    const std::uint64_t plenix = gone->plenixID;
    const std::uint64_t frame = gone->frameID;
    const std::string key = frameKey(plenix, frame);

    // The opener comes back into view when the user closed the page it opened in a frame that goes.
    const std::shared_ptr<BrowserPage> opener = gone->openerPage != 0 ? page(gone->openerPage) : nullptr;
    bool revealOpener = false;
    if (wasSelected && opener) {
        const bool openerIsTarget = opener == target();
        revealOpener = gone->openedByPage && plenix == m_table.targetPlenix()
            && (frame == m_table.targetFrame() || openerIsTarget) && m_table.removing(key);
    }

    m_tallies.countClosed();
    m_closes.gone(pageID);

    releaseFromBudget(gone, key);

    m_table.erase(pageID);

    if (opener && m_registry) {
        const bool otherChild = std::any_of(m_table.pages().begin(), m_table.pages().end(),
            [&](const auto& entry) { return entry.second->openerPage == opener->pageID; });
        pages_protect(m_registry.get(), opener->pageID, bitOpener, otherChild || opener->openedByPage);
    }

    m_table.forgetPage(pageID, key);

    if (m_table.removing(key))
        finishRemoving(frame, plenix);
    if (m_registry) {
        sendPageEvent(PageEventClosed, pageID, 0, true);
        effects();
        scheduleRequests();
    }

    if (revealOpener && !m_quit.quitting() && page(opener->pageID) == opener
        && !m_table.removing(frameKey(opener->plenixID, opener->frameID)) && m_view
        && m_view->revealFrame(opener->frameID, opener->plenixID, false, true))
        activatePlenix(opener->plenixID, opener->frameID);

    if (m_quit.quitting()) {
        closeNext();
    } else {
        drainCloseQueue();
        retryCanceledPreparations();
    }

    // The next page of a deleted plenix closes on the next turn, if that deletion still runs.
    if (m_deletion.deletes(plenix))
        mainQueue().post([this, alive = lifetime(), plenix] {
            if (!alive.expired() && m_deletion.plenix() == plenix)
                closeNextPlenixPage();
        });
}

void BrowserBridge::releaseFromBudget(const std::shared_ptr<BrowserPage>& gone, const std::string& key)
{
    // A page the memory policy closed during this visit is not brought back while the pressure lasts.
    if (gone->automaticClose && gone->automaticCloseVisit == m_visits.current() && m_view
        && gone->plenixID == m_view->plenixHandle() && !m_pressure.normal())
        m_table.suppressForPolicy(key);

    PageBudget& owner = budgetOwner();
    owner.policyPageEnded(gone, lifecycleNow());
    owner.automaticStarts.erase(gone.get());
}

void BrowserBridge::pageForgotten(std::uint64_t pageID)
{
    m_readiness.forget(pageID);
    m_scrolls.forgetPage(pageID);
}

// ---------------------------------------------------------------------------- quit

void BrowserBridge::closeWithCompletion(std::function<void(bool)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_registry) {
        // The standalone host's one page answers for the window; without one nothing is left open.
        const auto single = m_table.first();
        if (single)
            single->closeWithCompletion(std::move(completion));
        else if (completion)
            completion(true);
        return;
    }
    if (!m_quit.begin(std::move(completion)))
        return;
    pages_cancel_loads(m_registry.get());
    deactivate();
    closeNext();
}

void BrowserBridge::closeNext()
{
    if (!m_quit.quitting() || m_quit.isFinishing())
        return;
    m_quit.cancelStall();
    drainCloseQueue();
    if (m_closes.closing() != 0)
        return;

    std::shared_ptr<BrowserPage> next;
    if (!ownsPageBudget())
        next = target();
    if (!next)
        next = m_table.first();
    if (!next) {
        finishQuit();
        return;
    }

    const auto release = [&] {
        return m_registry
            && pages_event(m_registry.get(), PageEventClose, next->pageID, 0, true, lifecycleNow()) == accepted;
    };
    if (release()) {
        effects();
        return;
    }
    // The registry may still hold the effects of an earlier close: they run first, then the
    // release is asked for once more.
    effects();
    if (!m_quit.quitting() || m_closes.closing() != 0 || page(next->pageID) != next)
        return;
    if (release()) {
        effects();
        return;
    }
    armQuitStall();
}

void BrowserBridge::armQuitStall()
{
    // A disposal would call closeNext again; without one the quit would wait for ever, so it is
    // given up after a bound and the window stays open.
    m_quit.watchStall(timers().after(quitStallBound, mainQueue(), [this, alive = lifetime()] {
        if (alive.expired() || !m_quit.quitting() || m_quit.isFinishing() || m_closes.closing() != 0)
            return;
        m_quit.abandon();
    }));
}

void BrowserBridge::finishQuit()
{
    m_quit.finishing();
    if (m_callbacks.pagesDidClose)
        m_callbacks.pagesDidClose();
    if (!sharesPageBudget() && ownsPageBudget() && m_budget->pressureSampler)
        m_budget->pressureSampler->stop();

    if (!m_diagnosticsDirectory.empty()) {
        const PageStatus status = pages_status(m_registry.get(), 0, 0);
        const std::uint64_t now = lifecycleNow();
        nlohmann::ordered_json summary;
        summary["timeline_drops"] = m_pageTimeline ? m_pageTimeline->drops() : 0;
        summary["peak_automatic_starts"] = m_budget ? m_budget->peakAutomaticStarts : 0;
        summary["coalesced_progress_updates"] = m_tallies.progressUpdates();
        summary["peak_residents"] = m_tallies.peakResidents();
        summary["queued_load_peak"] = m_tallies.peakQueued();
        summary["remaining_queued_loads"] = pages_queued(m_registry.get());
        summary["complete_memory_samples"] = m_tallies.completeSamples();
        summary["incomplete_memory_samples"] = m_tallies.incompleteSamples();
        summary["last_memory_sample_complete"] = m_tallies.sampleComplete();
        summary["live_surface_ceiling"] = 8;
        summary["created"] = m_tallies.created();
        summary["closed"] = m_tallies.closed();
        summary["remaining_residents"] = status.residents;
        summary["activation_requests"] = m_tallies.activations();
        summary["lifecycle_failures"] = m_tallies.lifecycleFailures();
        summary["peak_sampled_footprint"] = m_tallies.peakFootprint();
        summary["footprint_method"] =
            "sum of host and descendant physical footprints; shared pages may be counted more than once";
        summary["production_activity_policy"] = "observed idle pages eligible; incomplete activity coverage protected";
        summary["physical_memory_bytes"] = m_physicalBytes;
        summary["last_footprint_bytes"] = m_tallies.sampledBytes();
        summary["pressure_level"] = static_cast<std::uint32_t>(m_pressure.level());
        summary["os_pressure"] = m_pressure.reported();
        const std::uint64_t last = m_tallies.lastSample();
        summary["sample_age_ms"] = last != 0 && now >= last ? now - last : 0;
        summary["background_idle_ms"] = m_settings.backgroundIdleMs;
        summary["policy_close_requests"] = m_tallies.policyUnloads();
        summary["grace_ms"] = m_settings.graceMs;

        std::vector<PageTimelineEntry> timeline =
            m_pageTimeline ? m_pageTimeline->oldestFirst() : std::vector<PageTimelineEntry> {};
        m_artifactWrites.enter();
        artifactQueue().post([this, alive = lifetime(), &main = mainQueue(), directory = m_diagnosticsDirectory,
                                 summary = std::move(summary), timeline = std::move(timeline)] {
            // Files that cannot be written are dropped: the quit completes all the same, and the
            // process is leaving, so nobody is left to report them to.
            const std::filesystem::path folder(directory);
            (void)platform::writeFileAtomically(folder / "page-timeline.json", pageTimelineJSON(timeline));
            (void)platform::writeFileAtomically(folder / "lifecycle-summary.json",
                summary.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
            main.post([this, alive] {
                if (!alive.expired())
                    m_artifactWrites.leave();
            });
        });
    }

    m_view->shutdownWithCompletion([this, alive = lifetime()] {
        if (alive.expired())
            return;
        m_artifactWrites.notify([this, alive] {
            if (!alive.expired())
                m_quit.complete(true);
        });
    });
}

} // namespace plenix::native
