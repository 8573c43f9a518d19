// Showing a tab picked outside the plenix in front: its plenix is loaded, its page prepared in
// the background and the window switched only once the page has painted; keys typed meanwhile
// are kept for the page. Also the deferred branch arrangements a visit consumes and the source
// of a tab opened from another frame.

#include "app/library/session/PlenixLibrarySession.h"
#include "platform/MainThread.h"

#include <Qt>

namespace plenix::library {

namespace {

bool showsWebpage(const FrameRecord& record)
{
    return std::holds_alternative<FrameContent::Webpage>(record.content.value);
}

// Check showsWebpage first: std::get throws when the record holds another kind of content.
const std::string& webAddress(const FrameRecord& record)
{
    return std::get<FrameContent::Webpage>(record.content.value).address;
}

// What a kept key counts towards the input limit: a flat 128 plus two bytes for each UTF-16 unit.
// A key without text costs 128, "a" or "é" 130, and an emoji stored as four UTF-8 bytes 132.
std::int64_t charge(const TabInput& input)
{
    // UTF-16 units of the text: one per code point below U+10000, two above.
    std::int64_t units = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so each code point is counted
    // once, at its lead byte. A lead byte of 0xF0 or more starts a four-byte sequence, which takes
    // two units.
    for (const unsigned char byte : input.text)
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    return 128 + 2 * units;
}

} // namespace

// Replaces any pending activation with a new one and starts preparing it. The work may finish
// inside this call or go on through later callbacks, each of which checks that its activation is
// still the current one.
void PlenixLibrarySession::activateVisitedTab(const commandbar::VisitedTab& tab, bool openedLink, bool reduced,
    std::function<bool()> valid, std::function<void()> restore)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Serves the refusals before an activation exists; once one is started, cancelTabActivation
    // decides whether restore runs.
    const auto undo = [&] {
        if (restore)
            restore();
    };
    cancelPendingBookmark();
    // The earlier activation ends without its restore, since the user has already moved on to
    // another tab. This happens even if the new request is refused below.
    cancelTabActivation(std::nullopt, false);
    const auto origin = selected.peek();
    if (!origin)
        return undo();
    // A load begun for an earlier visit does not block a new one; prepareVisitedTab lets the new
    // activation wait for it.
    if (!canSelectPlenix() && !hydratingVisitedPlenix.peek())
        return undo();
    // An empty valid is refused here, which is why later steps call activation->valid() without
    // testing it.
    if (!catalogIndex(tab.frame.plenix) || !valid || !valid())
        return undo();
    // When focusOwner takes the request there is nothing left to prepare, and restore is not run.
    if (focusOwner(tab.frame.plenix, tab.frame.id))
        return;
    // Resetting this makes a late arrangement callback for an earlier link fail its comparison and
    // leave the view alone.
    m_deferredLinkReveal.reset();
    auto activation = std::make_shared<TabActivation>();
    activation->origin = *origin;
    activation->tab = tab;
    activation->openedLink = openedLink;
    activation->reduced = reduced;
    activation->valid = std::move(valid);
    activation->restore = std::move(restore);
    m_tabActivation.start(activation);
    prepareVisitedTab(activation);
    // Preparation may already have completed or cancelled the activation, in which case no timeout
    // is wanted.
    if (!m_tabActivation.isCurrent(activation) || !m_timers || !m_main)
        return;
    // Held weakly, so the timer doesn't keep a finished activation alive.
    std::weak_ptr<TabActivation> weakActivation = activation;
    activation->timeout = m_timers->after(tabActivationTimeout, *m_main, [weak = weak_from_this(), weakActivation] {
        const auto self = weak.lock();
        const auto held = weakActivation.lock();
        if (self && held && self->m_tabActivation.isCurrent(held))
            self->cancelTabActivation(LibraryFailure(LibraryRefusal::pageNotReady), true);
    });
}

