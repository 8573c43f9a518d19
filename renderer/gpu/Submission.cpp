/*
 * Turns a host configuration and a scene into a view size, a pixel count and a one-frame snapshot.
 * focusSnapshot builds its rectangle from viewSize, while visiblePixels takes the view size from
 * its caller. The functions keep no state and change none of their arguments, so they can be
 * called in any order.
 */
#include "renderer/gpu/Submission.h"

#include <algorithm>
#include <cmath>

namespace plenix::renderer {

namespace {

constexpr double coordinateLimit = 1e12;

double covered(double start, double length, double extent)
{
    // Overlap of the span with 0 to extent, 0 when they are disjoint: start -50, length 200 and
    // extent 100 give 100 - 0 = 100.
    return std::max(std::min(start + length, extent) - std::max(start, 0.0), 0.0);
}

} // namespace

std::pair<double, double> viewSize(const PlenixConfiguration& configuration)
{
    if (configuration.bounds[0] > 0 && configuration.bounds[1] > 0)
        return {configuration.bounds[0], configuration.bounds[1]};
    return {configuration.drawable_pixels[0] / configuration.backing_scale,
        configuration.drawable_pixels[1] / configuration.backing_scale};
}

std::uint64_t visiblePixels(const scene::Snapshot& snapshot, double width, double height, double backing_scale)
{
    std::uint64_t total = 0;
    for (const scene::FrameSnapshot& entry : snapshot.frames) {
        const double pixels = backing_scale
            * (backing_scale * covered(entry.view.x, entry.view.width, width)
                * covered(entry.view.y, entry.view.height, height));
        if (std::isfinite(pixels) && pixels > 0)
            total += static_cast<std::uint64_t>(std::round(pixels));
    }
    return total;
}

std::optional<scene::Snapshot> focusSnapshot(const scene::Scene& scene, std::uint64_t frame, std::uint64_t page,
    const PlenixConfiguration& configuration)
{
    const scene::Frame* found = scene.find(frame);
    if (found == nullptr)
        return std::nullopt;
    const auto [width, viewHeight] = viewSize(configuration);
    const double top = configuration.placement[1];
    const double height = viewHeight - top;
    // A view 600 points high with a top of 40 leaves a height of 560; a top of 600 leaves nothing
    // and yields no snapshot.
    if (!std::isfinite(top) || std::abs(top) > coordinateLimit || !std::isfinite(width) || width <= 0
        || width > coordinateLimit || !std::isfinite(height) || height <= 0 || std::abs(top + height) > coordinateLimit)
        return std::nullopt;

    scene::FrameSnapshot entry;
    entry.frame = *found;
    entry.frame.bounds = scene::Rect {0, top, width, height};
    entry.frame.header_height = 0;
    // A frame that is not embedded keeps its page just when it is the one asked for; otherwise the
    // frame is shown without a page.
    if (!found->embedded && found->page != std::optional<std::uint64_t>(page))
        entry.frame.page.reset();
    entry.view = scene::Rect {0, top, width, height};
    entry.selected = false;

    scene::Snapshot snapshot;
    snapshot.focus = frame;
    snapshot.frames.push_back(std::move(entry));
    snapshot.camera = scene.camera();
    snapshot.plenix = scene.plenix();
    snapshot.revision = scene.revision();
    return snapshot;
}

} // namespace plenix::renderer
