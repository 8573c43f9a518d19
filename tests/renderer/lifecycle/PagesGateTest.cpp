// Admission, the drain rule, the load queue and the registry's own freezes and closes, seen
// through the pages_ exports as the bridge uses them.
#include "renderer/lifecycle/PagesDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using plenix::lifecycle::testing::PagesDriver;
using Kinds = std::vector<std::uint32_t>;

// A grace time that no clock value used here reaches, so a tick given it freezes nothing and what
// it queues comes from retiring pages.
constexpr std::uint64_t kNoGrace = std::numeric_limits<std::uint64_t>::max();

TEST(Pages, NewHandleHasNothingQueuedAndFirstIdsAreOneAndTwo)
{
    PagesDriver pages;
    // An empty queue answers with an all-zero record, so kind 0 tells the caller that nothing is
    // left.
    const PageEffectRecord empty = pages_next_effect(pages.get());
    EXPECT_EQ(empty.kind, 0u);
    EXPECT_EQ(empty.page, 0u);
    EXPECT_EQ(empty.plenix, 0u);
    EXPECT_EQ(empty.frame, 0u);
    EXPECT_EQ(empty.token, 0u);
    EXPECT_EQ(pages_tick(pages.get(), 0, 0, true, true), 0u);
    EXPECT_TRUE(pages.drain().empty());

    // Frames and previews draw their ids from one counter: the frame gets 1 and the preview after
    // it gets 2.
    EXPECT_EQ(pages.open(1, 1, false, 0), 1u);
    const PageReservation preview = pages_admit_preview(pages.get());
    EXPECT_EQ(preview.page, 2u);
    EXPECT_EQ(preview.status, PageStatusDone);
}

TEST(Pages, ForegroundAdmissionDeactivatesTheFocusedPageThenCreates)
{
    PagesDriver pages;
    const std::uint64_t a = pages.open(1, 1, true, 0);
    ASSERT_EQ(pages.state(1, 1), PageStateActive);

    // This admission queues two effects and does not wait for them to be carried out, so the next
    // one is refused until they are drained.
    const PageReservation b = pages_admit_frame(pages.get(), 1, 2, true, 5);
    EXPECT_EQ(b.status, PageStatusDone);
    const PageReservation again = pages_admit_frame(pages.get(), 1, 3, true, 5);
    EXPECT_EQ(again.page, 0u);
    EXPECT_EQ(again.status, PageStatusEffectsWaiting);

    // Two effects in total show that the refused admission of frame 3 added nothing. Deactivate
    // has to come before Create, so that the old page gives up focus before the new one is made.
    const auto effects = pages.drain();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].kind, PageEffectDeactivate);
    EXPECT_EQ(effects[0].page, a);
    EXPECT_EQ(effects[1].kind, PageEffectCreate);
    EXPECT_EQ(effects[1].page, b.page);
    EXPECT_EQ(effects[1].plenix, 1u);
    EXPECT_EQ(effects[1].frame, 2u);
    EXPECT_EQ(pages.state(1, 1), PageStateRetained);
    EXPECT_EQ(pages.state(1, 2), PageStateLoading);
}

TEST(Pages, RefusesZeroPlenixOrFrameWhereOneIsRequired)
{
    PagesDriver pages;
    EXPECT_EQ(pages_admit_frame(pages.get(), 0, 1, true, 0).status, PageStatusRefused);
    EXPECT_EQ(pages_admit_frame(pages.get(), 1, 0, true, 0).status, PageStatusRefused);
    // Admitting the preview queues no effect, so the empty queue below covers it as well as the
    // refusals.
    const PageReservation preview = pages_admit_preview(pages.get());
    EXPECT_EQ(pages_adopt_preview(pages.get(), preview.page, 0, 1, 0), 0u);
    EXPECT_EQ(pages_adopt_preview(pages.get(), preview.page, 1, 0, 0), 0u);
    EXPECT_TRUE(pages.drain().empty());
    // The one resident is the preview; neither the refused frames nor the refused adoptions added
    // a page.
    EXPECT_EQ(pages.status(1, 1).residents, 1u);
}

