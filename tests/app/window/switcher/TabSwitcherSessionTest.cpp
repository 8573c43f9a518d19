// The switcher session over a real live source of visited tabs, with a clock, a timer and the
// Ctrl key run by hand.

#include "app/commandbar/LiveIndexTesting.h"

#include "app/window/switcher/TabSwitcherSession.h"

#include <gtest/gtest.h>

namespace plenix::window::switcher {
namespace {

using commandbar::testing::PumpedMain;
using commandbar::testing::webRecord;
using namespace std::chrono_literals;
using Direction = TabSwitchDirection;

// The clock, the delay and the keyboard as a test holds them.
struct ManualTime {
    Deadline now {};
    bool control = true;
    // Shared between the list and the entry's own cancel function, so a cancel still reaches the
    // entry after `advance` has moved it to another vector.
    struct Pending {
        Deadline due;
        std::function<void()> task;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Pending>> pending;

    // The returned functions capture `this`, so a `ManualTime` must outlive each session made from
    // it. Time stands still until `advance` is called: a delay of 100ms asked for at 0 is due at
    // 100ms and waits in `pending`.
    TabSwitcherSession::Time time()
    {
        TabSwitcherSession::Time time;
        time.now = [this] { return now; };
        time.after = [this](std::chrono::nanoseconds delay, std::function<void()> task) -> std::function<void()> {
            auto entry = std::make_shared<Pending>(Pending {now + delay, std::move(task)});
            pending.push_back(entry);
            // Cancelling only marks the entry; `advance` drops it later, and `delayPending` looks
            // past it.
            return [entry] { entry->cancelled = true; };
        };
        time.controlHeld = [this] { return control; };
        return time;
    }
    // Moves time on and runs what came due, as the main loop would.
    void advance(std::chrono::nanoseconds by)
    {
        now += by;
        // The list is taken out first because a running task may call `after` again: its entry
        // then lands in the fresh `pending` and not in the vector being walked, and waits for a
        // later `advance` even if it is already due.
        auto due = std::move(pending);
        pending.clear();
        for (auto& entry : due) {
            // Read as the loop comes to the entry, so a task run earlier in this pass can still
            // cancel this one.
            if (entry->cancelled)
                continue;
            // A delay is over at its exact deadline. An entry not yet due goes back as the same
            // shared object, which keeps its cancel function working.
            if (entry->due <= now)
                entry->task();
            else
                pending.push_back(entry);
        }
    }
    bool delayPending() const
    {
        return std::any_of(pending.begin(), pending.end(), [](const auto& p) { return !p->cancelled; });
    }
};

// Runs the session against a real `CommandBarLiveSource`, with `ManualTime` for the clock, and
// counts the show and dismiss callbacks that a window would act on.
class SwitcherSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        commandbar::CommandBarLiveSource::Services services;
        services.main = &main;
        // Each reading is one later than the last, 1001, 1002 and so on, so the source never reads
        // the same moment twice.
        services.now = [this] { return library::Date {clock += 1}; };
        source = commandbar::CommandBarLiveSource::create(commandbar::SwitcherOnly::yes, unread, std::move(services));
        plenix.name = "Research";
        source->update(plenix);
        session.setSource(source);
    }
    // Visits `count` tabs in turn; the last one visited comes first among the candidates.
    void visit(int count)
    {
        // `tabs` keeps the order of visiting, the reverse of the candidates: after `visit(3)`,
        // `candidate(0)` is `tabs[2]` and `candidate(2)` is `tabs[0]`.
        for (int i = 0; i < count; ++i) {
            tabs.push_back(webRecord(plenix.id, "https://tab" + std::to_string(i) + ".test/"));
            source->focused(tabs.back(), std::nullopt);
        }
    }
    const std::vector<commandbar::VisitedTab>& candidates() const { return source->switcher().candidates().peek(); }
    // Looks the position up in the live list on every call, so it can name another tab once one is
    // visited or removed; a test that changes the list must copy the identities first. `at` throws
    // past the end.
    library::FrameIdentity candidate(std::size_t i) const { return candidates().at(i).id(); }
    // `visible` tells the session that the panel is already up. The press is stamped with
    // `manual.now`, so the time between two presses is whatever `advance` was given in between.
    bool press(Direction direction, std::optional<library::FrameIdentity> current, bool visible = false)
    {
        return session.press(
            direction, current, manual.now, visible, [this] { ++dismissals; }, [this] { ++shows; });
    }
    // A reference into the session's own state; a test that compares before and after a call must
    // take a copy.
    const Gesture& gesture() const { return session.gesture().peek(); }
    std::optional<library::FrameIdentity> highlighted() const
    {
        const auto* tab = gesture().highlighted();
        return tab ? std::optional(tab->id()) : std::nullopt;
    }

