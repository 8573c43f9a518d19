// How activation brings a page back from each state, and the order in which maintenance freezes
// and retires pages.
#include "renderer/lifecycle/PagesDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

using plenix::lifecycle::testing::PagesDriver;
using Kinds = std::vector<std::uint32_t>;

// Page A on frame 1 behind a focused page B on frame 2.
struct Behind {
    PagesDriver pages;
    std::uint64_t a = 0;
    std::uint64_t b = 0;

    Behind()
    {
        // The order matters: B opens second and takes focus, which leaves A Retained behind it.
        a = pages.open(1, 1, true, 0);
        b = pages.open(1, 2, true, 0);
    }

    // Has maintenance freeze A; returns the request's token.
    std::uint64_t freezeA()
    {
        // A page opened in the foreground carries protection reason 0, which is lifted first so
        // that A qualifies. A has been idle since 0, so with a grace of 100 the tick at 100 is
        // just late enough.
        pages_protect(pages.get(), a, 0, false);
        pages_tick(pages.get(), 100, 100, false, true);
        const auto effects = pages.drain();
        return effects.size() == 1 && effects[0].kind == PageEffectPause ? effects[0].token : 0;
    }
};

// Focus does not move here, so no Deactivate is expected.
TEST(PagesFocus, ActivatingTheShownPageOnlyActivatesItAgain)
{
    PagesDriver pages;
    const std::uint64_t a = pages.open(1, 1, true, 0);
    EXPECT_EQ(pages_activate(pages.get(), 1, 1, 5), a);
    EXPECT_EQ(pages.drainKinds(), Kinds {PageEffectActivate});
    EXPECT_EQ(pages.state(1, 1), PageStateActive);
}

TEST(PagesFocus, ActivationBringsEachStateBack)
{
    struct Row {
        const char* name;
        // Puts A into the state under test; returns the token an Await must carry, or 0.
        std::function<std::uint64_t(Behind&)> arrange;
        Kinds effects;
        std::uint32_t state;
    };
    // B holds focus in each row, so each list starts with its Deactivate. What follows depends on
    // A: Activate if it can be shown, Await if a paint or a freeze answer is outstanding, Resume
    // if it is frozen, and nothing more for a discarded or failed page.
    const Row rows[] =
        {
            {"retained and painted", [](Behind&) { return 0; }, {PageEffectDeactivate, PageEffectActivate},
                PageStateActive},
            {"retained, not painted",
                [](Behind& w) {
        // Navigation takes away the earlier paint, and DocumentReady with a false flag reports a
        // document that has not painted, so A takes focus but stays Loading.
        w.pages.event(PageEventNavigation, w.a);
        w.pages.event(PageEventDocumentReady, w.a, 0, false);
        return 0;
             },
                {PageEffectDeactivate, PageEffectAwait}, PageStateLoading},
            {"pausing", [](Behind& w) { return w.freezeA(); }, {PageEffectDeactivate, PageEffectAwait},
                PageStatePausing},
            {"paused",
                [](Behind& w) {
        // The argument freezeA() runs before event() is entered, so the freeze is requested at 100
        // and then answered with success at 150. The row returns 0 because that token is spent.
        w.pages.event(PageEventLifecycleResult, w.a, 150, true, w.freezeA());
        return 0;
             },
                {PageEffectDeactivate, PageEffectResume}, PageStateResuming},
              {"discarded",
                  [](Behind& w) {
        w.pages.event(PageEventDiscarded, w.a);
        return 0;
               },
                  {PageEffectDeactivate}, PageStateLoading},
        {"load failed",
            [](Behind& w) {
        w.pages.event(PageEventLoadFailed, w.a);
        return 0;
         },
            {PageEffectDeactivate}, PageStateFailed},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Behind w;
        const std::uint64_t token = row.arrange(w);
        // pages_activate refuses while effects wait, so whatever arrange queued has to go first.
        // It also keeps the comparison below to what activation itself queues.
        w.pages.drain();
        EXPECT_EQ(pages_activate(w.pages.get(), 1, 1, 200), w.a);
        const auto effects = w.pages.drain();
        Kinds kinds;
        for (const PageEffectRecord& effect : effects)
            kinds.push_back(effect.kind);
        EXPECT_EQ(kinds, row.effects);
        // Only the pausing row returns a token: its Await must name the freeze request still
        // outstanding. The size check is needed because a failed EXPECT_EQ does not stop the test.
        if (token != 0 && effects.size() == 2) {
            EXPECT_EQ(effects[1].token, token);
        }
        EXPECT_EQ(w.pages.state(1, 1), row.state);
        EXPECT_EQ(w.pages.state(1, 2), PageStateRetained);
    }
}

