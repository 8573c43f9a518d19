// Links a page opens beside its frame: the opening order set aside when the window accepts the
// link, the related frame placed and connected to its opener when the engine makes the page,
// what happens once that page is admitted, links opened by the session itself with their
// retry, and the landing of a link dropped on the board.

#include "app/library/session/PlenixLibrarySession.h"
#include "platform/MainThread.h"

namespace plenix::library {

// Sets an opening order aside for a link and reserves its place with the bridge under that number.
// The number is what createRelatedFrame later takes as `order`. It is taken only after all checks
// have passed, so a refusal uses none up.
std::optional<std::uint64_t> PlenixLibrarySession::reserveLink(const FrameTarget& opener)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto found = frames().records().find(opener);
    if (found == frames().records().end() || found->second.archivedAt || frames().archiving(opener)
        || frames().openingOrdersFull())
        return std::nullopt;
    const auto order = frames().takeOpeningOrder();
    const double start = m_measureBranchSaves ? uptimeNow() : 0;
    m_bridge->reserveLink(static_cast<std::uint64_t>(order), opener.frame, opener.plenix, linkInset);
    sampleLink("reserve", order, start);
    return static_cast<std::uint64_t>(order);
}

// Places a frame beside its opener, connects the two and answers the result without publishing or
// saving it. That is left to the caller, which lets PreviewKeeps hold the frame back until its
// save has answered.
Expected<PlenixLibrarySession::RelatedFrame, LibraryFailure>
PlenixLibrarySession::placeRelatedFrame(const FrameTarget& opener, const std::string& address, std::uint64_t reserved)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!canEdit())
        return failure(LibraryFailure(LibraryRefusal::sourceFrameUnavailable));
    const auto found = frames().records().find(opener);
    if (found == frames().records().end() || found->second.archivedAt)
        return failure(LibraryFailure(LibraryRefusal::sourceFrameUnavailable));
    // A copy, so the connector built at the end does not depend on the record staying where it is
    // in the collection.
    const auto source = found->second;
    std::int64_t order = 0;
    // With `reserved` 7 the order is 7, and placeLink and connectOrigin both get 7. With
    // `reserved` 0 a fresh order is taken, say 12: placeLink still gets 0, while connectOrigin and
    // the connector get 12.
    if (reserved != 0) {
        order = static_cast<std::int64_t>(reserved);
    } else {
        if (frames().openingOrdersFull())
            return failure(LibraryFailure(LibraryRefusal::openingOrdersFull));
        order = frames().takeOpeningOrder();
    }
    const double start = m_measureBranchSaves ? uptimeNow() : 0;
    // An unreserved link names no reservation; the fresh order only numbers its connector.
    const auto placed = m_bridge->placeLink(opener.frame, opener.plenix, linkInset, reserved);
    sampleLink("place", order, start);
    // Frame 0 means that nothing was placed, so there is nothing to remove.
    if (placed.frame == 0)
        return failure(LibraryFailure(placed.noSpace ? LibraryRefusal::noClearSpace : LibraryRefusal::placementPaused));
    auto info = m_bridge->frameInfo(placed.frame, opener.plenix);
    info.frameID = placed.frame;
    info.plenixID = opener.plenix;
    auto made = frameRecord(info, FrameContent::webpage(address));
    // The connection is tried only when a record could be made. If either fails, the frame just
    // placed is taken off the board.
    if (!made
        || !m_bridge->connectOrigin(opener.frame, placed.frame, opener.plenix, static_cast<std::uint64_t>(order))) {
        m_bridge->removeFrame(placed.frame, opener.plenix);
        return failure(LibraryFailure(LibraryRefusal::tabUnconnected));
    }
    // Needs `made->id`, so it is built before the record is moved out in the return below.
    FrameConnector connector {source.plenix, source.id, made->id, order};
    return RelatedFrame {std::move(info), std::move(*made), connector};
}

