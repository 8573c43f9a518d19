#pragma once

// A plenix's theme preference, the JSON payload the library stores it in (one row of
// `plenix_themes` per plenix), and the validated form a stored payload comes back in.

#include "app/plenixes/themes/Theme.h"
#include "app/plenixes/themes/ThemeCoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plenix::themes {

enum class ThemeAppearance { system, light, dark };

template <>
struct ThemeEnumCases<ThemeAppearance> {
    static constexpr std::array<std::string_view, 3> rawValues {"system", "light", "dark"};
    static constexpr bool listsAllCases = true;
};

// The mode an appearance stands for while the system is in `system` mode.
ThemeMode effective(ThemeAppearance appearance, ThemeMode system);

struct ThemePreference {
    static constexpr std::int64_t currentSchema = 1;
    static constexpr std::int64_t currentRecipe = 1;
    static constexpr std::size_t maximumPresetBytes = 256;

    // Only a decoded payload can carry other schema and recipe numbers.
    std::int64_t schema = currentSchema;
    ThemeSeed seed;
    std::optional<std::string> preset;
    ThemeAppearance appearance = ThemeAppearance::system;
    ThemeBackground background = ThemeBackground::solid;
    std::int64_t recipe = currentRecipe;

    ThemePreference(ThemeSeed seed, std::optional<std::string> preset, ThemeAppearance appearance,
        ThemeBackground background)
        : seed(seed)
        , preset(std::move(preset))
        , appearance(appearance)
        , background(background)
    {
    }

    ThemeInput input(ThemeMode system, ThemeContrast contrast, ThemeTransparency transparency) const;
    // Schema 1, recipe 1 and a preset of at most 256 bytes in UTF-8.
    bool isSupported() const;

    friend bool operator==(const ThemePreference&, const ThemePreference&) = default;
};

template <>
struct ThemeCodec<ThemePreference> {
    static ThemeJSON encode(const ThemePreference& preference);
    static ThemeDecoded<ThemePreference> decode(const ThemeJSON& value, const ThemeJSONPath& path);
};

using ThemePayloadBytes = std::vector<std::uint8_t>;

// The largest payload the library keeps in a row of `plenix_themes`.
inline constexpr std::size_t themePayloadLimit = 65536;

// A stored theme as the library hands it back: usable, present but unusable (its bytes
// travel along unchanged so nothing is lost), or absent.
struct StoredThemePreference {
    struct Valid {
        ThemePreference preference;
        friend bool operator==(const Valid&, const Valid&) = default;
    };
    struct Unavailable {
        ThemePayloadBytes bytes;
        std::string message;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Missing {
        friend bool operator==(const Missing&, const Missing&) = default;
    };

    std::variant<Valid, Unavailable, Missing> value;

    // Never fails: every problem becomes `Unavailable` with the bytes and a message.
    static StoredThemePreference decode(std::span<const std::uint8_t> bytes);

    // What the library answers for a plenix's row of `plenix_themes`: no row is missing,
    // an oversized payload is unavailable without its bytes (the row itself stays in the
    // database), and anything else is decoded.
    static StoredThemePreference fromStoredRow(std::optional<std::span<const std::uint8_t>> payload);

    // The preference to show: a missing theme is the default plenix theme, an unavailable
    // one a neutral grey that is never stored.
    ThemePreference preference() const;
    std::optional<std::string> diagnostic() const;

    friend bool operator==(const StoredThemePreference&, const StoredThemePreference&) = default;
};

// Why the library refuses to write a preference.
enum class ThemePayloadRefusal { unsupportedPreference, recordTooLarge };

// The library failure text of a refusal.
std::string_view message(ThemePayloadRefusal refusal);

// The payload bytes the library writes for a preference.
std::expected<ThemePayloadBytes, ThemePayloadRefusal> encodeThemePayload(const ThemePreference& preference);

} // namespace plenix::themes
