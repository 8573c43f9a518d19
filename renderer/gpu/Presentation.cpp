/*
 * Works out how large drawables may be, carries the answer to a presentation, and tracks page
 * resizes, all without calling the graphics API. Output::fitRequest sizes each request through
 * Extent::fit, and Output::refuse shrinks that result until the next request clears the refusal. A
 * PresentationCell is shared by reference count and passes its answer through one atomic byte,
 * while Output and Resize hold plain fields and need their calls serialized. Resize notices a
 * stall only when isStalled is polled, and the next request then acts on it.
 */
#include "renderer/gpu/Presentation.h"

#include "renderer/capi/plenix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace plenix::renderer {

namespace {

std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

std::uint64_t Extent::drawableBytes(std::uint32_t width, std::uint32_t height)
{
    // For 300 × 200, a row of 1200 bytes becomes 1280, and the total of 256000 becomes 262144.
    // Widening before the multiplication keeps the product from wrapping at 32 bits.
    return roundUp(roundUp(std::uint64_t {width} * 4, 256) * height, 65536);
}

Extent Extent::fit(std::uint32_t width, std::uint32_t height, std::uint32_t max_axis, std::uint64_t budget)
{
    if (width == 0 || height == 0)
        return {};
    const std::uint64_t longer = std::max(width, height);
    // Capping at the longer side means a request is never enlarged.
    const std::uint64_t limit = std::min<std::uint64_t>(max_axis, longer);
    if (limit == 0)
        return {};
    const auto sized = [&](std::uint64_t n) {
        // Multiplying before dividing keeps the aspect: 3000 × 1000 at n = 1500 gives 1500 × 500.
        // A very thin side would truncate to 0, so it is held at 1.
        return Extent {static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::uint64_t {width} * n / longer)),
            static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::uint64_t {height} * n / longer))};
    };
    const auto cost = [&](std::uint64_t n) {
        const Extent size = sized(n);
        return 3 * drawableBytes(size.width, size.height);
    };
    std::uint64_t hi = std::min<std::uint64_t>(limit, maximumDrawableLength);
    if (cost(hi) <= budget)
        return sized(hi);
    // Cost never falls as n grows, so bisection finds the largest n that fits. Throughout, lo is 0
    // or fits, and everything above hi is too costly.
    std::uint64_t lo = 0;
    while (lo < hi) {
        // Rounding up makes lo = mid always advance; rounding down would loop forever once hi is
        // lo + 1.
        const std::uint64_t mid = lo + (hi - lo + 1) / 2;
        if (cost(mid) > budget)
            hi = mid - 1;
        else
            lo = mid;
    }
    // Zero means even 1 × 1 exceeds the budget, as three drawables of 65536 bytes need 196608.
    return lo == 0 ? Extent {} : sized(lo);
}

void Output::refuse()
{
    if (refused || fitted == Extent {1, 1})
        fitted = {};
    else
        fitted = {std::max(1u, fitted.width / 2), std::max(1u, fitted.height / 2)};
    refused = true;
    limited = true;
}

void Output::fitRequest(Extent request, std::uint32_t max_axis, std::uint64_t budget)
{
    configured = 1;
    requested = request;
    refused = false;
    const Extent axisOnly = Extent::fit(request.width, request.height, max_axis, unlimitedBudget);
    // A surface already at the axis-limited size keeps it even when the budget would now give
    // less.
    fitted = axisOnly == surface_size ? axisOnly : Extent::fit(request.width, request.height, max_axis, budget);
    limited = fitted != axisOnly;
}

