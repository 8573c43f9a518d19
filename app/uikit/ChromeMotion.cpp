/*
 * Computes damped-spring motion in closed form and uses it in two ways. Fixed moves sample a
 * spring into a QEasingCurve over its settling duration, or step through keyframes at an elapsed
 * time. Interruptible moves go through ChromeSpringAnimation, which splits a value into numbers,
 * holds a target plus decaying offsets, and joins the numbers again for each report. There
 * animateTo() adds or replaces runs, updateCurrentTime() emits their sum until settledAt() holds,
 * and updateState() finishes what a stop leaves open. A separate clocked run goes linearly from 0
 * to 1 and numbers its completions.
 */
#include "app/uikit/ChromeMotion.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace plenix::uikit {

namespace {

// A fraction of the move, not an absolute distance: settlingDuration() applies it to a unit move,
// while settledAt() multiplies it by the move's size, so a move of 100 rests within 0.1.
constexpr double settleThreshold = 0.001;
constexpr double settleStep = 0.001;
// In seconds. It ends the scan in settlingDuration() for a spring without damping, which would
// otherwise never come to rest.
constexpr double settleLimit = 30;

// Response and damping fraction 1 give a ratio a rounding error away from 1: treat it as critical.
bool isCritical(double dampingRatio)
{
    // The solutions on either side of 1 divide by a term that shrinks to 0 there, so a ratio this
    // close would turn rounding errors into large ones.
    return std::abs(dampingRatio - 1) < 1e-9;
}

int milliseconds(double seconds)
{
    // Rounds to the nearest millisecond and lifts negative times to 0, so 0.0004 s becomes 0 ms.
    return std::max(0, int(std::lround(seconds * 1000)));
}

// QEasingCurve takes a plain function, so each spring gets its own instance of this template.
// Progress p runs over the spring's settling duration; the end is exact.
template <Spring S>
qreal springEasing(qreal progress)
{
    // The settling scan is costly for a function called on every frame, so each instance runs it
    // once and keeps the result.
    static const double settle = S.settlingDuration();
    if (progress >= 1)
        return 1;
    // Just before the end the spring is within about a thousandth of 1, so the step to the exact 1
    // is too small to notice. A damping fraction below 1 can give results above 1 on the way.
    return S.value(progress * settle);
}

template <Spring S>
QEasingCurve springCurve()
{
    QEasingCurve curve;
    curve.setCustomType(&springEasing<S>);
    return curve;
}

constexpr Spring layoutSpring = Spring::fromResponse(0.3, 1.0);
constexpr Spring utilityPopoverSpring = Spring::fromResponse(0.1, 1.0);
constexpr Spring artworkHoverSpring = Spring::fromResponse(0.2, 1.0);
constexpr Spring artworkPickupSpring = Spring::fromResponse(0.22, 0.88);
constexpr Spring cameraSpringValue {1, 324, 36, false};
constexpr Spring bounceSpring = Spring::fromDuration(0.18, 0.2);

template <Spring S>
SpringAnimation springAnimation(double blendDuration)
{
    return SpringAnimation {S, blendDuration, springCurve<S>()};
}

double cubicHermite(double from, double to, double duration, double v0, double v1, double s)
{
    // The velocities are per second while s runs from 0 to 1, hence the factor `duration` on both.
    // With zero velocities the midpoint s = 0.5 is the plain average of `from` and `to`.
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * from + (s3 - 2 * s2 + s) * v0 * duration + (-2 * s3 + 3 * s2) * to
        + (s3 - s2) * v1 * duration;
}

// The numbers a spring moves, one per component of a value, and back.
std::optional<std::vector<double>> componentsOf(const QVariant& value)
{
    // The order of the components is a contract with fromComponents(), which reads them back by
    // index. A type without a case, or an invalid QVariant, gives nullopt, and animateTo() then
    // jumps instead of moving.
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
        return std::vector<double> {value.toDouble()};
    case QMetaType::QPointF:
    case QMetaType::QPoint: {
        const QPointF point = value.toPointF();
        return std::vector<double> {point.x(), point.y()};
    }
    case QMetaType::QSizeF:
    case QMetaType::QSize: {
        const QSizeF size = value.toSizeF();
        return std::vector<double> {size.width(), size.height()};
    }
    case QMetaType::QRectF:
    case QMetaType::QRect: {
        const QRectF rect = value.toRectF();
        return std::vector<double> {rect.x(), rect.y(), rect.width(), rect.height()};
    }
    case QMetaType::QColor: {
        // Colours of any spec are converted to RGB first, so the four numbers mean the same for
        // the start and the target.
        const QColor color = value.value<QColor>().toRgb();
        return std::vector<double> {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
    }
    default:
        return std::nullopt;
    }
}

QVariant fromComponents(QMetaType type, const std::vector<double>& c)
{
    // `c` must hold as many numbers as componentsOf() yields for this type, because the indices
    // are not checked. animateTo() keeps to this by starting a run only between values of the same
    // type.
    const auto unit = [](double value) { return float(std::clamp(value, 0.0, 1.0)); };
    switch (type.id()) {
    case QMetaType::Double:
        return c[0];
    case QMetaType::Float:
        return float(c[0]);
    case QMetaType::Int:
        return int(std::lround(c[0]));
    case QMetaType::QPointF:
        return QPointF(c[0], c[1]);
    case QMetaType::QPoint:
        return QPointF(c[0], c[1]).toPoint();
    case QMetaType::QSizeF:
        return QSizeF(c[0], c[1]);
    case QMetaType::QSize:
        return QSizeF(c[0], c[1]).toSize();
    case QMetaType::QRectF:
        return QRectF(c[0], c[1], c[2], c[3]);
    case QMetaType::QRect:
        return QRectF(c[0], c[1], c[2], c[3]).toRect();
    case QMetaType::QColor:
        // An overshooting spring may leave the colour cube; the colour stays at its edge.
        return QColor::fromRgbF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
    default:
        return {};
    }
}

} // namespace

