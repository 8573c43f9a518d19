// Every event code of pages_event, against a window whose page A (plenix 1, frame 1) is focused
// and shown.
#include "renderer/lifecycle/PagesDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using plenix::lifecycle::testing::PagesDriver;
using Kinds = std::vector<std::uint32_t>;

// What a row passes to the event. The defaults suit an event that names no page, such as resigning
// focus.
struct EventArgs {
    std::uint64_t page = 0;
    std::uint64_t token = 0;
    bool flag = false;
    std::uint64_t frame = 1; // frame whose state is checked afterwards
};

// The table test opens the first page and stores it in `a` before a row's arrange step runs, so
// the helpers below can rely on it.
struct Window {
    PagesDriver pages;
    std::uint64_t a = 0;
};

// Page B for frame 2, admitted and drained; focused when `foreground`, created when `created`.
std::uint64_t admitB(Window& w, bool foreground, bool created)
{
    const std::uint64_t b = pages_admit_frame(w.pages.get(), 1, 2, foreground, 1).page;
    // Admission may queue effects. They are taken here so that only those of the tested event
    // remain to be compared.
    w.pages.drain();
    if (created)
        w.pages.event(PageEventCreated, b, 1);
    return b;
}

// A left behind a focused page on frame 2, unprotected, with a freeze of A outstanding.
std::uint64_t freezeA(Window& w)
{
    // Opening a second page in the foreground moves focus away from A, which would not be paused
    // while focused.
    w.pages.open(1, 2, true, 0);
    pages_protect(w.pages.get(), w.a, 0, false);
    pages_tick(w.pages.get(), 100, 100, false, true);
    const auto effects = w.pages.drain();
    // Zero means the tick did not lead to exactly one pause. The row that needs a matching token
    // then fails on its result.
    return effects.size() == 1 && effects[0].kind == PageEffectPause ? effects[0].token : 0;
}

// `applied` is the value the event call returns: 1 when the event took effect and 0 when it was
// ignored.
struct Row {
    const char* name;
    std::uint32_t code;
    std::function<EventArgs(Window&)> arrange;
    std::uint32_t applied;
    Kinds effects;
    std::uint32_t state; // of args.frame afterwards; 0 when it has no page
    std::function<void(Window&)> verify = nullptr;
};

