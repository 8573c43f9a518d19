#pragma once

// The frames in view kept supplied with content under fixed budgets: the plenix view's demand
// report is recorded, frames that left view are cancelled, and short servicing passes walk the
// demanded frames round-robin, asking the bridge to prepare their web pages, starting media
// viewers, and having media previews rendered and published so that a preview can stand in for
// a viewer. Main thread only.

#include "app/library/records/FrameRecord.h"
#include "app/library/session/SessionCollaborators.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plenix::library {

// The session's media viewers as the servicing sees them; unset members mean no media.
struct VisibleMediaHost {
    std::function<std::shared_ptr<MediaRuntime>(const FrameTarget&)> viewer;
    std::function<std::optional<FrameTarget>()> activeMedia;
    // The frames with viewers, oldest installation first.
    std::function<std::vector<FrameTarget>()> order;
    // Starts the frame's viewer without focus, as an automatic start.
    std::function<void(const FrameTarget&)> activate;
    // Unloads the frame's viewer, not as the user's doing.
    std::function<void(const FrameTarget&)> unload;
    std::function<std::size_t()> ownerCount;
    // An image drop runs into the frame.
    std::function<bool(const FrameTarget&)> dropRunning;
    // The frame must not start automatically while its record keeps this artifact.
    std::function<bool(const FrameTarget&, const Identity<ArtifactTag>&)> suppressed;
    // Keeps and saves a record this servicing changed.
    std::function<void(const FrameTarget&, const FrameRecord&)> store;
    // Seeds the image-tab thumbnails with a published picture of the asset.
    std::function<void(const Identity<AssetTag>&, const MediaPreview&)> adoptPreview;
};

struct VisibleContentHost {
    // Borrowed; they outlive the servicing.
    LibrarySessionBridge* bridge = nullptr;
    const platform::Clock* clock = nullptr;
    platform::Executor* mainQueue = nullptr;
    // For the preview publication's retries.
    platform::TimerService* timers = nullptr;
    // Whether a pass may run: the session is ready, not loading, deletes no plenix and has a
    // plenix selected.
    std::function<bool()> serviceable;
    // The handle of the selected plenix; 0 for none.
    std::function<std::uint64_t()> selectedPlenix;
    std::function<std::optional<FrameRecord>(const FrameTarget&)> record;
    // The tab thumbnails: a report raises their demand, and each pass lets their reader run
    // for the selected plenix.
    std::function<void()> raiseThumbnailDemand;
    std::function<void()> serviceThumbnails;
    VisibleMediaHost media;
};

class VisibleContent : public std::enable_shared_from_this<VisibleContent> {
public:
    // A pass examines at most this many frames, and starts nothing while
    // `maximumPreparations` are in flight.
    static constexpr std::size_t examinedPerPass = 64;
    static constexpr std::size_t maximumPreparations = 2;
    // Beyond this many media owners an automatic start first evicts an idle viewer.
    static constexpr std::size_t maximumMediaOwners = 4;
    // New preparations wait until the demand has held this long.
    static constexpr platform::Duration settleDelay = std::chrono::milliseconds(100);
    // A refused preview is offered again after this long.
    static constexpr platform::Duration publishRetry = std::chrono::milliseconds(100);

    static std::shared_ptr<VisibleContent> make(VisibleContentHost host);
    ~VisibleContent();

    // The view's demand, in its order; one deferred pass follows any number of reports.
    void report(std::uint64_t plenix, const std::vector<std::uint64_t>& frames);
    // One servicing pass.
    void service();
    // The session finishes its content: demand and preview tasks end.
    void finish();
    // The frame went: its preview bookkeeping goes with it.
    void forget(const FrameTarget& target);
    // The viewer's state moved away from the one its preview was rendered with.
    void markPreviewDirty(const FrameTarget& target) { m_dirtyPreviews.insert(target); }
    // The frame's viewer retires: its preview work ends. True when that counted as a preparation.
    bool retirePreview(const FrameTarget& target);
    // Where the viewer was when its published preview was rendered.
    std::optional<ViewerRestoration> previewRestoration(const FrameTarget& target) const;
    // The failure text shown on a media frame; a frame with one is not started again by a pass.
    void setMediaError(const FrameTarget& target, std::string text)
    {
        m_mediaErrors.insert_or_assign(target, std::move(text));
    }
    void clearMediaError(const FrameTarget& target) { m_mediaErrors.erase(target); }

    const std::vector<FrameTarget>& visibleTargets() const { return m_targets; }
    std::size_t visibleCursor() const { return m_cursor; }
    platform::Instant demandChanged() const { return m_demandChanged; }
    const std::set<FrameTarget>& preparation() const { return m_preparation; }
    std::size_t preparationsInFlight() const;
    std::size_t peakPreparations() const { return m_peakPreparations; }
    std::size_t peakMediaOwnership() const { return m_peakMediaOwnership; }
    // Viewer retirements under way that count as preparations.
    std::size_t retiringPreparations = 0;
    const std::set<FrameTarget>& cachedMedia() const { return m_cachedMedia; }
    // The renderer shows a picture for the frame that someone else handed it (a landed drop).
    void markCached(const FrameTarget& target) { m_cachedMedia.insert(target); }
    const std::set<FrameTarget>& dirtyPreviews() const { return m_dirtyPreviews; }
    const std::map<FrameTarget, std::string>& mediaErrors() const { return m_mediaErrors; }
    std::size_t previewTasks() const { return m_previewTasks.size(); }

private:
    struct PreviewTask {
        std::uint64_t id = 0;
        bool cancelled = false;
        platform::Timer retry;
    };

    explicit VisibleContent(VisibleContentHost host);
    std::shared_ptr<MediaRuntime> viewer(const FrameTarget& target) const;
    bool hasPreview(const FrameTarget& target) const;
    void unload(const FrameTarget& target);
    void checkPreparations();
    void walk();
    void walkMedia(const FrameTarget& target, const FrameRecord& record);
    void evictIdleViewer();
    void preparePreview(const FrameTarget& target, const std::shared_ptr<MediaRuntime>& viewer);
    void publish(const FrameTarget& target, std::uint64_t id, const std::weak_ptr<MediaRuntime>& viewer,
        const ViewerRestoration& restoration, std::shared_ptr<const MediaPreview> preview);
    bool taskCurrent(const FrameTarget& target, std::uint64_t id) const;
    void endTask(const FrameTarget& target, std::uint64_t id);

    VisibleContentHost m_host;
    std::vector<FrameTarget> m_targets;
    std::set<FrameTarget> m_visible;
    std::size_t m_cursor = 0;
    platform::Instant m_demandChanged {};
    bool m_servicing = false;
    std::set<FrameTarget> m_preparation;
    std::set<FrameTarget> m_retiringWebPreparations;
    std::size_t m_peakPreparations = 0;
    std::size_t m_peakMediaOwnership = 0;

    std::set<FrameTarget> m_cachedMedia;
    std::map<FrameTarget, std::string> m_mediaErrors;
    std::map<FrameTarget, PreviewTask> m_previewTasks;
    std::uint64_t m_lastTask = 0;
    std::set<FrameTarget> m_previewSubmitted;
    std::map<FrameTarget, ViewerRestoration> m_previewRestorations;
    std::set<FrameTarget> m_dirtyPreviews;
};

} // namespace plenix::library
