/*
 * Checks a theme's value types: enumerations and their raw text, contrast minimums, foundation
 * colours, palettes, and the JSON form of inputs, contrast checks and diagnostics. The
 * enumerations underpin the rest, since fromRawValue and rawValue define the spellings that
 * encodeJSON writes and decodeJSON accepts. Many tests walk a table of rows, and JSON tests often
 * send a value out through dump and back in through parse, so the text itself is exercised. Failed
 * decodes carry an error that tells malformed data apart from a well-formed seed with unusable
 * numbers. The tests share no mutable state and can run in any order.
 */
#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeCoding.h"

#include "app/plenixes/themes/ThemeTestSupport.h"
#include "tests/support/Int64Bounds.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace plenix::themes {
namespace {

using testing::color;
using testing::isFormatError;
using testing::isInvalidSeed;
using testing::parse;
using testing::seed;

TEST(ThemeRoleTest, RegistryHasSixtySixRolesInOrder)
{
    // The assertion on the size must be fatal, because the lines below index up to 65 and would
    // read past the end of a shorter list.
    const auto roles = allCases<ThemeRole>();
    ASSERT_EQ(roles.size(), 66u);
    EXPECT_EQ(roles[0], ThemeRole::background);
    EXPECT_EQ(roles[1], ThemeRole::chrome);
    // The first two and last two positions are pinned, so inserting a role at either end or moving
    // one of these four fails here, while a swap in the middle does not.
    EXPECT_EQ(roles[64], ThemeRole::frameHover);
    EXPECT_EQ(roles[65], ThemeRole::connector);

    // A set drops repeats, so its final size equals the role count only if no two roles share a
    // raw value. A repeat would make one of the two roles unreachable from text.
    std::set<std::string_view> names;
    for (const ThemeRole role : roles) {
        // Converts the role to text and back. The raw value is printed on failure because the
        // enumerator itself has no readable form in the log.
        EXPECT_EQ(fromRawValue<ThemeRole>(rawValue(role)), role) << rawValue(role);
        names.insert(rawValue(role));
    }
    EXPECT_EQ(names.size(), 66u);
}

// One text and the role it must convert to, where nullopt means the text has to be refused.
struct RoleTextRow {
    const char* text;
    std::optional<ThemeRole> role;
};

TEST(ThemeRoleTest, TextConversionIsExact)
{
    // Near misses of one valid name come first: changed case, a trailing space, and the bare
    // enumerator name. They show that the lookup neither folds case nor trims. The later rows pair
    // names whose text and enumerator differ in word order, such as text-selected and
    // selectedText, so one cannot be derived from the other.
    const RoleTextRow rows[] = {
        {"border-connector", ThemeRole::connector},
        {"Border-Connector", std::nullopt},
        {"BORDER-CONNECTOR", std::nullopt},
        {"background", std::nullopt},
        {"connector", std::nullopt},
        {"border-connector ", std::nullopt},
        {"", std::nullopt},
        {"background-base", ThemeRole::background},
        {"text-selected", ThemeRole::selectedText},
        {"background-selected-inactive", ThemeRole::inactiveSelection},
        {"background-frame-selected-backing", ThemeRole::frameSelectionBacking},
        {"icon-on-accent", ThemeRole::iconOnAccent},
        {"text-on-information", ThemeRole::onInformation},
    };
    for (const RoleTextRow& row : rows)
        EXPECT_EQ(fromRawValue<ThemeRole>(row.text), row.role) << row.text;

    // The opposite direction for the irregular names, so that both conversions are tied to literal
    // text and not just to each other.
    EXPECT_EQ(rawValue(ThemeRole::background), "background-base");
    EXPECT_EQ(rawValue(ThemeRole::selectedText), "text-selected");
    EXPECT_EQ(rawValue(ThemeRole::inactiveSelection), "background-selected-inactive");
    EXPECT_EQ(rawValue(ThemeRole::frameSelectionBacking), "background-frame-selected-backing");
}

TEST(ThemeOptionTest, RawValuesAndCaseLists)
{
    // Comparing with a std::array checks the order and the number of cases together, so adding a
    // case to one of these enumerations means updating this line.
    EXPECT_EQ(allCases<ThemeMode>(), (std::array {ThemeMode::light, ThemeMode::dark}));
    EXPECT_EQ(allCases<ThemeContrast>(), (std::array {ThemeContrast::normal, ThemeContrast::increased}));
    EXPECT_EQ(allCases<ThemeBackground>(), (std::array {ThemeBackground::solid, ThemeBackground::gradient}));

    EXPECT_EQ(fromRawValue<ThemeMode>("dark"), ThemeMode::dark);
    EXPECT_EQ(fromRawValue<ThemeMode>("Dark"), std::nullopt);
    EXPECT_EQ(fromRawValue<ThemeContrast>("increased"), ThemeContrast::increased);
    EXPECT_EQ(fromRawValue<ThemeBackground>("gradient"), ThemeBackground::gradient);
    EXPECT_EQ(fromRawValue<ThemeTransparency>("reduced"), ThemeTransparency::reduced);
    EXPECT_EQ(fromRawValue<ThemeTransparency>("Reduced"), std::nullopt);
    EXPECT_EQ(fromRawValue<ContrastUse>("essential"), ContrastUse::essential);
    EXPECT_EQ(fromRawValue<ThemeExemption>("decoration"), ThemeExemption::decoration);
    // The diagnostic kind is written in camel case, unlike the hyphenated role and scale family
    // names, and the hyphenated spelling must not be accepted as a second form.
    EXPECT_EQ(fromRawValue<ThemeDiagnostic::Kind>("safetyFallback"), ThemeDiagnostic::Kind::safetyFallback);
    EXPECT_EQ(fromRawValue<ThemeDiagnostic::Kind>("safety-fallback"), std::nullopt);
    // The enumerator needs its trailing underscore because default is a C++ keyword, but the
    // underscore must not leak into the raw text.
    EXPECT_EQ(rawValue(ThemeEmphasis::default_), "default");
    EXPECT_EQ(fromRawValue<ThemeEmphasis>("default"), ThemeEmphasis::default_);
    EXPECT_EQ(rawValue(ThemeScaleFamily::backgroundLight), "background-light");
    EXPECT_EQ(allCases<ThemeScaleFamily>().size(), 5u);
    EXPECT_EQ(allCases<ThemeEmphasis>().size(), 6u);

    // Hashes follow the raw value text.
    EXPECT_EQ(std::hash<ThemeMode> {}(ThemeMode::dark), std::hash<std::string_view> {}("dark"));
}

TEST(ThemeOptionTest, EnumerationJSONIsTheRawValue)
{
    // The dumped text includes the JSON quotes, so an enumeration encodes as a bare string and not
    // as a number or an object.
    EXPECT_EQ(encodeJSON(ThemeMode::dark).dump(), R"("dark")");
    EXPECT_EQ(encodeJSON(ThemeRole::connector).dump(), R"("border-connector")");

    // The two failures are kept distinct. A string that names no case is corrupted data, while a
    // value of another JSON type, here a number, is a type mismatch.
    const auto corrupt = decodeJSON<ThemeMode>(parse(R"("Dark")"));
    ASSERT_FALSE(corrupt);
    EXPECT_TRUE(isFormatError(corrupt.error(), ThemeFormatError::Kind::dataCorrupted));
    const auto mismatch = decodeJSON<ThemeMode>(parse("1"));
    ASSERT_FALSE(mismatch);
    EXPECT_TRUE(isFormatError(mismatch.error(), ThemeFormatError::Kind::typeMismatch));
}

struct MinimumRow {
    ThemeContrast contrast;
    ContrastUse use;
    double minimum;
};

TEST(ThemeContrastTest, MinimumTargets)
{
    // Covers the four combinations of contrast and use. Note that 4.5 appears twice: increased
    // contrast raises an essential element from 3.0 to the level that text has under normal
    // contrast, and raises text from 4.5 to 7.0.
    const MinimumRow rows[] = {
        {ThemeContrast::normal, ContrastUse::text, 4.5},
        {ThemeContrast::increased, ContrastUse::text, 7.0},
        {ThemeContrast::normal, ContrastUse::essential, 3.0},
        {ThemeContrast::increased, ContrastUse::essential, 4.5},
    };
    for (const MinimumRow& row : rows)
        EXPECT_EQ(minimum(row.contrast, row.use), row.minimum) << rawValue(row.contrast) << " " << rawValue(row.use);
}

// Supplies four distinguishable base colours. GoogleTest constructs a new fixture for each test,
// so a test may change them without affecting another.
class ThemeFoundationsTest : public ::testing::Test {
protected:
    ThemeFoundationsTest()
    {
        foundations.neutralDark = color(0.22, 0.02, 250);
        foundations.neutralLight = color(0.97, 0.01, 250);
        foundations.black = color(0, 0, 0);
        foundations.white = color(1, 0, 0);
        // Marks the solid colours, which must come back exactly as stored.
        foundations.white.display.alpha = 0.75;
        // The two alphas differ from each other and from 1, so a lookup that swapped the solids or
        // reset their opacity would give a visible mismatch.
        foundations.black.display.alpha = 0.5;
    }

