#pragma once

// The per-window model of moving sideways from one plenix to another: a two-finger swipe that
// the content follows (begin, move, end) or a click on another plenix, each settling on a
// spring while the library switches, and springing back when it will not. Positions are in
// plenixes (0 for the first), times in seconds of the steady clock. Plain C++; main thread only.

#include "app/library/session/Observation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace plenix::island {

// A critically damped spring named by its duration: ω = 2π / duration.
struct PlenixSwipeSpring {
    double duration = 0;
    friend bool operator==(const PlenixSwipeSpring&, const PlenixSwipeSpring&) = default;

    // The displacement after t seconds of a spring released at 0 towards `target` with
    // initial velocity `velocity`.
    double displacement(double target, double velocity, double t) const;
};

// One finger-driven gesture.
struct PlenixSwipe {
    std::int64_t origin = 0;
    std::int64_t count = 1;
    // The raw position following the fingers, within origin − 1 … origin + 1.
    double trackingPosition = 0;

    // The most the rubber band ever shows beyond an end: band(1).
    static constexpr double maximumOvershoot = 7.0 / 90.0;
    static double band(double overshoot);

    // A gesture starting where the content is shown now; `position` may be mid-animation or in
    // the rubber band. Needs count ≥ 1 and 0 ≤ origin < count.
    static PlenixSwipe starting(std::int64_t origin, std::int64_t count, double position);

    // The shown position: the tracking position, rubber-banded beyond the ends.
    double position() const;
    // Positive points move towards lower indices.
    void move(double points, double pageWidth);
    std::int64_t destination(bool cancelled) const;

    friend bool operator==(const PlenixSwipe&, const PlenixSwipe&) = default;
};

// One settle motion to show: from where the content is to the target, with an initial velocity
// in plenixes per second.
struct PlenixSwipeSettle {
    double from = 0;
    double to = 0;
    double velocity = 0;
    PlenixSwipeSpring spring;
};

// Shows settle motions. `logicallyComplete` comes after the spring's duration, `removed` once
// the motion has come to rest; both at most once. A new run or stop() replaces the motion, and
// its callbacks may then still come or not: the presentation ignores stale ones.
class PlenixSwipeAnimator {
public:
    virtual ~PlenixSwipeAnimator() = default;
    virtual void run(const PlenixSwipeSettle& settle, std::function<void()> logicallyComplete,
        std::function<void()> removed) = 0;
    virtual void stop() = 0;
};

class PlenixSwipePresentation {
public:
    // The selection the caller performs: the destination index and a completion it must call
    // once, on the main thread, true once that plenix is shown. It may call it before returning.
    using Select = std::function<void(std::int64_t index, std::function<void(bool)> completion)>;

    static constexpr PlenixSwipeSpring spring {0.28};
    static constexpr PlenixSwipeSpring clickSpring {0.22};
    // A release this long after the last measured step carries no velocity.
    static constexpr double velocityWindow = 0.08;

    // `animator` is borrowed and outlives the presentation; `uptime` reads the steady clock.
    PlenixSwipePresentation(PlenixSwipeAnimator& animator, std::function<double()> uptime);
    ~PlenixSwipePresentation();
    PlenixSwipePresentation(const PlenixSwipePresentation&) = delete;
    PlenixSwipePresentation& operator=(const PlenixSwipePresentation&) = delete;

    // Observed. `position` holds the target of a running settle; shownPosition() the value on
    // the way there.
    library::Observable<std::optional<double>> position;
    library::Observable<std::optional<std::int64_t>> anchor;
    library::Observable<bool> active;
    library::Observable<bool> showsPreview;
    library::Observable<bool> awaitingLanding;

    // The plenix index the selection is expected to land on; none when no move expects one.
    const std::optional<std::int64_t>& expected() const { return m_expected; }
    // What the content shows at `now`: the running settle's value, else `position`.
    std::optional<double> shownPosition(double now) const;

    void begin(std::int64_t index, std::int64_t count, double now);
    void move(double points, double width, double now);
    void end(bool cancelled, bool reduceMotion, double now, const Select& select);
    void click(std::int64_t from, std::int64_t to, bool reduceMotion, double now, const Select& select);
    void reset();

private:
    struct Settlement {
        double from;
        double to;
        double velocity;
        double started;
        PlenixSwipeSpring spring;
        double valueAt(double now) const;
    };

    double shown(double now, double fallback) const;
    void settle(double target, bool reduceMotion, double now, double velocity, PlenixSwipeSpring with);
    void finishIfReady();
    // The completion handed to `select`: ignored once the presentation is gone or has moved on.
    std::function<void(bool)> completion(std::int64_t fallback, bool reduceMotion, PlenixSwipeSpring with);

    PlenixSwipeAnimator& m_animator;
    std::function<double()> m_uptime;
    std::optional<PlenixSwipe> m_gesture;
    std::optional<Settlement> m_settlement;
    std::int64_t m_generation = 0;
    bool m_pending = false;
    bool m_settling = false;
    bool m_arriving = false;
    std::optional<std::int64_t> m_expected;
    double m_sampleTime = 0;
    double m_releaseVelocity = 0;
    // Held weakly by every deferred completion.
    std::shared_ptr<PlenixSwipePresentation*> m_self;
};

} // namespace plenix::island
