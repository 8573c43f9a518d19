#pragma once

#include "renderer/scene/Rect.h"
#include "renderer/scene/SpatialIndex.h"

#include <cstdint>

namespace plenix::scene {

// The connectors between frames and the frames opened from them. The scene calls
// these hooks at fixed points of its edits; routing fills them in. Until then the
// graph is empty and only the frame index update of moved() has an effect.
class Connectors {
public:
    // Marks connectors near a rectangle (a frame inserted, removed or changed kind) for rerouting.
    void obstacle_changed(const Rect& area);
    // A frame got new bounds: marks connectors near the old and new bounds, moves its leaf in the
    // frame index and invalidates the frame's connectors.
    void moved(SpatialIndex& frame_index, std::uint64_t frame, const Rect& bounds);
    // Drops every connector that touches the frame.
    void remove_frame(std::uint64_t frame);
    // Marks the frame's connectors for rerouting.
    void invalidate(std::uint64_t frame);

    std::size_t size() const { return 0; }
};

} // namespace plenix::scene
