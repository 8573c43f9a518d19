// Archiving a tab takes its frame off the board and keeps its record with an archive time;
// restoring puts it back with the geometry it had. The board reports the removal later
// (PageEventIntake), which completes the archive.

#include "app/library/session/PlenixLibrarySession.h"

#include "app/library/session/RegularWindowLibrary.h"
#include "app/library/session/RemoteAcquisition.h"
#include "app/library/session/SaveKey.h"

#include <algorithm>

namespace plenix::library {

namespace {

// The session's calls for the tab model. The tab model keeps them, so they hold the session
// weakly: a retired session refuses everything.
class SessionTabActions final : public SavedTabActions {
public:
    explicit SessionTabActions(std::weak_ptr<PlenixLibrarySession> session)
        : m_session(std::move(session))
    {
    }

    // The lock keeps the session alive for the length of the call; once the session is gone the
    // answer is false, as for a tab that could not be revealed.
    bool revealTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix, bool reducedMotion) override
    {
        const auto session = m_session.lock();
        return session && session->revealTab(frame, plenix, reducedMotion);
    }
    void archiveTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
        std::function<void()> completion) override
    {
        // Nothing is returned here, so a caller learns of the archive only through the completion.
        // With the session gone the completion is dropped without being run.
        if (const auto session = m_session.lock())
            session->archiveTab(frame, plenix, std::move(completion));
    }
    bool restoreTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix, bool switchingPlenix) override
    {
        const auto session = m_session.lock();
        return session && session->restoreTab(frame, plenix, switchingPlenix);
    }

private:
    std::weak_ptr<PlenixLibrarySession> m_session;
};

} // namespace

// Each call makes a new object. weak_from_this needs the session to be owned by a shared_ptr;
// without that the weak pointer is empty and the actions refuse every call.
std::shared_ptr<SavedTabActions> PlenixLibrarySession::savedTabActions()
{
    return std::make_shared<SessionTabActions>(weak_from_this());
}

// Checks everything first, then saves the geometry, withdraws the tab from search and asks the
// board to drop the frame. The completion is handed on only at beginArchive, so a refused call
// returns without running it.
void PlenixLibrarySession::archiveTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
    std::function<void()> completion)
{
    if (!canEdit() || selected.peek() != plenix)
        return;
    const auto found = frames().frameTargets().find(frame);
    if (found == frames().frameTargets().end())
        return;
    const auto target = found->second;
    // Refusing a record that is already archived, or whose archive has begun, keeps a repeated
    // call from replacing the saved placement or removing the frame twice.
    const auto stored = frames().records().find(target);
    if (stored == frames().records().end() || stored->second.plenix != plenix || stored->second.archivedAt
        || frames().archiving(target))
        return;
    // A frame being filled by a download stays.
    if (m_acquisitions.fills(target))
        return;
    // A private window goes no further than taking the frame off the board: no placement is saved,
    // no archive is begun and the completion is not run.
    if (isPrivate()) {
        m_bridge->removeFrame(target.frame, target.plenix);
        return;
    }
    // The geometry must be read while the frame is still on the board. A frameID of 0 ends the
    // call here, before anything has been changed.
    const auto geometry = m_bridge->savedFrame(target.frame, target.plenix);
    if (geometry.frameID == 0)
        return;
    if (m_tabActivation.shows(target))
        cancelTabActivation(std::nullopt, true);
    // A copy is edited and put back through setRecord; `stored` is not read again after this
    // point.
    auto record = stored->second;
    record.placement = {geometry.x, geometry.y, geometry.width, geometry.height, geometry.stacking};
    m_frames.setRecord(target, record);
    // The tab leaves this window's command search and then that of the peer windows, before the
    // board has confirmed the removal.
    m_commandSearch->removeFrame(record.id, record.plenix);
    if (m_windows)
        m_windows->peers(*this,
            [&](PlenixLibrarySession& peer) { peer.commandSearch().removeFrame(record.id, record.plenix); });
    consumeDeferred(record.id);
    if (m_callbacks.tabArchiving)
        m_callbacks.tabArchiving(record, target);
    m_bridge->retireTidyRequests();
    // The archive has to be begun before the frame is removed, so that the board's report of the
    // removal finds an archive to complete.
    m_frames.beginArchive(target, std::move(completion));
    m_bridge->removeFrame(target.frame, target.plenix);
}

