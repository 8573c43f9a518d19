#pragma once

// The media frames of a window's session: which frames have a live viewer within the budget of
// four media owners, loading a viewer from a leased asset file or a private window's picture,
// the window's media focus, saving every position a viewer reports into the frame's record and
// current history entry, and retiring viewers (closed at once, finished in the background, their
// lease returned). Also the empty bookkeeping of file imports. Main thread only.

#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RemoteMedia.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/library/session/VisibleContent.h"
#include "platform/Executor.h"
#include "platform/Cancellation.h"
#include "platform/SerialQueue.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plenix::library {

// Progress shown on a frame whose import runs.
struct ImportProgress {
    double progress = 0;
    std::string message;
    friend bool operator==(const ImportProgress&, const ImportProgress&) = default;
};

struct SessionMediaHost {
    platform::Executor* main = nullptr; // the session's main queue; outlives the media
    // Makes the viewer of a media frame.
    std::function<std::shared_ptr<MediaRuntime>(const FrameTarget&, const FrameRecord&, const MediaSource&)> makeViewer;
};

class SessionMedia final : public SessionFrameWork, public std::enable_shared_from_this<SessionMedia> {
public:
    static constexpr std::string_view privateImageUnavailableText = "This private image is unavailable.";
    // Activation creates a viewer only while at most this many media owners exist.
    static constexpr std::size_t creatingOwnerLimit = 3;
    static constexpr std::int64_t cleanedAssets = 16;
    static constexpr int privateImageDimension = 2048;

    static std::shared_ptr<SessionMedia> make(const std::shared_ptr<PlenixLibrarySession>& session,
        SessionMediaHost host);
    ~SessionMedia() override;

    // The preview bookkeeping of visible content, which keeps the frames' failure texts too.
    void setPreviews(std::weak_ptr<VisibleContent> previews) { m_previews = std::move(previews); }

    // Starts the frame's viewer when it has none and the budget allows; with focus (when the
    // window presents media) the frame also takes the media focus.
    void activateMedia(const FrameTarget& target, bool focus) override;
    // Adopts a viewer that navigation opened itself, without the budget.
    void installMedia(std::shared_ptr<MediaRuntime> viewer, const FrameTarget& target, bool focus);
    void unloadMedia(const FrameTarget& target) override;
    // Queues the record's restoration under its record key.
    void saveRestoration(const FrameRecord& record, const FrameTarget& target);

    // The frames with viewers, oldest first.
    const std::vector<FrameTarget>& order() const { return m_order; }
    std::optional<std::string> mediaError(const FrameTarget& target) const;
    std::int64_t automaticMediaStarts() const { return m_automaticStarts; }
    std::int64_t retiringPreparations() const { return m_retiringPreparations; }
    bool suppressed(const FrameTarget& target, const Identity<ArtifactTag>& artifact) const;
    Observable<std::unordered_map<FrameTarget, Identity<ArtifactTag>>> suppressedMedia;
    // A private window's pictures by asset.
    std::unordered_map<Identity<AssetTag>, QByteArray> privateImages;

    // Imports: nothing starts one, so these stay empty; cancelling finds nothing to stop.
    Observable<std::map<FrameTarget, ImportProgress>> imports;
    void cancelImport(const FrameTarget& target);

    // What the session core asks of the window's media.
    void stop(const FrameTarget& target) override;
    bool running(std::uint64_t plenix) override;
    void forget(const FrameTarget& target) override;
    void reloadMedia(const FrameTarget& target) override;
    void acquisitionMessage(const std::string& kind, const std::string& message, const FrameTarget& target) override;
    bool completeAcquisition(const FrameTarget& target, const HistoryEntry& entry) override;
    bool cancelAcquisition(const std::string& token, bool onlyCommitting) override;
    // The remote media the frames' pages offer.
    const std::shared_ptr<RemoteMedia>& remote() const { return m_remote; }

private:
    SessionMedia(const std::shared_ptr<PlenixLibrarySession>& session, SessionMediaHost host);
    void listen(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target);
    void admit(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target, const MediaSource& source);
    void load(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target, const MediaSource& source);
    bool current(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target) const;
    void loadFailed(const std::shared_ptr<MediaRuntime>& viewer, const FrameTarget& target, std::string message);
    void restorationChanged(const FrameTarget& target, const Identity<ArtifactTag>& artifact,
        const ViewerRestoration& restoration);
    void focusMoved();
    bool evictable(const FrameTarget& target) const;
    void setMediaError(const FrameTarget& target, std::string text);
    void clearMediaError(const FrameTarget& target);
    std::shared_ptr<MediaRuntime> viewer(const FrameTarget& target) const;

    std::weak_ptr<PlenixLibrarySession> m_session;
    PlenixLibrarySession* m_owner;
    SessionMediaHost m_host;
    std::weak_ptr<VisibleContent> m_previews;
    std::vector<FrameTarget> m_order;
    std::unordered_map<FrameTarget, Identity<AssetTag>> m_assets;
    // The failure texts when no visible content keeps them.
    std::map<FrameTarget, std::string> m_errors;
    std::optional<FrameTarget> m_focused;
    ObservationToken m_focusObservation;
    std::int64_t m_automaticStarts = 0;
    std::int64_t m_retiringPreparations = 0;
    std::unordered_map<FrameTarget, platform::CancellationSource> m_importTasks;
    std::unordered_map<FrameTarget, platform::CancellationSource> m_importCopies;
    std::unique_ptr<platform::SerialQueue> m_pictures;
    std::shared_ptr<RemoteMedia> m_remote;
};

} // namespace plenix::library
