/*
 * Checks how a theme preference becomes JSON bytes and is read back, and which preference applies
 * when the stored bytes cannot be used. Decoding yields either a valid preference or an
 * unavailable value with a message and the original bytes; reading a stored row adds a missing
 * outcome and its own answer for oversized data. Encoding is checked byte by byte, for its
 * refusals, and by sending its output through decoding again. The tests work on plain values and
 * share only the messages and a few payload builders, so they can run in any order.
 */
#include "app/plenixes/themes/ThemePreference.h"
#include "app/plenixes/themes/ThemePreset.h"

#include "app/plenixes/themes/ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace plenix::themes {
namespace {

using testing::bytes;
using testing::seed;

// Used when the text cannot be read as an object with whole-number schema and recipe. The three
// messages are spelled out here, so a change of wording in the code under test shows up as a
// failure.
constexpr const char* damaged = "The saved theme is damaged. Its original data has been preserved.";
// Used for a schema or recipe other than 1, lower numbers included: schema 0 and recipe -1 get it
// too.
constexpr const char* newerRecipe = "This theme requires a newer recipe. Its original data has been preserved.";
// Despite its wording this covers any unusable field after the version check, such as an unknown
// appearance or a numeric preset, not just the seed.
constexpr const char* invalidColor = "The saved color is invalid. Its original data has been preserved.";

// The seed is pasted in as raw JSON, so a test can pass broken values. Passing rest replaces the
// whole middle part, so the caller must then repeat appearance and background.
std::string payload(std::string_view seedJSON, std::string_view rest = R"("appearance":"dark","background":"solid")")
{
    return R"({"schema":1,"seed":)" + std::string(seedJSON) + "," + std::string(rest) + R"(,"recipe":1})";
}

// The text is an owned string because many rows are built from the temporary that payload returns.
struct DecodeRow {
    const char* name;
    std::string text;
    // Null for a valid payload.
    const char* message;
};

TEST(ThemeStoredPreferenceTest, DecodingSortsEveryPayloadIntoOneOutcome)
{
    // The rows also fix the order of the checks: readable first, then the version, then the
    // fields. Schema 2 with the seed "?" therefore asks for a newer recipe and is not called an
    // invalid colour. A number such as 1.0 counts as whole, 1.5 does not.
    const DecodeRow rows[] = {
        {"a full record", payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})"), nullptr},
        {"keys in another order, unknown keys",
            R"({"recipe":1,"background":"gradient","extra":[1,2],"appearance":"light","seed":{"hue":3,"chroma":0.1,"lightness":0.5},"schema":1})",
            nullptr},
        {"schema written as 1.0",
            R"({"schema":1.0,"seed":{"lightness":0.5,"chroma":0.1,"hue":20},"appearance":"dark","background":"solid","recipe":1})",
            nullptr},
        {"empty", "", damaged},
        {"null", "null", damaged},
        {"a list", "[1]", damaged},
        {"truncated", R"({"schema":1,"recipe":)", damaged},
        {"not UTF-8", "{\"schema\":1,\"recipe\":1,\"preset\":\"\xff\"}", damaged},
        {"no schema", R"({"recipe":1})", damaged},
        {"null recipe", R"({"schema":1,"recipe":null})", damaged},
        {"text schema", R"({"schema":"1","recipe":1})", damaged},
        {"fractional schema", R"({"schema":1.5,"recipe":1})", damaged},
        {"schema 2, rest unreadable", R"({"schema":2,"recipe":1,"seed":"?"})", newerRecipe},
        {"schema 0", R"({"schema":0,"recipe":1})", newerRecipe},
        {"recipe 2", R"({"schema":1,"recipe":2,"appearance":"auto"})", newerRecipe},
        {"negative recipe", R"({"schema":1,"recipe":-1})", newerRecipe},
        {"only schema and recipe", R"({"schema":1,"recipe":1})", invalidColor},
        {"appearance auto",
            payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})", R"("appearance":"auto","background":"solid")"),
            invalidColor},
        {"capitalised background",
            payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})", R"("appearance":"dark","background":"Solid")"),
            invalidColor},
        {"seed chroma 0.6", payload(R"({"lightness":0.5,"chroma":0.6,"hue":20})"), invalidColor},
        {"seed without hue", payload(R"({"lightness":0.5,"chroma":0.1})"), invalidColor},
        {"numeric preset",
            payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})",
                R"("preset":5,"appearance":"dark","background":"solid")"),
            invalidColor},
    };
    for (const DecodeRow& row : rows) {
        // Adds the row's name to any failure below, as the assertions themselves do not say which
        // row they belong to.
        SCOPED_TRACE(row.name);
        const auto stored = StoredThemePreference::decode(bytes(row.text));
        if (row.message == nullptr) {
            EXPECT_TRUE(std::holds_alternative<StoredThemePreference::Valid>(stored.value));
            EXPECT_EQ(stored.diagnostic(), std::nullopt);
            continue;
        }
        const auto* unavailable = std::get_if<StoredThemePreference::Unavailable>(&stored.value);
        ASSERT_NE(unavailable, nullptr);
        EXPECT_EQ(unavailable->message, row.message);
        // The undecodable bytes must come back unchanged, since the messages promise that the
        // original data is preserved.
        EXPECT_EQ(unavailable->bytes, bytes(row.text));
        EXPECT_EQ(stored.diagnostic(), row.message);
    }
}

