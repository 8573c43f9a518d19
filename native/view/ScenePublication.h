#pragma once

// When the view's scene goes out to the renderer: publications coalesced into one per delay,
// paced after the last one while the camera travels over live pages, and what the last one
// answered (its status, the summary told to the host with the previews' state it tells, the
// revision the headers were sent for).

#include "native/view/SceneStatusText.h"

#include "platform/Executor.h"
#include "platform/Timers.h"
#include "renderer/capi/plenix.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace plenix::view {

// What the publication asks of its view.
class ScenePublicationHost {
public:
    virtual ~ScenePublicationHost() = default;
    virtual platform::TimerService& publicationTimers() const = 0;
    virtual platform::Executor& publicationQueue() const = 0;
    // A test run's fixed delay; 0 none.
    virtual std::chrono::nanoseconds publicationTestDelay() const = 0;
    // Live pages are laid over the board and must keep pace with its frames.
    virtual bool publicationPacesPages() const = 0;
    // The delay came round: the view publishes its scene.
    virtual void publicationDue() = 0;
};

class ScenePublication {
public:
    explicit ScenePublication(ScenePublicationHost& host)
        : m_host(host)
    {
    }

    ScenePublication(const ScenePublication&) = delete;
    ScenePublication& operator=(const ScenePublication&) = delete;

    // Asks the host to publish after the delay, unless a publication is scheduled already.
    void schedule();
    bool scheduled() const { return m_scheduled; }
    std::chrono::nanoseconds delay() const;
    // The view closes: nothing more comes due.
    void cancel() { m_timer.cancel(); }

    // A publication starts: the next request schedules afresh.
    void publishing() { m_scheduled = false; }
    // The publication's time on the host's clock, kept as the pace's start over live pages.
    platform::Instant stamp();

    // The camera travels for `duration` from now (a tab fit steps, a reveal moves): publications
    // keep pace and the pointer does not hover meanwhile.
    void travelFor(platform::Duration duration);
    bool travelling() const;

    // What the renderer answered the last submission; the one before comes back.
    PlenixSceneStatus submitted(const PlenixSceneStatus& status);
    const PlenixSceneStatus& status() const { return m_status; }

    // The previews' state, which the summary tells.
    void setPreviews(PreviewState previews) { m_previews = previews; }
    PreviewState previews() const { return m_previews; }
    // The summary of `status` with keys going to `focus`; true when it differs from the one
    // told last, which it then becomes.
    bool summarize(const PlenixSceneStatus& status, InputFocus focus);
    const std::string& summary() const { return m_summary; }

    // The headers were sent for `revision`; true when that is a new one.
    bool anchorsPublished(std::uint64_t revision);
    bool anchorsAt(std::uint64_t revision) const { return m_anchorRevision == revision; }
    // The headers go out with the next publication whatever its revision.
    void resetAnchors() { m_anchorRevision = 0; }

private:
    platform::Instant now() const { return m_host.publicationTimers().clock().now(); }

    ScenePublicationHost& m_host;
    bool m_scheduled = false;
    platform::Timer m_timer;
    platform::Instant m_lastPaced {};
    platform::Instant m_travelUntil {};
    PlenixSceneStatus m_status {};
    PreviewState m_previews = PreviewState::none;
    std::string m_summary;
    std::uint64_t m_anchorRevision = 0;
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

} // namespace plenix::view
