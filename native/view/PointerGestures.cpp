/*
 * Holds the state of pointer gestures in progress as flags and optional points, which callers set
 * at a press and drop at release or cancel.
 */
#include "native/view/PointerGestures.h"

namespace plenix::view {

bool PointerGestures::takeIgnoredRelease(PointerButton button)
{
    if ((m_ignoredFocusButtons & buttonBit(button)) == 0)
        return false;
    // Dropping the mark here makes it answer for one release only.
    forgetIgnored(button);
    return true;
}

void PointerGestures::beginMediaPointer(std::uint64_t plenix)
{
    m_mediaPointer = true;
    m_mediaPointerPlenix = plenix;
    monitor(PointerButton::left);
}

void PointerGestures::releaseMediaPointer()
{
    // m_mediaPointerPlenix keeps its old value, so the flag alone marks the end.
    m_mediaPointer = false;
    forgetMonitored(PointerButton::left);
}

std::optional<QPointF> PointerGestures::headerPoint() const
{
    if (!m_tracksHeaderPointer)
        return std::nullopt;
    return m_headerWindowPoint;
}

void PointerGestures::trackHeader(QPointF windowPoint)
{
    m_tracksHeaderPointer = true;
    m_headerWindowPoint = windowPoint;
}

void PointerGestures::cancel()
{
    // Media, header and ignored-button state stays untouched here.
    m_plenixPointer = false;
    m_chromeGesture = false;
    m_consumedClick = false;
    m_bodyPress.reset();
}

} // namespace plenix::view
