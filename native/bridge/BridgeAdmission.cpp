// How frames get pages: activation and loading of frames, admission of frames opened from pages,
// preview and private reservations, automatic preparation of visible frames and hover promotion.
// Every page goes through the registry; the create effect makes the page object.
#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BrowserPage.h"
#include "native/bridge/PageBudget.h"

#include <chrono>

namespace plenix::native {

namespace {

constexpr std::size_t longestNewContextAddress = 16'384;

} // namespace

std::int64_t BrowserBridge::admissionResult(std::uint32_t status)
{
    // Translates registry statuses into the codes the admission methods return, where 0 means
    // admitted. For example, status 4 becomes 2. An unlisted status becomes 7, the same code
    // `prepareFrame` and the reservation methods give when there is no registry.
    switch (status) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
        return 4;
    case 7:
        return 5;
    case 10:
        return 6;
    default:
        return 7;
    }
}

// ---------------------------------------------------------------------------- activation and loading

bool BrowserBridge::activatePlenix(std::uint64_t plenix, std::uint64_t frame)
{
    if (frame == 0 || m_deletion.deletes(plenix))
        return false;
    const bool webpage = m_view && m_view->isWebpage(frame, plenix);
    // A frame that is not a web page is offered to the media callback. The answer is still false,
    // because no page was activated. While quitting, this branch is skipped and the next check
    // refuses.
    if (!m_quit.quitting() && !webpage) {
        if (m_callbacks.activateMedia)
            m_callbacks.activateMedia(plenix, frame);
        return false;
    }
    const std::string key = frameKey(plenix, frame);
    if (m_quit.quitting() || m_table.removing(key) || !webpage || !m_registry)
        return false;
    const auto bound = boundPage(plenix, frame);
    // With neither a page nor a stored address there would be nothing to load.
    if (m_mode.manualFrames && !bound && !m_texts.hasAddress(key))
        return false;

    m_tallies.countActivation();
    m_table.claim(key);
    // Once the frame is activated its page is no longer speculative, so the mark is dropped if it
    // points to this page.
    if (bound && m_table.speculativePage() == bound->pageID)
        m_table.setSpeculativePage(0);
    if (m_mode.manualFrames)
        m_view->claimInputFocus();
    // The selection changes before the events and the load below, and `target()` is asked for the
    // result only afterwards.
    selectPlenix(plenix, frame);

    if (m_mode.manualFrames) {
        emitEvent(BrowserEventKind::focusTarget, "page");
        // Recorded before the load, so that the wish to activate is already known while the page
        // is being made. The early return below leaves it in place; the successful path at the end
        // clears it.
        m_table.setPendingActivation(key);
        if (!boundPage(plenix, frame)) {
            loadPlenix(plenix, frame);
            return target() != nullptr;
        }
    }
    // The registry answers with the activated page, 0 when it refused.
    if (pages_activate(m_registry.get(), plenix, frame, lifecycleNow()) == 0) {
        // Effects are applied after a refusal too, before the notice goes out, so that whatever
        // the registry queued is not left behind.
        effects();
        emitEvent(BrowserEventKind::notice, "Plenix could not activate this page. Try again.");
        return false;
    }
    effects();
    m_table.clearPendingActivation();
    if (m_mode.manualFrames) {
        // An activated page may still be loading, in which case the view is told to present it as
        // such.
        if (const auto live = target(); live && pages_status(m_registry.get(), plenix, frame).state == PageStateLoading)
            m_view->beginLoadingPage(live->pageID);
    }
    return true;
}

void BrowserBridge::navigate(const std::string& address, std::uint64_t plenix, std::uint64_t frame)
{
    const std::string key = frameKey(plenix, frame);
    const auto bound = boundPage(plenix, frame);
    if (!m_registry) {
        return;
    }
    // A bound page is enough on its own; without one the view must know the frame as a web page. A
    // frame being removed is refused in both cases.
    if ((!bound && !m_view->isWebpage(frame, plenix)) || m_table.removing(key))
        return;
    // A suppressed frame makes `prepareVisibleFrame` answer 3, and a requested address ends that
    // state.
    m_table.releaseSuppression(key);
    // This compares with the address stored so far, so it must come before `setAddress`.
    // Afterwards the two would be equal and an outdated preview would stay.
    if (!bound && !m_texts.addressIs(key, address))
        m_view->discardWebPreview(frame, plenix);
    // `loadPlenix` takes no address, so the new one has to be stored before it is called for an
    // unbound frame.
    m_texts.setAddress(key, address);
    BrowserEvent event;
    event.setKind(BrowserEventKind::addressRequested);
    event.plenixID = plenix;
    event.frameID = frame;
    event.value = address;
    deliver(event);
    if (!bound)
        loadPlenix(plenix, frame);
    else
        bound->navigate(address);
}

