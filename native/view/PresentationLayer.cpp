/*
 * Judges whether a submitted frame may still be shown and records the last one that was.
 */
#include "native/view/PresentationLayer.h"

namespace plenix::view {

Presented PresentationLayer::present(std::uint64_t sequence, std::uint64_t generation, bool hostHasWindow,
    const std::function<bool()>& display)
{
    if (!hostHasWindow)
        return Presented::noWindow;
    if (generation != m_requestedGeneration)
        return Presented::staleGeneration;
    // After frame 7 was shown, 7 and 6 are out of order and 8 passes.
    if (m_displayedSequence >= sequence)
        return Presented::outOfOrder;
    if (display && !display())
        return Presented::refused;
    m_presentedGeneration = generation;
    m_displayedSequence = sequence;
    return Presented::yes;
}

} // namespace plenix::view
