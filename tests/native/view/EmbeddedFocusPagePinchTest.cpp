// The focused page's pinch over a recording page: the magnifications it asks, the settle
// replies the test gives, the completion that returns to the plenix.

#include "native/view/EmbeddedFocusPagePinch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace plenix::view {
namespace {

// Plays the page being pinched and holds what the tests check. Each factor asked of it is recorded
// and its reply kept, so a test decides when a magnification settles and at which scale. The tests
// step the pinch with update(), look at the recorded factors, call settle() and look at what the
// pinch did with the answer. The callbacks from pinchable() capture this object, so it has to stay
// in place and outlive the pinch that uses them.
struct RecordingPage {
    double beginScale = 1;
    bool exists = true;
    double scale = 1;
    std::vector<double> factors;
    std::deque<std::function<void(double)>> replies;
    int ends = 0;

    PinchablePage pinchable()
    {
        return {[this] { return exists; }, [this](QPointF) { return beginScale; },
            [this](double factor, QPointF, std::function<void(double)> settled) {
            factors.push_back(factor);
            replies.push_back(std::move(settled));
                },
            [this](QPointF) { ++ends; }};
    }
    // Answers the oldest magnification with the scale it reached.
    void settle(std::optional<double> reached = std::nullopt)
    {
        ASSERT_FALSE(replies.empty());
        // Without a given scale the page refuses to shrink below 1: a factor of 0.5 at scale 1.5
        // settles at 1, not at 0.75. The newest factor is paired with the oldest reply, which
        // belong together as long as one magnification is outstanding.
        scale = reached.value_or(std::max(scale * factors.back(), 1.0));
        // Taken off the queue before it is called, because the reply may ask for the next
        // magnification and push another reply from inside the call.
        auto reply = std::move(replies.front());
        replies.pop_front();
        reply(scale);
    }
};

class EmbeddedFocusPagePinchTest : public ::testing::Test {
protected:
    EmbeddedFocusPagePinch make()
    {
        // Runs a step handed to it inline, so a test sees the completion as soon as update()
        // returns, without an event loop.
        return EmbeddedFocusPagePinch(page.pinchable(), [](std::function<void()> step) { step(); });
    }
    RecordingPage page;
    int completions = 0;
    std::function<void()> complete = [this] { ++completions; };
};

TEST_F(EmbeddedFocusPagePinchTest, StepsAddUpInLogUnitsAndAreAppliedAsOneFactor)
{
    auto pinch = make();
    pinch.update(0.5, false);
    EXPECT_TRUE(page.factors.empty()) << "no pinch began";
    pinch.beginEmbedded(7, {10, 10}, complete);
    ASSERT_TRUE(pinch.active());

    // Out 0.1 then in 0.15 while the first step waits: the second is applied alone afterwards.
    pinch.update(std::exp(0.3) - 1, false);
    // A step is a change relative to 1, so e^0.3 − 1 asks for the factor e^0.3. Adding logarithms
    // gives the same result as multiplying the factors.
    ASSERT_EQ(page.factors.size(), 1u);
    EXPECT_NEAR(page.factors[0], std::exp(0.3), 1e-9);
    pinch.update(std::exp(-0.1) - 1, false);
    pinch.update(std::exp(0.15) - 1, false);
    EXPECT_EQ(page.factors.size(), 1u) << "one magnification at a time";
    page.settle();
    ASSERT_EQ(page.factors.size(), 2u);
    EXPECT_NEAR(page.factors[1], std::exp(0.05), 1e-9);

    // Infinite and not-a-number steps change nothing; a pinch far out clamps at −4.
    page.settle();
    pinch.update(std::numeric_limits<double>::infinity(), false);
    pinch.update(std::nan(""), false);
    EXPECT_EQ(page.factors.size(), 2u);
    // A change of −1 means a factor of 0, which has no finite logarithm, hence the clamp. The page
    // stands at e^0.35 from the two settled steps (0.3 + 0.05), so 0.35 of the 4 shrinks it to 1
    // and the other 3.65 is undershoot.
    pinch.update(-1, false);
    pinch.update(-5, false);
    ASSERT_EQ(page.factors.size(), 3u);
    EXPECT_NEAR(page.factors[2] * pinch.scale(), 1.0, 1e-9) << "never below the unzoomed scale";
    EXPECT_NEAR(pinch.undershoot(), 4 - 0.35, 1e-9) << "the step's sum clamps at −4";
}

TEST_F(EmbeddedFocusPagePinchTest, AnUndershootOfTwoTenthsAtTheUnzoomedScaleCompletesOnceAfterTheCancel)
{
    auto pinch = make();
    page.beginScale = 1.0005; // within a rounding of unzoomed
    pinch.beginEmbedded(7, {10, 10}, [this, &pinch] {
        EXPECT_FALSE(pinch.active()) << "the pinch is cancelled first";
        ++completions;
    });
    pinch.update(std::exp(-0.1) - 1, false);
    EXPECT_TRUE(page.factors.empty()) << "nothing to shrink below 1";
    EXPECT_NEAR(pinch.undershoot(), 0.1, 1e-9);
    EXPECT_EQ(completions, 0);
    // 0.1 + 0.11 = 0.21 passes the threshold of 0.2, where 0.1 alone did not.
    pinch.update(std::exp(-0.11) - 1, false);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(page.ends, 1);
    pinch.update(std::exp(-0.5) - 1, true);
    EXPECT_EQ(completions, 1) << "once";

    // Pinching back in pays the undershoot back before the page grows.
    pinch.beginEmbedded(7, {10, 10}, complete);
    pinch.update(std::exp(-0.1) - 1, false);
    pinch.update(std::exp(0.15) - 1, false);
    ASSERT_EQ(page.factors.size(), 1u);
    EXPECT_NEAR(page.factors[0], std::exp(0.05), 1e-9);
}

TEST_F(EmbeddedFocusPagePinchTest, RefusalsAndStaleRepliesStartOrChangeNothing)
{
    auto pinch = make();
    page.beginScale = 0;
    pinch.beginEmbedded(7, {10, 10}, complete);
    EXPECT_FALSE(pinch.active()) << "a page answering 0 starts nothing";
    pinch.update(0.5, false);
    EXPECT_TRUE(page.factors.empty());

    // A reply that arrives after a cancel only resumes the pinch begun meanwhile.
    page.beginScale = 1;
    pinch.beginEmbedded(7, {10, 10}, complete);
    pinch.update(1, false);
    ASSERT_EQ(page.factors.size(), 1u);
    pinch.cancel();
    pinch.beginEmbedded(7, {10, 10}, complete);
    pinch.update(1, false);
    EXPECT_EQ(page.factors.size(), 1u) << "the first reply is still awaited";
    // This answers the cancelled pinch's request. The new pinch keeps its own starting scale of 1,
    // but its waiting step can now be sent.
    page.settle(3);
    EXPECT_DOUBLE_EQ(pinch.scale(), 1) << "the stale scale is not taken";
    ASSERT_EQ(page.factors.size(), 2u) << "but the pinch resumes";
    // This reply belongs to the current pinch, so its 0 counts, unlike the 3 before it.
    page.settle(0);
    EXPECT_FALSE(pinch.active()) << "a page reaching no scale ends the pinch";

    // A page that went away ends the pinch at its next step.
    pinch.beginEmbedded(7, {10, 10}, complete);
    page.exists = false;
    pinch.update(1, false);
    EXPECT_FALSE(pinch.active());
    EXPECT_EQ(page.factors.size(), 2u);
}

TEST_F(EmbeddedFocusPagePinchTest, APinchDestroyedMidGestureEndsThePagesPinchAndALateReplyMagnifiesNothing)
{
    {
        auto pinch = make();
        pinch.beginEmbedded(7, {10, 10}, complete);
        pinch.update(1, false);
        pinch.update(0.5, false);
        ASSERT_EQ(page.factors.size(), 1u) << "the second step waits for the first reply";
    }
    EXPECT_EQ(page.ends, 1);
    // The reply outlives the pinch that asked for it, so calling it must not reach into the
    // destroyed object, send the waiting 0.5 step or end the page's pinch a second time.
    page.settle();
    EXPECT_EQ(page.factors.size(), 1u);
    EXPECT_EQ(page.ends, 1);
    EXPECT_EQ(completions, 0);
}

TEST_F(EmbeddedFocusPagePinchTest, TheGesturesEndAtTheSameScaleEndsThePinch)
{
    auto pinch = make();
    pinch.beginEmbedded(7, {10, 10}, complete);
    // The gesture's last step still needs its magnification answered, so the pinch ends only when
    // the reply comes. A factor of 1.5 leaves no undershoot, hence no completion.
    pinch.update(0.5, true);
    page.settle();
    EXPECT_FALSE(pinch.active());
    EXPECT_EQ(page.ends, 1);
    EXPECT_EQ(completions, 0);
}

} // namespace
} // namespace plenix::view
