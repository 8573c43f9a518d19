/*
 * Checks the three-anchor gradient that is refined by splitting segments until straight blends
 * between neighbouring stops stay within 1/255 of the true colour. Most of the proof sits in one
 * helper, which recomputes stop positions, sample count and error from the finished record and is
 * reused for single seeds and for a whole grid of them. The remaining tests cover refusal at the
 * limits, lookup by position, the line geometry and the JSON form. Stored gradients follow looser
 * rules than made ones: decoding checks shape and seeds but not stop order.
 */
#include "app/plenixes/themes/ThemeGradient.h"
#include "app/plenixes/themes/ThemePreset.h"

#include "app/plenixes/themes/ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace plenix::themes {
namespace {

using testing::color;
using testing::isFormatError;
using testing::isInvalidSeed;
using testing::parse;
using testing::seed;

// Re-measures a made gradient from the outside: every invariant of the record, and the
// error its final segments show at the sampled fractions.
void expectSoundGradient(const ThemeGradient& gradient, const std::array<ThemeColor, 3>& colors)
{
    // An ASSERT in a helper leaves only the helper, which is enough to protect the indexing below;
    // the calling test carries on.
    ASSERT_EQ(gradient.anchors.size(), 3u);
    EXPECT_EQ(gradient.anchors[0], (ThemeGradient::Stop {0, colors[0]}));
    EXPECT_EQ(gradient.anchors[1], (ThemeGradient::Stop {0.5, colors[1]}));
    EXPECT_EQ(gradient.anchors[2], (ThemeGradient::Stop {1, colors[2]}));
    EXPECT_EQ(gradient.angle, 135.0);

    const auto& stops = gradient.stops;
    ASSERT_GE(stops.size(), 3u);
    // Three anchors are the least a gradient can have, and 64 stops is the limit at which making
    // one fails.
    EXPECT_LE(stops.size(), 64u);
    EXPECT_EQ(stops.front(), gradient.anchors[0]);
    EXPECT_EQ(stops.back(), gradient.anchors[2]);
    // Splitting must keep the middle anchor, so that the exact seed colour stays in the gradient.
    EXPECT_NE(std::ranges::find(stops, gradient.anchors[1]), stops.end());

    // Each examination either accepts a final segment or inserts a stop.
    const auto segments = static_cast<std::int64_t>(stops.size()) - 1;
    // Making starts from the three anchors and adds one stop per failed examination.
    const auto insertions = static_cast<std::int64_t>(stops.size()) - 3;
    // Each examination takes three samples. Three stops mean 2 segments and 0 insertions, so 6
    // samples; four stops mean 3 and 1, so 12.
    EXPECT_EQ(gradient.sampleCount, 3 * (segments + insertions));

    double worst = 0;
    for (std::size_t index = 0; index + 1 < stops.size(); ++index) {
        const double p0 = stops[index].position;
        const double p1 = stops[index + 1].position;
        EXPECT_LT(p0, p1);
        // Midpoints of midpoints: a power-of-two denominator, exactly.
        const double scaled = std::ldexp(p0, 30);
        // Scaling by a power of two is exact, so a whole result means the position has at most 30
        // binary places. For example 0.5625 becomes 9 times 2 to the 26th, while 0.1 would leave a
        // fraction.
        EXPECT_EQ(scaled, std::trunc(scaled)) << p0;
        // Stops at 0 and 0.5 hold the anchor colours themselves, which a blend matches only to
        // within rounding. Position 1 does not come up here, because the loop stops one short of
        // the last stop.
        if (p0 != 0 && p0 != 0.5) {
            EXPECT_EQ(stops[index].color, gradient.color(p0));
        }
        for (const double f : {0.25, 0.5, 0.75}) {
            // The true colour comes from blending the anchors, while the value it is compared with
            // is a straight line between two stops' display channels, as a renderer would draw it.
            const SRGB truth = gradient.color(p0 + (p1 - p0) * f).display;
            const SRGB& d0 = stops[index].color.display;
            const SRGB& d1 = stops[index + 1].color.display;
            worst = std::max({worst, std::fabs(truth.red - (d0.red + (d1.red - d0.red) * f)),
                std::fabs(truth.green - (d0.green + (d1.green - d0.green) * f)),
                std::fabs(truth.blue - (d0.blue + (d1.blue - d0.blue) * f))});
        }
    }
    // Exact equality, so the sampling and interpolation above must keep the same floating-point
    // form as the code being tested; an algebraically equal rewrite could differ in the last bits.
    EXPECT_EQ(gradient.maximumSampledChannelError, worst);
    EXPECT_LE(worst, 1.0 / 255);
}

TEST(ThemeGradientTest, NeedsExactlyThreeColours)
{
    const ThemeColor one = color(0.7, 0.1, 30);
    // The counts lie on both sides of three and include the empty span, which must be refused
    // without reading an element.
    for (const std::size_t count : {0u, 1u, 2u, 4u}) {
        const std::vector<ThemeColor> colors(count, one);
        const auto made = ThemeGradient::make(std::span<const ThemeColor>(colors));
        ASSERT_FALSE(made) << count;
        EXPECT_EQ(made.error(), ThemeFailure::gradientLimit());
    }
}

// The smallest case: both segments pass at once, nothing is inserted, and 2 examinations of 3
// samples give 6.
TEST(ThemeGradientTest, EqualColoursGiveOnlyTheAnchors)
{
    const ThemeColor one = color(0.7, 0.1, 30);
    const std::array colors {one, one, one};
    const auto made = ThemeGradient::make(colors);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->stops, made->anchors);
    EXPECT_EQ(made->sampleCount, 6);
    expectSoundGradient(*made, colors);
}

