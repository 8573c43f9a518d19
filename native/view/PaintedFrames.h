#pragma once

// The board frame painted last, held until the widget's swap shows it, and what the last frame
// shown displayed: its scene, which hit tests and pickups read, and the scale its contents were
// drawn at.

#include "renderer/capi/plenix.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace plenix::view {

struct PaintedFrame {
    // The presentation layer's submission and the output generation it was drawn for.
    std::uint64_t sequence = 0;
    std::uint64_t generation = 0;
    // Only a view with embedded pages has these from the renderer.
    std::shared_ptr<PlenixDisplayedScene> displayed;
    double scale = 0;
};

class PaintedFrames {
public:
    // A new paint replaces a frame no swap showed.
    void painted(PaintedFrame frame) { m_painted = std::move(frame); }
    void drop() { m_painted.reset(); }
    // The frame a swap shows, once.
    std::optional<PaintedFrame> take()
    {
        std::optional<PaintedFrame> frame = std::move(m_painted);
        m_painted.reset();
        return frame;
    }
    // The frame is on screen: what it displayed becomes the view's; a frame without a scene or
    // a scale keeps the last ones.
    void shown(const PaintedFrame& frame)
    {
        if (frame.displayed)
            m_displayed = frame.displayed;
        if (frame.scale > 0)
            m_contentsScale = frame.scale;
    }

    const std::shared_ptr<PlenixDisplayedScene>& displayed() const { return m_displayed; }
    double contentsScale() const { return m_contentsScale; }

private:
    std::optional<PaintedFrame> m_painted;
    std::shared_ptr<PlenixDisplayedScene> m_displayed;
    double m_contentsScale = 1;
};

} // namespace plenix::view
