/*
 * Turns theme values into JSON objects and back, with failures returned as values that name the
 * place in the document. A decoder first opens the value as an object, then reads its fields one
 * at a time and returns at the first failure, so a caller sees one error and never a partly filled
 * record. Composite values decode their members through the members' own codecs, so the rules for
 * numbers and seeds hold at every depth. The path passed down beside the value is turned into text
 * only when an error is built.
 */
#include "app/plenixes/themes/ThemeCoding.h"

#include <cmath>
#include <limits>
#include <vector>

namespace plenix::themes {

// Writes the path from the root to this step. Steps link only to their parents, so they are
// collected leaf first and then read backwards. A key "tones", an index 3 and a key "oklch" give
// "tones[3].oklch". Every parent must still be alive when this is called.
std::string ThemeJSONPath::text() const
{
    std::vector<const ThemeJSONPath*> chain;
    for (const ThemeJSONPath* step = this; step != nullptr; step = step->parent)
        chain.push_back(step);
    std::string result;
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
        // An index attaches directly to what precedes it, without a dot. A step with neither an
        // index nor a key, such as a bare root, adds nothing.
        if ((*step)->index) {
            result += "[" + std::to_string(*(*step)->index) + "]";
        } else if (!(*step)->key.empty()) {
            // The dot goes only between parts, so a path never starts with one.
            if (!result.empty())
                result += ".";
            result += (*step)->key;
        }
    }
    return result;
}

// `expected` completes the phrase "expected …", so callers pass a noun with its article. The path
// is stored as text, so the error does not depend on the path steps staying alive.
ThemeDecodeError typeMismatch(const ThemeJSONPath& path, std::string_view expected)
{
    return ThemeFormatError {ThemeFormatError::Kind::typeMismatch, path.text(), "expected " + std::string(expected)};
}

ThemeDecodeError dataCorrupted(const ThemeJSONPath& path, std::string message)
{
    return ThemeFormatError {ThemeFormatError::Kind::dataCorrupted, path.text(), std::move(message)};
}

// Integers are accepted too: a lightness written as 1 reads as 1.0.
ThemeDecoded<double> ThemeCodec<double>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    if (!value.is_number())
        return std::unexpected(typeMismatch(path, "a number"));
    return value.get<double>();
}

// Accepts any JSON number whose value is whole and fits 64 signed bits, however it was written. A
// number that fails this is corrupted data; a value that is no number at all is a type mismatch.
ThemeDecoded<std::int64_t> ThemeCodec<std::int64_t>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    // `is_number_integer` is also true for unsigned values, so they are excluded here and go
    // through the range check below instead of wrapping to a negative number.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775807 passes; one more is refused.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
        return std::unexpected(dataCorrupted(path, "integer out of range"));
    }
    // A number written as 1.0 is still the integer 1; 1.5 is not an integer.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bounds are -2^63, which fits and is included, and 2^63, which is one too large and
        // is excluded. The check must precede the cast, because converting an out-of-range double
        // to an integer is undefined.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2233720368547758e18
            && number < 9.2233720368547758e18)
            return static_cast<std::int64_t>(number);
        return std::unexpected(dataCorrupted(path, "not an integer"));
    }
    return std::unexpected(typeMismatch(path, "an integer"));
}

ThemeDecoded<std::string> ThemeCodec<std::string>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    if (!value.is_string())
        return std::unexpected(typeMismatch(path, "a string"));
    return value.get<std::string>();
}

// The only check that the value is an object; the lookups in `find` rely on it.
ThemeDecoded<ThemeObjectReader> ThemeObjectReader::open(const ThemeJSON& value, const ThemeJSONPath& path)
{
    if (!value.is_object())
        return std::unexpected(typeMismatch(path, "an object"));
    return ThemeObjectReader(value, path);
}

// Returns a pointer to the member itself, not a copy, or null when the key is absent. A key that
// is present with a JSON null still gives a pointer, so the two cases stay distinguishable.
const ThemeJSON* ThemeObjectReader::find(std::string_view key) const
{
    const auto found = object_->find(std::string(key));
    return found == object_->end() ? nullptr : &*found;
}

// The path names the absent member, not the object around it: a seed without a hue is reported as
// "seed.hue".
ThemeDecodeError ThemeObjectReader::keyNotFound(std::string_view key) const
{
    return ThemeFormatError {ThemeFormatError::Kind::keyNotFound, path_.child(key).text(), "missing key"};
}

// ThemeSeed

ThemeJSON ThemeCodec<ThemeSeed>::encode(const ThemeSeed& seed)
{
    ThemeJSON object = ThemeJSON::object();
    object["lightness"] = seed.lightness();
    object["chroma"] = seed.chroma();
    object["hue"] = seed.hue();
    return object;
}

ThemeDecoded<ThemeSeed> ThemeCodec<ThemeSeed>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    const auto lightness = reader->required<double>("lightness");
    if (!lightness)
        return std::unexpected(lightness.error());
    const auto chroma = reader->required<double>("chroma");
    if (!chroma)
        return std::unexpected(chroma.error());
    const auto hue = reader->required<double>("hue");
    if (!hue)
        return std::unexpected(hue.error());
    // Numbers from JSON pass the same validation as any other seed. A refusal is passed on as the
    // theme failure itself, without a path, unlike the format errors above.
    auto seed = ThemeSeed::create(*lightness, *chroma, *hue);
    if (!seed)
        return std::unexpected(seed.error());
    return *seed;
}

// SRGB

ThemeJSON ThemeCodec<SRGB>::encode(const SRGB& color)
{
    ThemeJSON object = ThemeJSON::object();
    object["red"] = color.red;
    object["green"] = color.green;
    object["blue"] = color.blue;
    object["alpha"] = color.alpha;
    return object;
}

