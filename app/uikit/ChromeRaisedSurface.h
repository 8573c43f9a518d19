#pragma once

#include "app/uikit/ThemeQt.h"

#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QMarginsF>
#include <QRectF>

#include <array>

class QPainter;

namespace plenix::uikit {

// The opaque raised card behind the chrome's panels: a vertical gradient with a one-point border
// inside its edge and three shadows cast by the card as a whole. It ignores the reduced
// transparency setting. Its owner paints it as the panel's background, or lays a
// ChromeSurfaceView behind the panel's content.
struct ChromeRaisedSurface {
    themes::ResolvedTheme theme;
    double radius = 0;

    static constexpr double borderWidth = 1;

    // In light mode a fixed near-black whatever the theme; in dark mode the content surface's.
    std::array<themes::surface::DropShadow, 3> shadows() const;
    // How far the shadows reach past the card on each side.
    static QMarginsF shadowExtent();

    // Paints the card filling `bounds`; the shadows reach past it by shadowExtent().
    void paint(QPainter& painter, const QRectF& bounds) const;
};

} // namespace plenix::uikit