    PumpedMain main;
    commandbar::UnreadTabs unread;
    double clock = 1000;
    std::shared_ptr<commandbar::CommandBarLiveSource> source;
    library::PlenixRecord plenix;
    std::vector<library::FrameRecord> tabs;
    // Declared before `session`, so it is built first and destroyed after it; the session holds
    // functions that point into it.
    ManualTime manual;
    TabSwitcherSession session {manual.time()};
    int shows = 0;
    int dismissals = 0;
};

TEST_F(SwitcherSession, AQuickCtrlTabSwitchesToTheNextTabWithoutThePanel)
{
    visit(3);
    ASSERT_EQ(candidates().size(), 3u);
    ASSERT_TRUE(press(Direction::forward, candidate(0)));
    EXPECT_TRUE(gesture().waiting());
    EXPECT_TRUE(manual.delayPending());
    manual.advance(50ms);
    const auto chosen = session.finish(source.get());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id(), candidate(1));
    EXPECT_TRUE(gesture().idle());
    EXPECT_FALSE(manual.delayPending()) << "the delay is cancelled";
    // Brings the time to 150ms after the press, past the 100ms deadline, to prove that the
    // cancelled task does not run.
    manual.advance(100ms);
    EXPECT_EQ(shows, 0);
}

TEST_F(SwitcherSession, TheDelayShowsThePanelOnlyWhileCtrlIsHeldAndTheDeadlineHasCome)
{
    visit(3);
    struct Case {
        const char* name;
        bool control;
        int shows;
    };
    // Both cases run on one session. `finish` chooses a tab without visiting it, so the candidates
    // keep their order for the second case.
    for (const Case& c : {Case {"held", true, 1}, Case {"released before the wake", false, 0}}) {
        shows = 0;
        manual.control = c.control;
        ASSERT_TRUE(press(Direction::forward, candidate(0))) << c.name;
        manual.advance(99ms);
        EXPECT_EQ(shows, 0) << c.name;
        // This millisecond reaches the deadline exactly. With Ctrl up the session stays waiting
        // and shows nothing.
        manual.advance(1ms);
        EXPECT_EQ(shows, c.shows) << c.name;
        EXPECT_EQ(gesture().browsing(), c.shows == 1) << c.name;
        // A gesture left waiting still chooses on the release.
        EXPECT_EQ(session.finish(source.get())->id(), candidate(1)) << c.name;
    }
}

TEST_F(SwitcherSession, TwoPressesWithinTheDelayShowThePanelAtOnceTwoStepsOn)
{
    visit(4);
    ASSERT_TRUE(press(Direction::forward, candidate(0)));
    manual.advance(30ms);
    // The second press comes 30ms into the delay. It moves the highlight from 1 to 2, ends the
    // delay and shows the panel without waiting for the timer.
    ASSERT_TRUE(press(Direction::forward, candidate(0)));
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(gesture().browsing());
    EXPECT_EQ(highlighted(), candidate(2));
    EXPECT_FALSE(manual.delayPending());
    manual.advance(200ms);
    EXPECT_EQ(shows, 1) << "the cancelled delay shows nothing more";
}