void BrowserBridge::ensureHistoryHost(std::uint64_t plenix, std::uint64_t frame, bool preservingFocus)
{
    if (!m_registry || boundPage(plenix, frame))
        return;
    // The frame gets a blank page only to have something that can carry a history. An already
    // bound frame returned above and keeps its address.
    m_texts.setAddress(frameKey(plenix, frame), "about:blank");
    loadPlenix(plenix, frame);
    // Activation goes straight to the registry here, so unlike `activatePlenix` it does not change
    // the selection or claim input focus.
    if (!preservingFocus) {
        pages_activate(m_registry.get(), plenix, frame, lifecycleNow());
        effects();
    }
}

// ---------------------------------------------------------------------------- admission

std::int64_t BrowserBridge::prepareFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& address,
    bool foreground, bool related)
{
    if (!m_registry || m_quit.quitting())
        return 7;
    const std::string key = frameKey(plenix, frame);
    // A frame that already has a page is not admitted again; the answer comes from that page's
    // state. Closing or being removed gives 3, failed gives 7 and anything else 0, so repeated
    // calls do no harm to the budget.
    if (const auto bound = boundPage(plenix, frame)) {
        m_table.forgetCanceledPreparation(bound->pageID);
        const std::uint32_t state = pages_status(m_registry.get(), plenix, frame).state;
        if (state == PageStateClosing)
            return 3;
        if (state == PageStateFailed)
            return 7;
        return m_table.removing(key) ? 3 : 0;
    }
    // A counter of 2 makes the next two related requests for unbound frames answer 1, and the
    // third proceeds normally.
    if (related && m_settings.testRelatedFailures > 0) {
        --m_settings.testRelatedFailures;
        return 1;
    }
    // The value "explicit" refuses every address that gets this far, while another value refuses
    // only the address equal to it.
    if (m_settings.testUnavailableResource
        && (*m_settings.testUnavailableResource == "explicit" || *m_settings.testUnavailableResource == address))
        return 1;
    const PageReservation admitted = pages_admit_frame(m_registry.get(), plenix, frame, foreground, lifecycleNow());
    if (admitted.status != PageStatusDone)
        return admissionResult(admitted.status);
    // The address is stored and the frame revealed before `effects()` runs, so both are settled by
    // the time the page object is made.
    m_texts.setAddress(key, address);
    if (related)
        didAdmitRelatedFrame(frame, plenix, foreground);
    else if (foreground)
        revealAcceptedFrame(frame, plenix);
    effects();
    // Admission by the registry is not enough: the binding is checked again, and a page that did
    // not come into being is reported as 7.
    return boundPage(plenix, frame) ? 0 : 7;
}

std::int64_t BrowserBridge::loadRelatedFrame(std::uint64_t frame, std::uint64_t plenix, bool foreground)
{
    return prepareFrame(frame, plenix, "about:blank", foreground, true);
}

void BrowserBridge::didAdmitRelatedFrame(std::uint64_t frame, std::uint64_t plenix, bool foreground)
{
    // A true answer means the callback has taken charge of showing the frame. Otherwise a
    // foreground frame is revealed here, and a background one is left where it is.
    const bool taken = m_callbacks.relatedFrameAdmitted && m_callbacks.relatedFrameAdmitted(plenix, frame, foreground);
    if (foreground && !taken)
        revealAcceptedFrame(frame, plenix);
}

void BrowserBridge::revealAcceptedFrame(std::uint64_t frame, std::uint64_t plenix)
{
    // Frames of a plenix that the view is not showing must not take over selection or focus.
    if (!m_view || plenix != m_view->plenixHandle())
        return;
    // Another frame's focus presentation ends before this one is revealed; 0 means that none is
    // active.
    if (const std::uint64_t focused = m_view->focusFrame(); focused != 0 && focused != frame)
        m_view->endFocusPresentation();
    m_view->revealFrame(frame, plenix, true, true);
    selectPlenix(plenix, frame);
    m_view->claimInputFocus();
    emitEvent(BrowserEventKind::focusTarget, "page");
    m_view->beginRevealLayout(frame, plenix);
    emitEvent(BrowserEventKind::focusChanged, std::string());
}

