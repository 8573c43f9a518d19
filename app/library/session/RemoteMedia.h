#pragma once

// Remote media a frame's page offers the session (a PDF, an image or a video it loaded): the
// admission of the offer, the staging file the store reserves for the page to write, the asset
// made of the finished file with a viewer opened on it and the history entry prepared for it,
// the viewer's installation once the page committed that entry, and the clean-up of an
// acquisition that ends any other way. The messages come from the page's navigation messages;
// the answers go back as media commands. Main thread only; the store's work runs on its actor.

#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RemoteAcquisition.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/Executor.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plenix::library {

struct RemoteMediaHost {
    platform::Executor* main = nullptr; // the session's main queue; outlives the acquisitions
    std::function<std::shared_ptr<MediaRuntime>(const FrameTarget&, const FrameRecord&, const MediaSource&)> makeViewer;
    // Adopts a prepared viewer as the frame's media.
    std::function<void(std::shared_ptr<MediaRuntime>, const FrameTarget&, bool focus)> install;
};

class RemoteMedia final : public std::enable_shared_from_this<RemoteMedia> {
public:
    static constexpr std::string_view capacityText = "Resource capacity is busy. Unload a viewer and retry.";
    static constexpr std::string_view canceledText = "Resource acquisition was canceled.";
    static constexpr std::size_t registeredLimit = 2;
    static constexpr std::size_t ownerLimit = 3;
    static constexpr std::int64_t cleanedAssets = 16;

    static std::shared_ptr<RemoteMedia> make(const std::shared_ptr<PlenixLibrarySession>& session,
        RemoteMediaHost host);

    // One of the page's acquisition messages: "candidate", "progress", "acquired", "failed",
    // "canceled", with the message's JSON text.
    void message(const std::string& kind, const std::string& text, const FrameTarget& target);
    // The history the page reported selected `entry`: installs the viewer prepared for the
    // frame's committing acquisition; false when there is none for that entry.
    bool complete(const FrameTarget& target, const HistoryEntry& entry);
    // Marks the acquisition cancelled and stops its task; one already committing is cleaned up
    // at once. With `onlyCommitting` any other is left alone. True when one was cancelled.
    bool cancel(const std::string& token, bool onlyCommitting);
    // The maintenance pass: cleans up every cancelled acquisition the page is done with.
    void maintain();
    // Ends an acquisition that will not be committed, once the page is done with it and only
    // once at a time: its task awaited, its viewer closed, its leases released, its staged file
    // withdrawn (a refusal shows in the session's clean-up error and leaves it registered), and
    // it is forgotten in the session and the frame's navigation.
    void finishAcquisitionCleanup(const std::shared_ptr<RemoteAcquisition>& acquisition);

    // Viewers opened for an acquisition and not yet installed, by token.
    struct Prepared {
        std::shared_ptr<MediaRuntime> viewer;
        MediaSource source;
    };
    const std::unordered_map<std::string, Prepared>& preparedMedia() const { return m_prepared; }

private:
    class Task;
    RemoteMedia(const std::shared_ptr<PlenixLibrarySession>& session, RemoteMediaHost host);
    void candidate(const std::string& text, const FrameTarget& target);
    void begin(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task);
    void acquired(const std::string& text);
    void finish(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task);
    void openViewer(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task,
        const MediaSource& source);
    void commit(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task,
        const MediaSource& source);
    void failFinish(const std::shared_ptr<RemoteAcquisition>& acquisition, const std::shared_ptr<Task>& task,
        std::optional<Identity<AssetTag>> ownLease, const std::string& description);
    void cleanUp(const std::shared_ptr<RemoteAcquisition>& acquisition);
    void forget(const std::shared_ptr<RemoteAcquisition>& acquisition);
    // The record for the target still belongs to the acquisition's frame.
    bool holdsFrame(const RemoteAcquisition& acquisition) const;
    void send(const RemoteAcquisition& acquisition, const std::string& command, const std::string& value) const;

    std::weak_ptr<PlenixLibrarySession> m_session;
    RemoteMediaHost m_host;
    std::unordered_map<std::string, Prepared> m_prepared;
};

} // namespace plenix::library
