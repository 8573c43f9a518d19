/*
 * Computes the selector panel's widths from the window width and the number of plenixes, and picks
 * which rows the preview strip shows. Widths are clamped so that none goes negative, and the strip
 * gets what the collapsed panel leaves after its fixed chrome.
 */
#include "app/plenixes/island/PlenixIslandSelector.h"

#include <algorithm>

namespace plenix::island {

PlenixIslandSelectorGeometry PlenixIslandSelectorGeometry::of(double windowWidth, std::size_t count)
{
    PlenixIslandSelectorGeometry geometry;
    geometry.expandedWidth = std::max(0.0, std::min(windowWidth * 0.8, maximumExpandedWidth));
    // Five plenixes need 28 * 5 - 4 = 136, giving a collapsed width of 187 in a wide window.
    // Twenty need 556, so the panel stops at 260 and the 209 strip scrolls.
    geometry.rowWidth = std::max(28.0 * double(count) - 4, 0.0);
    geometry.collapsedWidth = std::min({geometry.expandedWidth, geometry.rowWidth + rowChrome, maximumCollapsedWidth});
    geometry.stripWidth = std::max(geometry.collapsedWidth - rowChrome, 0.0);
    geometry.bandWidth = std::max(geometry.expandedWidth - bandInset, 0.0);
    return geometry;
}

PlenixIslandSelectorGeometry::Size PlenixIslandSelectorGeometry::frame(bool expanded) const
{
    return expanded ? Size {expandedWidth, expandedHeight} : Size {collapsedWidth, collapsedHeight};
}

std::vector<std::size_t> PlenixIslandPreview::rows(std::optional<long long> anchor, std::optional<std::size_t> selected,
    std::size_t count)
{
    std::optional<long long> centre = anchor;
    if (!centre && selected)
        centre = (long long)*selected;
    std::vector<std::size_t> rows;
    if (!centre || count == 0 || *centre < 0 || *centre >= (long long)count)
        return rows;
    const long long c = *centre;
    // Of five items, centre 0 gives rows 0 and 1, and centre 4 gives 3 and 4.
    for (long long n = std::max(c - 1, 0LL); n < std::min(c + 2, (long long)count); ++n)
        rows.push_back(std::size_t(n));
    return rows;
}

} // namespace plenix::island
