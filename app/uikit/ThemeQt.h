#pragma once

// moc stops at <concepts> when it comes before any Qt header, and the theme engine's headers bring
// it in; so a Qt header goes first, and the kit's headers take the theme through this one.
#include <QColor>

#include "app/plenixes/themes/ThemeResolver.h"

namespace plenix::uikit {

// The clear colour of the view layer.
inline constexpr themes::SRGB transparentColor {0, 0, 0, 0};

// Drawn in the sRGB colour space with the components unchanged and alpha as opacity.
QColor toQColor(const themes::SRGB& color);

// The role's display colour. Resolved themes assign every role; a palette without it (a fault of
// whoever built it) reads as clear rather than taking a view down.
themes::SRGB roleColor(const themes::ThemePalette& palette, themes::ThemeRole role);

} // namespace plenix::uikit
