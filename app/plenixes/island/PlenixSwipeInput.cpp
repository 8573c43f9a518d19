/*
 * Turns a stream of scroll events into swipe reports through a small state machine. A start event
 * sets the state to deciding, rejected or idle; decide() then sums the deltas until one axis
 * clearly wins, and a horizontal win makes later events moves. An ended or interrupted gesture
 * drains, which keeps its momentum from reaching the pages below.
 */
#include "app/plenixes/island/PlenixSwipeInput.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plenix::island {
namespace {

constexpr double decision = 4;
constexpr double dominance = 1.2;
constexpr double maximumRadius = 24;

bool starts(PlenixSwipeInput::Phase phase)
{
    return phase == PlenixSwipeInput::Phase::mayBegin || phase == PlenixSwipeInput::Phase::began;
}

} // namespace

bool PlenixSwipeInput::insideRegion(double px, double py, double width, double height)
{
    // Written as a negated test so that a NaN coordinate counts as outside.
    if (!(px >= 0 && py >= 0 && px <= width && py <= height))
        return false;
    // For a 260 by 43 panel r is 21.5. The point 2, 2 gives dx = dy = 19.5, and 760.5 exceeds
    // 462.25, so that corner is outside.
    const double r = std::min(std::min(width, height) / 2, maximumRadius);
    const double dx = std::max(std::abs(px - width / 2) + r - width / 2, 0.0);
    const double dy = std::max(std::abs(py - height / 2) + r - height / 2, 0.0);
    return dx * dx + dy * dy <= r * r;
}

// Ask this before receive(), which leaves the horizontal state on a start event without reporting
// an end or cancel.
bool PlenixSwipeInput::replacesSwipe(const Scroll& scroll) const
{
    return m_state == State::horizontal && starts(scroll.phase) && !scroll.momentum && std::isfinite(scroll.deltaX)
        && std::isfinite(scroll.deltaY);
}

PlenixSwipeInput::Action PlenixSwipeInput::receive(const Scroll& scroll, bool enabled)
{
    using Kind = Action::Kind;
    // Dropped before the sums, where a NaN would stick for the rest of the gesture.
    if (!std::isfinite(scroll.deltaX) || !std::isfinite(scroll.deltaY))
        return {Kind::consume};
    // Momentum never changes the state: it drains a gesture of ours and passes otherwise.
    if (scroll.momentum)
        return {m_state == State::idle ? Kind::pass : Kind::consume};
    if (starts(scroll.phase)) {
        // A gesture that starts inside while swiping is disabled is still swallowed; one that
        // starts outside, or is not precise, passes through.
        if (scroll.precise && scroll.inside)
            m_state = enabled ? State::deciding : State::rejected;
        else
            m_state = State::idle;
        m_x = m_y = 0;
    } else if (scroll.phase == Phase::none) {
        m_state = State::idle;
        return {Kind::pass};
    }
    if (m_state == State::idle)
        return {Kind::pass};
    if (scroll.phase == Phase::ended || scroll.phase == Phase::cancelled) {
        // Draining, not idle, so the momentum that follows is consumed until a new gesture or a
        // phaseless event arrives.
        const State was = std::exchange(m_state, State::draining);
        if (was != State::horizontal)
            return {Kind::consume};
        return scroll.phase == Phase::ended ? Action {Kind::end, scroll.deltaX} : Action {Kind::cancel};
    }
    switch (m_state) {
    case State::deciding:
        return decide(scroll);
    case State::horizontal:
        return {Kind::move, scroll.deltaX};
    case State::idle:
    case State::rejected:
    case State::draining:
        break;
    }
    return {Kind::consume};
}

PlenixSwipeInput::Action PlenixSwipeInput::decide(const Scroll& scroll)
{
    // The began event's own deltas count towards the decision; both comparisons are strict.
    m_x += scroll.deltaX;
    m_y += scroll.deltaY;
    const double x = std::abs(m_x);
    const double y = std::abs(m_y);
    // Sums of 5 and 2 begin a swipe, as 5 > 2.4. With 5 and 4.5 neither axis dominates, so the
    // gesture stays undecided and keeps adding up.
    if (x >= decision && x > dominance * y) {
        m_state = State::horizontal;
        return {Action::Kind::begin, m_x};
    }
    if (y >= decision && y > dominance * x)
        m_state = State::rejected;
    return {Action::Kind::consume};
}

std::optional<PlenixSwipeInput::Action> PlenixSwipeInput::interrupt()
{
    if (m_state == State::idle)
        return std::nullopt;
    const State was = std::exchange(m_state, State::draining);
    // Only a horizontal gesture was reported as begun, so only that one owes its owner a cancel.
    if (was == State::horizontal)
        return Action {Action::Kind::cancel};
    return std::nullopt;
}

} // namespace plenix::island
