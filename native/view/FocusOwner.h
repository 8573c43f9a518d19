#pragma once

// Who takes the view's keys: the board, a media frame in use on it, or the current page; whether
// the focus of related frames is engaged; and whether the view is handing focus to one of its
// page views, which is not the view losing its page.

#include "native/view/SceneStatusText.h"

#include <cstdint>
#include <utility>

namespace plenix::view {

class FocusOwner {
public:
    bool plenix() const { return m_plenix; }
    void setPlenix(bool focused) { m_plenix = focused; }
    // The media frame worked in, 0 none.
    std::uint64_t mediaFrame() const { return m_mediaFrame; }
    void setMediaFrame(std::uint64_t frame) { m_mediaFrame = frame; }
    // What the status tells: a media frame in use comes first, then the board, else the page.
    InputFocus input() const
    {
        return m_mediaFrame != 0 ? InputFocus::content : m_plenix ? InputFocus::plenix : InputFocus::page;
    }
    // Plain keys go to the board itself: it has the focus and no media frame is in use.
    bool boardKeys() const { return m_plenix && m_mediaFrame == 0; }

    bool related() const { return m_related; }
    void setRelated(bool engaged) { m_related = engaged; }

    bool transferring() const { return m_transferring; }
    // Answers the previous state, for a caller that restores it.
    bool setTransferring(bool transferring) { return std::exchange(m_transferring, transferring); }

private:
    bool m_plenix = false;
    std::uint64_t m_mediaFrame = 0;
    bool m_related = false;
    bool m_transferring = false;
};

} // namespace plenix::view
