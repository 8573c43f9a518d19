#include "app/uikit/ChromeScrollMask.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace plenix::uikit {

ChromeScrollMask::ChromeScrollMask(Qt::Orientation axis, QObject* parent)
    : QGraphicsEffect(parent)
    , m_axis(axis)
{
}

void ChromeScrollMask::setEdges(ChromeScrollEdges edges)
{
    if (edges == m_edges)
        return;
    m_edges = edges;
    update();
}

void ChromeScrollMask::setLength(double length)
{
    if (length == m_length)
        return;
    m_length = length;
    update();
}

double ChromeScrollMask::fadeFraction(double length)
{
    if (!(length >= 1))
        return 0.5;
    return std::min(fadeLength / length, 0.5);
}

QGradientStops ChromeScrollMask::stops(ChromeScrollEdges edges, double length)
{
    const double f = fadeFraction(length);
    const QColor opaque = Qt::white;
    const QColor clear = QColor(255, 255, 255, 0);
    return {
        {0, edges.leading ? clear : opaque},
        {f, opaque},
        {1 - f, opaque},
        {1, edges.trailing ? clear : opaque},
    };
}

void ChromeScrollMask::draw(QPainter* painter)
{
    if (!m_edges.leading && !m_edges.trailing) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const qreal ratio = pixmap.devicePixelRatio();
    const QRectF area(QPointF(), QSizeF(pixmap.size()) / ratio);
    const double length = m_length >= 1 ? m_length : (m_axis == Qt::Vertical ? area.height() : area.width());
    {
        const QGradientStops gradientStops = stops(m_edges, length);
        QLinearGradient gradient = m_axis == Qt::Vertical ? QLinearGradient(area.topLeft(), area.bottomLeft())
                                                          : QLinearGradient(area.topLeft(), area.topRight());
        if (m_axis == Qt::Horizontal && painter->layoutDirection() == Qt::RightToLeft)
            gradient = QLinearGradient(area.topRight(), area.topLeft());
        gradient.setStops(gradientStops);
        QPainter mask(&pixmap);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.fillRect(area, gradient);
    }
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->setWorldTransform(restore);
}

} // namespace plenix::uikit
