/*
 * Pins down the colour arithmetic under the themes, mostly with tables of inputs and expected
 * results. Raw numbers or an sRGB colour become a validated seed of lightness, chroma and hue,
 * ColorMath maps a seed to one that can be displayed together with its sRGB colour, and the sRGB
 * type supplies hex text, compositing and contrast. The JSON tests send seeds and colours out and
 * back, and show that decoding applies the same seed rules as creating one. Where a rule is meant
 * to be exact the tests compare with plain equality, and tolerances appear where a conversion
 * rounds.
 */
#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeCoding.h"

#include "app/plenixes/themes/ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plenix::themes {
namespace {

using testing::isFormatError;
using testing::isInvalidSeed;
using testing::parse;
using testing::seed;

// NaN fails ordinary range comparisons, so the tables below use it to catch checks that are
// written to reject what is outside instead of accepting what is inside.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Rows that expect a refusal leave out the last two fields, which are not read for them.
struct SeedRow {
    const char* name;
    double lightness;
    double chroma;
    double hue;
    bool valid;
    double expectedChroma = 0;
    double expectedHue = 0;
};

TEST(ThemeSeedTest, ValidationNormalisesOrRefuses)
{
    // A chroma of 1e-7 or less becomes 0 and takes the hue with it, so 5e-8 at hue 123 gives 0 and
    // 0, while 1.1e-7 keeps both values. Chroma above 0.5 and lightness outside 0 to 1 are
    // refused, not clamped.
    const SeedRow rows[] = {
        {"chroma below the floor", 0.5, 5e-8, 123, true, 0, 0},
        {"chroma at the floor", 0.5, 1e-7, 123, true, 0, 0},
        {"chroma just above the floor", 0.5, 1.1e-7, 123, true, 1.1e-7, 123},
        {"chroma 0 clears the hue", 0.5, 0, 123, true, 0, 0},
        {"negative hue wraps", 0.5, 0.1, -30, true, 0.1, 330},
        {"hue 720", 0.5, 0.1, 720, true, 0.1, 0},
        {"hue 360", 0.5, 0.1, 360, true, 0.1, 0},
        {"hue -360", 0.5, 0.1, -360, true, 0.1, 0},
        {"tiny negative remainder rounds to 360", 0.5, 0.1, -1e-14, true, 0.1, 360},
        {"largest chroma", 0.5, 0.5, 10, true, 0.5, 10},
        {"chroma over 0.5", 0.5, 0.5000001, 10, false},
        {"negative chroma", 0.5, -0.1, 10, false},
        {"lightness -0", -0.0, 0.1, 10, true, 0.1, 10},
        {"lightness 1", 1, 0.1, 10, true, 0.1, 10},
        {"lightness over 1", 1.0000001, 0.1, 10, false},
        {"negative lightness", -0.1, 0.1, 10, false},
        {"NaN lightness", nan, 0.1, 10, false},
        {"NaN chroma", 0.5, nan, 10, false},
        {"NaN hue", 0.5, 0.1, nan, false},
        {"infinite hue", 0.5, 0.1, infinity, false},
        {"infinite lightness", infinity, 0.1, 10, false},
    };
    for (const SeedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto made = ThemeSeed::create(row.lightness, row.chroma, row.hue);
        // Stops at a mismatch, because the lines below read either the error or the seed and the
        // other one would not be there.
        ASSERT_EQ(made.has_value(), row.valid);
        if (!row.valid) {
            EXPECT_EQ(made.error(), ThemeFailure::invalidSeed());
            continue;
        }
        EXPECT_EQ(made->lightness(), row.lightness);
        EXPECT_EQ(made->chroma(), row.expectedChroma);
        // Hues wrap by whole turns, so -30 becomes 330 and 720 becomes 0. The upper end can still
        // be reached: -1e-14 + 360 rounds to exactly 360, since doubles just below 360 are about
        // 5.7e-14 apart. Code using a hue must therefore accept 360 as well as 0.
        EXPECT_EQ(made->hue(), row.expectedHue);
    }
}

struct SRGBSeedRow {
    const char* name;
    SRGB color;
    bool valid;
};

TEST(ThemeSeedTest, FromSRGBAcceptsOnlyOpaqueInRangeColours)
{
    // Alpha has to be exactly 1, as a seed has nowhere to keep it, and channels get no tolerance.
    // Negative zero passes because it compares equal to zero.
    const SRGBSeedRow rows[] = {
        {"opaque", {0.2, 0.4, 0.6, 1}, true},
        {"negative zero channel", {-0.0, 0.4, 0.6, 1}, true},
        {"alpha 0.999", {0.2, 0.4, 0.6, 0.999}, false},
        {"channel over 1", {1.1, 0.4, 0.6, 1}, false},
        {"negative channel", {0.2, -0.01, 0.6, 1}, false},
        {"NaN channel", {0.2, 0.4, nan, 1}, false},
        {"NaN alpha", {0.2, 0.4, 0.6, nan}, false},
    };
    for (const SRGBSeedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto made = ThemeSeed::fromSRGB(row.color);
        EXPECT_EQ(made.has_value(), row.valid);
        if (!made) {
            EXPECT_EQ(made.error(), ThemeFailure::invalidSeed());
        }
    }
}

TEST(ThemeSeedTest, WhiteHasNoChromaAndLightnessJustBelowOne)
{
    const auto white = ThemeSeed::fromSRGB({1, 1, 1, 1});
    ASSERT_TRUE(white);
    // The conversion lands a hair short of 1, so code must not test a lightness for equality with
    // 1 to recognise white.
    EXPECT_LT(white->lightness(), 1.0);
    EXPECT_NEAR(white->lightness(), 0.99999999, 1e-8);
    // These are exact zeros: whatever small residue the conversion leaves in a grey has to be
    // dropped, or white would carry a meaningless hue.
    EXPECT_EQ(white->chroma(), 0.0);
    EXPECT_EQ(white->hue(), 0.0);
}

TEST(ThemeSeedTest, RoseIsTheSeedOfItsCodeAndDisplaysAsIt)
{
    const ThemeSeed& rose = ThemeSeed::rose();
    // The allowances are half a unit in the last decimal written, 5e-5 for four places and 5e-3
    // for two.
    EXPECT_NEAR(rose.lightness(), 0.8807, 5e-5);
    EXPECT_NEAR(rose.chroma(), 0.0724, 5e-5);
    EXPECT_NEAR(rose.hue(), 337.34, 5e-3);
    EXPECT_EQ(rose.displayColor().hex(), "#F8C6E9");
    // Both calls return the same object, so a reference to it can be kept instead of a copy.
    EXPECT_EQ(&rose, &ThemeSeed::rose());
}

// Converts the seed to linear light and accepts channels up to 1e-7 outside 0 to 1. The condition
// is negated as a whole so that a NaN channel, which fails both comparisons, makes the result
// false.
bool linearWithinTolerance(const ThemeSeed& mapped)
{
    for (const double channel : ColorMath::rgb(mapped)) {
        if (!(channel >= -1e-7 && channel <= 1.0000001))
            return false;
    }
    return true;
}

TEST(ThemeColorMathTest, MapKeepsInGamutSeedsAndReducesOthers)
{
    const ThemeSeed inside = seed(0.7, 0.05, 200);
    const auto [keptSeed, keptDisplay] = ColorMath::map(inside);
    // A seed that already fits comes back exactly as it was, with no drift from a round trip
    // through RGB.
    EXPECT_EQ(keptSeed, inside);
    EXPECT_EQ(keptDisplay.alpha, 1.0);

    for (const double hue : {0.0, 90.0, 150.0, 264.0, 330.0}) {
        SCOPED_TRACE(hue);
        const ThemeSeed outside = seed(0.6, 0.4, hue);
        const auto [mapped, display] = ColorMath::map(outside);
        // Chroma is the one component given up to reach the gamut, so lightness and hue are
        // compared exactly.
        EXPECT_EQ(mapped.lightness(), outside.lightness());
        EXPECT_EQ(mapped.hue(), outside.hue());
        EXPECT_LT(mapped.chroma(), outside.chroma());
        EXPECT_TRUE(linearWithinTolerance(mapped));
        // The linear channels may stray by 1e-7 but isInGamut allows nothing, so the display
        // colour has to be brought fully into range.
        EXPECT_TRUE(display.isInGamut());
    }
}

TEST(ThemeColorMathTest, MapOfFullLightnessIsWhite)
{
    for (const double chroma : {0.0, 0.1, 0.3, 0.5}) {
        for (const double hue : {0.0, 120.0, 240.0}) {
            SCOPED_TRACE(::testing::PrintToString(chroma) + " " + ::testing::PrintToString(hue));
            const auto [mapped, display] = ColorMath::map(seed(1, chroma, hue));
            // No chroma fits at full lightness, so even 0.5 drops to 0, and a seed without chroma
            // has no hue either.
            EXPECT_EQ(mapped.chroma(), 0.0);
            EXPECT_EQ(mapped.hue(), 0.0);
            EXPECT_EQ(display.hex(), "#FFFFFF");
            EXPECT_NEAR(display.red, 1, 1e-9);
            EXPECT_NEAR(display.green, 1, 1e-9);
            EXPECT_NEAR(display.blue, 1, 1e-9);
        }
    }
}

struct DarkChromaRow {
    double hue;
    double chroma;
};

// Linear light comes from cubing sums of OKLab values, so near black a visible amount of chroma
// makes almost no light: 0.005 cubed is 1.25e-7, about the size of the tolerance. Mapping
// therefore does not reach zero chroma here, and the limit depends on the hue.
TEST(ThemeColorMathTest, MapOfZeroLightnessKeepsTheChromaTheToleranceAdmits)
{
    // The chroma a linear tolerance of 1e-7 admits at lightness 0, bisected independently.
    const DarkChromaRow rows[] = {
        {0, 0.01069},
        {30, 0.00537},
        {90, 0.00301},
        {180, 0.00730},
        {270, 0.00517},
        {330, 0.01079},
        {345, 0.01250},
    };
    for (const DarkChromaRow& row : rows) {
        SCOPED_TRACE(row.hue);
        const auto [mapped, display] = ColorMath::map(seed(0, 0.4, row.hue));
        // The table has five decimals, so 5e-6 accepts its rounding and no more.
        EXPECT_NEAR(mapped.chroma(), row.chroma, 5e-6);
        EXPECT_EQ(display.hex(), "#000000");
    }
    // Sweeps 72 hues, 0 to 355, with bounds just outside the extremes of the table, 0.00301 and
    // 0.01250, to catch a hue where the search for the limit goes astray.
    for (double hue = 0; hue < 360; hue += 5) {
        SCOPED_TRACE(hue);
        const auto [mapped, display] = ColorMath::map(seed(0, 0.4, hue));
        EXPECT_GT(mapped.chroma(), 0.003);
        EXPECT_LT(mapped.chroma(), 0.0126);
        EXPECT_EQ(display.hex(), "#000000");
    }
}

TEST(ThemeColorMathTest, LabOfGreysHasNoChromaAndRoundTripsThroughRgb)
{
    const OKLab black = ColorMath::lab({0, 0, 0, 1});
    EXPECT_EQ(black.L, 0.0);
    const OKLab grey = ColorMath::lab({0.5, 0.5, 0.5, 0.2});
    // What is left of the chroma stays under the 1e-7 floor for seeds, so a grey turned into a
    // seed ends with no chroma and no hue.
    EXPECT_LT(std::hypot(grey.a, grey.b), 1e-7);

    // Alpha is ignored, and the seed of a colour converts back to its linear light within
    // what the ten-decimal matrices allow.
    const SRGB color {0.2, 0.4, 0.6, 1};
    const auto linear = ColorMath::rgb(ThemeSeed::fromSRGB(color).value());
    // The expected value is the sRGB decoding curve written out, in the branch for channels above
    // 0.04045; 0.2 decodes to about 0.0331.
    EXPECT_NEAR(linear[0], std::pow((0.2 + 0.055) / 1.055, 2.4), 1e-6);
    EXPECT_NEAR(linear[1], std::pow((0.4 + 0.055) / 1.055, 2.4), 1e-6);
    EXPECT_NEAR(linear[2], std::pow((0.6 + 0.055) / 1.055, 2.4), 1e-6);
}

struct HexRow {
    SRGB color;
    const char* hex;
};

TEST(ThemeSRGBTest, HexRoundsHalvesAwayFromZeroAndIgnoresAlpha)
{
    // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hex. Alpha changes nothing, so a
    // transparent white still reads FFFFFF.
    const HexRow rows[] = {
        {{1, 0.5, 0, 1}, "#FF8000"},
        {{1, 0.5, 0, 0.25}, "#FF8000"},
        {{0, 0, 0, 1}, "#000000"},
        {{1, 1, 1, 0}, "#FFFFFF"},
        {{0.2, 0.4, 0.6, 1}, "#336699"},
        {{248.0 / 255, 198.0 / 255, 233.0 / 255, 1}, "#F8C6E9"},
    };
    for (const HexRow& row : rows)
        EXPECT_EQ(row.color.hex(), row.hex);
}

struct GamutRow {
    const char* name;
    SRGB color;
    bool inGamut;
};

TEST(ThemeSRGBTest, InGamutHasNoTolerance)
{
    // Alpha is held to the same 0 to 1 range as the colour channels, and an excess of 1e-9 is
    // already too much.
    const GamutRow rows[] = {
        {"all in range", {0, 0.5, 1, 1}, true},
        {"negative zero", {-0.0, 0.5, 1, 1}, true},
        {"just over one", {1.0000001, 0.5, 1, 1}, false},
        {"just below zero", {-1e-9, 0.5, 1, 1}, false},
        {"alpha over one", {0, 0.5, 1, 1.5}, false},
        {"NaN", {nan, 0.5, 1, 1}, false},
        {"infinite", {0, infinity, 1, 1}, false},
    };
    for (const GamutRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.color.isInGamut(), row.inGamut);
    }
}

