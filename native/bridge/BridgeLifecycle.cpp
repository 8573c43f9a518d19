// The bridge's side of the page lifecycle: it feeds the window's registry with requests, page
// notifications, protections and time, and executes the effects the registry queues.
#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"
#include "native/bridge/PageBudget.h"
#include "platform/MainThread.h"

#include <QWidget>

#include <algorithm>

namespace plenix::native {

namespace {

// pages_event answers with a status code, and the bridge takes only this one to mean that the
// registry took the event; any other answer counts as a refusal.
constexpr std::uint32_t accepted = PageStatusDone;
// The registry's page protection bits that the bridge derives from a page's activity.
constexpr std::uint32_t bitUnknownActivity = 0;
constexpr std::uint32_t bitEdited = 1;
// These are bit positions, not masks. pages_protect takes the position as it is, while
// keepsRunning shifts 1u by it to test the protections word, so position 2 becomes mask 4.
constexpr std::uint32_t bitKeptRunning = 2;
constexpr std::uint32_t bitPrompt = 5;
constexpr std::uint32_t bitAudible = 6;
constexpr std::uint32_t bitCapturing = 7;
constexpr std::uint32_t bitNonReplayable = 11;

// A view without a parent widget counts as not shown, and so does an embedded page that has no
// view yet.
bool onScreen(const PlenixEmbeddedPage& embedded)
{
    QWidget* view = embedded.presentationView();
    return view && view->parentWidget();
}

} // namespace

bool BrowserBridge::mounted(const BrowserPage& live) const
{
    const PlenixEmbeddedPage* embedded = live.embeddedPage().get();
    return embedded && onScreen(*embedded);
}

bool BrowserBridge::lifecyclePreflight() const
{
    return m_settings.lifecyclePreflight;
}

// The budget must exist before this is called, since the pointer is dereferenced untested;
// automaticStartCount and removeAutomaticStart test it themselves and work without one.
PageBudget& BrowserBridge::budgetOwner() const
{
    return *m_budget;
}

std::shared_ptr<BrowserPage> BrowserBridge::page(std::uint64_t pageID) const
{
    return m_table.page(pageID);
}

std::shared_ptr<BrowserPage> BrowserBridge::boundPage(std::uint64_t plenix, std::uint64_t frame) const
{
    return m_table.bound(frameKey(plenix, frame));
}

std::shared_ptr<BrowserPage> BrowserBridge::target() const
{
    return boundPage(m_table.targetPlenix(), m_table.targetFrame());
}

// 0 stands for a page that is no longer in the table.
std::uint64_t BrowserBridge::documentGenerationForPage(std::uint64_t pageID) const
{
    const auto found = page(pageID);
    return found ? found->documentGeneration() : 0;
}

std::size_t BrowserBridge::automaticStartCount() const
{
    if (!m_budget)
        return 0;
    // Entries can outlast their pages, so the expired ones are skipped instead of taking the size
    // of the map.
    return static_cast<std::size_t>(std::count_if(m_budget->automaticStarts.begin(), m_budget->automaticStarts.end(),
        [](const auto& entry) { return !entry.second.expired(); }));
}

void BrowserBridge::removeAutomaticStart(const BrowserPage& page)
{
    // The key is the page's address, which a later page could be given again, so the entry must
    // not outlive the page it was made for.
    if (m_budget)
        m_budget->automaticStarts.erase(&page);
}

void BrowserBridge::sendPageEvent(std::uint32_t code, std::uint64_t pageID, std::uint64_t token, bool flag)
{
    // The registry's answer is dropped here. Code that must know whether an event was taken, such
    // as tryReady and releasePage, calls pages_event itself.
    pages_event(m_registry.get(), code, pageID, token, flag, lifecycleNow());
}

// ---------------------------------------------------------------------------- services

void BrowserBridge::scheduleRequests()
{
    // postRequests is asked last, so a bridge that is quitting or has no registry leaves the pass
    // state untouched. When it answers false, nothing is posted.
    if (m_quit.quitting() || !m_registry || !m_passes.postRequests())
        return;
    // The closure holds a bare this, so the lifetime token has to be tested before any member is
    // touched: the bridge may be gone by the time the queue runs it.
    mainQueue().post([this, lifetime = lifetime()] {
        if (lifetime.expired())
            return;
        // Noted before the effects run, because createPage and refuseFrame can call
        // scheduleRequests again from inside this pass. Quitting is tested a second time since it
        // can begin between the post and the run.
        m_passes.requestsRan();
        if (m_quit.quitting())
            return;
        // Target and memory pressure are read when the pass runs, not when it was posted, so a
        // selectPlenix made in between is honoured.
        pages_service_requests(m_registry.get(), lifecycleNow(), m_table.targetPlenix(), m_table.targetFrame(),
            m_pressure.critical());
        effects();
        reportWaiting();
    });
}

void BrowserBridge::serviceLifecycle()
{
    // One pass posts the request service, re-reads activity, ticks the registry and runs the
    // resulting effects. The activity comes before the tick so that the registry decides on fresh
    // protections.
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_quit.quitting() || !m_registry)
        return;
    scheduleRequests();

