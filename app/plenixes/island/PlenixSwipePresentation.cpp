/*
 * Turns finger travel and clicks into a position between neighbouring indices, then springs it to
 * the chosen index. begin, move and end work on one gesture value; end and click hand their target
 * to settle, which starts the animator, and then call select with a completion tied to the current
 * generation. Callbacks and answers that carry an older generation do nothing. finishIfReady
 * clears the observed values once no gesture is held, the selection is answered and the motion
 * rests; reset clears them at once.
 */
#include "app/plenixes/island/PlenixSwipePresentation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plenix::island {

// The closed form is 0 at t = 0, starts with slope `velocity` and approaches `target`. At t =
// duration, omega * t is 2π and decay about 0.0019, so without initial velocity about 98.6 % of
// the way is covered. `duration` is a divisor and must be above zero.
double PlenixSwipeSpring::displacement(double target, double velocity, double t) const
{
    const double omega = 2 * std::numbers::pi / duration;
    const double decay = std::exp(-omega * t);
    return target * (1 - (1 + omega * t) * decay) + velocity * t * decay;
}

// Follows the fingers at 35 % near the end and flattens towards 0.1: band(0.5) is 0.0175 / 0.275,
// about 0.064.
double PlenixSwipe::band(double overshoot)
{
    return 0.1 * 0.35 * overshoot / (0.35 * overshoot + 0.1);
}

PlenixSwipe PlenixSwipe::starting(std::int64_t origin, std::int64_t count, double position)
{
    PlenixSwipe swipe {origin, count, double(origin)};
    if (!std::isfinite(position))
        position = double(origin);
    // Inverts the band, so a gesture begun in the rubber band continues without a jump.
    const auto unband = [](double beyond) {
        // The cap keeps the divisor in the next line above zero; at 7/90 the result is 1, a full
        // index beyond the end.
        const double y = std::min(beyond, maximumOvershoot);
        return 0.1 * y / (0.35 * (0.1 - y));
    };
    const double last = double(count - 1);
    double tracking = position;
    if (position < 0)
        tracking = -unband(-position);
    else if (position > last)
        tracking = last + unband(position - last);
    swipe.trackingPosition = std::clamp(tracking, double(origin - 1), double(origin + 1));
    return swipe;
}

double PlenixSwipe::position() const
{
    const double last = double(count - 1);
    if (trackingPosition < 0)
        return -band(-trackingPosition);
    if (trackingPosition > last)
        return last + band(trackingPosition - last);
    return trackingPosition;
}

void PlenixSwipe::move(double points, double pageWidth)
{
    if (!std::isfinite(points) || !std::isfinite(pageWidth) || pageWidth <= 0)
        return;
    // 120 points on a page 400 wide lower the position by 0.3. The clamp keeps one gesture within
    // its direct neighbours, however far the fingers travel.
    trackingPosition = std::clamp(trackingPosition - points / pageWidth, double(origin - 1), double(origin + 1));
}

std::int64_t PlenixSwipe::destination(bool cancelled) const
{
    if (cancelled)
        return origin;
    // The banded position decides, not the speed. From index 1 of 3, 1.31 goes on to 2, 0.69 goes
    // back to 0 and 1.2 returns to 1.
    const double shown = position();
    if (origin + 1 < count && shown > double(origin) + 0.3)
        return origin + 1;
    if (origin > 0 && shown < double(origin) - 0.3)
        return origin - 1;
    return origin;
}

double PlenixSwipePresentation::Settlement::valueAt(double now) const
{
    return from + spring.displacement(to - from, velocity, std::max(now - started, 0.0));
}

PlenixSwipePresentation::PlenixSwipePresentation(PlenixSwipeAnimator& animator, std::function<double()> uptime)
    : m_animator(animator)
    , m_uptime(std::move(uptime))
    , m_self(std::make_shared<PlenixSwipePresentation*>(this))
{
}

PlenixSwipePresentation::~PlenixSwipePresentation()
{
    // Completions and motion reports that come while it goes find no presentation.
    m_self.reset();
    m_animator.stop();
}

double PlenixSwipePresentation::shown(double now, double fallback) const
{
    if (m_settlement)
        return m_settlement->valueAt(now);
    return position.peek().value_or(fallback);
}

std::optional<double> PlenixSwipePresentation::shownPosition(double now) const
{
    if (m_settlement)
        return m_settlement->valueAt(now);
    return position.peek();
}

void PlenixSwipePresentation::begin(std::int64_t index, std::int64_t count, double now)
{
    // A new gesture waits until the library has answered the previous selection.
    if (m_pending)
        return;
    // Read before the settlement is dropped: during a settle `position` already holds the target,
    // and the content would jump there.
    const double from = shown(now, double(index));
    ++m_generation;
    m_settlement.reset();
    m_animator.stop();
    m_settling = false;
    m_arriving = false;
    m_expected.reset();
    m_gesture = PlenixSwipe::starting(index, count, from);
    m_sampleTime = now;
    m_releaseVelocity = 0;
    anchor.set(index);
    position.set(m_gesture->position());
    active.set(true);
    showsPreview.set(true);
    awaitingLanding.set(true);
}

void PlenixSwipePresentation::move(double points, double width, double now)
{
    if (!m_gesture)
        return;
    const double before = m_gesture->position();
    m_gesture->move(points, width);
    // Only the latest step counts, in shown indices per second: 0.05 within 0.01 s gives 5. The
    // time check also keeps the divisor above zero.
    if (now > m_sampleTime && points != 0 && std::isfinite(points)) {
        m_releaseVelocity = (m_gesture->position() - before) / (now - m_sampleTime);
        m_sampleTime = now;
    }
    position.set(m_gesture->position());
}

