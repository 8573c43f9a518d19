// Opening a dock bookmark on the selected plenix: a frame already showing its address is
// revealed (its page prepared first when it is not live), otherwise a new frame is placed beside
// the focused or selected one; the open stays pending until the page exists and undoes what it
// made when it is abandoned.

#include "app/library/session/PlenixLibrarySession.h"
#include "platform/MainThread.h"

#include <Qt>

namespace plenix::library {

namespace {

// An empty record shows nothing. The comparison covers the whole content, so the address must
// match character for character.
bool shows(const std::optional<FrameRecord>& record, const std::string& address)
{
    return record && record->content == FrameContent::webpage(address);
}

} // namespace

// Both id and address must match, so a bookmark whose address was edited no longer counts as held.
// Without a dock the answer is false, which also stops an open from starting.
bool PlenixLibrarySession::dockHolds(const std::string& id, const std::string& address) const
{
    if (!m_bookmarksDock)
        return false;
    const auto entries = m_bookmarksDock->entries();
    return std::ranges::any_of(entries,
        [&](const BookmarkFixture& entry) { return entry.id == id && entry.savedURL == address; });
}

// Checks that the open is allowed, drops any different open still pending, then looks for a frame
// with the address and makes one only if there is none. A frame with a live page is revealed at
// once; otherwise the open is left in m_pendingBookmark and its page is prepared.
void PlenixLibrarySession::openBookmark(const BookmarkFixture& bookmark, const Identity<PlenixTag>& plenix,
    const BookmarkPresentation& presentation)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto handle = m_handles.handle(plenix);
    if (!canEdit() || selected.peek() != plenix || !handle || m_bridge->overlayInput())
        return;
    // A library written elsewhere may hold any text as the address: only what a bookmark may
    // hold is ever loaded.
    if (!SavedBookmark::accepts(bookmark.savedURL) || !dockHolds(bookmark.id, bookmark.savedURL))
        return;
    const auto selectedID = m_bridge->selectedFrame().frameID;
    const bool overview = m_bridge->inPlenixOverview();
    // A new frame is placed beside the selected frame in the overview and beside the focused frame
    // otherwise. The presentation has to agree with the mode the bridge is in now, or the open is
    // dropped without a message.
    std::uint64_t anchor = selectedID;
    if (const auto* focused = std::get_if<BookmarkPresentation::Focused>(&presentation.value)) {
        if (overview || !editableWebpage(focused->target))
            return;
        anchor = focused->target.frame;
    } else if (!overview) {
        return;
    }
    // Asking again for the same open leaves it running; going on would cancel it and throw away
    // the preparation already done.
    if (const auto& pending = m_pendingBookmark; pending && pending->id == bookmark.id
        && pending->address == bookmark.savedURL && pending->plenix == plenix && pending->presentation == presentation)
        return;
    // Must come before the search and the admission check, so that a frame made by the abandoned
    // open is neither matched nor counted.
    cancelPendingBookmark();

    const auto refuse = [this](std::string_view text) { operationError.set(std::string(text)); };
    FrameTarget target;
    bool newFrame = false;
    if (const auto match = bookmarkMatch(bookmark.savedURL, plenix, FrameTarget {*handle, selectedID}, presentation)) {
        // The focused frame already shows the address, so there is nothing to reveal or load.
        if (const auto* focused = std::get_if<BookmarkPresentation::Focused>(&presentation.value);
            focused && focused->target == *match)
            return;
        // A nonzero page means the frame is live and can be revealed without a pending step.
        if (const auto state = m_navigationStates.find(*match); state && state->page != 0) {
            revealBookmark(*match, presentation);
            return;
        }
        target = *match;
    } else {
        // Admission is settled before a frame is made, so a refusal here has nothing to undo.
        switch (newTabAdmission(plenix)) {
        case NewTabAdmission::admitted:
            break;
        case NewTabAdmission::inactive:
            return refuse(inactiveText);
        case NewTabAdmission::busy:
            return refuse(busyText);
        case NewTabAdmission::full:
            return refuse(fullText);
        }
        const auto made = m_bridge->createFrameAdjacent(anchor, *handle, newFrameInset, bookmarkGap, false);
        // Zero stands for no frame made; the error is reported and nothing becomes pending.
        if (made == 0)
            return refuse(bookmarkNotPlacedText);
        target = FrameTarget {*handle, made};
        newFrame = true;
    }
    // Read before preparation starts, because it decides who owns the page. If page 7 is already
    // resident, this open does not own the preparation and cancelling leaves page 7 in place; if
    // the answer is 0, cancelling retires the page.
    const auto resident = m_bridge->residentPageForFrame(target.frame, target.plenix);
    // Stored before the page is asked for: its events may arrive while the request runs.
    m_pendingBookmark = PendingBookmark {target, newFrame, resident == 0, bookmark.id, bookmark.savedURL, plenix,
        presentation, selectedID};
    if (const auto refused = m_bridge->prepareFrame(target.frame, target.plenix, bookmark.savedURL, false);
        refused != 0) {
        // Cancelling uses the pending entry to remove a new frame or retire the page. The refusal
        // text is set afterwards, so it is the last message left.
        cancelPendingBookmark();
        operationError.set(m_bridge->linkAdmissionMessage(refused));
    }
}

