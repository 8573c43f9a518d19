/*
 * Converts the user's theme choice to and from stored bytes, and keeps unreadable data instead of
 * dropping it. Reading ends in one of three states: a valid preference, a missing one, or an
 * unavailable one that carries a message. Callers can ask any state for a usable preference and
 * separately for a diagnostic. Writing applies the same support check and size limit as reading,
 * so a preference this build would not accept is refused before it becomes a payload.
 */
#include "app/plenixes/themes/ThemePreference.h"

#include "app/plenixes/themes/ThemePreset.h"

namespace plenix::themes {

namespace {

constexpr std::string_view damagedMessage = "The saved theme is damaged. Its original data has been preserved.";
constexpr std::string_view newerRecipeMessage =
    "This theme requires a newer recipe. Its original data has been preserved.";
constexpr std::string_view invalidColorMessage = "The saved color is invalid. Its original data has been preserved.";
constexpr std::string_view oversizedRowMessage =
    "The saved theme exceeds the size limit. Its database record has been preserved.";

// Copies the bytes into the result, so the original data outlives the buffer it was read from.
StoredThemePreference unavailable(std::span<const std::uint8_t> bytes, std::string_view message)
{
    return StoredThemePreference {
        StoredThemePreference::Unavailable {ThemePayloadBytes(bytes.begin(), bytes.end()), std::string(message)}};
}

} // namespace

// Only the system appearance follows the mode passed in; the other two override it.
ThemeMode effective(ThemeAppearance appearance, ThemeMode system)
{
    switch (appearance) {
    case ThemeAppearance::system:
        return system;
    case ThemeAppearance::light:
        return ThemeMode::light;
    case ThemeAppearance::dark:
        return ThemeMode::dark;
    }
    return system;
}

// The stored appearance is reduced to light or dark here; contrast and transparency come from the
// caller because they are not part of the saved preference.
ThemeInput ThemePreference::input(ThemeMode system, ThemeContrast contrast, ThemeTransparency transparency) const
{
    return ThemeInput(seed, effective(appearance, system), contrast, transparency, background, recipe, preset);
}

// Versions must match exactly. The preset limit counts bytes, not characters, so an id with
// accented letters reaches it sooner.
bool ThemePreference::isSupported() const
{
    return schema == currentSchema && recipe == currentRecipe && (!preset || preset->size() <= maximumPresetBytes);
}

ThemeJSON ThemeCodec<ThemePreference>::encode(const ThemePreference& preference)
{
    ThemeJSON object = ThemeJSON::object();
    object["schema"] = preference.schema;
    object["seed"] = encodeJSON(preference.seed);
    // An absent preset leaves its key out altogether, which the decoder accepts because it reads
    // that key as optional.
    if (preference.preset)
        object["preset"] = *preference.preset;
    object["appearance"] = encodeJSON(preference.appearance);
    object["background"] = encodeJSON(preference.background);
    object["recipe"] = preference.recipe;
    return object;
}

// Checks the fields but not the versions or the preset length, so a decoded preference may still
// be unsupported; callers have to ask isSupported().
ThemeDecoded<ThemePreference> ThemeCodec<ThemePreference>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    const auto schema = reader->required<std::int64_t>("schema");
    if (!schema)
        return std::unexpected(schema.error());
    const auto seed = reader->required<ThemeSeed>("seed");
    if (!seed)
        return std::unexpected(seed.error());
    auto preset = reader->optional<std::string>("preset");
    if (!preset)
        return std::unexpected(preset.error());
    const auto appearance = reader->required<ThemeAppearance>("appearance");
    if (!appearance)
        return std::unexpected(appearance.error());
    const auto background = reader->required<ThemeBackground>("background");
    if (!background)
        return std::unexpected(background.error());
    const auto recipe = reader->required<std::int64_t>("recipe");
    if (!recipe)
        return std::unexpected(recipe.error());
    ThemePreference preference(*seed, std::move(*preset), *appearance, *background);
    // The constructor takes no version numbers, so the stored ones are put in afterwards. Without
    // this, isSupported() would not be judging what was actually saved.
    preference.schema = *schema;
    preference.recipe = *recipe;
    return preference;
}