    // Activity is re-read for a bounded slice of the pages per pass, in rotation.
    const std::size_t count = std::min(maxEffects, m_table.rotationLength());
    // The number of turns is fixed beforehand but the length is tested on each turn, so a rotation
    // that shrinks ends the loop early. A turn that yields no live page still uses up one of the
    // turns.
    for (std::size_t index = 0; index < count && m_table.rotationLength() > 0; ++index) {
        if (const auto live = m_table.rotate())
            refreshEmbeddedActivity(*live);
    }

    // One clock reading serves the policy question, the tick and the removal below, so all three
    // agree on the time.
    const std::uint64_t now = lifecycleNow();
    const bool critical = m_pressure.critical();
    const bool closeAllowed = budgetOwner().policyCloseAllowed(critical, now);
    // Preflight runs use no grace period, whatever the settings say.
    const std::uint64_t grace = lifecyclePreflight() ? 0 : m_settings.graceMs;

    // The reposted pass carries this generation and runs only if latestMaintenance still accepts
    // it, which keeps a leftover repost from running beside a pass begun later.
    const std::uint64_t generation = m_passes.beginMaintenance();
    const bool moreWork = pages_tick(m_registry.get(), now, grace, critical, closeAllowed) != 0;
    effects();
    // Remaining work goes back through the main queue instead of looping here, which lets other
    // main-thread work run in between. Tallies, diagnostics and removals wait for a tick that
    // reports nothing more to do.
    if (moreWork) {
        mainQueue().post([this, lifetime = lifetime(), generation] {
            if (!lifetime.expired() && m_passes.latestMaintenance(generation))
                serviceLifecycle();
        });
        return;
    }
    m_tallies.noteQueued(pages_queued(m_registry.get()));
    reportWaiting();
    recordMemoryDiagnostics();
    // One page under removal is released per pass; the removal was asked for, so it is explicit.
    if (m_table.anyRemoving()) {
        for (const auto& [pageID, live] : m_table.pages()) {
            if (!m_table.removing(frameKey(live->plenixID, live->frameID)))
                continue;
            // A refused close leaves the frame marked as removing, so a later pass tries again.
            // The loop ends after this page either way; running effects can insert pages into the
            // table, and the iteration must not continue after that.
            if (pages_event(m_registry.get(), PageEventClose, pageID, 0, true, now) == accepted)
                effects();
            break;
        }
    }
}

void BrowserBridge::effects()
{
    if (!m_registry)
        return;
    // The batch is taken in full before any of it runs, because running an effect can call
    // effects() again. Such a nested call takes records queued since then and runs them before the
    // rest of this batch.
    std::vector<PageEffectRecord> taken;
    taken.reserve(maxEffects);
    // At most maxEffects records are taken per call; the others stay in the registry for the next
    // call.
    while (taken.size() < maxEffects) {
        const PageEffectRecord effect = pages_next_effect(m_registry.get());
        if (effect.kind == PageEffectNone)
            break;
        taken.push_back(effect);
    }
    for (const PageEffectRecord& effect : taken)
        runEffect(effect);
}

