#pragma once

// Loading visuals of page placeholders the window paints itself: the progress fill with its
// one-pixel front edge, the sweeping shimmer band, and the focus-mode loading backdrop.

#include "app/frames/header/LoadingAccessibility.h"
#include "platform/Clock.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace plenix::uikit {
class ChromeSpringAnimation;
}

namespace plenix::frames {

struct LoadingColours {
    QColor fill; // the theme's web-frame loading fill
    QColor edge; // its loading edge, also the shimmer's ink
};

class ChromeProgressFill final : public QWidget {
public:
    ChromeProgressFill(LoadingColours colours, bool reduced, QWidget* parent = nullptr);
    ~ChromeProgressFill() override;

    // Animated with the camera motion unless motion is reduced.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    // The fraction clamped to 0 to 1; not a number gives 0.
    static double shownFraction(double fraction);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LoadingColours m_colours;
    bool m_reduced;
    double m_fraction = 0;
    double m_drawn = 0;
    uikit::ChromeSpringAnimation* m_motion = nullptr;
};

// The time the shimmer's phase comes from: seconds since 1 January 2001 UTC, as a monotonic clock
// (borrowed; it outlives the shimmer) plus the reference date's offset from that clock's zero.
struct ShimmerClock {
    const platform::Clock* clock = nullptr;
    double offset = 0;

    double seconds() const { return std::chrono::duration<double>(clock->now().time_since_epoch()).count() + offset; }
};
// The steady clock, with the wall clock's offset taken once.
ShimmerClock systemShimmerClock();

class WebFrameShimmer final : public QWidget {
public:
    WebFrameShimmer(QColor ink, QColor resting, QWidget* parent = nullptr, ShimmerClock clock = systemShimmerClock());
    ~WebFrameShimmer() override;

    struct Geometry {
        double r = 0, k = 0, a = 0, b = 0;
    };
    // Fixed for a size; a height below 1 counts as 1.
    static Geometry geometry(double width, double height);
    // Where the band's centre lies across the width at time t: −0.34 to 1.34 every 1.7 s.
    static double bandCentre(double t);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QColor m_ink;
    QColor m_resting;
    ShimmerClock m_clock;
    Geometry m_geometry;
};

class FocusLoadingBackground final : public LoadingElement {
public:
    FocusLoadingBackground(LoadingColours colours, bool reduced, QWidget* parent = nullptr,
        ShimmerClock clock = systemShimmerClock());

    void setProgress(std::optional<double> progress);
    ChromeProgressFill* fill() const { return m_fill; }
    // None when motion is reduced.
    WebFrameShimmer* shimmer() const { return m_shimmer; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    ChromeProgressFill* m_fill;
    WebFrameShimmer* m_shimmer = nullptr;
};

} // namespace plenix::frames