double Spring::effectiveDamping() const
{
    // For mass 1 and stiffness 324 the critical damping is 2 * 18 = 36. A damping of 50 is then
    // cut to 36 if over-damping is not allowed, and kept otherwise.
    const double critical = 2 * std::sqrt(stiffness * mass);
    return allowOverDamping ? damping : std::min(damping, critical);
}

double Spring::naturalFrequency() const
{
    return std::sqrt(stiffness / mass);
}

double Spring::dampingRatio() const
{
    return effectiveDamping() / (2 * std::sqrt(stiffness * mass));
}

double Spring::response() const
{
    return 2 * std::numbers::pi / naturalFrequency();
}

double Spring::displacement(double t, double x0, double v0) const
{
    // Has to come before naturalFrequency(), which divides by the mass and takes a root. Without a
    // restoring force the offset simply stays where it began.
    if (stiffness <= 0 || mass <= 0)
        return x0;
    const double omega = naturalFrequency();
    const double zeta = dampingRatio();
    // Under-damped: a sine and a cosine inside a decaying envelope. The sine's factor is chosen so
    // that the slope at t = 0 equals v0.
    if (zeta < 1 && !isCritical(zeta)) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * t);
        return decay * (x0 * std::cos(omegaD * t) + (v0 + zeta * omega * x0) / omegaD * std::sin(omegaD * t));
    }
    // For the camera spring (omega 18) from offset -1 at rest, t = 0.1 gives exp(-1.8) * (-1 -
    // 1.8), about -0.46, which is a progress of about 0.54.
    if (isCritical(zeta))
        return std::exp(-omega * t) * (x0 + (v0 + omega * x0) * t);
    // Over-damped: two plain decays, r1 the slower and r2 the faster. c1 and c2 solve c1 + c2 = x0
    // and c1 * r1 + c2 * r2 = v0.
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double Spring::velocityAt(double t, double x0, double v0) const
{
    if (stiffness <= 0 || mass <= 0)
        return 0;
    // Each branch is the time derivative of the matching branch in displacement(), so the two must
    // change together. Interrupted moves read position and velocity as a pair, and a mismatch
    // would show as a jolt at the handover.
    const double omega = naturalFrequency();
    const double zeta = dampingRatio();
    if (zeta < 1 && !isCritical(zeta)) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * t);
        const double a = x0;
        const double b = (v0 + zeta * omega * x0) / omegaD;
        return decay
            * ((-zeta * omega * a + omegaD * b) * std::cos(omegaD * t)
                + (-zeta * omega * b - omegaD * a) * std::sin(omegaD * t));
    }
    if (isCritical(zeta)) {
        const double b = v0 + omega * x0;
        return std::exp(-omega * t) * (b - omega * (x0 + b * t));
    }
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
}

