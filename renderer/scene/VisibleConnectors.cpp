// Connectors leaving the scene for drawing: the visible stored ones and the pickup connector.
#include "renderer/scene/Scene.h"

#include <cmath>

namespace plenix::scene {

namespace {

// Scene to view coordinates: with the camera at x 100 and scale 2, a scene x of 130 becomes 60.
CurvePoint to_view(CurvePoint p, const Camera& camera)
{
    return {(p.x - camera.x) * camera.scale, (p.y - camera.y) * camera.scale};
}

} // namespace

// Three passes fill the list: connectors in motion, stored curves, then pending ones. Each later
// pass skips the keys the earlier ones own, so a connector is not drawn twice. area is in scene
// units, while the curves returned are in view units.
std::vector<VisibleConnector> Connectors::visible(const IdMap<Frame>& frames, const Camera& camera, const Rect& area,
    const BranchMotion* motion, const IdSet& selection) const
{
    std::vector<VisibleConnector> out;
    const auto emit = [&](std::uint64_t key, const Curve& curve) {
        if (!overlaps(curve.bounds, area))
            return;
        out.push_back({key, to_view(curve.p0, camera), to_view(curve.p1, camera), to_view(curve.p2, camera),
            to_view(curve.p3, camera), selection.contains(key)});
    };
    // A plain curve between where the two frames stand now (or are shown, while they move).
    const auto plain = [&](std::uint64_t key, const Curve& stored) {
        // A connector is keyed by its child frame, so the key finds the child and the stored curve
        // names the origin.
        const Frame* origin = frames.find(stored.origin);
        const Frame* child = frames.find(key);
        if (!origin || !child)
            return;
        if (!motion) {
            emit(key, Curve::make(*origin, *child, stored.order));
            return;
        }
        // Copies, so the presented bounds can replace the real ones without touching the stored
        // frames.
        Frame shown_origin = *origin;
        Frame shown_child = *child;
        shown_origin.bounds = motion->presented(origin->id, origin->bounds);
        shown_child.bounds = motion->presented(key, child->bounds);
        emit(key, Curve::make(shown_origin, shown_child, stored.order));
    };
    const auto moving = [&](std::uint64_t key) { return motion && motion->connectors.contains(key); };

    const QueryResult found = index_.query(StrictOverlap {area});
    out.reserve(found.keys.size() + dirty_.size());
    if (motion) {
        for (const std::uint64_t key : motion->connectors.query(StrictOverlap {area}).keys) {
            if (const Curve* stored = curves_.find(key))
                plain(key, *stored);
        }
    }
    for (const std::uint64_t key : found.keys) {
        // The stored curve is out of step with its frames in both cases, so another pass draws
        // these from the frames themselves.
        if (moving(key) || dirty_.contains(key))
            continue;
        if (const Curve* stored = curves_.find(key))
            emit(key, *stored);
    }
    // Pending connectors are drawn plain until prepare() reroutes them.
    for (const std::uint64_t key : dirty_.items()) {
        if (moving(key))
            continue;
        if (const Curve* stored = curves_.find(key)) {
            const Frame* origin = frames.find(stored->origin);
            const Frame* child = frames.find(key);
            if (origin && child)
                emit(key, Curve::make(*origin, *child, stored->order));
        }
    }
    return out;
}

// point is in view coordinates. It is refused when the frame is unknown, when it lies inside that
// frame's own body, or when the scene reports a hit there.
bool accepts_pickup(const Scene& scene, std::uint64_t frame, ScenePoint point)
{
    const std::optional<Frame> shown = scene.presented_frame(frame);
    if (!shown || !within_limit(point.x) || !within_limit(point.y))
        return false;
    const Camera& camera = scene.camera();
    // The reverse of to_view, needed because body is in scene units; hit below takes the view
    // point unchanged.
    const ScenePoint p {camera.x + point.x / camera.scale, camera.y + point.y / camera.scale};
    const Rect body = shown->body();
    if (contains(body, p.x, p.y))
        return false;
    return !scene.hit(point.x, point.y);
}

// card comes in view coordinates. The connector is worked out in scene units, where the frame's
// body lives, and turned back at the end.
std::optional<CurvePoints> landing_connector(const Scene& scene, std::uint64_t frame, const Rect& card)
{
    const std::optional<Frame> shown = scene.presented_frame(frame);
    if (!shown)
        return std::nullopt;
    const Camera& camera = scene.camera();
    const Rect r {camera.x + card.x / camera.scale, camera.y + card.y / camera.scale, card.width / camera.scale,
        card.height / camera.scale};
    // Both corners are checked, since a card can start within the limit and end beyond it. The
    // negated comparisons also refuse a NaN size.
    if (!within_limit(r.x) || !within_limit(r.y) || !within_limit(r.right()) || !within_limit(r.bottom())
        || !(r.width > 0) || !(r.height > 0))
        return std::nullopt;
    const CurvePoints p = connector_points(shown->body(), r, false);
    return CurvePoints {to_view(p.p0, camera), to_view(p.p1, camera), to_view(p.p2, camera), to_view(p.p3, camera)};
}

// The pointer must be somewhere a pickup is accepted; landing_connector alone does not ask that.
std::optional<CurvePoints> pickup_connector(const Scene& scene, std::uint64_t frame, const Rect& card, ScenePoint point)
{
    if (!accepts_pickup(scene, frame, point))
        return std::nullopt;
    return landing_connector(scene, frame, card);
}

} // namespace plenix::scene
