// The end of a window's session content: its background work stops, its media, previews and
// drops end, the caches of decoded content empty and the session leaves the regular windows'
// shared library, so that no plenix stays owned by a closing window.

#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

namespace plenix::library {

void PlenixLibrarySession::pollRetirement(std::function<bool()> waiting, std::function<void()> next)
{
    if (!waiting() || !m_timers || !m_main) {
        next();
        return;
    }
    // The library opening and viewers tearing down are awaited, never cancelled.
    m_retirementWait = m_timers->after(retiringPoll, *m_main,
        [weak = weak_from_this(), waiting = std::move(waiting), next = std::move(next)]() mutable {
        if (auto self = weak.lock())
            self->pollRetirement(std::move(waiting), std::move(next));
        else
            next();
    });
}

void PlenixLibrarySession::finishContent(std::function<void()> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    retired.set(true);
    if (m_thumbnails)
        m_thumbnails->cancel();
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    pollRetirement(
        [weak] {
        auto self = weak.lock();
        return self && self->m_opening;
        },
        [weak, completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        if (!self) {
            completion();
            return;
        }
        self->m_bridge->retireTidyRequests();
        self->retireBranchUndo(std::nullopt);
        // A plenix being committed keeps its draft: the commit finishes on its own.
        // Retiring either way: a refused release shows its own error.
        if (!self->creating.peek())
            (void)self->cancelCreation();
        self->stopMaintenance();
        self->ready.set(false);
        if (self->imageDrop()) {
            if (self->frameWork())
                self->frameWork()->stop(self->imageDrop()->target);
            self->setImageDrop({});
        }
        if (!self->store()) {
            self->retireMedia(std::move(completion));
            return;
        }
        const auto retaining =
            self->m_callbacks.undoCoverLeases ? self->m_callbacks.undoCoverLeases(false) : std::vector<Uuid> {};
        self->store()->async([retaining](LibraryStore& library) { return library.pruneBookmarkCovers(retaining); },
            *self->m_main,
            [weak, completion = std::move(completion)](const LibraryStore::Status&) mutable {
            // A failed prune is tried again by a later window.
            if (auto self = weak.lock())
                self->retireMedia(std::move(completion));
            else
                completion();
        });
    });
}

void PlenixLibrarySession::retireMedia(std::function<void()> completion)
{
    std::vector<FrameTarget> running;
    for (const auto& [target, viewer] : media.peek())
        running.push_back(target);
    if (m_frameWork)
        for (const auto& target : running)
            m_frameWork->unloadMedia(target);
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    pollRetirement(
        [weak] {
        auto self = weak.lock();
        return self && !self->retiring().empty();
        },
        [weak, completion = std::move(completion)] {
        if (auto self = weak.lock()) {
            if (self->frameWork())
                for (const auto& [target, record] : self->frames().records())
                    self->frameWork()->forget(target);
            // The shared library may hold the last reference to the session.
            if (self->m_windows)
                self->m_windows->detach(*self);
        }
        completion();
    });
}

} // namespace plenix::library