// The checks run from cheap to specific: size, JSON syntax, version numbers, then the full record.
// Each failure keeps the bytes and picks the message for its stage.
StoredThemePreference StoredThemePreference::decode(std::span<const std::uint8_t> bytes)
{
    // Tested before parsing, so an oversized payload costs no parsing work. A payload of exactly
    // the limit is accepted.
    if (bytes.size() > themePayloadLimit)
        return unavailable(bytes, damagedMessage);

    // With exceptions turned off, malformed text gives a discarded value, which is tested next.
    const ThemeJSON document = ThemeJSON::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return unavailable(bytes, damagedMessage);

    // The version numbers are read first, so a payload from a newer build is told apart
    // from a damaged one even when the rest of it means nothing to this build.
    const auto reader = ThemeObjectReader::open(document, ThemeJSONPath {});
    if (!reader)
        return unavailable(bytes, damagedMessage);
    const auto schema = reader->required<std::int64_t>("schema");
    const auto recipe = reader->required<std::int64_t>("recipe");
    if (!schema || !recipe)
        return unavailable(bytes, damagedMessage);
    if (*schema != ThemePreference::currentSchema || *recipe != ThemePreference::currentRecipe)
        return unavailable(bytes, newerRecipeMessage);

    // By now the versions are known to match, so a failure here lies in the remaining fields. All
    // of those share one message, including a preset id that is too long.
    auto preference = decodeJSON<ThemePreference>(document);
    if (!preference || !preference->isSupported())
        return unavailable(bytes, invalidColorMessage);
    return StoredThemePreference {Valid {std::move(*preference)}};
}

// Tells a row that does not exist from one that cannot be used; a row with empty bytes is not
// missing and goes on to decode().
StoredThemePreference StoredThemePreference::fromStoredRow(std::optional<std::span<const std::uint8_t>> payload)
{
    if (!payload)
        return StoredThemePreference {Missing {}};
    // No bytes are copied here, unlike in decode(), so a huge row is not held in memory; the
    // message points to the database record instead.
    if (payload->size() > themePayloadLimit)
        return unavailable({}, oversizedRowMessage);
    return decode(*payload);
}

// Gives a preference to draw with in every state. A missing record gets the default preset, while
// an unavailable one gets a neutral grey of zero chroma on a solid background.
ThemePreference StoredThemePreference::preference() const
{
    if (const auto* valid = std::get_if<Valid>(&value))
        return valid->preference;
    if (std::holds_alternative<Missing>(value))
        return ThemePreset::defaultPlenixPreference();
    // Created on first use and shared by later calls; initialisation of a local static is
    // thread-safe.
    static const ThemeSeed neutral = ThemeSeed::create(0.5, 0, 0).value();
    return ThemePreference(neutral, std::nullopt, ThemeAppearance::system, ThemeBackground::solid);
}

// A missing record gives no message, because having saved nothing yet is not an error.
std::optional<std::string> StoredThemePreference::diagnostic() const
{
    if (const auto* stored = std::get_if<Unavailable>(&value))
        return stored->message;
    return std::nullopt;
}

std::string_view message(ThemePayloadRefusal refusal)
{
    switch (refusal) {
    case ThemePayloadRefusal::unsupportedPreference:
        return "Unsupported theme preference.";
    case ThemePayloadRefusal::recordTooLarge:
        // The size is spelled out in the text, so it must be changed along with themePayloadLimit.
        return "A saved record exceeds the 64 KiB limit.";
    }
    return "Unsupported theme preference.";
}

std::expected<ThemePayloadBytes, ThemePayloadRefusal> encodeThemePayload(const ThemePreference& preference)
{
    // Refused up front, since decode() would report such a payload as unavailable when it is read
    // back.
    if (!preference.isSupported())
        return std::unexpected(ThemePayloadRefusal::unsupportedPreference);
    std::string text;
    try {
        text = encodeJSON(preference).dump();
    } catch (const nlohmann::json::type_error&) {
        // A preset id that is not UTF-8 cannot be written as JSON; refusing it keeps the
        // stored row as it was instead of writing a text the reader would reject.
        return std::unexpected(ThemePayloadRefusal::unsupportedPreference);
    }
    // Measured on the finished text in bytes, against the same limit decode() applies, so an
    // accepted payload is not rejected for its size later.
    if (text.size() > themePayloadLimit)
        return std::unexpected(ThemePayloadRefusal::recordTooLarge);
    return ThemePayloadBytes(text.begin(), text.end());
}

} // namespace plenix::themes
