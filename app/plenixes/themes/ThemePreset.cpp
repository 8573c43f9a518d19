/*
 * Turns constant tables into the built-in themes and tells which of them an input still matches.
 * The catalogue is filled once: solid colours first, then gradient twins that read their
 * neighbours by position in the same vector, then greys. An index by id holds views and pointers
 * into that vector, and both the match lookup and the default preference go through it. A row that
 * cannot be built, a repeated id or an absent default aborts the process, on first use rather than
 * at start-up.
 */
#include "app/plenixes/themes/ThemePreset.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace plenix::themes {

namespace {

// The light colour is given as sRGB bytes, the dark one directly as OKLCH. The light one also
// supplies the preset's seed, while the dark one plays no part in matching.
struct ColorRow {
    std::string_view name;
    // Encoded sRGB bytes of the light colour, 0xRRGGBB.
    std::uint32_t light;
    double darkLightness;
    double darkChroma;
    double darkHue;
};

// Two rings of twelve hues in the same order, rose to pink: rich, then soft.
constexpr std::size_t ringSize = 12;
// Row order matters: the twin loop finds a row's neighbours by position within its block of
// ringSize. Reordering rows changes the gradients, and a count that is not a multiple of 12 would
// make the last block reach past the solid presets.
constexpr std::array<ColorRow, 24> colorRows {{
    {"Rich Rose", 0xFFC7C9, 0.2998, 0.03522, 16.057},
    {"Rich Apricot", 0xFFCAB3, 0.2999, 0.0375, 44.636},
    {"Rich Amber", 0xF6D19C, 0.2998, 0.044, 76.324},
    {"Rich Citron", 0xDEDC9A, 0.3006, 0.04683, 106.556},
    {"Rich Leaf", 0xBEE5AE, 0.3, 0.04642, 136.694},
    {"Rich Mint", 0xA0EACC, 0.3001, 0.04661, 167.17},
    {"Rich Cyan", 0x8BEAEB, 0.2988, 0.04325, 196.506},
    {"Rich Sky", 0xA3E2FF, 0.3002, 0.04133, 228.223},
    {"Rich Blue", 0xC0D9FF, 0.2993, 0.03258, 258.658},
    {"Rich Violet", 0xD6D1FF, 0.2995, 0.03475, 290.017},
    {"Rich Orchid", 0xEEC8F7, 0.2998, 0.04147, 319.771},
    {"Rich Pink", 0xFFC4DE, 0.3003, 0.04109, 350.544},
    {"Soft Rose", 0xFFE3E5, 0.3592, 0.017, 12.79},
    {"Soft Apricot", 0xFFE5D9, 0.3598, 0.0181, 46.396},
    {"Soft Amber", 0xFFE7C7, 0.3593, 0.02722, 75.022},
    {"Soft Citron", 0xF1EFB5, 0.3597, 0.04105, 106.1},
    {"Soft Leaf", 0xD4F7C6, 0.3585, 0.04092, 136.791},
    {"Soft Mint", 0xBEFBE2, 0.36, 0.03859, 167.725},
    {"Soft Cyan", 0xC1F7F8, 0.3596, 0.03005, 197.673},
    {"Soft Sky", 0xD4F1FE, 0.3611, 0.01931, 226.558},
    {"Soft Blue", 0xE0ECFF, 0.3598, 0.01583, 259.589},
    {"Soft Violet", 0xEAE8FF, 0.3594, 0.01702, 289.785},
    {"Soft Orchid", 0xF9E2FF, 0.3599, 0.0251, 319.216},
    {"Soft Pink", 0xFFE2EE, 0.3599, 0.01945, 350.863},
}};

struct NeutralRow {
    std::string_view id;
    std::string_view name;
    double lightLightness;
    double darkLightness;
};

constexpr std::array<NeutralRow, 6> neutralRows {{
    {"carbon", "Carbon", 0.74, 0.19},
    {"graphite", "Graphite", 0.784, 0.245},
    {"rich-gray", "Rich Gray", 0.828, 0.3},
    {"soft-gray", "Soft Gray", 0.872, 0.36},
    {"silver", "Silver", 0.916, 0.405},
    {"mist", "Mist", 0.96, 0.45},
}};

// Has to equal what presetID makes of a row name, here "Rich Cyan". Renaming that row alone makes
// defaultPlenixPreference abort.
constexpr std::string_view defaultPresetID = "rich-cyan";

// The tables are constants: a row that fails to build is a programming error, caught the
// first time anyone reads the catalogue.
template <class T>
T built(ThemeResult<T> result, std::string_view what)
{
    if (!result) {
        // A string_view need not end in a null character, so its length is passed as the
        // precision.
        std::fprintf(stderr, "theme presets: %.*s does not build\n", static_cast<int>(what.size()), what.data());
        std::abort();
    }
    return std::move(*result);
}

// Lowers ASCII letters and turns spaces into hyphens: "Soft Sky" becomes "soft-sky". Because
// applying copies the id into a preference, renaming a row also breaks the match for preferences
// that carry the old id.
std::string presetID(std::string_view name)
{
    std::string id;
    for (const char character : name) {
        if (character == ' ')
            id += '-';
        else if (character >= 'A' && character <= 'Z')
            id += static_cast<char>(character - 'A' + 'a');
        else
            id += character;
    }
    return id;
}

ThemeColor grey(double lightness, std::string_view name)
{
    return ThemeColor::make(built(ThemeSeed::create(lightness, 0, 0), name));
}

std::vector<ThemePreset> buildCatalogue()
{
    std::vector<ThemePreset> presets;
    presets.reserve(colorRows.size() * 2 + neutralRows.size());

    for (const ColorRow& row : colorRows) {
        // Splits the packed bytes and scales them to 0…1: 0xFFC7C9 gives 255, 199 and 201, so
        // about 1, 0.780 and 0.788, with full opacity.
        const SRGB code {
            static_cast<double>((row.light >> 16) & 0xFF) / 255,
            static_cast<double>((row.light >> 8) & 0xFF) / 255,
            static_cast<double>(row.light & 0xFF) / 255,
            1,
        };
        ThemePreset preset;
        preset.id = presetID(row.name);
        preset.name = std::string(row.name);
        preset.light = ThemeColor::make(built(ThemeSeed::fromSRGB(code), row.name));
        preset.dark =
            ThemeColor::make(built(ThemeSeed::create(row.darkLightness, row.darkChroma, row.darkHue), row.name));
        // Taken from the finished light colour, so the seed holds the very doubles that matching
        // later compares without tolerance.
        preset.seed = preset.light.oklch;
        preset.background = ThemeBackground::solid;
        presets.push_back(std::move(preset));
    }

    // The loop above put row i at presets[i], and neighbours wrap within their own ring. Index 0
    // takes 11 (Rich Pink) and 1; index 23 has ring 12 and takes 22 and 12 (Soft Rose), not index
    // 0.
    for (std::size_t index = 0; index < colorRows.size(); ++index) {
        const std::size_t ring = index / ringSize * ringSize;
        const ThemePreset& previous = presets[ring + (index - ring + ringSize - 1) % ringSize];
        const ThemePreset& next = presets[ring + (index - ring + 1) % ringSize];
        // A copy, so the solid preset stays unchanged. Seed, light and dark carry over; id, name,
        // background and gradients are what set the twin apart.
        ThemePreset twin = presets[index];
        const std::array<ThemeColor, 3> lights {previous.light, twin.light, next.light};
        const std::array<ThemeColor, 3> darks {previous.dark, twin.dark, next.dark};
        twin.lightGradient = built(ThemeGradient::make(lights), twin.name);
        twin.darkGradient = built(ThemeGradient::make(darks), twin.name);
        twin.id += "-gradient";
        twin.name += " Gradient";
        twin.background = ThemeBackground::gradient;
        presets.push_back(std::move(twin));
    }

    for (const NeutralRow& row : neutralRows) {
        ThemePreset preset;
        preset.id = std::string(row.id);
        preset.name = std::string(row.name);
        preset.light = grey(row.lightLightness, row.name);
        preset.dark = grey(row.darkLightness, row.name);
        preset.seed = preset.light.oklch;
        preset.background = ThemeBackground::solid;
        presets.push_back(std::move(preset));
    }
    return presets;
}

const std::unordered_map<std::string_view, const ThemePreset*>& byID()
{
    // Keys view the id strings and values point at the elements of the vector in all(). Both stay
    // valid because that vector is a const static, complete before the index is built.
    static const auto map = [] {
        std::unordered_map<std::string_view, const ThemePreset*> presets;
        for (const ThemePreset& preset : ThemePreset::all()) {
            if (!presets.emplace(preset.id, &preset).second) {
                std::fprintf(stderr, "theme presets: duplicate id %s\n", preset.id.c_str());
                std::abort();
            }
        }
        return presets;
    }();
    return map;
}

} // namespace

