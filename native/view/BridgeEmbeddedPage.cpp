/*
 * Decides where a page's widget sits over the board and which part of it shows. Placement, alpha,
 * hiding, page size and occluders are stored here, and a change to them recomputes mask and
 * position together from the whole state. The page is held weakly, so once it is gone calls no
 * longer reach it.
 */
#include "native/view/BridgeEmbeddedPage.h"

#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace plenix::view {

namespace {

// A region outside every widget: the page view stays shown but shows nothing. An empty
// region would clear the mask and show the page whole.
const QRegion nothingShown(QRect(-2, -2, 1, 1));

} // namespace

// Viewport, clip and occluders share the parent's coordinates, while a widget's mask starts at its
// own corner, hence the shift by the rounded viewport origin. A viewport at (10, 20) sized 300 by
// 200 with a clip at (10, 50) sized 300 by 100 gives a mask at (0, 30) sized 300 by 100.
QRegion pageMask(const QRectF& viewport, const QRectF& clip, double radius, bool extendPageEdges,
    const QRegion& occluders)
{
    const QRect geometry = viewport.toRect();
    const QRectF shown =
        (extendPageEdges ? viewport : clip.intersected(viewport)).translated(-QPointF(geometry.topLeft()));
    if (shown.isEmpty())
        return {};
    QRegion region;
    if (radius <= 0) {
        // Rounds outwards, so a fractional edge keeps its partly covered pixels.
        region = QRegion(shown.toAlignedRect());
    } else {
        QPainterPath path;
        path.addRoundedRect(shown, radius, radius);
        region = QRegion(path.toFillPolygon().toPolygon());
    }
    return region.subtracted(occluders.translated(-geometry.topLeft()));
}

void BridgeEmbeddedPage::presentIn(QWidget* view, const QRectF& viewport, const QRectF& clip, double radius,
    bool extendPageEdges)
{
    const auto page = m_page.lock();
    if (!page)
        return;
    page->presentIn(view, viewport, clip, radius, extendPageEdges);
    // Set only when a live page took the placement; until then the mask is left alone.
    m_placed = true;
    m_viewport = viewport;
    m_clip = clip;
    m_radius = radius;
    m_extendPageEdges = extendPageEdges;
    // The page shapes its view on resizes and radius changes; the mask set last wins.
    applyMask();
}

void BridgeEmbeddedPage::setAlpha(double alpha)
{
    if (m_alpha == alpha)
        return;
    // Alpha is not applied as opacity here: only whether it is above 0 counts, so 0.3 to 0.8
    // yields the same mask.
    m_alpha = alpha;
    applyMask();
}

void BridgeEmbeddedPage::setLayerHidden(bool hidden)
{
    if (m_layerHidden == hidden)
        return;
    m_layerHidden = hidden;
    applyMask();
}

void BridgeEmbeddedPage::hide()
{
    // Cleared first, so later changes of alpha, size or occluders do not move or mask a view that
    // is no longer placed.
    m_placed = false;
    if (const auto page = m_page.lock())
        page->hide();
}

void BridgeEmbeddedPage::leaveOverviewViewport()
{
    m_placed = false;
    if (const auto page = m_page.lock())
        page->leaveOverviewViewport();
}

bool BridgeEmbeddedPage::matchingPixels() const
{
    const auto page = m_page.lock();
    return page && page->matchingPixels();
}

bool BridgeEmbeddedPage::inView(const QWidget* view) const
{
    const QWidget* shown = presentationView();
    return shown != nullptr && shown->parentWidget() == view;
}

void BridgeEmbeddedPage::setPageSize(QSizeF size)
{
    if (m_pageSize == size)
        return;
    m_pageSize = size;
    applyMask();
}

void BridgeEmbeddedPage::setLogicalPageSize(double width, double height)
{
    if (const auto page = m_page.lock())
        page->setLogicalPageSize(QSizeF(width, height));
}

void BridgeEmbeddedPage::setOccluders(QRegion occluders)
{
    if (m_occluders == occluders)
        return;
    m_occluders = std::move(occluders);
    applyMask();
}

bool BridgeEmbeddedPage::shown() const
{
    return m_placed && !m_layerHidden && m_alpha > 0 && atPageScale();
}

// An unset page size counts as matching. An 800 by 600 page passes in a viewport of 800.4 by 600
// but not in one of 400 by 300.
bool BridgeEmbeddedPage::atPageScale() const
{
    // Half a point either way is rounding, not zoom.
    return m_pageSize.isEmpty()
        || (std::abs(m_viewport.width() - m_pageSize.width()) <= 0.5
            && std::abs(m_viewport.height() - m_pageSize.height()) <= 0.5);
}

std::optional<QPointF> BridgeEmbeddedPage::pagePoint(QPointF point) const
{
    // The empty checks also keep the divisions below from dividing by zero. Clip and occluders are
    // not consulted, so a covered point still maps.
    if (!m_placed || m_pageSize.isEmpty() || m_viewport.isEmpty() || !m_viewport.contains(point))
        return std::nullopt;
    // With a viewport 400 wide starting at 100 and a page 800 wide, x 150 becomes 50 * 800 / 400 =
    // 100.
    return QPointF((point.x() - m_viewport.left()) * m_pageSize.width() / m_viewport.width(),
        (point.y() - m_viewport.top()) * m_pageSize.height() / m_viewport.height());
}

QWidget* BridgeEmbeddedPage::presentationView() const
{
    const auto page = m_page.lock();
    return page ? page->presentationView() : nullptr;
}

void BridgeEmbeddedPage::applyMask()
{
    QWidget* view = presentationView();
    if (!view || !m_placed)
        return;
    QRegion mask = shown() ? pageMask(m_viewport, m_clip, m_radius, m_extendPageEdges, m_occluders) : QRegion();
    // Qt composes the engine's page over the board without the page view's mask, so a page the
    // board draws instead moves out of sight: still shown, its pixels kept current.
    const QPoint placed = m_viewport.toRect().topLeft();
    // An 800 by 600 view goes to (-816, -616), which leaves it 16 short of the parent's corner on
    // both axes.
    const QPoint away(-view->width() - 16, -view->height() - 16);
    if (mask.isEmpty())
        mask = nothingShown;
    // Covers every way to an empty mask: not shown, clipped away or wholly occluded.
    const QPoint at = mask == nothingShown ? away : placed;
    if (view->pos() != at)
        view->move(at);
    if (view->mask() != mask)
        view->setMask(mask);
}

void BridgeEmbeddedPage::restack(const std::vector<BridgeEmbeddedPage*>& pages)
{
    std::vector<BridgeEmbeddedPage*> ordered(pages);
    // Raising from lowest to highest leaves the highest on top; the stable sort keeps the caller's
    // order among equal positions.
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const BridgeEmbeddedPage* a, const BridgeEmbeddedPage* b) { return a->zPosition() < b->zPosition(); });
    for (BridgeEmbeddedPage* page : ordered)
        if (QWidget* view = page->presentationView(); view && page->shown())
            view->raise();
}

} // namespace plenix::view
