/*
 * Checks a theme paint flattened into one array of numbers that can be added, scaled and
 * interpolated. The layout is four premultiplied base channels followed by 64 slots of five
 * values, a location and four premultiplied channels, which gives 4 + 64 * 5 = 324. Construction
 * premultiplies, arithmetic works on the raw numbers, and color and stops divide the alpha back
 * out and clamp. The tests index the array directly, so they depend on this layout.
 */
#include "app/plenixes/themes/views/ThemePaintVector.h"

#include "ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace plenix::themes {
namespace {

using Vector = ThemePaintVector;

// QColor keeps 16 bits per channel.
constexpr double channelTolerance = 1.0 / 65535;

// The seed is left at its default because these tests compare only the display colour.
ThemeGradient::Stop stop(double position, SRGB display)
{
    return {position, ThemeColor {ThemeSeed(), display}};
}

// Expects straight, not premultiplied, channels, and allows for the rounding that happens when
// QColor stores them.
void expectColor(const QColor& color, double red, double green, double blue, double alpha)
{
    EXPECT_NEAR(color.redF(), red, channelTolerance);
    EXPECT_NEAR(color.greenF(), green, channelTolerance);
    EXPECT_NEAR(color.blueF(), blue, channelTolerance);
    EXPECT_NEAR(color.alphaF(), alpha, channelTolerance);
}

// A vector whose slot 0 holds these raw values.
Vector withSlot0(double location, double red, double green, double blue, double alpha)
{
    // Construction fills the array to its full length, which makes indices 4 to 8 valid. Writing
    // them afterwards bypasses premultiplication, so a test can plant values that no ordinary
    // colour would produce.
    Vector vector(SRGB {0, 0, 0, 1}, {});
    vector.values[4] = location;
    vector.values[5] = red;
    vector.values[6] = green;
    vector.values[7] = blue;
    vector.values[8] = alpha;
    return vector;
}

TEST(ThemePaintVector, storesTheBaseColourPremultipliedAndReadsItBack)
{
    const Vector vector(SRGB {0.5, 0.25, 1.0, 0.5}, {});
    ASSERT_EQ(vector.values.size(), Vector::valueCount);
    // Each channel is multiplied by the alpha: 0.5 * 0.5 = 0.25, 0.25 * 0.5 = 0.125 and 1.0 * 0.5
    // = 0.5. These are exact in binary, so plain equality is enough.
    EXPECT_EQ(vector.values[0], 0.25);
    EXPECT_EQ(vector.values[1], 0.125);
    EXPECT_EQ(vector.values[2], 0.5);
    EXPECT_EQ(vector.values[3], 0.5);
    expectColor(vector.color(0), 0.5, 0.25, 1.0, 0.5);
}

TEST(ThemePaintVector, withoutStopsEverySlotHoldsTheBaseColour)
{
    const SRGB base {0.2, 0.4, 0.6, 1};
    const Vector vector(base, {});
    ASSERT_EQ(vector.values.size(), 324u);
    const QGradientStops stops = vector.stops();
    ASSERT_EQ(stops.size(), 64);
    for (int slot = 0; slot < 64; ++slot) {
        SCOPED_TRACE(slot);
        // Slot 0 sits at 0 and the others at 1, so even a plain colour has the shape of a gradient
        // and can be blended with one slot by slot.
        EXPECT_EQ(vector.values[4 + 5 * slot], slot == 0 ? 0.0 : 1.0);
        EXPECT_EQ(stops[slot].first, slot == 0 ? 0.0 : 1.0);
        expectColor(stops[slot].second, 0.2, 0.4, 0.6, 1);
    }
}

TEST(ThemePaintVector, padsSlotsPastTheLastStopWithItsColourAtLocationOne)
{
    const std::vector<ThemeGradient::Stop> given {
        stop(0, {1, 0, 0, 1}),
        stop(0.25, {0, 1, 0, 0.5}),
        stop(0.6, {0, 0, 1, 0.8}),
    };
    // The base is white, which none of the stops use, so padding with the base colour by mistake
    // would show up.
    const Vector vector(SRGB {1, 1, 1, 1}, given);
    ASSERT_EQ(vector.values.size(), 324u);
    // Slot 1 is stored premultiplied.
    EXPECT_EQ(vector.values[9], 0.25);
    // Slot 1 starts at 4 + 5 * 1 = 9 with its location, and its channels follow at 10 to 13. Green
    // 1 with alpha 0.5 is stored as 0.5.
    EXPECT_EQ(vector.values[10], 0.0);
    EXPECT_EQ(vector.values[11], 0.5);
    EXPECT_EQ(vector.values[12], 0.0);
    EXPECT_EQ(vector.values[13], 0.5);

    const QGradientStops stops = vector.stops();
    ASSERT_EQ(stops.size(), 64);
    EXPECT_EQ(stops[0].first, 0.0);
    expectColor(stops[0].second, 1, 0, 0, 1);
    EXPECT_EQ(stops[1].first, 0.25);
    expectColor(stops[1].second, 0, 1, 0, 0.5);
    EXPECT_EQ(stops[2].first, 0.6);
    expectColor(stops[2].second, 0, 0, 1, 0.8);
    for (int slot = 3; slot < 64; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(stops[slot].first, 1.0);
        expectColor(stops[slot].second, 0, 0, 1, 0.8);
    }
}

TEST(ThemePaintVector, keepsTheFirst64StopsOfALongerList)
{
    std::vector<ThemeGradient::Stop> given;
    for (int index = 0; index < 70; ++index)
        given.push_back(stop(index / 69.0, {index / 69.0, 0, 0, 1}));
    const Vector vector(SRGB {0, 0, 0, 1}, given);
    ASSERT_EQ(vector.values.size(), 324u);
    // The last slot's location is at 4 + 5 * 63 = 319. It holds 63 / 69, about 0.913, so the list
    // is cut off: it is neither resampled nor stretched to end at 1.
    EXPECT_EQ(vector.values[4 + 5 * 63], 63 / 69.0);
}

TEST(ThemePaintVector, clampsWhatItReads)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The channels before readLocation are raw premultiplied values, and the read fields are the
    // expected straight ones. Rows marked clear leave those out, since they are not compared.
    const struct {
        const char* name;
        double location, red, green, blue, alpha;
        double readLocation;
        bool clear;
        double readRed, readGreen, readBlue, readAlpha;
    } rows[] = {
        {"zero alpha", 0.5, 0.1, 0.1, 0.1, 0, 0.5, true},
        {"negative alpha", 0.5, 0.1, 0.1, 0.1, -0.3, 0.5, true},
        {"NaN alpha", 0.5, 0.1, 0.1, 0.1, nan, 0.5, true},
        {"alpha above one", 0.5, 1.7, 0.85, 0, 1.7, 0.5, false, 1, 0.85, 0, 1},
        {"location below zero", -0.2, 0.5, 0.5, 0.5, 1, 0, false, 0.5, 0.5, 0.5, 1},
        {"location above one", 1.3, 0.5, 0.5, 0.5, 1, 1, false, 0.5, 0.5, 0.5, 1},
        {"NaN location", nan, 0.5, 0.5, 0.5, 1, 0, false, 0.5, 0.5, 0.5, 1},
        {"channels out of range", 0.5, 0.9, -0.2, nan, 0.5, 0.5, false, 1, 0, 0, 0.5},
        {"infinite channel", 0.5, infinity, 0.25, 0.25, 0.5, 0.5, false, 1, 0.5, 0.5, 0.5},
    };
    // Alpha is clamped before the division. With a stored alpha of 1.7, green 0.85 reads as 0.85 /
    // 1 = 0.85, not 0.85 / 1.7 = 0.5. Channels are clamped after it: 0.9 / 0.5 = 1.8 becomes 1.
    // NaN reads as 0 for a location or channel, and as clear for alpha.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Vector vector = withSlot0(row.location, row.red, row.green, row.blue, row.alpha);
        const QGradientStop read = vector.stops().at(0);
        EXPECT_EQ(read.first, row.readLocation);
        if (row.clear)
            EXPECT_EQ(read.second, QColor(Qt::transparent));
        else
            expectColor(read.second, row.readRed, row.readGreen, row.readBlue, row.readAlpha);
        // The same slot read as one colour from its first channel.
        const QColor single = vector.color(5);
        EXPECT_EQ(single, read.second);
    }
}