namespace {

bool sameColor(const PlenixColor& a, const PlenixColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

} // namespace

bool sameConfiguration(const PlenixConfiguration& a, const PlenixConfiguration& b)
{
    const PlenixWebFrameColors& x = a.web_frame_colors;
    const PlenixWebFrameColors& y = b.web_frame_colors;
    // A field added to the configuration must be compared here too, or a change in it alone goes
    // unnoticed.
    return a.drawable_pixels[0] == b.drawable_pixels[0] && a.drawable_pixels[1] == b.drawable_pixels[1]
        && a.page_pixels[0] == b.page_pixels[0] && a.page_pixels[1] == b.page_pixels[1]
        && a.backing_scale == b.backing_scale && a.placement[0] == b.placement[0] && a.placement[1] == b.placement[1]
        && a.placement[2] == b.placement[2] && a.popup_origin[0] == b.popup_origin[0]
        && a.popup_origin[1] == b.popup_origin[1] && a.popup_pixels[0] == b.popup_pixels[0]
        && a.popup_pixels[1] == b.popup_pixels[1] && a.viewport_generation == b.viewport_generation
        && a.popup_generation == b.popup_generation && sameColor(a.connector_color, b.connector_color)
        && a.connector_width == b.connector_width && a.connector_arrow == b.connector_arrow
        && sameColor(a.selection_color, b.selection_color) && sameColor(a.selection_backing, b.selection_backing)
        && a.theme_revision == b.theme_revision && sameColor(x.shell, y.shell) && sameColor(x.edge, y.edge)
        && sameColor(x.shadow, y.shadow) && sameColor(x.ambient, y.ambient) && sameColor(x.focus, y.focus)
        && sameColor(x.grip, y.grip) && sameColor(x.loading_fill, y.loading_fill)
        && sameColor(x.loading_edge, y.loading_edge) && a.bounds[0] == b.bounds[0] && a.bounds[1] == b.bounds[1]
        && a.output_generation == b.output_generation;
}

PresentationCell* PresentationCell::create()
{
    return new PresentationCell();
}

PresentationCell* PresentationCell::fromByte(std::uint8_t* byte)
{
    static_assert(offsetof(PresentationCell, m_value) == 0, "the cell is found from its byte");
    return reinterpret_cast<PresentationCell*>(byte);
}

void PresentationCell::release()
{
    // fetch_sub returns the count before the drop, so 1 marks the last holder. Acquire-release
    // ordering makes the other holders' writes visible before the delete.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void PresentationCell::complete(bool presented)
{
    m_value.store(static_cast<std::uint8_t>(presented ? Presentation::Presented : Presentation::NotPresented),
        std::memory_order_release);
}

void PresentationCell::settleUnanswered()
{
    std::uint8_t expected = static_cast<std::uint8_t>(Presentation::Pending);
    // The exchange succeeds only while the byte is still Pending, so an answer that arrives at the
    // same moment is not overwritten.
    m_value.compare_exchange_strong(expected, static_cast<std::uint8_t>(Presentation::NotPresented),
        std::memory_order_acq_rel);
}

std::optional<std::pair<double, double>> mapIntoPage(std::uint32_t width, std::uint32_t height, double origin_x,
    double origin_y, double scale, double point_x, double point_y)
{
    if (width < 1 || width > 4096 || height < 1 || height > 4096 || !std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    const double x = (point_x - origin_x) / scale;
    const double y = (point_y - origin_y) / scale;
    // Written so that NaN fails every comparison.
    if (!(x >= 0 && x < width && y >= 0 && y < height))
        return std::nullopt;
    return std::pair {x, y};
}

bool Resize::request(const PageGeometry& geometry)
{
    // Only a geometry that differs from the last requested one displaces a stalled resize.
    if (geometry != requested && stalled)
        awaiting = false;
    requested = geometry;
    // While a resize is awaited, newer geometry is just remembered in requested, so intermediate
    // sizes are skipped.
    if (awaiting || requested == applied)
        return false;
    applied = geometry;
    awaiting = true;
    stalled = false;
    stall_since.reset();
    return true;
}

bool Resize::isStalled(std::uint64_t now_ms)
{
    if (!awaiting && requested == applied)
        return false;
    // The clock starts at the first poll after a request is applied: polled at 1000, it stalls at
    // 6000.
    if (!stall_since)
        stall_since = now_ms;
    // A clock that steps backwards counts as 0 elapsed instead of wrapping to a huge value.
    const std::uint64_t elapsed = now_ms > *stall_since ? now_ms - *stall_since : 0;
    stalled = elapsed >= stallMilliseconds;
    return stalled;
}

} // namespace plenix::renderer
