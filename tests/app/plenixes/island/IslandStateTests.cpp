// The island's shared rules: when it opens, when a swipe may start, its region, the rename of
// the selected plenix, the strip's click and swipe switching, and the selection dot.

#include "IslandTesting.h"

#include "tests/app/library/session/SessionTesting.h"

#include <gtest/gtest.h>

namespace plenix::island {
namespace {

using testing::FakeLibrary;
using testing::ManualAnimator;

// The members are declared in the order they depend on each other: the swipe takes the animator
// and reads the clock, and the state takes the library and the swipe. Reordering them would hand a
// constructor a member that is not yet built.
class IslandStateTest : public ::testing::Test {
protected:
    IslandStateTest()
    {
        // The state already exists when this body runs, so it sees these items only because it
        // asks the library at each call. Later tests rely on the same thing when they change the
        // library halfway.
        library.items = testing::threeItems();
        library.shown = library.items[0].id;
    }

    FakeLibrary library;
    ManualAnimator animator;
    // The swipe reads this through the lambda each time it needs the time, so a test moves time on
    // by assigning it.
    double clock = 0;
    PlenixSwipePresentation swipe {animator, [this] { return clock; }};
    PlenixIslandState state {library, swipe};
    // Refers into the library's own vector, so the reference ends when a test replaces the items;
    // the index must be below their count.
    PlenixNavigationItem& item(std::size_t index) { return library.items[index]; }
};

// Each row sets one condition on a closed island, so a condition dropped from isExpanded fails
// under its own name. The conditions come from three places: the state's fields, the library's
// flags and the swipe.
TEST_F(IslandStateTest, EachOfTheSixteenConditionsAloneExpandsTheIsland)
{
    // The emoji and deletion rows capture this by reference. Its identity is not among the row
    // library's items, which are empty, so a target opens the island without being looked up.
    const PlenixNavigationItem someone = testing::threeItems()[0];
    const struct {
        const char* name;
        std::function<void(PlenixIslandState&, FakeLibrary&, PlenixSwipePresentation&)> set;
    } rows[] =
        {
            {"hovered", [](auto& s, auto&, auto&) { s.isHovered = true; }},
            {"swipe active",
                [](auto&, auto&, auto& w) { w.click(0, 1, false, 0, [](std::int64_t, std::function<void(bool)>) {}); }},
            {"name focused", [](auto& s, auto&, auto&) { s.nameFocused = true; }},
            {"emoji focused", [](auto& s, auto&, auto&) { s.emojiFocused = true; }},
            {"rename draft",
                [](auto& s, auto&, auto&) {
        s.renameDraft = PlenixRenameDraft {PlenixIdentity(), "a", "b"};
             }},
            {"emoji target", [&](auto& s, auto&, auto&) { s.emojiTarget = someone; }},
            {"returns emoji focus", [](auto& s, auto&, auto&) { s.returnsEmojiFocus = true; }},
            {"theme picker presented", [](auto& s, auto&, auto&) { s.themePicker.isPresented = true; }},
            {"theme picker returns focus", [](auto& s, auto&, auto&) { s.themePicker.returnsFocus = true; }},
            {"theme focused", [](auto& s, auto&, auto&) { s.themeFocused = true; }},
            {"create focused", [](auto& s, auto&, auto&) { s.createFocused = true; }},
            {"creation sheet",
                [](auto& s, auto&, auto&) {
        s.creation = PlenixCreationPresentation {library::testing::temporaryPlenix(PlenixIdentity()).draft};
             }},
      {"temporary plenix", [](auto&, auto& l, auto&) { l.temporaryPlenix = true; }},
      {"deletion sheet", [&](auto& s, auto&, auto&) { s.deletion = someone; }},
      {"delete focused", [](auto& s, auto&, auto&) { s.deleteFocused = true; }},
      {"deletion landing", [](auto&, auto& l, auto&) { l.deletionLanding = true; }},
      };
    // The fixture has three items and one shown, so this also proves that a selection alone does
    // not open the island.
    EXPECT_FALSE(state.isExpanded());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // These locals hide the fixture's members. With a shared set, a flag or a running swipe
        // left by one row would keep the island open, and the next row would pass without its own
        // condition.
        FakeLibrary library;
        ManualAnimator animator;
        PlenixSwipePresentation swipe(animator, [] { return 0.0; });
        PlenixIslandState state(library, swipe);
        ASSERT_FALSE(state.isExpanded());
        row.set(state, library, swipe);
        EXPECT_TRUE(state.isExpanded());
    }
}

// Four gates are things open in the state, and the fifth is the library's canSelectPlenix. A
// rename is no gate because handleSwipe tries to finish it before a swipe starts, and only a
// refused name then stops the swipe.
TEST_F(IslandStateTest, ASwipeIsRefusedByEachOfItsFiveGatesButNotByARename)
{
    const struct {
        const char* name;
        std::function<void(PlenixIslandState&, FakeLibrary&)> set;
        bool allowed;
    } rows[] =
        {
            {"nothing open", [](auto&, auto&) {}, true},
            {"library cannot switch", [](auto&, auto& l) { l.canSelect = false; }, false},
            {"emoji picker open", [](auto& s, auto& l) { s.emojiTarget = l.items[0]; }, false},
            {"theme picker open", [](auto& s, auto&) { s.themePicker.isPresented = true; }, false},
            {"creation sheet",
                [](auto& s, auto&) {
        s.creation = PlenixCreationPresentation {library::testing::temporaryPlenix(PlenixIdentity()).draft};
             },
                false},
            {"deletion sheet", [](auto& s, auto& l) { s.deletion = l.items[0]; }, false},
            {"rename open",
                [](auto& s, auto&) {
        s.renameDraft = PlenixRenameDraft {PlenixIdentity(), "a", "b"};
             },
                true},
      // Focus returning to a picker no longer shown keeps the island open and allows swipes.
        {"theme picker returns focus", [](auto& s, auto&) { s.themePicker.returnsFocus = true; }, true},
      };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeLibrary library;
        // The emoji and deletion rows read items[0], so the row's library needs its items before
        // set runs.
        library.items = testing::threeItems();
        // Sharing the fixture's swipe between rows works because canSwipe is only asked here and
        // no row starts a gesture.
        PlenixIslandState state(library, swipe);
        row.set(state, library);
        EXPECT_EQ(state.canSwipe(), row.allowed);
    }
    // The same flag as in the last row, now asked about expansion: one state can be both open and
    // ready to swipe, so canSwipe must not be derived from isExpanded.
    state.themePicker.returnsFocus = true;
    EXPECT_TRUE(state.isExpanded());
}

