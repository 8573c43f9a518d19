/*
 * Runs the media viewers of a session's frames, from creation through loading and focus to
 * retirement. A viewer is made on activation or handed over by the remote side, is admitted to the
 * session's media map, and then receives its content asynchronously. The map decides which viewer
 * is current, so late results are checked against it before they are used. Closing takes the
 * viewer out of the map at once, but the session's retiring set holds it until its close has
 * finished and its asset lease is given back. Focus follows the session's activeMedia value, which
 * this code both writes and observes.
 */
#include "app/library/session/SessionMedia.h"

#include "app/library/media/StillImageDecoder.h"
#include "platform/Actor.h"

#include <algorithm>

namespace plenix::library {

namespace {

// The pointer leads into the record, so the record must outlive it. Null means that the frame
// holds something other than media.
const MediaSource* mediaSource(const FrameRecord& record)
{
    const auto* media = std::get_if<FrameContent::Media>(&record.content.value);
    return media != nullptr ? &media->source : nullptr;
}

} // namespace

std::shared_ptr<SessionMedia> SessionMedia::make(const std::shared_ptr<PlenixLibrarySession>& session,
    SessionMediaHost host)
{
    // The object must be owned by a shared_ptr before weak references to it can be made, so the
    // remote side and the focus subscription are wired here and not in the constructor.
    auto media = std::shared_ptr<SessionMedia>(new SessionMedia(session, std::move(host)));
    RemoteMediaHost remote;
    remote.main = media->m_host.main;
    remote.makeViewer = media->m_host.makeViewer;
    remote.install =
        [weak = std::weak_ptr(media)](std::shared_ptr<MediaRuntime> viewer, const FrameTarget& target, bool focus) {
        if (const auto self = weak.lock())
            self->installMedia(std::move(viewer), target, focus);
    };
    if (remote.main)
        media->m_remote = RemoteMedia::make(session, std::move(remote));
    // Every write of the media focus that changes it moves the viewers' focus and the view's.
    media->m_focusObservation = session->activeMedia.subscribe([weak = std::weak_ptr(media)] {
        if (const auto self = weak.lock())
            self->focusMoved();
    });
    return media;
}

// m_owner is a plain pointer to the session that m_session refers to weakly, and is valid only
// while that session lives. m_focused starts from the present focus, so the first notification is
// compared with the real state.
SessionMedia::SessionMedia(const std::shared_ptr<PlenixLibrarySession>& session, SessionMediaHost host)
    : m_session(session)
    , m_owner(session.get())
    , m_host(std::move(host))
    , m_focused(session->activeMedia.peek())
{
}

SessionMedia::~SessionMedia() = default;

std::shared_ptr<MediaRuntime> SessionMedia::viewer(const FrameTarget& target) const
{
    const auto& media = m_owner->media.peek();
    const auto found = media.find(target);
    return found == media.end() ? nullptr : found->second;
}

bool SessionMedia::current(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target) const
{
    // The session is locked first because viewer() reads through m_owner. Comparing the pointers
    // rejects a viewer that was closed or replaced under the same target while its work was still
    // under way.
    return m_session.lock() && this->viewer(target) == viewer;
}

std::optional<std::string> SessionMedia::mediaError(const FrameTarget& target) const
{
    // While the previews object lives it is the one source of errors; m_errors is read only when
    // there is none.
    if (const auto previews = m_previews.lock()) {
        const auto found = previews->mediaErrors().find(target);
        return found == previews->mediaErrors().end() ? std::nullopt : std::optional(found->second);
    }
    const auto found = m_errors.find(target);
    return found == m_errors.end() ? std::nullopt : std::optional(found->second);
}

void SessionMedia::setMediaError(const FrameTarget& target, std::string text)
{
    if (const auto previews = m_previews.lock())
        previews->setMediaError(target, std::move(text));
    else
        m_errors.insert_or_assign(target, std::move(text));
}

// Clears both places, unlike setMediaError(), which writes to one. An error stored in m_errors
// before the previews existed would otherwise show again once they are gone.
void SessionMedia::clearMediaError(const FrameTarget& target)
{
    if (const auto previews = m_previews.lock())
        previews->clearMediaError(target);
    m_errors.erase(target);
}

bool SessionMedia::suppressed(const FrameTarget& target, const Identity<ArtifactTag>& artifact) const
{
    const auto found = suppressedMedia.peek().find(target);
    // Suppression is tied to the artifact, not just the frame: once the frame shows another
    // artifact, the stored entry no longer matches.
    return found != suppressedMedia.peek().end() && found->second == artifact;
}

void SessionMedia::focusMoved()
{
    const std::optional<FrameTarget> now = m_owner->activeMedia.peek();
    // m_focused remembers the last focus handled, which tells the viewer that must lose it. The
    // old viewer is unfocused before the new one is focused, and either may be missing if the
    // target has no viewer.
    if (now == m_focused)
        return;
    if (m_focused)
        if (const auto old = viewer(*m_focused))
            old->setContentFocused(false);
    if (now)
        if (const auto next = viewer(*now))
            next->setContentFocused(true);
    m_focused = now;
    // Frame 0 tells the bridge that no media has the focus.
    m_owner->bridge().setMediaFocusFrame(now ? now->frame : 0);
}

bool SessionMedia::evictable(const FrameTarget& target) const
{
    // A viewer may be given up only if it is idle: not playing, not the active media, and without
    // a preview still to be redrawn. The bridge must also hold a preview for the frame, so
    // something remains to show in the viewer's place.
    const auto running = viewer(target);
    const auto previews = m_previews.lock();
    return running && !running->playing() && m_owner->activeMedia.peek() != target
        && !(previews && previews->dirtyPreviews().contains(target))
        && m_owner->bridge().hasPreview(target.frame, target.plenix);
}

void SessionMedia::activateMedia(const FrameTarget& target, bool focus)
{
    // A request for focus counts only while media can be presented. Otherwise the activation goes
    // on as an automatic one, leaving selection, suppression and errors untouched.
    const bool focusing = focus && m_owner->mediaPresentationAvailable();
    const auto record = m_owner->record(target);
    const MediaSource* source = record ? mediaSource(*record) : nullptr;
    if (!source)
        return;
    if (focusing) {
        suppressedMedia.mutate([&](auto& suppressed) { suppressed.erase(target); });
        clearMediaError(target);
        m_owner->bridge().focusPlenix();
        m_owner->bridge().selectFrame(target.frame, target.plenix);
        m_owner->activeMedia.set(target);
    }
    // An existing viewer is kept. The focus change above has already reached it through
    // focusMoved().
    if (viewer(target))
        return;
    if (m_owner->mediaOwnerCount() > creatingOwnerLimit) {
        // Walks a copy because unloadMedia() erases the target from m_order and goes on using the
        // reference it was given. Viewers are tried in order of admission and at most one is
        // unloaded: with A, B, C in order and A playing, an idle B goes and C stays.
        const auto candidates = m_order;
        for (const FrameTarget& owner : candidates)
            if (evictable(owner)) {
                unloadMedia(owner);
                break;
            }
    }
    // An evicted viewer keeps counting while it retires.
    if (m_owner->mediaOwnerCount() > creatingOwnerLimit)
        return;
    if (!focusing)
        ++m_automaticStarts;
    const auto made = m_host.makeViewer ? m_host.makeViewer(target, *record, *source) : nullptr;
    if (!made)
        return;
    // When activeMedia was set above this viewer was not yet in the map, so focusMoved() could not
    // reach it and it has to be told here.
    made->setContentFocused(m_owner->activeMedia.peek() == target);
    // Admission comes before loading, since load results and failures are ignored for a viewer
    // that is not current.
    admit(made, target, *source);
    load(made, target, *source);
}

void SessionMedia::admit(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target,
    const MediaSource& source)
{
    // The listener is attached before the viewer is published in the map. m_order then records its
    // age for eviction, and m_assets keeps the asset whose lease must be released at unloading,
    // even if the record changes meanwhile.
    listen(viewer, target);
    m_owner->media.mutate([&](auto& media) { media.insert_or_assign(target, viewer); });
    m_order.push_back(target);
    m_assets.insert_or_assign(target, source.asset);
    clearMediaError(target);
}

void SessionMedia::installMedia(std::shared_ptr<MediaRuntime> viewer, const FrameTarget& target, bool focus)
{
    const auto record = m_owner->record(target);
    const MediaSource* source = record ? mediaSource(*record) : nullptr;
    if (!viewer || !source)
        return;
    // Admitted first so that the focus change below finds the viewer in the map.
    admit(viewer, target, *source);
    if (focus && m_owner->mediaPresentationAvailable()) {
        m_owner->bridge().focusPlenix();
        m_owner->bridge().selectFrame(target.frame, target.plenix);
        m_owner->activeMedia.set(target);
        // Needed when the target was already the active media: focusMoved() sees no change then
        // and returns without telling the new viewer.
        viewer->setContentFocused(true);
    }
}

void SessionMedia::listen(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target)
{
    // The artifact is fixed at this moment, so a later report can be matched with the content it
    // came from. A viewer without an artifact has its reports ignored.
    const std::optional<Identity<ArtifactTag>> artifact = viewer->artifact();
    viewer->setChanged([weak = weak_from_this(), target, artifact](const ViewerRestoration& restoration) {
        if (const auto self = weak.lock(); self && artifact)
            self->restorationChanged(target, *artifact, restoration);
    });
}

void SessionMedia::restorationChanged(const FrameTarget& target, const Identity<ArtifactTag>& artifact,
    const ViewerRestoration& restoration)
{
    // The report may arrive after the session has ended; nothing is recorded then.
    const auto session = m_session.lock();
    if (!session)
        return;
    const auto found = session->frames().records().find(target);
    // The frame may show other content now, or already hold this position.
    if (found == session->frames().records().end() || found->second.artifact != artifact
        || found->second.restoration == restoration)
        return;
    auto record = found->second;
    record.restoration = restoration;
    session->frames().setRecord(target, record);
    if (const auto previews = m_previews.lock(); previews && previews->previewRestoration(target) != restoration)
        previews->markPreviewDirty(target);
    saveRestoration(found->second, target);
}

void SessionMedia::saveRestoration(const FrameRecord& record, const FrameTarget& target)
{
    const SaveKey key = m_owner->recordKey(record.id.rawValue);
    const auto state = m_owner->navigationStates().find(target);
    // When the frame's history has a current entry, the position is copied into it and the entry
    // is queued together with the frame record, in one change. Without such an entry the frame
    // record is queued alone, under the same key.
    if (state && state->history.current) {
        auto& history = state->history;
        if (const auto entry = history.entries.find(*history.current); entry != history.entries.end()) {
            HistoryEntry updated = entry->second;
            updated.restoration = record.restoration;
            history.update(updated);
            HistoryDelta delta;
            delta.entries.push_back(std::move(updated));
            m_owner->enqueue(LibraryChange::navigation(record, std::move(delta)), key);
            return;
        }
    }
    m_owner->enqueue(LibraryChange::frame(record), key);
}

void SessionMedia::load(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target,
    const MediaSource& source)
{
    // Both references are weak, so a pending load keeps neither this object nor a closed viewer
    // alive.
    const std::weak_ptr<SessionMedia> weak = weak_from_this();
    const std::weak_ptr<MediaRuntime> held = viewer;
    // Images held in memory for private use never touch the store: they are decoded on a serial
    // queue, made at the first such image, and the result returns to the main actor. No lease is
    // taken on this path.
    if (const auto bytes = privateImages.find(source.asset); bytes != privateImages.end()) {
        if (!m_pictures)
            m_pictures = std::make_unique<platform::SerialQueue>("local.plenix.private-pictures");
        platform::submit(
            *m_pictures, [bytes = bytes->second] { return StillImageDecoder {privateImageDimension}.image(bytes); },
            *m_host.main,
            [weak, held, target](MediaResult<DecodedImage> picture) {
            const auto self = weak.lock();
            const auto viewer = held.lock();
            if (!self || !viewer || !self->current(viewer, target))
                return;
            if (!picture)
                return self->loadFailed(viewer, target, picture.error().description());
            viewer->open(std::move(*picture));
            });
        return;
    }
    const auto store = m_owner->store();
    // An asset that is neither in privateImages nor reachable through a store cannot be loaded, so
    // the failure is reported at once.
    if (!store) {
        loadFailed(viewer, target, std::string(privateImageUnavailableText));
        return;
    }
    // The asset is retained before its path is used. The callback holds the store strongly, so a
    // lease that arrives too late can be released even after the session is gone.
    store->async([asset = source.asset](LibraryStore& library) { return library.retainAsset(asset); }, *m_host.main,
        [weak, held, target, store, asset = source.asset](Expected<std::filesystem::path, StoreFailure> file) {
        const auto self = weak.lock();
        const auto viewer = held.lock();
        if (!self || !viewer || !self->current(viewer, target)) {
            // No lease outlives the viewer it was taken for.
            if (file)
                store->post([asset](LibraryStore& library) { library.releaseAsset(asset); });
            return;
        }
        if (!file)
            return self->loadFailed(viewer, target, file.error().description());
        // Set only once the lease is held and the viewer is known to be current; unloadMedia()
        // reads it to decide whether there is a lease to give back.
        viewer->ownsAssetLease = true;
        viewer->open(*file);
    });
}

void SessionMedia::loadFailed(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target,
    std::string message)
{
    if (!current(viewer, target))
        return;
    // Unloading does not clear m_errors, so the message outlives the viewer it explains.
    setMediaError(target, std::move(message));
    unloadMedia(target);
}

void SessionMedia::unloadMedia(const FrameTarget& target)
{
    const auto previews = m_previews.lock();
    const bool preparing = previews && previews->retirePreview(target);
    if (const auto running = viewer(target)) {
        running->close();
        // Takes the lease flag and clears it, so one close releases at most one lease. If the
        // retain is still under way the flag is false, and the load callback releases the lease
        // when it finds the viewer no longer current.
        const bool leased = std::exchange(running->ownsAssetLease, false);
        // Held before finishClose() is called, so that the matching finished() cannot come first,
        // even if the close completes at once.
        m_owner->retiring().hold(running);
        if (preparing) {
            ++m_retiringPreparations;
            ++previews->retiringPreparations;
        }
        // Copied now because the entry in m_assets is erased below, before the close may have
        // finished.
        const auto asset = m_assets.contains(target) ? std::optional(m_assets.at(target)) : std::nullopt;
        running->finishClose([weak = weak_from_this(), running, leased, preparing, asset, weakPreviews = m_previews] {
            const auto self = weak.lock();
            const auto session = self ? self->m_session.lock() : nullptr;
            if (!session)
                return;
            const auto store = session->store();
            // The last step of retirement. It locks the session again because the lease release
            // may have run on the store in between.
            const auto retired = [weak, running, preparing, weakPreviews, store] {
                const auto self = weak.lock();
                const auto session = self ? self->m_session.lock() : nullptr;
                if (!session)
                    return;
                session->retiring().finished(running);
                if (preparing) {
                    // Both counters go back down here, stopping at 0; the previews may have gone
                    // since the close began.
                    self->m_retiringPreparations = std::max<std::int64_t>(0, self->m_retiringPreparations - 1);
                    if (const auto previews = weakPreviews.lock(); previews && previews->retiringPreparations > 0)
                        --previews->retiringPreparations;
                }
                // A failed clean-up is tried again after a later retirement.
                if (store)
                    store->post([](LibraryStore& library) { (void)library.cleanAssets(cleanedAssets); });
            };
            // A leased asset is released first and the viewer counts as retiring until that is
            // done. Without a lease, retirement ends directly.
            if (leased && store && asset)
                store->async([asset = *asset](LibraryStore& library) { library.releaseAsset(asset); },
                    *self->m_host.main, retired);
            else
                retired();
        });
    }
    if (viewer(target))
        m_owner->media.mutate([&](auto& media) { media.erase(target); });
    std::erase(m_order, target);
    m_assets.erase(target);
    // Cleared after the viewer has left the map, so focusMoved() finds no viewer for the old
    // target and does not call into one that is already closed.
    if (m_owner->activeMedia.peek() == target)
        m_owner->activeMedia.set(std::nullopt);
}

void SessionMedia::cancelImport(const FrameTarget& target)
{
    // Only asks the task and the copy to stop; their entries stay in the maps.
    if (const auto task = m_importTasks.find(target); task != m_importTasks.end())
        task->second.cancel();
    if (const auto copy = m_importCopies.find(target); copy != m_importCopies.end())
        copy->second.cancel();
}

void SessionMedia::stop(const FrameTarget& target)
{
    // The sources of new content are cancelled before the viewer is unloaded.
    cancelImport(target);
    m_owner->cancelAcquisition(target);
    unloadMedia(target);
}

bool SessionMedia::running(std::uint64_t plenix)
{
    // Tells whether work for this plenix is still unfinished: a viewer being retired, or an
    // acquisition that is filling it.
    return m_owner->retiring().holdsPlenix(plenix) || m_owner->acquisitions().fillsPlenix(plenix);
}

void SessionMedia::acquisitionMessage(const std::string& kind, const std::string& message, const FrameTarget& target)
{
    if (m_remote)
        m_remote->message(kind, message, target);
}

bool SessionMedia::completeAcquisition(const FrameTarget& target, const HistoryEntry& entry)
{
    // Without a remote side this and cancelAcquisition() answer false, and messages are dropped.
    return m_remote && m_remote->complete(target, entry);
}

bool SessionMedia::cancelAcquisition(const std::string& token, bool onlyCommitting)
{
    return m_remote && m_remote->cancel(token, onlyCommitting);
}

void SessionMedia::forget(const FrameTarget& target)
{
    // Drops what is remembered about the target but closes no viewer; that is the work of stop()
    // or unloadMedia().
    if (const auto previews = m_previews.lock())
        previews->forget(target);
    m_errors.erase(target);
    suppressedMedia.mutate([&](auto& suppressed) { suppressed.erase(target); });
}

void SessionMedia::reloadMedia(const FrameTarget& target)
{
    // Closes the viewer and removes what the last attempt left behind, without starting a new one.
    // The next viewer is made by a later activation, and the preview is marked for renewal.
    unloadMedia(target);
    suppressedMedia.mutate([&](auto& suppressed) { suppressed.erase(target); });
    clearMediaError(target);
    if (const auto previews = m_previews.lock())
        previews->markPreviewDirty(target);
}

} // namespace plenix::library
