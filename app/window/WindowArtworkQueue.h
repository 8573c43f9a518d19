#pragma once

// The window's artwork: the lookups that tell the views which cover stands for a frame, the
// bookmark artwork refresh that reads a bookmarked page's cover, and the thumbnail queue whose
// writer captures each page that reported a preview, encodes it off the main thread and hands
// it to the library session. The queue holds at most 32 origins, one per frame; a frame queued
// again is replaced in place. Every asynchronous step re-derives the frame's preview source
// afterwards and drops its result when the frame moved on. Main thread only.

#include "app/window/WindowServices.h"
#include "platform/Executor.h"

#include <QImage>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::window {

using ArtworkOrigin = bookmarks::SavedFrameArtwork::Origin;

class WindowArtworkQueue final : public WindowArtwork {
public:
    static constexpr std::size_t maximumQueued = 32;

    explicit WindowArtworkQueue(platform::Executor& main);
    ~WindowArtworkQueue() override;

    void bind(ArtworkWindow window) override;

    // The thumbnail queue.
    void queueThumbnail(const FrameTarget& target) override;
    void awaitThumbnailWriter(std::function<void()> completion) override;
    [[nodiscard]] const std::deque<ArtworkOrigin>& thumbnailQueue() const { return m_queue; }
    [[nodiscard]] bool writerRunning() const { return m_writerRunning; }

    // The dock's artwork.
    void refreshBookmarkArtwork(const library::BookmarkFixture& fixture) override;
    void firstPageCreated(const library::FrameIdentity& frame, std::uint64_t page) override;
    std::shared_ptr<bookmarks::SavedFrameArtwork> bookmarkArtwork(const library::FrameNavigationFixture& tab) override;

    // Lookups.
    [[nodiscard]] std::optional<ArtworkOrigin> previewSource(const library::FrameIdentity& frame) const;
    bool previewReady(const library::FrameIdentity& frame) override;
    [[nodiscard]] bool canUseStoredThumbnail(const ArtworkOrigin& origin, const FrameTarget& target) const;
    void cachedCover(const library::FrameIdentity& frame, const library::ArtifactIdentity& artifact,
        const std::optional<std::string>& address, const std::optional<commandbar::CommandBarVisit::Document>& document,
        std::function<bool()> cancelled, std::function<void(QImage)> done) override;

private:
    struct CoverRun;
    void writeNext();
    void capture(const ArtworkOrigin& origin, const FrameTarget& target);
    void store(const ArtworkOrigin& origin, std::optional<std::vector<std::uint8_t>> bytes);
    void finishWriter();
    [[nodiscard]] QImage bookmarkCover(const library::FrameIdentity& frame, const library::ArtifactIdentity& artifact,
        const std::optional<std::string>& address,
        const std::optional<commandbar::CommandBarVisit::Document>& document) const;
    void coverCandidate(const std::shared_ptr<CoverRun>& run, QImage rendered);
    void finishCover(const std::shared_ptr<CoverRun>& run, QImage candidate);
    // A frame's favicon image at the address, when its live page shows that address.
    [[nodiscard]] std::optional<QImage> liveFavicon(const library::FrameIdentity& frame,
        const std::string& address) const;

    platform::Executor& m_main;
    ArtworkWindow m_window;
    std::deque<ArtworkOrigin> m_queue;
    bool m_writerRunning = false;
    std::vector<std::function<void()>> m_writerWaiters;
    // Replies from the bridge, the pool and the session hold it weakly.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plenix::window
