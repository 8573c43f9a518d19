/*
 * Decides whether an edge bar shows and turns pointer positions into the flag that holds it open.
 * Geometry must be set before moves count: with no areas, a move hands back the flag it was given.
 * The tracker remembers which areas the pointer was in, so a move acts on crossings alone.
 */
#include "app/frames/focus/FocusEdgeBar.h"

#include <algorithm>

namespace plenix::frames {
namespace {

constexpr double triggerExtent = 40;

} // namespace

bool focusBarRevealed(bool onPlenix, bool available, bool dragging, bool previewHolds, bool held)
{
    if (!onPlenix && available)
        return dragging || previewHolds || held;
    // Reached on the plenix, giving true, or in focus mode without an available bar, giving false
    // whatever holds it.
    return onPlenix;
}

FocusEdgeTrackerGeometry focusEdgeTrackerGeometry(FocusBarEdge edge, QSizeF size, double passageBelow)
{
    FocusEdgeTrackerGeometry made;
    made.bounds = QRectF(QPointF(0, 0), size);
    const double passage = std::max(passageBelow, 0.0);
    made.barBounds = QRectF(0, 0, size.width(), std::max(size.height() - passage, 0.0));
    if (edge == FocusBarEdge::bottom) {
        // For a bottom bar of 800 by 100 with a passage of 30, the bar box is 70 high and the
        // trigger covers y 30 to 70. A lower box shrinks the trigger to its own height.
        made.trigger = QRectF(0, made.barBounds.bottom() - std::min(triggerExtent, made.barBounds.height()),
            size.width(), std::min(triggerExtent, made.barBounds.height()));
    } else {
        made.trigger = QRectF(0, 0, std::min(triggerExtent, size.width()), made.barBounds.height());
    }
    made.areas = passage > 0 ? std::vector<QRectF> {made.trigger, made.barBounds, made.bounds}
                             : std::vector<QRectF> {made.trigger, made.bounds};
    return made;
}

void FocusEdgeTracker::setGeometry(FocusEdgeTrackerGeometry geometry)
{
    if (geometry.areas == m_geometry.areas && geometry.bounds == m_geometry.bounds)
        return;
    m_geometry = std::move(geometry);
    // The flags must match the areas in number, as move() indexes both. Cleared flags make the
    // next move enter its areas afresh.
    m_inside.assign(m_geometry.areas.size(), false);
}

bool FocusEdgeTracker::move(std::optional<QPointF> point, bool pointer, bool revealed)
{
    const auto within = [](const QRectF& area, QPointF at) {
        return at.x() >= area.left() && at.x() < area.right() && at.y() >= area.top() && at.y() < area.bottom();
    };
    for (std::size_t i = 0; i < m_geometry.areas.size(); ++i) {
        const bool now = point && within(m_geometry.areas[i], *point);
        if (now == m_inside[i])
            continue;
        m_inside[i] = now;
        // One entered or exited event of this area.
        const bool entersTrigger = now && m_geometry.areas[i] == m_geometry.trigger;
        bool inside = point && within(m_geometry.bounds, *point);
        if (inside && !entersTrigger) {
            // Inside the bounds but off the trigger, a hidden bar keeps the flag it had. Passing
            // over its box does not open it, and going from the trigger into the passage does not
            // close it.
            if (within(m_geometry.trigger, *point) || (revealed && within(m_geometry.barBounds, *point)))
                inside = true;
            else
                inside = pointer;
        }
        pointer = inside;
    }
    return pointer;
}

} // namespace plenix::frames
