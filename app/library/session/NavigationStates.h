#pragma once

// The navigation state of each frame of a session's loaded scenes, by frame. Each state is
// shared with the frame's presentation in the window, so it lives on while either holds it.
// Main thread only.

#include "app/library/navigation/FrameNavigationState.h"
#include "app/library/session/SessionCollaborators.h"

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace plenix::library {

class NavigationStates {
public:
    // The frame's state, made with an empty history when it has none.
    [[nodiscard]] std::shared_ptr<FrameNavigationState> of(const FrameTarget& target)
    {
        auto& state = m_states[target];
        if (!state)
            state = std::make_shared<FrameNavigationState>();
        return state;
    }
    // None when the frame has no state.
    [[nodiscard]] std::shared_ptr<FrameNavigationState> find(const FrameTarget& target) const
    {
        const auto found = m_states.find(target);
        return found == m_states.end() ? nullptr : found->second;
    }
    [[nodiscard]] bool holds(const FrameTarget& target) const { return m_states.contains(target); }
    [[nodiscard]] bool empty() const { return m_states.empty(); }
    [[nodiscard]] std::size_t count() const { return m_states.size(); }
    // The state a scene's reading made for the frame, in place of any it had.
    void replace(const FrameTarget& target, std::shared_ptr<FrameNavigationState> state)
    {
        m_states.insert_or_assign(target, std::move(state));
    }
    void forget(const FrameTarget& target) { m_states.erase(target); }

private:
    std::unordered_map<FrameTarget, std::shared_ptr<FrameNavigationState>> m_states;
};

} // namespace plenix::library