// Makes a placed frame known to the session: its record, then its connector, then the origin in
// its navigation state. Nothing is queued for saving here; createRelatedFrame does that itself,
// and the keeps have either written the record already or belong to a private window.
void PlenixLibrarySession::publishRelatedFrame(const RelatedFrame& related)
{
    const auto& connector = related.connector;
    const FrameTarget target {related.info.plenixID, related.info.frameID};
    publishFrame(related.record, target, false);
    retainConnector(connector);
    navigation(target).sourceFrame = connector.origin;
}

// Places, publishes and queues a related frame in one go. `order` is a number from reserveLink, or
// 0 when none was reserved, as openLink passes. A refusal is shown through operationError and
// answered as empty.
std::optional<native::BrowserFrameInfo> PlenixLibrarySession::createRelatedFrame(const FrameTarget& opener,
    std::uint64_t order)
{
    // The engine's page fills the frame's address itself.
    auto related = placeRelatedFrame(opener, std::string(), order);
    if (!related) {
        operationError.set(related.error().message);
        return std::nullopt;
    }
    // Published first, so the connector is already retained when the record's change is queued.
    publishRelatedFrame(*related);
    // The connector goes with the record when it is saved.
    enqueue(LibraryChange::frame(related->record), recordKey(related->record.id.rawValue));
    return related->info;
}

// Settles a new frame once its page is admitted. In the background it is marked unread and its
// root deferred; in the foreground it is selected and, where its owner has an active target,
// revealed. False means that the record or its owner was not found, or that the window cannot
// select the frame now.
bool PlenixLibrarySession::admittedLink(const FrameTarget& target, bool foreground)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto found = frames().records().find(target);
    if (found == frames().records().end())
        return false;
    const auto record = found->second;
    if (m_measureBranchSaves)
        if (const auto connector = frames().connectors().find(record.id); connector != frames().connectors().end())
            sampleLink("admission", connector->second.openingOrder, uptimeNow());
    // Done before the owner is looked up, so the tab is marked even when the answer turns out
    // false.
    if (!foreground)
        m_unread->admit(record);
    const auto owner = ownerOfOpen(record.id, record.plenix);
    if (!owner)
        return false;
    if (!foreground) {
        m_frames.deferRoot(record.id, *owner);
        return true;
    }
    if (selected.peek() != record.plenix || !canEdit() || m_suspendsBranchEdits || !m_bridge->hasUndoWindow())
        return false;
    m_bridge->selectAdmittedFrame(target.frame, target.plenix);
    // Without an active target there is no branch to arrange; the selection alone counts as
    // success.
    if (!activeTarget(*owner, record.plenix))
        return true;
    // The branch is arranged around the new frame first, then the frame is revealed.
    const std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    // The session is held weakly, so an arrangement that finishes after the session has gone
    // reveals nothing.
    m_branchTidy->arrangeThen(*owner, record.plenix, target, [weak, target] {
        if (const auto self = weak.lock())
            self->m_bridge->revealSelectedAdmission(target.frame, target.plenix);
    });
    return true;
}

// Opens a link in a new frame beside `source`. When the engine refuses the page, the frame is
// removed and the link remembered in failedLink for retryOpeningLink; the earlier refusals
// remember nothing.
bool PlenixLibrarySession::openLink(const WebLinkIntent& link, const FrameTarget& source, bool foreground)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!canEdit())
        return false;
    const auto found = frames().records().find(source);
    if (found == frames().records().end() || selected.peek() != found->second.plenix)
        return false;
    if (m_bridge->frameInfo(source.frame, source.plenix).closing)
        return false;
    // Copied before createRelatedFrame adds a record to the same collection. The identity is kept,
    // not the target, because a retry looks the frame up again by it.
    const auto origin = found->second.id;
    failedLink.set(std::nullopt);
    const auto info = createRelatedFrame(source, 0);
    if (!info)
        return false;
    const FrameTarget made {info->plenixID, info->frameID};
    auto& state = navigation(made);
    // Set before loadRelatedFrame, which is handed neither the address nor the referrer.
    state.pendingURL = link.url;
    state.pendingReferrer = link.referrer;
    const auto admission = m_bridge->loadRelatedFrame(made.frame, made.plenix, foreground);
    // Zero means the load was admitted; another value is the reason, which linkError later turns
    // into a message.
    if (admission == 0)
        return true;
    m_bridge->removeFrame(made.frame, made.plenix);
    failedLink.set(FailedLink {origin, link, foreground, admission});
    return false;
}

