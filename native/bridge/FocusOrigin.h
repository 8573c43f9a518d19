#pragma once

#include "native/bridge/PlenixHostViewPort.h"

#include <cstdint>

namespace plenix::native {

// Focus mode's memory: the frame it was entered on, and the page or control that had the keyboard
// before it, for the way back.
class FocusOrigin {
public:
    // Focus mode is about to show a frame; `page` (0 for none) or `control` had the keyboard.
    void keepReturn(std::uint64_t page, PlenixFocusControl control)
    {
        m_returnPage = page;
        m_returnControl = control;
    }
    // The frame shown when focus mode was entered (or a related frame was travelled to).
    void entered(std::uint64_t plenix, std::uint64_t frame)
    {
        m_entryPlenix = plenix;
        m_entryFrame = frame;
    }
    // Focus mode ended: nothing to return to.
    void forget() { *this = FocusOrigin(); }

    // Whether the focused frame is another than the one focus mode was entered on.
    bool switchedFrom(std::uint64_t plenix, std::uint64_t frame) const
    {
        return frame != m_entryFrame || plenix != m_entryPlenix;
    }
    std::uint64_t entryPlenix() const { return m_entryPlenix; }
    std::uint64_t entryFrame() const { return m_entryFrame; }
    std::uint64_t returnPage() const { return m_returnPage; }
    const PlenixFocusControl& returnControl() const { return m_returnControl; }

private:
    std::uint64_t m_entryPlenix = 0;
    std::uint64_t m_entryFrame = 0;
    std::uint64_t m_returnPage = 0;
    PlenixFocusControl m_returnControl;
};

} // namespace plenix::native
