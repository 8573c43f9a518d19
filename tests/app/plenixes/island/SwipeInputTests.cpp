// The swipe recognition on the phases and values a wheel sequencer of X11 never makes: may-begin,
// a cancelled touch, a new gesture over an unfinished swipe and non-finite deltas; and the
// capsule's rounded region.

#include "app/plenixes/island/PlenixSwipeInput.h"

#include "IslandTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plenix::island {
namespace {

using Kind = PlenixSwipeAction::Kind;
using Phase = PlenixSwipeInput::Phase;
using State = PlenixSwipeInput::State;

// Feeds hand-made scrolls straight into the swipe recognition and compares the action returned for
// each one and the state left at the end. Scrolls go through one input in order, since what a
// phase means depends on the gesture before it: a cancelled touch reports a cancel only once a
// swipe has begun. The last test checks the hit region alone, which keeps no state.
PlenixSwipeInput::Scroll touch(Phase phase, double dx, double dy = 0)
{
    return {phase, false, true, dx, dy, true};
}

TEST(PlenixSwipeInput, PhasesTheSequencerNeverMakesAreRecognisedAsTheTableSays)
{
    // Actions pair with scrolls one to one, so a swallowed scroll still needs its consume entry. A
    // first delta of 5 begins a swipe at once, while 2 leaves the gesture deciding.
    const struct {
        const char* name;
        std::vector<PlenixSwipeInput::Scroll> scrolls;
        std::vector<PlenixSwipeAction> actions;
        State state;
    } rows[] = {
        {"may-begin then changed", {touch(Phase::mayBegin, 0), touch(Phase::changed, 4)},
            {{Kind::consume}, {Kind::begin, 4}}, State::horizontal},
        {"a swipe cancelled by the touch", {touch(Phase::began, 5), touch(Phase::cancelled, 0)},
            {{Kind::begin, 5}, {Kind::cancel}}, State::draining},
        {"cancelled while deciding", {touch(Phase::began, 2), touch(Phase::cancelled, 0)},
            {{Kind::consume}, {Kind::consume}}, State::draining},
        {"an ended carries its delta", {touch(Phase::began, 5), touch(Phase::ended, -3)},
            {{Kind::begin, 5}, {Kind::end, -3}}, State::draining},
        {"non-finite: swallowed, nothing changes",
            {touch(Phase::began, 2), touch(Phase::changed, NAN), touch(Phase::changed, INFINITY, 1)},
            {{Kind::consume}, {Kind::consume}, {Kind::consume}}, State::deciding},
        {"a phase of none ends ours and passes", {touch(Phase::began, 5), touch(Phase::none, 1)},
            {{Kind::begin, 5}, {Kind::pass}}, State::idle},
        {"a still step is a move of nothing", {touch(Phase::began, 5), touch(Phase::changed, 0)},
            {{Kind::begin, 5}, {Kind::move, 0}}, State::horizontal},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlenixSwipeInput input;
        std::vector<PlenixSwipeAction> actions;
        for (const auto& scroll : row.scrolls)
            actions.push_back(input.receive(scroll, true));
        EXPECT_EQ(actions, row.actions);
        EXPECT_EQ(input.state(), row.state);
        // Only the non-finite row ends in deciding. Its sum must still be the 2 of the first
        // scroll, as a single NaN added to it would spoil every later comparison.
        if (row.state == State::deciding) {
            EXPECT_EQ(input.x(), 2);
        }
    }
}

TEST(PlenixSwipeInput, ANewGestureOverASwipeThatNeverEndedReplacesIt)
{
    PlenixSwipeInput input;
    ASSERT_EQ(input.receive(touch(Phase::began, 5), true), (PlenixSwipeAction {Kind::begin, 5}));
    // Asked before the scroll is received, because receive answers the new gesture with a plain
    // consume and says nothing of the swipe it replaced.
    EXPECT_TRUE(input.replacesSwipe(touch(Phase::began, 1)));
    EXPECT_FALSE(input.replacesSwipe(touch(Phase::changed, 1)));
    // Differs from the first question in its second field, which is enough to make it no
    // replacement.
    EXPECT_FALSE(input.replacesSwipe({Phase::began, true, true, 1, 0, true}));
    EXPECT_EQ(input.receive(touch(Phase::began, 1), true), (PlenixSwipeAction {Kind::consume}));
    EXPECT_FALSE(input.replacesSwipe(touch(Phase::began, 1)));
    // The new gesture is still deciding, so there is no swipe to cancel, yet the interruption
    // drains the rest of it.
    EXPECT_EQ(input.interrupt(), std::nullopt);
    EXPECT_EQ(input.state(), State::draining);
}

TEST(PlenixSwipeInput, TheRegionIsTheBoundsWithCornersRoundedToHalfTheShorterSideAtMost24)
{
    // The radius is 21.5 for the 200 × 43 capsule and 24 for the 400 × 96 panel. Point (5, 5) of
    // the panel lies 19 × √2, about 26.9, from the arc's centre and is outside; (8, 8) lies about
    // 22.6 from it and is inside.
    const struct {
        const char* name;
        double x, y, width, height;
        bool inside;
    } rows[] = {
        {"centre", 100, 21.5, 200, 43, true},
        {"on the straight edge", 100, 0, 200, 43, true},
        {"corner of a capsule", 1, 1, 200, 43, false},
        {"just inside the capsule's end", 21.5 - 21.5 * std::sqrt(0.5) + 0.5, 21.5 - 21.5 * std::sqrt(0.5) + 0.5, 200,
            43, true},
        {"corner of a panel, radius 24", 5, 5, 400, 96, false},
        {"inside a panel's corner arc", 24 - 16, 24 - 16, 400, 96, true},
        {"outside the bounds", 201, 20, 200, 43, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlenixSwipeInput::insideRegion(row.x, row.y, row.width, row.height), row.inside);
    }
}

} // namespace
} // namespace plenix::island
