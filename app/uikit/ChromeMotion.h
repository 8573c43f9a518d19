#pragma once

#include <QAbstractAnimation>
#include <QEasingCurve>
#include <QVariant>

#include <cstdint>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

class QVariantAnimation;

namespace plenix::uikit {

// A damped spring of the given mass, stiffness and damping. Times are in seconds.
struct Spring {
    double mass = 1;
    double stiffness = 0;
    double damping = 0;
    bool allowOverDamping = true;

    // The spring of unit mass with natural angular frequency 2π / response and the given
    // damping fraction (1 is critical damping).
    static constexpr Spring fromResponse(double response, double dampingFraction)
    {
        const double omega = 2 * std::numbers::pi / response;
        return Spring {1, omega * omega, 2 * dampingFraction * omega, true};
    }

    // The spring of perceptual `duration` and `bounce`: bounce 0 is critical damping, a positive
    // bounce overshoots (damping fraction 1 − bounce), a negative one is over-damped
    // (1 / (1 + bounce)).
    static constexpr Spring fromDuration(double duration, double bounce)
    {
        const double fraction = bounce >= 0 ? 1 - bounce : 1 / (1 + bounce);
        return fromResponse(duration, fraction);
    }

    // The damping in effect: at most the critical damping when over-damping is not allowed.
    double effectiveDamping() const;
    double naturalFrequency() const;
    double dampingRatio() const;
    double response() const;

    // The offset from the target at time t, starting at offset x0 with velocity v0.
    double displacement(double t, double x0, double v0) const;
    double velocityAt(double t, double x0, double v0) const;

    // Progress from 0 towards 1 at time t, starting at rest or with velocity v0 (progress/s).
    double value(double t, double v0 = 0) const { return 1 + displacement(t, -1, v0); }

    // The time after which a unit move counts as at rest: offset and velocity stay within a
    // thousandth of the move (velocity measured per natural period).
    double settlingDuration(double v0 = 0) const;

    bool operator==(const Spring&) const = default;
};

// An animation along a timing curve over a fixed duration.
struct TimingCurveAnimation {
    QEasingCurve curve;
    double duration = 0; // seconds

    int durationMilliseconds() const;
    // Sets the curve and the duration of a Qt animation.
    void apply(QVariantAnimation& animation) const;

    bool operator==(const TimingCurveAnimation&) const = default;
};

// A spring animation. Started from rest it runs as `curve` over the spring's settling duration;
// a new change of the same property replaces a running spring and keeps its velocity.
struct SpringAnimation {
    Spring spring;
    double blendDuration = 0; // seconds; 0 lets a change of response take effect at once
    QEasingCurve curve;

    int durationMilliseconds() const;
    void apply(QVariantAnimation& animation) const;

    bool operator==(const SpringAnimation&) const = default;
};

// A spring that drives progress from 0 to 1 and interpolates between the old and the new value;
// concurrent runs add up instead of replacing each other. `speed` scales its time.
struct InterpolatingSpringAnimation {
    Spring spring;
    double initialVelocity = 0;
    double speed = 1;
    QEasingCurve curve;

    double duration() const; // seconds, after the speed factor
    int durationMilliseconds() const;
    void apply(QVariantAnimation& animation) const;

    bool operator==(const InterpolatingSpringAnimation&) const = default;
};

// Keyframes over one number, evaluated at an elapsed time.
class KeyframeTimeline {
public:
    // Cubic Hermite segment from the previous value; velocities are in value units per second.
    struct CubicKeyframe {
        double to = 0;
        double duration = 0;
        double startVelocity = 0;
        double endVelocity = 0;
        bool operator==(const CubicKeyframe&) const = default;
    };
    // Spring segment from the previous value; without a start velocity it continues with the
    // end velocity of the previous segment.
    struct SpringKeyframe {
        double to = 0;
        double duration = 0;
        Spring spring;
        std::optional<double> startVelocity;
        bool operator==(const SpringKeyframe&) const = default;
    };
    using Keyframe = std::variant<CubicKeyframe, SpringKeyframe>;

    KeyframeTimeline(double initialValue, std::vector<Keyframe> keyframes);

    double duration() const;
    // Times outside 0…duration are clamped into it.
    double value(double time) const;

    bool operator==(const KeyframeTimeline&) const = default;

private:
    double m_initialValue;
    std::vector<Keyframe> m_keyframes;
};

// The shared animations of the chrome. Each member is built once, on first use, and the same
// value is handed to every reader. None honours reduced motion by itself: callers choose another
// constant or no animation.
class ChromeMotion {
public:
    ChromeMotion() = delete;

