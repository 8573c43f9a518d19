// Frame, media and navigation commands. A page the registry holds paused takes its command only
// after it reports "Resumed"; commands that find another page or document are dropped.

#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"

#include <chrono>
#include <utility>

namespace plenix::native {

namespace {

// The reason pages_protect sets or clears for a kept frame. The closing code passes 9 in the same
// place for openers, so the two values must stay distinct.
constexpr std::uint32_t keepRunningReason = 2;
// Bounds a follow-up's wait for the page's scroll reply. closePage passes such a follow-up, so a
// page that never answers cannot hold up its own close.
constexpr auto scrollReadTimeout = std::chrono::milliseconds(250);

// PageStateResuming counts too: the page has been asked to resume but has not yet reported it.
bool awaitsActivation(std::uint32_t state)
{
    return state == PageStatePausing || state == PageStatePaused || state == PageStateResuming;
}

void sendNavigation(BrowserPage& page, std::uint32_t code)
{
    switch (code) {
    case BrowserBridge::commandBack:
        page.goBack();
        break;
    case BrowserBridge::commandForward:
        page.goForward();
        break;
    case BrowserBridge::commandReload:
        page.reload();
        break;
    case BrowserBridge::commandStop:
        page.stop();
        break;
    default:
        break;
    }
}

} // namespace

// Without a registry the state reads as PageStateNone, so nothing is deferred or taken for closing
// and commands go straight to the page.
std::uint32_t BrowserBridge::frameState(std::uint64_t plenix, std::uint64_t frame) const
{
    return m_registry ? pages_status(m_registry.get(), plenix, frame).state : std::uint32_t {PageStateNone};
}

// pageID and generation name what the caller last saw, with pageID 0 for no page. Every check that
// can drop the command comes before the suppression changes, so a stale command leaves the frame's
// state untouched.
void BrowserBridge::frameCommand(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame, std::uint64_t pageID,
    std::uint64_t generation, bool preservingFocus)
{
    if (!m_view)
        return;
    const std::string key = frameKey(plenix, frame);
    const std::shared_ptr<BrowserPage> live = boundPage(plenix, frame);
    if (!m_view->isWebpage(frame, plenix) && !m_table.isBound(key))
        return;
    if (m_table.removing(key))
        return;
    // The keep-running choice is stored under the frame's key, so it applies with or without a
    // page and whatever the document. Other commands must match: if page 7 is at generation 3, a
    // command for page 7 at generation 2 is dropped, and one with pageID 0 passes only when no
    // page is bound.
    if (code != commandKeepRunning && code != commandStopKeepingRunning) {
        // What the app saw must still be there.
        if (pageID != (live ? live->pageID : 0) || (live && generation != live->documentGeneration()))
            return;
        if (code == commandRetryPresentation) {
            if (live)
                m_view->retryPresentation(live->pageID);
            return;
        }
    }
    // Set ahead of the switch so the suppression is in place before effects() or a cancel runs. A
    // reload lifts it again before anything loads.
    if (code == commandStop || code == commandCancelLoad || code == commandRelease)
        m_table.suppress(key);
    if (code == commandReload) {
        m_table.releaseSuppression(key);
    }

    switch (code) {
    case commandKeepRunning:
    case commandStopKeepingRunning:
        keepFrameRunning(key, live, code == commandKeepRunning);
        return;
    case commandCancelLoad:
        cancelFrameLoad(plenix, frame, live);
        return;
    case commandStop:
        // A page without a browser has nothing to stop yet, so its load is canceled instead. With
        // no page at all, only the suppression above remains.
        if (live && !live->hasBrowser()) {
            cancelFrameLoad(plenix, frame, live);
            return;
        }
        break;
    case commandRelease:
        if (!live || !m_registry)
            return;
        // The registry only accepts or refuses the close here; effects() then carries out what it
        // accepted. A refusal leaves the page open and tells the user why.
        if (pages_event(m_registry.get(), PageEventClose, live->pageID, 0, true, lifecycleNow()) == PageStatusDone)
            effects();
        else
            live->emitEvent(BrowserEventKind::notice,
                "Another page is closing or awaiting a leave decision. Try releasing this page again after it "
                "finishes.");
        return;
    case commandReload:
        if (!live) {
            loadPlenix(plenix, frame);
            return;
        }
        break;
    case commandBack:
    case commandForward:
        break;
    default:
        return;
    }
    if (!live)
        return;
    sendFrameNavigation(code, plenix, frame, live, preservingFocus);
}

// The choice goes into the table even when no page is bound. For a live page it also becomes a
// registry protection, and canAutomaticallyClose refuses any page with one.
void BrowserBridge::keepFrameRunning(const std::string& key, const std::shared_ptr<BrowserPage>& live, bool keep)
{
    m_table.keep(key, keep);
    if (live) {
        if (m_registry)
            pages_protect(m_registry.get(), live->pageID, keepRunningReason, keep);
        refreshEmbeddedActivity(*live);
    }
}

// A command has three outcomes: it waits while the page is pausing, paused or resuming, it is
// dropped while the page is closing, and otherwise it runs at once. With preservingFocus the frame
// is not activated, so there is nothing to wait for and the command runs now.
void BrowserBridge::sendFrameNavigation(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame,
    const std::shared_ptr<BrowserPage>& live, bool preservingFocus)
{
    const std::string key = frameKey(plenix, frame);
    // Runs only for the same page, binding and document the command was given for.
    std::function<void()> command = [this, alive = lifetime(), key, weak = live->weak_from_this(),
                                        pageID = live->pageID, document = live->documentGeneration(), code] {
        const auto again = weak.lock();
        if (alive.expired() || !again)
            return;
        // The command may run long after it was given. By then the id may belong to another page,
        // the frame may be bound elsewhere, or the document may have changed.
        if (!m_table.removing(key) && page(pageID) == again && m_table.binds(key, pageID)
            && again->documentGeneration() == document) {
            sendNavigation(*again, code);
            return;
        }
        // A page that has lost its id gets no notice.
        if (page(pageID) == again)
            again->emitEvent(BrowserEventKind::notice, "Command canceled because the document changed. Try again.");
    };
    const std::uint32_t state = frameState(plenix, frame);
    if (!preservingFocus && awaitsActivation(state)) {
        // Stored before the activation, so the command is already waiting however soon the page
        // resumes.
        m_table.deferCommand(live->pageID, std::move(command));
        activatePlenix(plenix, frame);
        return;
    }
    if (state != PageStateClosing)
        command();
}

void BrowserBridge::cancelFrameLoad(std::uint64_t plenix, std::uint64_t frame, const std::shared_ptr<BrowserPage>& live)
{
    const std::string key = frameKey(plenix, frame);
    if (m_registry)
        pages_cancel_load(m_registry.get(), plenix, frame);
    m_table.settleActivation(key);
    // The state is read after the registry's cancel. A frame still loading at this point has a
    // page that must close; otherwise nothing is left to close and the frame reports the stop
    // itself.
    if (live && m_registry && frameState(plenix, frame) == PageStateLoading) {
        if (pages_event(m_registry.get(), PageEventClose, live->pageID, 0, true, lifecycleNow()) != PageStatusDone)
            live->emitEvent(BrowserEventKind::notice,
                "Another page is closing or awaiting a leave decision. Try canceling again after it finishes.");
    } else {
        emitFrameEvent(BrowserEventKind::stopped, plenix, frame);
    }
    effects();
}

void BrowserBridge::mediaCommand(const std::string& command, const std::string& token, const std::string& value,
    std::uint64_t plenix, std::uint64_t frame, bool preservingFocus)
{
    const auto live = boundPage(plenix, frame);
    if (!live)
        return;
    // Only "traverse" waits for the page to resume; other media commands go to it directly, even
    // while it is paused.
    if (!preservingFocus && command == "traverse" && awaitsActivation(frameState(plenix, frame))) {
        m_table.deferCommand(live->pageID, [weak = live->weak_from_this(), command, token, value] {
            if (const auto again = weak.lock())
                again->mediaCommand(command, token, value);
        });
        // The registry exists here, because without one frameState gives PageStateNone and this
        // branch is not entered.
        pages_activate(m_registry.get(), plenix, frame, lifecycleNow());
        effects();
        return;
    }
    live->mediaCommand(command, token, value);
}

void BrowserBridge::performTargetCommand(const std::function<void(BrowserPage&)>& command)
{
    const auto live = target();
    if (!live || !command || m_table.removing(m_table.targetKey()))
        return;
    if (!m_registry) {
        command(*live);
        return;
    }
    const std::uint32_t state = frameState(m_table.targetPlenix(), m_table.targetFrame());
    if (awaitsActivation(state)) {
        m_table.deferCommand(live->pageID, [weak = live->weak_from_this(), command] {
            if (const auto again = weak.lock())
                command(*again);
        });
        // activatePlenix serves web page frames, or a bridge without a view. A target the view
        // does not show as a web page is activated in the registry alone.
        if (!m_view || m_view->isWebpage(m_table.targetFrame(), m_table.targetPlenix())) {
            activatePlenix(m_table.targetPlenix(), m_table.targetFrame());
        } else {
            pages_activate(m_registry.get(), m_table.targetPlenix(), m_table.targetFrame(), lifecycleNow());
            effects();
        }
        return;
    }
    if (state != PageStateClosing)
        command(*live);
}

void BrowserBridge::navigate(const std::string& address)
{
    if (m_mode.manualFrames) {
        navigate(address, m_table.targetPlenix(), m_table.targetFrame());
        return;
    }
    // With no page to navigate, the address is stored under the target's key first, so it is in
    // place when focusPage runs.
    if (m_registry && !target()) {
        m_texts.setAddress(m_table.targetKey(), address);
        focusPage();
        return;
    }
    performTargetCommand([address](BrowserPage& live) { live.navigate(address); });
}

void BrowserBridge::goBack()
{
    performTargetCommand([](BrowserPage& live) { live.goBack(); });
}

void BrowserBridge::goForward()
{
    performTargetCommand([](BrowserPage& live) { live.goForward(); });
}

void BrowserBridge::reload()
{
    if (m_registry && (!target() || frameState(m_table.targetPlenix(), m_table.targetFrame()) == PageStateFailed)) {
        focusPage(); // the page is made again
        return;
    }
    performTargetCommand([](BrowserPage& live) { live.reload(); });
}

void BrowserBridge::stop()
{
    m_table.suppress(m_table.targetKey());
    const auto live = target();
    if (m_mode.manualFrames && !live) {
        cancelLoad();
        return;
    }
    // A command still waiting for the page to resume is dropped first, or it could run after the
    // stop and undo it.
    if (m_registry) {
        if (live)
            m_table.dropCommand(live->pageID);
        deactivate();
    }
    if (live)
        live->stop();
}

void BrowserBridge::cancelLoad()
{
    const std::string key = m_table.targetKey();
    m_table.suppress(key);
    m_table.clearPendingActivation();
    if (m_registry)
        pages_cancel_load(m_registry.get(), m_table.targetPlenix(), m_table.targetFrame());
    m_waiting.resetTarget();
    // As in cancelFrameLoad, the state is read after the cancel: a page still loading is released,
    // anything else just reports the stop.
    if (target() && frameState(m_table.targetPlenix(), m_table.targetFrame()) == PageStateLoading) {
        releasePage();
        return;
    }
    emitTargetEvent(BrowserEventKind::stopped, std::string());
}

// ---------------------------------------------------------------------------- scroll positions

void BrowserBridge::saveScroll(BrowserPage& live, std::function<void()> then)
{
    const std::string key = frameKey(live.plenixID, live.frameID);
    const std::string address = live.currentURL();
    // Nothing can be remembered without an address, but the follow-up must still run: closePage
    // counts it as one of two waits and would never close the page otherwise.
    if (address.empty()) {
        if (then)
            then();
        return;
    }
    if (!live.embeddedPage()) {
        m_scrolls.remember(key, live.scrollOffset(), address);
        if (then)
            then();
        return;
    }
    // The follow-up runs once: from the reply or from the time-out, whichever comes first.
    const bool waits = static_cast<bool>(then);
    // The timer and the reply share this cell. Whoever comes first empties it before calling, so
    // the other finds nothing to run.
    auto cell = std::make_shared<std::function<void()>>(std::move(then));
    if (waits) {
        m_scrolls.keepTimeout(timers().after(scrollReadTimeout, mainQueue(), [cell] {
            if (auto pending = std::exchange(*cell, nullptr))
                pending();
        }));
    }
    live.embeddedPage()->readScroll([this, alive = lifetime(), weak = live.weak_from_this(), key, address, cell, waits,
                                        generation = live.documentGeneration()](QPointF offset, bool read) {
        if (alive.expired())
            return;
        const auto again = weak.lock();
        // An offset is kept only for the document and address it was asked for. When a follow-up
        // was given, a reply after the time-out finds the cell empty and is not remembered, since
        // the caller has already moved on; without one the cell is always empty, so that test is
        // skipped.
        if (read && again && page(again->pageID) == again && again->documentGeneration() == generation
            && again->currentURL() == address && (!waits || *cell)) {
            m_scrolls.remember(key, offset, address);
        }
        // Runs after a failed read or a changed page as well, so the caller is not left to wait
        // for the time-out.
        if (auto pending = std::exchange(*cell, nullptr))
            pending();
    });
}

} // namespace plenix::native
