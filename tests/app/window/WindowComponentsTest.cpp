// The window model's small components alone: the frame table with its per-target revisions,
// the page states outside plenix mode, the resident pages, the window's switches and the leave-page question.

#include "app/window/FrameTable.h"
#include "app/window/ResidentPages.h"
#include "app/window/SinglePageStates.h"
#include "app/window/UnloadQuestion.h"
#include "app/window/WindowSwitches.h"
#include "app/window/WindowFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plenix::window::testing {
namespace {

using Kind = native::BrowserEventKind;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Target and frame info carry the same plenix and frame numbers, so a presentation filed by its
// target also describes that frame. The size is the one FakeBridge::addFrame gives.
std::shared_ptr<FramePresentation> frameAt(FrameTarget target)
{
    native::BrowserFrameInfo info;
    info.plenixID = target.plenix;
    info.frameID = target.frame;
    info.width = 400;
    info.height = 300;
    return std::make_shared<FramePresentation>(target, info);
}

TEST(FrameTableAlone, EachTargetsObserversHearOnlyOfTheirOwnPresentation)
{
    FrameTable table;
    int heardFirst = 0;
    int heardOther = 0;
    // Both results are held to the end of the test, so the counts below do not depend on what
    // happens when one of them is dropped.
    const auto first = table.observe({3, 1}, [&heardFirst] { ++heardFirst; });
    const auto other = table.observe({4, 1}, [&heardOther] { ++heardOther; });

    table.insert(frameAt({3, 1}));
    EXPECT_EQ(heardFirst, 1);
    table.touch({3, 1});
    // Insert and touch each count as one change: 1 after the insert, 2 here. The removal below
    // makes it 3, and the second removal finds nothing, returns false and leaves it at 3.
    EXPECT_EQ(heardFirst, 2);
    // Removing what is not there tells nobody.
    EXPECT_FALSE(table.remove({4, 1}));
    EXPECT_TRUE(table.remove({3, 1}));
    EXPECT_EQ(heardFirst, 3);
    EXPECT_FALSE(table.remove({3, 1}));
    EXPECT_EQ(heardFirst, 3);
    // The observers stay for a presentation made again under the target.
    const auto again = frameAt({3, 1});
    table.insert(again);
    EXPECT_EQ(heardFirst, 4);
    EXPECT_EQ(table.find({3, 1}), again);
    // A lookup needs both numbers. Frame 2 is not found although plenix 3 holds a presentation
    // again.
    EXPECT_EQ(table.find({3, 2}), nullptr);
    // The other observer shares frame number 1 with the first but sits on plenix 4. Neither the
    // changes on {3, 1} nor the failed removal of its own target reached it.
    EXPECT_EQ(heardOther, 0);
}

TEST(FrameTableAlone, ATrackedReadFollowsTheTargetAndTargetsOnListsOnePlenix)
{
    FrameTable table;
    // The three targets overlap both ways: two share plenix 3 and two share frame number 1. A list
    // that matched on the frame number would therefore give a wrong answer for plenix 3.
    for (const FrameTarget target : {FrameTarget {3, 1}, FrameTarget {3, 2}, FrameTarget {4, 1}})
        table.insert(frameAt(target));
    EXPECT_THAT(table.targetsOn(3), UnorderedElementsAre(FrameTarget {3, 1}, FrameTarget {3, 2}));
    EXPECT_THAT(table.targetsOn(5), ::testing::IsEmpty());

    int changes = 0;
    // What the first function reads decides what is watched. It tracks {3, 2}, so touching {3, 1}
    // leaves the count at 0 and touching {3, 2} brings it to 1.
    const auto token = library::trackObservation([&table] { table.track({3, 2}); }, [&changes] { ++changes; });
    table.touch({3, 1});
    EXPECT_EQ(changes, 0);
    table.touch({3, 2});
    EXPECT_EQ(changes, 1);
}

// Shortens TestWindow::event for the tests here. The page comes before the value and the
// generation last; what a test leaves out is zero or empty.
native::BrowserEvent eventOf(Kind kind, FrameTarget target, std::uint64_t page = 0, std::string value = {},
    std::uint64_t generation = 0)
{
    return TestWindow::event(kind, target, page, std::move(value), generation);
}

TEST(SinglePageStatesAlone, ASelectedFrameShowsTheStateKeptForItOrAFreshOneAtItsAddress)
{
    SinglePageStates states;
    // The second argument is the state on show at the moment of switching. Nothing was shown
    // before the first selection, so a default state stands there.
    BrowserState shown = states.select(eventOf(Kind::selectionChanged, {1, 1}, 7, "https://one.test/"), BrowserState());
    EXPECT_EQ(states.selected(), (FrameTarget {1, 1}));
    EXPECT_EQ(shown.address, "https://one.test/");
    EXPECT_EQ(shown.placement.page.rawValue, 7u);

    // This changes the test's own copy. The notice reaches the kept states when the copy is handed
    // to the next select, which files it under {1, 1}, the frame being left.
    shown.notice = "kept";
    const BrowserState second = states.select(eventOf(Kind::selectionChanged, {1, 2}, 8, "https://two.test/"), shown);
    EXPECT_EQ(second.address, "https://two.test/");
    EXPECT_FALSE(second.notice);
    // Back to the first: its state as it was shown, not a fresh one at the event's address.
    const BrowserState back = states.select(eventOf(Kind::selectionChanged, {1, 1}, 7, "https://other.test/"), second);
    EXPECT_EQ(back.notice, std::optional<std::string>("kept"));
    EXPECT_EQ(back.address, "https://one.test/");
    // Leaving {1, 2} stored its state as it was passed in, so the map holds an equal one.
    EXPECT_EQ(states.states().at({1, 2}), second);

    // The result tells whether the removed frame was the selected one, not whether a state was
    // found: {1, 2} had a kept state and still gives false. Removing {1, 1} gives true and resets
    // the selection to a default target.
    EXPECT_FALSE(states.remove({1, 2}));
    EXPECT_FALSE(states.states().contains(FrameTarget {1, 2}));
    EXPECT_TRUE(states.remove({1, 1}));
    EXPECT_EQ(states.selected(), FrameTarget {});
}

TEST(SinglePageStatesAlone, APageEventChangesTheStateOfItsOwnFrame)
{
    struct Row {
        const char* name;
        FrameTarget target;
        Kind kind;
        std::string value;
        bool applies;
        EventEffect effect;
    };
    const Row rows[] = {
        {"the selected frame's address request", {1, 1}, Kind::addressRequested, "https://asked.test/", true,
            EventEffect::written},
        {"another frame's address request", {1, 2}, Kind::addressRequested, "https://asked.test/", true,
            EventEffect::written},
        {"a frame never seen gets a fresh state", {1, 9}, Kind::waiting, "Waiting", true, EventEffect::written},
        {"a selection says nothing about a page", {1, 2}, Kind::selectionChanged, "", false, EventEffect::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SinglePageStates states;
        // Selecting {1, 2} and then {1, 1} sets up the cases the rows need: {1, 1} is selected,
        // {1, 2} has a kept state, and {1, 9} has none.
        BrowserState other =
            states.select(eventOf(Kind::selectionChanged, {1, 2}, 8, "https://two.test/"), BrowserState());
        BrowserState shown = states.select(eventOf(Kind::selectionChanged, {1, 1}, 7, "https://one.test/"), other);
        shown.notice = "shown";
        const auto before = states.states();

        // The event carries page 0. When the selected frame's result shows page 7 below, that
        // number can come from the state on show and not from the event.
        const auto applied = states.apply(eventOf(row.kind, row.target, 0, row.value), shown, false);
        ASSERT_EQ(applied.has_value(), row.applies);
        // An event that does not apply must leave the map exactly as it was, not even adding an
        // entry for its target. The checks after this need a result, so the row ends here.
        if (!applied) {
            EXPECT_EQ(states.states(), before);
            continue;
        }
        EXPECT_EQ(applied->effect, row.effect);
        // The returned state and the stored one must agree, for the selected frame as well as for
        // the others.
        EXPECT_EQ(states.states().at(row.target), applied->state);
        if (row.kind == Kind::addressRequested) {
            EXPECT_EQ(applied->state.address, row.value);
        }
        // The selected frame starts from what is shown; the others from what was kept.
        if (row.target == FrameTarget {1, 1}) {
            EXPECT_EQ(applied->state.placement.page.rawValue, 7u);
        }
        // With nothing kept for {1, 9}, the fresh state has to take its frame number from the
        // event's target.
        if (row.target == FrameTarget {1, 9}) {
            EXPECT_EQ(applied->state.placement.frame.rawValue, 9u);
        }
        EXPECT_EQ(states.selected(), (FrameTarget {1, 1}));
    }
}

TEST(ResidentPagesAlone, AFrameIsForgottenByPageOnlyWhileThatPageIsItsOwn)
{
    ResidentPages pages;
    // Noted in the order 2, 1 so that the list below, which must come out as 1, 2, proves sorting
    // by target and not by time of arrival.
    pages.note({3, 2}, 20);
    pages.note({3, 1}, 10);
    EXPECT_THAT(pages.targets(), ElementsAre(FrameTarget {3, 1}, FrameTarget {3, 2}));
    // Page 11 is not the page noted for {3, 1}, so the entry with page 10 stays. This keeps late
    // news of one page from dropping the entry of another. Without a page number, as for {3, 2}
    // below, the entry goes whatever its page.
    pages.forget({3, 1}, 11);
    EXPECT_EQ(pages.all().at({3, 1}), 10u);
    pages.forget({3, 1}, 10);
    EXPECT_FALSE(pages.all().contains(FrameTarget {3, 1}));
    pages.forget({3, 2});
    EXPECT_TRUE(pages.all().empty());
}

TEST(WindowSwitchesAlone, OnlyARegularWindowOfItsOwnBudgetRecordsAndOnlyARegularWindowHasFixtures)
{
    using Tabs = library::FrameNavigationFixtureSet;
    struct Row {
        const char* name;
        bool isPrivate;
        bool joinsBudget;
        bool records;
        Tabs tabs;
        BookmarkFixtureSet bookmarks;
    };
    const Row rows[] = {
        {"a regular window", false, false, true, Tabs::overflow, BookmarkFixtureSet::single},
        {"a regular window joining a budget", false, true, false, Tabs::overflow, BookmarkFixtureSet::single},
        {"a private window", true, false, false, Tabs::empty, BookmarkFixtureSet::empty},
    };
    // The swipe fraction has a leading plus sign on purpose: "+0.5" must read as 0.5.
    const auto environment = environmentOf({{"PLENIX_TEST_MODE", "1"}, {"PLENIX_TEST_FRAME_TABS", "overflow"},
        {"PLENIX_TEST_BOOKMARKS", "single"}, {"PLENIX_TEST_REDUCE_MOTION", "1"}, {"PLENIX_TEST_SWIPE_FRACTION", "+0.5"},
        {"PLENIX_TEST_COMMAND_BAR_RECENTS", "many"}, {"PLENIX_TEST_DELAY_COMMAND_COVERS", "1"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two steps: read turns the environment into switches, then forWindow narrows them to the
        // kind of window. The same environment serves all rows, so differences between rows come
        // from forWindow.
        const WindowSwitches switches = WindowSwitches::read(environment).forWindow(row.isPrivate, row.joinsBudget);
        EXPECT_EQ(switches.isPrivate, row.isPrivate);
        EXPECT_EQ(switches.recordsSession, row.records);
        EXPECT_EQ(switches.frameNavigationFixtures, row.tabs);
        EXPECT_EQ(switches.bookmarkFixtures, row.bookmarks);
        // The test switches hold in every kind of window.
        EXPECT_TRUE(switches.testMode);
        EXPECT_TRUE(switches.testReducesMotion);
        EXPECT_EQ(switches.testPlenixSwipeFraction, std::optional(0.5));
        EXPECT_EQ(switches.testCommandBarRecents, std::optional<std::string>("many"));
        EXPECT_TRUE(switches.testDelaysCommandCovers);
    }
    // Outside test mode nothing is read.
    const WindowSwitches plain = WindowSwitches::read(
        environmentOf({{"PLENIX_TEST_FRAME_TABS", "overflow"}, {"PLENIX_TEST_REDUCE_MOTION", "1"},
            {"PLENIX_TEST_SWIPE_FRACTION", "0.5"}, {"PLENIX_TEST_COMMAND_BAR_RECENTS", "many"},
            {"PLENIX_TEST_DELAY_COMMAND_COVERS",
                "1"}})).forWindow(false, false);
    EXPECT_FALSE(plain.testMode);
    EXPECT_FALSE(plain.testReducesMotion);
    EXPECT_FALSE(plain.testPlenixSwipeFraction);
    EXPECT_FALSE(plain.testCommandBarRecents);
    EXPECT_FALSE(plain.testDelaysCommandCovers);
    // This window is a regular one and the variable asks for "overflow", yet the set is empty,
    // because PLENIX_TEST_MODE is absent.
    EXPECT_EQ(plain.frameNavigationFixtures, Tabs::empty);
    // The host's folders and first address hold in and out of test mode; unread, none is set.
    const WindowSwitches folders = WindowSwitches::read(environmentOf({{"PLENIX_TELEMETRY_DIR", ""},
        {"PLENIX_INITIAL_URL", "example.test"}, {"PLENIX_LIBRARY_PATH", "/tmp/library"}}));
    EXPECT_EQ(folders.telemetryDirectory, std::optional<std::string>(""));
    // The address is kept as written. No scheme is added at this stage.
    EXPECT_EQ(folders.initialURL, std::optional<std::string>("example.test"));
    EXPECT_TRUE(folders.libraryPathSet);
    EXPECT_EQ(WindowSwitches {}, WindowSwitches::read(environmentOf({})));
}

TEST(UnloadQuestionAlone, EachQuestionIsAnsweredAtMostOnceAndAReplacedOneStays)
{
    // Declared before the question, so the callbacks' captured reference stays valid for as long
    // as the question can hold one.
    std::vector<std::string> answers;
    // Builds a callback that writes its name and answer into the list. The name is copied into it,
    // since the callback outlives this call.
    auto reply = [&answers](std::string name) {
        return [&answers, name](bool leave) { answers.push_back(name + (leave ? " leaves" : " stays")); };
    };
    UnloadQuestion question;
    EXPECT_FALSE(question.take());
    question.ask(reply("first"));
    EXPECT_TRUE(question.waiting());
    // Asking again while "first" waits answers "first" with false at once; "second" is now the one
    // waiting and has no answer yet.
    question.ask(reply("second"));
    EXPECT_THAT(answers, ElementsAre("first stays"));
    // Taking hands the duty to answer to the caller. The question no longer waits and a second
    // take is empty, but nothing is answered until the callback is called.
    auto taken = question.take();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(question.waiting());
    EXPECT_FALSE(question.take());
    taken(true);
    EXPECT_THAT(answers, ElementsAre("first stays", "second leaves"));
    // A withdrawn question is answered by nobody.
    question.ask(reply("third"));
    question.withdraw();
    EXPECT_FALSE(question.waiting());
    // A fourth question would make a still waiting third one answer "stays". The unchanged list
    // shows that withdrawing really dropped it.
    question.ask(reply("fourth"));
    EXPECT_THAT(answers, ElementsAre("first stays", "second leaves"));
}

} // namespace
} // namespace plenix::window::testing