// Made from a single seed, the gradient places anchors 24 degrees of hue before and after it,
// keeping lightness and chroma.
TEST(ThemeGradientTest, ShellSeedSweepsTheHue)
{
    // Without chroma there is no hue to sweep, so the three anchors are equal and no segment needs
    // a split.
    const auto grey = ThemeGradient::make(seed(0.6, 0, 0));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->stops.size(), 3u);
    EXPECT_EQ(grey->sampleCount, 6);
    EXPECT_EQ(grey->anchors[0].color, grey->anchors[1].color);
    EXPECT_EQ(grey->anchors[1].color, grey->anchors[2].color);

    const auto sweep = ThemeGradient::make(seed(0.7, 0.1, 10));
    ASSERT_TRUE(sweep);
    // Hue wraps around the circle: 10 - 24 = -14, which is stored as 346.
    EXPECT_EQ(sweep->anchors[0].color.oklch.hue(), 346.0);
    EXPECT_EQ(sweep->anchors[1].color.oklch.hue(), 10.0);
    EXPECT_EQ(sweep->anchors[2].color.oklch.hue(), 34.0);
    EXPECT_EQ(sweep->anchors[1].color, ThemeColor::make(seed(0.7, 0.1, 10)));
    expectSoundGradient(*sweep,
        {ThemeColor::make(seed(0.7, 0.1, 346)), ThemeColor::make(seed(0.7, 0.1, 10)),
            ThemeColor::make(seed(0.7, 0.1, 34))});
}

// Follows one chain of splits. The segment 0.5 to 1 splits at 0.75, its left half 0.5 to 0.75 at
// 0.625, and the left half of that at 0.5625.
TEST(ThemeGradientTest, FailingSegmentsSplitAtTheirMidpointLeftHalfFirst)
{
    // At this seed the segment from 0.5 to 1 keeps failing on its left half.
    const ThemeSeed shell = seed(0.7, 0.2, 240);
    const auto made = ThemeGradient::make(shell);
    ASSERT_TRUE(made);
    std::vector<double> positions;
    for (const auto& stop : made->stops)
        positions.push_back(stop.position);
    for (const double expected : {0.75, 0.625, 0.5625})
        EXPECT_NE(std::ranges::find(positions, expected), positions.end()) << expected;
    expectSoundGradient(*made,
        {ThemeColor::make(seed(0.7, 0.2, 216)), ThemeColor::make(shell), ThemeColor::make(seed(0.7, 0.2, 264))});
}

// Runs the full check over 4 lightnesses, 3 chromas and 8 hues, 96 gradients. At hue 0 the
// expected first anchor is built from -24, which must give the same colour as the wrapped hue.
TEST(ThemeGradientTest, MadeGradientsAreSoundAcrossSeeds)
{
    for (const double lightness : {0.3, 0.5, 0.7, 0.9}) {
        for (const double chroma : {0.05, 0.2, 0.4}) {
            for (double hue = 0; hue < 360; hue += 45) {
                // Failures inside the helper point at the helper's own lines, so the trace adds
                // the seed that caused them.
                SCOPED_TRACE(::testing::PrintToString(std::array {lightness, chroma, hue}));
                const auto made = ThemeGradient::make(seed(lightness, chroma, hue));
                ASSERT_TRUE(made);
                expectSoundGradient(*made,
                    {ThemeColor::make(seed(lightness, chroma, hue - 24)),
                        ThemeColor::make(seed(lightness, chroma, hue)),
                        ThemeColor::make(seed(lightness, chroma, hue + 24))});
            }
        }
    }
}

