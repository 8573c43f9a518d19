#pragma once

// One remote medium (image, video or PDF) a page offered and the session is fetching into the
// library, kept in the session's acquisitions under its token. Memory only.

#include "app/library/records/FrameContent.h"
#include "app/library/records/HistoryEntry.h"
#include "app/library/records/Identity.h"
#include "app/library/records/RemoteResource.h"
#include "app/library/records/ViewerRestoration.h"
#include "app/library/session/SessionCollaborators.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plenix::library {

// The running fetch of an acquisition. Dropping the handle cancels nothing: cancelling it
// is the session's cancel step.
class AcquisitionTask {
public:
    virtual ~AcquisitionTask() = default;
    virtual void cancel() = 0;
    // Runs `then` on the main thread once the task has ended (at once when it has).
    virtual void whenFinished(std::function<void()> then) { then(); }
};

class RemoteAcquisition {
public:
    // With `reloading` the medium replaces that entry's content and keeps its viewer state;
    // without it the medium becomes a new entry. Either way it is a new document.
    RemoteAcquisition(std::string token, FrameTarget target, Identity<FrameTag> frame, std::uint64_t page,
        std::int64_t bytes, MediaKind kind, RemoteResource source, const std::optional<HistoryEntry>& reloading,
        std::uint64_t interaction);
    RemoteAcquisition(const RemoteAcquisition&) = delete;
    RemoteAcquisition& operator=(const RemoteAcquisition&) = delete;

    std::string token; // sent back with every media command about the resource
    FrameTarget target;
    Identity<FrameTag> frame;
    std::uint64_t page = 0; // the page that offered it
    std::int64_t bytes = 0; // as the offer declared
    MediaKind kind = MediaKind::image;
    RemoteResource source;
    Identity<HistoryTag> entry; // the history entry the medium occupies
    ViewerRestoration restoration;
    bool replaces = false;
    std::uint64_t interaction = 0; // the session's interaction revision when the offer came
    Identity<ArtifactTag> artifact;
    std::optional<RemoteTicket> ticket;
    std::shared_ptr<AcquisitionTask> task;
    bool canceled = false;
    bool nativeFinished = false;
    bool cleaning = false;   // the clean-up runs once
    bool committing = false; // a cancel now finishes the clean-up at once
    std::optional<Identity<AssetTag>> durabilityLease;
};

// The acquisitions of a session by token; a token may stand for none while it is held.
class RemoteAcquisitions {
public:
    // Replaces whatever the token held.
    void admit(const std::string& token, std::shared_ptr<RemoteAcquisition> acquisition);
    // Forgets the token only while it still holds this acquisition.
    void forget(const std::shared_ptr<RemoteAcquisition>& acquisition);
    void clear() { m_byToken.clear(); }
    // None when the token is unknown or stands for none.
    [[nodiscard]] std::shared_ptr<RemoteAcquisition> find(const std::string& token) const;
    [[nodiscard]] std::size_t count() const { return m_byToken.size(); }
    [[nodiscard]] bool empty() const { return m_byToken.empty(); }
    // Whether a download is filling the frame.
    [[nodiscard]] bool fills(const FrameTarget& target) const;
    // Whether a download is filling a frame of the plenix (by the view's number).
    [[nodiscard]] bool fillsPlenix(std::uint64_t plenix) const;
    // The cancelled ones the page is done with and no clean-up has taken yet.
    [[nodiscard]] std::vector<std::shared_ptr<RemoteAcquisition>> ended() const;

private:
    std::unordered_map<std::string, std::shared_ptr<RemoteAcquisition>> m_byToken;
};

} // namespace plenix::library