    ThemeFoundations foundations;
};

// Names the stored colour a row expects, so the table can be written before the fixture's members
// are read.
enum class Source { white, black, neutralLight, neutralDark };

// For the neutral sources alpha is the opacity the step applies. For white and black it repeats
// the alpha stored by the fixture, as those colours are not rescaled.
struct ScaleRow {
    ThemeScaleFamily family;
    ThemeEmphasis emphasis;
    Source source;
    double alpha;
};

TEST_F(ThemeFoundationsTest, ScaleLookupFollowsTheStepTable)
{
    using enum ThemeEmphasis;
    using F = ThemeScaleFamily;
    // Five families with six emphases make 30 pairs. The table holds 29 of them, and the remaining
    // one, a faint border, is checked after the loop because it has no colour. Only the shout step
    // of the two background families uses a solid colour.
    const ScaleRow rows[] = {
        {F::backgroundLight, shout, Source::white, 0.75},
        {F::backgroundLight, loud, Source::neutralLight, 0.9},
        {F::backgroundLight, strong, Source::neutralLight, 0.8},
        {F::backgroundLight, default_, Source::neutralLight, 0.4},
        {F::backgroundLight, muted, Source::neutralLight, 0.2},
        {F::backgroundLight, faint, Source::neutralLight, 0.02},
        {F::backgroundDark, shout, Source::black, 0.5},
        {F::backgroundDark, loud, Source::neutralDark, 0.2},
        {F::backgroundDark, strong, Source::neutralDark, 0.08},
        {F::backgroundDark, default_, Source::neutralDark, 0.06},
        {F::backgroundDark, muted, Source::neutralDark, 0.04},
        {F::backgroundDark, faint, Source::neutralDark, 0.02},
        {F::text, shout, Source::neutralDark, 1.0},
        {F::text, loud, Source::neutralDark, 0.9},
        {F::text, strong, Source::neutralDark, 0.7},
        {F::text, default_, Source::neutralDark, 0.6},
        {F::text, muted, Source::neutralDark, 0.4},
        {F::text, faint, Source::neutralDark, 0.3},
        {F::icon, shout, Source::neutralDark, 1.0},
        {F::icon, loud, Source::neutralDark, 0.8},
        {F::icon, strong, Source::neutralDark, 0.6},
        {F::icon, default_, Source::neutralDark, 0.5},
        {F::icon, muted, Source::neutralDark, 0.3},
        {F::icon, faint, Source::neutralDark, 0.2},
        {F::border, shout, Source::neutralDark, 0.8},
        {F::border, loud, Source::neutralDark, 0.1},
        {F::border, strong, Source::neutralDark, 0.08},
        {F::border, default_, Source::neutralDark, 0.06},
        {F::border, muted, Source::neutralDark, 0.04},
    };
    for (const ScaleRow& row : rows) {
        // Both parts are turned into std::string because the raw values are string views, which
        // cannot be joined with + directly.
        SCOPED_TRACE(std::string(rawValue(row.family)) + " " + std::string(rawValue(row.emphasis)));
        const auto scaled = foundations.color(row.family, row.emphasis);
        // Must be fatal, since the optional is dereferenced below.
        ASSERT_TRUE(scaled);
        ThemeColor expected;
        switch (row.source) {
        case Source::white:
            expected = foundations.white;
            break;
        case Source::black:
            expected = foundations.black;
            break;
        case Source::neutralLight:
            expected = foundations.neutralLight;
            break;
        case Source::neutralDark:
            expected = foundations.neutralDark;
            break;
        }
        // Everything but the display alpha must match the source colour. For example, loud text
        // expects neutralDark with alpha 0.9 and its other components untouched. For the solids
        // this assignment changes nothing: white already has 0.75 and black 0.5.
        expected.display.alpha = row.alpha;
        EXPECT_EQ(*scaled, expected);
    }
    // The border family has no faint step, and the lookup reports that with nullopt instead of
    // borrowing the nearest step.
    EXPECT_EQ(foundations.color(ThemeScaleFamily::border, ThemeEmphasis::faint), std::nullopt);
}

TEST(ThemeFoundationsConstantsTest, TonesAndOverlaysAreInPositionOrder)
{
    // Tones run from lightest to darkest while overlay alphas run from weakest to strongest.
    // Reordering either list would change what a given position yields even if the set of values
    // stayed the same.
    EXPECT_EQ(ThemeFoundations::toneLightness,
        (std::array {0.99, 0.97, 0.94, 0.90, 0.84, 0.75, 0.64, 0.53, 0.43, 0.34, 0.25, 0.16}));
    EXPECT_EQ(ThemeFoundations::overlayAlphas,
        (std::array {0.01, 0.02, 0.04, 0.06, 0.08, 0.10, 0.16, 0.20, 0.30, 0.40, 0.50, 0.60, 0.70, 0.80, 0.90, 1.00}));
}

// Builds an input that varies only in preset, recipe and transparency. The other fields are fixed,
// so when two results differ, the cause is one of the arguments.
ThemeInput input(std::optional<std::string> preset = std::nullopt, std::int64_t recipe = 1,
    ThemeTransparency transparency = ThemeTransparency::standard)
{
    return ThemeInput(seed(0.7, 0.1, 200), ThemeMode::dark, ThemeContrast::normal, transparency,
        ThemeBackground::gradient, recipe, std::move(preset));
}

TEST(ThemeInputTest, EqualityAndHash)
{
    const std::hash<ThemeInput> hash;
    EXPECT_EQ(input("mist"), input("mist"));
    EXPECT_EQ(hash(input("mist")), hash(input("mist")));
    // Each inequality below changes one field from the plain input, which shows that the field
    // takes part in the comparison. Hashes of unequal inputs are not compared, because collisions
    // are allowed.
    EXPECT_NE(input(), input(std::nullopt, 2));
    EXPECT_NE(input(), input("mist"));
    EXPECT_NE(input(""), input());
    EXPECT_NE(input(), input(std::nullopt, 1, ThemeTransparency::reduced));

    // -0 equals +0, so the two must hash alike.
    const ThemeInput negativeZero(seed(-0.0, 0, 0), ThemeMode::light, ThemeContrast::normal,
        ThemeTransparency::standard, ThemeBackground::solid, 1, std::nullopt);
    const ThemeInput positiveZero(seed(0, 0, 0), ThemeMode::light, ThemeContrast::normal, ThemeTransparency::standard,
        ThemeBackground::solid, 1, std::nullopt);
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(hash(negativeZero), hash(positiveZero));
    // The seed's own hash is checked as well, since a seed can be used as a key without the input
    // around it.
    EXPECT_EQ(std::hash<ThemeSeed> {}(negativeZero.seed), std::hash<ThemeSeed> {}(positiveZero.seed));

    // Three inputs go in and two remain, because the repeated plain input is recognised through
    // hash and equality working together.
    std::unordered_set<ThemeInput> inputs {input(), input("mist"), input()};
    EXPECT_EQ(inputs.size(), 2u);
}

TEST(ThemeInputJSONTest, EncodesInFieldOrderAndOmitsAnAbsentPreset)
{
    // An absent preset leaves its key out altogether and is not written as null.
    const ThemeJSON without = encodeJSON(input());
    EXPECT_FALSE(without.contains("preset"));
    std::vector<std::string> keys;
    for (auto member = without.begin(); member != without.end(); ++member)
        keys.push_back(member.key());
    // The keys are read in iteration order and are not alphabetical, so this holds only while the
    // JSON type keeps insertion order and the encoder adds fields in this sequence.
    EXPECT_EQ(keys, (std::vector<std::string> {"seed", "mode", "contrast", "transparency", "background", "recipe"}));

    const ThemeJSON with = encodeJSON(input("rich-cyan"));
    // The vector is reused, so the six keys from the first object have to go before the seven of
    // the second are collected.
    keys.clear();
    for (auto member = with.begin(); member != with.end(); ++member)
        keys.push_back(member.key());
    // When present, the preset sits between background and recipe, not at the end.
    EXPECT_EQ(keys,
        (std::vector<std::string> {"seed", "mode", "contrast", "transparency", "background", "preset", "recipe"}));
    EXPECT_EQ(with["mode"], "dark");
    EXPECT_EQ(with["background"], "gradient");

    // The second input uses recipe 7 so that a decoder that ignored the field and assumed 1 would
    // fail. Going through dump and parse makes the trip cover the text form.
    for (const ThemeInput& original : {input(), input("rich-cyan", 7)}) {
        const auto decoded = decodeJSON<ThemeInput>(parse(encodeJSON(original).dump()));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, original);
    }
}

