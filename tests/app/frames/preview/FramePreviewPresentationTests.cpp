/*
 * Checks the preview's state machine without any widgets, by calling it as a row or card would and
 * moving a fake clock. A hover becomes visible after 750 ms; leaving hides it after 150 ms, and
 * the request is released 150 ms later unless the pointer returns. Keyboard opening skips the
 * first delay and asks for focus, and a dismissed item stays suppressed until the pointer leaves
 * it or the keyboard opens it. Calls carry an item's id, so that late news about another item is
 * ignored.
 */
#include "app/frames/preview/FramePreviewPresentation.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace plenix::frames::preview {
namespace {

using namespace std::chrono_literals;
using Request = FramePreviewPresentation::Request;

// The presentation refers to the timers and executor, and the timers to the clock, so they are
// declared in that order. Requests made by tab count focus restores in the fixture itself and must
// not outlive it.
class PresentationTest : public ::testing::Test {
protected:
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor main;
    FramePreviewPresentation presentation {timers, main};
    library::PlenixIdentity plenix;
    int restored = 0;

    // Two requests with the same id but different titles stand for one item whose content has
    // changed.
    Request tab(const std::string& id, const std::string& title = "Tab")
    {
        Request request;
        request.id = Request::ID::tab(plenix, {id});
        request.content = {title, {}};
        request.placement = Request::Placement::trailing;
        request.restoreFocus = [this] { ++restored; };
        return request;
    }
    void advance(std::chrono::milliseconds by) { clock.advance(by); }
    bool shows(const Request& request) const
    {
        return presentation.visible() && presentation.request() && presentation.request()->id == request.id;
    }
};

// At 740 ms, 10 short of the delay, the request is already set but nothing shows. Leaving then
// drops the request without suppressing the tab, and the old delay must not open it later.
TEST_F(PresentationTest, HoverOpensOnlyAfterItsDelayAndLeavingEarlyLeavesNothing)
{
    const Request a = tab("a");
    presentation.hover(a, true);
    advance(740ms);
    EXPECT_FALSE(presentation.visible());
    ASSERT_TRUE(presentation.request());
    presentation.hover(a, false);
    EXPECT_FALSE(presentation.request());
    EXPECT_FALSE(presentation.suppressed());
    advance(1s);
    EXPECT_FALSE(presentation.visible());

    // The second hover has to wait the full 750 ms again, with no credit for the 740 spent before.
    presentation.hover(a, true);
    advance(750ms);
    EXPECT_TRUE(shows(a));
    EXPECT_TRUE(presentation.hasPresented());
}

// While one card is visible, another tab needs no delay. The focus flags belonged to the first
// card, and if they survived the switch, the second would hold focus nobody asked for.
TEST_F(PresentationTest, MovingToTheNextTabSwitchesAtOnceAndClearsTheFocusFlags)
{
    const Request a = tab("a");
    const Request b = tab("b");
    presentation.hover(a, true);
    advance(750ms);
    presentation.openFromKeyboard(a);
    presentation.cardFocus(true, a.id);
    ASSERT_TRUE(presentation.wantsFocus());
    presentation.hover(a, false);
    presentation.hover(b, true);
    EXPECT_TRUE(shows(b));
    EXPECT_FALSE(presentation.wantsFocus());
    EXPECT_FALSE(presentation.cardFocused());
    EXPECT_FALSE(presentation.cardHovered());
}

// The two delays are each tested 1 ms short and then exactly: 149 + 1 to hide, and 150 + 149 + 1
// to release. Entering the card stops the exit, and leaving it starts a full 150 ms anew.
TEST_F(PresentationTest, ExitHidesThenReleasesAndReEntryWithinTheReleaseShowsAtOnce)
{
    const Request a = tab("a");
    const Request b = tab("b");
    presentation.hover(a, true);
    advance(750ms);
    // Onto the card before the exit runs out: the card stays.
    presentation.hover(a, false);
    advance(100ms);
    presentation.cardHover(true, a.id);
    advance(500ms);
    EXPECT_TRUE(shows(a));
    presentation.cardHover(false, a.id);
    advance(149ms);
    EXPECT_TRUE(presentation.visible());
    advance(1ms);
    EXPECT_FALSE(presentation.visible());
    // Hidden but not yet released: the request is still held, which is what allows an immediate
    // return.
    ASSERT_TRUE(presentation.request());
    // Back within the release delay: shown at once.
    presentation.hover(a, true);
    EXPECT_TRUE(shows(a));
    presentation.hover(a, false);
    advance(150ms);
    EXPECT_FALSE(presentation.visible());
    advance(149ms);
    EXPECT_TRUE(presentation.request());
    advance(1ms);
    EXPECT_FALSE(presentation.request());
    EXPECT_FALSE(presentation.hasPresented());

    // Another tab while hidden waits its own delay.
    presentation.hover(a, true);
    advance(750ms);
    presentation.hover(a, false);
    advance(150ms);
    presentation.hover(b, true);
    EXPECT_FALSE(presentation.visible());
    advance(750ms);
    EXPECT_TRUE(shows(b));
}

// Without suppression the card would come back at once, as the pointer is still on the tab. A
// repeated enter does not lift it; leaving does.
TEST_F(PresentationTest, DismissUnderThePointerSuppressesTheTabUntilItIsLeft)
{
    const Request a = tab("a");
    presentation.hover(a, true);
    advance(750ms);
    presentation.dismiss();
    EXPECT_FALSE(presentation.visible());
    EXPECT_EQ(presentation.suppressed(), a.id);
    // The card had no focus, so there is none to give back.
    EXPECT_EQ(restored, 0);
    presentation.hover(a, true);
    advance(2s);
    EXPECT_FALSE(presentation.visible());
    EXPECT_FALSE(presentation.request());
    presentation.hover(a, false);
    EXPECT_FALSE(presentation.suppressed());
    presentation.hover(a, true);
    advance(750ms);
    EXPECT_TRUE(shows(a));
}

// The counter rises even when the card is already open, so a repeated request can be told apart
// although visibility and id stay the same.
TEST_F(PresentationTest, KeyboardOpeningLiftsSuppressionAndCountsEveryCall)
{
    const Request a = tab("a");
    presentation.hover(a, true);
    advance(750ms);
    presentation.dismiss();
    ASSERT_EQ(presentation.suppressed(), a.id);
    presentation.openFromKeyboard(a);
    EXPECT_TRUE(shows(a));
    EXPECT_TRUE(presentation.wantsFocus());
    EXPECT_FALSE(presentation.suppressed());
    EXPECT_EQ(presentation.keyboardRequest(), 1);
    presentation.openFromKeyboard(a);
    EXPECT_EQ(presentation.keyboardRequest(), 2);
    // The pointer leaving the item it rested on starts no exit, nor does anything while focus is wanted.
    presentation.hover(a, false);
    advance(1s);
    EXPECT_TRUE(shows(a));
}

TEST_F(PresentationTest, RestoreFocusRunsOnceAfterTheCardClosesAndOnlyForAFocusedCard)
{
    const Request a = tab("a");
    // Starts as true so that the check below also fails if the callback never runs.
    bool visibleWhenRestored = true;
    // The copy keeps the id of a, which is why cardFocus with a.id applies to it.
    Request watched = a;
    watched.restoreFocus = [&] {
        ++restored;
        visibleWhenRestored = presentation.visible();
    };
    presentation.openFromKeyboard(watched);
    presentation.cardFocus(true, a.id);
    presentation.dismiss();
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(visibleWhenRestored);
    presentation.dismiss();
    EXPECT_EQ(restored, 1);

    // A hover card without focus gives nothing back.
    advance(1s);
    presentation.hover(watched, true);
    advance(750ms);
    presentation.dismiss();
    EXPECT_EQ(restored, 1);
}

TEST_F(PresentationTest, CallsForAnotherItemChangeNothing)
{
    const Request a = tab("a");
    const Request other = tab("other");
    presentation.hover(a, true);
    advance(750ms);
    // With an id, cancel acts just on that item; with no id, as further down, it closes whatever
    // is showing.
    presentation.cancel(other.id);
    EXPECT_TRUE(shows(a));
    EXPECT_EQ(presentation.hovered(), a.id);
    presentation.cardHover(true, other.id);
    EXPECT_FALSE(presentation.cardHovered());
    presentation.refreshContent(tab("other", "Changed"));
    EXPECT_EQ(presentation.request()->content.title, "Tab");

    // Same content but another action: the old request stays.
    Request sameContent = a;
    // The content decides whether a refresh is taken, so a new action alone does not replace the
    // request.
    sameContent.action = Request::Action {[] {}};
    presentation.refreshContent(sameContent);
    EXPECT_FALSE(presentation.request()->action);
    presentation.refreshContent(tab("a", "Renamed"));
    EXPECT_EQ(presentation.request()->content.title, "Renamed");

    // No id while nothing shows forgets the pointer and nothing else.
    presentation.cancel(std::nullopt);
    advance(1s);
    presentation.hover(a, true);
    presentation.hover(a, false);
    presentation.cancel(std::nullopt);
    EXPECT_FALSE(presentation.hovered());
    EXPECT_FALSE(presentation.request());
}

// Opening twice assigns the request twice but changes visibility once. Refreshing with equal
// content assigns nothing, so the count stays at 2.
TEST_F(PresentationTest, ObservedBoolsNotifyOnlyOnChangeAndTheRequestOnEveryAssignment)
{
    int visibleNotes = 0;
    int requestNotes = 0;
    const auto v = presentation.observedVisible().subscribe([&] { ++visibleNotes; });
    const auto r = presentation.observedRequest().subscribe([&] { ++requestNotes; });
    const Request a = tab("a");
    presentation.openFromKeyboard(a);
    presentation.openFromKeyboard(a);
    EXPECT_EQ(visibleNotes, 1);
    EXPECT_EQ(requestNotes, 2);
    presentation.refreshContent(a);
    EXPECT_EQ(requestNotes, 2);
}

// The presentation is destroyed while its 750 ms hover delay is pending, and the clock then passes
// that moment. There is no value to check: the test passes if the late timer does not touch the
// destroyed object.
TEST_F(PresentationTest, ATimerWakingAfterThePresentationWentDoesNothing)
{
    auto gone = std::make_unique<FramePreviewPresentation>(timers, main);
    gone->hover(tab("a"), true);
    gone.reset();
    advance(1s);
    SUCCEED();
}

// The id is kept as given in all cases, and just the cover key depends on its form. Both letter
// cases parse; the truncated one lacks its last group.
TEST(PresentationRequest, ABookmarkGetsACoverKeyOnlyWhenItsIdIsAUuid)
{
    struct Case {
        const char* name;
        std::string id;
        bool hasKey;
    };
    const Case cases[] = {
        {"canonical upper case", "8F0C6A4E-1B2D-4C3E-9F10-112233445566", true},
        {"lower case", "8f0c6a4e-1b2d-4c3e-9f10-112233445566", true},
        {"sample word", "slack", false},
        {"truncated", "8F0C6A4E-1B2D-4C3E-9F10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bookmarks::BookmarkFixture bookmark;
        bookmark.id = {c.id};
        bookmark.title = "Quarry";
        bookmark.savedURL = "http://127.0.0.1/quarry";
        bookmark.pageArtwork = nullptr;
        int restored = 0;
        const Request request = Request::forBookmark(bookmark, [&] { ++restored; });
        EXPECT_EQ(request.id, Request::ID::bookmark({c.id}));
        EXPECT_EQ(request.content.title, "Quarry");
        EXPECT_EQ(request.placement, Request::Placement::above);
        EXPECT_FALSE(request.savedFrame);
        EXPECT_FALSE(request.action);
        EXPECT_EQ(bool(request.bookmarkCover), c.hasKey);
        if (request.bookmarkCover) {
            // The key holds the parsed UUID, not the text, so the expected value is parsed from
            // the id too.
            EXPECT_EQ(request.bookmarkCover->bookmark, *library::Uuid::parse(c.id));
            EXPECT_EQ(request.bookmarkCover->address, "http://127.0.0.1/quarry");
        }
        request.restoreFocus();
        EXPECT_EQ(restored, 1);
    }
}

} // namespace
} // namespace plenix::frames::preview