TEST(ThemeSRGBTest, EqualityIsFloatingPointEquality)
{
    EXPECT_EQ((SRGB {-0.0, 0, 0, 1}), (SRGB {0, 0, 0, 1}));
    // A colour holding NaN is unequal even to an identical one, as with plain doubles.
    EXPECT_NE((SRGB {nan, 0, 0, 1}), (SRGB {nan, 0, 0, 1}));
    EXPECT_NE((SRGB {0, 0, 0, 1}), (SRGB {0, 0, 0, 0.5}));
}

struct CompositeRow {
    const char* name;
    SRGB source;
    SRGB backdrop;
    SRGB expected;
};

TEST(ThemeSRGBTest, CompositingIsSourceOverWithStraightAlpha)
{
    // Half red over half blue has alpha 0.5 + 0.5 * 0.5 = 0.75; red is 0.5 / 0.75 = 2/3 and blue
    // 0.25 / 0.75 = 1/3. With no alpha at all that division would be 0 / 0, so the result is all
    // zeros, and a NaN alpha ends the same way.
    const CompositeRow rows[] = {
        {"opaque over translucent", {0.9, 0.1, 0.3, 1}, {0, 0, 1, 0.5}, {0.9, 0.1, 0.3, 1}},
        {"opaque over nothing", {0.9, 0.1, 0.3, 1}, {0, 0, 0, 0}, {0.9, 0.1, 0.3, 1}},
        {"nothing over nothing", {0.5, 0.5, 0.5, 0}, {0.5, 0.5, 0.5, 0}, {0, 0, 0, 0}},
        {"half black over white", {0, 0, 0, 0.5}, {1, 1, 1, 1}, {0.5, 0.5, 0.5, 1}},
        {"half over half", {1, 0, 0, 0.5}, {0, 0, 1, 0.5}, {2.0 / 3, 0, 1.0 / 3, 0.75}},
        {"NaN alpha", {1, 0, 0, nan}, {0, 0, 1, 1}, {0, 0, 0, 0}},
    };
    for (const CompositeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const SRGB result = row.source.composited(row.backdrop);
        EXPECT_DOUBLE_EQ(result.red, row.expected.red);
        EXPECT_DOUBLE_EQ(result.green, row.expected.green);
        EXPECT_DOUBLE_EQ(result.blue, row.expected.blue);
        EXPECT_DOUBLE_EQ(result.alpha, row.expected.alpha);
    }
}