double Spring::settlingDuration(double v0) const
{
    if (stiffness <= 0 || mass <= 0)
        return 0;
    const double omega = naturalFrequency();
    // Offset and scaled velocity together trace the decaying envelope, so a whole natural period
    // without a value above the threshold means the motion has died down for good.
    const double period = response();
    // Scans in steps of a millisecond from offset -1 and remembers the end of the last step that
    // still moved. For the camera spring from rest (1 + 18t) * exp(-18t) drops below 0.001 near t
    // = 0.51, so the result is about 0.51 s, well beyond its response of 0.35 s.
    double lastMoving = 0;
    for (double t = 0; t <= settleLimit && t - lastMoving <= period; t += settleStep) {
        // Offset alone is not enough, as a bouncing spring crosses its target at full speed.
        // Dividing the velocity by omega puts it on the same scale as the offset.
        const bool moving = std::abs(displacement(t, -1, v0)) > settleThreshold
            || std::abs(velocityAt(t, -1, v0)) / omega > settleThreshold;
        if (moving)
            lastMoving = t + settleStep;
    }
    return lastMoving;
}

int TimingCurveAnimation::durationMilliseconds() const
{
    return milliseconds(duration);
}

void TimingCurveAnimation::apply(QVariantAnimation& animation) const
{
    animation.setEasingCurve(curve);
    animation.setDuration(durationMilliseconds());
}

int SpringAnimation::durationMilliseconds() const
{
    return milliseconds(spring.settlingDuration());
}

void SpringAnimation::apply(QVariantAnimation& animation) const
{
    animation.setEasingCurve(curve);
    animation.setDuration(durationMilliseconds());
}

double InterpolatingSpringAnimation::duration() const
{
    // The speed only compresses time: at speed 2 a spring that settles in 0.5 s takes 0.25 s.
    return spring.settlingDuration(initialVelocity) / speed;
}

int InterpolatingSpringAnimation::durationMilliseconds() const
{
    return milliseconds(duration());
}

void InterpolatingSpringAnimation::apply(QVariantAnimation& animation) const
{
    animation.setEasingCurve(curve);
    animation.setDuration(durationMilliseconds());
}

KeyframeTimeline::KeyframeTimeline(double initialValue, std::vector<Keyframe> keyframes)
    : m_initialValue(initialValue)
    , m_keyframes(std::move(keyframes))
{
}

double KeyframeTimeline::duration() const
{
    double total = 0;
    for (const Keyframe& keyframe : m_keyframes)
        total += std::visit([](const auto& k) { return k.duration; }, keyframe);
    return total;
}

double KeyframeTimeline::value(double time) const
{
    // `from`, `velocity` and `start` carry the state at the beginning of the current segment, so
    // every earlier segment is replayed to its end before the one holding `t` is evaluated. An
    // empty timeline returns the initial value.
    double from = m_initialValue;
    double velocity = 0;
    double start = 0;
    const double t = std::clamp(time, 0.0, duration());
    for (std::size_t index = 0; index < m_keyframes.size(); ++index) {
        const Keyframe& keyframe = m_keyframes[index];
        const double length = std::visit([](const auto& k) { return k.duration; }, keyframe);
        const bool last = index + 1 == m_keyframes.size();
        const double local = t - start;
        // A time exactly on a boundary belongs to the next segment. The last segment has none
        // after it, so it also takes t equal to the whole duration.
        const bool inside = local < length || last;
        const double at = std::min(local, length);
        if (const auto* cubic = std::get_if<CubicKeyframe>(&keyframe)) {
            if (inside) {
                // A last segment of zero length would divide by zero; s = 1 makes it yield its
                // target.
                const double s = length > 0 ? at / length : 1;
                return cubicHermite(from, cubic->to, length, cubic->startVelocity, cubic->endVelocity, s);
            }
            from = cubic->to;
            velocity = cubic->endVelocity;
        } else {
            const auto& spring = std::get<SpringKeyframe>(keyframe);
            const double v0 = spring.startVelocity.value_or(velocity);
            const double x0 = from - spring.to;
            if (inside)
                return spring.to + spring.spring.displacement(at, x0, v0);
            // A spring segment is cut off at its length, perhaps before it rests, so the next one
            // continues from the position and velocity really reached rather than from the target.
            velocity = spring.spring.velocityAt(length, x0, v0);
            from = spring.to + spring.spring.displacement(length, x0, v0);
        }
        start += length;
    }
    return from;
}

