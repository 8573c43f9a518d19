/*
 * Paints a rounded card with two soft shadows and a hairline border, and lays a progress fill over
 * it as a child widget. The widget is larger than the card by the shadow margins: placeCard adds
 * them, and card() takes them off again for painting and for laying out the fill. The fill is made
 * at the first progress value and keeps the colours and motion it was made with, so a change of
 * either replaces it. m_progress says whether a fill is wanted, while one fade animation drives
 * its opacity and hides it after fading out.
 */
#include "app/frames/zoom/WebFrameSurface.h"

#include "app/frames/header/LoadingVisuals.h"
#include "app/frames/header/Shadow.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ThemeQt.h"

#include <QBitmap>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace plenix::frames::zoom {
namespace {

QPainterPath cardShape(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

WebFrameSurfaceColours WebFrameSurfaceColours::of(const themes::ResolvedTheme& theme)
{
    WebFrameSurfaceColours colours;
    colours.fill = uikit::toQColor(theme.webFrameSurface());
    if (theme.input.mode == themes::ThemeMode::light) {
        colours.border = QColor(10, 10, 10, 10);
        colours.farShadow = QColor(10, 10, 10, 5);
    } else {
        colours.border = uikit::toQColor(theme.contentSurface.shadowSoft.display);
        colours.farShadow = uikit::toQColor(theme.contentSurface.shadowMid.display);
    }
    return colours;
}

QMargins WebFrameSurface::shadowMargins()
{
    // A blur of 28 and an offset of 40 give 28 at the left, top and right and 68 at the bottom, so
    // a card of 100 by 30 needs a widget of 156 by 126. Rounding up keeps a fractional reach
    // inside the widget, where Qt clips the painting.
    const int blur = int(std::ceil(farBlur));
    return {blur, blur, blur, blur + int(std::ceil(farOffset))};
}

WebFrameSurface::WebFrameSurface(themes::ResolvedTheme theme, double radius, std::optional<double> progress,
    bool reduced, QWidget* parent)
    : QWidget(parent)
    , m_theme(std::move(theme))
    , m_radius(radius)
    , m_reduced(reduced)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Must exist before setProgress at the end of the constructor, which starts it when a progress
    // is given.
    m_fade = new QVariantAnimation(this);
    uikit::ChromeMotion::emphasis().apply(*m_fade);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_fillOpacity)
            m_fillOpacity->setOpacity(value.toDouble());
    });
    // A finished fade-in must leave the fill shown, so it is hidden only when no progress is
    // wanted any more.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_progress && m_fill)
            m_fill->hide();
    });
    setProgress(progress);
}

WebFrameSurface::~WebFrameSurface() = default;

void WebFrameSurface::setTheme(const themes::ResolvedTheme& theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    remakeFill();
    update();
}

void WebFrameSurface::setRadius(double radius)
{
    m_radius = radius;
    layoutFill();
    update();
}

void WebFrameSurface::setReduced(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    remakeFill();
}

void WebFrameSurface::remakeFill()
{
    // The fill takes its colours and its motion when made.
    if (!m_fill)
        return;
    // The effect belongs to the fill and is deleted with it, so both pointers are cleared
    // together. The fade may still be running and finds them null. A fill that was fading out is
    // not made again; a wanted one returns at full opacity without a new fade.
    delete m_fill;
    m_fill = nullptr;
    m_fillOpacity = nullptr;
    if (m_progress) {
        makeFill();
        m_fill->setFraction(*m_progress);
        m_fillOpacity->setOpacity(1);
        m_fill->show();
    }
}

void WebFrameSurface::makeFill()
{
    m_fill = new ChromeProgressFill({uikit::toQColor(m_theme.webFrameLoadingFill()),
                                        uikit::toQColor(m_theme.webFrameLoadingEdge())},
        m_reduced, this);
    m_fillOpacity = new QGraphicsOpacityEffect(m_fill);
    // Starts invisible, so that the first fade begins at 0 and the fill does not flash when shown.
    m_fillOpacity->setOpacity(0);
    m_fill->setGraphicsEffect(m_fillOpacity);
    m_fill->setAttribute(Qt::WA_TransparentForMouseEvents);
    layoutFill();
}

void WebFrameSurface::setProgress(std::optional<double> progress)
{
    const bool appears = progress && !m_progress;
    const bool leaves = !progress && m_progress;
    m_progress = progress;
    if (progress) {
        if (!m_fill)
            makeFill();
        m_fill->setFraction(*progress);
        m_fill->show();
    }
    // Going from 0.3 to 0.6 only moves the edge. Starting from the present opacity lets a fade
    // turn round without a jump: if progress ends while the fill is at 0.4, it fades from 0.4 to
    // 0. The last fraction stays in place meanwhile.
    if (appears || leaves) {
        m_fade->stop();
        m_fade->setStartValue(progressOpacity());
        m_fade->setEndValue(appears ? 1.0 : 0.0);
        m_fade->start();
    }
}

double WebFrameSurface::progressOpacity() const
{
    // Asks for visibility relative to the card, so the answer also holds while the card itself is
    // not on screen yet.
    return m_fill && m_fillOpacity && m_fill->isVisibleTo(this) ? m_fillOpacity->opacity() : 0.0;
}

void WebFrameSurface::placeCard(const QRect& card)
{
    setGeometry(card.marginsAdded(shadowMargins()));
}

QRect WebFrameSurface::card() const
{
    return rect().marginsRemoved(shadowMargins());
}

void WebFrameSurface::resizeEvent(QResizeEvent*)
{
    layoutFill();
}

void WebFrameSurface::layoutFill()
{
    if (!m_fill)
        return;
    // The mask is in the fill's own coordinates, hence the shape at (0, 0), and depends on both
    // size and radius: it is rebuilt on a resize, a new radius and a new fill.
    const QRect shape = card();
    m_fill->setGeometry(shape);
    // Clipped to the card's corners.
    QBitmap mask(shape.size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawPath(cardShape(QRectF(QPointF(0, 0), QSizeF(shape.size())), m_radius));
    painter.end();
    m_fill->setMask(mask);
}

void WebFrameSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const WebFrameSurfaceColours colours = WebFrameSurfaceColours::of(m_theme);
    const QPainterPath shape = cardShape(QRectF(card()), m_radius);
    m_farShadow.draw(painter, shape, colours.farShadow, farBlur, QPointF(0, farOffset));
    m_nearShadow.draw(painter, shape, colours.border, nearBlur, QPointF(0, nearOffset));
    painter.fillPath(shape, colours.fill);
    // Stroked inside the edge.
    const double inset = borderWidth / 2;
    // The pen is centred on its path, so moving the path in by half the width, 0.375, keeps the
    // whole line within the card. The radius shrinks by the same amount to stay concentric, 12
    // becoming 11.625, and stops at 0 for square corners.
    QPen pen(colours.border, borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cardShape(QRectF(card()).adjusted(inset, inset, -inset, -inset), std::max(0.0, m_radius - inset)));
}

} // namespace plenix::frames::zoom
