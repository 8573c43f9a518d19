#pragma once

// The recognition of a two-finger horizontal swipe from the scroll events of one gesture: a
// precise gesture that starts inside the region is decided once one axis has gone 4 points and
// more than 1.2 times the other; a horizontal one is reported as begin, move and end (or
// cancel), and every other event of a gesture that started inside, its momentum included, is
// swallowed. Plain C++; main thread only.

#include "app/plenixes/island/PlenixIslandState.h"

#include <optional>

namespace plenix::island {

class PlenixSwipeInput {
public:
    using Action = PlenixSwipeAction;

    // The scroll phase of an event, by class.
    enum class Phase { none, mayBegin, began, changed, ended, cancelled };

    struct Scroll {
        Phase phase = Phase::none;
        // A momentum event, after the fingers lifted.
        bool momentum = false;
        // Deltas of a touchpad-class device, in points.
        bool precise = false;
        double deltaX = 0;
        double deltaY = 0;
        // The gesture may start here: the window is key and free, and the point lies in the
        // rounded region.
        bool inside = false;
    };

    enum class State { idle, deciding, horizontal, rejected, draining };

    // One scroll event: `pass` lets it go on to the plenix and its pages, anything else
    // swallows it; begin, move, end and cancel are for the owner.
    [[nodiscard]] Action receive(const Scroll& scroll, bool enabled);
    // The gesture is interrupted; a cancel when a swipe was reported as begun.
    [[nodiscard]] std::optional<Action> interrupt();
    // Whether `scroll` starts a new gesture while a reported swipe never ended: its owner would
    // otherwise wait for an end that does not come.
    bool replacesSwipe(const Scroll& scroll) const;
    void reset() { *this = {}; }

    State state() const { return m_state; }
    double x() const { return m_x; }
    double y() const { return m_y; }

    // Whether a point lies in the bounds' rounded rectangle of corner radius
    // min(min(width, height) / 2, 24); coordinates of the bounds, which start at 0, 0.
    static bool insideRegion(double px, double py, double width, double height);

private:
    Action decide(const Scroll& scroll);

    State m_state = State::idle;
    double m_x = 0;
    double m_y = 0;
};

} // namespace plenix::island
