#pragma once

// What the host's scene submissions hand the renderer: the snapshot of the visible part of a
// scene at the output's view size, and the one-frame snapshot of focus mode.

#include "renderer/capi/plenix.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/Snapshot.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace plenix::renderer {

// The view size in points: the bounds when both are positive, else the drawable over its scale.
std::pair<double, double> viewSize(const PlenixConfiguration& configuration);

// Drawable pixels the snapshot's frames cover inside a view of width × height points.
std::uint64_t visiblePixels(const scene::Snapshot& snapshot, double width, double height, double backing_scale);

// The snapshot focus mode shows: the frame filling the view below the placement's top; none
// for a missing frame or a geometry out of range.
std::optional<scene::Snapshot> focusSnapshot(const scene::Scene& scene, std::uint64_t frame, std::uint64_t page,
    const PlenixConfiguration& configuration);

} // namespace plenix::renderer