TEST(ThemeStoredPreferenceTest, DeeplyNestedPayloadIsDamagedNotACrash)
{
    // As long as the limit and no longer, so the parser has to deal with the nesting. One byte
    // more could be rejected for its size with the same message, and the test would prove nothing
    // about depth.
    const std::string nested(themePayloadLimit, '[');
    const auto stored = StoredThemePreference::decode(bytes(nested));
    EXPECT_EQ(stored.diagnostic(), damaged);
}

// Grows a valid payload to an exact size with spaces after the opening brace, which JSON ignores.
// The size must be at least that of the plain payload, because the unsigned subtraction would
// otherwise wrap to a huge count.
std::string paddedTo(std::size_t size)
{
    std::string text = payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})");
    text.insert(1, size - text.size(), ' ');
    return text;
}

TEST(ThemeStoredPreferenceTest, SizeLimitOfDecodeAndOfTheStoredRow)
{
    // 64 KiB written as a number, not taken from themePayloadLimit, so a change of that constant
    // fails here.
    const std::string atLimit = paddedTo(65536);
    ASSERT_EQ(atLimit.size(), 65536u);
    EXPECT_TRUE(
        std::holds_alternative<StoredThemePreference::Valid>(StoredThemePreference::decode(bytes(atLimit)).value));

    // One byte over the limit, with content that is otherwise valid, so the size alone causes the
    // rejection.
    const std::string overLimit = paddedTo(65537);
    const auto decoded = StoredThemePreference::decode(bytes(overLimit));
    const auto* unavailable = std::get_if<StoredThemePreference::Unavailable>(&decoded.value);
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->message, damaged);
    // decode keeps even oversized bytes. The row reader below drops them and uses another message.
    EXPECT_EQ(unavailable->bytes, bytes(overLimit));

    // What the library answers for a row: the oversized payload comes back without its
    // bytes and with the store's own words.
    const auto overRow = StoredThemePreference::fromStoredRow(bytes(overLimit));
    EXPECT_EQ(overRow,
        (StoredThemePreference {StoredThemePreference::Unavailable {{},
            "The saved theme exceeds the size limit. Its database record has been preserved."}}));
    EXPECT_EQ(StoredThemePreference::fromStoredRow(bytes(atLimit)), StoredThemePreference::decode(bytes(atLimit)));
    // No row at all means missing, while a row with zero bytes, checked next, is damaged. Mixing
    // them up would apply the wrong fallback.
    EXPECT_EQ(StoredThemePreference::fromStoredRow(std::nullopt),
        StoredThemePreference {StoredThemePreference::Missing {}});
    const std::vector<std::uint8_t> empty;
    EXPECT_EQ(StoredThemePreference::fromStoredRow(empty).diagnostic(), damaged);
}

