/*
 * Puts one windowless page on screen as a Qt widget: a painted caption strip on top and a child
 * surface below it that draws the page's textures. Mouse and wheel events go through a
 * PagePointer, which maps board points to page pixels with the geometry read at that moment; keys
 * go straight to a callback. The page in turn asks the board for its size and scale and hands it
 * each paint, which is passed on to the surface's StandalonePaint. Input flows only after
 * setPageInput has been given a sink, and must be cut off again with a null sink before that sink
 * dies.
 */
#include "engine/devhost/FrameBoard.h"

#include "engine/devhost/BoardSurface.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

namespace plenix::engine::devhost {

FrameBoard::FrameBoard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("devhost.board");
    // Promises Qt that paintEvent covers the whole widget, so Qt does not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt delivers moves only while a button is held, and the page would get no
    // hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_surface = new BoardSurface(this);
    // The board takes the pointer: the surface only draws.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_surface->setFocusPolicy(Qt::NoFocus);
    // The height is clamped because a board shorter than the caption would give a negative one. At
    // 20 points high the surface gets 0, while pageResized reports 1, so a listener is not told of
    // an empty page.
    m_surface->setGeometry(0, captionHeight, width(), std::max(0, height() - captionHeight));
    m_surface->viewportChanged = [this] {
        if (pageResized)
            pageResized(QSize(width(), std::max(1, height() - captionHeight)));
    };
}

void FrameBoard::setFault(std::string fault)
{
    m_surface->paints().setFault(std::move(fault));
}

void FrameBoard::startTelemetry(const std::string& folder)
{
    m_surface->startTelemetry(folder);
}

void FrameBoard::setPageInput(PageInputSink* sink, std::function<void(QKeyEvent&)> keys, std::function<void()> focus)
{
    // The geometry is a callback, not a copy, so a resize or a popup that moved counts from the
    // next event on. A new PagePointer starts with no pressed buttons: a release for a press made
    // before the swap is dropped.
    m_pointer = sink ? std::make_unique<PagePointer>([this] { return pageGeometry(); }, *sink) : nullptr;
    m_keys = sink ? std::move(keys) : nullptr;
    m_focus = sink ? std::move(focus) : nullptr;
}

// Builds the mapping from current widget and popup state. The scale keeps its default of 1, so a
// board point differs from a page pixel only by the caption: on an 800 by 628 board the page is
// 800 by 600, and board point (10, 38) is page pixel (10, 10).
PageGeometry FrameBoard::pageGeometry() const
{
    PageGeometry geometry;
    geometry.viewSize = QSizeF(width(), height());
    geometry.pageSize = QSizeF(width(), std::max(0, height() - captionHeight));
    geometry.placement = QPointF(0, captionHeight);
    geometry.backingScale = devicePixelRatioF();
    // Input on the popup goes where the engine placed it, as the surface draws it.
    const StandalonePaint& paints = m_surface->paints();
    const PlenixConfiguration& configuration = paints.configuration();
    geometry.popupVisible = paints.popupVisible();
    geometry.popupOrigin = QPointF(configuration.popup_origin[0], configuration.popup_origin[1]);
    // Unlike the origin, the size is in device pixels; mapToPage divides it by backingScale.
    geometry.popupSize = QSizeF(configuration.popup_pixels[0], configuration.popup_pixels[1]);
    geometry.popupOriginalOrigin = QPointF(paints.popupOriginalOrigin());
    return geometry;
}

void FrameBoard::click(QMouseEvent& event, bool up, int clickCount)
{
    if (!m_pointer)
        return;
    const bool reached =
        m_pointer->click(event.position(), event.button(), up, clickCount, event.modifiers(), event.buttons());
    // A press on the caption maps to no page point, so it neither arms the paints' pressed() nor
    // calls the focus callback. The page has already received the click when the focus callback
    // runs.
    if (reached && !up) {
        m_surface->paints().pressed();
        setFocus(Qt::MouseFocusReason);
        if (m_focus)
            m_focus();
    }
}

