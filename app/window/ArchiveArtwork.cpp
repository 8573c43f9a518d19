/*
 * Gathers the pictures of a tab while its live frame can still be read, and keeps them in a
 * bounded queue for lookup by frame. Retaining checks the record, takes a favicon from the page or
 * the saved cache, starts the cover read and then queues the entry.
 */
#include "app/window/ArchiveArtwork.h"

namespace plenix::window {

void ArchiveArtwork::retain(const library::FrameRecord& record, const FrameTarget& target)
{
    std::string address;
    if (const auto* page = std::get_if<library::FrameContent::Webpage>(&record.content.value)) {
        // A picture of another address than the saved one would stand for the wrong page.
        if (page->address.empty()
            || m_bridge.artworkAddressForFrame(target.frame, target.plenix) != std::optional(page->address))
            return;
        address = page->address;
    } else if (!std::holds_alternative<library::FrameContent::Media>(record.content.value)) {
        return;
    }
    auto artwork = bookmarks::SavedFrameArtwork::create(record.id, address, std::nullopt);

    const native::BrowserFrameInfo info = m_bridge.frameInfo(target.frame, target.plenix);
    // The live icon is taken only when it belongs to the saved address and is no longer awaited;
    // otherwise the cache is asked.
    if (info.captionAddress == std::optional(address) && !info.faviconWaiting && !info.favicon.isNull()) {
        artwork->favicon.set(std::make_shared<const QImage>(info.favicon));
    } else if (const auto cache = m_favicons ? m_favicons() : nullptr) {
        if (auto saved = cache->favicon(address))
            artwork->favicon.set(std::make_shared<const QImage>(std::move(*saved)));
    }

    // The cover is read from the board's preview; it stands for no artifact or document.
    WindowBridge* bridge = &m_bridge;
    artwork->readCover(std::nullopt, std::nullopt, nullptr,
        [bridge, target](std::function<void(bookmarks::ArtworkImage)> done) {
        return bridge->readFramePreview(target.frame, target.plenix, [done = std::move(done)](QImage picture) {
            done(picture.isNull() ? nullptr : std::make_shared<const QImage>(std::move(picture)));
        });
    });

    // Dropping before adding holds the queue at 24: the 25th tab pushes out the first. A frame
    // archived twice has two entries.
    if (m_kept.size() == maximumKept)
        m_kept.pop_front();
    m_kept.push_back({record.plenix, record.artifact, std::move(artwork)});
}

std::shared_ptr<bookmarks::SavedFrameArtwork> ArchiveArtwork::artworkFor(const library::FrameIdentity& frame,
    const std::optional<library::ArtifactIdentity>& artifact) const
{
    // The search runs from the front, so the earlier of two matching entries wins.
    for (const Kept& kept : m_kept)
        if (kept.artwork->source() == frame && (!artifact || kept.artifact == *artifact))
            return kept.artwork;
    return nullptr;
}

} // namespace plenix::window
