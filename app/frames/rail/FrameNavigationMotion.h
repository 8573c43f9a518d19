#pragma once

// The rail's two motions: its height when the number of tabs changes, and its rows' places when
// a tab joins or leaves. Both are critically damped springs, x(t) = 1 − (1 + ωt)e^(−ωt) with
// ω = 2π / response. Neither is used under reduce motion: callers jump instead.

#include "app/uikit/ChromeMotion.h"

namespace plenix::frames::rail {

class FrameNavigationMotion {
public:
    FrameNavigationMotion() = delete;

    // The chrome's layout spring.
    static const uikit::SpringAnimation& height();
    // Response 0.15 s, damping fraction 1, no blend.
    static const uikit::SpringAnimation& position();

    static constexpr double positionResponse = 0.15;
    // Progress of a critically damped spring of this response after t seconds.
    static double progress(double t, double response);
};

} // namespace plenix::frames::rail
