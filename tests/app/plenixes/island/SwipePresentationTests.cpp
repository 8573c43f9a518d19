// The swipe presentation between plenixes: the rubber band, the release rules, the settle
// springs with their logical completion and removal, and the selection's answers.

#include "IslandTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace plenix::island {
namespace {

using testing::ManualAnimator;

// Drives the swipe presentation by hand, with a recording selector in place of the library and an
// animator whose runs finish only when a test says so. A gesture goes through begin, move and end,
// or a click stands for all three; the presentation then starts a settle and asks for the new
// index. The answer and the animator's reports arrive separately, so the tests can deliver them in
// different orders, late, or after a reset. The first tests check the arithmetic underneath: band,
// release and spring.
struct Selector {
    std::vector<std::int64_t> asked;
    std::vector<std::function<void(bool)>> completions;
    // The function returned holds a pointer to this selector, which must therefore outlive its
    // use. Completions are kept in the order of the asking, so completions[n] answers asked[n].
    PlenixSwipePresentation::Select select()
    {
        return [this](std::int64_t index, std::function<void(bool)> completion) {
            asked.push_back(index);
            completions.push_back(std::move(completion));
        };
    }
};

class SwipePresentationTest : public ::testing::Test {
protected:
    ManualAnimator animator;
    double clock = 100;
    // Declared after the animator and the clock, which it refers to, so that it is destroyed
    // before them.
    PlenixSwipePresentation swipe {animator, [this] { return clock; }};
    Selector selector;
};

TEST(PlenixSwipe, TheRubberBandStartsAtSlopeAThirdAndStaysBelowATenth)
{
    // The expected values fit 0.035x / (0.1 + 0.35x): at 1 that is 0.035 / 0.45 = 7/90, near 0 the
    // slope is 0.35, and for large x it approaches 0.1 from below.
    EXPECT_DOUBLE_EQ(PlenixSwipe::band(1), 7.0 / 90.0);
    EXPECT_NEAR(PlenixSwipe::band(1e-6) / 1e-6, 0.35, 1e-5);
    EXPECT_LT(PlenixSwipe::band(1e6), 0.1);

    const struct {
        const char* name;
        double tracking;
        double shown;
    } rows[] = {
        {"inside", 1.4, 1.4},
        {"below the first", -1, -7.0 / 90.0},
        {"beyond the last", 3, 2 + 7.0 / 90.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PlenixSwipe swipe {row.tracking < 0 ? 0 : 2, 3, row.tracking};
        EXPECT_DOUBLE_EQ(swipe.position(), row.shown);
        // A gesture begun where this one shows continues from the same tracking position.
        EXPECT_NEAR(PlenixSwipe::starting(swipe.origin, 3, swipe.position()).trackingPosition, row.tracking, 1e-9);
    }
    // A shown position that is not a number falls back to the origin.
    EXPECT_EQ(PlenixSwipe::starting(1, 3, NAN).trackingPosition, 1);
}

TEST(PlenixSwipe, AReleaseGoesOnOnlyBeyondThreeTenthsTowardsAnExistingNeighbour)
{
    // The limit itself does not count as beyond. In doubles 2 - 1.7 comes out slightly above 0.3,
    // so the exact case backwards also guards against comparing that difference with 0.3 directly.
    const struct {
        const char* name;
        std::int64_t origin;
        std::int64_t count;
        double tracking;
        bool cancelled;
        std::int64_t destination;
    } rows[] = {
        {"exactly three tenths on", 0, 3, 0.3, false, 0},
        {"just beyond", 0, 3, 0.3000001, false, 1},
        {"exactly three tenths back", 2, 3, 1.7, false, 2},
        {"just beyond back", 2, 3, 1.6999999, false, 1},
        {"well on", 0, 3, 0.9, false, 1},
        {"cancelled far on", 0, 3, 0.9, true, 0},
        {"past the last", 2, 3, 3, false, 2},
        {"before the first", 0, 3, -1, false, 0},
        {"one plenix", 0, 1, 1, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((PlenixSwipe {row.origin, row.count, row.tracking}).destination(row.cancelled), row.destination);
    }
}

TEST(PlenixSwipeSpring, SettlesCriticallyDampedFromItsVelocity)
{
    // The arguments are the distance to go, the starting velocity and the time. With omega about
    // 22.4, a distance of 1 is some 0.66 covered after 0.1 seconds, and after 5 seconds the
    // remainder is negligible.
    const PlenixSwipeSpring spring = PlenixSwipePresentation::spring;
    const double omega = 2 * std::numbers::pi / 0.28;
    EXPECT_DOUBLE_EQ(spring.displacement(1, 0, 0), 0);
    EXPECT_NEAR(spring.displacement(1, 0, 0.1), 1 - (1 + omega * 0.1) * std::exp(-omega * 0.1), 1e-12);
    EXPECT_NEAR(spring.displacement(0, 2, 0.1), 2 * 0.1 * std::exp(-omega * 0.1), 1e-12);
    EXPECT_NEAR(spring.displacement(1, 0, 5), 1, 1e-9);
}

TEST_F(SwipePresentationTest, ASwipePastThreeTenthsSettlesOnTheNeighbourAndLandsWhenTheLibraryAnswers)
{
    swipe.begin(1, 3, 100);
    EXPECT_TRUE(swipe.active.peek());
    EXPECT_TRUE(swipe.showsPreview.peek());
    EXPECT_TRUE(swipe.awaitingLanding.peek());
    EXPECT_EQ(swipe.anchor.peek(), 1);
    // Moving 50 points left in a width of 100 goes half a plenix on, from 1 to 1.5: negative
    // points raise the position.
    swipe.move(-50, 100, 100.05);
    EXPECT_DOUBLE_EQ(swipe.position.peek().value(), 1.5);
    swipe.end(false, false, 100.06, selector.select());

    ASSERT_EQ(selector.asked, (std::vector<std::int64_t> {2}));
    // The expected index changes with the asking, before the library has answered.
    EXPECT_EQ(swipe.expected(), 2);
    ASSERT_EQ(animator.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(animator.runs[0].settle.from, 1.5);
    EXPECT_DOUBLE_EQ(animator.runs[0].settle.to, 2);
    EXPECT_EQ(animator.runs[0].settle.spring, PlenixSwipePresentation::spring);
    // The release velocity of the last step, 10 plenixes a second, limited to 8 × 0.5.
    EXPECT_DOUBLE_EQ(animator.runs[0].settle.velocity, 4);

    // Landing needs both the answer and the logical completion; the move ends at removal.
    animator.runs[0].logicallyComplete();
    EXPECT_TRUE(swipe.awaitingLanding.peek());
    selector.completions[0](true);
    EXPECT_FALSE(swipe.awaitingLanding.peek());
    EXPECT_TRUE(swipe.active.peek());
    animator.runs[0].removed();
    EXPECT_FALSE(swipe.active.peek());
    EXPECT_EQ(swipe.position.peek(), std::nullopt);
    EXPECT_EQ(swipe.anchor.peek(), std::nullopt);
}

TEST_F(SwipePresentationTest, AReleaseLongAfterTheLastStepCarriesNoVelocity)
{
    // The step covers 0.4 plenixes in 0.05 seconds, 8 a second. It counts only for a release less
    // than 0.08 seconds after the step at 1; the column holds the velocity before the limit by
    // distance.
    const struct {
        const char* name;
        double release;
        double velocity;
    } rows[] = {
        {"within the window", 1.079, 0.4 / 0.05},
        {"at the window's end", 1.08, 0},
        {"later", 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ManualAnimator animator;
        PlenixSwipePresentation swipe(animator, [] { return 0.0; });
        swipe.begin(0, 3, 0.95);
        swipe.move(-40, 100, 1);
        swipe.end(false, false, row.release, selector.select());
        ASSERT_EQ(animator.runs.size(), 1u);
        // 0.6 to go: the limit is 4.8, above the measured 8 only when it applies.
        EXPECT_NEAR(animator.runs[0].settle.velocity, std::min(row.velocity, 4.8), 1e-9);
    }
}

TEST_F(SwipePresentationTest, VelocityIsLimitedToEightTimesTheDistanceAndNeverPointsOutOfTheBand)
{
    swipe.begin(1, 3, 100);
    swipe.move(-20, 100, 100.001); // 200 plenixes a second
    swipe.end(false, false, 100.002, selector.select());
    ASSERT_EQ(animator.runs.size(), 1u);
    // At 1.2 the release falls short of three tenths and goes back to 1, 0.2 away. The limit cuts
    // the size only: the velocity stays positive, away from the destination.
    EXPECT_DOUBLE_EQ(animator.runs[0].settle.velocity, 8 * 0.2);

    // On the first plenix, dragged below it: the velocity outwards is dropped.
    swipe.reset();
    swipe.begin(0, 3, 100);
    // Half a plenix below the first, which the band shows as about -0.064.
    swipe.move(50, 100, 100.01);
    EXPECT_LT(swipe.position.peek().value(), 0);
    swipe.end(false, false, 100.02, selector.select());
    ASSERT_EQ(animator.runs.size(), 2u);
    EXPECT_EQ(animator.runs[1].settle.velocity, 0);
    EXPECT_EQ(animator.runs[1].settle.to, 0);
}

TEST_F(SwipePresentationTest, WithOnePlenixTheSwipeStaysInTheBandAndNeverAsksTheLibrary)
{
    for (const double points : {-500.0, 500.0}) {
        swipe.begin(0, 1, 100);
        swipe.move(points, 100, 100.01);
        // 500 points are five widths, for which the band alone would give about 0.095. The bound
        // of 7/90 is the band at 1, so tracking has to stop one plenix past the end.
        EXPECT_LE(std::abs(swipe.position.peek().value()), 7.0 / 90.0 + 1e-12);
        swipe.end(false, false, 100.02, selector.select());
        // Ends the move, so that the second direction starts from rest.
        animator.finishLatest();
    }
    EXPECT_TRUE(selector.asked.empty());
    EXPECT_FALSE(swipe.active.peek());
}

TEST_F(SwipePresentationTest, BeginWhileASelectionIsPendingIsIgnored)
{
    swipe.begin(0, 3, 100);
    swipe.move(-60, 100, 100.01);
    swipe.end(false, false, 100.02, selector.select());
    ASSERT_EQ(selector.asked.size(), 1u);
    const auto position = swipe.position.peek();
    // Neither this begin nor the move after it may touch the anchor or the position, since the
    // answer still to come belongs to the first gesture.
    swipe.begin(1, 3, 100.05);
    swipe.move(-60, 100, 100.06);
    EXPECT_EQ(swipe.anchor.peek(), 0);
    EXPECT_EQ(swipe.position.peek(), position);
    EXPECT_EQ(swipe.expected(), 1);
}

TEST_F(SwipePresentationTest, ARefusedSelectionSpringsBackWithTheSpringOfItsMove)
{
    const struct {
        const char* name;
        bool click;
        PlenixSwipeSpring spring;
    } rows[] = {
        {"swipe", false, PlenixSwipePresentation::spring},
        {"click", true, PlenixSwipePresentation::clickSpring},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ManualAnimator animator;
        double clock = 200;
        PlenixSwipePresentation swipe(animator, [&] { return clock; });
        Selector selector;
        if (row.click) {
            swipe.click(0, 2, false, 100, selector.select());
        } else {
            swipe.begin(0, 3, 100);
            swipe.move(-80, 100, 100.01);
            swipe.end(false, false, 100.02, selector.select());
        }
        ASSERT_EQ(animator.runs.size(), 1u);
        EXPECT_EQ(animator.runs[0].settle.spring, row.spring);
        // The refusal puts the expected index back to 0 and starts a second run towards it. That
        // run starts at rest, whatever velocity the first one had.
        selector.completions.at(0)(false);
        EXPECT_EQ(swipe.expected(), 0);
        ASSERT_EQ(animator.runs.size(), 2u);
        EXPECT_EQ(animator.runs[1].settle.to, 0);
        EXPECT_EQ(animator.runs[1].settle.velocity, 0);
        EXPECT_EQ(animator.runs[1].settle.spring, row.spring);
        // The first motion's late reports are stale; the spring-back's end finishes the move.
        animator.runs[0].removed();
        EXPECT_TRUE(swipe.active.peek());
        animator.finishLatest();
        EXPECT_FALSE(swipe.active.peek());
        EXPECT_FALSE(swipe.awaitingLanding.peek());
    }
}

TEST_F(SwipePresentationTest, AClickSettlesWithoutPreviewAndWithReducedMotionJumps)
{
    swipe.click(0, 2, false, 100, selector.select());
    EXPECT_TRUE(swipe.active.peek());
    EXPECT_FALSE(swipe.showsPreview.peek());
    EXPECT_EQ(swipe.anchor.peek(), std::nullopt);
    EXPECT_EQ(selector.asked, (std::vector<std::int64_t> {2}));
    ASSERT_EQ(animator.runs.size(), 1u);
    EXPECT_EQ(animator.runs[0].settle.from, 0);

    ManualAnimator still;
    PlenixSwipePresentation reduced(still, [] { return 0.0; });
    Selector answers;
    reduced.click(0, 2, true, 100, answers.select());
    EXPECT_TRUE(still.runs.empty());
    // The jump still waits for the library: the position stays at 2 and the move active until the
    // answer, which ends both as no animation is there to do it.
    EXPECT_EQ(reduced.position.peek(), 2);
    answers.completions.at(0)(true);
    EXPECT_FALSE(reduced.active.peek());
    EXPECT_EQ(reduced.position.peek(), std::nullopt);
}

TEST_F(SwipePresentationTest, ResetClearsEverythingAndMakesEveryCompletionANoOp)
{
    swipe.click(0, 2, false, 100, selector.select());
    swipe.reset();
    EXPECT_FALSE(swipe.active.peek());
    EXPECT_FALSE(swipe.awaitingLanding.peek());
    EXPECT_EQ(swipe.position.peek(), std::nullopt);
    EXPECT_EQ(swipe.expected(), std::nullopt);

    // Without the reset this refusal would start a spring-back, a second run.
    selector.completions.at(0)(false);
    animator.finishLatest();
    EXPECT_EQ(animator.runs.size(), 1u);
    EXPECT_FALSE(swipe.active.peek());
    EXPECT_EQ(swipe.expected(), std::nullopt);
    // Nothing is pending any more: a new gesture starts.
    swipe.begin(1, 3, 101);
    EXPECT_EQ(swipe.anchor.peek(), 1);
}

TEST_F(SwipePresentationTest, ABeginDuringASettleContinuesFromTheShownPosition)
{
    swipe.begin(1, 3, 100);
    swipe.move(-20, 100, 100.01);
    // The step is 0.49 seconds old, so it gives no velocity. The release stays on 1, which leaves
    // no selection pending to block the next begin.
    swipe.end(false, false, 100.5, selector.select()); // back to 1, no velocity
    ASSERT_EQ(animator.runs.size(), 1u);
    // 0.05 seconds into the settle about 0.69 of the 0.2 is left, so the position shown is near
    // 1.138.
    const double shown = swipe.shownPosition(100.55).value();
    EXPECT_GT(shown, 1);
    EXPECT_LT(shown, 1.2);
    swipe.begin(1, 3, 100.55);
    EXPECT_NEAR(swipe.position.peek().value(), shown, 1e-12);
}

TEST_F(SwipePresentationTest, AGoneOrMovedOnPresentationIgnoresCompletions)
{
    auto gone = std::make_unique<PlenixSwipePresentation>(animator, [] { return 0.0; });
    gone->click(0, 1, false, 100, selector.select());
    // Destroyed with its answer and its run outstanding; both callbacks below must find it gone
    // instead of reaching into freed memory.
    gone.reset();
    selector.completions.at(0)(true);
    animator.finishLatest();

    swipe.click(0, 1, false, 100, selector.select());
    // Unlike begin, a click is taken while another selection is pending and replaces it. The older
    // refusal must then not pull the expected index back from 2.
    swipe.click(1, 2, false, 100.01, selector.select());
    selector.completions.at(1)(false); // the first click's answer
    EXPECT_EQ(swipe.expected(), 2);
    EXPECT_TRUE(swipe.active.peek());
}

} // namespace
} // namespace plenix::island
