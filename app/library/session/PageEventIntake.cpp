// The intake of the bridge's page notifications: pages bound to frames and released, names,
// captions and favicons of the page a frame shows, visits for the command bar, and frames the
// plenix removed, archived or deleted.

#include "app/library/navigation/GraphemeClusters.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

namespace plenix::library {

namespace {

using Kind = native::BrowserEventKind;

constexpr std::uint32_t releasePageCommand = 5;

bool isKind(const native::BrowserEvent& event, std::initializer_list<Kind> kinds)
{
    return std::find(kinds.begin(), kinds.end(), event.eventKind()) != kinds.end();
}

std::string firstCharacters(std::string_view text, std::size_t count)
{
    return std::string(graphemePrefix(text, count));
}

} // namespace

// What the steps of one page event read of the frame it names.
struct PlenixLibrarySession::PageEvent {
    // A reference, so a PageEvent must not outlive the receive call that built it.
    const native::BrowserEvent& event;
    FrameTarget target;
    // A copy: edits to it reach the session's records only through a later setRecord, as in
    // saveRereadRecord.
    FrameRecord record;
    // Null when the frame has no navigation state. pageBound implies it is set, so the steps below
    // test pageBound or hasState before they dereference it.
    std::shared_ptr<FrameNavigationState> state;
    bool hasState = false;
    bool pageBound = false;
    // True for a frame already archived as well as for one whose archive is still under way.
    bool archiving = false;
    commandbar::CommandBarVisit::Document document;
};

// Passes the event through the tab activation and the pending bookmark before it looks for the
// frame's record. Both can therefore react to a frame that has no record, and creationFailed,
// which the switch below ignores, is acted on nowhere else here.
void PlenixLibrarySession::receive(const native::BrowserEvent& event)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Checked on the raw integer, before eventKind() is used. committedWithinDocument is the upper
    // bound, so a kind added after it would be dropped until this limit moves.
    if (event.kind < 0 || event.kind > static_cast<std::int64_t>(Kind::committedWithinDocument))
        return;
    const FrameTarget target {event.plenixID, event.frameID};

    if (event.eventKind() == Kind::sceneStatus)
        return sceneChanged();
    routeToTabActivation(event, target);
    routeToPendingBookmark(event, target);
    if (event.eventKind() == Kind::pageMessage) {
        receiveNavigation(event, target);
        return;
    }

    const auto found = frames().records().find(target);
    if (found == frames().records().end())
        return;
    // Looked up with find rather than of, so an event for a frame without navigation state does
    // not create one.
    const auto state = m_navigationStates.find(target);
    const bool hasState = state != nullptr;
    // The page test needs the nonzero check: a released frame has page 0, and an event with pageID
    // 0 would otherwise count as bound to it. With state->page 7, an event for page 7 is bound and
    // a late one for page 6 is not.
    PageEvent page {event, target, found->second, state, hasState,
        event.pageID != 0 && hasState && state->page == event.pageID,
        found->second.archivedAt.has_value() || frames().archiving(target),
        {found->second.id, event.pageID, event.generation}};

    switch (event.eventKind()) {
    case Kind::created:
        pageCreated(page);
        break;
    case Kind::navigationStarted:
        navigationStarted(page);
        break;
    case Kind::loadFailed:
    case Kind::stopped:
    case Kind::closeCancelled:
    case Kind::renderProcessTerminated:
        traversalEnded(page);
        break;
    case Kind::selectionChanged:
        selectionChanged(page);
        break;
    case Kind::pageReleased:
        pageReleased(page);
        break;
    case Kind::iconChanged:
        iconChanged(page);
        break;
    case Kind::captionPublished:
        receiveCaption(event, target, std::move(page.record));
        break;
    case Kind::frameRemoved:
        frameRemoved(event, target, std::move(page.record));
        break;
    case Kind::closeRefused:
        closeRefused(page);
        break;
    case Kind::addressRequested:
        addressRequested(page);
        break;
    case Kind::loadStarted:
    case Kind::committedWithinDocument:
        addressCommitted(page);
        break;
    case Kind::titleReceived:
        titleReceived(page);
        break;
    case Kind::focusChanged:
        focusChanged(page);
        break;
    case Kind::faviconReady:
        receiveFavicon(event, target, page.record);
        break;
    default:
        break;
    }
}