TEST(IslandRegion, RegionsAreEqualBySizeAndTopAndTheLastPresentOneWins)
{
    // Two values leave top at its default of 14. The third region names 20, so it differs from the
    // first by top alone.
    const PlenixIslandWindowRegion small {40, 39}, wide {96, 39}, lower {40, 39, 20};
    EXPECT_EQ(small.top, 14);
    EXPECT_EQ(small, (PlenixIslandWindowRegion {40, 39, 14}));
    EXPECT_NE(small, wide);
    EXPECT_NE(small, lower);
    EXPECT_NE((PlenixIslandWindowRegion {40, 40}), small);

    PlenixIslandRegionKey::Value value = PlenixIslandRegionKey::defaultValue();
    EXPECT_EQ(value, std::nullopt);
    // The value goes from nothing to small, stays small at the empty entry, becomes wide, and
    // stays wide at the last empty one. A view that reports no region therefore cannot erase one
    // reported before it.
    for (const PlenixIslandRegionKey::Value& next : {PlenixIslandRegionKey::Value(small),
             PlenixIslandRegionKey::Value(), PlenixIslandRegionKey::Value(wide), PlenixIslandRegionKey::Value()})
        PlenixIslandRegionKey::reduce(value, next);
    EXPECT_EQ(value, wide);
}

TEST(IslandMotion, SelectionExpansionAndReducedAreTheIslandsThreeAnimations)
{
    // Equality covers the kind and both numbers, so retuning any of the three animations means
    // changing its expectation here too.
    EXPECT_EQ(PlenixIslandMotion::selection(),
        (PlenixIslandAnimation {PlenixIslandAnimation::Kind::spring, 0.22, 1.0}));
    EXPECT_EQ(PlenixIslandMotion::expansion(),
        (PlenixIslandAnimation {PlenixIslandAnimation::Kind::spring, 0.35, 0.9}));
    EXPECT_EQ(PlenixIslandMotion::reduced(), (PlenixIslandAnimation {PlenixIslandAnimation::Kind::easeOut, 0.12, 1.0}));
}