// Puts an archived tab back on the board and clears its archive time. `switchingPlenix` lets the
// tab belong to a plenix that is not selected yet, but that plenix must already be resident and in
// the catalog. False means the record was left as it was.
bool PlenixLibrarySession::restoreTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
    bool switchingPlenix)
{
    if (!canEdit() || (selected.peek() != plenix && !switchingPlenix))
        return false;
    const auto index = catalogIndex(plenix);
    if (!m_resident.holds(plenix) || !index)
        return false;
    const auto found = frames().frameTargets().find(frame);
    if (found == frames().frameTargets().end())
        return false;
    const auto target = found->second;
    const auto stored = frames().records().find(target);
    if (stored == frames().records().end() || stored->second.plenix != plenix || !stored->second.archivedAt)
        return false;
    // The board goes first: if it refuses the frame, the record still has its archive time and
    // search has not been told of the tab.
    if (!restorePlacement(stored->second, target))
        return false;
    auto record = stored->second;
    record.archivedAt.reset();
    if (m_frameWork)
        m_frameWork->abandonArchiveArtwork(record.id);
    m_commandSearch->update(record);
    m_frames.setRecord(target, record);
    // The connectors listed under the frame are drawn again where both ends are on the board.
    const auto beingArchived = [this](const Identity<FrameTag>& id) {
        // A frame with no target counts as not being archived, so its connector is still tried
        // below.
        const auto at = frames().frameTargets().find(id);
        return at != frames().frameTargets().end() && frames().archiving(at->second);
    };
    if (const auto incident = frames().incidentConnectors().find(record.id);
        incident != frames().incidentConnectors().end()) {
        // With connectors from the restored tab to B and to C, where C is just being archived, the
        // one to C is passed over and the one to B is drawn. A key whose connector is no longer
        // known is passed over too.
        for (const auto& key : incident->second) {
            const auto connector = frames().connectors().find(key);
            if (connector == frames().connectors().end() || beingArchived(connector->second.origin)
                || beingArchived(connector->second.child))
                continue;
            // A connector that cannot be drawn leaves the tab restored without it.
            (void)connectActiveEndpoints(connector->second);
        }
    }
    enqueue(LibraryChange::frame(record), recordKey(record.id.rawValue));
    // In the selected plenix one more frame is counted in place. Otherwise the plenix is made
    // active now, with the frame already restored, and the count is not touched here.
    if (selected.peek() == plenix)
        frameCount.set(frameCount.peek() + 1);
    else
        activatePreparedPlenix(plenix, *index, target.plenix);
    return true;
}

PlenixLibrarySession::PlacedFrame PlenixLibrarySession::placedFrame(const FrameContent& content)
{
    // The board's frame kinds are stored with every frame: never renumber.
    if (const auto* page = std::get_if<FrameContent::Webpage>(&content.value))
        return {1, page->address};
    if (const auto* media = std::get_if<FrameContent::Media>(&content.value)) {
        // There is no default case: a kind not listed leaves the switch and ends as 0, like
        // content that is neither a webpage nor media. An image gives {3, {}}; only a webpage
        // carries an address.
        switch (media->source.kind) {
        case MediaKind::pdf:
            return {2, {}};
        case MediaKind::image:
            return {3, {}};
        case MediaKind::video:
            return {4, {}};
        }
    }
    return {0, {}};
}

bool PlenixLibrarySession::restorePlacement(const FrameRecord& record, const FrameTarget& target)
{
    return m_bridge->restoreFrame(record, target.frame, target.plenix);
}

// Reopens an archived tab from the command bar, loading its plenix first when another one is
// selected. `done` gets nullopt on success and a LibraryFailure otherwise, and may run before this
// call returns.
void PlenixLibrarySession::reopenArchived(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
    const commandbar::CommandBarTarget& from, bool reducedMotion,
    std::function<void(std::optional<LibraryFailure>)> done)
{
    if (selected.peek() != from.plenix() || !canEdit() || !catalogIndex(plenix)) {
        done(LibraryFailure(LibraryRefusal::archiveUnavailable));
        return;
    }
    if (m_windows) {
        // A plenix held by another window is reopened there. The target is rebuilt from the
        // owner's own selection because the owner compares it with what it has selected; passing
        // `from` on would name this window's plenix.
        if (const auto owner = m_windows->otherOwner(plenix, *this); owner && owner->selected.peek()) {
            owner->bridge().bringWindowForward();
            owner->reopenArchived(frame, plenix,
                commandbar::CommandBarTarget {commandbar::CommandBarTarget::NewTab {*owner->selected.peek()}},
                reducedMotion, std::move(done));
            return;
        }
    }
    // After loading another plenix's scene the window may have moved on, so everything is
    // looked up again.
    auto finish = [weak = weak_from_this(), frame, plenix, from, reducedMotion](
                      std::function<void(std::optional<LibraryFailure>)> done) {
        // The weak pointer keeps a load in progress from holding the session. The selection must
        // still be the plenix the command came from, so a user who has moved on is not pulled to
        // another one.
        const auto self = weak.lock();
        if (!self || self->selected.peek() != from.plenix()) {
            done(LibraryFailure(LibraryRefusal::noLongerArchived));
            return;
        }
        const auto target = self->frames().frameTargets().find(frame);
        // A missing target is turned into the end of the records, so the one test below covers
        // both a lost frame and a lost record.
        const auto record = target == self->frames().frameTargets().end()
            ? self->frames().records().end()
            : self->frames().records().find(target->second);
        if (record == self->frames().records().end() || record->second.plenix != plenix || !record->second.archivedAt) {
            done(LibraryFailure(LibraryRefusal::noLongerArchived));
            return;
        }
        if (!self->m_tabs || !self->m_tabs->reopen(frame, plenix, true, reducedMotion, true)) {
            done(LibraryFailure(LibraryRefusal::reopenFailed));
            return;
        }
        done(std::nullopt);
    };
    // The selected plenix needs no loading, so the reopening runs at once.
    if (selected.peek() == plenix) {
        finish(std::move(done));
        return;
    }
    loading.set(true);
    collectGeometry();
    // `done` is kept beside `finish`, not inside it, so that a failed load can be reported without
    // running `finish`. If the session has gone, `loading` is left alone but `done` still gets an
    // answer.
    prepareSelection(plenix,
        [weak = weak_from_this(), finish = std::move(finish), done = std::move(done)](Prepared prepared) mutable {
        const auto self = weak.lock();
        if (self)
            self->loading.set(false);
        if (!prepared) {
            done(prepared.error());
            return;
        }
        finish(std::move(done));
    });
}

} // namespace plenix::library
