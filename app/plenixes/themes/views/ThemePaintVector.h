#pragma once

// The paint of a themed background as one flat vector of numbers: a base colour and 64
// gradient stop slots, all premultiplied. Every theme gives the same shape, so an animation
// between two themes is a plain element-by-element blend with no matching of stop lists.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeGradient.h"

#include <QColor>
#include <QGradientStops>

#include <cstddef>
#include <span>
#include <vector>

namespace plenix::themes {

struct ThemePaintVector {
    static constexpr std::size_t stopSlots = ThemeGradient::maximumStops;
    // Base colour (4), then per slot: location and the premultiplied colour (5).
    static constexpr std::size_t valueCount = 4 + stopSlots * 5;

    std::vector<double> values;

    // An empty vector; only arithmetic over mismatched lengths produces one in use.
    ThemePaintVector() = default;
    explicit ThemePaintVector(std::vector<double> values)
        : values(std::move(values))
    {
    }
    // At most 64 stops; slots past the last stop repeat it at location 1, and without stops
    // every slot holds the base colour. Nothing is clamped here: reading clamps.
    ThemePaintVector(const SRGB& base, std::span<const ThemeGradient::Stop> stops);

    static ThemePaintVector zero();

    // The 64 slots in order, un-premultiplied, channels and locations clamped to 0…1; a slot
    // whose alpha is not above 0 (NaN included) is the clear colour.
    QGradientStops stops() const;
    // The colour whose four values start at `index` (the base colour is at 0).
    QColor color(std::size_t index) const;

    // Element by element over the shorter of the two lists.
    ThemePaintVector& operator+=(const ThemePaintVector& other);
    ThemePaintVector& operator-=(const ThemePaintVector& other);
    friend ThemePaintVector operator+(ThemePaintVector left, const ThemePaintVector& right) { return left += right; }
    friend ThemePaintVector operator-(ThemePaintVector left, const ThemePaintVector& right) { return left -= right; }
    void scale(double factor);
    double magnitudeSquared() const;

    // Exact, element by element.
    friend bool operator==(const ThemePaintVector&, const ThemePaintVector&) = default;
};

} // namespace plenix::themes
