#include "renderer/scene/Connectors.h"

namespace plenix::scene {

void Connectors::obstacle_changed(const Rect&) { }

void Connectors::moved(SpatialIndex& frame_index, std::uint64_t frame, const Rect& bounds)
{
    obstacle_changed(bounds);
    frame_index.update(frame, bounds);
    invalidate(frame);
}

void Connectors::remove_frame(std::uint64_t) { }

void Connectors::invalidate(std::uint64_t) { }

} // namespace plenix::scene