TEST(ThemeSRGBTest, ContrastRunsFromOneToTwentyOne)
{
    const SRGB black {0, 0, 0, 1};
    const SRGB white {1, 1, 1, 1};
    const SRGB rose = ThemeSeed::rose().displayColor();
    // The ratio is (1 + 0.05) / (0 + 0.05) = 21, with the lighter colour on top whichever side it
    // is called on.
    EXPECT_DOUBLE_EQ(black.contrast(white), 21.0);
    EXPECT_DOUBLE_EQ(white.contrast(black), 21.0);
    EXPECT_EQ(rose.contrast(rose), 1.0);
    EXPECT_DOUBLE_EQ(white.luminance(), 1.0);
    EXPECT_EQ(black.luminance(), 0.0);
    // A transparent foreground leaves the backdrop as it was.
    EXPECT_EQ((SRGB {0, 0, 0, 0}).contrast(white), 1.0);
    // The backdrop's alpha takes no part in its luminance.
    EXPECT_EQ((SRGB {1, 1, 1, 0.3}).luminance(), white.luminance());
}

TEST(ThemeSRGBTest, PremultipliedEncodedRoundsToFloat)
{
    // Colour channels are multiplied by alpha after encoding, 0.25 * 0.5 = 0.125, and these
    // products are exact in binary, so plain equality works.
    const auto values = (SRGB {0.5, 0.25, 1, 0.5}).premultipliedEncoded();
    EXPECT_EQ(values, (std::array<float, 4> {0.25f, 0.125f, 0.5f, 0.5f}));
    const auto third = (SRGB {1.0 / 3, 0, 0, 1}).premultipliedEncoded();
    EXPECT_EQ(third[0], static_cast<float>(1.0 / 3));
}