void BrowserBridge::runEffect(const PageEffectRecord& effect)
{
    // Most effects name their page by ID and look it up again when they run, so a record whose
    // page has gone in the meantime does nothing.
    switch (effect.kind) {
    case PageEffectCreate:
        createPage(effect);
        break;
    case PageEffectActivate:
        activatePage(effect.page);
        break;
    case PageEffectDeactivate:
        parkPage(effect.page);
        break;
    case PageEffectClose:
        closeEffect(effect);
        break;
    case PageEffectResume:
        if (const auto live = page(effect.page)) {
            // The wait is registered before the page is asked to resume, under the same token. The
            // speculative page is resumed without a wait.
            if (m_table.speculativePage() != effect.page)
                waitForPage(effect.page, effect.token);
            live->requestLifecycle(false, effect.token);
        }
        break;
    case PageEffectPause:
        if (const auto live = page(effect.page))
            live->requestLifecycle(true, effect.token);
        break;
    case PageEffectAwait:
        waitForPage(effect.page, effect.token);
        break;
    case PageEffectWaiting:
        // This record is handled by plenix and frame instead of a page ID, since the frame being
        // refused need not have a page.
        refuseFrame(effect.plenix, effect.frame);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------- effects

void BrowserBridge::createPage(const PageEffectRecord& effect)
{
    const std::string key = frameKey(effect.plenix, effect.frame);
    m_tallies.noteResidents(pages_status(m_registry.get(), effect.plenix, effect.frame).residents);
    // No page is made for plenix 0; the registry is told at once that the page is closed, so its
    // record does not stay open.
    if (effect.plenix == 0) {
        sendPageEvent(PageEventClosed, effect.page, 0, false);
        return;
    }
    if (!m_view->preparePage(effect.page, effect.plenix, effect.frame)) {
        // The registry hears of the failure first, then the frame is suppressed and the failure
        // delivered. The requests are scheduled again so that others still waiting get their turn.
        sendPageEvent(PageEventClosed, effect.page, 0, false);
        m_table.clearAutomatic(key);
        m_table.suppress(key);
        BrowserEvent event;
        event.setKind(BrowserEventKind::creationFailed);
        event.plenixID = effect.plenix;
        event.frameID = effect.frame;
        event.value = "Plenix could not prepare a display for this page.";
        deliver(event);
        scheduleRequests();
        return;
    }
    const bool isTarget = effect.plenix == m_table.targetPlenix() && effect.frame == m_table.targetFrame();
    // With manual frames, a page that is not the target or was started automatically gives up
    // activation at once and skips beginLoadingPage.
    if (m_mode.manualFrames && (!isTarget || m_table.automatic(key))) {
        sendPageEvent(PageEventResign, effect.page, 0, false);
        effects();
    } else {
        m_view->beginLoadingPage(effect.page);
        if (m_mode.manualFrames && m_view->ownsInputFocus() && m_table.pendingActivation() == key) {
            // The pending activation is cleared before pages_activate, so the effects run next
            // cannot find and use it a second time.
            m_table.clearPendingActivation();
            pages_activate(m_registry.get(), effect.plenix, effect.frame, lifecycleNow());
            effects();
        } else if (!m_view->ownsInputFocus()) {
            sendPageEvent(PageEventResign, effect.page, 0, false);
            effects();
        }
    }

    // A frame with no stored address falls back to the initial URL.
    const std::string address = m_texts.addressOr(key, m_initialURL);
    std::shared_ptr<BrowserPage> made = BrowserPage::create(address, m_view.get(), m_settings.page);
    made->setSession(this);
    // The IDs must be set before connectPage, which copies pageID into the close callback.
    made->pageID = effect.page;
    made->plenixID = effect.plenix;
    made->frameID = effect.frame;
    // The keep-running choice is stored per frame but the registry protects per page, so each new
    // page in a kept frame needs the bit set again.
    if (m_table.kept(key))
        pages_protect(m_registry.get(), effect.page, bitKeptRunning, true);

    m_table.joinRotation(effect.page);
    m_table.insert(key, made);
    m_scrolls.loading(effect.page, address);

    connectPage(made);

    made->openedByPage = m_table.openedByPage(key);
    made->emitEvent(BrowserEventKind::loading, std::string());
    // A page opened by another page is not attached here.
    if (!made->openedByPage)
        made->attach();
}

void BrowserBridge::connectPage(const std::shared_ptr<BrowserPage>& made)
{
    // The callbacks are stored in the page itself, so they hold it weakly; a strong pointer would
    // make the page own itself and never be freed.
    const std::weak_ptr<BrowserPage> weak = made;
    const std::weak_ptr<const void> alive = lifetime();
    made->activity = [this, alive](std::int64_t code) {
        if (!alive.expired() && m_callbacks.activity)
            m_callbacks.activity(static_cast<std::uint32_t>(code));
    };
    made->confirmUnload = [this, alive, weak](std::function<void(bool)> reply) {
        if (alive.expired()) {
            // The page is waiting for an answer, so it gets a refusal even when the bridge is
            // gone.
            if (reply)
                reply(false);
            return;
        }
        confirmLeave(weak, std::move(reply));
    };
    made->cancelUnload = [this, alive, weak] {
        const auto live = weak.lock();
        if (!alive.expired() && live)
            cancelLeave(*live);
    };
    // The ID is captured by value because the weak pointer may no longer lock when the close is
    // reported.
    made->didClose = [this, alive, weak, pageID = made->pageID](bool wasSelected) {
        if (!alive.expired())
            disposePage(pageID, weak, wasSelected);
    };
}

void BrowserBridge::confirmLeave(const std::weak_ptr<BrowserPage>& weak, std::function<void(bool)> reply)
{
    const auto live = weak.lock();
    if (!reply)
        return;
    // Only one leave question may be open at a time. A page that is gone, one closed by policy, or
    // a second asker is refused without asking the user.
    if (!live || m_table.confirmationPage() != 0 || live->automaticClose) {
        reply(false);
        return;
    }
    if (!m_callbacks.confirmUnload) {
        reply(false);
        return;
    }
    // The confirmation is recorded before the callback runs, because the callback may answer
    // straight away and endConfirmation has to come after the beginning.
    m_table.beginConfirmation(live->pageID);
    m_callbacks.confirmUnload([this, alive = lifetime(), reply = std::move(reply)](bool leave) {
        // The table is touched only while the bridge lives, but the answer is passed on
        // regardless.
        if (!alive.expired())
            m_table.endConfirmation();
        reply(leave);
    });
}

void BrowserBridge::cancelLeave(const BrowserPage& page)
{
    // Only the page whose question is open can withdraw it. The confirmation is ended before the
    // callback, which therefore finds none pending.
    if (m_table.confirmationPage() != page.pageID)
        return;
    m_table.endConfirmation();
    if (m_callbacks.cancelUnload)
        m_callbacks.cancelUnload();
}

void BrowserBridge::activatePage(std::uint64_t pageID)
{
    const auto live = page(pageID);
    if (!live)
        return;
    // The page is selected and its input resumed for the current document before a stored command
    // runs, so the command acts on a page that is ready to take it.
    m_view->selectPage(pageID);
    m_view->resumePageInput(pageID, live->documentGeneration());
    live->emitEvent(BrowserEventKind::lifecycleState, "Live");
    if (const auto command = m_table.takeCommand(pageID))
        command();
}

void BrowserBridge::parkPage(std::uint64_t pageID)
{
    const auto live = page(pageID);
    if (!live)
        return;
    // The scroll position is saved while the page still has its input. The closing tryReady gives
    // a parked page another chance to report its document.
    saveScroll(*live);
    m_view->endInputForPage(pageID);
    live->emitEvent(BrowserEventKind::lifecycleState, "Retained");
    tryReady(pageID);
}

void BrowserBridge::closeEffect(const PageEffectRecord& effect)
{
    const auto live = page(effect.page);
    // The stored command is dropped even when the page is already gone, so it cannot linger under
    // this ID.
    m_table.dropCommand(effect.page);
    if (!live)
        return;
    if (effect.detail == PageCloseAutomatic) {
        live->automaticClose = true;
        // The visit is recorded only for a page of the plenix the view now holds; any other page
        // gets 0.
        live->automaticCloseVisit = live->plenixID == m_view->plenixHandle() ? m_visits.current() : 0;
        PageBudget& owner = budgetOwner();
        // The page, the observation and the time are noted before closePage starts.
        // serviceLifecycle asks this same budget whether a further policy close is allowed.
        owner.policyPage = live;
        owner.policyObservation = owner.lastObservation;
        owner.lastPolicyClose = lifecycleNow();
        m_tallies.countPolicyUnload();
    }
    closePage(effect.page);
}

void BrowserBridge::waitForPage(std::uint64_t pageID, std::uint64_t operation)
{
    if (const auto live = page(pageID))
        m_view->waitForPage(pageID, live->documentGeneration(), operation);
}

void BrowserBridge::refuseFrame(std::uint64_t plenix, std::uint64_t frame)
{
    const std::string key = frameKey(plenix, frame);
    // The frame's wait and pending activation are cleared and the frame is suppressed before the
    // refusal is announced, so listeners find the tables settled.
    m_waiting.forget(key);
    m_table.suppress(key);
    m_table.settleActivation(key);
    emitWaiting(PageStatusExhausted, plenix, frame);
    scheduleRequests();
}

// ---------------------------------------------------------------------------- activity and readiness

void BrowserBridge::refreshEmbeddedActivity(BrowserPage& live)
{
    PlenixEmbeddedPage* embedded = live.embeddedPage().get();
    if (!embedded || !m_registry)
        return;
    PageRegistry* registry = m_registry.get();
    const bool shown = onScreen(*embedded);
    // Freezing is allowed only while the view is off screen.
    pages_allow_freeze(registry, live.pageID, !shown);

    const EmbeddedPageActivity activity = embedded->activity();
    // The bit is cleared only when activity is known and no work is active. With both
    // activityKnown and activeWork true, the expression is !(true && false), so a page known to be
    // busy is protected as well.
    pages_protect(registry, live.pageID, bitUnknownActivity, !(activity.activityKnown && !activity.activeWork));
    pages_protect(registry, live.pageID, bitEdited, activity.edited);
    pages_protect(registry, live.pageID, bitNonReplayable, activity.nonReplayable);
    pages_protect(registry, live.pageID, bitAudible, activity.audible);
    pages_protect(registry, live.pageID, bitCapturing, activity.capturing);
    pages_protect(registry, live.pageID, bitPrompt, activity.promptPending);

    // The status is read after the bits are set, so its protections include what was just
    // reported.
    const PageStatus status = pages_status(registry, live.plenixID, live.frameID);
    const bool busyState = status.state == PageStateLoading || status.state == PageStateActive
        || status.state == PageStatePausing || status.state == PageStateResuming;
    // One reason is enough. A parked, off-screen page whose only bit is bitEdited has protections
    // of 2, which is not 0, so it stays protected.
    embedded->setPlenixProtected(status.protections != 0 || shown || busyState);
}

void BrowserBridge::surfaceReady(std::uint64_t pageID)
{
    const auto live = page(pageID);
    if (!live)
        return;
    live->captionPresented();
    // Painting is recorded before tryReady, which reads it back as the flag of its event.
    m_readiness.painted(pageID);
    tryReady(pageID);
}

void BrowserBridge::tryReady(std::uint64_t pageID)
{
    const auto live = page(pageID);
    if (!live || !m_registry || !m_readiness.canReport(pageID, live->embeddedPage() != nullptr))
        return;
    const bool painted = m_readiness.isPainted(pageID);
    // A refused event leaves the readiness state as it was, so a later call can report again.
    if (pages_event(m_registry.get(), PageEventDocumentReady, pageID, 0, painted, lifecycleNow()) != accepted)
        return;
    // An accepted report without paint does not mark the page ready. The mark is set before the
    // effects run, because parkPage can lead back into tryReady.
    if (painted)
        m_readiness.ready(pageID);
    effects();
}

void BrowserBridge::beginDocumentForPage(BrowserPage& live, const std::string& address)
{
    const std::uint64_t pageID = live.pageID;
    m_view->invalidatePage(pageID, live.documentGeneration(), address, m_scrolls.destination(pageID));
    // Paint recorded for the previous document must not count for the new one, so readiness is
    // forgotten before the registry learns of the navigation.
    m_readiness.forget(pageID);
    sendPageEvent(PageEventNavigation, pageID, 0, false);
    m_view->endInputForPage(pageID);
}

void BrowserBridge::commitFocusedNavigation(BrowserPage& live)
{
    if (live.provisionalFocusAddress.empty())
        return;
    // Taking the address empties the field, so a second commit for the same navigation returns at
    // the test above.
    const std::string address = std::exchange(live.provisionalFocusAddress, std::string());
    beginDocumentForPage(live, address);
}

void BrowserBridge::deactivate()
{
    if (!m_registry)
        return;
    // Cleared before the effects run; otherwise createPage could still use the activation after
    // focus has left.
    m_table.clearPendingActivation();
    sendPageEvent(m_mode.manualFrames ? PageEventResignFocus : PageEventDeactivate, 0, 0, false);
    effects();
}

// ---------------------------------------------------------------------------- keep running and release

bool BrowserBridge::keepsRunning() const
{
    // The table remembers the choice for a frame without a page; the registry knows the bit of a
    // live one. Protections of 6 masked with 4 give 4, which counts as kept, while 2 gives 0.
    if (m_table.kept(m_table.targetKey()))
        return true;
    return m_registry
        && (pages_status(m_registry.get(), m_table.targetPlenix(), m_table.targetFrame()).protections
               & (1u << bitKeptRunning))
        != 0;
}

void BrowserBridge::setKeepRunning(bool keep)
{
    if (!m_registry || !m_view->isWebpage(m_table.targetFrame(), m_table.targetPlenix()))
        return;
    const std::string key = m_table.targetKey();
    // The choice is stored before looking for a page, so a frame without one keeps it until
    // createPage applies it.
    m_table.keep(key, keep);
    const auto live = target();
    if (!live)
        return;
    pages_protect(m_registry.get(), live->pageID, bitKeptRunning, keep);
    // The embedded page has its own protected flag, which is worked out again here from the
    // changed bit.
    refreshEmbeddedActivity(*live);
    live->emitEvent(BrowserEventKind::lifecycleState, keep ? "Keep Running" : "Retained");
}

void BrowserBridge::releasePage()
{
    // The frame is suppressed whether or not it has a live page.
    m_table.suppress(m_table.targetKey());
    const auto live = target();
    if (!m_registry || !live)
        return;
    // The user's own release: the registry closes the page even while it is protected.
    if (pages_event(m_registry.get(), PageEventClose, live->pageID, 0, true, lifecycleNow()) == accepted) {
        effects();
        return;
    }
    emitEvent(BrowserEventKind::notice, "Another page is closing or awaiting a leave decision.");
}

// ---------------------------------------------------------------------------- target and loading

void BrowserBridge::selectPlenix(std::uint64_t plenix, std::uint64_t frame)
{
    if (m_table.isTarget(plenix, frame))
        return;
    if (m_embeddedPages) {
        // The old page gives up its frame actions while target() still finds it, so this has to
        // come before setTarget.
        if (const auto current = target(); current && current->embeddedPage())
            current->embeddedPage()->resignFrameActions();
    }
    m_table.clearPendingActivation();
    m_table.setTarget(plenix, frame);
    scheduleRequests();
    m_waiting.resetTarget();
    // With manual frames, a frame that has no address announces an empty one instead of the
    // initial URL.
    emitEvent(BrowserEventKind::selectionChanged,
        m_texts.addressOr(frameKey(plenix, frame), m_mode.manualFrames ? std::string() : m_initialURL));
}

void BrowserBridge::loadPlenix(std::uint64_t plenix, std::uint64_t frame)
{
    if (!m_registry)
        return;
    const std::string key = frameKey(plenix, frame);
    // The setting is optional and is tested before it is dereferenced. A match is refused here,
    // before the registry sees the request.
    if (m_settings.testUnavailableResource && m_texts.addressIs(key, *m_settings.testUnavailableResource)) {
        m_table.suppress(key);
        emitWaiting(PageStatusExhausted, plenix, frame);
        return;
    }
    tracePage("request", plenix, frame, 0);
    const std::uint32_t result = pages_load(m_registry.get(), plenix, frame, lifecycleNow());
    // The effects run whatever the result was, and the queue length is tallied after them.
    effects();
    m_tallies.noteQueued(pages_queued(m_registry.get()));
    if (result == PageStatusDone)
        return;
    if (result == PageStatusExhausted || result == PageStatusQueueFull)
        m_table.suppress(key);
    if (m_mode.manualFrames) {
        // With manual frames a wait is shown only if the registry really holds one for this frame.
        // Without them, only the target's wait is reported.
        if (pages_waiting(m_registry.get(), plenix, frame) != 0) {
            m_waiting.frameWaits(key, plenix, frame, result);
            emitWaiting(result, plenix, frame);
        }
    } else if (m_table.isTarget(plenix, frame)) {
        m_waiting.targetWaits(result);
        emitWaiting(result);
    }
}

void BrowserBridge::installLifecycleCallbacks()
{
    // The view goes before the bridge, so its callbacks may hold the bridge directly.
    PlenixHostViewFocusCallbacks callbacks;
    callbacks.activation = [this](std::uint64_t plenix, std::uint64_t frame) { activatePlenix(plenix, frame); };
    callbacks.leave = [this] { deactivate(); };
    // This is the path by which a painted surface reaches tryReady and so the registry.
    callbacks.surface = [this](std::uint64_t pageID) { surfaceReady(pageID); };
    m_view->setFocusCallbacks(std::move(callbacks));
}

} // namespace plenix::native