std::shared_ptr<BrowserPage> BrowserBridge::reserveNewContext(const std::string& address, BrowserPage& opener,
    bool gesture, bool foreground, std::uint64_t order)
{
    // Refusals are reported as link notices when the opener holds an embedded page. The
    // missing-gesture message below is the exception and uses the plain notice.
    const BrowserEventKind notice = opener.embeddedPage() ? BrowserEventKind::linkNotice : BrowserEventKind::notice;
    if (!gesture) {
        opener.emitEvent(BrowserEventKind::notice, "Popup blocked: the page did not report a user action.");
        return nullptr;
    }
    // The opener must still be the very object registered under its id, not merely share that id,
    // and its frame must not be on the way out.
    if (!m_mode.manualFrames || !m_registry || m_quit.quitting() || !m_callbacks.newContextFrame
        || page(opener.pageID).get() != &opener || m_table.removing(frameKey(opener.plenixID, opener.frameID))) {
        opener.emitEvent(notice, "A new tab is unavailable in this browser view.");
        return nullptr;
    }
    // Bytes, not characters: the address travels as UTF-8.
    if (address.size() > longestNewContextAddress) {
        opener.emitEvent(notice, "The new tab address is too long.");
        return nullptr;
    }
    if (m_settings.testUnavailableResource == "child") {
        opener.emitEvent(notice, "Plenix could not allocate a new tab. Try again.");
        return nullptr;
    }
    // A request from a plenix that is not on screen opens in the background even if the foreground
    // was asked for.
    const bool front = foreground && opener.plenixID == m_view->plenixHandle();
    const std::uint64_t plenix = opener.plenixID;
    // The callback creates the frame and answers its id. An answer of 0 ends the request without a
    // notice from here.
    const std::uint64_t frame = m_callbacks.newContextFrame(plenix, opener.frameID, order);
    if (frame == 0)
        return nullptr;
    const std::string key = frameKey(plenix, frame);
    m_texts.setAddress(key, address.empty() ? "about:blank" : address);
    // The frame stays marked as the popup target until `effects()` has made the page, so each path
    // from here on has to end the mark.
    m_table.beginPopupTarget(key);
    const PageReservation admitted = pages_admit_frame(m_registry.get(), plenix, frame, front, lifecycleNow());
    if (admitted.status != PageStatusDone) {
        // Undoes the mark and the stored address, so that a refused admission leaves neither
        // behind.
        m_table.endPopupTarget();
        m_texts.forgetAddress(key);
        opener.emitEvent(notice,
            BrowserLinkAdmissionMessage(static_cast<std::uint64_t>(admissionResult(admitted.status))));
        return nullptr;
    }
    didAdmitRelatedFrame(frame, plenix, front);
    effects();
    m_table.endPopupTarget();
    const auto made = boundPage(plenix, frame);
    if (made) {
        // The new page remembers its opener by id, and both are protected in the registry under
        // the same reason, so neither end of the link is treated as an ordinary page.
        made->openerPage = opener.pageID;
        pages_protect(m_registry.get(), made->pageID, 9, true);
        pages_protect(m_registry.get(), opener.pageID, 9, true);
    }
    return made;
}

bool BrowserBridge::adoptEmbeddedPage(std::unique_ptr<PlenixEmbeddedPage> embedded, std::uint64_t openerID,
    std::uint64_t order, const std::function<bool(std::uint64_t plenix, std::uint64_t frame)>& reveal)
{
    const auto opener = page(openerID);
    // `embedded` is owned by this call, so on every refusal it is destroyed when the function
    // returns.
    if (!embedded || !opener || !opener->embeddedPage())
        return false;
    const std::string address = embedded->displayAddress().value_or(std::string());
    // The gesture is passed as given and the foreground as false, so the popup check is passed and
    // the frame opens behind the current one.
    const auto made = reserveNewContext(address, *opener, true, false, order);
    if (!made)
        return false;
    made->installEmbeddedPage(std::move(embedded));
    // The event is the fallback for a reveal that answered false. With no reveal function, nothing
    // is announced.
    if (reveal && !reveal(made->plenixID, made->frameID))
        made->emitEvent(BrowserEventKind::embeddedPageAdopted, address);
    return true;
}