    static const TimingCurveAnimation& emphasis();
    static const SpringAnimation& layout();
    static const InterpolatingSpringAnimation& camera();
    static const InterpolatingSpringAnimation& quickLook();
    static const SpringAnimation& artworkHover();
    static const TimingCurveAnimation& searchFeedback();
    static const SpringAnimation& artworkArrivalTracking();
    static const SpringAnimation& artworkPickup();
    static const QEasingCurve& mediaLandingCurve();
    static const QEasingCurve& dragReturnCurve();
    static const KeyframeTimeline& downloadCatch();
    // The utility popover growing out of its button and back: quick and without overshoot.
    static const SpringAnimation& utilityPopover();

    // A new bounce timeline for flying artwork, equal to downloadCatch().
    static KeyframeTimeline artworkBounce();

    // The standard ease-out: the cubic Bézier with control points (0, 0) and (0.58, 1).
    static QEasingCurve easeOut();

private:
    static const Spring& cameraSpring();
};

// Drives a property by a spring, the way the chrome's springs behave when a change arrives while
// one is running. A retargeting spring (SpringAnimation) moves from where the value is, keeping
// its velocity; an interpolating spring (InterpolatingSpringAnimation) adds the new run to the
// running ones. Values are qreal, int, QPointF, QPoint, QSizeF, QSize, QRectF, QRect or QColor;
// each component moves on its own spring. Time comes from the animation clock (setCurrentTime
// in tests). It stops itself once every component has come to rest on its target; stopped from
// outside, the value goes to its target.
class ChromeSpringAnimation : public QAbstractAnimation {
    Q_OBJECT
public:
    explicit ChromeSpringAnimation(const SpringAnimation& animation, QObject* parent = nullptr);
    explicit ChromeSpringAnimation(const InterpolatingSpringAnimation& animation, QObject* parent = nullptr);
    ~ChromeSpringAnimation() override;

    // Puts the value in place at once and stops any motion.
    void setValue(const QVariant& value);
    // Moves towards `target`; a value of another type than the current one jumps instead.
    void animateTo(const QVariant& target);
    // Later moves use `spring`; with a blend duration of 0 it takes over a running move at once.
    void setSpring(const Spring& spring);
    // Each later move reports `logicallyComplete` once it has run this many seconds (of its
    // own time), while it may still be settling: a spring's nominal duration is when callers
    // treat the move as arrived. A move that comes to rest or is stopped sooner reports it
    // then; one replaced by another move or by setValue never does. None reports nothing.
    void setLogicalDuration(std::optional<double> seconds) { m_logicalDuration = seconds; }

    QVariant value() const;
    QVariant target() const { return m_target; }

    int duration() const override { return -1; }

signals:
    void valueChanged(const QVariant& value);
    void logicallyComplete();

protected:
    void updateCurrentTime(int currentTime) override;
    void updateState(State newState, State oldState) override;

private:
    struct Run;
    enum class Mode { retarget, additive };

    ChromeSpringAnimation(Mode mode, const Spring& spring, double timeScale, QObject* parent);
    std::vector<double> componentsAt(double seconds) const;
    std::vector<double> velocitiesAt(double seconds) const;
    double now() const;
    bool settledAt(double seconds) const;
    void reportLogicalCompletion();

    Mode m_mode;
    Spring m_spring;
    double m_timeScale;
    double m_initialVelocity = 0;
    QVariant m_target;
    std::vector<double> m_targetComponents;
    std::vector<Run> m_runs;
    double m_scale = 0;
    std::optional<double> m_logicalDuration;
    // The start of the move whose logical completion is still to be reported.
    std::optional<double> m_logicalStart;
};

// Runs a value from 0 to 1 linearly over a duration on the animation clock (setCurrentTime in
// tests). `completed` comes once, when a run has fully run out; a run superseded by another
// `run` or stopped from outside never reports it.
class ChromeProgressAnimation : public QAbstractAnimation {
    Q_OBJECT
public:
    explicit ChromeProgressAnimation(QObject* parent = nullptr);

    // Starts a new run from 0; a running one is dropped without its completion.
    void run(double seconds);
    double value() const { return m_value; }
    // How many runs were started; a completion names its run.
    std::uint64_t runNumber() const { return m_run; }

    int duration() const override;

signals:
    void valueChanged(double value);
    void completed(std::uint64_t run);

protected:
    void updateCurrentTime(int currentTime) override;
    void updateState(State newState, State oldState) override;

private:
    double m_seconds = 0;
    double m_value = 0;
    std::uint64_t m_run = 0;
    bool m_reported = true;
};

} // namespace plenix::uikit