void PlenixLibrarySession::sceneChanged()
{
    // The changed geometry is collected by the next maintenance tick.
    m_saveQueue.setSourceChangesPending(true);
    // Shown at once, although the changes themselves have not been gathered yet.
    status.set(std::string(sessionStatus::saving));
}

void PlenixLibrarySession::routeToTabActivation(const native::BrowserEvent& event, const FrameTarget& target)
{
    const auto& activation = m_tabActivation.current();
    // Removal of the frame concerns the activation whatever page it names; other kinds must name
    // the activation's own, nonzero page. If the activation waits on page 7, a loadFailed for page
    // 6 is ignored, while a frameRemoved carrying page 0 still cancels it.
    if (!activation || activation->target != target
        || (event.eventKind() != Kind::frameRemoved && (activation->page == 0 || activation->page != event.pageID)))
        return;
    if (isKind(event,
            {Kind::loadFailed, Kind::pageReleased, Kind::renderProcessTerminated, Kind::creationFailed,
                Kind::frameRemoved})) {
        cancelTabActivation(LibraryFailure(LibraryRefusal::destinationUnavailable), true);
    } else if (isKind(event, {Kind::closeCancelled, Kind::lifecycleState, Kind::documentAvailable, Kind::preview})) {
        checkActivationReadiness();
    }
}

void PlenixLibrarySession::routeToPendingBookmark(const native::BrowserEvent& event, const FrameTarget& target)
{
    if (!m_pendingBookmark || m_pendingBookmark->target != target)
        return;
    // Copied because the pending bookmark is cancelled below before newFrame is read.
    const auto pending = *m_pendingBookmark;
    if (event.eventKind() == Kind::created) {
        finishBookmarkCreation(pending);
    } else if (isKind(event, {Kind::pageReleased, Kind::creationFailed})) {
        cancelPendingBookmark();
        // The page the bookmark opened into an existing frame goes; a frame made for it
        // goes with the bookmark.
        if (event.eventKind() == Kind::creationFailed && !pending.newFrame)
            m_bridge->frameCommand(releasePageCommand, event.plenixID, event.frameID, event.pageID, event.generation,
                true);
        operationError.set(std::string(bookmarkPageFailedText));
    } else if (event.eventKind() == Kind::frameRemoved) {
        // The frame is already gone, so there is no page to release and no error to show.
        m_pendingBookmark.reset();
    }
}

void PlenixLibrarySession::pageCreated(PageEvent& page)
{
    dropFavicon(page.target);
    // From here on, events that carry this page ID count as bound. The flag in the current
    // PageEvent was worked out earlier and does not change.
    auto& bound = navigation(page.target);
    bound.page = page.event.pageID;
    // A new page starts a new engine list; the logical history stays.
    bound.history.engine.clear();
    bound.history.engineEntries.clear();
}

void PlenixLibrarySession::navigationStarted(PageEvent& page)
{
    if (page.pageBound)
        m_commandSearch->navigating(page.document);
    const auto favicon = m_verifiedFavicons.find(page.target);
    // An icon survives only a start of its own document generation. One verified at generation 4
    // stays for a start at 4 and is dropped for a start at 5. A frame with no verified icon still
    // goes through dropFavicon, which retires its icon selection.
    if (favicon == m_verifiedFavicons.end() || favicon->second.generation != page.event.generation)
        dropFavicon(page.target);
    // A download being committed belongs to the address the frame leaves.
    if (page.hasState && page.state->pendingToken && m_frameWork
        && !page.event.value.starts_with(mediaPlaceholderPrefix))
        m_frameWork->cancelAcquisition(*page.state->pendingToken, true);
}