TEST(ThemeFailureTest, EqualityComparesTheRecipeOnlyForUnsupportedRecipes)
{
    EXPECT_EQ(ThemeFailure::unsupportedRecipe(2), ThemeFailure::unsupportedRecipe(2));
    EXPECT_NE(ThemeFailure::unsupportedRecipe(2), ThemeFailure::unsupportedRecipe(3));
    EXPECT_EQ(ThemeFailure::gradientLimit(), ThemeFailure::gradientLimit());
    EXPECT_NE(ThemeFailure::invalidSeed(), ThemeFailure::gradientLimit());
    EXPECT_NE(ThemeFailure::contrastFailure(), ThemeFailure::configurationLimit());
}

TEST(ThemeColorJSONTest, SeedsEncodeInFieldOrderAndRoundTripExactly)
{
    const ThemeSeed& rose = ThemeSeed::rose();
    const ThemeJSON encoded = encodeJSON(rose);
    ASSERT_EQ(encoded.size(), 3u);
    // Checks the order of the keys as well as their names. A JSON object that sorts its keys would
    // put chroma first and fail here.
    auto key = encoded.begin();
    EXPECT_EQ((key++).key(), "lightness");
    EXPECT_EQ((key++).key(), "chroma");
    EXPECT_EQ((key++).key(), "hue");
    const auto decoded = decodeJSON<ThemeSeed>(parse(encoded.dump()));
    ASSERT_TRUE(decoded);
    // Exact equality after a trip through text needs the dump to write enough digits to restore
    // the same doubles.
    EXPECT_EQ(*decoded, rose);
}

