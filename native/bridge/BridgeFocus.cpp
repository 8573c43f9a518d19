// Focus mode and visited frames: the bridge's side of entering, leaving and committing a visit;
// the drawing is the view's and the page decisions are the registry's.

#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"

#include <algorithm>

namespace plenix::native {

// Enters focus mode for a webpage frame of the plenix on screen. The related focus is interrupted
// before the checks, so even a refused call ends it. Entry needs manual frames, a key window
// without a sheet, and no focus frame yet; moving between focus frames is the work of
// switchFocusFrame.
bool BrowserBridge::enterFocusFrame(std::uint64_t frame, std::uint64_t plenix, double headerHeight)
{
    if (!m_view)
        return false;
    m_view->interruptRelatedFocus();
    if (!m_registry || !m_mode.manualFrames || m_view->focusFrame() != 0 || plenix != m_view->plenixHandle()
        || m_view->windowHasSheet() || !m_view->windowIsKey() || !m_view->isWebpage(frame, plenix))
        return false;
    // Must come before the frame is presented and activated, since both may move the keyboard
    // focus that is to be restored later.
    m_focusOrigin.keepReturn(m_view->keyboardPage(), m_view->focusedControl());
    m_view->presentFocusFrame(frame, headerHeight);
    // The frame is already presented here, so a failed activation has to undo that.
    // restoreFocusOrigin leaves focus mode and goes back to the page or control just kept.
    if (!activatePlenix(plenix, frame)) {
        restoreFocusOrigin();
        return false;
    }
    emitTargetEvent(BrowserEventKind::focusChanged, std::string());
    m_focusOrigin.entered(plenix, frame);
    m_view->syncViewportForFrame(frame, plenix);
    m_view->animateFocusFrame(frame, headerHeight, true);
    if (m_callbacks.visibleContentChanged)
        m_callbacks.visibleContentChanged(plenix, {frame});
    if (m_callbacks.focusFrameChanged)
        m_callbacks.focusFrameChanged(plenix, frame);
    return true;
}

// Only for use inside focus mode, so the overview reveal in commitVisitedFrame is skipped and the
// motion argument has no effect there.
bool BrowserBridge::switchFocusFrame(std::uint64_t frame, std::uint64_t plenix)
{
    if (!m_view || m_view->focusFrame() == 0 || plenix != m_view->plenixHandle())
        return false;
    return commitVisitedFrame(frame, plenix, true, false);
}

// Frame 0 stands for no focus mode, so a second call does nothing. The kept origin is forgotten
// here; code that still needs it has to read it first.
void BrowserBridge::endFocusPresentation()
{
    if (!m_view || m_view->focusFrame() == 0)
        return;
    m_focusOrigin.forget();
    m_view->presentFocusFrame(0, 0);
    if (m_callbacks.focusFrameChanged)
        m_callbacks.focusFrameChanged(m_view->plenixHandle(), 0);
}

// Leaves focus mode in one of two ways. If the user has switched frames and the current one can be
// fitted, that frame stays selected in the plenix. Otherwise the place from which focus mode was
// entered is restored.
void BrowserBridge::returnToPlenixFittingSwitchedTab(bool fit)
{
    if (!m_view)
        return;
    m_view->interruptRelatedFocus();
    const std::uint64_t frame = m_view->focusFrame();
    if (frame == 0)
        return;
    const std::uint64_t plenix = m_view->plenixHandle();
    bool fitted = false;
    const bool switched = m_focusOrigin.switchedFrom(plenix, frame);
    // Fitting is not tried while quitting, for a plenix being deleted or for a frame being
    // removed, as the selection would land on something about to vanish.
    if (fit && switched && !m_quit.quitting() && !m_deletion.deletes(plenix))
        fitted = !m_table.removing(frameKey(plenix, frame)) && m_view->fitFocusedFrameForReturn();
    if (!m_quit.quitting())
        m_view->animateFocusFrame(frame, m_view->focusHeaderHeight(), false);
    if (!fitted) {
        restoreFocusOrigin();
        return;
    }
    endFocusPresentation();
    m_view->focusPlenix();
    selectPlenix(plenix, frame);
}

void BrowserBridge::restoreFocusOrigin()
{
    if (!m_view)
        return;
    // Read before leaving focus mode, which forgets them.
    const auto returning = page(m_focusOrigin.returnPage());
    const PlenixFocusControl control = m_focusOrigin.returnControl();
    endFocusPresentation();
    if (m_quit.quitting())
        return;
    // The page is preferred over the control, but only if it still lives in the plenix on screen
    // and can be activated. If not, the plenix takes the focus and the control is tried next.
    if (returning && returning->plenixID == m_view->plenixHandle()
        && activatePlenix(returning->plenixID, returning->frameID))
        return;
    m_view->focusPlenix();
    if (control.control == 0 || !m_view->focusControl(control.control))
        return;
    if (control.selectionLocation == PlenixFocusControl::noSelection)
        return;
    // The text may have shrunk meanwhile: keep the part of the selection still inside it.
    const std::int64_t length = std::max<std::int64_t>(0, m_view->controlTextLength(control.control));
    // With 10 characters left, a selection at 8 of length 5 gives start 8 and end 10, so 2
    // characters stay selected. One at 15 gives start 10 and an empty selection at the end.
    // Comparing the length with the remaining room before adding keeps a very large length from
    // overflowing the sum.
    const std::int64_t start = std::clamp<std::int64_t>(control.selectionLocation, 0, length);
    const std::int64_t end =
        std::clamp<std::int64_t>(control.selectionLength > length - start ? length : start + control.selectionLength,
            start, length);
    m_view->setControlSelection(control.control, start, end - start);
}

// Makes a visited frame the selected one, in focus mode or in the overview. The tests that can
// refuse come first, and admission precedes the move to another plenix, so a refusal does not
// leave the view on the wrong plenix. A true result means the frame is selected, not that its page
// has finished loading.
bool BrowserBridge::commitVisitedFrame(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion,
    bool deferOverviewReveal)
{
    if (!m_view)
        return false;
    m_view->interruptRelatedFocus();
    const std::string key = frameKey(plenix, frame);
    if (!m_registry || m_quit.quitting() || m_deletion.active() || !m_view->windowIsKey() || m_view->windowHasSheet()
        || !m_view->isWebpage(frame, plenix) || m_table.removing(key))
        return false;

    const std::uint64_t focused = m_view->focusFrame();
    const std::uint64_t current = m_view->plenixHandle();
    const bool inFocus = focused != 0;
    // Outside focus mode the focused frame is 0, so a visit to a nonzero frame counts as a change
    // even if that frame was already selected.
    const bool changesFocus = plenix != current || frame != focused;
    const auto bound = boundPage(plenix, frame);
    // Blank means neither a page nor a stored address. Such a frame can be selected in the
    // overview, but focus mode refuses it because there is nothing to show.
    const bool blank = !bound && !m_texts.hasAddress(key);
    const std::uint32_t state = frameState(plenix, frame);
    if ((blank && inFocus) || state == PageStateClosing || state == PageStateFailed)
        return false;
    if (bound && bound->openedByPage && m_settings.testUnavailableResource == "child-activation")
        return false;
    if (!deferOverviewReveal && !inFocus && !m_view->prepareOverviewReveal(frame, plenix, reducedMotion))
        return false;

    // A blank frame keeps 0 and skips admission. For the others 0 means that the registry gave no
    // page, which ends the visit.
    std::uint64_t admitted = 0;
    if (!blank) {
        if (!bound && m_settings.testUnavailableResource && m_texts.addressIs(key, *m_settings.testUnavailableResource))
            return false;
        admitted = pages_admit_frame(m_registry.get(), plenix, frame, true, lifecycleNow()).page;
        if (admitted == 0)
            return false;
    }

    // Another plenix is brought in with the frame in focus mode, or with 0 in the overview. When
    // the reveal was not deferred, prepareOverviewReveal has already run and no frame is selected
    // in the view here.
    if (plenix != current) {
        m_view->transferToPlenix(plenix, inFocus ? frame : 0);
        m_visits.moved();
        pages_select_plenix(m_registry.get(), plenix, lifecycleNow(), m_settings.backgroundIdleMs);
        if (deferOverviewReveal && !inFocus)
            m_view->selectFrame(frame);
    } else if (inFocus) {
        m_view->presentFocusFrame(frame, m_view->focusHeaderHeight());
    } else if (deferOverviewReveal) {
        m_view->selectFrame(frame);
    }

    if (blank) {
        m_view->focusPlenix();
        selectPlenix(plenix, frame);
        return true;
    }
    // The visit now has its page, so older waiting, loading, activation and speculation records
    // for it are cleared before the frame is selected and effects() runs.
    m_table.claim(key);
    m_waiting.forget(key);
    pages_cancel_load(m_registry.get(), plenix, frame);
    m_table.clearPendingActivation();
    m_table.endSpeculation(admitted);
    selectPlenix(plenix, frame);
    m_view->claimInputFocus();
    emitTargetEvent(BrowserEventKind::focusTarget, "page");
    effects();
    // Asked again after effects(), which may have changed the page's state since admission.
    if (const PageStatus status = pages_status(m_registry.get(), plenix, frame); status.state == PageStateLoading)
        m_view->beginLoadingPage(status.page);
    if (changesFocus) {
        emitTargetEvent(BrowserEventKind::focusChanged, std::string());
        m_view->syncViewportForFrame(frame, plenix);
        if (inFocus) {
            if (m_callbacks.visibleContentChanged)
                m_callbacks.visibleContentChanged(plenix, {frame});
            if (m_callbacks.focusFrameChanged)
                m_callbacks.focusFrameChanged(plenix, frame);
        }
    }
    return true;
}

// Nothing is selected unless the view accepts the reveal, so a refusal leaves the keyboard and the
// target as they were.
bool BrowserBridge::revealTab(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion)
{
    // The scene's fit selects the frame itself; a view selection now would end the camera's travel.
    if (!m_view || plenix != m_view->plenixHandle() || !m_view->revealFrame(frame, plenix, false, reducedMotion))
        return false;
    m_view->focusPlenix();
    selectPlenix(plenix, frame);
    emitEvent(BrowserEventKind::focusChanged, std::string());
    return true;
}

// Counterpart of revealTab that selects the frame in the view directly and sends no focusChanged
// event. It refuses while focus mode is on.
bool BrowserBridge::selectTabForReveal(std::uint64_t frame, std::uint64_t plenix)
{
    if (!m_view || plenix != m_view->plenixHandle() || m_view->focusFrame() != 0)
        return false;
    m_view->selectFrame(frame);
    selectPlenix(plenix, frame);
    m_view->focusPlenix();
    return true;
}

void BrowserBridge::focusPage()
{
    if (!m_view)
        return;
    activatePlenix(m_view->plenixHandle(), m_table.targetFrame());
}

// Tells how far a visited frame is from being shown, and pushes it along on the way. `whenPainted`
// is handed to the view only in focus mode; in the overview it is dropped, so a caller there must
// go by the returned value.
std::uint32_t BrowserBridge::visitedFrameReadiness(std::uint64_t frame, std::uint64_t plenix,
    std::function<void()> whenPainted)
{
    if (!m_registry || !m_view)
        return visitUnavailable;
    const PageStatus status = pages_status(m_registry.get(), plenix, frame);
    if (status.page != 0 && status.state < PageStateClosing && !m_view->stageVisitedPage(status.page))
        return visitUnavailable;
    const bool inFocus = m_view->focusFrame() != 0;
    switch (status.state) {
    case PageStateLoading:
        if (inFocus)
            m_view->prepareFocusViewport(status.page, std::move(whenPainted));
        else
            m_view->prepareVisiblePage(status.page);
        return visitPreparing;
    case PageStatePausing:
    case PageStateResuming:
        return visitPreparing;
    case PageStateActive:
    case PageStateRetained:
        // A live page is ready at once in the overview. In focus mode its viewport must be
        // prepared first, and until then it counts as preparing.
        if (inFocus && !m_view->prepareFocusViewport(status.page, std::move(whenPainted)))
            return visitPreparing;
        return visitReady;
    case PageStatePaused:
        // The promoted page replaces the speculative one, even when the result is 0. In that case
        // there is nothing to wait for; otherwise effects() carries out what the registry decided.
        m_table.setSpeculativePage(pages_promote(m_registry.get(), plenix, frame, lifecycleNow()));
        if (m_table.speculativePage() == 0)
            return visitUnavailable;
        effects();
        return visitPreparing;
    default:
        return visitUnavailable;
    }
}

std::uint64_t BrowserBridge::residentPageForFrame(std::uint64_t frame, std::uint64_t plenix) const
{
    return m_table.boundID(frameKey(plenix, frame));
}

// Closes a page prepared for a visit that did not happen. The page must still be the frame's bound
// page, so a late call cannot close its successor.
void BrowserBridge::retirePreparedPage(std::uint64_t pageID, std::uint64_t plenix, std::uint64_t frame)
{
    if (pageID == 0 || !m_registry || pageID != residentPageForFrame(frame, plenix))
        return;
    const PageStatus status = pages_status(m_registry.get(), plenix, frame);
    // Bit 0 marks every admitted page; bit 11 does not hold a blank or media placeholder.
    const auto live = page(pageID);
    const std::string address = live ? live->currentURL() : std::string();
    const bool placeholder = address == "about:blank" || address.starts_with("about:blank#plenix-media-");
    // Protections of 0x801, bits 0 and 11, give 0 under the mask for a placeholder and 0x800 for a
    // real address. While loading, the placeholder therefore counts as clean and may close,
    // whereas the other page is kept.
    std::uint32_t mask = ~(1u << PageProtectionAdmitted);
    if (placeholder)
        mask &= ~(1u << PageProtectionLast);
    if (status.state == PageStateActive || status.state == PageStateClosing)
        return;
    const bool clean = (status.protections & mask) == 0 && status.state == PageStateLoading;
    // A page that is not clean goes on only with no protection bits at all, bit 0 included.
    if (!clean && status.protections != 0)
        return;
    // A refused close while another page's confirmation is open is noted as cancelled, for
    // retryCanceledPreparations to take up later.
    if (pages_event(m_registry.get(), PageEventClose, pageID, 0, clean, lifecycleNow()) == PageStatusDone)
        effects();
    else if (m_table.confirmationPage() != 0 && m_table.confirmationPage() != pageID)
        m_table.cancelPreparation(pageID);
}

void BrowserBridge::retryCanceledPreparations()
{
    if (m_table.canceledPreparations().empty() || m_table.confirmationPage() != 0 || m_quit.quitting())
        return;
    // Walks a copy, because forgetting and retiring can change the set. Each ID is forgotten
    // before its retry, so one that is cancelled again stays noted. If a confirmation opens, the
    // IDs not yet reached remain in the set for the next call.
    const std::set<std::uint64_t> snapshot = m_table.canceledPreparations();
    for (const std::uint64_t pageID : snapshot) {
        m_table.forgetCanceledPreparation(pageID);
        if (const auto live = page(pageID))
            retirePreparedPage(pageID, live->plenixID, live->frameID);
        if (m_table.confirmationPage() != 0)
            return;
    }
}

// A key can itself navigate or move the focus, so target and document are checked again before
// each one. False may therefore mean that some keys have already been delivered; an empty list
// succeeds if the page is the target.
bool BrowserBridge::deliverVisitedKeys(const std::vector<PlenixVisitedKey>& keys, std::uint64_t pageID)
{
    const auto live = page(pageID);
    if (!live || !m_view || live != target())
        return false;
    const std::uint64_t generation = live->documentGeneration();
    for (const PlenixVisitedKey& key : keys) {
        if (target() != live || live->documentGeneration() != generation || !m_view->deliverVisitedKey(key, pageID))
            return false;
    }
    return true;
}

// The page must still show the same document and still be the target in the plenix on screen;
// otherwise the focus has moved on and is left alone.
void BrowserBridge::restoreKeyboardPage(std::uint64_t pageID, std::uint64_t generation)
{
    const auto live = page(pageID);
    if (!live || !m_view || live->documentGeneration() != generation || live->plenixID != m_view->plenixHandle()
        || live->plenixID != m_table.targetPlenix() || live->frameID != m_table.targetFrame())
        return;
    activatePlenix(live->plenixID, live->frameID);
}

// Travels from the focused frame to a child that already has a page. The second callback may run
// after the bridge is gone, so it checks the lifetime before touching any member. If activation
// fails on arrival, focus mode is left instead of staying on a frame without an active page.
bool BrowserBridge::focusRelatedFrame(std::uint64_t child, std::uint64_t from, std::uint64_t plenix)
{
    if (!m_view || m_quit.quitting() || m_deletion.active())
        return false;
    if (plenix != m_view->plenixHandle() || from != m_view->focusFrame() || !m_view->windowIsKey()
        || m_view->windowHasSheet() || !m_table.isBound(frameKey(plenix, child)))
        return false;
    const auto leave = [this] {
        endFocusPresentation();
        m_view->focusPlenix();
    };
    return m_view->travelFromFocusedFrame(from, child, leave, [this, alive = lifetime(), plenix, child, leave] {
        if (alive.expired())
            return;
        if (!activatePlenix(plenix, child)) {
            leave();
            return;
        }
        m_focusOrigin.entered(plenix, child);
        emitTargetEvent(BrowserEventKind::focusChanged, std::string());
        if (m_callbacks.visibleContentChanged)
            m_callbacks.visibleContentChanged(plenix, {child});
        if (m_callbacks.focusFrameChanged)
            m_callbacks.focusFrameChanged(plenix, child);
    });
}

bool BrowserBridge::canRevealAttachedPage(std::uint64_t pageID) const
{
    const auto live = page(pageID);
    if (!live || !live->embeddedPage() || !m_registry)
        return false;
    const PageStatus status = pages_status(m_registry.get(), live->plenixID, live->frameID);
    // The frame may have been given another page since, so the registry's page must match this ID
    // as well as be in a state that can be shown.
    return status.page == pageID
        && (status.state == PageStateLoading || status.state == PageStateActive || status.state == PageStateRetained);
}

} // namespace plenix::native
