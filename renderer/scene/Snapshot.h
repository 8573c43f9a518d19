#pragma once

#include "renderer/scene/Camera.h"
#include "renderer/scene/Connectors.h"
#include "renderer/scene/Frame.h"
#include "renderer/scene/Rect.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace plenix::scene {

// One visible frame as drawn: its presented record and its whole bounds in view points.
struct FrameSnapshot {
    Frame frame;
    Rect view;
    bool selected = false;
};

// A stored connector inside the drawn area, in view points.
struct VisibleConnector {
    std::uint64_t child = 0;
    CurvePoint p0, p1, p2, p3;
    bool selected = false;
};

// Set by the renderer in the displayed scenes of focus mode and its travels.
struct FocusPose {
    std::uint64_t stamp = 0;
    double scale = 1;
    double corner_radius = 0;
    double pose_factor = 1;
    bool pose_flag = false;
};

// Where a live page view goes over its frame, as the host lays it out.
struct EmbeddedPlacement {
    std::uint64_t page = 0;
    std::uint64_t embedded_viewport = 0;
    std::uint64_t frame = 0;
    Rect view;           // the page area in view points
    double offset_x = 0; // the page area's x inside the frame, plenix units
    double offset_y = 0;
    double page_width = 0; // the page area in page units
    double page_height = 0;
    double corner_radius = 0;
    double pose_factor = 1;
    bool pose_flag = false;
    bool focused = false;
};

struct DisplayedHit {
    bool in_body = false;
    std::uint64_t frame = 0; // the entry that took the point; 0 when none did
};

// The immutable picture of what is visible, handed from the scene to the renderer and, as the
// renderer drew it, back to the host. Frames run bottom to top.
struct Snapshot {
    LinkReveal link_reveal;
    std::optional<std::uint64_t> focus;
    std::optional<Rect> marquee; // view points
    std::vector<FrameSnapshot> frames;
    std::vector<VisibleConnector> connectors;
    std::vector<VisibleTab> tabs;
    std::optional<FocusPose> focus_pose;
    Camera camera;
    std::uint64_t plenix = 0;
    std::uint64_t revision = 0;
    std::uint64_t visited = 0;
    std::uint64_t matched = 0;
    std::uint32_t height = 0;

    // The frame whose body or grab band is under a view point as drawn, and whether the point is
    // on its content.
    DisplayedHit displayed_body_hit(double x, double y) const;
    // One placement per embedded webpage, bottom to top.
    std::vector<EmbeddedPlacement> embedded_placements() const;
    // Pages whose area is inside the view and not covered by frames drawn above, top to bottom.
    std::vector<std::uint64_t> accessible_pages(double view_width, double view_height) const;
};

inline constexpr std::size_t kMaxHeaderAnchors = 64;
inline constexpr std::size_t kMaxHeaderRegions = 16;

// One frame's header placement for the host's controls over it; rectangles in view points.
struct HeaderAnchor {
    Frame frame;               // presented
    std::vector<Rect> regions; // the visible parts of the header rectangle
    Rect header_view;
    Rect frame_view;
    bool selected = false;
    bool roomy = false;        // a large header on screen that nothing covers
    bool grip_visible = false; // selected, with its resize grip corner on screen and uncovered
};

// Appends the parts of rect outside cut: the bands above and below the overlap, then its left and
// right parts; rect itself when they do not overlap.
void subtract_region(const Rect& rect, const Rect& cut, std::vector<Rect>& out);

// Where an image frame may go: the id and stacking it will get, the drop point in plenix units and
// the largest size it may take there.
struct ImageDropSlot {
    std::uint64_t frame = 0;
    std::uint64_t stacking = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The frame rectangle of an image grabbed at anchor fractions of its size and raised by lift;
    // an image is never enlarged.
    std::optional<Rect> placement(double image_width, double image_height, double anchor_x, double anchor_y,
        double lift) const;
};

// The rim of an image shown at width a and height b.
inline double image_rim(double a, double b)
{
    return std::min({a * 0.5, 4.0, b / 3});
}

// The rim of a frame of width w whose height below the header strip is h; never -0.
inline double frame_rim(double w, double h)
{
    return std::min({w * 0.25, 4.0, h * 0.25}) + 0.0;
}

// A selected frame's body in view points.
struct SelectedFrame {
    std::uint64_t frame = 0;
    Rect body;
};

} // namespace plenix::scene