// Runs once at the start and again from finishTabHydration when the plenix had to be loaded first.
// It finds the frame's record, gets a page for it and passes on to completeVisitedTab.
void PlenixLibrarySession::prepareVisitedTab(const std::shared_ptr<TabActivation>& activation)
{
    if (!m_tabActivation.isCurrent(activation))
        return;
    if (selected.peek() != activation->origin || !activation->valid())
        return cancelTabActivation(std::nullopt, false);
    const auto& plenix = activation->tab.frame.plenix;
    // Both the resident plenix and its theme are needed; with either one absent the plenix is
    // loaded.
    if (!m_resident.holds(plenix) || !m_storedThemes.holds(plenix)) {
        // A load already under way prepares again when it ends.
        if (m_hydratingTab)
            return;
        m_hydratingTab = true;
        // The load carries its own number, so a reply is ignored once m_hydration has moved on.
        const auto hydration = ++m_hydration;
        hydratingVisitedPlenix.set(true);
        loading.set(true);
        std::weak_ptr<TabActivation> started = activation;
        prepareSelection(plenix, [weak = weak_from_this(), started, hydration](Prepared prepared) {
            const auto self = weak.lock();
            if (!self || self->m_hydration != hydration)
                return;
            if (!prepared) {
                // Cancel before finishTabHydration, or the failed activation would still be
                // pending there and start the same load again. If a newer activation has replaced
                // it, that one is left alone and gets its own attempt.
                if (const auto held = started.lock(); held && self->m_tabActivation.isCurrent(held))
                    self->cancelTabActivation(prepared.error(), true);
            }
            self->finishTabHydration();
        });
        return;
    }
    // Looked up only now because the frame may have gone before or during the load. An empty
    // address is accepted; any other has to be eligible.
    const auto target = activeTarget(activation->tab.frame.id, plenix);
    const auto found = target ? frames().records().find(*target) : frames().records().end();
    if (found == frames().records().end() || !showsWebpage(found->second)
        || (!webAddress(found->second).empty() && !m_commandSearch->eligible(webAddress(found->second))))
        return cancelTabActivation(LibraryFailure(LibraryRefusal::tabUnavailable), true);
    const std::string address = webAddress(found->second);
    activation->target = *target;
    // Read before prepareFrame, so that createdPage can tell a page made for this activation from
    // one that was already there.
    const auto bound = m_bridge->residentPageForFrame(target->frame, target->plenix);
    // With no address and no resident page there is nothing to wait for, so the tab is completed
    // without a page.
    if (address.empty() && bound == 0)
        return completeVisitedTab(activation);
    if (const auto refused = m_bridge->prepareFrame(target->frame, target->plenix, address, false); refused != 0)
        return cancelTabActivation(m_bridge->linkAdmissionMessage(refused), true);
    activation->page = m_bridge->residentPageForFrame(target->frame, target->plenix);
    // cancelTabActivation retires the page only when this is true; a page that existed earlier
    // must survive a cancelled visit.
    activation->createdPage = bound == 0;
    if (activation->page == 0)
        return cancelTabActivation(LibraryFailure(LibraryRefusal::pageNotPrepared), true);
    completeVisitedTab(activation);
}

void PlenixLibrarySession::finishTabHydration()
{
    // The flags are cleared first because prepareVisitedTab returns at once while m_hydratingTab
    // is set.
    m_hydratingTab = false;
    hydratingVisitedPlenix.set(false);
    loading.set(false);
    // The target is set once the plenix is loaded, so an activation that has one is already past
    // this stage and must not be prepared twice.
    if (const auto pending = m_tabActivation.current(); pending && !pending->target)
        prepareVisitedTab(pending);
}

// Checks again everything that may have changed while the page was being prepared: the plenix in
// front, the caller's condition, the frame's target, its content and its page. The index is
// written even when the answer is false, so use it only after true.
bool PlenixLibrarySession::visitedTabHolds(const TabActivation& activation, std::optional<std::size_t>& index) const
{
    const auto& plenix = activation.tab.frame.plenix;
    index = catalogIndex(plenix);
    if (selected.peek() != activation.origin || !activation.valid() || !index || !activation.target)
        return false;
    if (activeTarget(activation.tab.frame.id, plenix) != activation.target)
        return false;
    const auto found = frames().records().find(*activation.target);
    if (found == frames().records().end() || !showsWebpage(found->second)
        || (!webAddress(found->second).empty() && !m_commandSearch->eligible(webAddress(found->second))))
        return false;
    // A different resident page means the one prepared for this visit has been replaced.
    return m_bridge->residentPageForFrame(activation.target->frame, activation.target->plenix) == activation.page;
}

