/*
 * Places, animates and paints a panel that grows out of a button, and decides which presses fall
 * outside it. setState() stores the owner's values, and a change of open state goes to change(),
 * which starts a motion of m_progress between 0 and 1. Each step of the motion passes through
 * presentationChanged(), which swaps the live content for a picture of it, and paintEvent()
 * derives scale, offset and opacity from the same m_progress. motionEnded() fixes the final value
 * and, after a close that is still current, drops the content.
 */
#include "app/uikit/UtilityPopover.h"

#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ViewEnvironment.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace plenix::uikit {

// ---- UtilityPopoverLayout

double UtilityPopoverLayout::width() const
{
    const double available = windowWidth - 2 * margin;
    // Written as a negated comparison so that NaN also takes this branch. A window of 300 has 268
    // available and gets that; one of 1000 has 968 and is capped at 320.
    if (!(available >= 1))
        return 1;
    return std::min(available, maximumWidth);
}

double UtilityPopoverLayout::leading() const
{
    const double w = width();
    // The inner min keeps the trailing margin and the outer max the leading one, which wins if
    // both can't hold. In a window of 400 with the button at 350, the centred position is 368 -
    // 160 = 208, the trailing limit 400 - 16 - 320 = 64, so the result is 64.
    return std::max(margin, std::min(windowWidth - margin - w, buttonLeading + buttonWidth / 2 - w / 2));
}

double UtilityPopoverLayout::anchorX() const
{
    // Follows the button even when the panel was pushed aside: in the example above, (368 - 64) /
    // 320 = 0.95.
    return (buttonLeading + buttonWidth / 2 - leading()) / width();
}

double UtilityPopoverLayout::closedScale() const
{
    if (!(windowWidth - 2 * margin >= 1))
        return buttonWidth;
    // A full-width panel closes to 36 / 320 = 0.1125 of its size.
    return buttonWidth / width();
}

// ---- UtilityPopoverBounds

bool UtilityPopoverBounds::contains(const QRectF& rect, QPointF point)
{
    // A rectangle with negative width or height is flipped first; otherwise its left edge would
    // exceed its right and no point could match.
    const QRectF normal = rect.normalized();
    return point.x() >= normal.left() && point.x() < normal.right() && point.y() >= normal.top()
        && point.y() < normal.bottom();
}

bool UtilityPopoverBounds::isOutside(const QMouseEvent& event, const QWidget* contentView) const
{
    if (contentView == nullptr)
        return false;
    // A press in a sheet or an alert never closes the popover.
    if (ChromeSheet::isAttached(contentView) || ChromeSheet::isAttached(contentView->window()))
        return false;
    if (QApplication::activeModalWidget() != nullptr)
        return false;
    // Both stored frames are in the content view's coordinates, so the global position is mapped
    // there before comparing.
    const QPointF point = contentView->mapFromGlobal(event.globalPosition());
    if (contains(button, point))
        return false;
    return !contains(panel, point);
}

// ---- UtilityPopover

UtilityPopover::UtilityPopover(ContentBuilder content, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(content))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    themes::surface::setHiddenFromAccessibility(this, true);
    QWidget::setVisible(false);
}

UtilityPopover::~UtilityPopover() = default;

void UtilityPopover::setState(bool open, bool reduced, UtilityPopoverLayout layout, themes::ResolvedTheme theme)
{
    // The first call counts as a change even when closed. A later call with the same open state
    // only updates layout and theme and leaves a running motion alone.
    const bool changed = !m_started || open != m_open;
    m_started = true;
    m_open = open;
    m_reduced = reduced;
    m_layout = layout;
    m_theme = std::move(theme);
    // Runs before change(), which may take a picture of the content and needs the new layout.
    layoutContent();
    if (changed)
        change();
    update();
}

UtilityPopover::Presentation UtilityPopover::presentation() const
{
    if (m_reduced)
        return {1, 0, m_progress};
    const double closed = m_layout.closedScale();
    // With a closed scale of 0.1125, a progress of 0.5 gives scale 0.1125 + 0.8875 * 0.5 =
    // 0.55625, offset 5 and opacity 0.5.
    return {closed + (1 - closed) * m_progress, rise * (1 - m_progress), m_progress};
}

QRectF UtilityPopover::panelFrame() const
{
    return QRectF(rect()).marginsRemoved(ChromeFloatingSurface::shadowExtent());
}

