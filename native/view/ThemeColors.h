#pragma once

// The theme's colours as the renderer takes them: in the output's colour space (sRGB),
// premultiplied, with a revision so that an older theme never overwrites a newer one.

#include "renderer/capi/plenix.h"

#include <QColor>

#include <cstdint>
#include <optional>

namespace plenix::view {

struct ThemeColors {
    QColor selection;
    QColor selectionBacking;
    QColor connector;
    QColor shell;
    QColor edge;
    QColor shadow;
    QColor ambient;
    QColor focus;
    QColor grip;
    QColor loadingFill;
    QColor loadingEdge;
};

inline constexpr double themeConnectorWidth = 1.5;
inline constexpr double themeConnectorArrow = 6.0;

PlenixColor premultiplied(const QColor& colour);
PlenixColor straight(const QColor& colour);

// Writes the colours into the configuration.
void applyThemeColors(const ThemeColors& colours, PlenixConfiguration& configuration);

} // namespace plenix::view