// While effects wait, the commands that would act on a stale picture of the pages refuse and
// change nothing; the queue still yields exactly what was queued before.
TEST(Pages, GatedExportsRefuseWhileEffectsWait)
{
    PagesDriver pages;
    const std::uint64_t a = pages.open(1, 1, true, 0);
    // Without protection A could be frozen or closed, so the tick in the table has work it must
    // leave alone, rather than nothing to do.
    pages_protect(pages.get(), a, 0, false);
    // Leaves a Deactivate for A and a Create for B in the queue. They stay there while the rows
    // run, which is what makes each call refuse.
    const PageReservation b = pages_admit_frame(pages.get(), 1, 2, true, 10);
    ASSERT_EQ(b.status, PageStatusDone);

    // One gated call and the value it answers when it refuses. That value differs by export: a
    // status for admissions, 0 for calls that return a page or a yes or no, and 1 for the tick,
    // the same answer as for a pass that has not ended.
    struct Row {
        std::string name;
        std::function<std::uint64_t()> call;
        std::uint64_t refused;
    };
    PageRegistry* r = pages.get();
    const Row rows[] =
        {
            {"admit frame", [&] { return pages_admit_frame(r, 1, 3, false, 10).status; }, PageStatusEffectsWaiting},
            {"activate", [&] { return pages_activate(r, 1, 1, 10); }, 0},
            {"reserve child", [&] { return pages_reserve_child(r, 9, 10); }, 0},
            {"promote", [&] { return pages_promote(r, 1, 1, 10); }, 0},
            {"event", [&] { return std::uint64_t {pages_event(r, PageEventCreated, b.page, 0, false, 10)}; }, 0},
            {"tick", [&] { return std::uint64_t {pages_tick(r, 500'000, 0, true, true)}; }, 1},
            {"admit preview", [&] { return pages_admit_preview(r).status; }, PageStatusEffectsWaiting},
            {"admit private", [&] { return pages_admit_private(r).status; }, PageStatusEffectsWaiting},
            {"adopt preview", [&] { return std::uint64_t {pages_adopt_preview(r, 1, 1, 4, 10)}; }, 0},
            {"service requests",
                [&] {
        // This export returns nothing, so the 0 is a filler; that it changed nothing shows in the
        // effects drained later.
        pages_service_requests(r, 10, 1, 1, false);
        return std::uint64_t {0};
             },
                0},
    };
    // The rows share one registry and run in sequence, so a call that did act would show up in the
    // drained effects or the resident count below.
    for (const Row& row : rows)
        EXPECT_EQ(row.call(), row.refused) << row.name;

    // Not gated: they work whatever the queue holds.
    EXPECT_EQ(pages_load(r, 1, 5, 10), PageStatusOpenInProgress);
    EXPECT_EQ(pages_queued(r), 1u);
    EXPECT_EQ(pages.status(1, 1).page, a);

    const auto effects = pages.drain();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].kind, PageEffectDeactivate);
    EXPECT_EQ(effects[1].kind, PageEffectCreate);
    EXPECT_EQ(effects[1].page, b.page);
    EXPECT_EQ(pages.status(1, 1).residents, 2u);
    EXPECT_EQ(pages.state(1, 2), PageStateLoading);

    // The same event was refused in the table. Accepted now, it ends B's opening, and that lets
    // the next admission through.
    EXPECT_EQ(pages.event(PageEventCreated, b.page, 10), 1u);
    EXPECT_EQ(pages_admit_frame(r, 1, 3, false, 10).status, PageStatusDone);
}

TEST(Pages, LoadQueueHoldsThirtyTwoDistinctTargets)
{
    PagesDriver pages;
    pages.open(1, 1, true, 0);
    // No Created event follows yet, so this opening stays outstanding and the loads below are
    // queued instead of started.
    const PageReservation opening = pages_admit_frame(pages.get(), 1, 2, false, 0);
    pages.drain();

    // Frames 100 to 131 are 32 distinct targets and fill the queue exactly; frame 132 is the first
    // one too many.
    for (std::uint64_t frame = 100; frame < 132; ++frame)
        ASSERT_EQ(pages_load(pages.get(), 1, frame, 1), PageStatusOpenInProgress) << frame;
    // A target already waiting keeps its place, however often it is asked for.
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_EQ(pages_load(pages.get(), 1, 100, 1), PageStatusOpenInProgress);
    EXPECT_EQ(pages_queued(pages.get()), 32u);
    EXPECT_EQ(pages_load(pages.get(), 1, 132, 1), PageStatusQueueFull);
    EXPECT_EQ(pages_queued(pages.get()), 32u);
    // A target turned away by a full queue leaves no trace, so it does not count as waiting.
    EXPECT_EQ(pages_waiting(pages.get(), 1, 132), 0u);
    EXPECT_TRUE(pages.drain().empty());

    EXPECT_EQ(pages_waiting(pages.get(), 1, 100), PageStatusOpenInProgress);
    // Ends the opening that held up the queue. Frame 100 still waits, but the reason reported for
    // it changes from OpenInProgress to Busy.
    pages.event(PageEventCreated, opening.page, 2);
    EXPECT_EQ(pages_waiting(pages.get(), 1, 100), PageStatusBusy);

    // The oldest waiting target is admitted in the background, one per call.
    pages_service_requests(pages.get(), 3, 0, 0, false);
    const auto effects = pages.drain();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].kind, PageEffectCreate);
    EXPECT_EQ(effects[0].frame, 100u);
    EXPECT_EQ(pages_queued(pages.get()), 31u);
    // A background admission leaves focus alone, which is also why no Deactivate came with the
    // Create.
    EXPECT_EQ(pages.state(1, 1), PageStateActive);

    // Of the 31 targets left, cancelling one leaves 30; cancelling without a target empties the
    // queue.
    pages_cancel_load(pages.get(), 1, 101);
    EXPECT_EQ(pages_queued(pages.get()), 30u);
    pages_cancel_loads(pages.get());
    EXPECT_EQ(pages_queued(pages.get()), 0u);
}