TEST(PagesEvent, EveryCodeDoesWhatItsEntrySays)
{
    // Shared by the rows that need no preparation: page A, no token, flag unset, and frame 1
    // checked afterwards.
    const auto onA = [](Window& w) { return EventArgs {w.a}; };
    const Row rows[] =
        {
            {"created clears the opening", PageEventCreated,
                [](Window& w) {
        // B is admitted but not yet created. The verify step then prepares frame 3, which succeeds
        // because the event has freed the opening.
        return EventArgs {admitB(w, false, false), 0, false, 2};
             },
                1, {}, PageStateLoading,
                [](Window& w) { EXPECT_EQ(pages_prepare(w.pages.get(), 1, 3, 2), PageStatusDone); }},
            {"ready without focus retains", PageEventDocumentReady,
                [](Window& w) {
        return EventArgs {admitB(w, false, true), 0, false, 2};
             },
                1, {}, PageStateRetained},
              {"ready of the focused page waits for paint", PageEventDocumentReady,
                  [](Window& w) {
        // The flag says whether the page has painted. Without it the focused page is not shown
        // yet, so the event returns 0 and the page stays loading.
        return EventArgs {admitB(w, true, true), 0, false, 2};
               },
                  0, {}, PageStateLoading},
        {"painted focused page is shown", PageEventDocumentReady,
            [](Window& w) {
        return EventArgs {admitB(w, true, true), 0, true, 2};
         },
            1, {PageEffectActivate}, PageStateActive},
        {"drop focus abandons a page never created", PageEventDeactivate,
            [](Window& w) {
        // A page that was never created has nothing worth keeping, so losing focus closes it. The
        // next row does the same to a live page, which is retained.
        return EventArgs {admitB(w, true, false), 0, false, 2};
         },
            1, {PageEffectDeactivate, PageEffectClose}, PageStateClosing},
        {"drop focus retains a live page", PageEventDeactivate, onA, 1, {PageEffectDeactivate}, PageStateRetained},
        {"closed removes the page", PageEventClosed, onA, 1, {}, 0},
        {"explicit close", PageEventClose,
            [](Window& w) {
        // The flag marks the close as explicit. Without it the focused page stays open, as the
        // automatic close two rows below shows.
        return EventArgs {w.a, 0, true};
         },
            1, {PageEffectDeactivate, PageEffectClose}, PageStateClosing},
        {"automatic close of the focused page", PageEventClose, onA, 0, {}, PageStateActive},
        {"code 5", 5, onA, 0, {}, PageStateActive},
        {"stale lifecycle token", PageEventLifecycleResult,
            [](Window& w) {
        // One more than the outstanding token can never match it, so the result is ignored and A
        // keeps waiting for the right one.
        return EventArgs {w.a, freezeA(w) + 1, true};
         },
            0, {}, PageStatePausing},
        {"lifecycle result", PageEventLifecycleResult,
            [](Window& w) {
        return EventArgs {w.a, freezeA(w), true};
         },
            1, {}, PageStatePaused},
        {"navigation", PageEventNavigation, onA, 1, {}, PageStateLoading},
        {"crash", PageEventCrashed, onA, 1, {PageEffectDeactivate}, PageStateFailed},
        {"creation failed", PageEventCreationFailed,
            [](Window& w) {
        // A failed creation has to free the opening just as a successful one does, or no later
        // page could be prepared.
        return EventArgs {admitB(w, false, false), 0, false, 2};
         },
            1, {}, PageStateFailed,
            [](Window& w) { EXPECT_EQ(pages_prepare(w.pages.get(), 1, 3, 2), PageStatusDone); }},
        {"resign of the focused page", PageEventResign, onA, 1, {PageEffectDeactivate}, PageStateRetained},
        {"resign of another page", PageEventResign, [](Window& w) { return EventArgs {admitB(w, false, true)}; }, 1, {},
            PageStateActive},
        {"resign focus", PageEventResignFocus, [](Window&) { return EventArgs {}; }, 1, {PageEffectDeactivate},
            PageStateRetained},
        {"load failed", PageEventLoadFailed, onA, 1, {PageEffectDeactivate}, PageStateFailed},
        {"discarded", PageEventDiscarded, onA, 1, {}, PageStateDiscarded}, {"code 14", 14, onA, 0, {}, PageStateActive},
        {"code 255", 255, onA, 0, {}, PageStateActive}, {"largest code", 0xFFFF'FFFFu, onA, 0, {}, PageStateActive},
        };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own registry, so the order of the rows does not matter.
        Window w;
        w.a = w.pages.open(1, 1, true, 0);
        ASSERT_EQ(w.pages.state(1, 1), PageStateActive);
        const EventArgs args = row.arrange(w);
        // Effects left over from the arrange step would otherwise be counted as the event's own.
        ASSERT_TRUE(w.pages.drain().empty());
        // The time 200 lies after the times used while arranging, the latest of which is the tick
        // at 100.
        EXPECT_EQ(pages_event(w.pages.get(), row.code, args.page, args.token, args.flag, 200), row.applied);
        EXPECT_EQ(w.pages.drainKinds(), row.effects);
        // Rows about B look at frame 2, the others at frame 1. Zero means the frame no longer has
        // a page.
        EXPECT_EQ(w.pages.state(1, args.frame), row.state);
        if (row.verify)
            row.verify(w);
    }
}

TEST(PagesEvent, EventsForUnknownPagesChangeNothing)
{
    PagesDriver pages;
    pages.open(1, 1, true, 0);
    // Taken before the events, so that the page, its state and the number of residents can be
    // compared afterwards.
    const PageStatus before = pages.status(1, 1);
    for (std::uint32_t code : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u, 10u, 12u, 13u}) {
        pages_event(pages.get(), code, 999, 1, true, 10);
        EXPECT_TRUE(pages.drain().empty()) << code;
    }
    const PageStatus after = pages.status(1, 1);
    EXPECT_EQ(after.page, before.page);
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(after.residents, before.residents);
}

TEST(PagesEvent, ClosingPageIgnoresFailuresDiscardsAndNavigations)
{
    PagesDriver pages;
    const std::uint64_t a = pages.open(1, 1, true, 0);
    // The close has to be explicit, because the page is focused and would refuse an automatic one.
    pages.event(PageEventClose, a, 0, true);
    pages.drain();
    for (std::uint32_t code :
        {PageEventCrashed, PageEventCreationFailed, PageEventLoadFailed, PageEventDiscarded, PageEventNavigation}) {
        // The events hit the same page one after another, so each has to leave it closing for the
        // next check to hold. A failure must not turn a page that is being closed back into a
        // failed or loading one.
        pages.event(code, a);
        EXPECT_TRUE(pages.drain().empty()) << code;
        EXPECT_EQ(pages.state(1, 1), PageStateClosing) << code;
    }
}

} // namespace
