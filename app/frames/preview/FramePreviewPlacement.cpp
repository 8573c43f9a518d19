/*
 * Works out the card and its bridge from sizes alone, holding no state. The card has to be
 * measured at the proposedWidth() result before place() runs, and the bridge is derived last, from
 * wherever clamping left the card.
 */
#include "app/frames/preview/FramePreviewPlacement.h"

#include <algorithm>

namespace plenix::frames::preview {

double FramePreviewPlacement::proposedWidth(double overlayWidth)
{
    return std::min(240.0, std::max(overlayWidth - 16, 0.0));
}

FramePreviewPlacement FramePreviewPlacement::place(QSizeF overlay, QRectF anchor,
    FramePreviewPresentation::Request::Placement placement, QSizeF card)
{
    const QRectF a = anchor.normalized();
    const double W = overlay.width();
    const double H = overlay.height();
    const double w = card.width();
    const double h = card.height();
    FramePreviewPlacement placed;
    switch (placement) {
    case FramePreviewPresentation::Request::Placement::above: {
        // With a 240x150 card, an 800x600 overlay and a 40x30 anchor at (100, 500), x is raised
        // from 0 to 8, y is 338, and the bridge fills the 12 points from 488 to 500.
        const double x = std::max(8.0, std::min(a.center().x() - w * 0.5, W - w - 8));
        const double y = std::max(8.0, std::min(a.top() - 8 - 4 - h, H - h - 8));
        placed.card = {x, y, w, h};
        placed.bridge = {a.left(), y + h, a.width(), std::max(0.0, a.top() - y - h)};
        break;
    }
    case FramePreviewPresentation::Request::Placement::trailing: {
        // No lower bound: only a card wider than the overlay allows goes left of 8.
        const double x = std::min(a.right() + 8, W - w - 8);
        const double y = std::max(8.0, std::min(a.top() - 4, H - h - 8));
        placed.card = {x, y, w, h};
        placed.bridge = {a.right(), a.top(), std::max(0.0, x - a.right()), a.height()};
        break;
    }
    }
    return placed;
}

} // namespace plenix::frames::preview
