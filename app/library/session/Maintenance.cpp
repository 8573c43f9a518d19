/*
 * Keeps a session's changes flowing to the library. A repeating tick gathers moved frames and
 * cameras from the bridge, queues those that differ from the held records and starts a save. A
 * flush does the same in passes and reports whether anything was left unsaved, which decides
 * whether a window may close. Scenes are evicted only when nothing about them is waiting to be
 * saved. Timer callbacks hold the owner's lifetime weakly and lock it while they run, because they
 * also use a bare `this`.
 */
#include "app/library/session/Maintenance.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

#include <cmath>

namespace plenix::library {

// Has to come before after(), which refuses work until the timers are known.
void SessionMaintenance::start(platform::TimerService& timers, platform::Executor& main)
{
    m_timers = &timers;
    m_main = &main;
    m_ticks = timers.every(interval, main, [this, alive = m_host.lifetime()] {
        if (const auto held = alive.lock())
            m_host.tick();
    });
}

void SessionMaintenance::stop()
{
    m_ticks.cancel();
    m_waits.clear();
}

// Returns false, without keeping the work, when start() has not run. The timer is held in m_waits
// until it fires.
bool SessionMaintenance::after(std::chrono::milliseconds delay, std::function<void()> work)
{
    if (!m_timers)
        return false;
    // Ids only count upwards, so a wait that finishes cannot remove a newer one from the map.
    const auto id = m_nextWait++;
    m_waits.insert_or_assign(id,
        m_timers->after(delay, *m_main, [this, alive = m_host.lifetime(), id, work = std::move(work)] {
            if (const auto held = alive.lock()) {
                m_waits.erase(id);
                work();
            }
        }));
    return true;
}

// The completion is shared because the polls and passes hand it from one callback to the next.
void SessionMaintenance::flush(std::function<void(bool)> completion)
{
    flushPass(std::make_shared<std::function<void(bool)>>(std::move(completion)), 0);
}

void SessionMaintenance::flushPass(Completion completion, int repeats)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const bool more = m_host.collectGeometry();
    m_host.saveForFlush();
    awaitIdle(more, std::move(completion), repeats);
}

// Decides how a pass ends: wait while a save is running, report a failure, start another pass, or
// report whether the queue is empty.
void SessionMaintenance::awaitIdle(bool more, Completion completion, int repeats)
{
    // Without timers there is no way to wait for the save, so the flush reports failure.
    if (m_host.busy()) {
        if (!after(flushPoll, [this, more, completion, repeats] { awaitIdle(more, completion, repeats); }))
            (*completion)(false);
        return;
    }
    if (m_host.persistenceFailed()) {
        (*completion)(false);
        return;
    }
    // Changes made while the flush waited (a page's title, the end of a pan) are saved by
    // another pass rather than reported unsaved; a window that keeps changing gets a few.
    const bool changedMeanwhile = m_host.pendingChanges() != 0 && m_host.ready() && repeats < flushRepeats;
    // Passes for geometry still waiting in the bridge do not use up the repeats; only passes for
    // changes made meanwhile do. Posting the pass instead of calling it lets other work on the
    // main queue run in between.
    if (auto* main = m_host.main(); (more || changedMeanwhile) && main) {
        main->post([this, alive = m_host.lifetime(), completion, repeats = more ? repeats : repeats + 1] {
            if (const auto held = alive.lock())
                flushPass(completion, repeats);
        });
        return;
    }
    (*completion)(m_host.pendingChanges() == 0);
}

void PlenixLibrarySession::startMaintenance(platform::TimerService& timers, platform::Executor& main)
{
    m_timers = &timers;
    m_main = &main;
    m_maintenance.start(timers, main);
}

void PlenixLibrarySession::stopMaintenance()
{
    m_maintenance.stop();
}

void PlenixLibrarySession::after(std::chrono::milliseconds delay, std::function<void()> work)
{
    (void)m_maintenance.after(delay, std::move(work));
}

// Geometry is gathered before save(), so what moved since the last tick goes out with this one. A
// private window stops halfway, since it saves nothing.
void PlenixLibrarySession::tick()
{
    PLENIX_ASSERT_MAIN_THREAD();
    collectGeometry();
    if (m_callbacks.serviceVisibleContent)
        m_callbacks.serviceVisibleContent();
    if (isPrivate())
        return;
    if (m_callbacks.collectProgress)
        m_callbacks.collectProgress();
    save();
    updateSaveAge();
    maintenance();
}

