/*
 * Works out where the preview card rests and where it collapses to, then turns a phase into
 * concrete opacities, a scale and a centre. QuickLookAppearance::of picks between the layout's two
 * placements, and between blends two such results for the animation. Everything is computed from
 * the arguments, so a resized area needs a new QuickLookLayout.
 */
#include "app/host/QuickLookLayout.h"

#include <algorithm>
#include <cmath>

namespace plenix::host {

QuickLookLayout::QuickLookLayout(QSizeF content, std::optional<QRectF> origin)
{
    const double width = content.width();
    const double available = std::max(content.height() - band, 0.0);
    const double centreY = available * 0.5 + band;
    // For an available height of 1 or more this comes to 1 - 24 / available: 100 gives 0.76, the
    // 0.8 cap holds from 120 up, and 24 or less gives 0.
    double fraction = (centreY - 48) * 2;
    if (available >= 1)
        fraction /= available;
    // A flat area may give no page at all, a tall one never more than 80 % of it.
    if (std::isnan(fraction) || fraction >= 0.8)
        fraction = 0.8;
    else if (fraction < 0)
        fraction = 0;
    page = QSizeF(width * fraction, available * fraction);
    // The card has 36 + 8 of header and gap above its page area, so its centre lies 22 above the
    // page's.
    center = QPointF(width * 0.5, centreY - 22);
    if (!origin) {
        collapsedScale = 0.04;
        collapsedCenter = QPointF(width * 0.92 - 32, 72);
        return;
    }
    const double widthRatio = width * origin->width() / std::max(page.width(), 1.0);
    const double heightRatio =
        page.height() >= 1 ? available * origin->height() / page.height() : available * origin->height();
    collapsedScale = std::min(std::min(heightRatio, widthRatio), 1.0);
    collapsedCenter = QPointF(width * origin->center().x(), available * origin->center().y() + band);
}

QuickLookAppearance QuickLookAppearance::of(QuickLookPhase phase, bool inPlace, const QuickLookLayout& layout)
{
    QuickLookAppearance shown;
    const bool visible = phase == QuickLookPhase::visible;
    shown.scrimOpacity = visible ? 1 : 0;
    shown.panelOpacity = visible ? 1 : 0;
    shown.hitTesting = phase == QuickLookPhase::opening || visible;
    // In place, the panel keeps its full size and centre and only fades.
    const bool full = inPlace || visible;
    shown.scale = full ? 1 : layout.collapsedScale;
    shown.center = full ? layout.center : layout.collapsedCenter;
    return shown;
}

QuickLookAppearance QuickLookAppearance::between(const QuickLookAppearance& from, const QuickLookAppearance& to,
    double progress)
{
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    QuickLookAppearance shown = to;
    shown.scrimOpacity = mix(from.scrimOpacity, to.scrimOpacity);
    shown.panelOpacity = mix(from.panelOpacity, to.panelOpacity);
    shown.scale = mix(from.scale, to.scale);
    shown.center = QPointF(mix(from.center.x(), to.center.x()), mix(from.center.y(), to.center.y()));
    return shown;
}

} // namespace plenix::host
