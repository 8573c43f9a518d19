#include "app/uikit/Theme.h"

#include <QColor>

#include <algorithm>

namespace plenix::uikit {

QColor SRGB::toQColor() const
{
    // QColor's default colour model is sRGB, so the components go in unchanged. QColor turns an
    // out-of-range component into an invalid colour, so a stray value is clamped instead.
    const auto unit = [](double value) { return float(std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(red), unit(green), unit(blue), unit(alpha));
}

ThemeColor ThemePalette::operator[](ThemeRole role) const
{
    const auto found = colors.find(role);
    if (found == colors.end())
        return ThemeColor{transparentColor};
    return found->second;
}

} // namespace plenix::uikit
