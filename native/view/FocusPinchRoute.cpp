/*
 * Decides, step by step, whether a magnify sequence drives the focused page's own pinch or is left
 * to the caller. The first step picks an owner that later steps follow until the sequence ends or
 * is cancelled. A non-zero page id has a pinch in the map.
 */
#include "native/view/FocusPinchRoute.h"

namespace plenix::view {

bool FocusPinchRoute::permits() const
{
    return m_host.inFocusMode() && m_returnAction && m_host.focusPinchFree();
}

void FocusPinchRoute::cancel()
{
    // The rest of a cancelled sequence is still taken, so its later steps don't fall through to
    // the caller mid-gesture.
    if (m_owner == pageOwner)
        m_owner = swallowed;
    if (m_page == 0)
        return;
    if (const auto found = m_pinches.find(m_page); found != m_pinches.end())
        found->second->cancel();
    m_page = 0;
}

void FocusPinchRoute::setReturnAction(std::function<void()> action)
{
    if (!action)
        cancel();
    m_returnAction = std::move(action);
}

bool FocusPinchRoute::begin(const MagnifyRecord& pinch)
{
    cancel();
    m_owner = noOwner;
    if (!m_host.inFocusMode())
        return false;
    m_owner = focusOwner;
    if (!permits())
        return false;
    const std::optional<FocusPinchHost::Start> start = m_host.focusPinchStart(pinch);
    if (!start)
        return false;
    const std::uint64_t current = start->page;
    // Pinches of pages that left the table go, so the map holds live pages only.
    std::erase_if(m_pinches, [this](const auto& entry) { return !m_host.focusPinchPageListed(entry.first); });
    auto& made = m_pinches[current];
    // A pinch is reused until its page is remade. If the maker gives none, the empty entry stays
    // and the next pinch tries again.
    if ((!made || !made->pageExists()) && m_maker)
        made = m_maker(current);
    if (!made)
        return false;
    m_page = current;
    m_owner = pageOwner;
    // The completion may outlive this route, so the token is checked before any member is touched.
    std::weak_ptr<const int> alive = m_lifetime;
    made->beginEmbedded(current, start->point, [this, alive, current] {
        if (!alive.expired() && m_page == current && permits())
            m_returnAction();
    });
    return true;
}

bool FocusPinchRoute::route(const MagnifyRecord& pinch)
{
    if (pinch.phase == phaseBegan && !begin(pinch))
        return false;
    if (m_owner == pageOwner) {
        // If the current page changes mid-pinch, the step cancels the pinch but still counts as
        // taken.
        if (pinch.phase != phaseCancelled && m_page == m_host.focusPinchCurrentPage() && permits()) {
            if (pinch.phase == phaseBegan || pinch.phase == phaseChanged || pinch.phase == phaseEnded)
                m_pinches[m_page]->update(pinch.magnification, pinch.phase == phaseEnded);
            if (pinch.phase == phaseEnded)
                m_owner = swallowed;
            return true;
        }
        cancel();
        return true;
    }
    if (m_owner == swallowed)
        return pinch.phase != phaseNone;
    return false;
}

} // namespace plenix::view