TEST(ThemePaintVector, readsBeyondItsValuesAsClear)
{
    const Vector empty;
    EXPECT_EQ(empty.color(0), QColor(Qt::transparent));
    // A vector without values still yields 64 stops, so callers can rely on the count.
    const QGradientStops stops = empty.stops();
    ASSERT_EQ(stops.size(), 64);
    EXPECT_EQ(stops[10].second, QColor(Qt::transparent));
    const Vector full(SRGB {1, 1, 1, 1}, {});
    // A colour needs four values, and starting at 322 only two remain before the end at 324. The
    // result is clear, not a colour made from part of the data.
    EXPECT_EQ(full.color(322), QColor(Qt::transparent));
}

TEST(ThemePaintVector, arithmetic)
{
    const Vector v(SRGB {0.5, 0.25, 1.0, 0.5}, std::vector {stop(0, {1, 0, 0, 1}), stop(1, {0, 0, 1, 0.4})});
    EXPECT_EQ(Vector::zero() + v, v);
    EXPECT_EQ(v - v, Vector::zero());
    EXPECT_EQ(Vector::zero().values.size(), 324u);
    // An empty operand on either side makes the result empty. The neutral element is therefore
    // zero(), with its 324 values, and not a default-constructed vector.
    EXPECT_TRUE((v + Vector()).values.empty());
    EXPECT_TRUE((Vector() - v).values.empty());
    EXPECT_EQ(Vector::zero().magnitudeSquared(), 0.0);
    EXPECT_EQ(Vector().magnitudeSquared(), 0.0);

    Vector halved = v;
    halved.scale(0.5);
    for (std::size_t index = 0; index < v.values.size(); ++index)
        EXPECT_EQ(halved.values[index], v.values[index] * 0.5) << index;
    Vector empty;
    empty.scale(2);
    EXPECT_TRUE(empty.values.empty());

    Vector accumulated = v;
    accumulated += v;
    accumulated -= v;
    // Exact equality is fair here because doubling a value and subtracting it again loses nothing
    // in floating point.
    EXPECT_EQ(accumulated, v);

    double expected = 0;
    for (double value : v.values)
        expected += value * value;
    // Compared exactly, so the squares must be summed in index order as above; another order could
    // round differently.
    EXPECT_EQ(v.magnitudeSquared(), expected);
}

// Halfway between two paints the colour is the blend of the premultiplied values, which
// keeps a fading-in colour from flashing the hue of a clear one.
TEST(ThemePaintVector, interpolationBlendsPremultipliedColours)
{
    const Vector from(SRGB {1, 0, 0, 1}, {});
    const Vector to(SRGB {0, 0, 1, 0}, {});
    // The order matters: take the difference, scale it, then add the start. Clear blue is stored
    // as four zeros, so halfway holds red 0.5 and alpha 0.5, which reads back as 0.5 / 0.5 = 1,
    // pure red. Blending straight channels would have given a purple of 0.5 red and 0.5 blue.
    Vector halfway = to - from;
    halfway.scale(0.5);
    halfway += from;
    expectColor(halfway.color(0), 1, 0, 0, 0.5);
}

} // namespace
} // namespace plenix::themes
