/*
 * Derives pixel sizes from the view's size, scale and visibility and keeps them in one renderer
 * configuration. update() compares the fresh values with those its previous call stored, raises a
 * generation number where they differ, and only then overwrites them, so the comparisons have to
 * come before the assignments.
 */
#include "native/view/OutputGeometry.h"

#include <cmath>
#include <limits>

namespace plenix::view {

std::uint32_t pixels(double value, double scale)
{
    const double result = std::ceil(value * scale);
    // The range is tested before the cast because converting a NaN or out-of-range double to an
    // integer is undefined. 100.2 at scale 1.5 gives 150.3, so 151; a width of 0 gives 0.
    if (!std::isfinite(result) || result < 1 || result > double(std::numeric_limits<std::uint32_t>::max()))
        return 0;
    return static_cast<std::uint32_t>(result);
}

OutputGeometry::OutputGeometry()
{
    m_configuration.placement[2] = 1;
    m_configuration.viewport_generation = 1;
    m_configuration.popup_generation = 1;
}

std::uint64_t OutputGeometry::invalidateOutputGeneration()
{
    return ++m_configuration.output_generation;
}

GeometryChange OutputGeometry::update(const OutputState& state, ViewSize pageSize)
{
    PlenixConfiguration& c = m_configuration;
    GeometryChange change;
    const double scale = state.scale == 0 ? 1 : state.scale;

    const std::uint32_t pageWidth = pixels(pageSize.width, scale);
    const std::uint32_t pageHeight = pixels(pageSize.height, scale);
    change.page = pageWidth != c.page_pixels[0] || pageHeight != c.page_pixels[1] || scale != c.backing_scale;

    // An occluded window draws into nothing.
    const std::uint32_t drawableWidth = state.visible ? pixels(state.bounds.width, scale) : 0;
    const std::uint32_t drawableHeight = state.visible ? pixels(state.bounds.height, scale) : 0;
    // Hiding an 800 × 600 view at scale 1 takes its drawable to 0 × 0, which moves the output
    // generation although the bounds stayed equal.
    if (state.bounds.width != c.bounds[0] || state.bounds.height != c.bounds[1] || scale != c.backing_scale
        || drawableWidth != c.drawable_pixels[0] || drawableHeight != c.drawable_pixels[1]) {
        invalidateOutputGeneration();
        change.output = true;
    }

    c.bounds[0] = state.bounds.width;
    c.bounds[1] = state.bounds.height;
    c.drawable_pixels[0] = drawableWidth;
    c.drawable_pixels[1] = drawableHeight;
    m_wasOutputVisible = state.visible;
    c.page_pixels[0] = pageWidth;
    c.page_pixels[1] = pageHeight;
    c.backing_scale = scale;
    if (change.page)
        ++c.viewport_generation;
    return change;
}

} // namespace plenix::view
