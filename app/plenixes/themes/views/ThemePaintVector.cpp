/*
 * Packs a background's base colour and gradient stops into a flat list of numbers, so that two
 * paints can be blended value by value. Construction pads to a fixed number of slots, the
 * arithmetic works on the raw numbers, and reading turns them back into Qt stops and colours.
 * Colours are stored multiplied by their alpha and divided by it again only on reading.
 */
#include "app/plenixes/themes/views/ThemePaintVector.h"

#include <algorithm>

namespace plenix::themes {

namespace {

// Anything not at least 0, NaN included, reads as 0.
double unit(double value)
{
    return value >= 0 ? std::min(value, 1.0) : 0.0;
}

void appendPremultiplied(std::vector<double>& values, const SRGB& color)
{
    // Multiplying by alpha keeps a clear colour from tinting a blend: red 0.8 at alpha 0.5 is
    // stored as 0.4, and any colour at alpha 0 as zeros.
    values.push_back(color.red * color.alpha);
    values.push_back(color.green * color.alpha);
    values.push_back(color.blue * color.alpha);
    values.push_back(color.alpha);
}

// The four values from `index` on; values past the end read as 0, so a vector of the
// wrong length reads as clear instead of out of bounds.
QColor colorAt(const std::vector<double>& values, std::size_t index)
{
    const auto value = [&](std::size_t offset) {
        return index + offset < values.size() ? values[index + offset] : 0.0;
    };
    // Blended values can leave the range 0 to 1, so alpha is clamped before it divides: 0.4 at
    // alpha 0.5 reads back as 0.8.
    const double alpha = unit(value(3));
    if (!(alpha > 0))
        return QColor(Qt::transparent);
    return QColor::fromRgbF(static_cast<float>(unit(value(0) / alpha)), static_cast<float>(unit(value(1) / alpha)),
        static_cast<float>(unit(value(2) / alpha)), static_cast<float>(alpha));
}

template <class Operation>
void combine(std::vector<double>& left, const std::vector<double>& right, Operation operation)
{
    // The shorter length wins, so values without a partner are dropped from the left side.
    left.resize(std::min(left.size(), right.size()));
    for (std::size_t index = 0; index < left.size(); ++index)
        left[index] = operation(left[index], right[index]);
}

} // namespace

ThemePaintVector::ThemePaintVector(const SRGB& base, std::span<const ThemeGradient::Stop> stops)
{
    // The engine never makes more than 64 stops; should a list ever carry more, the slots
    // hold its first 64.
    const std::size_t count = std::min(stops.size(), stopSlots);
    values.reserve(valueCount);
    appendPremultiplied(values, base);
    for (std::size_t slot = 0; slot < stopSlots; ++slot) {
        if (slot < count) {
            values.push_back(stops[slot].position);
            appendPremultiplied(values, stops[slot].color.display);
        } else if (count > 0) {
            // Spare slots repeat the last stop at the end of the line, which leaves the gradient's
            // look unchanged while keeping vectors equal in length.
            values.push_back(1);
            appendPremultiplied(values, stops[count - 1].color.display);
        } else {
            values.push_back(slot == 0 ? 0 : 1);
            appendPremultiplied(values, base);
        }
    }
}

ThemePaintVector ThemePaintVector::zero()
{
    // Has the full length, since adding to a shorter vector would cut the sum to that length.
    return ThemePaintVector(std::vector<double>(valueCount, 0.0));
}

QGradientStops ThemePaintVector::stops() const
{
    QGradientStops result;
    result.reserve(stopSlots);
    for (std::size_t slot = 0; slot < stopSlots; ++slot) {
        // Skips the four base values, then five per slot: slot 2 has its position at 14 and its
        // colour from 15.
        const std::size_t location = 4 + slot * 5;
        result.append({unit(location < values.size() ? values[location] : 0.0), colorAt(values, location + 1)});
    }
    return result;
}

QColor ThemePaintVector::color(std::size_t index) const
{
    return colorAt(values, index);
}

ThemePaintVector& ThemePaintVector::operator+=(const ThemePaintVector& other)
{
    combine(values, other.values, [](double a, double b) { return a + b; });
    return *this;
}

ThemePaintVector& ThemePaintVector::operator-=(const ThemePaintVector& other)
{
    combine(values, other.values, [](double a, double b) { return a - b; });
    return *this;
}

void ThemePaintVector::scale(double factor)
{
    // Scales positions and alphas too, as a blend needs: going from 0.2 to 0.6 at a quarter gives
    // 0.2 + 0.4 × 0.25 = 0.3.
    for (double& value : values)
        value *= factor;
}

double ThemePaintVector::magnitudeSquared() const
{
    double sum = 0;
    for (double value : values)
        sum += value * value;
    return sum;
}

} // namespace plenix::themes