const std::vector<ThemePreset>& ThemePreset::all()
{
    // Function-local statics are initialised once, under the language's own guard.
    static const std::vector<ThemePreset> catalogue = buildCatalogue();
    return catalogue;
}

const ThemePreset* ThemePreset::matching(const ThemeInput& input)
{
    if (!input.preset)
        return nullptr;
    const auto& presets = byID();
    const auto found = presets.find(*input.preset);
    if (found == presets.end())
        return nullptr;
    const ThemePreset& preset = *found->second;
    // No tolerance: a preset edited in any way is resolved like any other seed.
    if (preset.seed.lightness() != input.seed.lightness() || preset.seed.chroma() != input.seed.chroma()
        || preset.seed.hue() != input.seed.hue())
        return nullptr;
    // An input can name a solid preset and still ask for a gradient background, or the reverse, so
    // the id alone does not settle the match.
    if (preset.background != input.background)
        return nullptr;
    return &preset;
}

const ThemePreference& ThemePreset::defaultPlenixPreference()
{
    static const ThemePreference preference = [] {
        const auto found = byID().find(defaultPresetID);
        if (found == byID().end()) {
            std::fprintf(stderr, "theme presets: the default preset is missing\n");
            std::abort();
        }
        // Placeholder seed and background: applying overwrites both and sets the preset id. The
        // system appearance and the default schema and recipe numbers are what survive from here.
        const ThemePreference start(ThemeSeed::rose(), std::nullopt, ThemeAppearance::system, ThemeBackground::solid);
        return found->second->applying(start);
    }();
    return preference;
}

ThemePreference ThemePreset::applying(const ThemePreference& preference) const
{
    ThemePreference chosen = preference;
    chosen.seed = seed;
    chosen.preset = id;
    chosen.background = background;
    return chosen;
}

const ThemeColor& ThemePreset::color(ThemeMode mode) const
{
    return mode == ThemeMode::light ? light : dark;
}

const std::optional<ThemeGradient>& ThemePreset::gradient(ThemeMode mode) const
{
    return mode == ThemeMode::light ? lightGradient : darkGradient;
}

bool ThemePreset::isNeutral() const
{
    // Compares with exact zero, the chroma that grey asks for; even a tiny chroma makes a solid
    // preset count as coloured.
    return background == ThemeBackground::solid && seed.chroma() == 0;
}

} // namespace plenix::themes
