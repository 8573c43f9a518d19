// Image drop slots, the geometry of a dropped image, and fitting an image frame to its image.
#include "renderer/scene/Scene.h"

#include <cmath>
#include <limits>

namespace plenix::scene {

namespace {

// NaN, infinities, zero and negatives all fail, so a value that passed can be used as a divisor.
bool positive(double value)
{
    return std::isfinite(value) && value > 0;
}

// The largest image a viewport of view points shows at scale z, leaving room for the header.
struct ImageLimit {
    double width;
    double height;
};

// View points become scene units on division by z, and the result never drops below 1. A 1000 by
// 800 viewport at z = 2 gives 0.9 * 1000 / 2 - 8 = 442 wide and (720 - 44) / 2 - 8 = 330 high.
ImageLimit image_limit(double viewport_width, double viewport_height, double z)
{
    return {std::max(0.9 * viewport_width / z - 8, 1.0), std::max((0.9 * viewport_height - 44) / z - 8, 1.0)};
}

} // namespace

// The anchor is a fraction of the scaled image, and that point of the image lands on the slot's x
// and y. The slot itself is not changed, and bad input gives nullopt.
std::optional<Rect> ImageDropSlot::placement(double image_width, double image_height, double anchor_x, double anchor_y,
    double lift) const
{
    const auto fraction = [](double value) { return value >= 0 && value <= 1; };
    // Written as negated range tests so that NaN is refused as well.
    if (!positive(image_width) || !positive(image_height) || !fraction(anchor_x) || !fraction(anchor_y)
        || !(lift >= 0 && lift <= 256))
        return std::nullopt;
    // The 1.0 keeps small images at their own size. A 1000 by 500 image in a 400 by 300 slot gets
    // min(0.4, 1, 0.6) = 0.4 and becomes 400 by 200.
    const double s = std::min({width / image_width, 1.0, height / image_height});
    const double a = image_width * s;
    const double b = image_height * s;
    const double r = image_rim(a, b);
    const Rect rect {x - anchor_x * a - r, y - anchor_y * b - lift, a + 2 * r, b + r};
    if (!within_limit(rect.x) || !within_limit(rect.y) || !within_limit(rect.width) || !within_limit(rect.height)
        || !(rect.width > 0) || !(rect.height > 0))
        return std::nullopt;
    return rect;
}

// Names the next frame id and stacking without claiming them, so a second call before a
// reservation names the same ones. At the largest id, adding 1 would wrap to 0, hence the refusal.
std::optional<ImageDropSlot> Scene::proposed_image_drop(std::uint64_t source, double x, double y, double viewport_width,
    double viewport_height, double placement_width, double placement_height) const
{
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    const double z = camera_.scale;
    if (gesture_ || !accepts_pickup(*this, source, {x, y}) || !positive(placement_width) || !positive(placement_height)
        || !positive(viewport_width) || !positive(viewport_height) || !positive(z) || highest_frame_id_ == kLast
        || highest_stacking_ == kLast)
        return std::nullopt;
    const ImageLimit limit = image_limit(viewport_width, viewport_height, z);
    const ScenePoint at = to_plenix(x, y);
    return ImageDropSlot {highest_frame_id_ + 1, highest_stacking_ + 1, at.x, at.y,
        std::min(limit.width, placement_width), std::min(limit.height, placement_height)};
}

std::optional<ImageDropSlot> Scene::reserve_image_drop(std::uint64_t source, double x, double y, double viewport_width,
    double viewport_height, double placement_width, double placement_height)
{
    std::optional<ImageDropSlot> slot =
        proposed_image_drop(source, x, y, viewport_width, viewport_height, placement_width, placement_height);
    // Raising the two maxima here keeps later frames off the slot's id and stacking.
    if (slot)
        reserve_frame_ids(slot->frame, slot->stacking);
    return slot;
}

// Keeps the top-left corner and changes the size alone. The result is also false when set_bounds
// refuses, as it does during a gesture.
bool Scene::fit_image(std::uint64_t frame, double natural_width, double natural_height, double viewport_width,
    double viewport_height)
{
    const Frame* found = frames_.find(frame);
    const double z = camera_.scale;
    if (!found || found->kind != FrameKind::Image || !positive(viewport_width) || !positive(viewport_height)
        || !positive(z) || !positive(natural_width) || !positive(natural_height))
        return false;
    const ImageLimit limit = image_limit(viewport_width, viewport_height, z);
    const double s = std::min({limit.width / natural_width, 1.0, limit.height / natural_height});
    const double a = natural_width * s;
    const double b = natural_height * s;
    const double r = image_rim(a, b);
    const Rect& bounds = found->bounds;
    return set_bounds(frame, {bounds.x, bounds.y, a + 2 * r, b + r + found->header_height}).has_value();
}

} // namespace plenix::scene
