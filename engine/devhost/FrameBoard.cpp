#include "engine/devhost/FrameBoard.h"

#include <QPainter>
#include <QResizeEvent>

namespace plenix::engine::devhost {

FrameBoard::FrameBoard(QWidget* parent) : QWidget(parent)
{
    setObjectName("devhost.board");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrameBoard::setCaption(const QString& caption)
{
    m_caption = caption;
    update(0, 0, width(), captionHeight);
}

native::PageViewSize FrameBoard::pageSizeFor(std::uint64_t)
{
    return {double(width()), double(std::max(0, height() - captionHeight))};
}

double FrameBoard::pageBackingScaleFor(std::uint64_t)
{
    return devicePixelRatioF();
}

void FrameBoard::paint(const native::WindowlessPaint&, native::PaintElement element, std::uint64_t)
{
    if (element != native::PaintElement::view || !readFrame)
        return;
    // The texture is valid only now: its pixels are taken before the call returns.
    m_frame = readFrame();
    ++m_paints;
    update();
}

void FrameBoard::rejectSoftwarePaint(std::uint64_t)
{
    ++m_rejected;
}

void FrameBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x2b, 0x2d, 0x31));
    const QRect caption(0, 0, width(), captionHeight);
    painter.fillRect(caption, QColor(0x1e, 0x1f, 0x22));
    painter.setPen(QColor(0xe8, 0xea, 0xed));
    painter.drawText(caption.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(m_caption, Qt::ElideRight, caption.width() - 16));
    if (!m_frame.isNull())
        painter.drawImage(QRect(0, captionHeight, width(), height() - captionHeight), m_frame);
}

void FrameBoard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (pageResized)
        pageResized(QSize(width(), std::max(1, height() - captionHeight)));
}

} // namespace plenix::engine::devhost