// Both budgets, samples and stops, end in the same failure, so the two inputs below are shaped to
// reach one or the other.
TEST(ThemeGradientTest, LimitsFailRatherThanReturnACoarseGradient)
{
    // A colour whose display half disagrees with its OKLCH can never be approached by
    // splitting: next to it every segment misses.
    ThemeColor disagreeing = color(1, 0, 0);
    disagreeing.display = SRGB {0, 0, 0, 1};
    const ThemeColor grey = color(0.5, 0, 0);

    // At the end, accepted halves alternate with splits until the 256 samples run out.
    const auto samples = ThemeGradient::make(std::array {grey, grey, disagreeing});
    ASSERT_FALSE(samples);
    EXPECT_EQ(samples.error(), ThemeFailure::gradientLimit());

    // At the start, the left half fails every time until 64 stops are reached.
    const auto stops = ThemeGradient::make(std::array {disagreeing, grey, grey});
    ASSERT_FALSE(stops);
    EXPECT_EQ(stops.error(), ThemeFailure::gradientLimit());

    // A display channel that cannot be measured never passes either.
    ThemeColor unmeasurable = grey;
    // Comparisons with NaN are false, so the error test must be written so that a false comparison
    // means failure; otherwise this segment would be accepted.
    unmeasurable.display.red = std::numeric_limits<double>::quiet_NaN();
    const auto nan = ThemeGradient::make(std::array {grey, unmeasurable, grey});
    ASSERT_FALSE(nan);
    EXPECT_EQ(nan.error(), ThemeFailure::gradientLimit());
}

// Positions outside 0 to 1 take the nearest end, and NaN, which has no nearest end, counts as 0.
TEST(ThemeGradientTest, ColorAtClampsThePosition)
{
    const auto made = ThemeGradient::make(seed(0.6, 0.15, 300));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->color(-1), made->color(0));
    EXPECT_EQ(made->color(std::numeric_limits<double>::quiet_NaN()), made->color(0));
    EXPECT_EQ(made->color(2), made->color(1));

    const ThemeColor middle = made->color(0.5);
    const ThemeColor anchor = made->anchors[1].color;
    // The middle is blended and not looked up, so it matches the anchor only within rounding; hue
    // and the display channels get a wider tolerance than lightness and chroma.
    EXPECT_NEAR(middle.oklch.lightness(), anchor.oklch.lightness(), 1e-12);
    EXPECT_NEAR(middle.oklch.chroma(), anchor.oklch.chroma(), 1e-12);
    EXPECT_NEAR(middle.oklch.hue(), anchor.oklch.hue(), 1e-9);
    EXPECT_NEAR(middle.display.red, anchor.display.red, 1e-9);
    EXPECT_NEAR(middle.display.green, anchor.display.green, 1e-9);
    EXPECT_NEAR(middle.display.blue, anchor.display.blue, 1e-9);
    EXPECT_EQ(middle.display.alpha, 1.0);
}

// A box with a CSS-style angle and the expected line, whose ends are given as fractions of the
// box's width and height, with y growing downwards.
struct LineRow {
    const char* name;
    double angle;
    double width;
    double height;
    ThemeGradient::Line line;
};

// For 135 degrees on 200 by 100, the half line reaches 75 units along both axes from the centre
// (100, 50). It runs from (25, -25) to (175, 125), which as fractions is (0.125, -0.25) to (0.875,
// 1.25), so the ends may lie outside the box.
TEST(ThemeGradientTest, LineReachesTheFarCorners)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A size that is zero, negative or NaN falls back to the plain diagonal whatever the angle.
    // The 90 degree rows show this, since a valid square would give a horizontal line there.
    const LineRow rows[] = {
        {"135 on a square", 135, 100, 100, {0, 0, 1, 1}},
        {"90 on a square", 90, 100, 100, {0, 0.5, 1, 0.5}},
        {"0 on a square", 0, 100, 100, {0.5, 1, 0.5, 0}},
        {"135 on a wide box", 135, 200, 100, {0.125, -0.25, 0.875, 1.25}},
        {"zero width", 135, 0, 100, {0, 0, 1, 1}},
        {"negative height", 90, 100, -1, {0, 0, 1, 1}},
        {"NaN height", 90, 100, nan, {0, 0, 1, 1}},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto line = ThemeGradient::line(row.angle, row.width, row.height);
        EXPECT_NEAR(line.startX, row.line.startX, 1e-12);
        EXPECT_NEAR(line.startY, row.line.startY, 1e-12);
        EXPECT_NEAR(line.endX, row.line.endX, 1e-12);
        EXPECT_NEAR(line.endY, row.line.endY, 1e-12);
    }
    const auto made = ThemeGradient::make(seed(0.6, 0.1, 20));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->line(200, 100), ThemeGradient::line(ThemeGradient::standardAngle, 200, 100));
    EXPECT_EQ(ThemeGradient::standardAngle, 135.0);
}