std::optional<BrowserFrameInfo> BrowserBridge::frameForEmbeddedPage(const PlenixEmbeddedPage& embedded,
    std::uint64_t pageID) const
{
    const auto live = page(pageID);
    // An id alone does not prove a match, so the page's embedded object must be the one passed in.
    // The table must also still bind the page to its frame.
    if (!live || live->embeddedPage().get() != &embedded || m_quit.quitting())
        return std::nullopt;
    if (!m_table.binds(frameKey(live->plenixID, live->frameID), pageID))
        return std::nullopt;
    return frameInfo(live->frameID, live->plenixID);
}

PlenixEmbeddedPage* BrowserBridge::activeEmbeddedPage(std::uint64_t plenix, std::uint64_t frame) const
{
    // Answers only for the frame that is the current target in the plenix on screen; any other
    // frame gives null.
    if (m_quit.quitting() || !m_view || plenix != m_view->plenixHandle() || frame == 0 || frame != m_table.targetFrame()
        || plenix != m_table.targetPlenix())
        return nullptr;
    const auto live = target();
    return live ? live->embeddedPage().get() : nullptr;
}

void BrowserBridge::selectAdmittedFrame(std::uint64_t frame, std::uint64_t plenix)
{
    if (!m_view || plenix != m_view->plenixHandle())
        return;
    if (const std::uint64_t focused = m_view->focusFrame(); focused != 0 && focused != frame)
        m_view->endFocusPresentation();
    // Selects the frame without starting a reveal layout. `revealSelectedAdmission` can do that
    // later.
    m_view->selectFrame(frame);
    selectPlenix(plenix, frame);
    m_view->claimInputFocus();
    emitEvent(BrowserEventKind::focusTarget, "page");
    emitEvent(BrowserEventKind::focusChanged, std::string());
}

void BrowserBridge::revealSelectedAdmission(std::uint64_t frame, std::uint64_t plenix)
{
    // The selection may have moved on since the admission, and then the view is left alone.
    if (!m_view || plenix != m_view->plenixHandle() || m_view->selectedFrame() != frame)
        return;
    if (m_view->revealFrame(frame, plenix, true, true))
        m_view->beginRevealLayout(frame, plenix);
}

void BrowserBridge::trackPopup(std::int32_t request, BrowserPage& popup, const BrowserPage& opener)
{
    // The key combines the opener's page id with the request number, so equal request numbers from
    // different openers stay apart. Only a weak reference is tracked, which does not keep the
    // popup alive.
    popup.popupKey = PendingPopups::key(opener.pageID, request);
    m_popups.track(popup.popupKey, popup.weak_from_this());
}

void BrowserBridge::abortChild(std::int32_t request, const BrowserPage& opener)
{
    // Taking the entry also removes it, so a later release of the same popup finds nothing and
    // does not abort it twice.
    const auto popup = m_popups.take(PendingPopups::key(opener.pageID, request));
    if (!popup)
        return;
    // Marked before the abort, so that anything the abort sets off already sees the frame as
    // leaving.
    m_table.markRemoving(frameKey(popup->plenixID, popup->frameID));
    popup->abortPopup();
}

void BrowserBridge::popupClientReleased(BrowserPage& popup)
{
    // Only an entry that still refers to this popup is taken; a popup already handled by
    // `abortChild` ends here.
    if (!m_popups.takeIf(popup.popupKey, popup))
        return;
    m_table.markRemoving(frameKey(popup.plenixID, popup.frameID));
    popup.abortPopup();
}

void BrowserBridge::emitTargetEvent(BrowserEventKind kind, std::string value)
{
    emitEvent(kind, std::move(value));
}

// ---------------------------------------------------------------------------- reservations

std::int64_t BrowserBridge::reservePreview(std::uint64_t& id)
{
    // Cleared first, so the early refusals leave the caller with 0 instead of an old id.
    id = 0;
    if (!m_registry || m_quit.quitting())
        return 7;
    if (m_settings.testUnavailableResource == "preview")
        return 1;
    const PageReservation reserved = pages_admit_preview(m_registry.get());
    id = reserved.page;
    return admissionResult(reserved.status);
}

