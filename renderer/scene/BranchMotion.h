#pragma once

#include "renderer/scene/Camera.h"
#include "renderer/scene/IdMap.h"
#include "renderer/scene/SceneError.h"
#include "renderer/scene/SpatialIndex.h"

#include <cstdint>
#include <expected>
#include <optional>

namespace plenix::scene {

class Scene;

inline constexpr double kBranchMotionDuration = 0.15;
// How far a moving connector's box reaches beyond its frames' bodies: the curve's handles.
inline constexpr double kMotionConnectorReach = 201;

enum class MotionStep : std::uint32_t {
    none = 0,
    running = 1,
    ended = 2,
};

// Frames gliding from where they were shown to where a tidy layout put them. The scene's geometry
// jumps at once; only what is presented blends, so the motion keeps its own small indexes over the
// swept areas for hit testing and drawing.
struct BranchMotion {
    std::optional<double> start_time; // set by the first advance
    SpatialIndex frames;              // moving frames over their swept rectangles
    SpatialIndex connectors;          // connectors touching a moving frame, over their swept boxes
    IdMap<ScenePoint> from;           // presented top-left of each moving frame at the start
    double remaining = 1;             // share of the way still to go

    // The scene's frames already stand at their new places; `from` names frames of the scene.
    static std::expected<BranchMotion, SceneError> create(const Scene& scene, const IdMap<ScenePoint>& from);

    // Bounds of a frame as shown now: blended from where the motion started it to where it stands.
    Rect presented(std::uint64_t id, Rect bounds) const
    {
        if (const ScenePoint* start = from.find(id)) {
            bounds.x += (start->x - bounds.x) * remaining;
            bounds.y += (start->y - bounds.y) * remaining;
        }
        return bounds;
    }
};

} // namespace plenix::scene
