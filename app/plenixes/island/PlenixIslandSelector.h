#pragma once

// The sizes of the island's selector panel and the rows of its identity band's preview strip,
// without Qt. All lengths in points.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::island {

struct PlenixIslandSelectorGeometry {
    static constexpr double maximumExpandedWidth = 320;
    static constexpr double maximumCollapsedWidth = 260;
    // The create button, the separator, their spacing and the panel's padding beside the strip.
    static constexpr double rowChrome = 51;
    static constexpr double collapsedHeight = 43;
    static constexpr double expandedHeight = 96;
    static constexpr double cornerRadius = 24;
    static constexpr double bandInset = 24;

    double expandedWidth = 0;
    double rowWidth = 0;
    double collapsedWidth = 0;
    double stripWidth = 0;
    double bandWidth = 0;

    // For a plenix area `windowWidth` wide holding `count` plenixes.
    static PlenixIslandSelectorGeometry of(double windowWidth, std::size_t count);
    struct Size {
        double width = 0;
        double height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    Size frame(bool expanded) const;
    bool scrolls() const { return rowWidth > stripWidth; }
};

// The identity band's preview strip: the centre plenix and at most one neighbour each side.
struct PlenixIslandPreview {
    static constexpr double bandHeight = 49;
    static constexpr double rowHeight = 32;
    // The positions shown around `anchor` (the swipe's) or else `selected`; none for a centre
    // outside the items.
    static std::vector<std::size_t> rows(std::optional<long long> anchor, std::optional<std::size_t> selected,
        std::size_t count);
    // Row n's horizontal offset at strip position p.
    static double offset(std::size_t n, double p, double width) { return width * (double(n) - p); }
};

} // namespace plenix::island