// Returns true while the bridge still has changes to hand over, so that a flush knows to come
// back. Placements and cameras equal to the held ones are not queued.
bool PlenixLibrarySession::collectGeometry()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The view keeps reporting what changed, so it is collected once the deletion is done.
    if (m_deletion->committing())
        return m_saveQueue.sourceChangesPending();
    bool more = false;
    const auto drafted = temporaryPlenix.peek() ? std::optional(temporaryPlenix.peek()->draft.id) : std::nullopt;
    for (const auto& plenix : m_resident.scenes()) {
        // The temporary plenix is still a draft, so its geometry is not queued for the library.
        if (plenix == drafted)
            continue;
        const auto handle = m_handles.handle(plenix);
        const auto index = catalogIndex(plenix);
        if (!handle || !index)
            continue;
        const auto frames = m_bridge->changedFrames(*handle);
        // Asked after changedFrames(), so it tells what that call left behind. One plenix with a
        // remainder is enough to keep `more` true.
        more = m_bridge->hasFrameChanges(*handle) || more;
        for (const auto frame : frames) {
            const auto record = m_frames.records().find(FrameTarget {*handle, frame});
            // Archived frames keep their stored placement.
            if (record == m_frames.records().end() || record->second.archivedAt)
                continue;
            const auto saved = m_bridge->savedFrame(frame, *handle);
            if (saved.frameID == 0)
                continue;
            const Placement placement {saved.x, saved.y, saved.width, saved.height, saved.stacking};
            if (placement == record->second.placement)
                continue;
            // The held record is updated first because the queued change is made from it.
            m_frames.setPlacement(record->first, placement);
            enqueue(LibraryChange::frame(record->second), recordKey(record->second.id.rawValue));
        }
        const auto camera = m_bridge->cameraToSave(*handle);
        // A scale that is zero, negative, infinite or not a number is never stored.
        if (!camera || !std::isfinite(camera->scale) || !(camera->scale > 0))
            continue;
        auto entry = plenixes().peek()[*index];
        const CameraRecord updated {camera->x, camera->y, camera->scale};
        if (entry.camera == updated)
            continue;
        entry.camera = updated;
        updateCatalog(entry);
        enqueue(LibraryChange::plenix(entry), recordKey(plenix.rawValue));
    }
    m_saveQueue.setSourceChangesPending(more);
    // "Saved" is shown only if nothing is queued, left in the bridge, being written or in error.
    if (m_saveQueue.pending().empty() && !more && !m_saveQueue.saving() && !persistenceError.peek())
        status.set(std::string(sessionStatus::saved));
    return more;
}

void PlenixLibrarySession::maintenance()
{
    m_storageCleanup.tick();
}

// Frees at most one scene a call and returns whether it did. A scene stays if it is selected, is
// the origin of the temporary plenix, has queued or uncollected changes, or holds frame work.
bool PlenixLibrarySession::evictCleanScene()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Anything queued that is not plainly another plenix's blocks every eviction.
    std::set<Identity<PlenixTag>> queuedFor;
    for (const auto& [key, entry] : m_saveQueue.pending()) {
        const auto* plenix = std::get_if<LibraryChange::Plenix>(&entry.change.value);
        const auto* theme = std::get_if<LibraryChange::Theme>(&entry.change.value);
        const auto* frame = std::get_if<LibraryChange::Frame>(&entry.change.value);
        const auto* navigation = std::get_if<LibraryChange::Navigation>(&entry.change.value);
        if (plenix)
            queuedFor.insert(plenix->record.id);
        else if (theme)
            queuedFor.insert(theme->plenix);
        else if (frame)
            queuedFor.insert(frame->record.plenix);
        else if (navigation)
            queuedFor.insert(navigation->record.plenix);
        else
            return false;
    }
    const auto origin = temporaryPlenix.peek() ? std::optional(temporaryPlenix.peek()->origin) : std::nullopt;
    for (const auto& plenix : m_resident.scenes()) {
        if (plenix == selected.peek() || plenix == origin || queuedFor.contains(plenix))
            continue;
        const auto handle = m_handles.handle(plenix);
        if (!handle || m_bridge->hasFrameChanges(*handle))
            continue;
        if (m_callbacks.holdsFrameWork && m_callbacks.holdsFrameWork(*handle))
            continue;
        // The bridge may refuse; nothing has been forgotten yet, so the next scene can be tried.
        if (!m_bridge->discardPlenix(*handle))
            continue;

        // Copied because the loop's reference may point into the collection that release()
        // changes. For the same reason the function returns instead of going on with the loop.
        const auto scene = *handle;
        const auto held = plenix;
        forgetSceneFrames(scene);
        m_resident.release(held);
        if (m_windows)
            m_windows->release(held, *this);
        if (m_callbacks.evicted)
            m_callbacks.evicted(scene);
        return true;
    }
    return false;
}

void PlenixLibrarySession::flush(std::function<void(bool)> completion)
{
    m_maintenance.flush(std::move(completion));
}

// Completes with nothing when the window may close: all is saved, the window is private or the
// session is gone. Otherwise it gives the reason and also leaves it as a notice.
void PlenixLibrarySession::flushBeforeClosing(std::function<void(std::optional<LibraryFailure>)> completion)
{
    flush([weak = weak_from_this(), completion = std::move(completion)](bool saved) {
        auto self = weak.lock();
        if (!self || saved || self->isPrivate()) {
            completion(std::nullopt);
            return;
        }
        const auto count = self->m_saveQueue.pending().size();
        std::string message =
            count == 1 ? "1 change could not be saved" : std::to_string(count) + " changes could not be saved";
        if (const auto& error = self->persistenceError.peek())
            message += " (" + *error + ")";
        message += ". Closing now would lose it; keep the window open to retry.";
        // One change reads "would lose it"; three read "3 changes could not be saved" and "would
        // lose them". The 7 is the length of "lose it".
        if (count != 1)
            message.replace(message.find("lose it"), 7, "lose them");
        auto updated = self->notices.peek();
        // An earlier notice of this kind is removed first, so repeated attempts to close leave one
        // notice with the current count.
        std::erase_if(updated, [](const LibraryNotice& held) { return held.id == unsavedOnCloseNotice; });
        updated.push_back({std::string(unsavedOnCloseNotice), message});
        self->notices.set(std::move(updated));
        completion(LibraryFailure(LibraryRefusal::unsavedChanges, message));
    });
}

} // namespace plenix::library