TEST(Pages, ServiceRequestsPrefersTheQueuedForegroundTarget)
{
    PagesDriver pages;
    const std::uint64_t a = pages.open(1, 1, true, 0);
    const PageReservation opening = pages_admit_frame(pages.get(), 1, 2, false, 0);
    pages.drain();
    // Frame 10 is queued before frame 11, so serving 11 below proves that the preferred target
    // overtakes an older one.
    pages_load(pages.get(), 1, 10, 1);
    pages_load(pages.get(), 1, 11, 1);
    pages.event(PageEventCreated, opening.page, 2);

    // Foreground only, and the preferred frame is not queued: nothing.
    pages_service_requests(pages.get(), 3, 1, 99, true);
    EXPECT_TRUE(pages.drain().empty());

    pages_service_requests(pages.get(), 3, 1, 11, true);
    const auto effects = pages.drain();
    // The preferred target is admitted in the foreground, so A loses focus first. Compare the
    // background admission of a queued target, which queues a Create alone.
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].kind, PageEffectDeactivate);
    EXPECT_EQ(effects[0].page, a);
    EXPECT_EQ(effects[1].kind, PageEffectCreate);
    EXPECT_EQ(effects[1].frame, 11u);
    EXPECT_EQ(pages_queued(pages.get()), 1u);
    // Frame 10 has kept its place; it waits again because frame 11 is now the one opening.
    EXPECT_EQ(pages_waiting(pages.get(), 1, 10), PageStatusOpenInProgress);
}

TEST(Pages, ActivateWithoutPlenixWorksOnAChildTarget)
{
    PagesDriver pages;
    // A zero plenix, which pages_admit_frame refuses, makes activation treat 77 as the key of a
    // child. No page holds focus yet, so Create comes without a Deactivate.
    const std::uint64_t child = pages_activate(pages.get(), 0, 77, 0);
    ASSERT_NE(child, 0u);
    const auto effects = pages.drain();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].kind, PageEffectCreate);
    EXPECT_EQ(effects[0].plenix, 0u);
    EXPECT_EQ(effects[0].frame, 77u);
    // The same key names the same page.
    pages.event(PageEventCreated, child);
    EXPECT_EQ(pages_reserve_child(pages.get(), 77, 1), child);
    EXPECT_EQ(pages.status(0, 77).page, 0u); // a child is not a frame
}