// May run several times for one activation: the readiness callback enters here again, and each
// pass repeats the checks from the start.
void PlenixLibrarySession::completeVisitedTab(const std::shared_ptr<TabActivation>& activation)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_tabActivation.isCurrent(activation))
        return;
    std::optional<std::size_t> index;
    if (!visitedTabHolds(*activation, index))
        return cancelTabActivation(LibraryFailure(LibraryRefusal::tabUnavailable), true);
    const FrameTarget target = *activation->target;
    // A link opened into a page that existed beforehand can skip the wait if the bridge can reveal
    // that page as it stands.
    const bool attached =
        activation->openedLink && !activation->createdPage && m_bridge->canRevealAttachedPage(activation->page);
    if (activation->page != 0 && !attached) {
        std::weak_ptr<TabActivation> weakActivation = activation;
        const auto readiness = m_bridge->visitedFrameReadiness(target.frame, target.plenix,
            [weak = weak_from_this(), weakActivation, main = m_main] {
            const auto again = [weak, weakActivation] {
                if (const auto self = weak.lock())
                    self->completeVisitedTab(weakActivation.lock());
            };
            // With a main thread object the retry is posted, so it runs after the bridge's
            // callback has returned; without one it runs directly.
            if (main)
                main->post(again);
            else
                again();
        });
        // These two answers leave the activation pending until the callback enters again or the
        // timeout cancels it; 2 goes on to the commit and any other answer fails.
        if (readiness == 0 || readiness == 1)
            return;
        if (readiness != 2)
            return cancelTabActivation(LibraryFailure(LibraryRefusal::pageNotActivated), true);
    }
    const auto found = frames().records().find(target);
    // A copy, so the steps after the commit don't depend on the entry staying in the record map.
    const FrameRecord record = found->second;
    // This and the overview test are taken before the commit, because both depend on whether the
    // bridge is in the overview at this moment.
    const auto deferred = deferredArrangement(record);
    const bool overviewLink = activation->openedLink && m_bridge->inPlenixOverview();
    const bool deferReveal = overviewLink || deferred.has_value();
    // The activation is still current here, so a refused commit can be cancelled in the usual way,
    // with restore and page clean-up.
    if (!m_bridge->commitVisitedFrame(target.frame, target.plenix, activation->reduced, deferReveal))
        return cancelTabActivation(LibraryFailure(LibraryRefusal::tabNotActivated), true);

    // The commit has gone through, so the activation stops being current before anything else
    // happens: later cancels find nothing to undo, and new keys are no longer kept.
    m_tabActivation.clear();
    activation->timeout.cancel();
    m_bridge->endVisitedViewportPreparation(activation->page);
    const auto& plenix = activation->tab.frame.plenix;
    if (selected.peek() != plenix)
        activatePreparedPlenix(plenix, *index, target.plenix);
    if (m_tabs)
        m_tabs->selectTab(record.id, plenix);
    m_commandSearch->focused(record, std::nullopt);
    // Cleared before the kept keys are delivered, so that a failed delivery leaves its own message
    // standing.
    operationError.set(std::nullopt);
    if (!activation->input.empty() && !m_bridge->deliverVisitedKeys(activation->input, activation->page))
        operationError.set(std::string(inputUndeliveredText));

    // The view moves in one of three ways. An opened link in the overview with a deferred
    // arrangement is arranged first and then revealed, a link without one is revealed at once, and
    // any other tab with an arrangement is arranged and then fitted.
    if (overviewLink && deferred) {
        // Marks the reveal still owed. The callback below compares it with its own target, so a
        // reveal overtaken by a newer activation is dropped.
        m_deferredLinkReveal = target;
        if (!activeTarget(deferred->root, plenix))
            return;
        const std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
        m_branchTidy->arrangeThen(deferred->root, plenix, target,
            [weak, target, plenix, id = record.id, valid = activation->valid, reduced = activation->reduced] {
            const auto self = weak.lock();
            if (!self || self->m_deferredLinkReveal != target || self->selected.peek() != plenix
                || self->activeTarget(id, plenix) != target || !valid || !valid())
                return;
            self->m_deferredLinkReveal.reset();
            self->m_bridge->revealOpenedTab(target.frame, target.plenix, reduced);
        });
    } else if (overviewLink) {
        m_bridge->revealOpenedTab(target.frame, target.plenix, activation->reduced);
    } else if (deferred) {
        arrangeBeforeTabFit(*deferred, target, plenix, activation->reduced);
    }
}