TEST_F(SwitcherSession, TheFirstPressHighlightsByWhereTheCurrentTabIs)
{
    visit(4);
    struct Case {
        const char* name;
        std::optional<std::size_t> current;
        bool unknownCurrent;
        Direction direction;
        std::size_t expected;
    };
    // With four candidates, a first step from position 0 goes forward to 1 and backward round the
    // end to 3. Without a current tab either direction starts at 0, and so does a backward press
    // from a tab that is not listed.
    const Case cases[] = {
        {"no current tab, forward", std::nullopt, false, Direction::forward, 0},
        {"no current tab, backward", std::nullopt, false, Direction::backward, 0},
        {"current tab not a candidate", std::nullopt, true, Direction::backward, 0},
        {"current first, forward", 0, false, Direction::forward, 1},
        {"current first, backward", 0, false, Direction::backward, 3},
        {"current second, backward", 1, false, Direction::backward, 0},
    };
    for (const Case& c : cases) {
        std::optional<library::FrameIdentity> current;
        if (c.current)
            current = candidate(*c.current);
        if (c.unknownCurrent)
            current = library::FrameIdentity {};
        // `finish(nullptr)` at the end of the loop ends the gesture without a choice; otherwise
        // the next case would be a second press and step on from this highlight.
        ASSERT_TRUE(press(c.direction, current)) << c.name;
        EXPECT_EQ(highlighted(), candidate(c.expected)) << c.name;
        (void)session.finish(nullptr);
    }
}

TEST_F(SwitcherSession, OneCandidateTakesNoPressButOpensPreviewModeOnIt)
{
    visit(1);
    EXPECT_FALSE(press(Direction::forward, candidate(0)));
    EXPECT_TRUE(gesture().idle());
    EXPECT_FALSE(session.choose(Direction::forward, candidate(0), source.get()));
    // Preview mode opens with a single tab, where a press needs another one to go to. With no
    // position 1 the highlight falls on 0.
    ASSERT_TRUE(session.preview([this] { ++dismissals; }));
    EXPECT_TRUE(gesture().previewing());
    EXPECT_EQ(gesture().index, 0u);
    // Preview mode never chooses and takes no press.
    EXPECT_FALSE(press(Direction::forward, candidate(0)));
    EXPECT_FALSE(session.finish(source.get()));
    EXPECT_TRUE(gesture().idle());
}

TEST_F(SwitcherSession, PreviewModeHighlightsTheTabBeforeTheCurrentOneAndStepsAndSelects)
{
    visit(3);
    ASSERT_TRUE(session.preview({}));
    EXPECT_EQ(highlighted(), candidate(1));
    // `change` hands the gesture itself to the function; the step moves the highlight from 1 to 0
    // without leaving preview mode.
    session.change([](Gesture& g) { g.step(Direction::backward); });
    EXPECT_EQ(highlighted(), candidate(0));
    EXPECT_TRUE(gesture().previewing());
    session.select(candidate(2));
    EXPECT_EQ(highlighted(), candidate(2));
    session.select(library::FrameIdentity {});
    EXPECT_EQ(highlighted(), candidate(2)) << "an unknown tab changes nothing";
    // The second `preview` reports success but begins nothing: an unchanged `invocation` shows
    // that the same gesture is still running.
    const int invocation = gesture().invocation;
    ASSERT_TRUE(session.preview({})) << "already in preview mode";
    EXPECT_EQ(gesture().invocation, invocation);
}

TEST_F(SwitcherSession, SelectDuringTheWaitAndChooseDuringAGestureChangeNothing)
{
    visit(3);
    ASSERT_TRUE(press(Direction::forward, candidate(0)));
    const Gesture before = gesture();
    session.select(candidate(2));
    EXPECT_EQ(gesture(), before);
    EXPECT_FALSE(session.choose(Direction::forward, candidate(0), source.get()));
    EXPECT_EQ(gesture(), before);
}

TEST_F(SwitcherSession, FinishChoosesOnlyFromItsOwnSourceAndLeavesAnIdleGestureAlone)
{
    visit(3);
    commandbar::UnreadTabs otherUnread;
    commandbar::CommandBarLiveSource::Services services;
    services.main = &main;
    const auto other = commandbar::CommandBarLiveSource::create(commandbar::SwitcherOnly::yes, otherUnread, services);
    ASSERT_TRUE(press(Direction::forward, candidate(0)));
    // The gesture was begun on `source`, so finishing it for another source gives no tab, yet the
    // gesture ends all the same.
    EXPECT_FALSE(session.finish(other.get()));
    EXPECT_TRUE(gesture().idle());
    EXPECT_FALSE(session.finish(source.get()));

    // An idle finish does not end an observation someone else set.
    int observed = 0;
    // Set from outside the session. Were an idle `finish` to clear it, the visit below would leave
    // `observed` at 0.
    source->observeSwitch({}, [&] { ++observed; });
    (void)session.finish(source.get());
    source->focused(tabs[0], std::nullopt);
    EXPECT_GT(observed, 0);
}

