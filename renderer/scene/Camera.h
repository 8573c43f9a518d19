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

// A plenix rectangle in view points.
inline Rect to_view(const Rect& r, const Camera& camera)
{
    const double s = camera.scale;
    return {(r.x - camera.x) * s, (r.y - camera.y) * s, r.width * s, r.height * s};
}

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
    friend bool operator==(const ScenePoint&, const ScenePoint&) = default;
};

// One moment of a travel: the plenix point under the anchor and the logarithm of the scale, with
// their velocities per second.
struct TravelSample {
    ScenePoint centre;
    double log_scale = 0;
    ScenePoint velocity;
    double log_velocity = 0;
    bool settled = false;
};

// Angular frequency of the critically damped springs that carry a travel.
inline constexpr double kTravelStiffness = 18;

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

    TravelSample sample(double now) const;
};

struct TabFit {
    std::uint32_t slot = 0;
    Rect viewport;
};

// A numbered place on the plenix that the host assigns to a tab; four share a row.
inline Rect tab_slot_rect(std::uint32_t slot)
{
    static constexpr double widths[] = {640, 340, 440};
    static constexpr double heights[] = {360, 520, 440};
    return {80 + 760.0 * (slot % 4), 112 + 660.0 * (slot / 4), widths[slot % 3], heights[slot % 3]};
}

struct VisibleTab {
    Rect rect; // view points
    std::uint32_t slot = 0;
};

inline constexpr std::size_t kMaxTabSlots = 256;

enum class FitMode : std::uint32_t {
    fill = 0,
    reveal = 1,
    link_reveal = 2,
};

struct LinkReveal {
    bool active = false;
    std::uint64_t frame = 0;
    std::uint64_t revision = 0;
};

} // namespace plenix::scene