void PlenixLibrarySession::cancelTabActivation(const std::optional<LibraryFailure>& error, bool restore)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Taken out before any clean-up, so a call back into this class sees no current activation.
    // With none pending the error passed in is not shown.
    const auto activation = m_tabActivation.take();
    if (!activation)
        return;
    activation->timeout.cancel();
    // The plenix load runs to its end; with no activation pending it prepares nothing.
    m_bridge->endVisitedViewportPreparation(activation->page);
    // Only a page this activation created is retired, and only once its target is known.
    if (activation->createdPage && activation->target)
        m_bridge->retirePreparedPage(activation->page, activation->target->plenix, activation->target->frame);
    // Lost keystrokes take precedence over the given error, since the user has to type them again.
    if (!activation->input.empty())
        operationError.set(std::string(inputUndeliveredText));
    else if (error)
        operationError.set(error->message);
    // Restore makes sense only while the plenix the visit started from is still in front.
    if (restore && selected.peek() == activation->origin && activation->restore)
        activation->restore();
}

// True means the input was used up here; false lets it go on to its normal receiver.
bool PlenixLibrarySession::routePendingTabInput(const TabInput& input)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto activation = m_tabActivation.current();
    if (!activation)
        return false;
    switch (input.kind) {
    case TabInput::Kind::modifiers:
        // Pressing a modifier alone neither ends the visit nor is kept.
        return false;
    case TabInput::Kind::keyPress:
    case TabInput::Kind::keyRelease: {
        // Escape gives up the visit and puts the earlier state back.
        if (input.key == Qt::Key_Escape) {
            cancelTabActivation(std::nullopt, true);
            return true;
        }
        // A shortcut is meant for the window, not the coming page, so the visit ends without
        // restore and the key goes through.
        if ((input.modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0) {
            cancelTabActivation(std::nullopt, false);
            return false;
        }
        const auto cost = charge(input);
        // The number of keys and their total cost are both tested before the key is added, so
        // neither limit is exceeded. A press and its release are charged separately.
        if (activation->input.size() < maximumPendingTabKeys
            && activation->inputBytes + cost <= maximumPendingTabInputBytes) {
            activation->input.push_back(input);
            activation->inputBytes += cost;
            return true;
        }
        // The kept keys go with the activation: the sentence says to type again.
        activation->input.clear();
        // With the input emptied, cancelTabActivation shows this error instead of the undelivered
        // text.
        cancelTabActivation(LibraryFailure(LibraryRefusal::inputOverflow), true);
        return true;
    }
    case TabInput::Kind::other:
        break;
    }
    // Any other input ends the visit and is passed on, without restore.
    cancelTabActivation(std::nullopt, false);
    return false;
}

// For a tab just opened in the plenix in front. False means nothing was started and restore was
// not run; true means the request was handed to activateVisitedTab, which may still refuse or fail
// later.
bool PlenixLibrarySession::activateOpenedTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
    bool reduced, std::function<bool()> valid, std::function<void()> restore)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (retired.peek() || selected.peek() != plenix || !canSelectPlenix())
        return false;
    const auto index = catalogIndex(plenix);
    const auto target = activeTarget(frame, plenix);
    if (!index || !target)
        return false;
    const auto record = editableWebpage(*target);
    // A frame that is closing is refused before any earlier activation is disturbed.
    if (!record || m_bridge->frameInfo(target->frame, target->plenix).closing || !valid || !valid())
        return false;
    const commandbar::VisitedTab tab {commandbar::CommandBarFrame::from(savedMetadata(*record)),
        plenixes().peek()[*index].name, std::nullopt};
    activateVisitedTab(tab, true, reduced, std::move(valid), std::move(restore));
    return true;
}

