#include "app/uikit/ChromeTemplateImage.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace plenix::uikit {

void drawTemplateImage(QPainter& painter, const QString& path, const QRectF& rect, const QColor& ink)
{
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QImage shape((rect.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(scale);
    shape.fill(Qt::transparent);
    {
        // The image's shape, then the ink kept only where the shape is.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        const QSizeF size(16, 16);
        svg.render(&p, QRectF(QPointF((rect.width() - size.width()) / 2, (rect.height() - size.height()) / 2), size));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), rect.size()), ink);
    }
    painter.drawImage(rect.topLeft(), shape);
}

TemplateGlyph::TemplateGlyph(QString path, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(path))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(16, 16);
}

void TemplateGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawTemplateImage(painter, m_path, QRectF(rect()), palette().color(QPalette::ButtonText));
}

} // namespace plenix::uikit
