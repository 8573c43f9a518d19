/*
 * Checks the preset catalogue against tables written out by hand, then how presets are matched,
 * applied and used as the default. The catalogue is addressed by position: colours at 0 to 23,
 * their gradient twins in the same order at 24 to 47, and greys at 48 to 53. The colours form two
 * rings of twelve, rich and soft, and a twin blends its colour with both neighbours in its ring.
 * The row order of the tables is therefore part of what is tested.
 */
#include "app/plenixes/themes/ThemePreset.h"

#include "app/plenixes/themes/ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

namespace plenix::themes {
namespace {

using testing::seed;

// Expected values of one solid colour. The light colour is given as a hex code, the dark one as
// the exact lightness, chroma and hue it is made from.
struct ColorPresetRow {
    const char* id;
    const char* name;
    const char* lightHex;
    double darkLightness;
    double darkChroma;
    double darkHue;
    // Rounded reference seed: lightness and chroma to 4 places, hue to 2.
    double lightness;
    double chroma;
    double hue;
};

// Row k describes catalogue entry k and its twin at 24 + k. The first twelve rows are the rich
// ring and the next twelve the soft ring, and neighbours within a ring are the gradient
// neighbours, so moving a row changes the expected gradients too.
const ColorPresetRow colorRows[] = {
    {"rich-rose", "Rich Rose", "#FFC7C9", 0.2998, 0.03522, 16.057, 0.8798, 0.0640, 16.06},
    {"rich-apricot", "Rich Apricot", "#FFCAB3", 0.2999, 0.0375, 44.636, 0.8799, 0.0682, 44.64},
    {"rich-amber", "Rich Amber", "#F6D19C", 0.2998, 0.044, 76.324, 0.8798, 0.0800, 76.32},
    {"rich-citron", "Rich Citron", "#DEDC9A", 0.3006, 0.04683, 106.556, 0.8806, 0.0852, 106.56},
    {"rich-leaf", "Rich Leaf", "#BEE5AE", 0.3, 0.04642, 136.694, 0.8800, 0.0844, 136.69},
    {"rich-mint", "Rich Mint", "#A0EACC", 0.3001, 0.04661, 167.17, 0.8801, 0.0847, 167.17},
    {"rich-cyan", "Rich Cyan", "#8BEAEB", 0.2988, 0.04325, 196.506, 0.8788, 0.0903, 196.51},
    {"rich-sky", "Rich Sky", "#A3E2FF", 0.3002, 0.04133, 228.223, 0.8802, 0.0752, 228.22},
    {"rich-blue", "Rich Blue", "#C0D9FF", 0.2993, 0.03258, 258.658, 0.8793, 0.0592, 258.66},
    {"rich-violet", "Rich Violet", "#D6D1FF", 0.2995, 0.03475, 290.017, 0.8795, 0.0632, 290.02},
    {"rich-orchid", "Rich Orchid", "#EEC8F7", 0.2998, 0.04147, 319.771, 0.8798, 0.0754, 319.77},
    {"rich-pink", "Rich Pink", "#FFC4DE", 0.3003, 0.04109, 350.544, 0.8803, 0.0747, 350.54},
    {"soft-rose", "Soft Rose", "#FFE3E5", 0.3592, 0.017, 12.79, 0.9392, 0.0309, 12.79},
    {"soft-apricot", "Soft Apricot", "#FFE5D9", 0.3598, 0.0181, 46.396, 0.9398, 0.0329, 46.40},
    {"soft-amber", "Soft Amber", "#FFE7C7", 0.3593, 0.02722, 75.022, 0.9393, 0.0495, 75.02},
    {"soft-citron", "Soft Citron", "#F1EFB5", 0.3597, 0.04105, 106.1, 0.9397, 0.0746, 106.10},
    {"soft-leaf", "Soft Leaf", "#D4F7C6", 0.3585, 0.04092, 136.791, 0.9385, 0.0744, 136.79},
    {"soft-mint", "Soft Mint", "#BEFBE2", 0.36, 0.03859, 167.725, 0.9400, 0.0702, 167.73},
    {"soft-cyan", "Soft Cyan", "#C1F7F8", 0.3596, 0.03005, 197.673, 0.9396, 0.0546, 197.67},
    {"soft-sky", "Soft Sky", "#D4F1FE", 0.3611, 0.01931, 226.558, 0.9411, 0.0351, 226.56},
    {"soft-blue", "Soft Blue", "#E0ECFF", 0.3598, 0.01583, 259.589, 0.9398, 0.0288, 259.59},
    {"soft-violet", "Soft Violet", "#EAE8FF", 0.3594, 0.01702, 289.785, 0.9394, 0.0309, 289.79},
    {"soft-orchid", "Soft Orchid", "#F9E2FF", 0.3599, 0.0251, 319.216, 0.9399, 0.0456, 319.22},
    {"soft-pink", "Soft Pink", "#FFE2EE", 0.3599, 0.01945, 350.863, 0.9399, 0.0354, 350.86},
};

// Only lightness is listed, because chroma and hue are zero for these presets.
struct NeutralPresetRow {
    const char* id;
    const char* name;
    double light;
    double dark;
};

// Row n is catalogue entry 48 + n, so the last row, mist, is entry 53.
const NeutralPresetRow neutralRows[] = {
    {"carbon", "Carbon", 0.74, 0.19},
    {"graphite", "Graphite", 0.784, 0.245},
    {"rich-gray", "Rich Gray", 0.828, 0.3},
    {"soft-gray", "Soft Gray", 0.872, 0.36},
    {"silver", "Silver", 0.916, 0.405},
    {"mist", "Mist", 0.96, 0.45},
};

// Finds a preset by its id and returns a reference into the shared catalogue, so the result stays
// valid for the rest of the test.
const ThemePreset& byID(std::string_view id)
{
    for (const ThemePreset& preset : ThemePreset::all()) {
        if (preset.id == id)
            return preset;
    }
    // Records a failure without stopping. The first preset is then returned because a reference
    // must refer to something, so later mismatches in the same test may only be a consequence of
    // this one.
    ADD_FAILURE() << "no preset " << id;
    return ThemePreset::all().front();
}

TEST(ThemePresetTest, CatalogueOrderAndIdentity)
{
    const auto& all = ThemePreset::all();
    ASSERT_EQ(all.size(), 54u);
    // Two calls give the same object, so references and pointers taken from the catalogue may be
    // kept and compared.
    EXPECT_EQ(&all, &ThemePreset::all());

    std::set<std::string> ids;
    for (const ThemePreset& preset : all)
        ids.insert(preset.id);
    // The set drops duplicates, so 54 entries mean that no two presets share an id.
    EXPECT_EQ(ids.size(), 54u);

    // For k = 0 this compares entry 0 with rich-rose and entry 24 with rich-rose-gradient.
    for (std::size_t k = 0; k < 24; ++k) {
        SCOPED_TRACE(colorRows[k].id);
        EXPECT_EQ(all[k].id, colorRows[k].id);
        EXPECT_EQ(all[k].name, colorRows[k].name);
        EXPECT_EQ(all[24 + k].id, std::string(colorRows[k].id) + "-gradient");
        EXPECT_EQ(all[24 + k].name, std::string(colorRows[k].name) + " Gradient");
    }
    for (std::size_t n = 0; n < 6; ++n) {
        EXPECT_EQ(all[48 + n].id, neutralRows[n].id);
        EXPECT_EQ(all[48 + n].name, neutralRows[n].name);
    }
    // Literal spot checks at the edges of the blocks. They do not read the tables, so a mistake
    // made in both a table and the catalogue's order still shows.
    EXPECT_EQ(all[0].id, "rich-rose");
    EXPECT_EQ(all[23].id, "soft-pink");
    EXPECT_EQ(all[24].id, "rich-rose-gradient");
    EXPECT_EQ(all[24].name, "Rich Rose Gradient");
    EXPECT_EQ(all[47].id, "soft-pink-gradient");
    EXPECT_EQ(all[53].id, "mist");
}

TEST(ThemePresetTest, ColourPresetsFollowTheirTable)
{
    const auto& all = ThemePreset::all();
    for (std::size_t k = 0; k < 24; ++k) {
        const ColorPresetRow& row = colorRows[k];
        const ThemePreset& preset = all[k];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(preset.background, ThemeBackground::solid);
        EXPECT_FALSE(preset.lightGradient);
        EXPECT_FALSE(preset.darkGradient);
        EXPECT_EQ(preset.light.display.hex(), row.lightHex);
        EXPECT_EQ(preset.light.display.alpha, 1.0);
        EXPECT_EQ(preset.dark.display.alpha, 1.0);
        // The seed of a colour preset is the colour of its light variant. The dark variant does
        // not contribute to it.
        EXPECT_EQ(preset.seed, preset.light.oklch);
        // The tolerance is half a unit in the last listed place: 5e-5 for four decimals here and
        // 5e-3 for the two decimals of the hue.
        EXPECT_NEAR(preset.seed.lightness(), row.lightness, 5e-5);
        EXPECT_NEAR(preset.seed.chroma(), row.chroma, 5e-5);
        EXPECT_NEAR(preset.seed.hue(), row.hue, 5e-3);
        // The dark numbers are exact inputs, not rounded results, so the colour made from them
        // must be equal and not merely close.
        EXPECT_EQ(preset.dark, ThemeColor::make(seed(row.darkLightness, row.darkChroma, row.darkHue)));
        // The light codes are in gamut, so mapping kept the seed of the code itself.
        unsigned red = 0, green = 0, blue = 0;
        // Each pair of hex digits fills one channel, so #FFC7C9 reads as 255, 199 and 201. A
        // result other than 3 means the code was not read completely, and the seed below would
        // rest on zeros.
        ASSERT_EQ(std::sscanf(row.lightHex, "#%02X%02X%02X", &red, &green, &blue), 3);
        const auto codeSeed = ThemeSeed::fromSRGB({red / 255.0, green / 255.0, blue / 255.0, 1});
        ASSERT_TRUE(codeSeed);
        EXPECT_EQ(preset.seed, *codeSeed);
    }
}

TEST(ThemePresetTest, GradientTwinsBlendTheirRingNeighbours)
{
    const auto& all = ThemePreset::all();
    for (std::size_t k = 0; k < 24; ++k) {
        const ThemePreset& colour = all[k];
        const ThemePreset& twin = all[24 + k];
        SCOPED_TRACE(twin.id);
        // Integer division gives the start of the ring: 0 for k below 12 and 12 from there on.
        const std::size_t ring = k / 12 * 12;
        // Adding 11 modulo 12 steps back by one without going below zero in unsigned arithmetic.
        // For k = 0 this gives entry 11, rich-pink, and for k = 12 entry 23, soft-pink.
        const ThemePreset& previous = all[ring + (k - ring + 11) % 12];
        // Wraps inside the ring as well: for k = 23 it is 12 + (11 + 1) % 12 = 12, soft-rose, and
        // not entry 24.
        const ThemePreset& next = all[ring + (k - ring + 1) % 12];

        // A twin differs from its colour in id, name, background and gradients. Seed and plain
        // colours are the same, so a seed alone cannot tell the two apart.
        EXPECT_EQ(twin.seed, colour.seed);
        EXPECT_EQ(twin.light, colour.light);
        EXPECT_EQ(twin.dark, colour.dark);
        EXPECT_EQ(twin.background, ThemeBackground::gradient);
        ASSERT_TRUE(twin.lightGradient);
        ASSERT_TRUE(twin.darkGradient);
        // The anchors run from the previous colour through the preset's own to the next, so
        // swapping the neighbours would fail. The dark gradient is built the same way from dark
        // colours only.
        EXPECT_EQ(*twin.lightGradient,
            ThemeGradient::make(std::array {previous.light, colour.light, next.light}).value());
        EXPECT_EQ(*twin.darkGradient, ThemeGradient::make(std::array {previous.dark, colour.dark, next.dark}).value());
    }

    // The wrap at the ends of the rings is checked by name here, independently of the index
    // arithmetic above.
    const auto& richRose = *byID("rich-rose-gradient").lightGradient;
    EXPECT_EQ(richRose.anchors[0].color, byID("rich-pink").light);
    EXPECT_EQ(richRose.anchors[1].color, byID("rich-rose").light);
    EXPECT_EQ(richRose.anchors[2].color, byID("rich-apricot").light);
    const auto& softPink = *byID("soft-pink-gradient").lightGradient;
    EXPECT_EQ(softPink.anchors[0].color, byID("soft-orchid").light);
    EXPECT_EQ(softPink.anchors[1].color, byID("soft-pink").light);
    EXPECT_EQ(softPink.anchors[2].color, byID("soft-rose").light);
    const auto& softRoseDark = *byID("soft-rose-gradient").darkGradient;
    EXPECT_EQ(softRoseDark.anchors[0].color, byID("soft-pink").dark);
}

TEST(ThemePresetTest, NeutralPresetsAreGreys)
{
    for (const NeutralPresetRow& row : neutralRows) {
        const ThemePreset& preset = byID(row.id);
        SCOPED_TRACE(row.id);
        EXPECT_EQ(preset.name, row.name);
        EXPECT_EQ(preset.background, ThemeBackground::solid);
        // Zero chroma and hue on both sides keep the comparison exact. Light and dark have
        // separate lightness values, and the seed is again the light one.
        EXPECT_EQ(preset.light, ThemeColor::make(seed(row.light, 0, 0)));
        EXPECT_EQ(preset.dark, ThemeColor::make(seed(row.dark, 0, 0)));
        EXPECT_EQ(preset.seed, seed(row.light, 0, 0));
        EXPECT_FALSE(preset.gradient(ThemeMode::light));
        EXPECT_FALSE(preset.gradient(ThemeMode::dark));
    }
    EXPECT_EQ(byID("carbon").color(ThemeMode::dark).oklch, seed(0.19, 0, 0));
    EXPECT_EQ(byID("mist").color(ThemeMode::light).oklch, seed(0.96, 0, 0));
}

TEST(ThemePresetTest, OnlyTheSixGreysAreNeutral)
{
    std::size_t neutral = 0;
    for (const ThemePreset& preset : ThemePreset::all()) {
        if (preset.isNeutral())
            ++neutral;
        // Comparing both booleans catches a grey that is not reported as neutral as well as a
        // colour that is. The ids rich-gray and soft-gray share their prefix with colour presets,
        // so the prefix does not decide it.
        EXPECT_EQ(preset.isNeutral(),
            preset.id == "carbon" || preset.id == "graphite" || preset.id == "rich-gray" || preset.id == "soft-gray"
                || preset.id == "silver" || preset.id == "mist")
            << preset.id;
    }
    EXPECT_EQ(neutral, 6u);
}

TEST(ThemePresetTest, ColorAndGradientByMode)
{
    const ThemePreset& twin = byID("rich-cyan-gradient");
    EXPECT_EQ(twin.color(ThemeMode::light), twin.light);
    EXPECT_EQ(twin.color(ThemeMode::dark), twin.dark);
    EXPECT_EQ(twin.gradient(ThemeMode::light), twin.lightGradient);
    EXPECT_EQ(twin.gradient(ThemeMode::dark), twin.darkGradient);
    // A solid preset returns an empty gradient in either mode, not one made of its plain colour.
    EXPECT_FALSE(byID("rich-cyan").gradient(ThemeMode::light));
    EXPECT_FALSE(byID("rich-cyan").gradient(ThemeMode::dark));
}

// Builds an input with the three values that decide a match first. The others have defaults, so a
// table row names them only when it varies them.
ThemeInput inputFor(const std::optional<std::string>& preset, const ThemeSeed& seed, ThemeBackground background,
    ThemeMode mode = ThemeMode::light, ThemeContrast contrast = ThemeContrast::normal,
    ThemeTransparency transparency = ThemeTransparency::standard, std::int64_t recipe = 1)
{
    return ThemeInput(seed, mode, contrast, transparency, background, recipe, preset);
}

// A null expected id means that no preset may match.
struct MatchRow {
    const char* name;
    ThemeInput input;
    const char* expected;
};

TEST(ThemePresetTest, MatchingNeedsIdSeedAndBackgroundExactly)
{
    const ThemePreset& cyan = byID("rich-cyan");
    // The nudge is far below the rounding of the hues in the table, so a comparison with any
    // practical tolerance would treat the two seeds as equal.
    const ThemeSeed nudged = seed(cyan.seed.lightness(), cyan.seed.chroma(), cyan.seed.hue() + 1e-9);
    // Makes sure the nudge was not lost in rounding. If it were, the row for a nudged hue would be
    // checking the unchanged seed.
    ASSERT_NE(nudged, cyan.seed);
    using enum ThemeBackground;
    // The second row changes mode, contrast, transparency and recipe and still matches, so those
    // four play no part. The rows after it break one of id, seed and background at a time; a solid
    // preset's id with a gradient does not fall over to the twin.
    const MatchRow rows[] = {
        {"solid, light", inputFor("rich-cyan", cyan.seed, solid), "rich-cyan"},
        {"solid, dark, increased, reduced, recipe 2",
            inputFor("rich-cyan", cyan.seed, solid, ThemeMode::dark, ThemeContrast::increased,
                ThemeTransparency::reduced, 2),
            "rich-cyan"},
        {"solid id with a gradient", inputFor("rich-cyan", cyan.seed, gradient), nullptr},
        {"twin id with a gradient", inputFor("rich-cyan-gradient", cyan.seed, gradient), "rich-cyan-gradient"},
        {"twin id with solid", inputFor("rich-cyan-gradient", cyan.seed, solid), nullptr},
        {"hue nudged", inputFor("rich-cyan", nudged, solid), nullptr},
        {"no id", inputFor(std::nullopt, cyan.seed, solid), nullptr},
        {"unknown id", inputFor("rich-teal", cyan.seed, solid), nullptr},
        {"id of another preset", inputFor("rich-sky", cyan.seed, solid), nullptr},
        {"neutral", inputFor("carbon", seed(0.74, 0, 0), solid), "carbon"},
    };
    for (const MatchRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ThemePreset* matched = ThemePreset::matching(row.input);
        if (row.expected == nullptr) {
            EXPECT_EQ(matched, nullptr);
        } else {
            // A fatal check, because the next line reads through the pointer.
            ASSERT_NE(matched, nullptr);
            EXPECT_EQ(matched->id, row.expected);
        }
    }
}

TEST(ThemePresetTest, ApplyingKeepsSchemaAppearanceAndRecipe)
{
    // Seed, preset and background all differ from carbon's, so each replaced field shows, while
    // the dark appearance is not the usual default and shows that it was kept.
    ThemePreference start(seed(0.5, 0.1, 10), std::nullopt, ThemeAppearance::dark, ThemeBackground::gradient);
    const ThemePreference carbon = byID("carbon").applying(start);
    EXPECT_EQ(carbon.appearance, ThemeAppearance::dark);
    EXPECT_EQ(carbon.schema, 1);
    EXPECT_EQ(carbon.recipe, 1);
    EXPECT_EQ(carbon.preset, "carbon");
    EXPECT_EQ(carbon.background, ThemeBackground::solid);
    EXPECT_EQ(carbon.seed, seed(0.74, 0, 0));

    // Values other than 1 tell copying from the given preference apart from resetting to the
    // defaults, which the carbon case cannot do.
    start.schema = 7;
    start.recipe = 3;
    const ThemePreference twin = byID("soft-mint-gradient").applying(start);
    EXPECT_EQ(twin.background, ThemeBackground::gradient);
    EXPECT_EQ(twin.preset, "soft-mint-gradient");
    EXPECT_EQ(twin.seed, byID("soft-mint").seed);
    EXPECT_EQ(twin.schema, 7);
    EXPECT_EQ(twin.recipe, 3);
}

TEST(ThemePresetTest, DefaultPlenixPreferenceIsRichCyan)
{
    const ThemePreference& preference = ThemePreset::defaultPlenixPreference();
    // The default is one shared object, not a new one per call.
    EXPECT_EQ(&preference, &ThemePreset::defaultPlenixPreference());
    EXPECT_EQ(preference.preset, "rich-cyan");
    EXPECT_EQ(preference.appearance, ThemeAppearance::system);
    EXPECT_EQ(preference.background, ThemeBackground::solid);
    EXPECT_EQ(preference.schema, 1);
    EXPECT_EQ(preference.recipe, 1);
    EXPECT_EQ(preference.seed, byID("rich-cyan").seed);
    // The default plenix seed is not the same as ThemeSeed::rose(), so the two must not be used in
    // place of each other.
    EXPECT_NE(preference.seed, ThemeSeed::rose());
    EXPECT_NEAR(preference.seed.lightness(), 0.8788, 5e-5);
    EXPECT_NEAR(preference.seed.chroma(), 0.0903, 5e-5);
    EXPECT_NEAR(preference.seed.hue(), 196.51, 5e-3);

    // The default is still recognised as its preset in both modes, even with increased contrast
    // and reduced transparency.
    for (const ThemeMode mode : allCases<ThemeMode>()) {
        const ThemePreset* matched =
            ThemePreset::matching(preference.input(mode, ThemeContrast::increased, ThemeTransparency::reduced));
        ASSERT_NE(matched, nullptr);
        EXPECT_EQ(matched->id, "rich-cyan");
    }
}

} // namespace
} // namespace plenix::themes