// An empty result means the request was handed on, not that the tab is shown. A returned failure
// leaves restore uncalled, so the caller has to react to it.
std::optional<LibraryFailure> PlenixLibrarySession::activateCommandBarTab(const Identity<PlenixTag>& plenix,
    const Identity<FrameTag>& frame, const commandbar::CommandBarTarget& from, bool reduced,
    std::function<bool()> valid, std::function<void()> restore)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto index = catalogIndex(plenix);
    // The plenix in front must still be the one the command bar was opened from.
    if (retired.peek() || !canSelectPlenix() || selected.peek() != from.plenix() || !index)
        return LibraryFailure(LibraryRefusal::plenixGone);
    // A loaded plenix must still hold the frame; another one is loaded by the activation, which
    // reports a frame that is gone once it has looked.
    commandbar::CommandBarFrame shown {frame, plenix, {}, std::nullopt, {}, std::nullopt, {}};
    if (m_resident.holds(plenix)) {
        const auto target = activeTarget(frame, plenix);
        const auto record = target ? frames().records().find(*target) : frames().records().end();
        if (record == frames().records().end())
            return LibraryFailure(LibraryRefusal::frameClosed);
        shown = commandbar::CommandBarFrame::from(savedMetadata(record->second));
    }
    activateVisitedTab({shown, plenixes().peek()[*index].name, std::nullopt}, false, reduced, std::move(valid),
        std::move(restore));
    return std::nullopt;
}

// ------------------------------------------------------------------ deferred arrangements

std::optional<PlenixLibrarySession::DeferredArrangement> PlenixLibrarySession::deferredArrangement(
    const FrameRecord& record) const
{
    // An arrangement is due only while edits are allowed, the overview is showing and an undo
    // window exists. The frame's present owner must also still be the recorded root, so a frame
    // moved to another branch doesn't rearrange the old one.
    const auto root = frames().deferredRoots().find(record.id);
    if (root == frames().deferredRoots().end() || !canEdit() || m_suspendsBranchEdits || !m_bridge->inPlenixOverview()
        || ownerOfOpen(record.id, record.plenix) != root->second || !m_bridge->hasUndoWindow())
        return std::nullopt;
    return DeferredArrangement {root->second};
}

void PlenixLibrarySession::consumeDeferred(const Identity<FrameTag>& frame,
    const std::optional<Identity<FrameTag>>& owner)
{
    m_frames.consumeDeferred(frame, owner);
}

void PlenixLibrarySession::arrangeBeforeTabFit(const DeferredArrangement& arrangement, const FrameTarget& target,
    const Identity<PlenixTag>& plenix, bool reducedMotion)
{
    if (!activeTarget(arrangement.root, plenix))
        return;
    const std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    // The fit waits for the arrangement, which can move the tab; fitting first would aim at its
    // old place.
    m_branchTidy->arrangeThen(arrangement.root, plenix, target, [weak, target, reducedMotion] {
        if (const auto self = weak.lock())
            self->m_bridge->fitSelectedTab(target.frame, target.plenix, reducedMotion);
    });
}

// ------------------------------------------------------------------ tab sources

std::optional<TabSource> PlenixLibrarySession::tabSource(const Identity<FrameTag>& frame) const
{
    if (retired.peek())
        return std::nullopt;
    const auto edge = frames().connectors().find(frame);
    // The connector must belong to this child, must not point back at itself, and both its plenix
    // and the child must be in front and active.
    if (edge == frames().connectors().end() || edge->second.child != frame || edge->second.origin == frame
        || selected.peek() != edge->second.plenix || !activeTarget(frame, edge->second.plenix))
        return std::nullopt;
    // The source's record, unless it waits to be archived.
    const auto sourceTarget = frames().frameTargets().find(edge->second.origin);
    if (sourceTarget == frames().frameTargets().end() || frames().archiving(sourceTarget->second))
        return std::nullopt;
    // The source must lie in the connector's own plenix; an archived source still counts.
    const auto source = frames().records().find(sourceTarget->second);
    if (source == frames().records().end() || source->second.plenix != edge->second.plenix)
        return std::nullopt;
    const auto title = FrameNavigationFixture::previewName(source->second);
    if (!title)
        return std::nullopt;
    return TabSource {serial, edge->second, *title, source->second.archivedAt};
}