// A function that returns a value cannot use a fatal assertion. A failure is therefore recorded
// with the text, and the fallback preference is returned so the caller never follows a null
// pointer.
ThemePreference decodedValid(const std::string& text)
{
    const auto stored = StoredThemePreference::decode(bytes(text));
    const auto* valid = std::get_if<StoredThemePreference::Valid>(&stored.value);
    EXPECT_NE(valid, nullptr) << text;
    return valid ? valid->preference : stored.preference();
}

TEST(ThemeStoredPreferenceTest, SeedsComeBackNormalised)
{
    const ThemePreference negative = decodedValid(payload(R"({"lightness":0.5,"chroma":0.1,"hue":-90})"));
    // Hue is brought into one turn: -90 + 360 = 270.
    EXPECT_EQ(negative.seed.hue(), 270);
    const ThemePreference tiny = decodedValid(payload(R"({"lightness":0.5,"chroma":5e-8,"hue":123})"));
    // A chroma of 5e-8 is taken as zero, and the hue of 123 goes with it. Greys that differ only
    // in a meaningless hue then compare equal.
    EXPECT_EQ(tiny.seed.chroma(), 0);
    EXPECT_EQ(tiny.seed.hue(), 0);
}

TEST(ThemeStoredPreferenceTest, PresetPresenceAndLength)
{
    // An absent preset key and one set to null, checked next, both give no preset.
    EXPECT_EQ(decodedValid(payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})")).preset, std::nullopt);
    EXPECT_EQ(decodedValid(payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})",
                               R"("preset":null,"appearance":"dark","background":"solid")"))
                  .preset,
        std::nullopt);

    // The longest preset id that is accepted.
    const std::string ascii(256, 'a');
    const ThemePreference longest = decodedValid(payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})",
        R"("preset":")" + ascii + R"(","appearance":"dark","background":"solid")"));
    EXPECT_EQ(longest.preset, ascii);
    EXPECT_TRUE(longest.isSupported());

    // 86 characters but 86 * 3 = 258 bytes. This shows that the limit of 256 counts bytes, as a
    // count of characters would let the id through.
    std::string wide;
    for (int index = 0; index < 86; ++index)
        wide += "\xE2\x82\xAC"; // three bytes each: 258 in all
    const std::string tooLong = payload(R"({"lightness":0.5,"chroma":0.1,"hue":20})",
        R"("preset":")" + wide + R"(","appearance":"dark","background":"solid")");
    EXPECT_EQ(StoredThemePreference::decode(bytes(tooLong)).diagnostic(), invalidColor);

    // The constructor takes the long id without complaint. Whether it may be stored is decided by
    // isSupported, and the encoder has to refuse it as well.
    ThemePreference refused(seed(0.5, 0.1, 20), wide, ThemeAppearance::dark, ThemeBackground::solid);
    EXPECT_FALSE(refused.isSupported());
    const auto encoded = encodeThemePayload(refused);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error(), ThemePayloadRefusal::unsupportedPreference);
    EXPECT_EQ(message(encoded.error()), "Unsupported theme preference.");
}

// A presetBytes of 0 stands for no preset at all, not for an empty id.
struct SupportRow {
    const char* name;
    std::int64_t schema;
    std::int64_t recipe;
    std::size_t presetBytes;
    bool supported;
};

