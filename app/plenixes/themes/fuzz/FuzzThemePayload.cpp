// Feeds arbitrary bytes to the stored-theme decoder and to the JSON decoders of the theme
// records. Nothing may crash, and a payload that decodes must be writable and read back.

#include "app/plenixes/themes/ThemeCoding.h"
#include "app/plenixes/themes/ThemeGradient.h"
#include "app/plenixes/themes/ThemePreference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace plenix::themes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const StoredThemePreference stored = StoredThemePreference::fromStoredRow(bytes);
    (void)stored.preference();
    if (const auto* valid = std::get_if<StoredThemePreference::Valid>(&stored.value)) {
        const auto encoded = encodeThemePayload(valid->preference);
        // Not compared for equality: a hue of exactly 360 survives validation once but
        // reads back as 0.
        if (!encoded
            || !std::holds_alternative<StoredThemePreference::Valid>(StoredThemePreference::decode(*encoded).value))
            std::abort();
    }

    const ThemeJSON document = ThemeJSON::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded())
        return 0;
    (void)decodeJSON<ThemeInput>(document);
    (void)decodeJSON<ContrastCheck>(document);
    (void)decodeJSON<ThemeDiagnostic>(document);
    if (const auto gradient = decodeJSON<ThemeGradient>(document)) {
        (void)gradient->color(0.3);
        (void)gradient->color(0.7);
    }
    return 0;
}