TEST(PagesFocus, UnpaintedPageIsShownAtItsFirstPaint)
{
    Behind w;
    w.pages.event(PageEventNavigation, w.a);
    pages_activate(w.pages.get(), 1, 1, 10);
    w.pages.drain();
    // These two events differ in the paint flag alone. Without a paint the answer is 0 and nothing
    // is queued; with it the held-back Activate comes out.
    EXPECT_EQ(w.pages.event(PageEventDocumentReady, w.a, 20, false), 0u);
    EXPECT_EQ(w.pages.event(PageEventDocumentReady, w.a, 20, true), 1u);
    EXPECT_EQ(w.pages.drainKinds(), Kinds {PageEffectActivate});
    EXPECT_EQ(w.pages.state(1, 1), PageStateActive);
}

TEST(PagesFocus, FocusArrivingDuringAFreezeThawsThePageAtOnce)
{
    Behind w;
    const std::uint64_t pause = w.freezeA();
    ASSERT_NE(pause, 0u);
    pages_activate(w.pages.get(), 1, 1, 200);
    w.pages.drain();

    // The freeze succeeds, but A has focus by now, so it does not rest in Paused: a Resume with
    // its own token is queued in the same step.
    ASSERT_EQ(w.pages.event(PageEventLifecycleResult, w.a, 300, true, pause), 1u);
    const auto thaw = w.pages.drain();
    ASSERT_EQ(thaw.size(), 1u);
    EXPECT_EQ(thaw[0].kind, PageEffectResume);
    EXPECT_EQ(w.pages.state(1, 1), PageStateResuming);

    ASSERT_EQ(w.pages.event(PageEventLifecycleResult, w.a, 400, true, thaw[0].token), 1u);
    EXPECT_EQ(w.pages.drainKinds(), Kinds {PageEffectActivate});
    EXPECT_EQ(w.pages.state(1, 1), PageStateActive);
}

TEST(PagesFocus, FailedUnfreezeDropsFocusWithoutDeactivate)
{
    Behind w;
    w.pages.event(PageEventLifecycleResult, w.a, 150, true, w.freezeA());
    pages_activate(w.pages.get(), 1, 1, 200);
    const auto resume = w.pages.drain();
    ASSERT_EQ(resume.size(), 2u);
    // Element 0 is the Deactivate for B; element 1 is A's Resume, whose token the failing answer
    // has to carry.
    ASSERT_EQ(w.pages.event(PageEventLifecycleResult, w.a, 300, false, resume[1].token), 1u);
    EXPECT_TRUE(w.pages.drain().empty());
    EXPECT_EQ(w.pages.state(1, 1), PageStateFailed);
    // freezeA lifted reason 0, so bit 0 being set shows that the failure protected the page again.
    EXPECT_EQ(w.pages.status(1, 1).protections, 1u);
    // Nothing holds focus now: dropping focus has nothing to deactivate.
    w.pages.event(PageEventResignFocus, 0, 310);
    EXPECT_TRUE(w.pages.drain().empty());
}

