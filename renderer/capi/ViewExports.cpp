// Exports of selection, frame queries, header anchors, content demand and the pickup connector.
#include "renderer/capi/SceneHandle.h"

#include <algorithm>
#include <cmath>

using plenix::capi::guarded;
using plenix::scene::Frame;
using plenix::scene::Rect;

namespace {

// Changes the selection and reports to C callers what the scene has selected, shows and needs
// content for. Results are copied into records or arrays that the caller owns, so nothing returned
// points into the scene. Positions of the shown frame body and of the placement are converted
// through the camera, while saved geometry stays in scene coordinates. Header and content lists
// are cut to the caller's capacity; the selection list instead refuses a capacity above this
// constant.
constexpr std::uint32_t kMaxSelection = 1000;

PlenixPoint point(const plenix::scene::CurvePoint& p)
{
    return {p.x, p.y};
}

} // namespace

extern "C" {

PLENIX_EXPORT void plenix_scene_select(PlenixScene* scene, uint64_t frame)
{
    if (scene)
        guarded([&] { scene->scene.select(frame); });
}

PLENIX_EXPORT void plenix_scene_select_all(PlenixScene* scene)
{
    if (scene)
        guarded([&] { (void)scene->scene.select_all(); });
}

PLENIX_EXPORT bool plenix_scene_select_next(PlenixScene* scene, double view_width, double view_height)
{
    if (!scene)
        return false;
    return guarded(false, [&] { return scene->scene.select_next(view_width, view_height); });
}

PLENIX_EXPORT uint64_t plenix_scene_selection(const PlenixScene* scene, PlenixSelectedFrame* out, uint32_t capacity,
    double view_width, double view_height)
{
    // A capacity of 1001 is refused outright and returns 0, the same as an empty selection, so
    // callers should ask for 1000 at most.
    if (!scene || !out || capacity > kMaxSelection)
        return 0;
    return guarded<uint64_t>(0, [&] {
        const auto selected = scene->scene.selected_in_view(view_width, view_height, capacity);
        // The loop has no bound of its own; it relies on the capacity passed to selected_in_view.
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const Rect& b = selected[i].body;
            out[i] = {selected[i].frame, b.x, b.y, b.width, b.height};
        }
        return selected.size();
    });
}

PLENIX_EXPORT PlenixFrameBody plenix_scene_frame(const PlenixScene* scene, uint64_t frame)
{
    if (!scene)
        return {};
    return guarded<PlenixFrameBody>({}, [&]() -> PlenixFrameBody {
        const std::optional<Frame> shown = scene->scene.presented_frame(frame);
        if (!shown)
            return {};
        const plenix::scene::Camera& camera = scene->scene.camera();
        const Rect& b = shown->bounds;
        // The position is that of the body, below the header, in view coordinates, while the size
        // stays unscaled. With bounds at (100, 50), a header of 20 and a camera at (40, 10) with
        // scale 2, x is (100 - 40) * 2 = 120 and y is (50 + 20 - 10) * 2 = 120. A caller that
        // wants the size on screen multiplies by the scale itself.
        return {frame, (b.x - camera.x) * camera.scale, (b.y + shown->header_height - camera.y) * camera.scale, b.width,
            b.height - shown->header_height};
    });
}

PLENIX_EXPORT PlenixSavedGeometry plenix_scene_geometry(const PlenixScene* scene, uint64_t frame)
{
    if (!scene)
        return {};
    return guarded<PlenixSavedGeometry>({}, [&]() -> PlenixSavedGeometry {
        const std::optional<Frame> saved = scene->scene.frame_to_save(frame);
        if (!saved)
            return {};
        const Rect& b = saved->bounds;
        // The height leaves out the header but y is still the top of the whole frame, the form
        // plenix_scene_restore expects: a full height of 640 with a header of 40 is saved as 600.
        return {frame, saved->stacking, b.x, b.y, b.width, b.height - saved->header_height};
    });
}

PLENIX_EXPORT PlenixCamera plenix_scene_placement(const PlenixScene* scene)
{
    if (!scene)
        return {0, 0, 1};
    // A missing first frame and an exception give the same neutral camera as a null scene.
    return guarded<PlenixCamera>({0, 0, 1}, [&]() -> PlenixCamera {
        const std::optional<Frame> first = scene->scene.presented_frame(1);
        if (!first)
            return {0, 0, 1};
        const plenix::scene::Camera& camera = scene->scene.camera();
        // Uses the top of frame 1 with its header included, unlike plenix_scene_frame. Bounds at
        // (100, 50) with a camera at (40, 10) and scale 2 give (120, 80).
        return {(first->bounds.x - camera.x) * camera.scale, (first->bounds.y - camera.y) * camera.scale, camera.scale};
    });
}

PLENIX_EXPORT bool plenix_scene_is_webpage(const PlenixScene* scene, uint64_t frame)
{
    const Frame* found = scene ? scene->scene.find(frame) : nullptr;
    return found && found->kind == plenix::scene::FrameKind::Webpage;
}

PLENIX_EXPORT bool plenix_scene_has_detached_header(const PlenixScene* scene, uint64_t frame)
{
    const Frame* found = scene ? scene->scene.find(frame) : nullptr;
    return found && found->has_detached_header();
}

PLENIX_EXPORT uint64_t plenix_scene_focus_target(const PlenixScene* scene)
{
    return scene ? scene->scene.focus_target().value_or(0) : 0;
}

PLENIX_EXPORT uint64_t plenix_scene_target(const PlenixScene* scene)
{
    return scene ? scene->scene.browsing_target().value_or(0) : 0;
}

