#pragma once

#include "renderer/scene/Camera.h"
#include "renderer/scene/IdMap.h"
#include "renderer/scene/Rect.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace plenix::scene {

// A rubber-band selection; positions in view points.
struct MarqueeGesture {
    bool extend = false;
    ScenePoint start;
    std::vector<std::uint64_t> initial;     // the selection when the press happened
    bool started = false;
    Rect rect;
};

enum class ResizeCorner : std::uint32_t {
    TopLeft = 1,
    TopRight = 2,
    BottomLeft = 3,
    BottomRight = 4,
};

struct ResizeGesture {
    ResizeCorner corner = ResizeCorner::BottomRight;
    std::uint64_t frame = 0;
    ScenePoint start;
    Rect stored;                            // the frame's bounds when the resize began
    Rect presented;
    double max_width = 0;
    double max_height = 0;
};

struct MoveItem {
    Rect stored;                            // bounds in the scene when the press happened
    Rect presented;                         // bounds as drawn then
    std::uint64_t frame = 0;
};

struct MoveGesture {
    bool moved = false;
    bool pressed_member = false;
    ScenePoint start;
    std::uint64_t pressed = 0;
    std::vector<MoveItem> items;
};

struct PanGesture {
    Camera start_camera;
    ScenePoint start;
};

// The pointer gesture in progress.
using Gesture = std::variant<MarqueeGesture, ResizeGesture, MoveGesture, PanGesture>;

} // namespace plenix::scene
