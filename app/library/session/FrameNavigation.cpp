// Going somewhere: the command bar's submissions, new web frames and their admission, loading
// an address into a frame and stepping through a frame's logical history.

#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

namespace plenix::library {

// Turns the intent into an address, settles which frame takes it, then navigates. The checks that
// can refuse come first, so a refused submission loads nothing. A replacement reuses the frame
// named in the target; otherwise createWebpageFrame makes one.
PlenixLibrarySession::Outcome PlenixLibrarySession::submit(const commandbar::CommandBarIntent& intent,
    const commandbar::CommandBarTarget& to, bool reducedMotion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    using Intent = commandbar::CommandBarIntent;
    if (const auto* revisit = std::get_if<Intent::Revisit>(&intent.value);
        revisit && !m_commandSearch->contains(revisit->visit))
        return failure(LibraryFailure(LibraryRefusal::revisitGone));
    std::optional<BookmarkFixture> bookmark;
    if (const auto* open = std::get_if<Intent::OpenBookmark>(&intent.value); open && m_bookmarksDock) {
        // Matches both id and saved address, so a bookmark whose address changed since the bar
        // offered it is passed on as no bookmark.
        for (const auto& entry : m_bookmarksDock->entries()) {
            if (entry.id == open->id && entry.savedURL == open->address) {
                bookmark = entry;
                break;
            }
        }
    }
    if (!m_makeSubmission)
        return failure(LibraryFailure(LibraryRefusal::unsupportedIntent));
    auto submission = m_makeSubmission(to, intent, bookmark, m_searchEndpoint);
    if (!submission)
        return failure(LibraryFailure {std::string(commandbar::describe(submission.error()))});
    // Refers into `submission`, which therefore has to stay alive to the end of this function.
    const auto& address = submission->address;

    FrameTarget target;
    const auto* replace = std::get_if<commandbar::CommandBarTarget::Replace>(&to.value);
    if (replace) {
        // The bar may have been opened some time ago: the frame must still be loaded and its
        // plenix still the selected one.
        const auto found = frames().frameTargets().find(replace->frame);
        if (!canSelectPlenix() || selected.peek() != replace->plenix || found == frames().frameTargets().end())
            return failure(LibraryFailure(LibraryRefusal::replacedPageGone));
        const auto editable = editableLocation(found->second);
        // The target is only a pair of numbers, so the record found there is checked to be the
        // frame the user meant.
        if (!editable || editable->id != replace->frame)
            return failure(LibraryFailure(LibraryRefusal::replacedPageGone));
        target = found->second;
        if (m_bridge->frameInfo(target.frame, target.plenix).closing)
            return failure(LibraryFailure(LibraryRefusal::pageClosing));
        m_bridge->selectFrame(target.frame, target.plenix);
    } else {
        auto created = createWebpageFrame(to.plenix(), address, reducedMotion);
        if (!created)
            return failure(created.error());
        target = *created;
    }
    // Nothing below fails, so a new frame is never left behind by a failed submission.
    navigate(address, target);
    // Looked up after navigate, which may have rewritten the record with a first history entry.
    if (const auto loaded = frames().records().find(target); loaded != frames().records().end())
        m_commandSearch->focused(loaded->second, address);
    if (const auto* search = std::get_if<Intent::SearchOnGoogle>(&intent.value))
        m_commandSearch->submittedSearch(search->words);
    // A new frame was already selected when it was adopted; a replaced one is activated here,
    // after its navigation has been requested.
    if (replace)
        m_bridge->activateFrame(target.frame, target.plenix);
    return {};
}

// Answers the first obstacle in a fixed order: a plenix that isn't selected is inactive even when
// it is also full. The tab count is checked only where there is a tabs object.
PlenixLibrarySession::NewTabAdmission PlenixLibrarySession::newTabAdmission(const Identity<PlenixTag>& plenix) const
{
    if (selected.get() != plenix)
        return NewTabAdmission::inactive;
    if (!canEdit())
        return NewTabAdmission::busy;
    // Reaching the limit already counts as full, since the answer is about adding one more.
    if (m_tabs && m_tabs->entryCount(plenix, m_tabFixtures) >= maximumTabs)
        return NewTabAdmission::full;
    return NewTabAdmission::admitted;
}

// Admitted is the one case without a refusal, so callers can treat an empty result as leave to go
// on.
std::optional<LibraryRefusal> PlenixLibrarySession::admissionRefusal(NewTabAdmission admission)
{
    switch (admission) {
    case NewTabAdmission::inactive:
        return LibraryRefusal::plenixInactive;
    case NewTabAdmission::busy:
        return LibraryRefusal::plenixBusy;
    case NewTabAdmission::full:
        return LibraryRefusal::plenixFull;
    case NewTabAdmission::admitted:
        break;
    }
    return std::nullopt;
}

std::string_view PlenixLibrarySession::admissionText(NewTabAdmission admission)
{
    const auto refusal = admissionRefusal(admission);
    return refusal ? describe(*refusal) : std::string_view {};
}

// Runs admission, handle, native frame and record in that order. Admission and handle are settled
// before the native frame exists, so just the last step has something to undo. The address is
// recorded here but not loaded; submit calls navigate for that.
Expected<FrameTarget, LibraryFailure> PlenixLibrarySession::createWebpageFrame(const Identity<PlenixTag>& plenix,
    const std::string& address, bool reducedMotion)
{
    if (const auto refusal = admissionRefusal(newTabAdmission(plenix)))
        return failure(LibraryFailure(*refusal));
    const auto handle = m_handles.handle(plenix);
    if (!handle)
        return failure(LibraryFailure(LibraryRefusal::plenixUnopened));
    // Kind 0 places the frame inside the camera viewport of the plenix the view shows.
    const auto frame = m_bridge->createFrame(0, newFrameInset, reducedMotion);
    // Frame number 0 means that no frame was created, so there is nothing to remove.
    if (frame == 0)
        return failure(LibraryFailure(LibraryRefusal::frameUnplaced));
    auto info = m_bridge->frameInfo(frame, *handle);
    info.frameID = frame;
    info.plenixID = *handle;
    if (!adopt(info, FrameContent::webpage(address), true)) {
        // Without a record the session wouldn't know this frame, so the native one is taken away
        // again.
        m_bridge->removeFrame(frame, *handle);
        return failure(LibraryFailure(LibraryRefusal::tabUnrecorded));
    }
    return FrameTarget {*handle, frame};
}

// Makes a native frame part of the session: builds its record, queues the save and publishes it.
// When no record can be made, nothing is queued or published, and the caller still has the native
// frame to remove.
bool PlenixLibrarySession::adopt(const native::BrowserFrameInfo& info, const FrameContent& content, bool selectTab)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto made = frameRecord(info, content);
    if (!made)
        return false;
    enqueue(LibraryChange::frame(*made), recordKey(made->id.rawValue));
    publishFrame(*made, FrameTarget {info.plenixID, info.frameID}, selectTab);
    return true;
}

