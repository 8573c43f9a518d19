#include "app/frames/zoom/model/PlenixZoomPresentation.h"

#include <cmath>
#include <limits>

namespace plenix::frames::zoom {

std::int64_t PlenixZoomPresentation::percentOf(double scale)
{
    const double hundredths = std::round(scale * 100);
    // llround of a value outside the range is undefined; such a scale reads as the largest percentage.
    constexpr double beyond = 9223372036854775808.0; // 2^63
    if (!(hundredths < beyond))
        return std::numeric_limits<std::int64_t>::max();
    return std::llround(hundredths);
}

void PlenixZoomPresentation::update(double scale, bool content, bool selection, bool single)
{
    singleSelection.set(single);
    hasContent.set(content);
    hasSelection.set(selection);
    if (!std::isfinite(scale) || !(scale > 0))
        return;
    percent.set(percentOf(scale));
    canZoomIn.set(scale < largestScale);
    canZoomOut.set(scale > smallestScale);
}

} // namespace plenix::frames::zoom
