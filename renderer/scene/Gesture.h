#pragma once

#include "renderer/scene/Camera.h"
#include "renderer/scene/Frame.h"
#include "renderer/scene/IdMap.h"
#include "renderer/scene/Rect.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace plenix::scene {

// A rubber-band selection; positions in view points.
struct MarqueeGesture {
    bool extend = false;
    ScenePoint start;
    std::vector<std::uint64_t> initial; // the selection when the press happened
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
    Rect stored; // the frame's bounds when the resize began
    Rect presented;
    double max_width = 0;
    double max_height = 0;
};

struct MoveItem {
    Rect stored;    // bounds in the scene when the press happened
    Rect presented; // bounds as drawn then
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

// Pointer distance, in view points, below which a press is still a click.
inline constexpr double kDragThreshold = 3;

// Event codes of the scene's event entry point; they cross the C interface.
enum class SceneEvent : std::uint32_t {
    pan = 0,
    zoom = 1,
    pointer_down = 2,
    pointer_move = 3,
    pointer_up = 4,
    cancel = 5,
    reset_camera = 6,
};

inline constexpr std::uint32_t kPointerExtend = 1u << 0;
inline constexpr std::uint32_t kPointerPan = 1u << 1;

struct PointerEnd {
    bool clicked = false;
    std::uint64_t frame = 0;
};

// A hit test's answer with the statistics of the index search behind it.
struct HitResult {
    std::optional<std::uint64_t> frame;
    std::uint64_t visited = 0;
    std::uint64_t matched = 0;
    std::uint32_t height = 0;
};

struct CornerHit {
    std::uint64_t frame = 0;
    std::uint32_t corner = 0; // a ResizeCorner, 0 for none
    friend bool operator==(const CornerHit&, const CornerHit&) = default;
};

// The scroll-wheel recipient state the host keeps per view: 0 no gesture, 1 the plenix, 2 nobody,
// n >= 3 the page n - 2. Pure functions: any thread.
std::uint64_t gesture_recipient(std::uint64_t state, std::uint64_t page, bool to_plenix, bool begins);
std::uint64_t gesture_remove(std::uint64_t state, std::uint64_t page);

// The content of a frame under a plenix point: the rounded content area below a detached header,
// the part below the header strip otherwise, never a blank frame.
bool contains_body(const Frame& frame, ScenePoint p);

// The resize corner of a presented frame's body whose grip zone holds the plenix point at scale.
std::optional<ResizeCorner> corner_at(const Frame& presented, ScenePoint p, double scale);

// New bounds for a corner dragged by (dx, dy) plenix units: free for pages, proportional for
// images; none when the result is not a valid rectangle.
std::optional<Rect> resize(ResizeCorner corner, const Rect& bounds, bool proportional, double header_height, double dx,
    double dy, double max_width, double max_height);

// Bounds for a requested width and height below the header, an image keeping its proportions.
std::optional<Rect> resized_body(const Frame& frame, double width, double content_height, double maximum);

} // namespace plenix::scene
