#pragma once

#include "app/uikit/ThemeQt.h"

#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QMarginsF>
#include <QRectF>

#include <array>

class QPainter;

namespace plenix::uikit {

// The theme-tinted backing of the navigation areas that float over the plenix: the theme's
// background at the shell's opacity with the shell's rim, clipped to the caller's rounded shape,
// and two shadows. Without a blur of what lies behind (Linux has none over live GL or web
// content) the frosted material under it is left out.
struct ChromeNavigationSurface {
    themes::ResolvedTheme theme;
    // The outline: a rectangle filling the frame it is painted in, its corners rounded one by one
    // (the tab rail rounds only those away from the window's edge).
    themes::surface::CornerRadii corners;

    // The shell palette's scrim, wide and low; then the content surface's tight shadow.
    std::array<themes::surface::DropShadow, 2> shadows() const;
    static QMarginsF shadowExtent();

    void paint(QPainter& painter, const QRectF& bounds) const;
};

} // namespace plenix::uikit