TEST(Pages, RequestReplacesACrashedPageOnceItIsClosed)
{
    PagesDriver pages;
    const std::uint64_t a = pages.open(1, 1, true, 0);
    pages.event(PageEventCrashed, a);
    EXPECT_EQ(pages.drainKinds(), Kinds {PageEffectDeactivate});
    ASSERT_EQ(pages.state(1, 1), PageStateFailed);

    // Activation answers 0 because there is no usable page yet: the crashed one has to be closed
    // first. The request is remembered, though, and takes effect when the Closed event arrives.
    EXPECT_EQ(pages_activate(pages.get(), 1, 1, 5), 0u);
    const auto closing = pages.drain();
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(closing[0].kind, PageEffectDeactivate);
    EXPECT_EQ(closing[1].kind, PageEffectClose);
    EXPECT_EQ(closing[1].detail, PageCloseExplicit);

    // Closing the old page queues the Create for its replacement without a second activation.
    EXPECT_EQ(pages.event(PageEventClosed, a, 6), 1u);
    const auto replaced = pages.drain();
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].kind, PageEffectCreate);
    // The replacement gets a higher id than the crashed page, so events for the old id cannot be
    // mistaken for the new one.
    EXPECT_GT(replaced[0].page, a);
    EXPECT_EQ(pages.status(1, 1).page, replaced[0].page);
}

TEST(Pages, PreviewsAndPrivatePagesCountAsResidents)
{
    PagesDriver pages;
    const PageReservation preview = pages_admit_preview(pages.get());
    ASSERT_EQ(preview.status, PageStatusDone);
    // A preview that is neither parked nor adopted blocks a second one.
    EXPECT_EQ(pages_admit_preview(pages.get()).status, PageStatusBusy);
    EXPECT_EQ(pages.status(1, 1).residents, 1u);
    EXPECT_EQ(pages_park_preview(pages.get(), preview.page), 1u);
    // Parking works once; a preview that is already parked answers 0 and stays as it is.
    EXPECT_EQ(pages_park_preview(pages.get(), preview.page), 0u);
    EXPECT_EQ(pages.status(1, 1).residents, 1u);

    const PageReservation priv = pages_admit_private(pages.get());
    ASSERT_EQ(priv.status, PageStatusDone);
    EXPECT_EQ(pages.status(1, 1).residents, 2u);

    // Adopting the parked preview makes it the frame's page without opening anything.
    EXPECT_EQ(pages_adopt_preview(pages.get(), preview.page, 1, 1, 0), 1u);
    const auto adopted = pages.drain();
    ASSERT_EQ(adopted.size(), 1u);
    // The Create names the id the preview already had, and the resident count stays at 2: adoption
    // changes what the page belongs to and adds no page.
    EXPECT_EQ(adopted[0].kind, PageEffectCreate);
    EXPECT_EQ(adopted[0].page, preview.page);
    EXPECT_EQ(pages.status(1, 1).residents, 2u);
    // This succeeds though no Created event was reported for the adopted page, so adoption does
    // not count as an outstanding opening.
    EXPECT_EQ(pages_prepare(pages.get(), 1, 2, 0), PageStatusDone);
    EXPECT_EQ(pages_adopt_preview(pages.get(), preview.page, 1, 3, 0), 0u);
    // Empties the queue so that the two refusals below come from the prepared page still opening,
    // and not from waiting effects.
    pages.drain();

    // Opening: neither a preview nor a private page may start.
    EXPECT_EQ(pages_admit_preview(pages.get()).status, PageStatusOpenInProgress);
    EXPECT_EQ(pages_admit_private(pages.get()).status, PageStatusOpenInProgress);

    // There were three residents with the prepared page; releasing the private one takes it out of
    // the count at once.
    pages_release_private(pages.get(), priv.page);
    EXPECT_EQ(pages.status(1, 1).residents, 2u); // the adopted preview and the prepared page
}