const TimingCurveAnimation& ChromeMotion::emphasis()
{
    static const TimingCurveAnimation value {easeOut(), 0.12};
    return value;
}

const SpringAnimation& ChromeMotion::layout()
{
    static const SpringAnimation value = springAnimation<layoutSpring>(0);
    return value;
}

const SpringAnimation& ChromeMotion::utilityPopover()
{
    static const SpringAnimation value = springAnimation<utilityPopoverSpring>(0);
    return value;
}

const Spring& ChromeMotion::cameraSpring()
{
    static const Spring value = cameraSpringValue;
    return value;
}

const InterpolatingSpringAnimation& ChromeMotion::camera()
{
    static const InterpolatingSpringAnimation value {cameraSpring(), 0, 1, springCurve<cameraSpringValue>()};
    return value;
}

const InterpolatingSpringAnimation& ChromeMotion::quickLook()
{
    static const InterpolatingSpringAnimation value = [] {
        InterpolatingSpringAnimation sped = camera();
        // duration() divides the settling time by this speed, so the settling time cancels out and
        // leaves 1/4 s: 250 ms whatever the camera spring's constants.
        sped.speed = 4 * cameraSpring().settlingDuration();
        return sped;
    }();
    return value;
}

const SpringAnimation& ChromeMotion::artworkHover()
{
    static const SpringAnimation value = springAnimation<artworkHoverSpring>(0);
    return value;
}

const TimingCurveAnimation& ChromeMotion::searchFeedback()
{
    static const TimingCurveAnimation value {easeOut(), 0.05};
    return value;
}

const SpringAnimation& ChromeMotion::artworkArrivalTracking()
{
    return artworkHover();
}

const SpringAnimation& ChromeMotion::artworkPickup()
{
    static const SpringAnimation value = springAnimation<artworkPickupSpring>(0);
    return value;
}

const QEasingCurve& ChromeMotion::mediaLandingCurve()
{
    static const QEasingCurve value = easeOut();
    return value;
}

const QEasingCurve& ChromeMotion::dragReturnCurve()
{
    static const QEasingCurve value = easeOut();
    return value;
}

const KeyframeTimeline& ChromeMotion::downloadCatch()
{
    static const KeyframeTimeline value = artworkBounce();
    return value;
}

KeyframeTimeline ChromeMotion::artworkBounce()
{
    // Up to 0.1 in 0.06 s, down to -0.04 in 0.08 s, then sprung back towards 0 for 0.18 s, 0.32 s
    // in all. At 0.10 s the second segment is half done and the value is (0.1 - 0.04) / 2 = 0.03.
    return KeyframeTimeline(0,
        {
            KeyframeTimeline::CubicKeyframe {0.1, 0.06, 0, 0},
            KeyframeTimeline::CubicKeyframe {-0.04, 0.08, 0, 0},
            KeyframeTimeline::SpringKeyframe {0, 0.18, bounceSpring, std::nullopt},
        });
}

// One move under one spring: per component, the offset from its target and the velocity it had
// at `start`. The value is the target plus the offsets of every run still under way.
struct ChromeSpringAnimation::Run {
    // In the scaled seconds of now(), not in clock milliseconds.
    double start;
    Spring spring;
    // Both vectors hold one entry per entry of m_targetComponents; componentsAt() and
    // velocitiesAt() index them on that basis.
    std::vector<double> offset;
    std::vector<double> velocity;
};

ChromeSpringAnimation::ChromeSpringAnimation(const SpringAnimation& animation, QObject* parent)
    : ChromeSpringAnimation(Mode::retarget, animation.spring, 1, parent)
{
}

ChromeSpringAnimation::ChromeSpringAnimation(const InterpolatingSpringAnimation& animation, QObject* parent)
    : ChromeSpringAnimation(Mode::additive, animation.spring, animation.speed, parent)
{
    // Set in the body because a delating constructor cannot initialise members as well.
    m_initialVelocity = animation.initialVelocity;
}

ChromeSpringAnimation::ChromeSpringAnimation(Mode mode, const Spring& spring, double timeScale, QObject* parent)
    : QAbstractAnimation(parent)
    , m_mode(mode)
    , m_spring(spring)
    , m_timeScale(timeScale > 0 ? timeScale : 1)
{
}