std::int64_t BrowserBridge::reservePrivatePage(std::uint64_t& id, bool preview)
{
    id = 0;
    // Private pages can still be reserved while quitting, as long as this bridge shares its page
    // budget.
    if (!m_registry || (m_quit.quitting() && !sharesPageBudget()))
        return 7;
    const PageReservation reserved =
        preview ? pages_admit_preview(m_registry.get()) : pages_admit_private(m_registry.get());
    id = reserved.page;
    return admissionResult(reserved.status);
}

bool BrowserBridge::keepPrivatePreview(std::uint64_t id)
{
    if (!m_registry || (m_quit.quitting() && !sharesPageBudget()))
        return false;
    return pages_keep_private_preview(m_registry.get(), id) == PageStatusDone;
}

void BrowserBridge::releasePrivatePage(std::uint64_t id)
{
    // There is no check for quitting, so a reservation can also be given back during shutdown.
    if (m_registry)
        pages_release_private(m_registry.get(), id);
}

bool BrowserBridge::parkPreview(std::uint64_t id)
{
    if (!m_registry || m_quit.quitting())
        return false;
    return pages_park_preview(m_registry.get(), id) == PageStatusDone;
}

void BrowserBridge::releasePreview(std::uint64_t id)
{
    if (m_registry)
        pages_release_preview(m_registry.get(), id);
}

bool BrowserBridge::adoptPreview(std::unique_ptr<PlenixEmbeddedPage> embedded, std::uint64_t previewID,
    std::uint64_t sourceID, std::uint64_t document, std::uint64_t plenix, std::uint64_t frame, bool forDrop)
{
    const auto source = page(sourceID);
    if (m_quit.quitting() || !m_registry || !embedded || !source || !source->embeddedPage())
        return false;
    // Unless the preview was dropped somewhere, its source must still be both the current target
    // and the frame in focus.
    if (!forDrop && (target() != source || m_view->focusFrame() != source->frameID))
        return false;
    // A changed generation means the source shows another document than the one the preview came
    // from.
    if (source->documentGeneration() != document || source->plenixID != plenix
        || m_table.removing(frameKey(source->plenixID, source->frameID)))
        return false;
    // The destination must be empty, since adoption would otherwise meet a page that is already
    // bound there.
    if (boundPage(plenix, frame) || !m_mode.manualFrames)
        return false;
    // The registry moves the existing reservation to the frame instead of admitting a new page.
    // The id stays the same, which is why the page is looked up by `previewID` further down.
    if (pages_adopt_preview(m_registry.get(), previewID, plenix, frame, lifecycleNow()) != PageStatusDone)
        return false;
    const std::string key = frameKey(plenix, frame);
    m_texts.setAddress(key, embedded->displayAddress().value_or(std::string()));
    m_table.beginPopupTarget(key);
    effects();
    m_table.endPopupTarget();
    const auto adopted = page(previewID);
    if (!adopted)
        return false;
    // The page object exists only after `effects()`, so the embedded page can be handed over no
    // earlier than here.
    adopted->installEmbeddedPage(std::move(embedded));
    return true;
}

// ---------------------------------------------------------------------------- visible frames and hover