// Turns native pinch gestures into pinchBegan and pinchChanged calls. Native gestures end here,
// even the kinds that are ignored; other events take the normal QWidget route to the handlers
// below.
bool FrameBoard::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto& gesture = static_cast<QNativeGestureEvent&>(*event);
    switch (gesture.gestureType()) {
    case Qt::BeginNativeGesture: {
        const auto point = mapToPage(pageGeometry(), gesture.position(), false);
        // A pinch that starts on the caption, or with no listener, leaves the flag false, so its
        // later zoom steps and its end are ignored too.
        m_pinching = point && pinchBegan;
        if (m_pinching)
            pinchBegan(QPointF(point->pixel));
        break;
    }
    case Qt::ZoomNativeGesture:
        if (m_pinching && pinchChanged)
            pinchChanged(gesture.value(), false);
        break;
    case Qt::EndNativeGesture:
        // The end carries no magnification of its own, so it is sent as 0 with the ended flag set.
        if (m_pinching && pinchChanged)
            pinchChanged(0, true);
        m_pinching = false;
        break;
    default:
        break;
    }
    return true;
}

void FrameBoard::mousePressEvent(QMouseEvent* event)
{
    click(*event, false, 1);
}

// Qt sends the second press of a double click here instead of to mousePressEvent. It must still
// count as a press, or PagePointer would drop the release that follows.
void FrameBoard::mouseDoubleClickEvent(QMouseEvent* event)
{
    click(*event, false, 2);
}

void FrameBoard::mouseReleaseEvent(QMouseEvent* event)
{
    click(*event, true, 1);
}

void FrameBoard::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pointer)
        m_pointer->move(event->position(), event->modifiers(), event->buttons());
}

// A leave event carries no position, modifiers or buttons, so they are read from the current
// global state.
void FrameBoard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_pointer)
        m_pointer->exited(mapFromGlobal(QCursor::pos()), QGuiApplication::keyboardModifiers(),
            QGuiApplication::mouseButtons());
}

void FrameBoard::wheelEvent(QWheelEvent* event)
{
    if (m_pointer)
        m_pointer->wheel(event->position(), event->angleDelta(), event->modifiers(), event->buttons());
}

// The handler gets the event itself and can call ignore() on it to let Qt offer the key to the
// parent widget.
void FrameBoard::keyPressEvent(QKeyEvent* event)
{
    if (m_keys)
        m_keys(*event);
}

void FrameBoard::keyReleaseEvent(QKeyEvent* event)
{
    if (m_keys)
        m_keys(*event);
}

// After captureLost no button counts as pressed, so a release that does arrive later is not sent
// to the page a second time.
void FrameBoard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A button held while the board lost the focus is released nowhere else.
    if (m_pointer && m_pointer->anyPressed())
        m_pointer->captureLost();
}

void FrameBoard::setCaption(const QString& caption)
{
    m_caption = caption;
    // Only the caption strip is repainted; the page below it is drawn by the surface.
    update(0, 0, width(), captionHeight);
}

// The page number is unused because the board holds one page. With no awaited size, the answer is
// the area under the caption.
native::PageViewSize FrameBoard::pageSizeFor(std::uint64_t)
{
    // The size the renderer waits for, so that the page's next paint is one it takes.
    if (const auto waited = m_surface->viewportSize())
        return {waited->width(), waited->height()};
    return {double(width()), double(std::max(0, height() - captionHeight))};
}

double FrameBoard::pageBackingScaleFor(std::uint64_t)
{
    return devicePixelRatioF();
}

void FrameBoard::paint(const native::WindowlessPaint& paint, native::PaintElement element, std::uint64_t)
{
    // The texture is valid only now: it is copied before the call returns.
    m_surface->paints().paint(m_surface->describe(paint.texture, QSize(paint.width, paint.height)), element);
}

void FrameBoard::rejectSoftwarePaint(std::uint64_t)
{
    m_surface->paints().rejectSoftwarePaint();
}

void FrameBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills everything, as WA_OpaquePaintEvent requires, including what shows before the surface
    // has drawn.
    painter.fillRect(rect(), QColor(0x2b, 0x2d, 0x31));
    const QRect caption(0, 0, width(), captionHeight);
    painter.fillRect(caption, QColor(0x1e, 0x1f, 0x22));
    painter.setPen(QColor(0xe8, 0xea, 0xed));
    // The text keeps 8 points free on each side, hence the 16 taken off for eliding: a caption 200
    // wide leaves 184 for the text.
    painter.drawText(caption.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(m_caption, Qt::ElideRight, caption.width() - 16));
}

void FrameBoard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The surface is not in a layout, so it has to be placed by hand on each resize.
    m_surface->setGeometry(0, captionHeight, width(), std::max(0, height() - captionHeight));
    if (pageResized)
        pageResized(QSize(width(), std::max(1, height() - captionHeight)));
}

} // namespace plenix::engine::devhost
