#pragma once

// The artwork of the tabs a window archived last: each tab's favicon and a picture of its page
// taken as it leaves the board, so that the command bar can show archived frames with pictures.
// At most 24 are kept, oldest dropped first; a picture may land after its entry was kept.
// Main thread only.

#include "app/bookmarks/SavedFrameArtwork.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/session/SavedFaviconCache.h"
#include "app/window/WindowServices.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace plenix::window {

class ArchiveArtwork {
public:
    static constexpr std::size_t maximumKept = 24;

    // Both outlive the artwork; the cache may be none.
    ArchiveArtwork(WindowBridge& bridge, std::function<std::shared_ptr<library::SavedFaviconCache>()> favicons)
        : m_bridge(bridge)
        , m_favicons(std::move(favicons))
    {
    }

    // Keeps the artwork of a tab being archived: web pages whose live page still shows the
    // saved address, and media frames.
    void retain(const library::FrameRecord& record, const FrameTarget& target);
    // The oldest kept artwork of the frame at that artifact (any artifact when none is given).
    [[nodiscard]] std::shared_ptr<bookmarks::SavedFrameArtwork> artworkFor(const library::FrameIdentity& frame,
        const std::optional<library::ArtifactIdentity>& artifact) const;
    [[nodiscard]] std::size_t size() const { return m_kept.size(); }

private:
    struct Kept {
        library::PlenixIdentity plenix;
        library::ArtifactIdentity artifact;
        std::shared_ptr<bookmarks::SavedFrameArtwork> artwork;
    };

    WindowBridge& m_bridge;
    std::function<std::shared_ptr<library::SavedFaviconCache>()> m_favicons;
    std::deque<Kept> m_kept;
};

} // namespace plenix::window
