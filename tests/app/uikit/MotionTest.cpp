/*
 * Pins down the kit's motion, first as plain maths and then as running Qt animations. Curves,
 * springs and keyframe timelines are sampled directly at chosen times and compared with closed
 * formulas or known values. Running animations are moved by setCurrentTime() instead of by
 * waiting, so a sample falls on an exact millisecond and no event loop is needed. Signal handlers
 * count the completion reports, since callers depend on how often and when they come. Times given
 * to the animation types are in seconds, while Qt's own clock counts milliseconds.
 */
#include "app/uikit/ChromeMotion.h"

#include "UikitTestSupport.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace plenix::uikit {
namespace {

// The largest progress a spring reaches when started from rest.
double peakValue(const Spring& spring)
{
    // Samples every half millisecond up to twice the settling time, long after the first and
    // highest overshoot.
    double peak = 0;
    const double end = spring.settlingDuration() * 2;
    for (double t = 0; t <= end; t += 0.0005)
        peak = std::max(peak, spring.value(t));
    return peak;
}

TEST(UikitMotion, emphasisIsTheCssEaseOutOverTwelveHundredthsOfASecond)
{
    const TimingCurveAnimation& emphasis = ChromeMotion::emphasis();
    EXPECT_EQ(emphasis.curve.type(), QEasingCurve::BezierSpline);
    // CSS ease-out is cubic-bezier(0, 0, 0.58, 1), which stands at about 0.685 at half time, where
    // linear motion would be at 0.5.
    EXPECT_NEAR(emphasis.curve.valueForProgress(0.5), 0.685, 0.002);
    EXPECT_NEAR(emphasis.curve.valueForProgress(0), 0, 1e-9);
    EXPECT_NEAR(emphasis.curve.valueForProgress(1), 1, 1e-9);
    // An ease-out is ahead of linear throughout.
    for (double p : {0.1, 0.25, 0.75, 0.9})
        EXPECT_GT(emphasis.curve.valueForProgress(p), p) << p;
    EXPECT_EQ(emphasis.durationMilliseconds(), 120);
    EXPECT_EQ(ChromeMotion::searchFeedback().durationMilliseconds(), 50);
    EXPECT_EQ(ChromeMotion::searchFeedback().curve, emphasis.curve);
    // Both calls give the same address: the accessor hands out one shared object, not a fresh
    // copy.
    EXPECT_EQ(&ChromeMotion::emphasis(), &emphasis);
}

TEST(UikitMotion, unitCurvesAreTheStandardEaseOut)
{
    EXPECT_EQ(ChromeMotion::mediaLandingCurve(), ChromeMotion::dragReturnCurve());
    EXPECT_EQ(ChromeMotion::mediaLandingCurve(), ChromeMotion::easeOut());
    EXPECT_NEAR(ChromeMotion::dragReturnCurve().valueForProgress(0.5), 0.685, 0.002);
}

TEST(UikitMotion, springsFollowResponseAndDampingFraction)
{
    // With mass 1, stiffness is (2π / response) squared and damping is 2 · ratio · 2π / response.
    // For layout a response of 0.3 gives 20.94 squared = 438.65 and 2 · 20.94 = 41.89; the other
    // two rows match responses of 0.2 and 0.22.
    const struct {
        const char* name;
        const SpringAnimation& animation;
        double stiffness;
        double damping;
        double ratio;
        bool overshoots;
    } rows[] = {
        {"layout", ChromeMotion::layout(), 438.65, 41.89, 1.0, false},
        {"artworkHover", ChromeMotion::artworkHover(), 986.96, 62.83, 1.0, false},
        {"artworkPickup", ChromeMotion::artworkPickup(), 815.67, 50.27, 0.88, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Spring& spring = row.animation.spring;
        EXPECT_EQ(spring.mass, 1);
        EXPECT_NEAR(spring.stiffness, row.stiffness, 0.01);
        EXPECT_NEAR(spring.damping, row.damping, 0.01);
        EXPECT_NEAR(spring.dampingRatio(), row.ratio, 1e-9);
        EXPECT_EQ(row.animation.blendDuration, 0);
        if (row.overshoots) {
            // A ratio of 0.88 overshoots by exp(-π · 0.88 / sqrt(1 - 0.88²)), about 0.003, so the
            // peak near 1.003 lies between these bounds.
            EXPECT_GT(peakValue(spring), 1.0005);
            EXPECT_LT(peakValue(spring), 1.05);
        } else {
            // A critically damped spring started from rest never passes its target; the margin is
            // for rounding.
            EXPECT_LE(peakValue(spring), 1 + 1e-9);
        }
    }
    EXPECT_EQ(&ChromeMotion::artworkArrivalTracking(), &ChromeMotion::artworkHover());
}

TEST(UikitMotion, cameraIsCriticallyDampedAndQuickLookSettlesInAQuarterSecond)
{
    const InterpolatingSpringAnimation& camera = ChromeMotion::camera();
    // The natural frequency is sqrt(324) = 18, so critical damping is 2 · 18 = 36, and the
    // response is 2π / 18, about 0.349 seconds.
    EXPECT_EQ(camera.spring.stiffness, 324);
    EXPECT_EQ(camera.spring.damping, 36);
    EXPECT_FALSE(camera.spring.allowOverDamping);
    EXPECT_NEAR(camera.spring.naturalFrequency(), 18, 1e-12);
    EXPECT_NEAR(camera.spring.dampingRatio(), 1, 1e-12);
    EXPECT_NEAR(camera.spring.response(), 0.349, 0.001);
    EXPECT_EQ(camera.initialVelocity, 0);
    EXPECT_NEAR(camera.duration(), camera.spring.settlingDuration(), 1e-12);
    EXPECT_GT(camera.duration(), 0.4);
    EXPECT_LT(camera.duration(), 0.7);
    EXPECT_LE(peakValue(camera.spring), 1 + 1e-9);

    const InterpolatingSpringAnimation& quickLook = ChromeMotion::quickLook();
    EXPECT_EQ(quickLook.spring, camera.spring);
    // Speed divides the settling time, so four times that time as the speed gives 1/4 second
    // whatever the spring's numbers are.
    EXPECT_NEAR(quickLook.speed, 4 * camera.spring.settlingDuration(), 1e-12);
    EXPECT_NEAR(quickLook.duration(), 0.25, 1e-9);
    EXPECT_EQ(quickLook.durationMilliseconds(), 250);
}

TEST(UikitMotion, overDampingIsClampedOnlyWhereNotAllowed)
{
    // Critical damping for stiffness 324 is 36. A damping of 100 is therefore a ratio of about
    // 2.78, which the flag either keeps or cuts down to 1.
    const Spring clamped {1, 324, 100, false};
    const Spring free {1, 324, 100, true};
    EXPECT_NEAR(clamped.dampingRatio(), 1, 1e-12);
    EXPECT_NEAR(free.dampingRatio(), 100 / 36.0, 1e-12);
    // Over-damped motion is slower to arrive than critical motion.
    EXPECT_LT(free.value(0.2), clamped.value(0.2));
}

TEST(UikitMotion, springVelocityIsTheDerivativeOfItsDisplacement)
{
    // Critical, slightly under-damped, over-damped and strongly under-damped: the solution has a
    // different form in each regime, so each needs its own check.
    const Spring springs[] = {
        Spring::fromResponse(0.3, 1.0),
        Spring::fromResponse(0.22, 0.88),
        Spring {1, 324, 100, true},
        Spring::fromResponse(0.5, 0.3),
    };
    for (const Spring& spring : springs) {
        for (double v0 : {0.0, 4.0, -3.0}) {
            // The displacement is measured from the target, so -1 is the full way still to go and
            // a positive v0 heads towards it.
            EXPECT_NEAR(spring.displacement(0, -1, v0), -1, 1e-12);
            EXPECT_NEAR(spring.velocityAt(0, -1, v0), v0, 1e-9);
            for (double t : {0.01, 0.05, 0.1, 0.3}) {
                // A central difference over a millionth of a second stands in for the exact
                // derivative. The smallest t is 0.01, so t - h stays above zero.
                const double h = 1e-6;
                const double numeric =
                    (spring.displacement(t + h, -1, v0) - spring.displacement(t - h, -1, v0)) / (2 * h);
                EXPECT_NEAR(spring.velocityAt(t, -1, v0), numeric, 1e-4) << spring.stiffness << " " << v0 << " " << t;
            }
        }
    }
}

TEST(UikitMotion, springCurveDrivesAQtAnimationToItsEnd)
{
    testing::testApplication();
    const SpringAnimation& layout = ChromeMotion::layout();
    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(100.0);
    layout.apply(animation);
    EXPECT_EQ(animation.duration(), layout.durationMilliseconds());
    EXPECT_GT(animation.duration(), 0);

    // Integer milliseconds, turned into seconds below because the spring is evaluated in seconds.
    const int half = animation.duration() / 2;
    animation.setCurrentTime(half);
    const double expected = 100 * layout.spring.value(half / 1000.0);
    EXPECT_NEAR(animation.currentValue().toDouble(), expected, 0.5);
    animation.setCurrentTime(animation.duration());
    // The spring itself only nears 1 and never quite gets there, yet the animation has to finish
    // exactly on its end value.
    EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 100.0);
}

TEST(UikitMotion, artworkBounceRisesDipsAndSpringsBack)
{
    // The samples show a straight rise to 0.1 at 0.06 s and a fall to -0.04 at 0.14 s; halfway
    // down, at 0.10 s, it is at (0.1 - 0.04) / 2 = 0.03. The spring takes the remaining 0.18 s,
    // which makes 0.32 in all.
    const KeyframeTimeline bounce = ChromeMotion::artworkBounce();
    EXPECT_NEAR(bounce.duration(), 0.32, 1e-12);
    const struct {
        double time;
        double value;
    } rows[] = {
        {0, 0},
        {0.03, 0.05},
        {0.06, 0.1},
        {0.10, 0.03},
        {0.14, -0.04},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(bounce.value(row.time), row.value, 1e-9) << row.time;
    // The spring segment heads back from -0.04 towards 0 and has nearly arrived at the end.
    EXPECT_GT(bounce.value(0.2), -0.04);
    EXPECT_NEAR(bounce.value(0.32), 0, 0.002);
    // Times outside the timeline are held at its first or last value.
    EXPECT_EQ(bounce.value(-1), bounce.value(0));
    EXPECT_EQ(bounce.value(5), bounce.value(0.32));

    EXPECT_EQ(ChromeMotion::artworkBounce(), bounce);
    EXPECT_EQ(ChromeMotion::downloadCatch(), bounce);
    EXPECT_EQ(&ChromeMotion::downloadCatch(), &ChromeMotion::downloadCatch());
}

} // namespace
} // namespace plenix::uikit