TEST(Pages, ProtectTakesReasonsUpToElevenOnly)
{
    PagesDriver pages;
    const std::uint64_t a = pages.open(1, 1, true, 0);
    // Each reason is one bit of the mask: reason 0, set by opening in the foreground, reads as 1,
    // and reason 10 below as 1 << 10.
    EXPECT_EQ(pages.status(1, 1).protections, 1u);
    // Reasons beyond the range are ignored without an error, so the mask keeps its value.
    pages_protect(pages.get(), a, 12, true);
    pages_protect(pages.get(), a, 31, true);
    pages_protect(pages.get(), a, 100, true);
    EXPECT_EQ(pages.status(1, 1).protections, 1u);
    pages_protect(pages.get(), a, 10, true);
    pages_protect(pages.get(), a, 0, false);
    EXPECT_EQ(pages.status(1, 1).protections, 1u << 10);

    // An unknown frame reads as zero in its own fields, while residents counts the pages of the
    // whole registry and still includes A.
    const PageStatus none = pages.status(1, 2);
    EXPECT_EQ(none.page, 0u);
    EXPECT_EQ(none.state, 0u);
    EXPECT_EQ(none.protections, 0u);
    EXPECT_EQ(none.residents, 1u);
}

// Page A (frame 1) is left Retained and unprotected behind a focused page B (frame 2).
struct IdlePage : ::testing::Test {
    void SetUp() override
    {
        a = pages.open(1, 1, true, 0);
        // Opening B moves focus off A, which the state check below relies on. B keeps protection
        // reason 0, so A is the one page maintenance may take.
        b = pages.open(1, 2, true, 0);
        pages_protect(pages.get(), a, 0, false);
        ASSERT_EQ(pages.state(1, 1), PageStateRetained);
    }

    // Runs one maintenance pass that must freeze exactly `page` (A unless told), and returns the token.
    std::uint64_t pause(std::uint64_t now, std::uint64_t grace, std::uint64_t page = 0)
    {
        if (page == 0)
            page = a;
        // The pass has to end in one tick, and one effect in the queue means that no other page
        // qualified at this time. Callers see to that by leaving the other pages focused,
        // protected or already frozen.
        EXPECT_EQ(pages_tick(pages.get(), now, grace, false, true), 0u);
        const auto effects = pages.drain();
        EXPECT_EQ(effects.size(), 1u);
        // The expectation above does not stop the function, so this keeps the indexing below
        // within the list; the 0 returned matches no real request.
        if (effects.size() != 1)
            return 0;
        EXPECT_EQ(effects[0].kind, PageEffectPause);
        EXPECT_EQ(effects[0].page, page);
        return effects[0].token;
    }

    PagesDriver pages;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
};