// Tries the remembered link once more. It is forgotten when its source has gone, lies on a plenix
// that is not selected or is closing, but kept when the session merely cannot edit now.
void PlenixLibrarySession::retryOpeningLink()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A copy, because openLink clears failedLink while still using the link passed to it by
    // reference.
    const auto remembered = failedLink.peek();
    if (!canEdit() || !remembered)
        return;
    const auto source = frames().frameTargets().find(remembered->source);
    if (source == frames().frameTargets().end()) {
        failedLink.set(std::nullopt);
        return;
    }
    const auto found = frames().records().find(source->second);
    // A missing record gives an empty plenix, which differs from any selected one. If nothing is
    // selected either, the two match and openLink refuses instead.
    const auto plenix = found == frames().records().end() ? std::nullopt : std::optional(found->second.plenix);
    if (plenix != selected.peek()) {
        failedLink.set(std::nullopt);
        return;
    }
    if (m_bridge->frameInfo(source->second.frame, source->second.plenix).closing) {
        failedLink.set(std::nullopt);
        return;
    }
    const bool opened = openLink(remembered->link, source->second, remembered->foreground);
    // The keyboard goes back to the page that asked for it, except when the link opened in the
    // foreground.
    if (remembered->link.returnToPage && (!opened || !remembered->foreground))
        m_bridge->restoreKeyboardPage(remembered->link.page, remembered->link.generation);
}

std::optional<LibraryFailure> PlenixLibrarySession::linkError() const
{
    const auto& remembered = failedLink.get();
    if (!remembered)
        return std::nullopt;
    return m_bridge->linkAdmissionMessage(remembered->reason);
}

// Reserves the landing of a dropped link and fixes the identity, connector and bounds its keep
// will use. No frame or record is made yet; keepDroppedPreview works from the answer.
Expected<PlenixLibrarySession::LinkDropPlacement, LibraryFailure>
PlenixLibrarySession::reserveLinkDrop(const FrameTarget& source, const native::BrowserSavedFrame& geometry)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto unavailable = failure(LibraryFailure(LibraryRefusal::sourcePlenixUnavailable));
    if (!canEdit())
        return unavailable;
    const auto found = frames().records().find(source);
    if (found == frames().records().end() || found->second.archivedAt || selected.peek() != found->second.plenix
        || geometry.frameID == 0 || frames().openingOrdersFull())
        return unavailable;
    const auto& record = found->second;
    // Asked before the landing is reserved, so a refused plenix holds no place on the board.
    if (const auto refusal = admissionRefusal(newTabAdmission(record.plenix)))
        return failure(LibraryFailure(*refusal));
    if (!m_bridge->reserveLanding(geometry, source.plenix, linkInset))
        return failure(LibraryFailure(LibraryRefusal::landingBusy));
    // A refused landing takes no order.
    const auto order = frames().takeOpeningOrder();
    // The same identity goes into the placement and the connector, so the record made from one is
    // the child named by the other.
    const Identity<FrameTag> child;
    return LinkDropPlacement {source, FrameTarget {source.plenix, geometry.frameID}, child,
        FrameConnector {record.plenix, record.id, child, order},
        Placement {geometry.x, geometry.y, geometry.width, geometry.height, geometry.stacking}};
}

} // namespace plenix::library
