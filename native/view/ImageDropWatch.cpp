/*
 * Follows one drop at a time, keyed by frame and plenix: ask() starts the watch, and presented()
 * first arms it at a scene revision, then settles it. A stored revision of 0 means not armed yet.
 */
#include "native/view/ImageDropWatch.h"

namespace plenix::view {

bool ImageDropWatch::ask(std::uint64_t frame, std::uint64_t plenix, double now)
{
    if (frame == m_frame && plenix == m_plenix)
        return m_shown;
    m_frame = frame;
    m_plenix = plenix;
    m_shown = false;
    m_revision = 0;
    m_expires = now + watchFor;
    return false;
}

void ImageDropWatch::presented(double now, std::uint64_t shownPlenix,
    const std::function<bool(std::uint64_t frame)>& hasPreview, std::uint64_t sceneRevision,
    std::uint64_t displayedPlenix, std::uint64_t displayedRevision)
{
    if (m_expires && now >= *m_expires) {
        m_expires.reset();
        m_revision = 0;
    }
    if (!m_expires)
        return;
    // Armed at the scene revision that first holds the image's preview.
    if (m_revision == 0 && shownPlenix == m_plenix && hasPreview && hasPreview(m_frame))
        m_revision = sceneRevision;
    // Arming and settling may fall in one call: armed at revision 7, a displayed 7 settles it, a
    // displayed 6 waits on.
    if (m_revision != 0 && shownPlenix == m_plenix && displayedPlenix == m_plenix && displayedRevision >= m_revision) {
        m_shown = true;
        m_expires.reset();
        m_revision = 0;
    }
}

} // namespace plenix::view
