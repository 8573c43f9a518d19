/*
 * Draws a row of square glyphs for capture devices, tinted with the text colour, in a fixed-size
 * widget that lets mouse events through. The artwork names are settled at construction, and both
 * the size and the painting follow from that list.
 */
#include "app/capture/CaptureDeviceIcons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace plenix::capture {

namespace {

constexpr int glyphSpacing = 2;

} // namespace

QStringList CaptureDeviceIcons::imagesOf(CaptureDevices devices)
{
    QStringList images;
    // Each test rules out only the opposite single device, so a value that is neither adds both
    // names, camera first.
    if (devices != CaptureDevices::microphone)
        images << QStringLiteral("Camera");
    if (devices != CaptureDevices::camera)
        images << QStringLiteral("Microphone");
    return images;
}

CaptureDeviceIcons::CaptureDeviceIcons(CaptureDevices devices, int size, QWidget* parent)
    : CaptureDeviceIcons(imagesOf(devices), size, parent)
{
}

CaptureDeviceIcons::CaptureDeviceIcons(QStringList images, int size, QWidget* parent)
    : QWidget(parent)
    , m_images(std::move(images))
    , m_size(size)
{
    setObjectName(QStringLiteral("webpage.captureDeviceIcons"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setFixedSize(sizeHint());
}

QSize CaptureDeviceIcons::sizeHint() const
{
    const int count = static_cast<int>(m_images.size());
    // Gaps lie only between glyphs: two of size 16 give 2 * 16 + 2 = 34. The max keeps an empty
    // list at width 0, not -2.
    return {count * m_size + std::max(0, count - 1) * glyphSpacing, m_size};
}

void CaptureDeviceIcons::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = palette().color(QPalette::WindowText);
    int x = 0;
    for (const QString& name : m_images) {
        QSvgRenderer image(QStringLiteral(":/capture/%1.svg").arg(name));
        // Template artwork: drawn in black, tinted with the text colour.
        QImage glyph(m_size * devicePixelRatio(), m_size * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            QPainter inner(&glyph);
            image.render(&inner);
            // SourceIn keeps the artwork's alpha and replaces its colour, so the fill must follow
            // the render.
            inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
            inner.fillRect(glyph.rect(), tint);
        }
        // The logical rectangle scales the device-pixel image back: 32 pixels cover 16 points at
        // ratio 2.
        painter.drawImage(QRect(x, 0, m_size, m_size), glyph);
        x += m_size + glyphSpacing;
    }
}

} // namespace plenix::capture
