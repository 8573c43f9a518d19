#pragma once

// Fills its bounds with a theme's background: the shell palette's background colour, or the
// theme gradient at the gradient's angle. What it draws is its paint vector, so an owner
// animates a change of theme by setting interpolated vectors; the angle follows the theme
// at once.

#include "app/plenixes/themes/views/ThemePaintVector.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace plenix::themes {

class ThemeBackgroundView : public QWidget {
public:
    explicit ThemeBackgroundView(ResolvedTheme theme, QWidget* parent = nullptr);

    const ResolvedTheme& theme() const { return m_theme; }
    // Sets the theme and paints its own background from now on.
    void setTheme(ResolvedTheme theme);

    const ThemePaintVector& animatableData() const { return m_animatableData; }
    void setAnimatableData(ThemePaintVector data);

    // The shell background colour with the gradient's stops, or none for a solid theme.
    static ThemePaintVector paint(const ResolvedTheme& theme);
    // The gradient's angle, else the standard 135 degrees.
    static double angle(const ResolvedTheme& theme);
    // The fill of a `size`-point box, flattened into one opaque layer.
    static QImage render(double angle, const ThemePaintVector& paint, const QSizeF& size, qreal ratio);
    // The same fill drawn straight into a painter, for a paint with no translucent colour.
    static void fill(QPainter& painter, double angle, const ThemePaintVector& paint, const QSizeF& size);
    static bool isOpaque(const ThemePaintVector& paint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResolvedTheme m_theme;
    ThemePaintVector m_animatableData;
    // The last rendered layer; redrawn when the size, ratio or paint changes.
    surface::LayerCache m_layer;
};

} // namespace plenix::themes
