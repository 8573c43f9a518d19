/*
 * Moves page states between the window and the per-frame map. The window owns the selected frame's
 * current state and passes it in as `shown`; the map's copy of that frame may be older. select
 * stores `shown` before switching, and apply works on a copy that it stores only when the event
 * had an effect.
 */
#include "app/window/SinglePageStates.h"

namespace plenix::window {

namespace {

FrameTarget targetOf(const native::BrowserEvent& event)
{
    return {event.plenixID, event.frameID};
}

BrowserState freshState(const native::BrowserEvent& event)
{
    PagePlacement placement;
    placement.plenix = PlenixHandle {event.plenixID};
    placement.frame = FrameHandle {event.frameID};
    placement.page = PageInstanceID {event.pageID};
    return BrowserState(placement);
}

} // namespace

bool SinglePageStates::remove(const FrameTarget& target)
{
    m_states.erase(target);
    if (target != m_selected)
        return false;
    m_selected = {};
    return true;
}

BrowserState SinglePageStates::select(const native::BrowserEvent& event, const BrowserState& shown)
{
    const FrameTarget target = targetOf(event);
    // Stored before the lookup, so selecting the frame that is already selected answers `shown`
    // and not an older copy.
    m_states[m_selected] = shown;
    m_selected = target;
    if (auto found = m_states.find(target); found != m_states.end())
        return found->second;
    BrowserState next = freshState(event);
    next.address = event.value;
    return next;
}

std::optional<SinglePageStates::Applied> SinglePageStates::apply(const native::BrowserEvent& event,
    const BrowserState& shown, bool lifecycleDemo)
{
    const FrameTarget target = targetOf(event);
    BrowserState copy;
    // The map may lag behind the window for the selected frame, so `shown` wins here.
    if (target == m_selected) {
        copy = shown;
    } else if (auto found = m_states.find(target); found != m_states.end()) {
        copy = found->second;
    } else {
        copy = freshState(event);
    }
    const EventEffect effect = applyBrowserEvent(copy, event, lifecycleDemo);
    if (effect == EventEffect::none)
        return std::nullopt;
    m_states[target] = copy;
    return Applied {std::move(copy), effect};
}

} // namespace plenix::window