// The reference doesn't keep the state alive; a caller that must hold it longer takes
// sharedNavigation instead.
FrameNavigationState& PlenixLibrarySession::navigation(const FrameTarget& target)
{
    return *sharedNavigation(target);
}

std::shared_ptr<FrameNavigationState> PlenixLibrarySession::sharedNavigation(const FrameTarget& target)
{
    return m_navigationStates.of(target);
}

// Loads an address into a frame, whether or not it has a page yet. A media frame first gets a
// history entry for what it shows, and that can decide which way the address is loaded further
// down.
void PlenixLibrarySession::navigate(const std::string& address, const FrameTarget& target)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& state = navigation(target);
    // Drops the reload and traversal still noted from before, so they aren't matched to the
    // navigation starting now.
    state.reloadEntry.reset();
    state.webTraversal.reset();

    // Back from the first page returns to the media the frame showed.
    const auto loaded = frames().records().find(target);
    // Applies only while the history is empty, so the media is recorded once and later addresses
    // leave it alone.
    if (state.history.entries.empty() && loaded != frames().records().end()
        && std::holds_alternative<FrameContent::Media>(loaded->second.content.value)) {
        auto record = loaded->second;
        const HistoryEntry entry {Identity<HistoryTag>(), record.id, record.artifact, record.name, record.content,
            record.restoration, 0, std::nullopt};
        state.history = FrameHistory({entry}, entry.id);
        state.refresh();
        // The record has to name the entry that the history now holds as current. Graph, session
        // state and the queued change then agree on where the frame stands.
        record.historyEntry = entry.id;
        m_frames.setRecord(target, record);
        HistoryDelta delta;
        delta.entries = {entry};
        delta.created = {entry.id};
        enqueue(LibraryChange::navigation(record, std::move(delta)), recordKey(record.id.rawValue));
    }

    // Page 0 means the frame has no page yet. A media frame just given its entry has a non-empty
    // history: without a page factory its address waits in pendingURL, and with one the frame
    // becomes a web page frame and loads directly.
    if (state.page == 0) {
        if (!state.history.entries.empty() && !m_bridge->hasPageFactory()) {
            // The development host loads it once a history host page reports back.
            state.pendingURL = address;
            m_bridge->ensureHistoryHost(target.plenix, target.frame, false);
            return;
        }
        m_bridge->setContentKind(webpageContentKind, target.plenix, target.frame);
    }
    m_bridge->navigate(address, target.plenix, target.frame);
}

