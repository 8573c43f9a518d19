#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace plenix::uikit {

// Draws the SVG resource at `path` as a template image: its 16 × 16 shape centred in `rect`,
// filled with `ink`. Nothing is drawn for a resource that does not load.
void drawTemplateImage(QPainter& painter, const QString& path, const QRectF& rect, const QColor& ink);

} // namespace plenix::uikit
