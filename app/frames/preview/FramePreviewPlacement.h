#pragma once

// Where the preview card and its hover bridge stand in the overlay: to the right of a tab row,
// or above a dock item, kept 8 points inside the overlay. Plain arithmetic over rectangles.

#include "app/frames/preview/FramePreviewPresentation.h"

#include <QRectF>
#include <QSizeF>

namespace plenix::frames::preview {

struct FramePreviewPlacement {
    QRectF card;
    // The transparent strip between the anchor and the card that keeps the card open while the
    // pointer crosses it.
    QRectF bridge;

    friend bool operator==(const FramePreviewPlacement&, const FramePreviewPlacement&) = default;

    // The width offered to the card in an overlay this wide: at most 240, 8 points each side.
    static double proposedWidth(double overlayWidth);
    // `card` is the size the card reports for the proposed width.
    static FramePreviewPlacement place(QSizeF overlay, QRectF anchor,
        FramePreviewPresentation::Request::Placement placement, QSizeF card);
};

} // namespace plenix::frames::preview