// Steps through the frame's own history rather than the engine's. False means there is no entry at
// that offset; true means the step was taken up, even if it ends in the error asking for a fresh
// navigation.
bool PlenixLibrarySession::traverseHistory(std::int64_t offset, const FrameTarget& target, bool preservingFocus)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& state = navigation(target);
    const auto destination = state.history.destination(offset);
    if (!destination)
        return false;
    // Done after the destination is known, so a step that leads nowhere doesn't cancel a running
    // acquisition.
    cancelAcquisition(target);
    state.webTraversal.reset();

    // An entry the engine still knows is reached by the engine's own number, sent as text. The
    // ways below are for entries without one.
    if (const auto engine = state.history.engineEntries.find(*destination);
        engine != state.history.engineEntries.end()) {
        m_bridge->mediaCommand("traverse", "", std::to_string(engine->second), target.plenix, target.frame,
            preservingFocus);
    } else if (m_bridge->hasPageFactory()) {
        const auto entry = state.history.entries.find(*destination);
        const auto* page = entry != state.history.entries.end()
            ? std::get_if<FrameContent::Webpage>(&entry->second.content.value)
            : nullptr;
        // An entry qualifies only as a web page marked reloadable; media, a missing entry or an
        // unmarked page takes the error path.
        if (page && entry->second.reloadable == true) {
            // Set before the load, and the bridge is called directly: the session's own navigate
            // would reset webTraversal and add to the history of a media frame.
            state.webTraversal = WebTraversal {WebTraversal::Kind::requested, *destination};
            m_bridge->navigate(page->address, target.plenix, target.frame);
        } else {
            // Never replay a form submission: the user enters the address again.
            state.error.set(std::string(freshNavigationText));
            // Only an activation waiting for the page the frame shows now fails with it.
            if (m_tabActivation.awaits(target, state.page))
                cancelTabActivation(LibraryFailure(LibraryRefusal::freshNavigation), true);
        }
    } else {
        // Noted before the host is asked for, so the destination is in place when the host page
        // reports back.
        state.destination = *destination;
        m_bridge->ensureHistoryHost(target.plenix, target.frame, preservingFocus);
    }
    return true;
}

// Narrower than editableLocation: an image frame passes there but not here.
std::optional<FrameRecord> PlenixLibrarySession::editableWebpage(const FrameTarget& target) const
{
    auto record = editableLocation(target);
    if (!record || !std::holds_alternative<FrameContent::Webpage>(record->content.value))
        return std::nullopt;
    return record;
}

