#pragma once

// Focus travel: one frame's page grows from its place on the plenix to the whole view below a
// top inset (target 1), or shrinks back (target 0), moved by a critically damped spring whose
// clock starts when the first frame of the travel is presented.

#include "renderer/capi/plenix.h"
#include "renderer/scene/Rect.h"
#include "renderer/scene/Snapshot.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace plenix::renderer {

// The live page that travels with the focused frame.
struct TravellingChild {
    std::uint64_t frame = 0;
    std::uint64_t page = 0;
    std::uint64_t embedded_viewport = 0;
};

struct FocusProjection {
    bool child_leaving = false;
    std::uint64_t child_frame = 0;
    std::optional<TravellingChild> child;
    std::uint64_t frame = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double progress = 0;
    double content_scale = 1;
    std::uint64_t stamp = 0;
    double zoom_rest = 0;
    scene::Rect origin;
    bool past_start = false;
    bool reduced_motion = false;

    // A frame of the travel's snapshot as drawn now: the focused one on the travelling
    // rectangle, the others scaled about it.
    scene::FrameSnapshot project(const scene::FrameSnapshot& record) const;
};

struct FocusTravel {
    static constexpr double reducedSeconds = 0.12;

    std::optional<TravellingChild> child;
    double start = 0; // seconds of the renderer's clock
    double min_elapsed = 0;
    std::shared_ptr<const scene::Snapshot> snapshot;
    std::uint64_t frame = 0;
    scene::Rect rect;
    double scale = 1;
    double top_inset = 0;
    std::uint64_t awaiting = 0;
    double from = 0;
    double velocity = 0;
    double target = 1;
    bool reduced_motion = false;

    // A reversal of a travel of the same frame and plenix continues from where it is.
    static FocusTravel create(std::shared_ptr<const scene::Snapshot> snapshot, std::uint64_t frame,
        const scene::Rect& rect, double target, bool reduced_motion, const std::optional<FocusTravel>& previous,
        double now, double scale, double top_inset);

    // Spring value and velocity at now.
    std::pair<double, double> sample(double now) const;
    // None once settled.
    std::optional<FocusProjection> projection(double now, double view_width, double view_height) const;
    // The clock waits one frame interval for the first presentation of the travel.
    void wait_for_presentation(std::uint64_t token, std::uint32_t frame_rate);
    // Poses of the page layer, one per frame; the count written up to the first settled one, or 0.
    std::uint64_t layer_poses(std::uint64_t token, std::uint32_t frame_rate, std::optional<double> offset,
        std::span<PlenixLayerPose> out, double view_width, double view_height, double now);
};

} // namespace plenix::renderer
