// The session's tab thumbnails: made with the session's timers, fed by its save queue.

#include "app/library/session/SessionThumbnailHost.h"

namespace plenix::library {

// Built on the first call that finds both timers and main thread; until then the result is null
// and a later call tries again.
TabThumbnailService* PlenixLibrarySession::thumbnails()
{
    if (!m_thumbnails && m_timers && m_main) {
        // The host comes first because the service is constructed with a reference to it.
        m_thumbnailHost = std::make_unique<ThumbnailHost>(*this);
        m_thumbnails = std::make_unique<TabThumbnailService>(*m_thumbnailHost, *m_timers, *m_main);
    }
    return m_thumbnails.get();
}

void PlenixLibrarySession::retryVisibleThumbnails()
{
    auto* service = thumbnails();
    if (!service)
        return;
    // Demand is raised even when no plenix can be serviced right now.
    service->raiseDemand();
    if (const auto& plenix = selected.peek(); ready.peek() && !loading.peek() && plenix)
        service->serviceThumbnails(*plenix);
}

// Same lazy construction as thumbnails(), so callers must expect null.
BookmarkCovers* PlenixLibrarySession::bookmarkCovers()
{
    if (!m_bookmarkCovers && m_timers && m_main) {
        m_coverHost = std::make_unique<CoverHost>(*this);
        m_bookmarkCovers =
            std::make_unique<BookmarkCovers>(*m_coverHost, *m_timers, *m_main, m_switches.delayBookmarkCovers);
    }
    return m_bookmarkCovers.get();
}

} // namespace plenix::library