// Defined here, where Run is complete, since the header only declares it and the vector of runs
// has to destroy its elements.
ChromeSpringAnimation::~ChromeSpringAnimation() = default;

double ChromeSpringAnimation::now() const
{
    // A stopped animation may still hold the time of its last move. Its next start begins at 0
    // again, so a new run has to be stamped with 0.
    return state() != Stopped ? currentTime() / 1000.0 * m_timeScale : 0;
}

std::vector<double> ChromeSpringAnimation::componentsAt(double seconds) const
{
    std::vector<double> result = m_targetComponents;
    for (const Run& run : m_runs) {
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] += run.spring.displacement(seconds - run.start, run.offset[i], run.velocity[i]);
    }
    return result;
}

std::vector<double> ChromeSpringAnimation::velocitiesAt(double seconds) const
{
    std::vector<double> result(m_targetComponents.size(), 0.0);
    for (const Run& run : m_runs) {
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] += run.spring.velocityAt(seconds - run.start, run.offset[i], run.velocity[i]);
    }
    return result;
}

bool ChromeSpringAnimation::settledAt(double seconds) const
{
    // A scale of 0 means the move had neither distance nor speed, so there is nothing to wait for.
    if (m_runs.empty() || m_scale <= 0)
        return true;
    const std::vector<double> position = componentsAt(seconds);
    const std::vector<double> velocity = velocitiesAt(seconds);
    const double omega = m_spring.naturalFrequency();
    const double limit = settleThreshold * m_scale;
    for (std::size_t i = 0; i < position.size(); ++i) {
        if (std::abs(position[i] - m_targetComponents[i]) > limit || std::abs(velocity[i]) / omega > limit)
            return false;
    }
    return true;
}

QVariant ChromeSpringAnimation::value() const
{
    if (m_runs.empty())
        return m_target;
    return fromComponents(m_target.metaType(), componentsAt(now()));
}

void ChromeSpringAnimation::reportLogicalCompletion()
{
    // Cleared before the signal, so a slot that starts a new move keeps the start time that move
    // records, and no move reports twice.
    if (m_logicalStart) {
        m_logicalStart.reset();
        emit logicallyComplete();
    }
}

void ChromeSpringAnimation::setValue(const QVariant& value)
{
    // The order matters: with the pending report and the runs gone, stop() makes updateState()
    // emit nothing, and listeners see only the new value.
    m_logicalStart.reset();
    m_runs.clear();
    stop();
    m_target = value;
    m_targetComponents = componentsOf(value).value_or(std::vector<double> {});
    emit valueChanged(value);
}

void ChromeSpringAnimation::animateTo(const QVariant& target)
{
    const auto components = componentsOf(target);
    if (!components || !m_target.isValid() || target.metaType() != m_target.metaType()) {
        setValue(target);
        return;
    }
    const bool running = state() != Stopped;
    // Time, position and velocity must be read before the target changes, because componentsAt()
    // adds the offsets to the current target.
    const double startTime = now();
    // A running move's report is dropped: the new move is what arrives now.
    m_logicalStart.reset();
    if (m_logicalDuration)
        m_logicalStart = startTime;
    const std::vector<double> position = componentsAt(startTime);
    const std::vector<double> velocity = velocitiesAt(startTime);
    const std::vector<double> previousTarget = m_targetComponents;
    m_target = target;
    m_targetComponents = *components;

    Run run {startTime, m_spring, {}, {}};
    if (m_mode == Mode::retarget || !running) {
        // The new move starts where the value is, at the speed it has.
        for (std::size_t i = 0; i < position.size(); ++i) {
            run.offset.push_back(position[i] - m_targetComponents[i]);
            run.velocity.push_back(velocity[i]);
        }
        m_runs.clear();
    } else {
        // The running moves carry on; this one adds the step from the old target to the new.
        for (std::size_t i = 0; i < position.size(); ++i) {
            const double step = m_targetComponents[i] - previousTarget[i];
            // Keeps the value continuous. Moving from 0 to 10 and redirected to 20 at 4, the old
            // run holds -6 and this one adds -10: 20 - 6 - 10 = 4.
            run.offset.push_back(-step);
            run.velocity.push_back(step * m_initialVelocity);
        }
    }
    if (m_mode == Mode::additive && !running) {
        // The initial velocity is a progress rate, so it is multiplied by the distance to give
        // each component its own speed.
        for (std::size_t i = 0; i < position.size(); ++i)
            run.velocity[i] += (m_targetComponents[i] - position[i]) * m_initialVelocity;
    }
    m_runs.push_back(std::move(run));

    const double omega = m_spring.naturalFrequency();
    // The size against which settledAt() measures rest. Speed counts too, so a move back to the
    // point it is just passing is not taken as finished at once.
    m_scale = 0;
    for (std::size_t i = 0; i < position.size(); ++i)
        m_scale = std::max(m_scale, std::abs(position[i] - m_targetComponents[i]) + std::abs(velocity[i]) / omega);

    // A running clock is left alone, since the new run carries its own start time. A paused
    // animation counts as running here and stays paused.
    if (!running)
        start();
}