// Another case or one trailing space is enough to leave the name as stored, and an empty name
// stays empty instead of becoming Home.
TEST(IslandNames, OnlyTheExactUntitledNameIsShownAsHome)
{
    const struct {
        const char* stored;
        const char* shown;
    } rows[] = {
        {"Untitled Plenix", "Home"},
        {"untitled plenix", "untitled plenix"},
        {"Untitled Plenix ", "Untitled Plenix "},
        {"Home", "Home"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(displayName(row.stored), row.shown) << row.stored;
    // The id is parsed from lower-case text but the identifier carries it in upper case, so a
    // lookup by object name has to use the upper-case form.
    const PlenixIdentity plenix(*library::Uuid::parse("c0000000-0000-4000-8000-00000000000a"));
    EXPECT_EQ(buttonIdentifier(plenix), "plenix.select.C0000000-0000-4000-8000-00000000000A");
}

TEST(IslandSelectionDot, SitsUnderTheButtonOfItsPosition)
{
    // The x offset is 10.5 plus 28 for each position and y stays 36. Position 1.5 gives 10.5 + 42
    // = 52.5, and -0.05, a pull past the first button, gives 10.5 - 1.4 = 9.1, so the position is
    // not clamped.
    const struct {
        double position;
        PlenixIslandSelectionDot::Offset offset;
    } rows[] = {{0, {10.5, 36}}, {2, {66.5, 36}}, {1.5, {52.5, 36}}, {-0.05, {9.1, 36}}};
    for (const auto& row : rows) {
        const auto offset = PlenixIslandSelectionDot::offset(row.position);
        EXPECT_DOUBLE_EQ(offset.x, row.offset.x) << row.position;
        EXPECT_DOUBLE_EQ(offset.y, row.offset.y) << row.position;
    }
}

TEST(IslandSelectionDot, ACountChangeMovesWithTheExpansionSpringAnIndexChangeWithTheSelectionOne)
{
    using Dot = PlenixIslandSelectionDot;
    const auto& selection = PlenixIslandMotion::selection();
    const auto& expansion = PlenixIslandMotion::expansion();
    // Every row starts from index 1 of 3 plenixes. Reduced motion rules out both springs;
    // otherwise a changed count wins over a changed index and animates even during a swipe, while
    // an index change animates only when no swipe is active.
    const struct {
        const char* name;
        Dot::Inputs next;
        bool swipeActive;
        bool reduceMotion;
        std::optional<PlenixIslandAnimation> animation;
    } rows[] = {
        {"index and count", {2, 4}, false, false, expansion},
        {"count alone", {1, 4}, true, false, expansion},
        {"index alone", {2, 3}, false, false, selection},
        {"index during a swipe", {2, 3}, true, false, std::nullopt},
        {"nothing changed", {1, 3}, false, false, std::nullopt},
        {"index, reduced motion", {2, 3}, false, true, std::nullopt},
        {"count, reduced motion", {2, 4}, false, true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Dot::animation({1, 3}, row.next, row.swipeActive, row.reduceMotion), row.animation);
    }
}

TEST_F(IslandStateTest, TheNameFieldEditsADraftOfTheSelectedPlenixOnly)
{
    const auto items = library.items;
    // Without a selected index there is no plenix to name, so the field is empty.
    EXPECT_EQ(state.nameText(items, std::nullopt), "");
    // The stored name is Untitled Plenix; the field shows it by the same rule as displayName.
    EXPECT_EQ(state.nameText(items, 1), "Home");
    // Without a draft of the selected plenix typing is ignored.
    state.setNameText(items, 1, "typed");
    EXPECT_EQ(state.nameText(items, 1), "Home");
    // The draft holds the plenix's id, the name the rename opened with and the value typed so far.
    // It decides which index the field edits: index 1 now reads the draft, while index 0 still
    // shows its stored name.
    state.renameDraft = PlenixRenameDraft {items[1].id, "Home", "Home"};
    state.setNameText(items, 1, "Garden");
    EXPECT_EQ(state.nameText(items, 1), "Garden");
    EXPECT_EQ(state.nameText(items, 0), "Work");
    state.setNameText(items, 0, "other");
    EXPECT_EQ(state.renameDraft->value, "Garden");
}

TEST_F(IslandStateTest, ReturnWithoutAChangeCallsNoLibraryAndClearsTheFocus)
{
    // The opening name and the value are equal, so there is nothing to send. Sending it anyway
    // would store the word Home over the untitled name that is only shown that way.
    state.renameDraft = PlenixRenameDraft {item(1).id, "Home", "Home"};
    state.nameFocused = true;
    EXPECT_TRUE(state.finishRename());
    EXPECT_TRUE(library.renames.empty());
    EXPECT_EQ(state.renameDraft, std::nullopt);
    EXPECT_FALSE(state.nameFocused);
    // Also without a rename open, the field loses focus.
    state.nameFocused = true;
    EXPECT_TRUE(state.finishRename());
    EXPECT_FALSE(state.nameFocused);
}

TEST_F(IslandStateTest, ARefusedNameKeepsDraftAndFocusAndBlocksAClickAndASwipe)
{
    library.refusesNames = true;
    // The value differs from the opening name, so each attempt to end the rename has to ask the
    // library.
    const PlenixRenameDraft draft {item(0).id, "Work", "Job"};
    state.renameDraft = draft;
    state.nameFocused = true;
    EXPECT_FALSE(state.finishRename());
    EXPECT_EQ(state.renameDraft, draft);
    EXPECT_TRUE(state.nameFocused);

    // Both the click and the swipe try to finish the rename first and give up when that fails, so
    // neither reaches a selection.
    state.click(item(2).id, 1);
    state.handleSwipe({PlenixSwipeAction::Kind::begin, -40}, library.items, 0, 100, 1);
    EXPECT_TRUE(library.selections.empty());
    EXPECT_FALSE(swipe.active.peek());
    EXPECT_EQ(state.renameDraft, draft);
    // One attempt each from finishRename, the click and the swipe's begin.
    EXPECT_EQ(library.renames.size(), 3u);

    // Losing focus tries again and keeps the draft; focus is not touched.
    EXPECT_FALSE(state.commitRename());
    EXPECT_EQ(state.renameDraft, draft);
    library.refusesNames = false;
    // Unlike finishRename, commitRename leaves nameFocused as it was even when the name is
    // accepted.
    EXPECT_TRUE(state.commitRename());
    EXPECT_EQ(state.renameDraft, std::nullopt);
    EXPECT_TRUE(state.nameFocused);
}

TEST(IslandRename, TheLibraryStoresTheNameTrimmedLimitedOrUntitled)
{
    using namespace library::testing;
    // Blanks only trim down to nothing, which is stored as Untitled Plenix and so shown as Home;
    // 257 characters lose the last one.
    const struct {
        const char* name;
        std::string typed;
        std::string stored;
        std::string shown;
    } rows[] = {
        {"blanks around", "  a  ", "a", "a"},
        {"blanks only", " \n ", "Untitled Plenix", "Home"},
        {"257 characters", std::string(257, 'x'), std::string(256, 'x'), std::string(256, 'x')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform::ManualExecutor main;
        library::RegularWindowLibrary windows {main};
        Window window {&windows};
        std::vector<library::PlenixRecord> catalogue {library::testing::plenix("Work", "🌊"),
            library::testing::plenix("Travel")};
        library::PlenixLibrarySession& session = *window.session;
        session.setCatalog(windows.attach(window.session, catalogue));
        session.ready.set(true);
        session.selected.set(catalogue[0].id);
        windows.claim(catalogue[0].id, window.session);

        // This test runs on a real session because FakeLibrary only records the raw text and would
        // show none of the trimming or the limit.
        SessionIslandLibrary library(session);
        ManualAnimator animator;
        PlenixSwipePresentation swipe(animator, [] { return 0.0; });
        PlenixIslandState state(library, swipe);
        const auto items = library.navigationItems();
        state.renameDraft = PlenixRenameDraft {items[0].id, "Work", "Work"};
        state.nameFocused = true;
        state.setNameText(items, 0, row.typed);
        ASSERT_TRUE(state.finishRename());
        EXPECT_EQ(session.plenixes().peek()[0].name, row.stored);
        // The items are fetched again because the earlier copy still holds the old name. The draft
        // is gone by now, so the text comes from the stored name.
        EXPECT_EQ(state.nameText(library.navigationItems(), 0), row.shown);
        EXPECT_FALSE(state.nameFocused);
    }
}

TEST_F(IslandStateTest, AClickSwitchesThroughTheSwipePresentationAndSpringsBackWhenRefused)
{
    state.nameFocused = true;
    // The shown plenix's button only ends the rename.
    state.click(item(0).id, 1);
    EXPECT_FALSE(state.nameFocused);
    EXPECT_TRUE(library.selections.empty());

    // A value other than the fake's default of 7, so the check below proves that the click
    // recorded the library's current revision.
    library.revision = 12;
    state.click(item(2).id, 1);
    EXPECT_EQ(state.swipeRevision, 12u);
    ASSERT_EQ(library.selections.size(), 1u);
    EXPECT_EQ(library.selections[0].plenix, item(2).id);
    // The swipe already expects the target while the library's answer is still waiting.
    EXPECT_EQ(swipe.expected(), 2);
    ASSERT_EQ(animator.runs.size(), 1u);
    EXPECT_EQ(animator.runs[0].settle.spring, PlenixSwipePresentation::clickSpring);
    EXPECT_FALSE(state.tooltipEnabled());

    // Refused a tenth of a second later, part way there.
    clock = 1.1;
    // The refusal starts a second run back to 0 with the click spring; the swipe stays active
    // until that run completes.
    library.answer(false);
    EXPECT_EQ(swipe.expected(), 0);
    ASSERT_EQ(animator.runs.size(), 2u);
    EXPECT_EQ(animator.runs[1].settle.to, 0);
    EXPECT_EQ(animator.runs[1].settle.spring, PlenixSwipePresentation::clickSpring);
    animator.finishLatest();
    EXPECT_FALSE(swipe.active.peek());
    EXPECT_TRUE(state.tooltipEnabled());
}

TEST_F(IslandStateTest, ASwipeBeginIsRefusedWithoutSelectionThenByTheGatesThenByARefusedRename)
{
    const auto items = library.items;
    // A negative distance moves towards the higher index.
    const PlenixSwipeAction begin {PlenixSwipeAction::Kind::begin, -40};
    state.renameDraft = PlenixRenameDraft {items[0].id, "Work", "Job"};
    state.nameFocused = true;
    library.refusesNames = true;

    // No selection: nothing asked, the rename left alone.
    state.handleSwipe(begin, items, std::nullopt, 100, 1);
    EXPECT_TRUE(library.renames.empty());
    // A gate shut: still nothing asked of the rename.
    library.canSelect = false;
    state.handleSwipe(begin, items, 0, 100, 1);
    EXPECT_TRUE(library.renames.empty());
    // Open gates: the rename is tried, and refused, so no swipe starts.
    library.canSelect = true;
    state.handleSwipe(begin, items, 0, 100, 1);
    EXPECT_EQ(library.renames, (std::vector<std::string> {"Job"}));
    EXPECT_FALSE(swipe.active.peek());
    // The gesture's later steps find nothing to move.
    state.handleSwipe({PlenixSwipeAction::Kind::end, -40}, items, 0, 100, 1.01);
    EXPECT_TRUE(library.selections.empty());

    // The same begin now passes all three checks, which the steps above shut one at a time in the
    // order handleSwipe makes them.
    library.refusesNames = false;
    library.revision = 30;
    state.handleSwipe(begin, items, 0, 100, 2);
    EXPECT_TRUE(swipe.active.peek());
    EXPECT_EQ(state.swipeRevision, 30u);
    EXPECT_EQ(state.renameDraft, std::nullopt);
    // From index 0, a distance of -40 over a width of 100 gives 40 / 100 = 0.4.
    EXPECT_DOUBLE_EQ(swipe.position.peek().value(), 0.4);
    // These kinds must not move the strip; the large distance would show at once if they did.
    for (const auto kind : {PlenixSwipeAction::Kind::pass, PlenixSwipeAction::Kind::consume})
        state.handleSwipe({kind, -500}, items, 0, 100, 2.01);
    EXPECT_DOUBLE_EQ(swipe.position.peek().value(), 0.4);
    state.handleSwipe({PlenixSwipeAction::Kind::end, -10}, items, 0, 100, 2.02);
    ASSERT_EQ(library.selections.size(), 1u);
    EXPECT_EQ(library.selections[0].plenix, items[1].id);
}

TEST_F(IslandStateTest, ADestinationOutsideTheItemsCompletesFalseAndSpringsBack)
{
    // The catalogue shrank during the swipe: the strip hands over the items it has now.
    const auto items = library.items;
    state.handleSwipe({PlenixSwipeAction::Kind::begin, -10}, items, 1, 100, 1);
    const std::vector<PlenixNavigationItem> fewer(items.begin(), items.begin() + 2);
    // From index 1 the gesture heads for index 2, but the list now holds only 0 and 1. No
    // selection is asked for, and the second run returns to 1.
    state.handleSwipe({PlenixSwipeAction::Kind::end, -50}, fewer, 1, 100, 1.01);
    EXPECT_TRUE(library.selections.empty());
    EXPECT_EQ(swipe.expected(), 1);
    ASSERT_EQ(animator.runs.size(), 2u);
    EXPECT_EQ(animator.runs[1].settle.to, 1);

    // A cancel after a begin springs back without asking.
    animator.finishLatest();
    state.handleSwipe({PlenixSwipeAction::Kind::begin, -10}, items, 1, 100, 3);
    state.handleSwipe({PlenixSwipeAction::Kind::move, -60}, items, 1, 100, 3.01);
    // The move had gone well past the halfway point, so only the cancel explains the return to 1.
    state.handleSwipe({PlenixSwipeAction::Kind::cancel, 0}, items, 1, 100, 3.02);
    EXPECT_TRUE(library.selections.empty());
    EXPECT_EQ(animator.runs.back().settle.to, 1);
}

} // namespace
} // namespace plenix::island
