// The camera: pan and zoom, stored cameras, travels and zoom commands.
#include "renderer/scene/Scene.h"

#include <cmath>

namespace plenix::scene {

namespace {

// A travel counts as settled when distance and speed are both under their limits, since a spring
// can cross its target while still moving fast. The two log limits are differences of the natural
// logarithm of the scale, so 1e-5 is a scale error of about 0.001%.
constexpr double kSettleDistance = 0.015; // view points
constexpr double kSettleSpeed = 0.3;      // view points per second
constexpr double kSettleZoom = 0.125;
constexpr double kSettleZoomSpeed = 2;
constexpr double kSettleLogScale = 1e-5;
constexpr double kSettleLogSpeed = 2e-4;

// Travels pin the camera to the coordinate limit, whereas pan and zoom refuse a position beyond
// it.
double clamp_coordinate(double value)
{
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

double clamp_scale(double scale)
{
    return std::clamp(scale, kMinScale, kMaxScale);
}

struct Spring {
    double value;
    double velocity;
};

// A critically damped spring from p0 with velocity u0 towards target, after tau seconds.
Spring spring(double p0, double u0, double target, double tau, double e)
{
    // h folds the starting offset and speed into one term; the returned velocity is the exact
    // derivative of the returned value. At tau 0, with e equal to 1, the pair is p0 and u0 again,
    // so a motion that replaces a running one starts without a jump.
    const double h = u0 + kTravelStiffness * (p0 - target);
    return {target + (p0 - target + h * tau) * e, (u0 - kTravelStiffness * h * tau) * e};
}

} // namespace

TravelSample Travel::sample(double now) const
{
    // A time before the start (or no time at all) samples the start.
    const double tau = std::fmax(now - start_time, 0);
    // All three springs share one stiffness and so one decay factor.
    const double e = std::exp(-kTravelStiffness * tau);
    const Spring x = spring(start_centre.x, start_velocity.x, target_centre.x, tau, e);
    const Spring y = spring(start_centre.y, start_velocity.y, target_centre.y, tau, e);
    // The scale is sprung as a logarithm, so equal steps are equal zoom ratios and exp can never
    // give a negative scale.
    const Spring s = spring(start_log_scale, start_log_velocity, target_log_scale, tau, e);

    // Multiplying by the scale turns plenix distances into view points, so the settle limits mean
    // the same on screen at every zoom.
    const double scale = std::exp(s.value);
    bool settled = std::fabs(x.value - target_centre.x) * scale < kSettleDistance
        && std::fabs(y.value - target_centre.y) * scale < kSettleDistance
        && std::fabs(x.velocity) * scale < kSettleSpeed && std::fabs(y.velocity) * scale < kSettleSpeed;
    if (std::holds_alternative<AnchorTarget>(target)) {
        // A zoom is judged by how far it still moves content at the anchor's distance from the view origin.
        const double reach = std::max({std::fabs(anchor.x), std::fabs(anchor.y), 1.0});
        // With the anchor at (400, 300) the reach is 400: a scale still 0.02% off moves content by
        // 0.08 and passes, while 0.05% gives 0.2 and does not.
        settled = settled && std::fabs(std::exp(target_log_scale - s.value) - 1) * reach < kSettleZoom
            && std::fabs(s.velocity) * reach < kSettleZoomSpeed;
    } else {
        settled = settled && std::fabs(s.value - target_log_scale) < kSettleLogScale
            && std::fabs(s.velocity) < kSettleLogSpeed;
    }
    if (settled)
        return {target_centre, target_log_scale, {}, 0, true};
    return {{x.value, y.value}, s.value, {x.velocity, y.velocity}, s.velocity, false};
}

SceneResult Scene::pan(double dx, double dy)
{
    // Refusing here leaves a running travel alone, unlike the refusals below.
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    // A refused pan still stops the travel: the user took hold of the view.
    stop_camera_motion();
    if (!within_limit(dx) || !within_limit(dy))
        return std::unexpected(SceneError::InvalidGeometry);
    // Content follows the pointer, so the camera moves the other way: 100 view points to the right
    // at scale 2 takes x down by 50.
    const double x = camera_.x - dx / camera_.scale;
    const double y = camera_.y - dy / camera_.scale;
    if (!within_limit(x) || !within_limit(y))
        return std::unexpected(SceneError::InvalidGeometry);
    camera_.x = x;
    camera_.y = y;
    ++revision_;
    return {};
}

SceneResult Scene::zoom(double factor, double anchor_x, double anchor_y)
{
    if (gesture_)
        return std::unexpected(SceneError::Captured);
    stop_camera_motion();
    // Written as a negated test so that a NaN factor, for which every comparison is false, is
    // refused too.
    if (!(factor > 0 && std::isfinite(factor)) || !within_limit(anchor_x) || !within_limit(anchor_y))
        return std::unexpected(SceneError::InvalidGeometry);
    const double scale = clamp_scale(camera_.scale * factor);
    // The plenix point under the anchor stays under it.
    const double x = camera_.x + anchor_x / camera_.scale - anchor_x / scale;
    // From x 0 and scale 1, a factor of 2 at anchor 100 gives x = 0 + 100 - 50 = 50, and plenix
    // point 100 is still drawn at (100 - 50) * 2 = 100. The clamped scale is used, so this also
    // holds at the zoom limits.
    const double y = camera_.y + anchor_y / camera_.scale - anchor_y / scale;
    if (!within_limit(x) || !within_limit(y))
        return std::unexpected(SceneError::InvalidGeometry);
    camera_ = {x, y, scale};
    ++revision_;
    return {};
}

SceneResult Scene::restore_camera(const Camera& camera)
{
    // Checked before the motion is stopped, so a refused camera leaves a running travel going.
    if (!valid_camera(camera))
        return std::unexpected(SceneError::InvalidGeometry);
    stop_camera_motion();
    camera_ = camera;
    ++revision_;
    return {};
}

bool Scene::finish_pickup_camera(const DisplayedView& displayed, std::uint64_t minimum_revision, const Camera& expected)
{
    // Only a camera the user moved during the pickup is taken over, and only when nothing moved
    // the scene's own camera meanwhile.
    if (displayed.plenix != plenix_ || displayed.focus || displayed.revision < minimum_revision
        || camera_.scale != expected.scale || camera_.x != expected.x || camera_.y != expected.y
        || displayed.camera == camera_)
        return false;
    return restore_camera(displayed.camera).has_value();
}

// Scale must be positive, as it is divided by and its logarithm taken. Unless immediate, this only
// records the travel; the camera moves in advance_tab_fit.
void Scene::travel_to(const TravelTarget& target, bool immediate, double scale, ScenePoint anchor, double now)
{
    link_reveal_.active = false;
    ScenePoint velocity;
    double log_velocity = 0;
    // The velocity belongs to the plenix point under the anchor, so it carries over only to a
    // travel with the same anchor.
    if (travel_ && travel_->anchor == anchor) {
        const TravelSample running = travel_->sample(now);
        velocity = running.velocity;
        log_velocity = running.log_velocity;
    }
    const ScenePoint start {camera_.x + anchor.x / camera_.scale, camera_.y + anchor.y / camera_.scale};
    ScenePoint centre = start;
    if (const auto* point = std::get_if<PointTarget>(&target)) {
        centre = {point->x, point->y};
    } else if (const auto* frame = std::get_if<FrameTarget>(&target)) {
        centre = {frame->x, frame->y};
    } else {
        // Start and target centre are equal for a zoom, so without velocity the point under the
        // anchor stays put while the scale moves.
        velocity = {};
    }
    if (immediate) {
        travel_.reset();
        camera_ = {clamp_coordinate(centre.x - anchor.x / scale), clamp_coordinate(centre.y - anchor.y / scale), scale};
        ++revision_;
        return;
    }
    travel_ = Travel {target, anchor, start, std::log(camera_.scale), velocity, log_velocity, centre, std::log(scale),
        scale, now};
}

bool Scene::advance_tab_fit(double now)
{
    if (!travel_)
        return false;
    const TravelSample sample = travel_->sample(now);
    const ScenePoint anchor = travel_->anchor;
    if (sample.settled) {
        // The last step lands exactly on the target.
        const double scale = travel_->target_scale;
        // Taken from the stored target scale, not from exp of its logarithm, whose rounding could
        // defeat the exact scale comparison in zoom_command.
        camera_ = {clamp_coordinate(travel_->target_centre.x - anchor.x / scale),
            clamp_coordinate(travel_->target_centre.y - anchor.y / scale), scale};
        ++revision_;
        travel_.reset();
        return false;
    }
    // A velocity carried over from an earlier travel can overshoot the target, so the scale is
    // clamped on the way.
    const double scale = clamp_scale(std::exp(sample.log_scale));
    camera_ = {clamp_coordinate(sample.centre.x - anchor.x / scale),
        clamp_coordinate(sample.centre.y - anchor.y / scale), scale};
    ++revision_;
    return true;
}

bool Scene::zoom_command(bool relative, bool immediate, double factor, ScenePoint anchor, double now)
{
    if (gesture_ || !(factor > 0 && std::isfinite(factor)) || !within_limit(anchor.x) || !within_limit(anchor.y)
        || !std::isfinite(now))
        return false;
    const bool zooming = travel_ && std::holds_alternative<AnchorTarget>(travel_->target);
    // Relative commands build on the scale a running zoom is heading for, so quick presses add up.
    const double base = relative ? (zooming ? travel_->target_scale : camera_.scale) : 1;
    // With a zoom from 1 to 1.25 under way, another relative 1.25 aims at 1.5625 however far the
    // first has got. An absolute command has base 1, so its factor is the scale itself.
    const double scale = clamp_scale(factor * base);
    if (!immediate && zooming) {
        // The running zoom already leads there, so it is not restarted.
        if (travel_->anchor == anchor && travel_->target_scale == scale)
            return true;
        tab_fit_.reset();
        saved_camera_.reset();
        travel_to(AnchorTarget {}, false, scale, anchor, now);
        return true;
    }
    tab_fit_.reset();
    const bool had_saved = saved_camera_.has_value();
    saved_camera_.reset();
    if (!travel_ && scale == camera_.scale) {
        // The camera stands still, but dropping the saved one can change what camera_to_save
        // returns, so the revision still rises.
        if (had_saved)
            ++revision_;
        return true;
    }
    travel_to(AnchorTarget {}, immediate, scale, anchor, now);
    return true;
}

} // namespace plenix::scene