// Prefers the focused frame, then the selected one, then the first suitable tab, so an open stays
// where the user is when several frames show the same address.
std::optional<FrameTarget> PlenixLibrarySession::bookmarkMatch(const std::string& address,
    const Identity<PlenixTag>& plenix, const FrameTarget& selectedFrame, const BookmarkPresentation& presentation)
{
    // A closing frame is passed over even when its address matches, since it is about to go.
    const auto matches = [&](const FrameTarget& candidate) {
        return shows(editableWebpage(candidate), address)
            && !m_bridge->frameInfo(candidate.frame, candidate.plenix).closing;
    };
    if (const auto* focused = std::get_if<BookmarkPresentation::Focused>(&presentation.value);
        focused && matches(focused->target))
        return focused->target;
    if (matches(selectedFrame))
        return selectedFrame;
    if (!m_tabs)
        return std::nullopt;
    for (const auto& entry : m_tabs->entries(plenix, m_tabFixtures)) {
        // The tab list only proposes candidates. An entry without a saved id cannot be mapped to a
        // frame, and a mapped one must still pass the test on its record.
        if (entry.webpageURL != address || !entry.savedID)
            continue;
        if (const auto found = frames().frameTargets().find(*entry.savedID);
            found != frames().frameTargets().end() && matches(found->second))
            return found->second;
    }
    return std::nullopt;
}

// Returns true only when the view really moved. A failed focus switch or tab reveal leaves a
// message, while a target that is no longer editable, or a board that has left the overview, fails
// silently.
bool PlenixLibrarySession::revealBookmark(const FrameTarget& target, const BookmarkPresentation& presentation)
{
    if (std::holds_alternative<BookmarkPresentation::Focused>(presentation.value)) {
        if (m_bridge->switchFocusFrame(target.frame, target.plenix))
            return true;
        operationError.set(std::string(focusNotSwitchedText));
        return false;
    }
    const auto record = editableWebpage(target);
    if (!record || !m_bridge->inPlenixOverview())
        return false;
    if (revealTab(record->id, record->plenix,
            std::get<BookmarkPresentation::Overview>(presentation.value).reducedMotion))
        return true;
    operationError.set(std::string(gestureUnderWayText));
    return false;
}

// Completes a pending open, after repeating the checks made at its start because the user may have
// moved on meanwhile. The argument is still read after m_pendingBookmark is emptied, so it must be
// a separate copy and not a reference into that member.
void PlenixLibrarySession::finishBookmarkCreation(const PendingBookmark& pending)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto abandon = [this](std::optional<std::string_view> message = std::nullopt) {
        cancelPendingBookmark();
        if (message)
            operationError.set(std::string(*message));
    };
    if (selected.peek() != pending.plenix || !canEdit() || m_bridge->overlayInput()
        || !dockHolds(pending.id, pending.address))
        return abandon();
    const bool overview = m_bridge->inPlenixOverview();
    // In the overview the selection must be the one recorded at the start: if frame 5 was selected
    // then and frame 8 is now, the open is abandoned instead of pulling the view away.
    if (const auto* focused = std::get_if<BookmarkPresentation::Focused>(&pending.presentation.value)) {
        if (overview || !editableWebpage(focused->target))
            return abandon();
    } else if (!overview || m_bridge->selectedFrame().frameID != pending.selection) {
        return abandon();
    }
    // A new frame needs admission again, as tabs may have been added since, and only becomes a
    // record once adopted. An existing frame must still show the address and not be closing.
    if (pending.newFrame) {
        if (newTabAdmission(pending.plenix) != NewTabAdmission::admitted
            || !adopt(m_bridge->frameInfo(pending.target.frame, pending.target.plenix),
                FrameContent::webpage(pending.address), false))
            return abandon(bookmarkNotAddedText);
    } else if (!shows(editableWebpage(pending.target), pending.address)
        || m_bridge->frameInfo(pending.target.frame, pending.target.plenix).closing) {
        return abandon();
    }
    // Cleared before the reveal, so an interruption raised while the view moves finds nothing
    // pending and cannot undo the finished open.
    m_pendingBookmark.reset();
    // If the reveal fails, only a frame made for this open is removed; one that existed before
    // stays.
    if (!revealBookmark(pending.target, pending.presentation) && pending.newFrame)
        m_bridge->removeFrame(pending.target.frame, pending.target.plenix);
}

void PlenixLibrarySession::cancelPendingBookmark()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Emptying the member first means a call that comes back here during the clean-up returns at
    // once and undoes nothing twice.
    const auto pending = std::exchange(m_pendingBookmark, std::nullopt);
    if (!pending)
        return;
    // Removes what the open created and no more. An existing frame whose page was already resident
    // passes both branches and stays untouched.
    if (pending->newFrame)
        m_bridge->removeFrame(pending->target.frame, pending->target.plenix);
    else if (pending->ownsPreparation)
        m_bridge->retirePreparedPage(m_bridge->residentPageForFrame(pending->target.frame, pending->target.plenix),
            pending->target.plenix, pending->target.frame);
}

// Decides which input abandons a pending open: a pointer press on the board does, one elsewhere
// does not, and keys depend on the test below.
void PlenixLibrarySession::interruptBookmarkOpen(const BookmarkInterruption& event)
{
    if (!m_pendingBookmark)
        return;
    switch (event.kind) {
    case BookmarkInterruption::Kind::pointerOnBoard:
        return cancelPendingBookmark();
    case BookmarkInterruption::Kind::key:
        // Return, Space and Enter belong to the page only while one of its fields has the keyboard.
        if ((event.key == Qt::Key_Return || event.key == Qt::Key_Space || event.key == Qt::Key_Enter)
            && !m_bridge->pageInputFocused())
            return;
        // Reached by other keys whatever has the keyboard, and by the three above while a page
        // field has it.
        return cancelPendingBookmark();
    case BookmarkInterruption::Kind::pointerElsewhere:
    case BookmarkInterruption::Kind::other:
        return;
    }
}

} // namespace plenix::library
