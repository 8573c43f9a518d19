/*
 * Moves one frame's page between its place on the plenix and the full view along a spring. A
 * travel is created, held by a token until its first picture is presented, and then sampled
 * against the renderer's clock. Drawing takes a projection and maps the snapshot's frames through
 * it; layer_poses instead computes the whole run ahead and starts the clock itself. Both use the
 * same rectangle and settling rules, so the two ways agree.
 */
#include "renderer/gpu/FocusTravel.h"

#include "renderer/gpu/FrameFades.h"

#include <algorithm>
#include <cmath>

namespace plenix::renderer {

namespace {

// Scaling by the extent turns progress into distance in the view: at 1000, the value must be
// within 0.0002 of the target and the speed below 0.004 per second. Speed counts as well, because
// a spring may pass its target while still moving.
bool settled(double extent, double value, double speed, double target)
{
    return extent * std::abs(value - target) < 0.2 && extent * std::abs(speed) < 4;
}

// The focused page's rectangle at progress q.
scene::Rect travelled(const scene::Rect& rect, double q, double top_inset, double width, double height)
{
    // Position moves linearly but size geometrically: a width going from 200 to 800 is 400 at q
    // 0.5, so equal steps of q zoom by equal factors.
    return {rect.x * (1 - q), rect.y + q * (top_inset - rect.y),
        rect.width * std::pow(std::max(width, 1.0) / rect.width, q),
        rect.height * std::pow(std::max(height - top_inset, 1.0) / rect.height, q)};
}

} // namespace

scene::FrameSnapshot FocusProjection::project(const scene::FrameSnapshot& record) const
{
    scene::FrameSnapshot shown = record;
    // The snapshot is constant, so the child's current viewport is put into the copy here,
    // provided the frame still has the same page.
    if (child && child->frame == record.frame.id && record.frame.page == child->page)
        shown.frame.embedded_viewport = child->embedded_viewport;
    if (record.frame.id == frame) {
        shown.frame.bounds = {x, y, width, height};
        shown.view = shown.frame.bounds;
        shown.frame.header_height = 0;
        shown.selected = false;
    } else if (!reduced_motion && origin.width != 0) {
        // The width ratio serves both axes, which keeps the other frames' proportions. If the page
        // has grown from 200 to 400, r is 2 and a frame 50 right of the origin is drawn 100 right
        // of x.
        const double r = width / origin.width;
        shown.view = {x + (record.view.x - origin.x) * r, y + (record.view.y - origin.y) * r, record.view.width * r,
            record.view.height * r};
    }
    return shown;
}

FocusTravel FocusTravel::create(std::shared_ptr<const scene::Snapshot> snapshot, std::uint64_t frame,
    const scene::Rect& rect, double target, bool reduced_motion, const std::optional<FocusTravel>& previous, double now,
    double scale, double top_inset)
{
    FocusTravel travel;
    if (previous && previous->frame == frame && previous->snapshot && snapshot
        && previous->snapshot->plenix == snapshot->plenix) {
        std::tie(travel.from, travel.velocity) = previous->sample(now);
    } else {
        // A fresh travel starts at rest from the opposite end: 0 for a target of 1, and 1 for a
        // target of 0.
        travel.from = 1 - target;
        travel.velocity = 0;
    }
    travel.snapshot = std::move(snapshot);
    travel.frame = frame;
    travel.rect = rect;
    travel.target = target;
    travel.reduced_motion = reduced_motion;
    travel.start = now;
    travel.scale = scale;
    travel.top_inset = top_inset;
    return travel;
}

std::pair<double, double> FocusTravel::sample(double now) const
{
    // While a token is awaited, time stands still at min_elapsed; afterwards it cannot fall below
    // that, so the travel does not step back.
    const double t = awaiting != 0 ? min_elapsed : std::max(now - start, min_elapsed);
    if (reduced_motion)
        return {from + std::min(t / reducedSeconds, 1.0) * (target - from), 0.0};
    const SpringSample spring = dampedSpring(from, velocity, target, t);
    return {spring.value, spring.velocity};
}

std::optional<FocusProjection> FocusTravel::projection(double now, double view_width, double view_height) const
{
    const auto [value, speed] = sample(now);
    const double extent = std::max({view_width, view_height, rect.width, rect.height});
    if (settled(extent, value, speed, target))
        return std::nullopt;
    const double p = std::clamp(value, 0.0, 1.0);
    // Reduced motion puts the rectangle at its full size at once, leaving progress as the part
    // that changes over time.
    const double q = reduced_motion ? 1 : p;
    const scene::Rect now_rect = travelled(rect, q, top_inset, view_width, view_height);
    FocusProjection projection;
    projection.child_leaving = target == 0 && child.has_value() && !reduced_motion;
    projection.child_frame = child ? child->frame : 0;
    projection.child = child;
    projection.frame = frame;
    projection.x = now_rect.x;
    projection.y = now_rect.y;
    projection.width = now_rect.width;
    projection.height = now_rect.height;
    projection.progress = p;
    projection.content_scale = std::pow(scale, 1 - q);
    projection.stamp = awaiting;
    projection.zoom_rest = (1 - q) * scale;
    projection.origin = rect;
    // True once a fifth of the way is covered: from progress 0.2 when growing, and from 0.8
    // downwards when shrinking.
    projection.past_start = !reduced_motion && std::abs(target - p) <= 0.8;
    projection.reduced_motion = reduced_motion;
    return projection;
}

void FocusTravel::wait_for_presentation(std::uint64_t token, std::uint32_t frame_rate)
{
    if (token != 0 && !reduced_motion)
        min_elapsed = 1.0 / std::clamp<std::uint32_t>(frame_rate, 30, 240);
    awaiting = token;
}

std::uint64_t FocusTravel::layer_poses(std::uint64_t token, std::uint32_t frame_rate, std::optional<double> offset,
    std::span<PlenixLayerPose> out, double view_width, double view_height, double now)
{
    // Poses are made only for the travel whose first presentation is still awaited; after the
    // clock has started, the same token gets 0.
    if (token == 0 || token != awaiting || reduced_motion || frame_rate == 0)
        return 0;
    const double first = offset ? 0 : min_elapsed;
    // With a nonzero offset and a growing page, the earliest poses are held at min_elapsed rather
    // than starting from time 0.
    const double floor = offset && *offset != 0 && target > from ? min_elapsed : 0;
    const double extent = std::max({view_width, view_height, rect.width, rect.height});
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = std::max({first + static_cast<double>(i) / frame_rate, floor, 0.0});
        const SpringSample spring = dampedSpring(from, velocity, target, t);
        const bool done = settled(extent, spring.value, spring.velocity, target);
        const double p = done ? target : std::clamp(spring.value, 0.0, 1.0);
        const scene::Rect shown = travelled(rect, p, top_inset, view_width, view_height);
        const double poseScale = std::pow(scale, 1 - p);
        out[i] =
            PlenixLayerPose {shown.x, shown.y, shown.width, shown.height, poseScale, scale * (1 - p) * 20 / poseScale};
        if (!done)
            continue;
        if (i == 0)
            return 0;
        // Lines the clock up with the first pose: spring time 0 at now plus the offset, or
        // min_elapsed at now. Clearing awaiting means that a later resolve_first_focus_sample with
        // this token answers false.
        start = offset ? now + *offset : now - min_elapsed;
        awaiting = 0;
        min_elapsed = floor;
        return i + 1;
    }
    // The spring did not settle within the given poses. The travel is unchanged, and what was
    // written to out is not a complete run.
    return 0;
}

} // namespace plenix::renderer
