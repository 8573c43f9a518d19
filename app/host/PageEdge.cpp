/*
 * Fills the gap beside a page's edge with the page's last pixels, masks the page to rounded
 * corners and limits how many preview reads run at once. extendEdge stores the edge and gap and
 * has takeStrip grab the pixels, which paintEvent later draws from that stored state, so the
 * content has to be set before the edge is extended. The clip rebuilds its mask on a resize or a
 * new radius and passes a held press to liftAt. The preview gate keeps its count in a number it
 * shares with the pending replies.
 */
#include "app/host/PageEdge.h"

#include "app/host/PlenixChromiumPage.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumPage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace plenix::host {

ChromiumPageEdge::ChromiumPageEdge(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName({});
}

double ChromiumPageEdge::scaleFactor() const
{
    // A view not yet on screen has no window surface to ask; 2 covers the densest displays.
    const QWidget* top = window();
    if (!top || !top->windowHandle())
        return 2;
    return top->windowHandle()->devicePixelRatio();
}

void ChromiumPageEdge::extendEdge(double edge, double gap, bool horizontal)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Written as a negation so that a NaN gap ends the stretch as well.
    if (!(gap > 0)) {
        if (!m_replicatedEdge)
            return;
        m_instanceCount = 1;
        m_replicatedEdge.reset();
        m_magnification = 0;
        m_gap = 0;
        m_strip = QImage();
        update();
        return;
    }
    // Twice the gap in device pixels, rounded up: a gap of 10.3 points at scale 2 gives ceil(41.2)
    // = 42.
    const double needed = std::max(std::ceil(gap * scaleFactor() * 2), 1.0);
    m_gap = gap;
    // When only the gap changed and the magnification still covers it, the transform stays; the
    // strip is taken anew, which also repaints with the new gap.
    if (m_replicatedEdge && *m_replicatedEdge == edge && m_magnification >= needed
        && m_horizontalStretch == horizontal) {
        takeStrip();
        return;
    }
    m_replicatedEdge = edge;
    // While a stretch lasts the magnification only grows, so a gap that shrinks and widens again
    // needs no new transform. Ending the stretch sets it back to 0.
    m_magnification = std::max(m_magnification, needed);
    m_horizontalStretch = horizontal;
    // With the edge at 100 and M = 40, a point at 97 lands at -40 * 97 + 100 * 41 = 220, which is
    // 3 * 40 beyond the edge.
    const double m = m_magnification;
    // Mirror about the edge line and stretch: x' = -M x + e (M + 1), so x = e - d lands at e + M d.
    m_instanceTransform =
        horizontal ? QTransform(-m, 0, 0, 1, edge * (m + 1), 0) : QTransform(1, 0, 0, -m, 0, edge * (m + 1));
    m_instanceCount = 2;
    takeStrip();
}

void ChromiumPageEdge::takeStrip()
{
    // Dropped first, so that a grab that cannot be made leaves nothing to paint instead of old
    // pixels.
    m_strip = QImage();
    if (m_content && m_replicatedEdge && m_content->width() > 0 && m_content->height() > 0) {
        // mapTo needs the content to be a descendant of this view.
        const QPoint origin = m_content->mapTo(this, QPoint(0, 0));
        const int edge = static_cast<int>(std::floor(*m_replicatedEdge));
        // One point inside the edge, in the content's coordinates.
        const QRect strip = m_horizontalStretch ? QRect(edge - 1 - origin.x(), 0, 1, m_content->height())
                                                : QRect(0, edge - 1 - origin.y(), m_content->width(), 1);
        // An edge beyond the content leaves an empty rectangle, and then no strip is taken.
        const QRect inside = strip.intersected(m_content->rect());
        if (!inside.isEmpty())
            m_strip = m_content->grab(inside).toImage();
    }
    update();
}

void ChromiumPageEdge::paintEvent(QPaintEvent*)
{
    if (m_instanceCount < 2 || !m_replicatedEdge || m_strip.isNull())
        return;
    QPainter painter(this);
    const double edge = *m_replicatedEdge;
    const QRectF gap = m_horizontalStretch ? QRectF(edge, 0, m_gap, height()) : QRectF(0, edge, width(), m_gap);
    // The last pixels before the edge, repeated across the whole gap.
    painter.drawImage(gap, m_strip, QRectF(m_strip.rect()));
}

ChromiumViewportClip::ChromiumViewportClip(QWidget* parent)
    : ChromiumPageEdge(parent)
{
}

void ChromiumViewportClip::tryHeldPickup(const QMouseEvent& press)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto page = owner.lock();
    QWidget* view = page ? page->nativeView() : nullptr;
    if (!liftAt || !view || !isAncestorOf(view) || isQuickLookPreview())
        return;
    const QPointF at = view->mapFromGlobal(press.globalPosition());
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug("A press held still in a page lifts what lies at " + std::to_string(int(at.x())) + ","
        + std::to_string(int(at.y())));
    liftAt(at);
}

void ChromiumViewportClip::setCornerRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    updateMask();
}

void ChromiumViewportClip::resizeEvent(QResizeEvent* event)
{
    ChromiumPageEdge::resizeEvent(event);
    updateMask();
}

void ChromiumViewportClip::updateMask()
{
    if (m_radius <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // A region holds whole pixels, so the rounded corners have hard steps and no soft edge.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void ChromiumPreviewCaptures::read(sdk::ChromiumPage& page, Receiver receiver)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // With two reads under way a third is not queued: its receiver hears nullopt before read
    // returns.
    if (*m_active > 1) {
        if (receiver)
            receiver(std::nullopt);
        return;
    }
    ++*m_active;
    page.copyPlenixPreview(
        [active = m_active, receiver = std::move(receiver)](std::optional<std::vector<std::uint8_t>> png) {
        // Lowered before the receiver runs, so a receiver that starts another read finds this
        // place free.
        --*active;
        if (receiver)
            receiver(std::move(png));
    });
}

} // namespace plenix::host
