#pragma once

#include "app/uikit/ThemeQt.h"

#include <QMarginsF>
#include <QRectF>

#include <array>

class QPainter;

namespace plenix::uikit {

// The backing of floating bubbles: a rounded stack of material, the tooltip palette's fill,
// gradient and border, with four shadows behind it. It is painted by its owner rather than being a
// widget of its own, so it takes no input and assistive technologies never see it.
struct ChromeFloatingSurface {
    themes::ResolvedTheme theme;
    double radius = 0;
    bool reduceTransparency = false;

    // Paints the surface filling `bounds`; the shadows reach past it by at most shadowExtent().
    void paint(QPainter& painter, const QRectF& bounds) const;

    // How far the shadows reach beyond the surface on each side.
    static QMarginsF shadowExtent();

    struct Shadow {
        themes::SRGB color;
        double radius;
        double dx;
        double dy;
    };
    // The shadows in drawing order: the palette's shadow, tight shadow, and two softer shadows.
    static std::array<Shadow, 4> shadows(const themes::ThemeTooltip& palette);
};

} // namespace plenix::uikit
