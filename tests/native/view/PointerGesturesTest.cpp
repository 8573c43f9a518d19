// The pointer gestures' bookkeeping alone: which releases are swallowed, which buttons' events
// the monitor keeps for the plenix, and what a cancel ends.
#include "native/view/PointerGestures.h"

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

// An ignored release is kept per button and cleared by being taken. With both buttons ignored,
// asking for left, right and left again gives true, true, false: the answer for right does not use
// up left's entry, and left's own entry is gone after its first answer.
TEST(PointerGesturesAlone, AnIgnoredOrConsumedReleaseIsSwallowedOnceAndOnlyForItsButton)
{
    using Step = void (*)(PointerGestures&);
    struct Row {
        const char* name;
        // A plain function pointer, so the rows' lambdas must capture nothing; whatever they set
        // up goes through the object passed in.
        Step before;
        // Swallowed: the left release, the right one, the left one again.
        bool left;
        bool right;
        bool leftAgain;
    };
    const Row rows[] =
        {
            {"nothing ignored", [](PointerGestures&) {}, false, false, false},
            {"the left press stopped a travel", [](PointerGestures& g) { g.ignoreRelease(PointerButton::left); }, true,
                false, false},
            {"a new left press forgets it",
                [](PointerGestures& g) {
        g.ignoreRelease(PointerButton::left);
        g.forgetIgnored(PointerButton::left);
             },
                false, false, false},
            {"both buttons",
                [](PointerGestures& g) {
        g.ignoreRelease(PointerButton::left);
        g.ignoreRelease(PointerButton::right);
             },
                true, true, false},
              {"a cancel keeps what buttons owe",
                  [](PointerGestures& g) {
        g.ignoreRelease(PointerButton::right);
        g.cancel();
               },
                  false, true, false},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PointerGestures gestures;
        row.before(gestures);
        // The order of these three calls matters. The right button is asked between the two left
        // ones, so a taken release that wrongly cleared both buttons would fail the row that
        // ignores both.
        EXPECT_EQ(gestures.takeIgnoredRelease(PointerButton::left), row.left);
        EXPECT_EQ(gestures.takeIgnoredRelease(PointerButton::right), row.right);
        EXPECT_EQ(gestures.takeIgnoredRelease(PointerButton::left), row.leftAgain);
    }

    // A consumed release names no button, and taking it clears it as well. Unlike an ignored
    // release it does not outlive a cancel: after consumeRelease() and cancel() the take answers
    // false, while the cancel row above still gets true for the right button.
    PointerGestures gestures;
    EXPECT_FALSE(gestures.takeConsumedRelease());
    gestures.consumeRelease();
    EXPECT_TRUE(gestures.takeConsumedRelease());
    EXPECT_FALSE(gestures.takeConsumedRelease());
    gestures.consumeRelease();
    gestures.cancel();
    EXPECT_FALSE(gestures.takeConsumedRelease());
}

TEST(PointerGesturesAlone, AMediaPointerKeepsTheLeftButtonsEventsUntilItsRelease)
{
    PointerGestures gestures;
    EXPECT_FALSE(gestures.anyMonitored());
    // The right button is monitored first so that the checks below can tell the media pointer's
    // own button from one kept for another reason. Releasing the media pointer must drop left and
    // leave right in place.
    gestures.monitor(PointerButton::right);
    gestures.beginMediaPointer(7);
    EXPECT_TRUE(gestures.mediaPointer());
    EXPECT_EQ(gestures.mediaPointerPlenix(), 7u);
    EXPECT_TRUE(gestures.monitored(PointerButton::left));
    EXPECT_TRUE(gestures.monitored(PointerButton::right));
    EXPECT_FALSE(gestures.monitored(PointerButton::middle));
    gestures.releaseMediaPointer();
    EXPECT_FALSE(gestures.mediaPointer());
    EXPECT_FALSE(gestures.monitored(PointerButton::left));
    EXPECT_TRUE(gestures.anyMonitored());
    gestures.forgetMonitored(PointerButton::right);
    EXPECT_FALSE(gestures.anyMonitored());
    // Another left press ends the media pointer but not what the monitor keeps.
    gestures.beginMediaPointer(8);
    gestures.endMediaPointer();
    EXPECT_FALSE(gestures.mediaPointer());
    EXPECT_TRUE(gestures.monitored(PointerButton::left));
}

TEST(PointerGesturesAlone, ACancelEndsTheGesturesAndTheHeldBodyPressButNotTheTools)
{
    PointerGestures gestures;
    EXPECT_FALSE(gestures.any());
    gestures.setPlenixPointer(true);
    EXPECT_TRUE(gestures.any());
    gestures.setChromeGesture(true);
    FrameBodyPress press;
    press.frame = 12;
    press.plenix = 3;
    gestures.holdBodyPress(press);
    EXPECT_TRUE(gestures.setHandTool(true));
    // The setter returns whether the value changed, so setting the tool on a second time answers
    // false.
    EXPECT_FALSE(gestures.setHandTool(true));
    gestures.trackHeader({40, 50});
    gestures.setDoubleClicked(true);
    gestures.cancel();
    EXPECT_FALSE(gestures.plenixPointer());
    EXPECT_FALSE(gestures.chromeGesture());
    EXPECT_FALSE(gestures.bodyPress().has_value());
    EXPECT_TRUE(gestures.handTool());
    // The point is optional, and an empty optional does not equal any point, so this covers both
    // that the header is still tracked after the cancel and where.
    EXPECT_EQ(gestures.headerPoint(), QPointF(40, 50));
    EXPECT_TRUE(gestures.doubleClicked());
    gestures.stopTrackingHeader();
    EXPECT_FALSE(gestures.headerPoint().has_value());

    gestures.holdBodyPress(press);
    // Taking the press hands it over and empties the slot, so one held press cannot be acted on
    // twice.
    const FrameBodyPress taken = gestures.takeBodyPress();
    EXPECT_EQ(taken.frame, 12u);
    EXPECT_EQ(taken.plenix, 3u);
    EXPECT_FALSE(gestures.bodyPress().has_value());
}

} // namespace
} // namespace plenix::view