// Pages A, B on plenix 1 and C, D on plenix 2, unprotected and idle, behind a focused page of
// plenix 3; plenix 2 is shown.
struct Retirement : ::testing::Test {
    void SetUp() override
    {
        // All four open at time 0, so opening order alone decides recency: idle[0] is the least
        // recently used, idle[3] the most.
        for (const auto& [plenix, frame] : {std::pair {1, 1}, {1, 2}, {2, 1}, {2, 2}}) {
            const std::uint64_t page = pages.open(plenix, frame, true, 0);
            pages_protect(pages.get(), page, 0, false);
            idle.push_back(page);
        }
        // Takes focus from the last page above, so that all four are Retained. This page keeps its
        // protection and is no candidate itself.
        pages.open(3, 1, true, 0);
        pages_select_plenix(pages.get(), 2, 0, 300'000);
    }

    // One maintenance pass; the page it closes (reported closed at once), or 0. Under pressure the
    // grace time is 1 s; otherwise it is out of reach, so that nothing is frozen on the way.
    std::uint64_t retire(std::uint64_t now, bool critical)
    {
        const std::uint64_t grace = critical ? 1'000 : std::numeric_limits<std::uint64_t>::max();
        // A tick that returns 1 has pages left to visit, so the pass is continued at the same time
        // until it ends.
        while (pages_tick(pages.get(), now, grace, critical, true) == 1) { }
        std::uint64_t closed = 0;
        for (const PageEffectRecord& effect : pages.drain()) {
            if (effect.kind == PageEffectClose)
                closed = effect.page;
        }
        // Maintenance starts no second close while one is out; reporting this one lets the next
        // call retire another page.
        if (closed != 0)
            pages.event(PageEventClosed, closed, now);
        pages.drain();
        return closed;
    }

    PagesDriver pages;
    std::vector<std::uint64_t> idle;
};

TEST_F(Retirement, CriticalPressurePrefersBackgroundPagesLeastRecentFirst)
{
    EXPECT_EQ(retire(999, true), 0u) << "within the grace time";
    std::vector<std::uint64_t> order;
    // Each pass closes one page. The two on background plenix 1 go before the two on shown plenix
    // 2, and the fifth pass finds no candidate.
    for (int i = 0; i < 5; ++i)
        order.push_back(retire(1'000 + i, true));
    EXPECT_EQ(order, (std::vector<std::uint64_t> {idle[0], idle[1], idle[2], idle[3], 0}));
}

TEST_F(Retirement, WithoutPressureOnlyBackgroundPagesRetire)
{
    // Plenix 1 went to the background at 0, so 299,999 is one short of the idle time. C and D stay
    // even at 10,000,000 because their plenix is shown.
    EXPECT_EQ(retire(299'999, false), 0u);
    EXPECT_EQ(retire(300'000, false), idle[0]);
    EXPECT_EQ(retire(300'001, false), idle[1]);
    EXPECT_EQ(retire(10'000'000, false), 0u);
}

TEST_F(Retirement, PagesNotAllowedToFreezeStay)
{
    // The freeze permission also decides about closing: without it not even critical pressure
    // retires a page.
    for (const std::uint64_t page : idle)
        pages_allow_freeze(pages.get(), page, false);
    EXPECT_EQ(retire(10'000'000, true), 0u);
    pages_allow_freeze(pages.get(), idle[2], true);
    EXPECT_EQ(retire(10'000'001, true), idle[2]);
}

TEST_F(Retirement, ReselectingTheShownPlenixOnlyStoresTheIdleTime)
{
    // Had this restarted the clock, A would be due at 50,000 + 10,000 = 60,000 and not at 10,000.
    pages_select_plenix(pages.get(), 2, 50'000, 10'000);
    EXPECT_EQ(retire(9'999, false), 0u);
    EXPECT_EQ(retire(10'000, false), idle[0]) << "background since the switch at 0, not the reselection";
}

TEST_F(Retirement, SwitchingBackBringsPagesToTheForeground)
{
    pages_select_plenix(pages.get(), 1, 100, 300'000);
    // C and D went to the background at 100; A and B are shown again.
    EXPECT_EQ(retire(300'099, false), 0u);
    // C is due at 100 + 300,000 = 300,100. A and B, in the background from 0 to 100, would have
    // been due at 300,000 had they not been shown again.
    EXPECT_EQ(retire(300'100, false), idle[2]);
}

TEST(PagesMaintenance, PassSpreadOverTicksSurvivesClosingThePageUnderItsCursor)
{
    PagesDriver pages;
    std::vector<std::uint64_t> opened;
    // One tick visits 32 pages, so 40 need two. Opening order is again the recency order, which
    // makes opened[32] the 33rd.
    for (std::uint64_t frame = 1; frame <= 40; ++frame)
        opened.push_back(pages.open(1, frame, true, 0));
    EXPECT_EQ(pages_tick(pages.get(), 10, 1'000'000, false, true), 1u) << "32 of 40 pages visited";

    // The 33rd least recently touched page is next in the pass.
    ASSERT_EQ(pages.event(PageEventClose, opened[32], 10, true), 1u);
    pages.drain();
    pages.event(PageEventClosed, opened[32], 10);
    // Of the 8 pages left, one is gone, and this tick visits the other 7.
    EXPECT_EQ(pages_tick(pages.get(), 11, 1'000'000, false, true), 0u) << "the pass ends";
    EXPECT_EQ(pages_tick(pages.get(), 12, 1'000'000, false, true), 1u) << "a new pass over 39 pages";
    // The new pass visited 32 of 39 pages in its first tick and ends here with the remaining 7.
    EXPECT_EQ(pages_tick(pages.get(), 12, 1'000'000, false, true), 0u);
    EXPECT_TRUE(pages.drain().empty());
}

} // namespace