// Answers the record when an address may be loaded over what the frame shows: a web page or an
// image on the selected plenix, neither archived nor being archived. PDF and video frames don't
// qualify.
std::optional<FrameRecord> PlenixLibrarySession::editableLocation(const FrameTarget& target) const
{
    const auto found = frames().records().find(target);
    if (found == frames().records().end())
        return std::nullopt;
    const auto& record = found->second;
    if (selected.peek() != record.plenix || record.archivedAt || frames().archiving(target))
        return std::nullopt;
    if (std::holds_alternative<FrameContent::Webpage>(record.content.value))
        return record;
    const auto* media = std::get_if<FrameContent::Media>(&record.content.value);
    if (media && media->source.kind == MediaKind::image)
        return record;
    return std::nullopt;
}

std::optional<FrameTarget> PlenixLibrarySession::target(const Identity<FrameTag>& frame) const
{
    const auto found = frames().frameTargets().find(frame);
    return found == frames().frameTargets().end() ? std::nullopt : std::optional(found->second);
}

// Answers a copy, so the caller can keep it while the graph changes; it won't follow later
// updates.
std::optional<FrameRecord> PlenixLibrarySession::record(const FrameTarget& target) const
{
    const auto found = frames().records().find(target);
    return found == frames().records().end() ? std::nullopt : std::optional(found->second);
}

// Connectors are stored under their child, so this is the order in which the frame was opened from
// another. A frame without such a connector has none.
std::optional<std::int64_t> PlenixLibrarySession::openingOrder(const Identity<FrameTag>& frame) const
{
    const auto connector = frames().connectors().find(frame);
    if (connector == frames().connectors().end())
        return std::nullopt;
    return connector->second.openingOrder;
}

std::optional<std::size_t> PlenixLibrarySession::selectedPlenixIndex() const
{
    const auto& plenix = selected.get();
    return plenix ? catalogIndex(*plenix) : std::nullopt;
}

// Clears the active media and raises the revision even when no frame is given. With one, its state
// takes the new number: going from 4 to 5, that frame holds 5 while the others keep older values.
void PlenixLibrarySession::userInteracted(const std::optional<FrameTarget>& target)
{
    activeMedia.set(std::nullopt);
    ++m_interactionRevision;
    if (!target)
        return;
    if (const auto state = m_navigationStates.find(*target))
        state->relatedFocusRevision = m_interactionRevision;
}

void PlenixLibrarySession::cancelAcquisition(const FrameTarget& target)
{
    const auto state = m_navigationStates.find(target);
    if (!state || !state->pendingToken || !m_frameWork)
        return;
    // Copied, so the command below still has the token even if cancelling clears the pending one.
    const auto token = *state->pendingToken;
    // The bridge is told only when the frame work accepted the cancellation.
    if (m_frameWork->cancelAcquisition(token, false))
        m_bridge->mediaCommand("cancel", token, "", target.plenix, target.frame, false);
}

void PlenixLibrarySession::reloadImage(const FrameTarget& target)
{
    // The reload is requested first, so the pass over visible content that follows can pick it up.
    if (m_frameWork)
        m_frameWork->reloadMedia(target);
    if (m_callbacks.serviceVisibleContent)
        m_callbacks.serviceVisibleContent();
}

// Adds the media shown, those being retired and those still being acquired; a pending image drop
// counts as one more.
std::size_t PlenixLibrarySession::mediaOwnerCount() const
{
    return media.get().size() + m_retiring.count() + m_acquisitions.count() + (m_imageDrop ? 1 : 0);
}

// Activates the tab a download came from, if its frame is still loaded. `valid` must be set and
// true now, and is then handed on so the activation can ask again.
void PlenixLibrarySession::returnToDownloadSource(const FrameTarget& target, std::function<bool()> valid)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto found = frames().records().find(target);
    if (found == frames().records().end())
        return;
    const auto& record = found->second;
    const auto index = navigationIndex(record.plenix);
    // The index is checked against the current list, because it is used below to read the plenix's
    // name.
    if (!index || *index >= plenixes().peek().size() || !valid || !valid())
        return;
    const commandbar::VisitedTab tab {commandbar::CommandBarFrame::from(savedMetadata(record)),
        plenixes().peek()[*index].name, std::nullopt};
    // Without a reducesMotion callback the activation runs with full motion.
    activateVisitedTab(tab, false, m_callbacks.reducesMotion && m_callbacks.reducesMotion(), std::move(valid), [] {});
}

} // namespace plenix::library
