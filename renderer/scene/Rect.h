#pragma once

#include <cmath>

namespace plenix::scene {

// Plenix units; (x, y) is the top-left corner and y grows downward.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Interiors intersect; rectangles that only share an edge do not overlap. Combined with & so that
// the index's walks, which ask this of many boxes, do not branch on each comparison.
inline bool overlaps(const Rect& a, const Rect& b)
{
    return (a.x < b.x + b.width) & (b.x < a.x + a.width) & (a.y < b.y + b.height) & (b.y < a.y + a.height);
}

// The extent from `start` that reaches at least `end`: the difference alone can round short, far
// from the origin with the edges on either side of it, and a box one step short of its child
// would hide the child's last sliver from every walk.
inline double reaching(double start, double end)
{
    double extent = end - start;
    while (start + extent < end)
        extent = std::nextafter(extent, INFINITY);
    return extent;
}

// fmin/fmax let a number win over NaN, so one bad box cannot poison every ancestor.
inline Rect unite(const Rect& a, const Rect& b)
{
    const double left = std::fmin(a.x, b.x);
    const double top = std::fmin(a.y, b.y);
    const double right = std::fmax(a.x + a.width, b.x + b.width);
    const double bottom = std::fmax(a.y + a.height, b.y + b.height);
    return {left, top, reaching(left, right), reaching(top, bottom)};
}

// Left and top edges inside, right and bottom edges outside.
inline bool contains(const Rect& r, double x, double y)
{
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

inline constexpr double kCoordinateLimit = 1e12;

inline bool within_limit(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kCoordinateLimit;
}

// The rule every stored frame rectangle obeys.
inline bool valid_rect(const Rect& r)
{
    return within_limit(r.x) && within_limit(r.y) && within_limit(r.x + r.width) && within_limit(r.y + r.height)
        && std::isfinite(r.width) && r.width > 0 && std::isfinite(r.height) && r.height > 0;
}

} // namespace plenix::scene