namespace plenix::uikit {
namespace {

class UikitSpringAnimation : public ::testing::Test {
protected:
    void SetUp() override { testing::testApplication(); }

    // Moves the clock before reading, so the value belongs to that millisecond. Only fits
    // animations of plain numbers.
    static double at(ChromeSpringAnimation& animation, int milliseconds)
    {
        animation.setCurrentTime(milliseconds);
        return animation.value().toDouble();
    }
};

TEST_F(UikitSpringAnimation, retargetingKeepsPositionAndVelocity)
{
    ChromeSpringAnimation animation(ChromeMotion::layout());
    animation.setValue(0.0);
    animation.animateTo(100.0);
    ASSERT_EQ(animation.state(), QAbstractAnimation::Running);
    const double before = at(animation, 99);
    const double atRetarget = at(animation, 100);
    // The distance covered in one millisecond, times 1000, is the speed per second. Here the
    // spring is about 62 of the way to 100 and moves at roughly 540 a second.
    const double speed = (atRetarget - before) * 1000;
    ASSERT_GT(speed, 100);

    // The new target lies below the current position, so a spring restarted from rest would head
    // down at once. The clock is not reset by a new target, which is why the next sample is taken
    // at 101.
    animation.animateTo(10.0);
    EXPECT_NEAR(animation.value().toDouble(), atRetarget, 1e-9);
    // Still heading up for a moment: the new spring took over the velocity.
    const double after = at(animation, 101);
    EXPECT_NEAR((after - atRetarget) * 1000, speed, speed * 0.05);

    animation.setCurrentTime(5000);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    // Exact equality: on coming to rest the value is put on the target, not left a fraction short
    // of it.
    EXPECT_EQ(animation.value().toDouble(), 10.0);
}

TEST_F(UikitSpringAnimation, interpolatingRunsAddUp)
{
    const InterpolatingSpringAnimation& camera = ChromeMotion::camera();
    ChromeSpringAnimation animation(camera);
    animation.setValue(0.0);
    animation.animateTo(100.0);
    at(animation, 100);
    animation.animateTo(200.0);
    for (int ms : {100, 150, 300}) {
        const double t = ms / 1000.0;
        // Each animateTo() adds a run of its own, and the missing parts of the runs are summed. At
        // 100 ms the second run has covered nothing, so the sum is 200 + 100 · (value(0.1) - 1) -
        // 100 = 100 · value(0.1), the position just before the new target.
        const double expected = 200 + 100 * (camera.spring.value(t) - 1) + 100 * (camera.spring.value(t - 0.1) - 1);
        EXPECT_NEAR(at(animation, ms), expected, 1e-9) << ms;
    }
    animation.setCurrentTime(5000);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(animation.value().toDouble(), 200.0);
}

TEST_F(UikitSpringAnimation, quickLookComesToRestAfterAQuarterSecond)
{
    ChromeSpringAnimation animation(ChromeMotion::quickLook());
    animation.setValue(0.0);
    animation.animateTo(1.0);
    // Samples on both sides of 250 ms leave 20 ms of room for the moment at which rest is
    // detected.
    animation.setCurrentTime(230);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    animation.setCurrentTime(270);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(animation.value().toDouble(), 1.0);
}

TEST_F(UikitSpringAnimation, movesEveryComponentOfGeometryAndColour)
{
    // The rows cover floating-point and integer geometry, and a colour whose alpha changes as
    // well.
    const struct {
        const char* name;
        QVariant from;
        QVariant to;
    } rows[] = {
        {"point", QPointF(0, 0), QPointF(40, -20)},
        {"size", QSizeF(10, 10), QSizeF(30, 50)},
        {"rect", QRect(0, 0, 10, 10), QRect(20, 30, 40, 50)},
        {"colour", QColor(Qt::black), QColor::fromRgbF(1, 0.5, 0.25, 0.5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChromeSpringAnimation animation(ChromeMotion::artworkPickup());
        QVariant last;
        QObject::connect(&animation, &ChromeSpringAnimation::valueChanged, [&](const QVariant& v) { last = v; });
        animation.setValue(row.from);
        animation.animateTo(row.to);
        animation.setCurrentTime(60);
        // The value keeps its own type on the way, so a QRect does not turn into a QRectF.
        EXPECT_EQ(animation.value().metaType(), row.to.metaType());
        EXPECT_NE(animation.value(), row.from);
        EXPECT_NE(animation.value(), row.to);
        animation.setCurrentTime(5000);
        EXPECT_EQ(animation.value(), row.to);
        EXPECT_EQ(last, row.to);
    }
}

TEST_F(UikitSpringAnimation, valuesItCannotMoveJumpAndStopsPutTheTargetInPlace)
{
    ChromeSpringAnimation animation(ChromeMotion::layout());
    animation.setValue(QStringLiteral("a"));
    // Nothing lies between two strings, so the new value is taken at once and the animation does
    // not stay running.
    animation.animateTo(QStringLiteral("b"));
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(animation.value(), QVariant(QStringLiteral("b")));

    animation.setValue(0.0);
    animation.animateTo(QPointF(1, 1)); // another type: no path between them
    EXPECT_EQ(animation.value(), QVariant(QPointF(1, 1)));

    animation.setValue(0.0);
    animation.animateTo(8.0);
    at(animation, 40);
    // Stopping midway jumps to the target instead of freezing the value where it was.
    animation.stop();
    EXPECT_EQ(animation.value().toDouble(), 8.0);
}

TEST_F(UikitSpringAnimation, reportsLogicalCompletionOnceAfterItsDurationWhileStillSettling)
{
    // A critically damped spring of 0.28 s: arrived for its callers at 0.28 s, at rest later.
    InterpolatingSpringAnimation settle {Spring::fromResponse(0.28, 1), 0, 1, QEasingCurve()};
    ChromeSpringAnimation animation(settle);
    int reports = 0;
    bool finishedBeforeReport = false;
    QObject::connect(&animation, &ChromeSpringAnimation::logicallyComplete, [&] { ++reports; });
    // Stays false only if a report had already arrived when the animation finished.
    QObject::connect(&animation, &QAbstractAnimation::finished, [&] { finishedBeforeReport = reports == 0; });
    animation.setLogicalDuration(0.28);
    animation.setValue(0.0);
    animation.animateTo(1.0);
    animation.setCurrentTime(279);
    EXPECT_EQ(reports, 0);
    animation.setCurrentTime(280);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    // Later ticks, up to and past the point of rest, must not repeat the report.
    animation.setCurrentTime(300);
    animation.setCurrentTime(5000);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(finishedBeforeReport);
}

TEST_F(UikitSpringAnimation, aMoveEndedEarlyReportsAsItStopsAndAReplacedOneNever)
{
    // The logical duration set below is 10 seconds, so a move at rest by 5000 ms ends before it
    // and reports as it stops. A stop() from outside reports too. Setting a value or a new target
    // drops the old move without a report, and the new move has not ended yet when the count is
    // read.
    const struct {
        const char* name;
        std::function<void(ChromeSpringAnimation&)> end;
        int reports;
    } rows[] = {
        {"at rest before the duration", [](ChromeSpringAnimation& a) { a.setCurrentTime(5000); }, 1},
        {"stopped from outside", [](ChromeSpringAnimation& a) { a.stop(); }, 1},
        {"put in place", [](ChromeSpringAnimation& a) { a.setValue(3.0); }, 0},
        {"replaced by a move still running", [](ChromeSpringAnimation& a) { a.animateTo(2.0); }, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChromeSpringAnimation animation(ChromeMotion::layout());
        int reports = 0;
        QObject::connect(&animation, &ChromeSpringAnimation::logicallyComplete, [&] { ++reports; });
        // Longer than the move takes to come to rest.
        animation.setLogicalDuration(10);
        animation.setValue(0.0);
        animation.animateTo(1.0);
        animation.setCurrentTime(50);
        row.end(animation);
        EXPECT_EQ(reports, row.reports);
    }

    // Without a logical duration nothing is reported.
    ChromeSpringAnimation quiet(ChromeMotion::layout());
    int reports = 0;
    QObject::connect(&quiet, &ChromeSpringAnimation::logicallyComplete, [&] { ++reports; });
    quiet.setValue(0.0);
    quiet.animateTo(1.0);
    quiet.setCurrentTime(5000);
    EXPECT_EQ(reports, 0);
}

TEST(UikitMotion, springsGivenByDurationAndBounce)
{
    // The release flight's spring, given by response and damping fraction.
    const Spring release = Spring::fromResponse(0.3, 0.88);
    // The frequency is 2π / 0.3 = 20.944; squared it gives the stiffness, and 2 · 0.88 · 20.944
    // gives the damping.
    EXPECT_NEAR(release.stiffness, 438.6490844928604, 1e-9);
    EXPECT_NEAR(release.damping, 36.86135380212024, 1e-9);
    EXPECT_EQ(release.mass, 1);

    // The duration serves as the response. A bounce from 0 up gives a ratio of 1 - bounce, so 0.2
    // becomes 0.8; the negative row fits 1 / (1 + bounce), so -0.5 becomes 1 / 0.5 = 2, which is
    // over-damped.
    const struct {
        double duration;
        double bounce;
        double ratio;
    } rows[] = {
        {0.18, 0.2, 0.8}, // the artwork bounce's spring keyframe
        {0.3, 0, 1},
        {0.5, 0.5, 0.5},
        {0.3, -0.5, 2},
    };
    for (const auto& row : rows) {
        const Spring spring = Spring::fromDuration(row.duration, row.bounce);
        EXPECT_NEAR(spring.response(), row.duration, 1e-12) << row.duration << " " << row.bounce;
        EXPECT_NEAR(spring.dampingRatio(), row.ratio, 1e-12) << row.duration << " " << row.bounce;
    }
    EXPECT_EQ(Spring::fromDuration(0.18, 0.2), Spring::fromResponse(0.18, 0.8));
}

TEST(UikitMotion, progressRunsLinearlyAndCompletesOnceAtItsEnd)
{
    testing::testApplication();
    ChromeProgressAnimation progress;
    std::vector<std::uint64_t> completions;
    // The signal carries the number of the run that ended, so a listener can tell its own run from
    // a later one.
    QObject::connect(&progress, &ChromeProgressAnimation::completed,
        [&](std::uint64_t run) { completions.push_back(run); });

    progress.run(0.4);
    EXPECT_EQ(progress.duration(), 400);
    const struct {
        int ms;
        double value;
    } samples[] = {{0, 0}, {100, 0.25}, {200, 0.5}, {300, 0.75}, {399, 0.9975}};
    for (const auto& sample : samples) {
        progress.setCurrentTime(sample.ms);
        EXPECT_NEAR(progress.value(), sample.value, 1e-9) << sample.ms;
    }
    EXPECT_TRUE(completions.empty());
    progress.setCurrentTime(400);
    EXPECT_EQ(progress.value(), 1);
    EXPECT_EQ(completions, (std::vector<std::uint64_t> {1}));
    // Running out again or being stopped afterwards reports nothing more.
    progress.setCurrentTime(400);
    progress.stop();
    EXPECT_EQ(completions.size(), 1u);

    // A superseded run never completes; the newer one does, once.
    progress.run(0.4);
    progress.setCurrentTime(200);
    // A new run starts over from 0 and takes the next number. The run it replaces was number 2,
    // which is why the list goes from 1 to 3.
    progress.run(0.2);
    EXPECT_EQ(progress.value(), 0);
    progress.setCurrentTime(200);
    EXPECT_EQ(completions, (std::vector<std::uint64_t> {1, 3}));

    // Stopped from outside midway: no completion.
    progress.run(1);
    progress.setCurrentTime(500);
    progress.stop();
    EXPECT_EQ(completions.size(), 2u);

    // A run of no length is over at once.
    progress.run(0);
    // Completion comes from within run() itself, with no clock tick. The run stopped midway had
    // used up number 4, so this one is 5.
    EXPECT_EQ(progress.value(), 1);
    EXPECT_EQ(completions.back(), 5u);
}

} // namespace
} // namespace plenix::uikit
