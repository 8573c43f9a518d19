#pragma once

// A resolved theme as four texts for outside tools: design tokens (structured OKLCH
// colours), a flat map of display colours, a report of the resolution and its contrast
// checks, and an HTML atlas that shows every token. Nothing in the browser calls it.

#include "app/plenixes/themes/ThemeResolver.h"

#include <expected>
#include <string>

namespace plenix::themes {

// A record that could not be encoded or a text that could not be written.
struct ThemeExportError {
    std::string message;

    friend bool operator==(const ThemeExportError&, const ThemeExportError&) = default;
};

struct ThemeExport {
    std::string tokens;
    std::string paper;
    std::string report;
    std::string atlas;

    static std::expected<ThemeExport, ThemeExportError> make(const ResolvedTheme& theme);

    // A colour as CSS "rgba(r,g,b,a)" with the channels scaled to 255 and nothing rounded.
    static std::string css(const SRGB& color);
    // The shortest text that reads back as `value`; integral values keep one decimal
    // place and magnitudes below 0.0001 take exponent form.
    static std::string number(double value);

    friend bool operator==(const ThemeExport&, const ThemeExport&) = default;
};

} // namespace plenix::themes