TEST(ThemePreferenceTest, IsSupported)
{
    const SupportRow rows[] = {
        {"current", 1, 1, 0, true},
        {"preset of 256 bytes", 1, 1, 256, true},
        {"preset of 257 bytes", 1, 1, 257, false},
        {"schema 2", 2, 1, 0, false},
        {"recipe 0", 1, 0, 0, false},
    };
    for (const SupportRow& row : rows) {
        SCOPED_TRACE(row.name);
        ThemePreference preference(seed(0.5, 0.1, 20),
            row.presetBytes == 0 ? std::nullopt : std::optional<std::string>(std::string(row.presetBytes, 'p')),
            ThemeAppearance::system, ThemeBackground::solid);
        // The constructor always starts with the current numbers, so other versions have to be set
        // afterwards.
        preference.schema = row.schema;
        preference.recipe = row.recipe;
        EXPECT_EQ(preference.isSupported(), row.supported);
        // The encoder must agree with isSupported in every row, or a preference could be written
        // that the decoder then rejects.
        EXPECT_EQ(encodeThemePayload(preference).has_value(), row.supported);
    }
}

TEST(ThemePreferenceTest, ConstructorFixesSchemaAndRecipe)
{
    const ThemePreference preference(seed(0.5, 0.1, 20), "mist", ThemeAppearance::light, ThemeBackground::gradient);
    EXPECT_EQ(preference.schema, 1);
    EXPECT_EQ(preference.recipe, 1);
}

struct EffectiveRow {
    ThemeAppearance appearance;
    ThemeMode system;
    ThemeMode expected;
};

// Covers each appearance with each system mode: system follows the window's mode, while light and
// dark ignore it.
TEST(ThemePreferenceTest, EffectiveModeAndInput)
{
    using enum ThemeMode;
    const EffectiveRow rows[] = {
        {ThemeAppearance::system, light, light},
        {ThemeAppearance::system, dark, dark},
        {ThemeAppearance::light, light, light},
        {ThemeAppearance::light, dark, light},
        {ThemeAppearance::dark, light, dark},
        {ThemeAppearance::dark, dark, dark},
    };
    for (const EffectiveRow& row : rows)
        EXPECT_EQ(effective(row.appearance, row.system), row.expected) << rawValue(row.appearance);

    // The order is part of the check, so adding or moving an appearance fails here.
    EXPECT_EQ(allCases<ThemeAppearance>(),
        (std::array {ThemeAppearance::system, ThemeAppearance::light, ThemeAppearance::dark}));

    ThemePreference preference(seed(0.5, 0.1, 20), "mist", ThemeAppearance::system, ThemeBackground::gradient);
    // A recipe other than the usual 1 shows that the input carries the preference's own number and
    // not a constant.
    preference.recipe = 4;
    const ThemeInput input = preference.input(dark, ThemeContrast::increased, ThemeTransparency::reduced);
    EXPECT_EQ(input,
        ThemeInput(seed(0.5, 0.1, 20), dark, ThemeContrast::increased, ThemeTransparency::reduced,
            ThemeBackground::gradient, 4, "mist"));
}

TEST(ThemePreferenceTest, PreferenceToApply)
{
    const StoredThemePreference missing {StoredThemePreference::Missing {}};
    // Nothing stored is an ordinary case, so it gives the default preset and no message.
    EXPECT_EQ(missing.preference(), ThemePreset::defaultPlenixPreference());
    EXPECT_EQ(missing.diagnostic(), std::nullopt);

    const StoredThemePreference unavailable = StoredThemePreference::decode(bytes("null"));
    const ThemePreference neutral = unavailable.preference();
    // Unreadable data gives a plain grey without a preset instead of the default, so the two cases
    // can be told apart by what is applied.
    EXPECT_EQ(neutral, ThemePreference(seed(0.5, 0, 0), std::nullopt, ThemeAppearance::system, ThemeBackground::solid));

    const ThemePreference chosen(seed(0.3, 0.2, 40), "x", ThemeAppearance::dark, ThemeBackground::gradient);
    const StoredThemePreference valid {StoredThemePreference::Valid {chosen}};
    EXPECT_EQ(valid.preference(), chosen);
    EXPECT_EQ(valid.diagnostic(), std::nullopt);
}