PLENIX_EXPORT uint64_t plenix_scene_headers(const PlenixScene* scene, PlenixFrameHeader* out, uint32_t capacity,
    uint64_t held, uint64_t pointer, double view_width, double view_height)
{
    if (!scene || !out || capacity == 0)
        return 0;
    return guarded<uint64_t>(0, [&] {
        // C callers pass 0 for no held or pointed-at frame; it has to become an empty optional or
        // the scene would look for a frame with id 0.
        const auto none_if_zero = [](uint64_t id) { return id ? std::optional<std::uint64_t>(id) : std::nullopt; };
        const auto anchors = scene->scene.headers(none_if_zero(held), none_if_zero(pointer), view_width, view_height);
        // Extra anchors are dropped without notice: 12 anchors with a capacity of 8 return 8. A
        // result equal to the capacity may therefore mean that there are more.
        const std::size_t count = std::min<std::size_t>(capacity, anchors.size());
        const double s = scene->scene.camera().scale;
        for (std::size_t i = 0; i < count; ++i) {
            const plenix::scene::HeaderAnchor& a = anchors[i];
            PlenixFrameHeader record {};
            record.frame = a.frame.id;
            record.page = a.frame.page.value_or(0);
            // Lets the caller match a record to the scene state it was read from.
            record.revision = scene->scene.revision();
            record.stacking = a.frame.stacking;
            record.frame_x = a.frame_view.x;
            record.frame_y = a.frame_view.y;
            record.frame_width = a.frame_view.width;
            record.frame_height = a.frame_view.height;
            // Scaled from the frame's own header height, so 20 at scale 2 gives 40. The
            // header_view_height field below comes from the anchor's header rectangle instead and
            // need not be equal.
            record.header_height = a.frame.header_height * s;
            record.scale = s;
            record.selected = a.selected;
            record.roomy = a.roomy;
            record.grip_visible = a.grip_visible;
            record.detached = a.frame.has_detached_header();
            record.header_x = a.header_view.x;
            record.header_y = a.header_view.y;
            record.header_width = a.header_view.width;
            record.header_view_height = a.header_view.height;
            // This is the full number of regions, while the loop below stores at most
            // PLENIX_HEADER_REGIONS of them. A reader has to stop at the smaller of the two.
            record.region_count = a.regions.size();
            for (std::size_t r = 0; r < a.regions.size() && r < PLENIX_HEADER_REGIONS; ++r)
                record.regions[r] = {a.regions[r].x, a.regions[r].y, a.regions[r].width, a.regions[r].height};
            out[i] = record;
        }
        return count;
    });
}

PLENIX_EXPORT uint64_t plenix_scene_content_demand(const PlenixScene* scene, uint64_t* out, uint32_t capacity,
    double view_width, double view_height)
{
    if (!scene || !out || capacity == 0)
        return 0;
    return guarded<uint64_t>(0, [&] {
        const std::vector<std::uint64_t> demanded = scene->scene.content_demand(view_width, view_height);
        // Keeps the front of the list when it does not fit, so the order from content_demand
        // decides which pages are left out.
        const std::size_t count = std::min<std::size_t>(capacity, demanded.size());
        std::copy_n(demanded.begin(), count, out);
        return count;
    });
}

PLENIX_EXPORT PlenixPickupConnector plenix_scene_pickup_connector(const PlenixScene* scene, uint64_t frame,
    bool landing, double point_x, double point_y, double card_x, double card_y, double card_width, double card_height,
    double arrow_size)
{
    // The record starts with valid and arrow false, and the early returns below leave it that way.
    PlenixPickupConnector record {};
    if (!scene)
        return record;
    return guarded(record, [&] {
        const plenix::scene::ScenePoint pointer {point_x, point_y};
        const Rect card {card_x, card_y, card_width, card_height};
        // While the card is still being carried, the frame must accept a pickup at the pointer. A
        // landing skips this test, and the pointer plays no further part.
        if (!landing && !plenix::scene::accepts_pickup(scene->scene, frame, pointer))
            return record;
        const std::optional<plenix::scene::CurvePoints> curve =
            plenix::scene::landing_connector(scene->scene, frame, card);
        if (!curve)
            return record;
        record.p0 = point(curve->p0);
        record.p1 = point(curve->p1);
        record.p2 = point(curve->p2);
        record.p3 = point(curve->p3);
        // The step from p2 to p3 gives the direction in which the curve arrives, and so the way
        // the arrow points.
        const double ux = curve->p3.x - curve->p2.x;
        const double uy = curve->p3.y - curve->p2.y;
        const double length = std::hypot(ux, uy);
        const double reach = std::hypot(curve->p3.x - curve->p0.x, curve->p3.y - curve->p0.y);
        const double e = arrow_size;
        // The arrow needs a positive size, an end direction long enough to divide by, and a
        // straight distance of at least three arrow sizes between the ends. With a size of 10, a
        // connector spanning 25 is drawn without an arrow.
        if (e > 0 && length > 0.001 && reach >= 3 * e) {
            const double dx = ux / length;
            const double dy = uy / length;
            // The base lies one arrow size back from the tip. For a tip at (100, 50), direction
            // (1, 0) and size 10 it is (90, 50), and the wings land at (90, 55) and (90, 45).
            const double bx = curve->p3.x - e * dx;
            const double by = curve->p3.y - e * dy;
            // The wings stand off the base on either side, perpendicular to the curve's end.
            record.wing_a = {bx + e / 2 * -dy, by + e / 2 * dx};
            record.wing_b = {bx - e / 2 * -dy, by - e / 2 * dx};
            record.arrow = true;
        }
        // Set whether or not there is an arrow, so callers test valid for the curve and arrow for
        // the wings.
        record.valid = true;
        return record;
    });
}

} // extern "C"