void UtilityPopover::change()
{
    // Identifies this change, so motionEnded() can tell whether another has come since.
    const std::int64_t token = ++m_revision;
    const bool opening = m_open;
    if (opening) {
        m_retained = true;
        ensureContent();
    }
    // Pointer input reaches the popover only while it is open; a closing panel lets clicks by,
    // and assistive technologies see it only while open.
    setAttribute(Qt::WA_TransparentForMouseEvents, !opening);
    themes::surface::setHiddenFromAccessibility(this, !opening);
    // A closing panel must stay visible for its motion to be seen; one that was never opened is
    // not retained and stays hidden.
    if (m_retained)
        QWidget::setVisible(true);
    // Taken before hide(), so the motion shows the content in its latest state.
    if (m_content != nullptr && m_content->isVisible())
        m_snapshot = m_content->grab();
    if (m_content != nullptr)
        m_content->hide();

    m_revealed = opening;
    m_motion = std::make_unique<QVariantAnimation>();
    // Starts from the current progress, so a popover reopened at 0.4 of its closing goes on from
    // 0.4 without a jump.
    m_motion->setStartValue(m_progress);
    m_motion->setEndValue(opening ? 1.0 : 0.0);
    if (m_reduced)
        TimingCurveAnimation {ChromeMotion::easeOut(), 0.1}.apply(*m_motion);
    else
        ChromeMotion::utilityPopover().apply(*m_motion);
    connect(m_motion.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        presentationChanged();
    });
    connect(m_motion.get(), &QVariantAnimation::finished, this, [this, opening, token] {
        // Deleting the animation inside its own signal is not safe; it goes on the next turn.
        m_motion.release()->deleteLater();
        // m_motion is already null here, which presentationChanged() requires before it shows the
        // live content.
        motionEnded(opening, token);
    });
    m_motion->start();
}

void UtilityPopover::motionEnded(bool opening, std::int64_t token)
{
    m_progress = opening ? 1 : 0;
    // A stale end of a closing motion never removes the content of a popover opened again.
    if (!opening && m_revision == token) {
        m_retained = false;
        if (m_content != nullptr)
            m_content->deleteLater();
        // Cleared at once rather than when deleteLater() takes effect, so an opening in between
        // builds new content.
        m_content = nullptr;
        m_snapshot = {};
        QWidget::setVisible(false);
    }
    presentationChanged();
}

void UtilityPopover::ensureContent()
{
    if (m_content != nullptr || !m_builder)
        return;
    m_content = m_builder(this);
    if (m_content == nullptr)
        return;
    // Whatever parent the builder chose, the content becomes a child of the popover, which places
    // it in resizeEvent() and deletes it with itself.
    m_content->setParent(this);
    layoutContent();
    m_content->hide();
    m_snapshot = m_content->grab();
}

void UtilityPopover::layoutContent()
{
    const QMarginsF extent = ChromeFloatingSurface::shadowExtent();
    const double w = m_layout.width();
    double h = 0;
    if (m_content != nullptr) {
        // The content keeps its ideal height at the panel's width.
        const int forWidth = m_content->hasHeightForWidth() ? m_content->heightForWidth(int(std::lround(w))) : -1;
        // Content without height-for-width yields -1 above, so its size hint decides.
        h = std::max(forWidth, m_content->sizeHint().height());
    }
    // The widget is larger than the panel by the room its shadows need; panelFrame() takes the
    // same margins off again.
    resize(int(std::ceil(w + extent.left() + extent.right())), int(std::ceil(h + extent.top() + extent.bottom())));
}

void UtilityPopover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content != nullptr)
        m_content->setGeometry(panelFrame().toRect());
}

void UtilityPopover::presentationChanged()
{
    // At rest and open the live content shows; in motion the popover draws its last picture.
    const bool atRest = m_open && m_progress >= 1 && m_motion == nullptr;
    if (m_content != nullptr) {
        if (atRest && !m_content->isVisible())
            m_content->show();
        else if (!atRest && m_content->isVisible()) {
            // Refreshes the picture before hiding, since the live content may have changed while
            // it was shown.
            m_snapshot = m_content->grab();
            m_content->hide();
        }
    }
    update();
}

void UtilityPopover::paintEvent(QPaintEvent*)
{
    const Presentation shown = presentation();
    if (!(shown.opacity > 0))
        return;
    QPainter painter(this);
    painter.setOpacity(std::min(shown.opacity, 1.0));
    const QRectF panel = panelFrame();
    const QPointF anchor(panel.left() + m_layout.anchorX() * panel.width(), panel.bottom());
    // Scales about the anchor: the last call applies first, so a point moves by minus the anchor,
    // is scaled and moves back, and the anchor itself stays in place.
    QTransform scaled;
    scaled.translate(anchor.x(), anchor.y());
    scaled.scale(shown.scale, shown.scale);
    scaled.translate(-anchor.x(), -anchor.y());

    painter.save();
    painter.setTransform(scaled, true);
    if (m_theme)
        ChromeFloatingSurface {*m_theme, cornerRadius, accessibilityReduceTransparency(this)}.paint(painter, panel);
    // Ends the scaling only; the opacity was set before save() and still applies to the content
    // below.
    painter.restore();

    if (m_content != nullptr && !m_content->isVisible() && !m_snapshot.isNull()) {
        // The content rises through the growing mask; it is not scaled itself.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(scaled.map(themes::surface::continuousRoundedRect(panel, cornerRadius)));
        painter.drawPixmap(panel.topLeft() + QPointF(0, shown.offsetY), m_snapshot);
    }
}

} // namespace plenix::uikit