void PlenixLibrarySession::traversalEnded(PageEvent& page)
{
    if (page.hasState)
        page.state->webTraversal.reset();
}

void PlenixLibrarySession::selectionChanged(PageEvent& page)
{
    if (selected.peek() == page.record.plenix && m_tabs)
        m_tabs->selectTab(page.record.id, page.record.plenix);
}

// Unbinds the page but keeps the state object, which the presentation may share. The engine's list
// goes while the rest of the history stays, and page 0 makes later events from the old page
// unbound.
void PlenixLibrarySession::pageReleased(PageEvent& page)
{
    traversalEnded(page);
    dropFavicon(page.target);
    if (page.hasState) {
        auto& state = *page.state;
        state.history.engine.clear();
        state.history.engineEntries.clear();
        state.page = 0;
        state.restoring = false;
    }
    cancelAcquisition(page.target);
}

// Notes the icon selection only for the bound page's current document and an eligible address. The
// caption is read again in either case, so the event can still rename the frame.
void PlenixLibrarySession::iconChanged(PageEvent& page)
{
    const auto& event = page.event;
    if (event.siteIconSelection != 0 && page.pageBound
        && m_bridge->documentGenerationForPage(event.pageID) == event.generation
        && m_commandSearch->eligible(event.value))
        m_iconSelections.observe(page.target, event.value, event.siteIconSelection);
    receiveCaption(event, page.target, std::move(page.record));
}

void PlenixLibrarySession::closeRefused(PageEvent& page)
{
    if (!frames().archiving(page.target))
        return;
    // Released without being called: the tab stays where it was.
    (void)frames().takeArchive(page.target);
    if (m_frameWork)
        m_frameWork->abandonArchiveArtwork(page.record.id);
    // saveRereadRecord withholds updates from the command bar while an archive is under way, so
    // the record is handed over now that the archive has been taken back.
    m_commandSearch->update(page.record);
}

// Fills in the address of a webpage frame that has none yet, provided its state names a source
// frame. An address already recorded is left alone.
void PlenixLibrarySession::addressRequested(PageEvent& page)
{
    const auto& value = page.event.value;
    const auto* webpage = std::get_if<FrameContent::Webpage>(&page.record.content.value);
    // pageBound comes first because it guarantees that page.state can be dereferenced.
    if (!page.pageBound || !page.state->sourceFrame || !webpage || !webpage->address.empty() || page.archiving
        || value.size() > maximumAddressBytes || !m_normalizeAddress)
        return;
    const auto normal = m_normalizeAddress(value);
    // The address is accepted only if normalizing leaves it unchanged; it is not replaced by its
    // normal form.
    if (!normal || *normal != value)
        return;
    page.record.content = FrameContent::webpage(value);
    saveRereadRecord(page.record, page.target);
}

void PlenixLibrarySession::addressCommitted(PageEvent& page)
{
    if (!page.pageBound || page.archiving)
        return;
    if (m_commandSearch->eligible(page.event.value))
        m_iconSelections.observe(page.target, page.event.value, 0);
    auto& traversal = page.state->webTraversal;
    // Only a requested traversal advances; one in another stage is left as it is.
    if (traversal && traversal->kind == WebTraversal::Kind::requested)
        traversal->kind = WebTraversal::Kind::committed;
    m_commandSearch->committed(page.event.value, page.document);
}

void PlenixLibrarySession::titleReceived(PageEvent& page)
{
    if (!page.pageBound || page.archiving || !page.event.documentAddress)
        return;
    // The title is filed under the document address the event carries, not the address in the
    // frame's record, which may differ.
    m_commandSearch->retitle(firstCharacters(page.event.value, maximumTitleCharacters), *page.event.documentAddress,
        page.document);
}

void PlenixLibrarySession::focusChanged(PageEvent& page)
{
    // Asks about an archive under way only, so a record that already has archivedAt still passes,
    // unlike with page.archiving.
    if (selected.peek() != page.record.plenix || frames().archiving(page.target))
        return;
    m_commandSearch->focused(page.record, std::nullopt);
    if (page.event.pageID != 0)
        m_commandSearch->navigating(page.document);
}