void PlenixSwipePresentation::end(bool cancelled, bool reduceMotion, double now, const Select& select)
{
    if (!m_gesture)
        return;
    const PlenixSwipe gesture = *std::exchange(m_gesture, std::nullopt);
    const std::int64_t destination = gesture.destination(cancelled);
    // Set before settle(), which may call finishIfReady() straight away; the unanswered selection
    // has to hold that back.
    m_pending = destination != gesture.origin;
    m_expected = destination;
    double velocity = now - m_sampleTime < velocityWindow ? m_releaseVelocity : 0;
    // A release in the rubber band never carries velocity further outwards.
    const double shownAtRelease = gesture.position();
    if (shownAtRelease < 0)
        velocity = std::max(velocity, 0.0);
    if (shownAtRelease > double(gesture.count - 1))
        velocity = std::min(velocity, 0.0);
    settle(double(destination), reduceMotion, now, velocity, spring);
    if (!m_pending)
        return;
    // completion() copies m_generation, so it must come after settle(), which raises it; an
    // earlier copy would already be stale.
    select(destination, completion(gesture.origin, reduceMotion, spring));
}

void PlenixSwipePresentation::click(std::int64_t from, std::int64_t to, bool reduceMotion, double now,
    const Select& select)
{
    // A click takes over a pending selection: the earlier completion no longer matches.
    const double start = shown(now, double(from));
    ++m_generation;
    m_gesture.reset();
    m_settlement.reset();
    m_animator.stop();
    m_settling = false;
    m_arriving = false;
    m_pending = true;
    m_expected = to;
    anchor.set(std::nullopt);
    position.set(start);
    active.set(true);
    showsPreview.set(false);
    awaitingLanding.set(true);
    settle(double(to), reduceMotion, now, 0, clickSpring);
    select(to, completion(from, reduceMotion, clickSpring));
}

std::function<void(bool)> PlenixSwipePresentation::completion(std::int64_t fallback, bool reduceMotion,
    PlenixSwipeSpring with)
{
    return [weak = std::weak_ptr(m_self), generation = m_generation, fallback, reduceMotion, with](bool selected) {
        const auto self = weak.lock();
        // The lock keeps the shared pointer cell alive, not the presentation, so `self` is good
        // only for this call on the main thread.
        if (!self || (*self)->m_generation != generation)
            return;
        PlenixSwipePresentation& presentation = **self;
        presentation.m_pending = false;
        if (!selected) {
            presentation.m_expected = fallback;
            // A refusal springs back from where the content is now, so the clock is read again
            // instead of using the time of the release.
            presentation.settle(double(fallback), reduceMotion, presentation.m_uptime(), 0, with);
        }
        presentation.finishIfReady();
    };
}

void PlenixSwipePresentation::settle(double target, bool reduceMotion, double now, double velocity,
    PlenixSwipeSpring with)
{
    const double from = shown(now, target);
    const std::int64_t generation = ++m_generation;
    // Frozen where it is before the new motion starts.
    position.set(from);
    if (reduceMotion || std::abs(from - target) < 0.0001) {
        m_settlement.reset();
        m_animator.stop();
        m_settling = false;
        m_arriving = false;
        position.set(target);
        finishIfReady();
        return;
    }
    const double distance = target - from;
    const double limit = 8 * std::abs(distance);
    // Caps the speed at eight times the distance per second: from 0.4 to 1 that is 4.8 in either
    // direction.
    const double limited = std::clamp(velocity, -limit, limit);
    // In place before `position` takes the target, so that shownPosition() reports the moving
    // value and not the end of the way.
    m_settlement = Settlement {from, target, limited, now, with};
    m_settling = true;
    m_arriving = true;
    position.set(target);
    const auto current = [weak = std::weak_ptr(m_self), generation]() -> PlenixSwipePresentation* {
        const auto self = weak.lock();
        return self && (*self)->m_generation == generation ? *self : nullptr;
    };
    m_animator.run(
        PlenixSwipeSettle {from, target, limited, with},
        [current] {
        if (PlenixSwipePresentation* presentation = current()) {
            presentation->m_arriving = false;
            presentation->finishIfReady();
        }
        },
        [current] {
        if (PlenixSwipePresentation* presentation = current()) {
            presentation->m_settling = false;
            presentation->m_arriving = false;
            presentation->m_settlement.reset();
            presentation->finishIfReady();
        }
    });
}

// Ends a move in two stages: awaitingLanding drops once the spring's duration is over, the rest
// once the motion is removed. A held gesture or unanswered selection blocks both, so each event
// that clears one of these flags calls this again.
void PlenixSwipePresentation::finishIfReady()
{
    if (m_gesture || m_pending)
        return;
    if (!m_arriving)
        awaitingLanding.set(false);
    if (!m_settling) {
        position.set(std::nullopt);
        anchor.set(std::nullopt);
        active.set(false);
        showsPreview.set(false);
    }
}

// Abandons any move without a spring back. Raising the generation first makes a late selection
// answer, or a callback set off by stop(), find nothing to do.
void PlenixSwipePresentation::reset()
{
    ++m_generation;
    m_gesture.reset();
    m_settlement.reset();
    m_animator.stop();
    m_expected.reset();
    m_pending = false;
    m_settling = false;
    m_arriving = false;
    position.set(std::nullopt);
    anchor.set(std::nullopt);
    active.set(false);
    showsPreview.set(false);
    awaitingLanding.set(false);
}

} // namespace plenix::island
