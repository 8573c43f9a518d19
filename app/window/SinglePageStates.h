#pragma once

// The page states of a window outside plenix mode: which frame is selected, and the state kept
// for each frame while another one is shown. The window shows the selected frame's state; the
// others wait here until they are selected again. Main thread only.

#include "app/window/PageState.h"
#include "native/bridge/BridgeRecords.h"

#include <optional>
#include <unordered_map>

namespace plenix::window {

class SinglePageStates {
public:
    struct Applied {
        BrowserState state;
        EventEffect effect = EventEffect::none;
    };

    const std::unordered_map<FrameTarget, BrowserState>& states() const { return m_states; }
    const FrameTarget& selected() const { return m_selected; }

    // Forgets the frame; true when it was the selected one, and then none is.
    bool remove(const FrameTarget& target);
    // Keeps `shown` for the frame selected until now, selects the event's frame and answers the
    // state to show for it: the one kept, or a fresh one at the event's address.
    BrowserState select(const native::BrowserEvent& event, const BrowserState& shown);
    // Applies a page event to its frame's state (`shown` for the selected frame); none when the
    // event changed nothing.
    std::optional<Applied> apply(const native::BrowserEvent& event, const BrowserState& shown, bool lifecycleDemo);

private:
    std::unordered_map<FrameTarget, BrowserState> m_states;
    FrameTarget m_selected;
};

} // namespace plenix::window
