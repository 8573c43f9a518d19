/*
 * Derives the two observed flags, back and forward, from the history's position map.
 */
#include "app/library/navigation/FrameNavigationState.h"

namespace plenix::library {

void FrameNavigationState::refresh()
{
    bool back = false;
    bool forward = false;
    if (history.current) {
        if (const auto position = history.positions.find(*history.current); position != history.positions.end()) {
            back = position->second > 0;
            // The sign test guards the cast; at position 2 of 3 entries, 3 < 3 leaves forward
            // false.
            forward = position->second >= 0 && static_cast<std::uint64_t>(position->second) + 1 < history.order.size();
        }
    }
    canBack.set(back);
    canForward.set(forward);
}

} // namespace plenix::library