struct SeedJSONRow {
    const char* name;
    const char* text;
    bool valid;
    double hue = 0;
};

TEST(ThemeColorJSONTest, SeedDecodingValidates)
{
    // Decoded numbers go through the same rules as created seeds: hue -90 becomes 270, and chroma
    // 0 clears the hue 45.
    const SeedJSONRow rows[] = {
        {"negative hue", R"({"lightness":0.5,"chroma":0.1,"hue":-90})", true, 270},
        {"integer numbers", R"({"lightness":1,"chroma":0,"hue":45})", true, 0},
        {"extra keys ignored", R"({"hue":12,"chroma":0.1,"lightness":0.5,"alpha":1})", true, 12},
        {"chroma 0.6", R"({"lightness":0.5,"chroma":0.6,"hue":10})", false},
        {"lightness 2", R"({"lightness":2,"chroma":0.1,"hue":10})", false},
    };
    for (const SeedJSONRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = decodeJSON<ThemeSeed>(parse(row.text));
        ASSERT_EQ(decoded.has_value(), row.valid);
        if (row.valid)
            EXPECT_EQ(decoded->hue(), row.hue);
        else
            EXPECT_TRUE(isInvalidSeed(decoded.error()));
    }
}

struct FormatRow {
    const char* name;
    const char* text;
    ThemeFormatError::Kind kind;
};

