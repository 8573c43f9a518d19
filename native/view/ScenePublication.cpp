/*
 * Paces scene publications through a single timer that calls the host back on its publication
 * queue, and remembers what was last submitted, summarized and anchored so that callers can tell
 * what changed. The wait comes from a positive test delay first, then from the travel window and
 * the last paced stamp.
 */
#include "native/view/ScenePublication.h"

#include <algorithm>

namespace plenix::view {
namespace {

constexpr std::chrono::nanoseconds publicationInterval {8'333'333};

} // namespace

std::chrono::nanoseconds ScenePublication::delay() const
{
    if (const std::chrono::nanoseconds test = m_host.publicationTestDelay(); test.count() > 0)
        return test;
    if (!m_host.publicationPacesPages())
        return publicationInterval;
    // While travelling, a last paced stamp at 100 ms and a call at 103 ms wait about 5.3 ms; a
    // call at 110 ms is already late and waits 0.
    const platform::Instant at = now();
    // While the camera travels, publications keep one interval after the last one, so the
    // page views keep pace with the drawn frames.
    if (at < m_travelUntil)
        return std::max(std::chrono::nanoseconds {0}, m_lastPaced + publicationInterval - at);
    return publicationInterval;
}

void ScenePublication::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // The callback holds only a weak token, and checks it before using `this`, which may be gone
    // by the time the queue runs it.
    std::weak_ptr<const int> alive = m_lifetime;
    m_timer = m_host.publicationTimers().after(delay(), m_host.publicationQueue(), [this, alive] {
        if (!alive.expired())
            m_host.publicationDue();
    });
}

platform::Instant ScenePublication::stamp()
{
    const platform::Instant at = now();
    if (m_host.publicationPacesPages())
        m_lastPaced = at;
    return at;
}

void ScenePublication::travelFor(platform::Duration duration)
{
    // Replaces the end of the window rather than extending it, so a shorter duration can end
    // travel sooner.
    m_travelUntil = now() + duration;
}

bool ScenePublication::travelling() const
{
    return now() < m_travelUntil;
}

PlenixSceneStatus ScenePublication::submitted(const PlenixSceneStatus& status)
{
    const PlenixSceneStatus old = m_status;
    m_status = status;
    return old;
}

bool ScenePublication::summarize(const PlenixSceneStatus& status, InputFocus focus)
{
    std::string summary = sceneSummary(status, focus, m_previews);
    if (summary == m_summary)
        return false;
    m_summary = std::move(summary);
    return true;
}

bool ScenePublication::anchorsPublished(std::uint64_t revision)
{
    const bool changed = m_anchorRevision != revision;
    m_anchorRevision = revision;
    return changed;
}

} // namespace plenix::view