TEST_F(IdlePage, MissedFreezeDeadlineFailsThePage)
{
    // Not idle for the grace time yet: no freeze.
    EXPECT_EQ(pages_tick(pages.get(), 999, 1'000, false, true), 0u);
    EXPECT_TRUE(pages.drain().empty());
    // A has been idle since 0, so 1,000 is the first time that satisfies the grace.
    const std::uint64_t token = pause(1'000, 1'000);
    ASSERT_NE(token, 0u);
    EXPECT_EQ(pages.state(1, 1), PageStatePausing);

    // The freeze was requested at 1,000 and has 2,000 to be answered: at 2,999 it is still
    // pending, at 3,000 it has failed.
    pages_tick(pages.get(), 2'999, 1'000, false, true);
    EXPECT_TRUE(pages.drain().empty());
    EXPECT_EQ(pages.state(1, 1), PageStatePausing);

    // The deadline is noticed by a tick, not by a timer. The page fails without any effect, and
    // protection reason 0 comes back.
    pages_tick(pages.get(), 3'000, 1'000, false, true);
    EXPECT_TRUE(pages.drain().empty());
    EXPECT_EQ(pages.state(1, 1), PageStateFailed);
    EXPECT_EQ(pages.status(1, 1).protections, 1u);
    // The late answer no longer applies.
    EXPECT_EQ(pages.event(PageEventLifecycleResult, a, 3'001, true, token), 0u);

    // Activation retries with an unfreeze under a new token.
    EXPECT_EQ(pages_activate(pages.get(), 1, 1, 3'100), a);
    const auto effects = pages.drain();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].kind, PageEffectDeactivate);
    EXPECT_EQ(effects[0].page, b);
    EXPECT_EQ(effects[1].kind, PageEffectResume);
    // A fresh token keeps a late answer to the old freeze from passing as the answer to this
    // request.
    EXPECT_NE(effects[1].token, token);
    EXPECT_EQ(pages.state(1, 1), PageStateResuming);
    EXPECT_EQ(pages.event(PageEventLifecycleResult, a, 3'200, true, effects[1].token), 1u);
    EXPECT_EQ(pages.drainKinds(), Kinds {PageEffectActivate});
    EXPECT_EQ(pages.state(1, 1), PageStateActive);
}

TEST_F(IdlePage, FrozenPageResumesByPromotionOneAtATime)
{
    const std::uint64_t token = pause(1'000, 1'000);
    ASSERT_EQ(pages.event(PageEventLifecycleResult, a, 1'100, true, token), 1u);
    ASSERT_EQ(pages.state(1, 1), PageStatePaused);
    // Freeze B as well, behind a newly focused C. A navigation cannot overtake the outstanding freeze.
    pages.open(1, 3, true, 1'200);
    pages_protect(pages.get(), b, 0, false);
    const std::uint64_t token_b = pause(3'000, 1'000, b);
    // The navigation leaves B in Pausing, so the answer below still matches its token and takes
    // the page to Paused.
    pages.event(PageEventNavigation, b);
    EXPECT_EQ(pages.state(1, 2), PageStatePausing);
    pages.event(PageEventLifecycleResult, b, 3'100, true, token_b);
    ASSERT_EQ(pages.state(1, 2), PageStatePaused);

    EXPECT_EQ(pages_promote(pages.get(), 1, 1, 4'000), a);
    const auto resume = pages.drain();
    // Promotion thaws A without giving it focus, so there is no Deactivate for C.
    ASSERT_EQ(resume.size(), 1u);
    EXPECT_EQ(resume[0].kind, PageEffectResume);
    EXPECT_EQ(pages_promote(pages.get(), 1, 2, 4'000), 0u); // another page is under promotion
    // Asking again for the page under promotion returns it but queues no second Resume.
    EXPECT_EQ(pages_promote(pages.get(), 1, 1, 4'000), a);
    EXPECT_TRUE(pages.drain().empty());
    EXPECT_EQ(pages.event(PageEventLifecycleResult, a, 4'100, true, resume[0].token), 1u);
    // A ends in Retained because C still holds focus. With this answer the promotion is over, and
    // B can have its turn.
    EXPECT_EQ(pages.state(1, 1), PageStateRetained);
    EXPECT_EQ(pages_promote(pages.get(), 1, 2, 4'200), b);
    EXPECT_EQ(pages.drainKinds(), Kinds {PageEffectResume});
    EXPECT_EQ(pages.state(1, 3), PageStateActive);
}

TEST_F(IdlePage, BackgroundPageRetiresAfterItsIdleTime)
{
    // A is on plenix 1; the window switches to plenix 2 at T = 1,000.
    pages.open(2, 1, true, 1'000);
    pages_select_plenix(pages.get(), 2, 1'000, 300'000);

    // The switch at 1,000 plus the idle time of 300,000 makes A due at 301,000, so this tick is
    // one short.
    pages_tick(pages.get(), 300'999, kNoGrace, false, true);
    EXPECT_TRUE(pages.drain().empty());
    pages_tick(pages.get(), 301'000, kNoGrace, false, false);
    EXPECT_TRUE(pages.drain().empty()) << "the caller did not allow a close";

    // Same time and settings as the tick before, but now a close is allowed. B is in the
    // background too and stays, since its protection was not lifted.
    EXPECT_EQ(pages_tick(pages.get(), 301'000, kNoGrace, false, true), 0u);
    const auto effects = pages.drain();
    ASSERT_EQ(effects.size(), 2u);
    // A close queues Deactivate ahead of Close even though A does not hold focus here.
    EXPECT_EQ(effects[0].kind, PageEffectDeactivate);
    EXPECT_EQ(effects[0].page, a);
    EXPECT_EQ(effects[1].kind, PageEffectClose);
    EXPECT_EQ(effects[1].page, a);
    EXPECT_EQ(effects[1].detail, PageCloseAutomatic);
    EXPECT_EQ(pages.state(1, 1), PageStateClosing);

    pages.event(PageEventClosed, a, 301'001);
    EXPECT_EQ(pages.status(1, 1).page, 0u);
    // The two left are B and the page on plenix 2.
    EXPECT_EQ(pages.status(1, 1).residents, 2u);
}

TEST_F(IdlePage, CriticalPressureRetiresAfterTheGraceTime)
{
    // No plenix was selected, so the idle time of background pages plays no part: under critical
    // pressure a page is due once the grace time has passed, here at 5,000.
    pages_tick(pages.get(), 4'999, 5'000, true, true);
    EXPECT_TRUE(pages.drain().empty());
    pages_tick(pages.get(), 5'000, 5'000, true, true);
    const auto effects = pages.drain();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[1].kind, PageEffectClose);
    EXPECT_EQ(effects[1].page, a);
}

TEST_F(IdlePage, OneCloseAtATime)
{
    // C takes focus from B, so that B, once unprotected, is a page that both the caller and
    // maintenance could close.
    const std::uint64_t c = pages.open(1, 3, true, 0);
    pages_protect(pages.get(), b, 0, false);

    ASSERT_EQ(pages.event(PageEventClose, a, 10, true), 1u);
    EXPECT_EQ(pages.drainKinds(), (Kinds {PageEffectDeactivate, PageEffectClose}));
    // Neither the caller nor maintenance may start a second close; maintenance may still freeze.
    EXPECT_EQ(pages.event(PageEventClose, b, 10, true), 0u);
    // B has been idle far beyond the grace and pressure is critical, so it would be closed if A's
    // close were not still out. It is frozen instead.
    pages_tick(pages.get(), 10'000, 1'000, true, true);
    const auto freeze = pages.drain();
    ASSERT_EQ(freeze.size(), 1u);
    EXPECT_EQ(freeze[0].kind, PageEffectPause);
    EXPECT_EQ(freeze[0].page, b);

    // The one exception: a focused page that was never created is abandoned beside it.
    const PageReservation d = pages_admit_frame(pages.get(), 1, 4, true, 20);
    pages.drain();
    // Page 0 names no page; the event applies to whichever page holds focus, here D.
    EXPECT_EQ(pages.event(PageEventDeactivate, 0, 30), 1u);
    const auto abandoned = pages.drain();
    ASSERT_EQ(abandoned.size(), 2u);
    EXPECT_EQ(abandoned[1].kind, PageEffectClose);
    EXPECT_EQ(abandoned[1].page, d.page);
    EXPECT_EQ(abandoned[1].detail, PageCloseAbandoned);
    EXPECT_EQ(pages.state(1, 1), PageStateClosing);
    EXPECT_EQ(pages.state(1, 4), PageStateClosing);

    // Two closes are out, and the end of one is not enough: C can be closed once D is reported
    // closed as well.
    pages.event(PageEventClosed, a, 40);
    EXPECT_EQ(pages.event(PageEventClose, c, 40, true), 0u) << "the abandoned close is still out";
    pages.event(PageEventClosed, d.page, 40);
    EXPECT_EQ(pages.event(PageEventClose, c, 50, true), 1u);
}

TEST_F(IdlePage, RefusedCloseReturnsThePageAndProtectsIt)
{
    struct Row {
        const char* name;
        bool freeze_first;
        std::uint32_t back_to;
    };
    // Both rows use the same page in sequence: the first leaves A Retained, which is the state the
    // second has to freeze it from.
    const Row rows[] = {{"retained", false, PageStateRetained}, {"paused", true, PageStatePaused}};
    std::uint64_t now = 1'000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Lifts the protection that the refused close of the previous row left behind; in the
        // first row there is nothing to lift.
        pages_protect(pages.get(), a, 10, false);
        if (row.freeze_first) {
            const std::uint64_t token = pause(now, 0);
            pages.event(PageEventLifecycleResult, a, now, true, token);
        }
        ASSERT_EQ(pages.event(PageEventClose, a, now, true), 1u);
        // Removes the effects of the close itself. Otherwise the tick below would refuse, and the
        // loop would find this Close instead of one from maintenance.
        pages.drain();
        pages_close_refused(pages.get(), a);
        // The page returns to the state it had before the close, so a frozen page is still frozen.
        EXPECT_EQ(pages.state(1, 1), row.back_to);
        EXPECT_EQ(pages.status(1, 1).protections, 1u << 10);
        // Protected now: maintenance never closes it, even under critical pressure.
        pages_tick(pages.get(), now + 1'000'000, 0, true, true);
        for (const PageEffectRecord& effect : pages.drain())
            EXPECT_NE(effect.kind, PageEffectClose);
        // The tick above ran 1,000,000 ahead of now, so the step is larger to keep time moving
        // forward: 1,001,000 for that tick, then 2,001,000 for the second row.
        now += 2'000'000;
    }
}

TEST_F(IdlePage, NonExplicitCloseRespectsFocusAndProtections)
{
    // The fixture lifted reason 0, so reason 3 is the one protection on A and what refuses the
    // close.
    pages_protect(pages.get(), a, 3, true);
    EXPECT_EQ(pages.event(PageEventClose, a, 0, false), 0u);
    EXPECT_EQ(pages.event(PageEventClose, b, 0, false), 0u) << "b holds focus";
    EXPECT_TRUE(pages.drain().empty());
    // The same page and time as in the refused call: the explicit flag alone overrides both the
    // focus and the protection B still has.
    EXPECT_EQ(pages.event(PageEventClose, b, 0, true), 1u);
    EXPECT_EQ(pages.drainKinds(), (Kinds {PageEffectDeactivate, PageEffectClose}));
}

// The answers have to be zeros, the same as for no page and an empty queue, so that a caller
// without a registry does not take them for a result.
TEST(Pages, NullHandleChangesNothingAndAnswersEmpty)
{
    PageRegistry* none = nullptr;
    EXPECT_EQ(pages_admit_frame(none, 1, 1, true, 0).status, 0u);
    EXPECT_EQ(pages_prepare(none, 1, 1, 0), 0u);
    EXPECT_EQ(pages_activate(none, 1, 1, 0), 0u);
    EXPECT_EQ(pages_reserve_child(none, 1, 0), 0u);
    EXPECT_EQ(pages_load(none, 1, 1, 0), 0u);
    EXPECT_EQ(pages_queued(none), 0u);
    EXPECT_EQ(pages_waiting(none, 1, 1), 0u);
    EXPECT_EQ(pages_promote(none, 1, 1, 0), 0u);
    EXPECT_EQ(pages_event(none, 0, 1, 0, false, 0), 0u);
    // A gated tick answers 1; without a handle it has to be 0, or a caller that repeats the tick
    // while it returns 1 would not stop.
    EXPECT_EQ(pages_tick(none, 0, 0, false, true), 0u);
    EXPECT_EQ(pages_next_effect(none).kind, 0u);
    EXPECT_EQ(pages_status(none, 1, 1).residents, 0u);
    EXPECT_EQ(pages_admit_preview(none).page, 0u);
    EXPECT_EQ(pages_admit_preview(none).status, 0u);
    EXPECT_EQ(pages_park_preview(none, 1), 0u);
    EXPECT_EQ(pages_adopt_preview(none, 1, 1, 1, 0), 0u);
    EXPECT_EQ(pages_keep_private_preview(none, 1), 0u);
    EXPECT_EQ(pages_admit_private(none).status, 0u);
    // The calls from here on return nothing to compare, so the test is that each one comes back
    // without touching the null handle.
    pages_select_plenix(none, 1, 0, 0);
    pages_cancel_load(none, 1, 1);
    pages_cancel_loads(none);
    pages_service_requests(none, 0, 1, 1, false);
    pages_protect(none, 1, 0, true);
    pages_allow_freeze(none, 1, false);
    pages_close_refused(none, 1);
    pages_release_preview(none, 1);
    pages_release_private(none, 1);
    pages_destroy(none);
}

} // namespace