TEST(ThemeColorJSONTest, MalformedSeedsAreFormatErrors)
{
    // These texts fail on their structure before any range is looked at, and so give a different
    // error from a seed out of range. A null value counts as a missing key, not as a wrong type.
    const FormatRow rows[] = {
        {"missing hue", R"({"lightness":0.5,"chroma":0.1})", ThemeFormatError::Kind::keyNotFound},
        {"null chroma", R"({"lightness":0.5,"chroma":null,"hue":1})", ThemeFormatError::Kind::keyNotFound},
        {"text lightness", R"({"lightness":"0.5","chroma":0.1,"hue":1})", ThemeFormatError::Kind::typeMismatch},
        {"not an object", R"([0.5,0.1,1])", ThemeFormatError::Kind::typeMismatch},
    };
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = decodeJSON<ThemeSeed>(parse(row.text));
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(isFormatError(decoded.error(), row.kind));
    }
}

TEST(ThemeColorJSONTest, ColoursDecodeTheirSeedOnly)
{
    // The display half is taken as stored, even out of range.
    const auto unchecked = decodeJSON<ThemeColor>(parse(
        R"({"oklch":{"lightness":0.5,"chroma":0.1,"hue":-10},"display":{"red":5,"green":0,"blue":-1,"alpha":0.5}})"));
    ASSERT_TRUE(unchecked);
    // The seed half is normalised, -10 to 350, while the display half beside it keeps its red of
    // 5.
    EXPECT_EQ(unchecked->oklch.hue(), 350);
    EXPECT_EQ(unchecked->display, (SRGB {5, 0, -1, 0.5}));

    const auto badSeed = decodeJSON<ThemeColor>(
        parse(R"({"oklch":{"lightness":0.5,"chroma":0.6,"hue":10},"display":{"red":0,"green":0,"blue":0,"alpha":1}})"));
    ASSERT_FALSE(badSeed);
    EXPECT_TRUE(isInvalidSeed(badSeed.error()));

    const auto noAlpha = decodeJSON<ThemeColor>(
        parse(R"({"oklch":{"lightness":0.5,"chroma":0.1,"hue":10},"display":{"red":0,"green":0,"blue":0}})"));
    ASSERT_FALSE(noAlpha);
    // The error holds one of several types, and get_if returns null when it is not a format error,
    // hence the check before path is read.
    const auto* format = std::get_if<ThemeFormatError>(&noAlpha.error());
    ASSERT_NE(format, nullptr);
    // The path joins the nested keys with a dot, so the message points at the inner field and not
    // just at the display object.
    EXPECT_EQ(format->path, "display.alpha");

    const ThemeColor color = ThemeColor::make(ThemeSeed::rose());
    const ThemeJSON encoded = encodeJSON(color);
    EXPECT_EQ(encoded.begin().key(), "oklch");
    EXPECT_EQ(encoded["display"].begin().key(), "red");
    const auto decoded = decodeJSON<ThemeColor>(parse(encoded.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, color);
}

} // namespace
} // namespace plenix::themes
