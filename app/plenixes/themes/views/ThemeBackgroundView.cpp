/*
 * Turns a theme into a paint vector and an angle, then fills a box with the resulting linear
 * gradient; a solid theme takes the same path with equal stops. The widget paints its stored
 * vector, which can differ from its theme's own paint while an owner animates. The static
 * functions keep no state, so other surfaces can use the same fill.
 */
#include "app/plenixes/themes/views/ThemeBackgroundView.h"

#include "app/plenixes/themes/views/ThemeSurfacePainting.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace plenix::themes {

// The theme member is declared before the paint vector and so is initialised first; the vector is
// built from it, not from the moved-out parameter.
ThemeBackgroundView::ThemeBackgroundView(ResolvedTheme theme, QWidget* parent)
    : QWidget(parent)
    , m_theme(std::move(theme))
    , m_animatableData(paint(m_theme))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ThemeBackgroundView::setTheme(ResolvedTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = std::move(theme);
    // Needed besides the call below, which returns early when the paint is equal: two themes may
    // differ in angle alone, and the cached layer would then keep the old direction.
    m_layer.invalidate();
    setAnimatableData(paint(m_theme));
    update();
}

void ThemeBackgroundView::setAnimatableData(ThemePaintVector data)
{
    if (data == m_animatableData)
        return;
    m_animatableData = std::move(data);
    m_layer.invalidate();
    update();
}

ThemePaintVector ThemeBackgroundView::paint(const ResolvedTheme& theme)
{
    const SRGB base = theme.shell[ThemeRole::background].display;
    if (theme.gradient)
        return ThemePaintVector(base, theme.gradient->stops);
    return ThemePaintVector(base, {});
}

double ThemeBackgroundView::angle(const ResolvedTheme& theme)
{
    return theme.gradient ? theme.gradient->angle : ThemeGradient::standardAngle;
}

QImage ThemeBackgroundView::render(double angle, const ThemePaintVector& paint, const QSizeF& size, qreal ratio)
{
    QImage image = surface::opaqueLayer(size, ratio);
    QPainter painter(&image);
    fill(painter, angle, paint, size);
    return image;
}

void ThemeBackgroundView::fill(QPainter& painter, double angle, const ThemePaintVector& paint, const QSizeF& size)
{
    const ThemeGradient::Line line = ThemeGradient::line(angle, size.width(), size.height());
    // The line is in unit coordinates; an empty box has the fixed line (0, 0) to (1, 1).
    const double width = size.width() > 0 ? size.width() : 1;
    const double height = size.height() > 0 ? size.height() : 1;
    // Scales the unit line to points: in a 200 by 100 box, a line from (0, 0) to (1, 1) runs from
    // (0, 0) to (200, 100).
    QLinearGradient gradient(line.startX * width, line.startY * height, line.endX * width, line.endY * height);
    gradient.setStops(paint.stops());
    painter.fillRect(QRectF(QPointF(), size), gradient);
}

bool ThemeBackgroundView::isOpaque(const ThemePaintVector& paint)
{
    const QGradientStops stops = paint.stops();
    return std::all_of(stops.begin(), stops.end(),
        [](const QGradientStop& stop) { return stop.second.alpha() == 255; });
}

void ThemeBackgroundView::paintEvent(QPaintEvent* event)
{
    m_layer.paint(*this, event->region(),
        [this](const QSizeF& size, qreal ratio) { return render(angle(m_theme), m_animatableData, size, ratio); });
}

} // namespace plenix::themes