// One JSON text and its expected outcome. The preset and hue are compared only for valid rows, and
// their defaults match the hue of 10 and the missing preset that the plain rows use.
struct InputDecodeRow {
    const char* name;
    const char* text;
    bool valid;
    std::optional<std::string> preset = std::nullopt;
    double hue = 10;
};

TEST(ThemeInputJSONTest, Decoding)
{
    // Each row departs from a valid input in one respect, so a failure points to one rule. A null
    // preset and a missing one read the same, whereas a missing recipe is refused. A recipe of 1.5
    // is refused and not rounded, and a numeric preset is not converted to text.
    const InputDecodeRow rows[] = {
        {"null preset",
            R"({"seed":{"lightness":0.5,"chroma":0.1,"hue":10},"mode":"light","contrast":"normal","transparency":"standard","background":"solid","preset":null,"recipe":1})",
            true},
        {"no preset key",
            R"({"seed":{"lightness":0.5,"chroma":0.1,"hue":10},"mode":"light","contrast":"normal","transparency":"standard","background":"solid","recipe":1})",
            true},
        {"a preset",
            R"({"seed":{"lightness":0.5,"chroma":0.1,"hue":10},"mode":"light","contrast":"normal","transparency":"standard","background":"solid","preset":"mist","recipe":1})",
            true, "mist"},
        {"negative hue",
            R"({"seed":{"lightness":0.5,"chroma":0.1,"hue":-90},"mode":"light","contrast":"normal","transparency":"standard","background":"solid","recipe":1})",
            true, std::nullopt, 270},
        {"capitalised mode",
            R"({"seed":{"lightness":0.5,"chroma":0.1,"hue":10},"mode":"Dark","contrast":"normal","transparency":"standard","background":"solid","recipe":1})",
            false},
        {"missing recipe",
            R"({"seed":{"lightness":0.5,"chroma":0.1,"hue":10},"mode":"dark","contrast":"normal","transparency":"standard","background":"solid"})",
            false},
        {"fractional recipe",
            R"({"seed":{"lightness":0.5,"chroma":0.1,"hue":10},"mode":"dark","contrast":"normal","transparency":"standard","background":"solid","recipe":1.5})",
            false},
        {"numeric preset",
            R"({"seed":{"lightness":0.5,"chroma":0.1,"hue":10},"mode":"dark","contrast":"normal","transparency":"standard","background":"solid","preset":3,"recipe":1})",
            false},
    };
    for (const InputDecodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = decodeJSON<ThemeInput>(parse(row.text));
        // Fatal because the lines below read either the error or the value, and which one exists
        // depends on this outcome. A mismatch ends the test, so later rows are not run.
        ASSERT_EQ(decoded.has_value(), row.valid);
        if (!row.valid) {
            // The error type can hold several alternatives, and problems with the shape or type of
            // the JSON must arrive as a format error.
            EXPECT_TRUE(std::holds_alternative<ThemeFormatError>(decoded.error()));
            continue;
        }
        EXPECT_EQ(decoded->preset, row.preset);
        // The hue is wrapped into one turn on reading: -90 becomes -90 + 360 = 270, while 10 stays
        // as it is.
        EXPECT_EQ(decoded->seed.hue(), row.hue);
    }

    // The JSON is well formed and complete, but a chroma of 0.6 is refused by the seed. That must
    // surface as an invalid seed and not as a format error, so a caller can tell the two apart.
    const auto invalidSeed = decodeJSON<ThemeInput>(parse(
        R"({"seed":{"lightness":0.5,"chroma":0.6,"hue":10},"mode":"dark","contrast":"normal","transparency":"standard","background":"solid","recipe":1})"));
    ASSERT_FALSE(invalidSeed);
    EXPECT_TRUE(isInvalidSeed(invalidSeed.error()));
}

