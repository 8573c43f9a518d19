/*
 * Animates frames from given start points to the places they already have in the scene. Starting a
 * motion builds spatial indexes over the whole area each moving frame and its connectors may
 * cross, so they need no rebuilding per step. Each advance turns the time into the fraction of the
 * way still remaining, and presented_frame applies it to a copy, leaving the scene's own bounds at
 * their final values.
 */
#include "renderer/scene/BranchMotion.h"

#include "renderer/scene/Scene.h"

#include <cmath>
#include <new>

namespace plenix::scene {

namespace {

Rect moved_by(Rect r, double dx, double dy)
{
    r.x += dx;
    r.y += dy;
    return r;
}

// Grows on all four sides, hence twice the amount in size: {10, 10, 20, 20} by 5 gives {5, 5, 30,
// 30}.
Rect grown(const Rect& r, double by)
{
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

} // namespace

std::expected<BranchMotion, SceneError> BranchMotion::create(const Scene& scene, const IdMap<ScenePoint>& from)
{
    BranchMotion motion;
    try {
        std::vector<IndexItem> moving;
        moving.reserve(from.size());
        bool missing = false;
        from.for_each([&](std::uint64_t id, const ScenePoint& start) {
            const Frame* frame = scene.find(id);
            // Returning here leaves only the callback, so the flag carries the failure out of the
            // loop.
            if (!frame) {
                missing = true;
                return;
            }
            const Rect& b = frame->bounds;
            // Covers start and end: a 50 by 20 frame going from (0, 0) to (100, 0) is indexed as
            // 150 by 20.
            moving.push_back({id, unite(b, {start.x, start.y, b.width, b.height})});
        });
        if (missing)
            return std::unexpected(SceneError::MissingFrame);
        motion.frames = SpatialIndex::built(std::move(moving));

        // A frame's body where it stands, united with its body where it starts when it moves.
        const auto swept_body = [&](const Frame& frame) {
            const Rect body = frame.body();
            const ScenePoint* start = from.find(frame.id);
            if (!start)
                return body;
            return unite(body, moved_by(body, start->x - frame.bounds.x, start->y - frame.bounds.y));
        };
        std::vector<IndexItem> connectors;
        // A connector between two moving frames is met once from each end, but must be indexed
        // once.
        IdSet seen;
        from.for_each([&](std::uint64_t id, const ScenePoint&) {
            const EdgeSet* incident = scene.connectors().incident(id);
            if (!incident)
                return;
            for (const std::uint64_t key : incident->items()) {
                if (seen.contains(key))
                    continue;
                const Curve* curve = scene.connectors().curve(key);
                // A connector's key is also the id of its child frame, so the curve only has to
                // supply the origin.
                const Frame* origin = curve ? scene.find(curve->origin) : nullptr;
                const Frame* child = scene.find(key);
                if (!origin || !child)
                    continue;
                seen.insert(key);
                connectors.push_back(
                    {key, grown(unite(swept_body(*origin), swept_body(*child)), kMotionConnectorReach)});
            }
        });
        motion.connectors = SpatialIndex::built(std::move(connectors));
        if (!motion.from.reserve(from.size()))
            return std::unexpected(SceneError::Capacity);
        from.for_each([&](std::uint64_t id, const ScenePoint& start) { motion.from.insert(id, start); });
    } catch (const std::bad_alloc&) {
        return std::unexpected(SceneError::Capacity);
    }
    return motion;
}

// The motion is built completely before it is stored, so a failure leaves a running one untouched.
SceneResult Scene::start_branch_motion(const IdMap<ScenePoint>& from)
{
    auto motion = BranchMotion::create(*this, from);
    if (!motion)
        return std::unexpected(motion.error());
    branch_motion_ = std::move(*motion);
    return {};
}

MotionStep Scene::advance_branch_motion(bool finish, double now)
{
    if (!branch_motion_)
        return MotionStep::none;
    // Raised for the ending step too, since that also changes what is presented.
    ++revision_;
    BranchMotion& motion = *branch_motion_;
    // The clock starts at the first advance, so time spent before it does not shorten the motion.
    if (!motion.start_time)
        motion.start_time = now;
    // A time that is not finite ends the motion, as it could never reach the end by comparison.
    if (finish || !std::isfinite(now) || now >= *motion.start_time + kBranchMotionDuration) {
        branch_motion_.reset();
        return MotionStep::ended;
    }
    const double t = std::clamp((now - *motion.start_time) / kBranchMotionDuration, 0.0, 1.0);
    // The complement of the cubic smoothstep: no jolt at either end.
    motion.remaining = (1 - t) * (1 - t) * (1 + 2 * t);
    return MotionStep::running;
}

std::optional<Frame> Scene::presented_frame(std::uint64_t id) const
{
    std::optional<Frame> frame = this->frame(id);
    if (!frame || !branch_motion_)
        return frame;
    frame->bounds = branch_motion_->presented(id, frame->bounds);
    return frame;
}

} // namespace plenix::scene