void PlenixLibrarySession::dropFavicon(const FrameTarget& target)
{
    // Both are cleared together, so a dropped icon leaves no selection behind for the frame.
    m_verifiedFavicons.erase(target);
    m_iconSelections.retire(target);
}

// Posts one check at a time: events that arrive while checking is set add no further post, since
// the queued check will see their effect.
void PlenixLibrarySession::checkActivationReadiness()
{
    const auto& pending = m_tabActivation.current();
    if (!pending || pending->checking || !m_main)
        return;
    pending->checking = true;
    // Either the activation or the session may end before the check runs.
    std::weak_ptr<TabActivation> activation = pending;
    m_main->post([activation, weak = weak_from_this()] {
        const auto held = activation.lock();
        if (!held)
            return;
        // Cleared before the check runs, so an event raised during completeVisitedTab can post
        // another.
        held->checking = false;
        if (auto self = weak.lock())
            self->completeVisitedTab(held);
    });
}

// Takes the name and caption from the bridge's current frame info, not from the event. The caption
// changes only if address and title are both present, the title is not empty and the address is
// within its size limit; otherwise the old caption stays, while the name is still taken.
void PlenixLibrarySession::receiveCaption(const native::BrowserEvent& event, const FrameTarget& target,
    FrameRecord record)
{
    const auto info = m_bridge->frameInfo(target.frame, target.plenix);
    auto caption = record.webpageCaption;
    if (event.pageID != 0 && std::holds_alternative<FrameContent::Webpage>(record.content.value) && info.captionAddress
        && info.captionAddress->size() <= maximumAddressBytes && info.pageTitle && !info.pageTitle->empty())
        caption = SavedPageCaption {*info.captionAddress, firstCharacters(*info.pageTitle, maximumTitleCharacters)};
    const bool renamed = info.name != record.name;
    if (renamed)
        record.name = info.name;
    // Repeated events with nothing new stop here, without a save or a callback.
    if (!renamed && caption == record.webpageCaption)
        return;
    record.webpageCaption = std::move(caption);
    saveRereadRecord(record, target);
}

// Spreads a changed record to the command bar, the tabs, the session's records and the save queue.
// The records are set before recordChanged runs, so a callback that reads them finds the new
// version.
void PlenixLibrarySession::saveRereadRecord(const FrameRecord& record, const FrameTarget& target)
{
    if (!frames().archiving(target))
        m_commandSearch->update(record);
    if (m_tabs)
        m_tabs->update(record);
    frames().setRecord(target, record);
    enqueue(LibraryChange::frame(record), recordKey(record.id.rawValue));
    if (m_callbacks.recordChanged)
        m_callbacks.recordChanged(target, record);
}

