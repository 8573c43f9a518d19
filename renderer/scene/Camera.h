#pragma once

#include "renderer/scene/Rect.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace plenix::scene {

inline constexpr double kMinScale = 0.02;
inline constexpr double kMaxScale = 8;

// Plenix coordinates of the view's top-left corner and view points per plenix unit.
struct Camera {
    double x = 0;
    double y = 0;
    double scale = 1;
    friend bool operator==(const Camera&, const Camera&) = default;
};

inline bool valid_camera(const Camera& camera)
{
    return within_limit(camera.x) && within_limit(camera.y) && camera.scale >= kMinScale && camera.scale <= kMaxScale;
}

// What a travel steers towards.
struct AnchorTarget { };
struct PointTarget {
    double x = 0;
    double y = 0;
};
struct FrameTarget {
    std::uint64_t frame = 0;
    double x = 0;
    double y = 0;
};
using TravelTarget = std::variant<AnchorTarget, PointTarget, FrameTarget>;

struct ScenePoint {
    double x = 0;
    double y = 0;
};

// The camera motion in progress.
struct Travel {
    TravelTarget target;
    ScenePoint anchor;
    ScenePoint start_centre;
    double start_log_scale = 0;
    ScenePoint start_velocity;
    double start_log_velocity = 0;
    ScenePoint target_centre;
    double target_log_scale = 0;
    double target_scale = 1;
    double start_time = 0;
};

struct TabFit {
    std::uint32_t slot = 0;
    Rect viewport;
};

struct LinkReveal {
    bool active = false;
    std::uint64_t frame = 0;
    std::uint64_t revision = 0;
};

} // namespace plenix::scene