TEST(ThemePayloadTest, EncodingWritesTheListedKeysInOrder)
{
    // 0.5 and 0.125 are exact in binary, so their text is short and predictable. The hue is
    // written as 270.0 because it is a floating-point number.
    const ThemePreference free(seed(0.5, 0.125, 270), std::nullopt, ThemeAppearance::system, ThemeBackground::solid);
    const auto encoded = encodeThemePayload(free);
    ASSERT_TRUE(encoded);
    // Compared as text, so the key order matters. Without a preset the key is left out and not
    // written as null.
    EXPECT_EQ(std::string(encoded->begin(), encoded->end()),
        R"({"schema":1,"seed":{"lightness":0.5,"chroma":0.125,"hue":270.0},"appearance":"system","background":"solid","recipe":1})");

    const ThemePreference preset(seed(0.5, 0.125, 270), "mist", ThemeAppearance::dark, ThemeBackground::gradient);
    const auto withPreset = encodeThemePayload(preset);
    ASSERT_TRUE(withPreset);
    EXPECT_EQ(std::string(withPreset->begin(), withPreset->end()),
        R"({"schema":1,"seed":{"lightness":0.5,"chroma":0.125,"hue":270.0},"preset":"mist","appearance":"dark","background":"gradient","recipe":1})");
}

TEST(ThemePayloadTest, EveryPresetChoiceRoundTripsExactly)
{
    // Holds the default, then for each of three appearances a start without a preset and that
    // start with each preset applied. With 54 presets that makes 1 + 3 * 55 = 166 preferences.
    std::vector<ThemePreference> preferences {ThemePreset::defaultPlenixPreference()};
    for (const ThemeAppearance appearance : allCases<ThemeAppearance>()) {
        const ThemePreference start(ThemeSeed::rose(), std::nullopt, appearance, ThemeBackground::solid);
        preferences.push_back(start);
        for (const ThemePreset& preset : ThemePreset::all())
            preferences.push_back(preset.applying(start));
    }
    for (const ThemePreference& preference : preferences) {
        const auto encoded = encodeThemePayload(preference);
        ASSERT_TRUE(encoded);
        // The comparison is exact, so the encoder must write enough digits for each seed number to
        // come back as the same double.
        EXPECT_EQ(StoredThemePreference::decode(*encoded),
            StoredThemePreference {StoredThemePreference::Valid {preference}})
            << std::string(encoded->begin(), encoded->end());
    }
}

TEST(ThemePayloadTest, RefusalsCarryTheLibraryWords)
{
    EXPECT_EQ(message(ThemePayloadRefusal::unsupportedPreference), "Unsupported theme preference.");
    EXPECT_EQ(message(ThemePayloadRefusal::recordTooLarge), "A saved record exceeds the 64 KiB limit.");

    // A preset that is not UTF-8 cannot be written as JSON; it is refused, not thrown.
    const ThemePreference broken(seed(0.5, 0.1, 20), std::string("\xff\xfe"), ThemeAppearance::dark,
        ThemeBackground::solid);
    // The id is only two bytes long, so the refusal comes from its invalid UTF-8 and not from the
    // length limit.
    const auto encoded = encodeThemePayload(broken);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error(), ThemePayloadRefusal::unsupportedPreference);
}

TEST(ThemePayloadTest, StoredValuesCompareBytesExactly)
{
    const StoredThemePreference first = StoredThemePreference::decode(bytes("[1]"));
    const StoredThemePreference second = StoredThemePreference::decode(bytes("[2]"));
    EXPECT_EQ(first.diagnostic(), second.diagnostic());
    // Both values carry the same message, so only the kept bytes tell them apart. Equality must
    // include those bytes, or a change in damaged data would go unnoticed.
    EXPECT_NE(first, second);
    EXPECT_EQ(first, StoredThemePreference::decode(bytes("[1]")));
}

} // namespace
} // namespace plenix::themes
