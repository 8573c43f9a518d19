/*
 * Supplies a critically damped spring in two forms: as an animation whose easing curve samples the
 * spring over its settling time, and as a closed formula for progress at a given second.
 */
#include "app/frames/rail/FrameNavigationMotion.h"

#include <cmath>
#include <numbers>

namespace plenix::frames::rail {

namespace {

constexpr uikit::Spring positionSpring = uikit::Spring::fromResponse(FrameNavigationMotion::positionResponse, 1.0);

qreal positionEasing(qreal progress)
{
    // Easing progress runs from 0 to 1 but the spring runs in seconds, so progress is stretched
    // over the settling time. The end returns exactly 1, since the spring itself only approaches
    // it.
    static const double settle = positionSpring.settlingDuration();
    return progress >= 1 ? 1 : positionSpring.value(progress * settle);
}

} // namespace

const uikit::SpringAnimation& FrameNavigationMotion::height()
{
    return uikit::ChromeMotion::layout();
}

const uikit::SpringAnimation& FrameNavigationMotion::position()
{
    static const uikit::SpringAnimation value = [] {
        QEasingCurve curve;
        curve.setCustomType(&positionEasing);
        return uikit::SpringAnimation {positionSpring, 0, curve};
    }();
    return value;
}

double FrameNavigationMotion::progress(double t, double response)
{
    if (t <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    // With response 0.15 and t = 0.075, omega * t is pi and progress is about 0.82.
    return 1 - (1 + omega * t) * std::exp(-omega * t);
}

} // namespace plenix::frames::rail
