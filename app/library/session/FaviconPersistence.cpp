// Where the session's verified favicons go: into the save queue under the address's favicon
// key, and into the window's saved-favicon cache, which views read.

#include "app/library/session/PlenixLibrarySession.h"

namespace plenix::library {

// Builds the cache on first use and hands out the same one afterwards. A private session gets a
// cache with neither a store to read nor a view of the save queue, so it knows only what is
// installed in it.
const std::shared_ptr<SavedFaviconCache>& PlenixLibrarySession::favicons()
{
    if (m_favicons)
        return m_favicons;
    if (isPrivate()) {
        m_favicons = std::make_shared<SavedFaviconCache>();
        return m_favicons;
    }
    // The cache may outlive its session in a view; it then reads nothing more.
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    m_favicons = std::make_shared<SavedFaviconCache>([weak]() -> SavedFaviconCache::StoreReach {
        const auto self = weak.lock();
        if (!self)
            return {};
        return {self->store(), self->m_main};
    });
    // Lets the cache find a favicon that is queued but not yet written, by the key persistFavicon
    // queues it under. An address with nothing pending, a change of another kind or a session that
    // is gone gives no update.
    m_favicons->pendingUpdate = [weak](const std::string& address) -> std::optional<SavedFaviconCache::Update> {
        const auto self = weak.lock();
        if (!self)
            return std::nullopt;
        const auto pending = self->m_saveQueue.pending().find(SaveKey::favicon(address));
        if (pending == self->m_saveQueue.pending().end())
            return std::nullopt;
        const auto* favicon = std::get_if<LibraryChange::Favicon>(&pending->second.change.value);
        if (!favicon)
            return std::nullopt;
        return SavedFaviconCache::Update {favicon->raster, favicon->bookmark};
    };
    return m_favicons;
}

// Queues the frame's verified favicon once it still fits what the frame shows: same address, same
// page, same document generation and an accepted icon selection. The first mismatch ends the call
// with nothing changed, so it can be called repeatedly for one frame.
void PlenixLibrarySession::persistFavicon(const FrameRecord& record, const FrameTarget& target)
{
    const auto verified = m_verifiedFavicons.find(target);
    if (verified == m_verifiedFavicons.end())
        return;
    auto& favicon = verified->second;
    const auto* webpage = std::get_if<FrameContent::Webpage>(&record.content.value);
    if (!webpage || webpage->address != favicon.address)
        return;
    const auto state = m_navigationStates.find(target);
    if (!state || state->page != favicon.page)
        return;
    // A page that moved on to another document may show another icon by now.
    if (m_bridge->documentGenerationForPage(favicon.page) != favicon.generation)
        return;
    if (!m_iconSelections.accepts(target, favicon.address, favicon.selection))
        return;
    // savedArtifact is the artifact the favicon was last queued for. Called twice with artifact A,
    // the second call stops here; a later artifact B on the same address is queued again but skips
    // the cache install below.
    if (favicon.savedArtifact == record.artifact)
        return;
    if (!favicon.savedArtifact) {
        // The install comes before distinctBookmark, which asks the same cache for the icon of
        // this address.
        favicons()->install(favicon.raster, favicon.bookmark, favicon.address);
        if (std::holds_alternative<BookmarkIconUpdate::Distinct>(favicon.bookmark.value) && m_bookmarksDock) {
            if (auto icon = favicons()->distinctBookmark(favicon.address))
                m_bookmarksDock->setBookmarkIcon(*icon, favicon.address, record.id);
        }
    }
    // Set before the calls below, so a nested call for the same artifact would stop at the
    // comparison above.
    favicon.savedArtifact = record.artifact;
    if (m_frameWork)
        m_frameWork->persistFavicon(record, target);
    enqueue(LibraryChange::favicon(record.id, record.artifact, favicon.address, favicon.raster, favicon.bookmark),
        SaveKey::favicon(favicon.address));
}

// Gathers the addresses of the web page frames in one request to the cache. Media frames have no
// favicon address, and a private session has no saved favicons to read.
void PlenixLibrarySession::prepareFavicons(const std::vector<FrameRecord>& frames)
{
    if (isPrivate())
        return;
    std::vector<std::string> addresses;
    for (const auto& record : frames)
        if (const auto* webpage = std::get_if<FrameContent::Webpage>(&record.content.value))
            addresses.push_back(webpage->address);
    if (!addresses.empty())
        favicons()->prepare(addresses);
}

} // namespace plenix::library