TEST(ThemeGradientJSONTest, RoundTripAndKeys)
{
    const auto made = ThemeGradient::make(seed(0.7, 0.2, 240));
    ASSERT_TRUE(made);
    const ThemeJSON encoded = encodeJSON(*made);
    std::vector<std::string> keys;
    for (auto member = encoded.begin(); member != encoded.end(); ++member)
        keys.push_back(member.key());
    // The order of the keys is part of the format. Sorted keys would put "stops" last and, inside
    // a stop, "color" before "position".
    EXPECT_EQ(keys,
        (std::vector<std::string> {"anchors", "stops", "angle", "maximumSampledChannelError", "sampleCount"}));
    EXPECT_EQ(encoded["stops"][0].begin().key(), "position");

    // Going through text, and not just the JSON object, also proves that the printed numbers read
    // back as the same doubles.
    const auto decoded = decodeJSON<ThemeGradient>(parse(encoded.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, *made);

    // Every preset gradient survives the trip exactly.
    for (const ThemePreset& preset : ThemePreset::all()) {
        // The light gradient stands in for both: a preset that has one must have a dark one too,
        // because it is dereferenced below without its own check.
        if (!preset.lightGradient)
            continue;
        const auto again = decodeJSON<ThemeGradient>(parse(encodeJSON(*preset.darkGradient).dump()));
        ASSERT_TRUE(again) << preset.id;
        EXPECT_EQ(*again, *preset.darkGradient) << preset.id;
    }
}

// Damages one good document in several ways, working on a fresh copy each time so that a failure
// has a single cause.
TEST(ThemeGradientJSONTest, DecodingChecksShapeAndSeeds)
{
    const auto made = ThemeGradient::make(seed(0.7, 0.1, 100));
    ASSERT_TRUE(made);
    const ThemeJSON good = encodeJSON(*made);

    ThemeJSON badSeed = good;
    // A chroma of 0.7 is out of range. The error must stay an invalid seed and not be turned into
    // a general format error, so callers can tell the two apart.
    badSeed["stops"][1]["color"]["oklch"]["chroma"] = 0.7;
    const auto seedFailure = decodeJSON<ThemeGradient>(badSeed);
    ASSERT_FALSE(seedFailure);
    EXPECT_TRUE(isInvalidSeed(seedFailure.error()));

    ThemeJSON twoAnchors = good;
    // Erasing by index leaves a well-formed array of two, so what is refused is the count and not
    // the type.
    twoAnchors["anchors"].erase(2);
    const auto anchorFailure = decodeJSON<ThemeGradient>(twoAnchors);
    ASSERT_FALSE(anchorFailure);
    EXPECT_TRUE(isFormatError(anchorFailure.error(), ThemeFormatError::Kind::dataCorrupted));

    ThemeJSON noCount = good;
    noCount.erase("sampleCount");
    EXPECT_FALSE(decodeJSON<ThemeGradient>(noCount));

    // A stored gradient is used as stored: stops out of order are not refused.
    ThemeJSON reordered = good;
    std::swap(reordered["stops"][0], reordered["stops"][1]);
    EXPECT_TRUE(decodeJSON<ThemeGradient>(reordered));
}

TEST(ThemeGradientJSONTest, StoredGradientsWithOddAnchorsStillBlend)
{
    // Anchors at one position and at the edge of the chroma range would make the blend
    // divide by zero or round just outside the valid range.
    ThemeGradient stored;
    // The record is filled in by hand, since making a gradient would spread its anchors over 0,
    // 0.5 and 1.
    const ThemeColor edge {seed(0.5, 0.5, 33), SRGB {0.5, 0.2, 0.1, 1}};
    stored.anchors = {{0.5, edge}, {0.5, edge}, {0.5, edge}};
    stored.stops = stored.anchors;
    // The positions lie before, on and after the shared anchor position, so both ends of the
    // lookup and the zero-width span are reached.
    for (const double at : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const ThemeColor blended = stored.color(at);
        EXPECT_TRUE(blended.display.isInGamut()) << at;
    }
}

} // namespace
} // namespace plenix::themes
