#pragma once

#include "app/uikit/ThemeQt.h"

#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QMarginsF>
#include <QRectF>

#include <array>

class QPainter;

namespace plenix::uikit {

// The backing of floating bubbles and popovers: a rounded stack of the tooltip palette's tint,
// sheen and 0.75-point border, with four shadows. Linux offers no blur of what lies behind a
// widget over live GL or web content, so the frosted material is left out in every case, as it
// is under reduced transparency. The owner paints it, or lays a ChromeSurfaceView (which the
// pointer passes through) behind its content.
struct ChromeFloatingSurface {
    themes::ResolvedTheme theme;
    double radius = 0;
    bool reduceTransparency = false;

    static constexpr double borderWidth = 0.75;

    // Paints the surface filling `bounds`; the shadows reach past it by at most shadowExtent().
    void paint(QPainter& painter, const QRectF& bounds) const;

    // How far the shadows reach beyond the surface on each side.
    static QMarginsF shadowExtent();

    // The shadows in drawing order: the palette's shadow, tight shadow, and two softer shadows.
    static std::array<themes::surface::DropShadow, 4> shadows(const themes::ThemeTooltip& palette);
};

} // namespace plenix::uikit