void ChromeSpringAnimation::setSpring(const Spring& spring)
{
    // Rebases the motion on the new spring at the present position and velocity, without a jump.
    // Additive runs under way keep the spring they started with.
    if (m_mode == Mode::retarget && state() != Stopped && !m_runs.empty()) {
        const double at = now();
        const std::vector<double> position = componentsAt(at);
        const std::vector<double> velocity = velocitiesAt(at);
        Run run {at, spring, {}, {}};
        for (std::size_t i = 0; i < position.size(); ++i) {
            run.offset.push_back(position[i] - m_targetComponents[i]);
            run.velocity.push_back(velocity[i]);
        }
        m_runs = {std::move(run)};
    }
    m_spring = spring;
}

void ChromeSpringAnimation::updateState(State newState, State oldState)
{
    // Stopped from outside mid-move: the value goes to its target rather than freezing part way.
    if (newState == Stopped && !m_runs.empty()) {
        // Cleared before the signal, so value() already returns the target when a slot asks for
        // it.
        m_runs.clear();
        emit valueChanged(m_target);
    }
    if (newState == Stopped)
        reportLogicalCompletion();
    QAbstractAnimation::updateState(newState, oldState);
}

void ChromeSpringAnimation::updateCurrentTime(int currentTime)
{
    const double seconds = currentTime / 1000.0 * m_timeScale;
    if (m_logicalStart && m_logicalDuration && seconds - *m_logicalStart >= *m_logicalDuration)
        reportLogicalCompletion();
    if (settledAt(seconds)) {
        // Emptying the runs first keeps the stop() below from emitting the target a second time
        // through updateState(). That stop also sends a logical completion still pending.
        m_runs.clear();
        emit valueChanged(m_target);
        stop();
        return;
    }
    emit valueChanged(fromComponents(m_target.metaType(), componentsAt(seconds)));
}

QEasingCurve ChromeMotion::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

ChromeProgressAnimation::ChromeProgressAnimation(QObject* parent)
    : QAbstractAnimation(parent)
{
}

int ChromeProgressAnimation::duration() const
{
    return milliseconds(m_seconds);
}

void ChromeProgressAnimation::run(double seconds)
{
    // The old run goes silently: stopping it must not count as running out.
    m_reported = true;
    stop();
    ++m_run;
    // Set only after stop(), as updateState() compares the old run's time with duration().
    m_seconds = std::max(0.0, seconds);
    m_value = 0;
    m_reported = false;
    emit valueChanged(0);
    // Also true for times that round to 0 ms. Such a run goes to 1 and completes within this call,
    // without starting the clock.
    if (duration() == 0) {
        m_value = 1;
        emit valueChanged(1);
        m_reported = true;
        emit completed(m_run);
        return;
    }
    start();
}

void ChromeProgressAnimation::updateCurrentTime(int currentTime)
{
    const int total = duration();
    const double value = total > 0 ? std::clamp(double(currentTime) / total, 0.0, 1.0) : 1.0;
    // run() has already emitted the 0, so the first tick at time 0 does not repeat it.
    if (value != m_value) {
        m_value = value;
        emit valueChanged(value);
    }
}

void ChromeProgressAnimation::updateState(State newState, State oldState)
{
    Q_UNUSED(oldState);
    // Only a run that reached its end reports; stop() from outside leaves it where it is.
    if (newState == Stopped && !m_reported && currentTime() >= duration()) {
        // Set before the signal, so a slot may call run() again and the new run's state is not
        // overwritten afterwards.
        m_reported = true;
        emit completed(m_run);
    }
}

} // namespace plenix::uikit
