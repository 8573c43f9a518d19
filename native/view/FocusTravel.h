#pragma once

// Focus mode of one view: the focused frame and its header, and the travel between the frame's
// place on the board and the whole view: whether it runs, whether motion is reduced, the page viewport that waits for
// it to land, a page prepared for focus, the app's chrome steps for a return, and the held picture of the focused page.
// Each callback it keeps runs at most once.

#include "native/view/FocusViewport.h"

#include <cstdint>
#include <functional>

namespace plenix::view {

class FocusTravel {
public:
    // The focused frame, 0 outside focus mode, and the height of its header above the page.
    std::uint64_t frame() const { return m_frame; }
    double headerHeight() const { return m_headerHeight; }
    void setFrame(std::uint64_t frame) { m_frame = frame; }
    void setFrame(std::uint64_t frame, double headerHeight)
    {
        m_frame = frame;
        m_headerHeight = headerHeight;
    }
    // Read at each step, so that a changed setting counts at once; none: motion is not reduced.
    void setReducedMotionSource(std::function<bool()> reduced) { m_reducedMotion = std::move(reduced); }
    bool reducedMotion() const { return m_reducedMotion && m_reducedMotion(); }

    bool pending() const { return m_pending; }
    void setPending(bool pending) { m_pending = pending; }
    const FocusTravelState& state() const { return m_state; }

    // The page whose viewport change waits for the travel to land; 0 none.
    std::uint64_t pendingLayoutPage() const { return m_state.pendingLayoutPage; }
    void holdLayout(std::uint64_t page) { m_state.pendingLayoutPage = page; }
    std::uint64_t takeLayoutPage() { return std::exchange(m_state.pendingLayoutPage, 0); }

    // One page at a time is prepared at the focus size before its frame is focused.
    std::uint64_t preparingPage() const { return m_state.preparingPage; }
    void prepare(std::uint64_t page) { m_state.preparingPage = page; }
    void whenPrepared(std::function<void()> ready) { m_state.viewportReady = std::move(ready); }
    void endPreparation();
    // The prepared page painted at its focus size: what waited on it, once; none for another page.
    std::function<void()> takePrepared(std::uint64_t page);

    // The chrome's steps for a return from focus: the departure, then the landing.
    void observeReturn(std::function<void()> departure, std::function<void()> landing);
    void releaseDeparture();
    void finishReturn();

    // A held picture of the focused page while its view is replaced.
    std::uint64_t heldSurfacePage() const { return m_state.heldSurfacePage; }
    void holdSurface(std::uint64_t page, std::uint64_t generation, std::function<void(double delay)> release);
    // Ends the hold, its release told the delay; false when nothing was held.
    bool endSurfaceHold(double delay);

private:
    std::uint64_t m_frame = 0;
    double m_headerHeight = 0;
    std::function<bool()> m_reducedMotion;
    bool m_pending = false;
    FocusTravelState m_state;
};

} // namespace plenix::view
