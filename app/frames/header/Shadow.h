#pragma once

// Soft shadows for painted chrome: Qt's painter has none. A shape's alpha is blurred and tinted
// with the shadow colour, then drawn under the shape at an offset.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace plenix::frames {

// The shadow a picture's alpha casts: the same size as `source` (device pixels), its alpha
// blurred by `radius` points and tinted `colour`.
QImage shadowOf(const QImage& source, const QColor& colour, double radius);

// Draws the shadow of `path` (in the painter's coordinates) at `offset`; the shape itself is not
// drawn.
void drawShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, double radius, QPointF offset);

// drawShadow with the last shadow kept while its shape, colour, blur and pixel ratio stay the
// same: a surface repaints far more often than its shape changes, and the blur is the costly part.
class ShadowCache {
public:
    void draw(QPainter& painter, const QPainterPath& path, const QColor& colour, double radius, QPointF offset);

private:
    QPainterPath m_path;
    QColor m_colour;
    double m_radius = -1;
    double m_scale = 0;
    QPointF m_at;
    QImage m_shadow;
};

} // namespace plenix::frames
