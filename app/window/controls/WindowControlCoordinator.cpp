/*
 * Builds the button glyphs as filled outlines and stores the state that the button views and their
 * observers share. Each shape is made on first use and kept; path() picks one and centres it in a
 * button's frame. The setters here store first and then emit changed(), so a directly connected
 * listener reads the new value.
 */
#include "app/window/controls/WindowControlCoordinator.h"

#include "app/window/controls/StandardWindowControls.h"

#include <QPainterPathStroker>

#include <cmath>

namespace plenix::window::controls {
namespace {

// Segments turned into the area a 2-wide round-capped stroke covers along them.
QPainterPath stroked(std::initializer_list<std::pair<QPointF, QPointF>> segments)
{
    QPainterPath lines;
    for (const auto& [from, to] : segments) {
        lines.moveTo(from);
        lines.lineTo(to);
    }
    QPainterPathStroker stroke;
    stroke.setWidth(2);
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::MiterJoin);
    stroke.setMiterLimit(10);
    // simplified() merges crossing strokes into one outline, so their overlap is not left as a
    // hole by odd-even filling.
    return stroke.createStroke(lines).simplified();
}

} // namespace

const QPainterPath& WindowControlGlyph::close()
{
    static const QPainterPath shape = stroked({{{4.375, 4.375}, {9.625, 9.625}}, {{9.625, 4.375}, {4.375, 9.625}}});
    return shape;
}

const QPainterPath& WindowControlGlyph::minimize()
{
    static const QPainterPath shape = stroked({{{4, 7}, {10, 7}}});
    return shape;
}

const QPainterPath& WindowControlGlyph::zoom()
{
    static const QPainterPath shape = stroked({{{4, 7}, {10, 7}}, {{7, 4}, {7, 10}}});
    return shape;
}

const QPainterPath& WindowControlGlyph::fullscreen()
{
    // The rounded square less a diagonal gap: two triangles, upper left and lower right.
    static const QPainterPath shape = [] {
        QPainterPath square;
        square.setFillRule(Qt::WindingFill);
        square.addRoundedRect(QRectF(4, 4, 6, 6), 1.2, 1.2);
        QPainterPath diagonal;
        diagonal.moveTo(0, 14);
        diagonal.lineTo(14, 0);
        QPainterPathStroker gap;
        // The diagonal is x + y = 14, and a width of √2 removes all points with x + y between 13
        // and 15: at y = 7 the gap runs from x = 6 to 8.
        gap.setWidth(std::sqrt(2.0));
        gap.setCapStyle(Qt::FlatCap);
        gap.setJoinStyle(Qt::MiterJoin);
        gap.setMiterLimit(10);
        QPainterPath result = square.subtracted(gap.createStroke(diagonal));
        result.setFillRule(Qt::WindingFill);
        return result;
    }();
    return shape;
}

QPainterPath WindowControlGlyph::path(bool option) const
{
    QPainterPath shape;
    switch (type) {
    case WindowButton::close:
        shape = close();
        break;
    case WindowButton::miniaturize:
        shape = minimize();
        break;
    case WindowButton::zoom:
        shape = option ? zoom() : fullscreen();
        break;
    default:
        return {};
    }
    // Moves the design box's centre (7, 7) to the frame's centre: a 14 x 16 frame shifts the shape
    // by (0, 1). The frame's own origin is not added, so the caller has to place the result.
    return shape.translated(frame.width() * 0.5 - 7, frame.height() * 0.5 - 7);
}

StandardWindowControls* WindowControlCoordinator::controls() const
{
    return m_controls.data();
}

// Emits nothing. The QPointer turns null by itself if the view is destroyed first.
void WindowControlCoordinator::setControls(StandardWindowControls* controls)
{
    m_controls = controls;
}

void WindowControlCoordinator::write(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void WindowControlCoordinator::setSize(QSizeF size)
{
    // Compares the numbers exactly, because QSizeF's own == is fuzzy and could drop a tiny change.
    if (m_size.width() == size.width() && m_size.height() == size.height())
        return;
    m_size = size;
    emit changed();
}

void WindowControlCoordinator::setGlyphs(std::vector<WindowControlGlyph> glyphs)
{
    if (glyphs == m_glyphs)
        return;
    m_glyphs = std::move(glyphs);
    emit changed();
}

} // namespace plenix::window::controls