ThemeDecoded<SRGB> ThemeCodec<SRGB>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    SRGB color;
    // Each key is paired with the field it fills, and the order decides which missing channel is
    // reported first. Values are not limited to 0…1, as `SRGB` is built unchecked.
    for (auto [key, channel] : {std::pair {"red", &color.red}, std::pair {"green", &color.green},
             std::pair {"blue", &color.blue}, std::pair {"alpha", &color.alpha}}) {
        const auto number = reader->required<double>(key);
        if (!number)
            return std::unexpected(number.error());
        *channel = *number;
    }
    return color;
}

// ThemeColor

ThemeJSON ThemeCodec<ThemeColor>::encode(const ThemeColor& color)
{
    ThemeJSON object = ThemeJSON::object();
    object["oklch"] = encodeJSON(color.oklch);
    object["display"] = encodeJSON(color.display);
    return object;
}

// Both forms are read as stored: the display colour is not recomputed from the OKLCH one, which
// still goes through seed validation.
ThemeDecoded<ThemeColor> ThemeCodec<ThemeColor>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    const auto oklch = reader->required<ThemeSeed>("oklch");
    if (!oklch)
        return std::unexpected(oklch.error());
    const auto display = reader->required<SRGB>("display");
    if (!display)
        return std::unexpected(display.error());
    return ThemeColor {*oklch, *display};
}

// ThemeInput

ThemeJSON ThemeCodec<ThemeInput>::encode(const ThemeInput& input)
{
    ThemeJSON object = ThemeJSON::object();
    object["seed"] = encodeJSON(input.seed);
    object["mode"] = encodeJSON(input.mode);
    object["contrast"] = encodeJSON(input.contrast);
    object["transparency"] = encodeJSON(input.transparency);
    object["background"] = encodeJSON(input.background);
    // Without a preset the key is left out rather than written as null.
    if (input.preset)
        object["preset"] = *input.preset;
    object["recipe"] = input.recipe;
    return object;
}

ThemeDecoded<ThemeInput> ThemeCodec<ThemeInput>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    const auto seed = reader->required<ThemeSeed>("seed");
    if (!seed)
        return std::unexpected(seed.error());
    const auto mode = reader->required<ThemeMode>("mode");
    if (!mode)
        return std::unexpected(mode.error());
    const auto contrast = reader->required<ThemeContrast>("contrast");
    if (!contrast)
        return std::unexpected(contrast.error());
    const auto transparency = reader->required<ThemeTransparency>("transparency");
    if (!transparency)
        return std::unexpected(transparency.error());
    const auto background = reader->required<ThemeBackground>("background");
    if (!background)
        return std::unexpected(background.error());
    // Not const, so that the text can be moved into the result. An error here means that the read
    // failed, not that there is no preset.
    auto preset = reader->optional<std::string>("preset");
    if (!preset)
        return std::unexpected(preset.error());
    // Any whole 64-bit number is accepted, so 2.0 reads as recipe 2; whether the recipe is
    // supported is not decided here.
    const auto recipe = reader->required<std::int64_t>("recipe");
    if (!recipe)
        return std::unexpected(recipe.error());
    return ThemeInput(*seed, *mode, *contrast, *transparency, *background, *recipe, std::move(*preset));
}

// ContrastCheck

ThemeJSON ThemeCodec<ContrastCheck>::encode(const ContrastCheck& check)
{
    ThemeJSON object = ThemeJSON::object();
    object["foreground"] = encodeJSON(check.foreground);
    object["backing"] = encodeJSON(check.backing);
    object["use"] = encodeJSON(check.use);
    object["ratio"] = check.ratio;
    object["target"] = check.target;
    return object;
}

// The ratio is not compared with the target: a record with ratio 3.0 and target 4.5 decodes as it
// stands.
ThemeDecoded<ContrastCheck> ThemeCodec<ContrastCheck>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    const auto foreground = reader->required<ThemeRole>("foreground");
    if (!foreground)
        return std::unexpected(foreground.error());
    const auto backing = reader->required<ThemeRole>("backing");
    if (!backing)
        return std::unexpected(backing.error());
    const auto use = reader->required<ContrastUse>("use");
    if (!use)
        return std::unexpected(use.error());
    const auto ratio = reader->required<double>("ratio");
    if (!ratio)
        return std::unexpected(ratio.error());
    const auto target = reader->required<double>("target");
    if (!target)
        return std::unexpected(target.error());
    return ContrastCheck {*foreground, *backing, *use, *ratio, *target};
}

// ThemeDiagnostic

ThemeJSON ThemeCodec<ThemeDiagnostic>::encode(const ThemeDiagnostic& diagnostic)
{
    ThemeJSON object = ThemeJSON::object();
    object["kind"] = encodeJSON(diagnostic.kind);
    object["group"] = diagnostic.group;
    object["role"] = encodeJSON(diagnostic.role);
    return object;
}

ThemeDecoded<ThemeDiagnostic> ThemeCodec<ThemeDiagnostic>::decode(const ThemeJSON& value, const ThemeJSONPath& path)
{
    const auto reader = ThemeObjectReader::open(value, path);
    if (!reader)
        return std::unexpected(reader.error());
    const auto kind = reader->required<ThemeDiagnostic::Kind>("kind");
    if (!kind)
        return std::unexpected(kind.error());
    // Any string is accepted as the group, whereas the kind and the role are read as enumerations.
    auto group = reader->required<std::string>("group");
    if (!group)
        return std::unexpected(group.error());
    const auto role = reader->required<ThemeRole>("role");
    if (!role)
        return std::unexpected(role.error());
    return ThemeDiagnostic {*kind, std::move(*group), *role};
}

} // namespace plenix::themes