TEST_F(SwitcherSession, TheMenuSwitchChoosesInOneStepWithNoPanelAndNoObservation)
{
    visit(3);
    const auto chosen = session.choose(Direction::backward, candidate(0), source.get());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id(), candidate(2));
    EXPECT_TRUE(gesture().idle());
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(manual.delayPending());
    EXPECT_FALSE(session.choose(Direction::forward, candidate(0), nullptr));
}

TEST_F(SwitcherSession, ARepeatedPressWhileVisibleBeginsBrowsingAndShowsAtOnce)
{
    visit(3);
    ASSERT_TRUE(press(Direction::forward, candidate(0), true));
    EXPECT_TRUE(gesture().browsing());
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(manual.delayPending());
    // Already browsing, so this press steps from 1 back to 0 and calls no second show.
    ASSERT_TRUE(press(Direction::backward, candidate(0), true));
    EXPECT_EQ(highlighted(), candidate(0));
    EXPECT_EQ(shows, 1);
}

TEST_F(SwitcherSession, ReconcileKeepsTheHighlightWhenAnotherTabGoesAndDismissesWhenItGoes)
{
    visit(4);
    // Copied before any removal, since `candidate(i)` reads the live list. After four visits these
    // are `tabs[3]`, `tabs[2]` and `tabs[1]`.
    const auto first = candidate(0), second = candidate(1), third = candidate(2);
    ASSERT_TRUE(press(Direction::forward, first));
    ASSERT_TRUE(press(Direction::forward, first)); // highlight on the third
    ASSERT_EQ(highlighted(), third);
    const std::size_t before = gesture().snapshot.size();

    // Another tab goes: the snapshot shrinks, the highlight stays on its tab.
    source->remove(second, plenix.id);
    EXPECT_EQ(gesture().snapshot.size(), before - 1);
    // The highlight follows the identity, not the position: with the second tab gone, the third
    // has moved from place 2 to place 1.
    EXPECT_EQ(highlighted(), third);
    EXPECT_EQ(dismissals, 0);

    // Titles are refreshed; new tabs never enter the running gesture.
    auto renamed = tabs[1];
    for (auto& record : tabs) {
        if (record.id == third)
            renamed = record;
    }
    renamed.content = library::FrameContent::webpage("https://renamed.test/");
    source->update(renamed);
    EXPECT_EQ(gesture().highlighted()->frame.address, "https://renamed.test/");
    source->focused(webRecord(plenix.id, "https://new.test/"), std::nullopt);
    EXPECT_EQ(gesture().snapshot.size(), before - 1);

    // The highlighted tab goes: the window's dismissal runs and the gesture is left as it was.
    const Gesture kept = gesture();
    source->remove(third, plenix.id);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(gesture().snapshot, kept.snapshot);
}

TEST_F(SwitcherSession, ASessionGoneBeforeItsDelayWakesLeavesNothingBehind)
{
    visit(2);
    {
        // Destroyed at the end of the block, before its delay is due, while `manual` lives on.
        // Advancing past the deadline afterwards must not run anything against the dead session.
        TabSwitcherSession shortLived(manual.time());
        shortLived.setSource(source);
        ASSERT_TRUE(shortLived.press(Direction::forward, std::nullopt, manual.now, false, {}, [this] { ++shows; }));
    }
    manual.advance(200ms);
    EXPECT_EQ(shows, 0);
    // Without a live source nothing is taken.
    TabSwitcherSession lonely(manual.time());
    // No `setSource` was called, so there are no candidates to take: both calls return false.
    EXPECT_FALSE(lonely.press(Direction::forward, std::nullopt, manual.now, false, {}, {}));
    EXPECT_FALSE(lonely.preview({}));
}

} // namespace
} // namespace plenix::window::switcher