std::int64_t BrowserBridge::prepareVisibleFrame(std::uint64_t frame, std::uint64_t plenix)
{
    // The answers are 0 for nothing to do now, 1 for still in progress, 2 for ready, 3 for
    // suppressed and 4 for failed or out of room.
    if (m_quit.quitting() || !m_registry || m_deletion.deletes(plenix) || plenix != m_view->plenixHandle()
        || !m_view->isWebpage(frame, plenix))
        return 0;
    const std::string key = frameKey(plenix, frame);
    if (m_table.suppressed(key) || m_table.policySuppressed(key))
        return 3;
    if (m_table.removing(key) || !m_texts.hasAddress(key))
        return 0;
    PageBudget& owner = budgetOwner();
    std::shared_ptr<BrowserPage> bound = boundPage(plenix, frame);
    if (!bound) {
        if (m_settings.testUnavailableResource && m_texts.addressIs(key, *m_settings.testUnavailableResource))
            return 4;
        // At most two automatic starts at once across the budget, none under pressure or queued work.
        if (!m_pressure.normal() || automaticStartCount() > 1 || pages_queued(m_registry.get()) > 0)
            return 0;
        // Set before the registry is asked, so the start already counts as automatic while its
        // effects run. It is taken back if the start is refused.
        m_table.markAutomatic(key);
        const std::uint32_t result = pages_prepare(m_registry.get(), plenix, frame, lifecycleNow());
        effects();
        if (result != PageStatusDone) {
            m_table.clearAutomatic(key);
            return result == PageStatusExhausted ? 4 : 0;
        }
        m_waiting.forget(key);
        bound = boundPage(plenix, frame);
        if (!bound)
            return 0;
        // Entered only once the page exists, so a start that failed does not use up one of the
        // automatic places. The peak is then raised to the new count if that is higher.
        owner.automaticStarts[bound.get()] = bound;
        owner.peakAutomaticStarts = std::max<std::uint64_t>(owner.peakAutomaticStarts, automaticStartCount());
    }
    const std::uint32_t state = pages_status(m_registry.get(), plenix, frame).state;
    // A paused page is woken only under normal pressure. The id the registry returns becomes the
    // speculative page, to which `activatePlenix` later removes the mark if the user chooses it.
    if (state == PageStatePaused) {
        if (!m_pressure.normal())
            return 0;
        m_table.setSpeculativePage(pages_promote(m_registry.get(), plenix, frame, lifecycleNow()));
        effects();
    } else if (state == PageStateClosing) {
        return 0;
    } else if (state == PageStateFailed) {
        return 4;
    }
    // When the view accepts the page, the start is over and its place is free for another frame.
    if (m_view->prepareVisiblePage(bound->pageID)) {
        removeAutomaticStart(*bound);
        return 2;
    }
    if (!bound->embeddedPage())
        return 1;
    // A page that was not started automatically is not this method's to wait for, so it answers 0.
    return owner.startedAutomatically(bound.get()) ? 1 : 0;
}

bool BrowserBridge::automaticPreparationPending(std::uint64_t frame, std::uint64_t plenix) const
{
    if (!m_registry || m_quit.quitting())
        return false;
    switch (pages_status(m_registry.get(), plenix, frame).state) {
    case PageStatePausing:
    case PageStateResuming:
    case PageStateClosing:
        return true;
    case PageStateLoading: {
        // Without embedded pages, any loading page counts as pending. With them, only a load that
        // was started automatically does.
        if (!m_embeddedPages)
            return true;
        const auto bound = boundPage(plenix, frame);
        return bound && m_budget->startedAutomatically(bound.get());
    }
    default:
        return false;
    }
}

void BrowserBridge::cancelAutomaticPreparation(std::uint64_t frame, std::uint64_t plenix)
{
    const std::string key = frameKey(plenix, frame);
    m_table.clearPolicySuppression(key);
    // The policy suppression above is lifted in any case, but only an automatic start is
    // cancelled, so a load the user asked for goes on.
    if (!m_table.automatic(key))
        return;
    pages_cancel_load(m_registry.get(), plenix, frame);
    m_waiting.forget(key);
    m_table.clearAutomatic(key);
}

std::uint64_t BrowserBridge::pointerPage(std::uint64_t frame, bool hovering)
{
    if (!m_registry || !m_view)
        return 0;
    const PageStatus status = pages_status(m_registry.get(), m_view->plenixHandle(), frame);
    // A paused page may be promoted by hovering, yet the method answers 0 for it: only an active
    // or retained page has its id returned.
    const bool promotable =
        status.state == PageStateActive || status.state == PageStateRetained || status.state == PageStatePaused;
    // The hover tracker also hears about frames that cannot be promoted, so it can tell that the
    // pointer has moved to one.
    if (hovering)
        m_hover.hovered(frame, promotable);
    return status.state == PageStateActive || status.state == PageStateRetained ? status.page : 0;
}

void BrowserBridge::scheduleHover()
{
    m_hover.schedule();
}

bool BrowserBridge::hoverPromotionAllowed() const
{
    // The conditions are read at the time of the call, so a change in pressure or a quit after the
    // hover was scheduled can still prevent the promotion.
    return m_pressure.normal() && m_view->permitsPointerPromotion() && !m_quit.quitting();
}

void BrowserBridge::promoteHoveredFrame(std::uint64_t frame, std::uint64_t now)
{
    // A refused promotion returns 0, which also clears the previous speculative page, and the view
    // is then not asked to change its surface.
    m_table.setSpeculativePage(pages_promote(m_registry.get(), m_view->plenixHandle(), frame, now));
    if (m_table.speculativePage() != 0)
        m_view->promotePointerSurface(m_table.speculativePage());
}

} // namespace plenix::native
