#pragma once

// Where the link preview panel stands in the area offered to it: the size of its page, its
// centre while shown, and the scale and centre it grows from and shrinks back to (the link's
// own rectangle, or near the top-trailing corner without one). Also the page size a link
// carried out of a page is laid out at. Pure values, any thread.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace plenix::host {

struct QuickLookLayout {
    // `content` is the offered area (points, origin top-left); `origin` the link's rectangle in
    // unit coordinates of its source page.
    QuickLookLayout(QSizeF content, std::optional<QRectF> origin);

    double collapsedScale = 0;
    QSizeF page;
    QPointF center;
    QPointF collapsedCenter;

    // The band at the top the panel leaves to the window.
    static constexpr double band = 36;
};

enum class QuickLookPhase { hidden, opening, visible, closing };

// What the panel shows in one phase; the animation runs between two of these.
struct QuickLookAppearance {
    double scrimOpacity = 0;
    double panelOpacity = 0;
    bool hitTesting = false;
    double scale = 1;
    QPointF center;

    // `inPlace`: reduced motion, or a preview that leaves full size in the centre.
    static QuickLookAppearance of(QuickLookPhase phase, bool inPlace, const QuickLookLayout& layout);
    // Part way from `from` to `to`; the hit testing is the target's.
    static QuickLookAppearance between(const QuickLookAppearance& from, const QuickLookAppearance& to, double progress);
    bool operator==(const QuickLookAppearance&) const = default;
};

} // namespace plenix::host
