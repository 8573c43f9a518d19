#include "app/uikit/ThemeQt.h"

#include <QColor>

#include <algorithm>

namespace plenix::uikit {

QColor toQColor(const themes::SRGB& color)
{
    // QColor's default colour model is sRGB, so the components go in unchanged. QColor turns an
    // out-of-range component into an invalid colour, so a stray value is clamped instead.
    const auto unit = [](double value) { return float(std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha));
}

themes::SRGB roleColor(const themes::ThemePalette& palette, themes::ThemeRole role)
{
    const auto found = palette.colors.find(role);
    if (found == palette.colors.end())
        return transparentColor;
    return found->second.display;
}

} // namespace plenix::uikit