void PlenixLibrarySession::receiveFavicon(const native::BrowserEvent& event, const FrameTarget& target,
    const FrameRecord& record)
{
    const auto state = m_navigationStates.find(target);
    if (event.pageID == 0 || !state || state->page != event.pageID)
        return;
    if (record.archivedAt || frames().archiving(target) || !m_commandSearch->eligible(event.value))
        return;
    auto raster = event.faviconRaster ? FaviconRaster::create(*event.faviconRaster) : std::nullopt;
    if (!raster)
        return;
    // Only the page's current document may set its icon.
    if (m_bridge->documentGenerationForPage(event.pageID) != event.generation)
        return;
    m_iconSelections.observe(target, event.value, event.siteIconSelection);
    // Tested after observe, so the answer takes account of this event's own selection.
    if (!m_iconSelections.accepts(target, event.value, event.siteIconSelection))
        return;
    // A private session installs the icon and returns, so it reaches neither m_verifiedFavicons
    // nor persistFavicon.
    if (isPrivate()) {
        favicons()->install(*raster, BookmarkIconUpdate::preserve(), event.value);
        if (m_frameWork)
            m_frameWork->installFavicon(*raster, BookmarkIconUpdate::preserve(), event.value);
        return;
    }
    // An unresolved bookmark icon leaves the stored one as it is. A resolved one without a raster
    // follows the page's icon, and one with a readable raster is kept as distinct.
    auto bookmark = BookmarkIconUpdate::preserve();
    if (event.bookmarkIconResolved) {
        if (!event.bookmarkRaster) {
            bookmark = BookmarkIconUpdate::usePage();
        } else if (auto distinct = FaviconRaster::create(*event.bookmarkRaster)) {
            bookmark = BookmarkIconUpdate::distinct(std::move(*distinct));
        } else {
            return; // an unreadable bookmark icon drops the page's icon of the event too
        }
    }
    // The generation stored here is what navigationStarted compares to decide whether the icon
    // outlives a new navigation.
    m_verifiedFavicons.insert_or_assign(target,
        VerifiedFavicon {event.pageID, event.generation, event.siteIconSelection, event.value, std::move(*raster),
            std::move(bookmark), std::nullopt});
    persistFavicon(record, target);
}

// Ends either an archive or a deletion. What both need, such as stopping the frame's work, comes
// first; a completion taken from the archive then decides which of the two follows.
void PlenixLibrarySession::frameRemoved(const native::BrowserEvent&, const FrameTarget& target, FrameRecord record)
{
    m_unread->clear(record.id);
    consumeDeferred(record.id);
    dropFavicon(target);
    if (const auto& link = failedLink.peek(); link && link->source == record.id)
        failedLink.set(std::nullopt);
    if (m_frameWork) {
        m_frameWork->stop(target);
        m_frameWork->forget(target);
    }
    // Taking the completion also ends the archive under way, so this can be asked only once per
    // removal.
    std::function<void()> completion = frames().takeArchive(target);
    const auto shrink = [this, &record] {
        // The count belongs to the selected plenix, so a removal elsewhere leaves it alone. A
        // count already at 0 stays 0 instead of going to -1.
        if (selected.peek() == record.plenix)
            frameCount.set(std::max<std::int64_t>(frameCount.peek() - 1, 0));
    };

    if (completion) {
        // Removed to archive its tab: the record stays, archived.
        record.archivedAt = m_callbacks.calendar ? m_callbacks.calendar() : Date::now();
        m_commandSearch->update(record);
        frames().setRecord(target, record);
        enqueue(LibraryChange::frame(record), recordKey(record.id.rawValue));
        shrink();
        // Called last, once the archived record is set and queued and the count is lowered. The
        // navigation state, tab entry and connectors are not removed on this path.
        completion();
        return;
    }

    if (const auto* media = std::get_if<FrameContent::Media>(&record.content.value); media && m_frameWork)
        m_frameWork->forgetPrivateImage(media->source.asset);
    if (m_tabs)
        m_tabs->remove(record.id, record.plenix);
    m_navigationStates.forget(target);
    frames().forget(target, record.id);
    removeConnectors(record.id);
    m_commandSearch->removeFrame(record.id, record.plenix);
    // Other windows' command bars may list the frame too, so each peer drops it as well.
    if (m_windows)
        m_windows->peers(*this,
            [&](PlenixLibrarySession& peer) { peer.commandSearch().removeFrame(record.id, record.plenix); });
    enqueue(LibraryChange::removeFrame(record.id), recordKey(record.id.rawValue));
    shrink();
    if (!isPrivate())
        return;
    // Read after shrink: going from 2 frames to 1 reveals the tab now selected, while going from 1
    // to 0 reports the private plenix as emptied.
    if (frameCount.peek() != 0) {
        if (const auto shown = m_tabs ? m_tabs->selectedFrame(record.plenix) : std::nullopt)
            revealTab(*shown, record.plenix, true);
    } else if (m_callbacks.privatePlenixEmptied) {
        m_callbacks.privatePlenixEmptied();
    }
}

} // namespace plenix::library