bool PlenixLibrarySession::reopenSource(const TabSource& source)
{
    // The source is looked up afresh and must equal the one given, so an offer made before its
    // connector, title or archived state changed is refused.
    if (!canEdit() || !source.archivedAt || tabSource(source.edge.child) != source || !m_tabs)
        return false;
    return m_tabs->reopen(source.edge.origin, source.edge.plenix, false, true, false);
}

// ------------------------------------------------------------------ reveal, fit, destinations

bool PlenixLibrarySession::revealTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
    bool reducedMotion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (selected.peek() != plenix)
        return false;
    const auto target = frames().frameTargets().find(frame);
    const auto found =
        target == frames().frameTargets().end() ? frames().records().end() : frames().records().find(target->second);
    // An archived frame has no place to reveal, and a frame that moved to another plenix is not
    // followed.
    if (found == frames().records().end() || found->second.plenix != plenix || found->second.archivedAt)
        return false;
    const FrameTarget at = target->second;
    // Selecting comes first, as the fit after the arrangement works on the selected tab. If the
    // bridge refuses the selection, the plain reveal below is used.
    if (const auto deferred = deferredArrangement(found->second);
        deferred && m_bridge->selectTabForReveal(at.frame, at.plenix)) {
        arrangeBeforeTabFit(*deferred, at, plenix, reducedMotion);
        return true;
    }
    return m_bridge->revealTab(at.frame, at.plenix, reducedMotion);
}

void PlenixLibrarySession::fitTab(const FrameNavigationFixture& entry, const Identity<PlenixTag>& plenix,
    const EdgeInsets& insets, bool reduced)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto handle = m_handles.handle(plenix);
    if (selected.peek() != plenix || !handle)
        return;
    // An entry without a saved identity has no record to look up, so it can be reached only by its
    // spatial slot.
    if (!entry.savedID) {
        if (entry.spatialSlot)
            m_bridge->fitTab(*entry.spatialSlot, *handle, insets, reduced);
        return;
    }
    // The insets are set before either route below, so the later fit or reveal has them.
    m_bridge->updateCameraFitInsets(insets);
    const auto index = catalogIndex(plenix);
    const auto target = activeTarget(*entry.savedID, plenix);
    const auto found = target ? frames().records().find(*target) : frames().records().end();
    // An empty address is not a page to wait for here.
    if (index && found != frames().records().end() && showsWebpage(found->second)
        && m_commandSearch->eligible(webAddress(found->second))
        && m_bridge->residentPageForFrame(target->frame, target->plenix) != 0) {
        const commandbar::VisitedTab tab {commandbar::CommandBarFrame::from(savedMetadata(found->second)),
            plenixes().peek()[*index].name, std::nullopt};
        std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
        // The tab lies in the plenix in front, so the visit holds as long as that plenix stays
        // selected, and there is nothing to restore.
        activateVisitedTab(
            tab, false, reduced,
            [weak, plenix] {
            const auto self = weak.lock();
            return self && self->selected.peek() == plenix;
            },
            [] {});
        return;
    }
    // Without a resident web page there is no painting to wait for: any pending visit is dropped
    // and the tab revealed directly. It is selected only if the reveal succeeded.
    cancelTabActivation(std::nullopt, false);
    if (revealTab(*entry.savedID, plenix, reduced) && m_tabs)
        m_tabs->selectTab(*entry.savedID, plenix);
}

void PlenixLibrarySession::setTabDestinations(const std::vector<FrameNavigationFixture>& entries,
    const Identity<PlenixTag>& plenix)
{
    const auto handle = m_handles.handle(plenix);
    if (selected.peek() != plenix || !handle)
        return;
    std::vector<std::uint32_t> tabSlots;
    // Entries without a slot are skipped and the others keep their order. An empty list is still
    // passed on, replacing the slots given before.
    for (const auto& entry : entries)
        if (entry.spatialSlot)
            tabSlots.push_back(*entry.spatialSlot);
    m_bridge->setTabSlots(tabSlots, *handle);
}

} // namespace plenix::library