TEST(ThemeContrastCheckJSONTest, RolesAreTokenNames)
{
    const ContrastCheck check {ThemeRole::textPrimary, ThemeRole::background, ContrastUse::essential, 3.2, 3.0};
    const ThemeJSON encoded = encodeJSON(check);
    // Comparing the whole text fixes the key order and the number format too: 3.0 keeps its
    // decimal part and is not shortened to 3.
    EXPECT_EQ(encoded.dump(),
        R"({"foreground":"text-primary","backing":"background-base","use":"essential","ratio":3.2,"target":3.0})");
    const auto decoded = decodeJSON<ContrastCheck>(parse(encoded.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, check);

    // Uses the enumerator's spelling where the raw value text-primary is required, which counts as
    // corrupted data.
    const auto caseName = decodeJSON<ContrastCheck>(
        parse(R"({"foreground":"textPrimary","backing":"background-base","use":"text","ratio":5,"target":4.5})"));
    ASSERT_FALSE(caseName);
    EXPECT_TRUE(isFormatError(caseName.error(), ThemeFormatError::Kind::dataCorrupted));
    // The target is not filled in from the use, although text under normal contrast has a known
    // minimum. A check without it fails with a missing key.
    const auto noTarget = decodeJSON<ContrastCheck>(
        parse(R"({"foreground":"text-primary","backing":"background-base","use":"text","ratio":5})"));
    ASSERT_FALSE(noTarget);
    EXPECT_TRUE(isFormatError(noTarget.error(), ThemeFormatError::Kind::keyNotFound));
}

TEST(ThemeDiagnosticJSONTest, RoundTrip)
{
    const ThemeDiagnostic diagnostic {ThemeDiagnostic::Kind::safetyFallback, "content", ThemeRole::focus};
    const ThemeJSON encoded = encodeJSON(diagnostic);
    // The kind keeps its camel case while the role uses its hyphenated name, so the two spellings
    // appear side by side in one object.
    EXPECT_EQ(encoded.dump(), R"({"kind":"safetyFallback","group":"content","role":"border-focus"})");
    const auto decoded = decodeJSON<ThemeDiagnostic>(parse(encoded.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, diagnostic);

    // An unknown kind makes the whole decode fail instead of falling back to some default kind.
    const auto badKind =
        decodeJSON<ThemeDiagnostic>(parse(R"({"kind":"adjusted","group":"shell","role":"border-focus"})"));
    EXPECT_FALSE(badKind);
}

TEST(ThemePaletteTest, SubscriptAndUnorderedEquality)
{
    ThemePalette first;
    first.colors[ThemeRole::background] = color(0.9, 0.02, 100);
    first.colors[ThemeRole::textPrimary] = color(0.2, 0.02, 100);
    first.aliases[ThemeRole::iconPrimary] = ThemeRole::textPrimary;
    first.exemptions[ThemeRole::scrim] = ThemeExemption::decoration;
    first.checks.push_back({ThemeRole::textPrimary, ThemeRole::background, ContrastUse::text, 9, 4.5});

    // Filled in the reverse order of the first palette, so equality must depend on the entries and
    // not on the order of insertion.
    ThemePalette second;
    second.exemptions[ThemeRole::scrim] = ThemeExemption::decoration;
    second.aliases[ThemeRole::iconPrimary] = ThemeRole::textPrimary;
    second.colors[ThemeRole::textPrimary] = color(0.2, 0.02, 100);
    second.colors[ThemeRole::background] = color(0.9, 0.02, 100);
    second.checks = first.checks;

    EXPECT_EQ(first[ThemeRole::textPrimary], color(0.2, 0.02, 100));
    EXPECT_EQ(first, second);
    // Checks form a list, so a repeated entry counts: two copies of the same check differ from
    // one, even though no new information was added.
    second.checks.push_back(second.checks.front());
    EXPECT_NE(first, second);
}

TEST(ThemeIntegerTest, TheLastValueInsideTheRangeReadsAndTheFirstOutsideIsRefused)
{
    // A bound without a value marks text outside the 64-bit range, which must fail to decode
    // instead of wrapping or saturating. A bound with a value must decode to exactly that integer.
    for (const auto& bound : plenix::testing::int64Bounds()) {
        SCOPED_TRACE(bound.text);
        const auto decoded = decodeJSON<std::int64_t>(ThemeJSON::parse(bound.text));
        ASSERT_EQ(decoded.has_value(), bound.value.has_value());
        if (bound.value) {
            EXPECT_EQ(*decoded, *bound.value);
        }
    }
}

} // namespace
} // namespace plenix::themes
