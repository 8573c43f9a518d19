/*
 * Follows pages through their life in a window's bridge: loading, becoming live, parking, pausing,
 * navigating and closing. Requests go to the real page registry, whose queued effects the bridge
 * carries out on a fake view and an embedded page from the test's factory. What comes of them is
 * read from the delegate's events, the view's recorded calls, the bridge's tables and the
 * registry's status. Time and the main queue move only when a test moves them, so a typical test
 * acts, pumps the queue and then checks. Environment values have to be set before the bridge is
 * first used, since its settings are read when it is made.
 */
#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"
#include "native/bridge/FakeEmbeddedPage.h"
#include "native/bridge/FakeHostView.h"
#include "native/bridge/PageBudget.h"
#include "native/bridge/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;
using testing::FakeEmbeddedPage;
using testing::FakeFactory;
using testing::FakeHostView;
using testing::RecordingDelegate;
using testing::TestEnvironment;

constexpr std::uint64_t plenix = 11;

// Recorded events carry their kind as a plain integer, so expected kinds are converted before they
// are compared.
std::int64_t k(BrowserEventKind kind)
{
    return static_cast<std::int64_t>(kind);
}

// A window's bridge over the real registry, with a recording view, an app-made page factory, a
// fake clock and a main queue the test pumps.
class BridgeLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.advance(100s);              // lifecycle time well past zero
        factory.scrollAnswer = QPointF(); // closes wait for the page's scroll position
    }

    // Made on first use, so that a test can still fill the environment beforehand. Values set
    // after the first call, including one made through registry() or livePage, do not reach the
    // settings of this bridge.
    BrowserBridge& bridge()
    {
        if (!m_bridge) {
            BrowserBridgeServices services;
            services.clock = &clock;
            services.mainQueue = &queue;
            services.timers = &timers;
            services.settings = BridgeSettings::read(environment.lookup());
            // The view holds a shared pointer to the record, so the test can go on reading the
            // calls whatever becomes of the view itself.
            services.makeHostView = [view = view](QRectF, bool) {
                return std::make_unique<FakeHostView>(view, plenix);
            };
            auto made = BrowserBridge::create("about:blank", nullptr, nullptr, false, std::move(services));
            EXPECT_TRUE(made.has_value());
            m_bridge = std::move(*made);
            m_bridge->setDelegate(&delegate);
            m_bridge->setEmbeddedPages(&factory);
        }
        return *m_bridge;
    }
    PageRegistry* registry() { return bridge().registry(); }

    // Asks the registry for the frame's page as loading does, and executes what it queues.
    std::uint32_t load(std::uint64_t frame)
    {
        // The result is the registry's answer to the request, taken before the effects run. A
        // failure while carrying them out does not show here:
        // ARefusedDisplayLeavesTheFrameWithoutPage also gets PageStatusDone.
        const std::uint32_t result = pages_load(registry(), plenix, frame, bridge().lifecycleNow());
        bridge().effects();
        return result;
    }

    // A frame that is the target, whose page the registry made and the app's factory supplied.
    std::shared_ptr<BrowserPage> livePage(std::uint64_t frame = 3)
    {
        // Focus, selection and the pending activation come before the load, because they decide
        // whether the new page is treated as the target and gets the input.
        view->ownsInputFocus = true;
        bridge().selectPlenix(plenix, frame);
        BrowserBridgeTestAccess::setPendingActivation(bridge(), frameKey(plenix, frame));
        EXPECT_EQ(load(frame), PageStatusDone);
        queue.runUntilIdle();
        auto page = bridge().boundPage(plenix, frame);
        EXPECT_NE(page, nullptr);
        // EXPECT_NE does not leave the function, so the pointer is tested again before its id is
        // read. The surface callback is what turns the loaded page live, as the first test below
        // shows step by step.
        if (page)
            view->focusCallbacks.surface(page->pageID);
        queue.runUntilIdle();
        // Drops what the set-up produced, so that a test sees just the events and calls of its own
        // actions.
        delegate.events.clear();
        view->calls.clear();
        return page;
    }

    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    TestEnvironment environment;
    std::shared_ptr<FakeHostView::Record> view = std::make_shared<FakeHostView::Record>();
    FakeFactory factory;
    RecordingDelegate delegate;

private:
    // Declared last and therefore destroyed first: the bridge holds pointers to the clock, timers,
    // queue, factory and delegate above, which have to outlive it.
    std::unique_ptr<BrowserBridge> m_bridge;
};

TEST_F(BridgeLifecycleTest, LoadOfTheTargetCreatesTheSurfaceMakesItLive)
{
    view->ownsInputFocus = true;
    bridge().selectPlenix(plenix, 3);
    BrowserBridgeTestAccess::setPendingActivation(bridge(), frameKey(plenix, 3));
    delegate.events.clear();

    ASSERT_EQ(load(3), PageStatusDone);
    queue.runUntilIdle();
    const auto page = bridge().boundPage(plenix, 3);
    ASSERT_NE(page, nullptr);
    // The loading event comes before the created one and already carries the id of the page, as
    // the next check shows.
    EXPECT_EQ(delegate.kinds(),
        (std::vector<std::int64_t> {k(BrowserEventKind::loading), k(BrowserEventKind::created)}));
    EXPECT_EQ(delegate.events[0].pageID, page->pageID);
    EXPECT_EQ(factory.requests, 1);
    ASSERT_EQ(factory.pages.size(), 1u);
    EXPECT_EQ(factory.pages[0]->loads, std::vector<std::string> {"about:blank"});
    EXPECT_EQ(bridge().createdCount(), 1u);
    EXPECT_TRUE(bridge().pendingActivation().empty());
    // The target frame loads; the activation that waited for the page is asked for at once.
    EXPECT_EQ(view->calls, (std::vector<std::string> {"prepare 1", "beginLoading 1"}));

    delegate.events.clear();
    view->calls.clear();
    // Up to here the page exists but is not live. Once the view reports its surface, the bridge
    // selects it, resumes input, marks it painted and ready, and tells the delegate.
    view->focusCallbacks.surface(page->pageID);
    queue.runUntilIdle();
    EXPECT_EQ(view->calls, (std::vector<std::string> {"select 1", "resumeInput 1"}));
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::lifecycleState)});
    EXPECT_EQ(delegate.events[0].value, "Live");
    EXPECT_TRUE(bridge().painted().contains(page->pageID));
    EXPECT_TRUE(bridge().ready().contains(page->pageID));
    EXPECT_EQ(pages_status(registry(), plenix, 3).state, PageStateActive);
}

TEST_F(BridgeLifecycleTest, AFrameThatIsNotTheTargetLoadsWithoutInput)
{
    // Frame 3 is selected but never loaded, so the page for frame 4 comes up in the background.
    // Owning the input focus is not enough to give that page a loading edge.
    view->ownsInputFocus = true;
    bridge().selectPlenix(plenix, 3);
    ASSERT_EQ(load(4), PageStatusDone);
    queue.runUntilIdle();
    ASSERT_NE(bridge().boundPage(plenix, 4), nullptr);
    EXPECT_EQ(view->calls, std::vector<std::string> {"prepare 1"}); // no loading edge for a background frame
}

TEST_F(BridgeLifecycleTest, ARefusedDisplayLeavesTheFrameWithoutPage)
{
    view->prepareAnswer = false;
    bridge().selectPlenix(plenix, 3);
    delegate.events.clear();
    // The registry accepts the load, and the refusal appears later, when the effect asks the view
    // to prepare. It is told as an event, not as a status.
    ASSERT_EQ(load(3), PageStatusDone);
    queue.runUntilIdle();
    EXPECT_EQ(bridge().boundPage(plenix, 3), nullptr);
    EXPECT_EQ(bridge().pageCount(), 0u);
    EXPECT_TRUE(bridge().suppressedTargets().contains(frameKey(plenix, 3)));
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::creationFailed)});
    EXPECT_EQ(delegate.events[0].value, "Plenix could not prepare a display for this page.");
    // The display is prepared before the app's factory is asked, so a refusal leaves no embedded
    // page to clean up.
    EXPECT_EQ(factory.requests, 0);
}

TEST_F(BridgeLifecycleTest, AClosedPageIsToldAsClosedThenReleasedInTwoRecords)
{
    const auto page = livePage();
    // Copied because the checks below look the page up by id after the bridge has let go of it.
    const std::uint64_t id = page->pageID;
    bridge().releasePage();
    queue.runUntilIdle();

    // The registry parks the page before it closes it.
    ASSERT_EQ(delegate.kinds(),
        (std::vector<std::int64_t> {k(BrowserEventKind::lifecycleState), k(BrowserEventKind::closed),
            k(BrowserEventKind::pageReleased)}));
    EXPECT_EQ(delegate.events[0].value, "Retained");
    // The closing events still name their page and frame, although the tables no longer hold the
    // page by the time the queue is idle.
    for (const BrowserEvent& event : delegate.events) {
        EXPECT_EQ(event.pageID, id);
        EXPECT_EQ(event.frameID, 3u);
    }
    EXPECT_EQ(factory.pages[0]->closes, 1);
    // The disposal takes the page out of every table and tells the registry.
    EXPECT_EQ(bridge().page(id), nullptr);
    EXPECT_EQ(bridge().boundPage(plenix, 3), nullptr);
    EXPECT_FALSE(bridge().ready().contains(id));
    // Page 0 stands for a frame without a page.
    EXPECT_EQ(pages_status(registry(), plenix, 3).page, 0u);
    EXPECT_TRUE(bridge().suppressedTargets().contains(frameKey(plenix, 3)));
}

TEST_F(BridgeLifecycleTest, APageThatStaysLeavesTheRegistrysClosingState)
{
    const auto page = livePage();
    // The embedded page answers the close with cancelled, as a page does that is to stay open.
    factory.pages.at(0)->onClose = [](FakeEmbeddedPage::Record& record) { record.callbacks.cancelled(); };
    bridge().releasePage();
    queue.runUntilIdle();
    // Searched for, not indexed, because lifecycle events surround the refusal.
    const auto refused = std::find_if(delegate.events.begin(), delegate.events.end(),
        [](const BrowserEvent& event) { return event.kind == k(BrowserEventKind::closeRefused); });
    ASSERT_NE(refused, delegate.events.end());
    EXPECT_EQ(refused->value, "Close canceled \u2014 page retained");
    EXPECT_EQ(bridge().page(page->pageID), page);
    // The kept page is the target: it is made live again after the refusal.
    EXPECT_EQ(delegate.events.back().kind, k(BrowserEventKind::lifecycleState));
    EXPECT_EQ(delegate.events.back().value, "Live");
    const PageStatus status = pages_status(registry(), plenix, 3);
    EXPECT_EQ(status.state, PageStateActive);
    // The refusal leaves bit 10 set in the page's protections although the page is active again.
    EXPECT_NE(status.protections & (1u << 10), 0u);

    // The next close is accepted and goes through.
    factory.pages.at(0)->onClose = [](FakeEmbeddedPage::Record& record) { record.callbacks.closed(); };
    // That protection does not stop an explicit release: the second close, which the page accepts,
    // removes it.
    delegate.events.clear();
    bridge().releasePage();
    queue.runUntilIdle();
    EXPECT_EQ(bridge().page(page->pageID), nullptr);
}

TEST_F(BridgeLifecycleTest, TheRegistryPausesAnIdleParkedPageAndHearsTheResult)
{
    // Both values must be in place before livePage makes the bridge.
    environment.values["PLENIX_TEST_MODE"] = "1";
    environment.values["PLENIX_LIFECYCLE_PREFLIGHT"] = "1"; // no grace
    // Both passes run on the same bridge, so the second uses frames 5 and 6 to stay clear of the
    // pages left by the first.
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        const std::uint64_t parkedFrame = accepted ? 3 : 5;
        const auto parked = livePage(parkedFrame);
        livePage(parkedFrame + 1); // parks the first
        ASSERT_EQ(pages_status(registry(), plenix, parkedFrame).state, PageStateRetained);
        // The newest page belongs to the neighbour frame, so the parked one is next to last: index
        // 0 of two pages in the first pass, index 2 of four in the second.
        FakeEmbeddedPage::Record& embedded = *factory.pages.at(factory.pages.size() - 2);
        // Unknown activity counts as a protection, see ActivityBecomesProtections. The page has to
        // report itself idle before it can be paused.
        embedded.activity.activityKnown = true;
        embedded.freezeAccepted = accepted;
        delegate.events.clear();
        view->calls.clear();

        // The pause may need more than one round of service and queue. The loop stops at the first
        // freeze, and the limit of four turns a pause that never comes into a failure instead of a
        // hang.
        for (int pass = 0; pass < 4 && embedded.freezes.empty(); ++pass) {
            bridge().serviceLifecycle();
            queue.runUntilIdle();
        }
        ASSERT_EQ(embedded.freezes, std::vector<bool> {true});
        ASSERT_FALSE(delegate.events.empty());
        const BrowserEvent& result = delegate.events.back();
        EXPECT_EQ(result.kind, k(BrowserEventKind::lifecycleState));
        // A state that answers a request of the registry carries the number of that operation.
        EXPECT_NE(result.operation, 0u);
        if (accepted) {
            EXPECT_EQ(result.value, "Paused");
            EXPECT_EQ(pages_status(registry(), plenix, parkedFrame).state, PageStatePaused);
            EXPECT_EQ(bridge().lifecycleFailures(), 0u);
        } else {
            EXPECT_EQ(result.value, BrowserPage::lifecycleFailure);
            EXPECT_EQ(pages_status(registry(), plenix, parkedFrame).state, PageStateFailed);
            // The count belongs to the bridge, which both passes share. It is 1 because the
            // accepted pause before added nothing.
            EXPECT_EQ(bridge().lifecycleFailures(), 1u);
            EXPECT_EQ(view->calls.back(), "endInput " + std::to_string(parked->pageID));
        }
    }
}

TEST_F(BridgeLifecycleTest, AFrameUnderRemovalTellsOnlyOfItsClosing)
{
    const auto page = livePage();
    // Marked directly, without starting a removal, so the page itself stays and can still emit.
    BrowserBridgeTestAccess::markRemoving(bridge(), frameKey(plenix, 3));
    const struct {
        BrowserEventKind kind;
        bool delivered;
    } cases[] = {
        {BrowserEventKind::captionPublished, false},
        {BrowserEventKind::addressChanged, false},
        {BrowserEventKind::closing, true},
        {BrowserEventKind::closeRefused, true},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the size below is 0 or 1 for this event alone.
        delegate.events.clear();
        page->emitEvent(c.kind, "value");
        EXPECT_EQ(delegate.events.size(), c.delivered ? 1u : 0u) << k(c.kind);
    }
    // The tables still follow the page.
    EXPECT_EQ(bridge().titles().at(frameKey(plenix, 3)), "value");
}

TEST_F(BridgeLifecycleTest, ProgressOfAStalePageIsOnlyCounted)
{
    const auto page = livePage();
    // A second object with the same page, plenix and frame ids and the same session, but not the
    // one the bridge has in its table. Comparing ids would not tell the two apart, so the bridge
    // has to compare the page itself.
    auto stale = BrowserPage::create("about:blank", bridge().plenixView(), PageSwitches::read(environment.lookup()));
    stale->pageID = page->pageID;
    stale->plenixID = plenix;
    stale->frameID = 3;
    stale->setSession(&bridge());

    stale->updateProgress(0.5);
    // A second of time and a pump let delayed progress come through, so the empty lists below mean
    // that it was dropped and not that it is still on its way.
    clock.advance(1s);
    queue.runUntilIdle();
    EXPECT_EQ(bridge().progressUpdates(), 1u);
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_TRUE(view->progress.empty());

    page->updateProgress(0.25);
    clock.advance(1s);
    queue.runUntilIdle();
    // One update from each page: the stale one is counted too, though it reached neither the
    // delegate nor the view.
    EXPECT_EQ(bridge().progressUpdates(), 2u);
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::progress)});
    ASSERT_EQ(view->progress.size(), 1u);
    EXPECT_EQ(view->progress[0], std::make_pair(page->pageID, 0.25));
}

TEST_F(BridgeLifecycleTest, WaitingIsReportedOncePerChange)
{
    // The target's page is still opening (its creation takes 500 ms), so a second frame waits.
    environment.values["PLENIX_TEST_MODE"] = "1";
    environment.values["PLENIX_CREATION_DELAY_MS"] = "500";
    bridge().selectPlenix(plenix, 3);
    // Done means that the registry took the request. The page itself is still 500 ms away, and
    // that is what makes frame 4 wait.
    ASSERT_EQ(load(3), PageStatusDone);
    delegate.events.clear();
    bridge().loadPlenix(plenix, 4);
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::waiting)});
    EXPECT_EQ(delegate.events[0].value, "Waiting for another page to finish opening. You can cancel this request.");
    EXPECT_EQ(delegate.events[0].frameID, 4u);

    // The reason stays the same through three more rounds, so the single event from before must
    // remain the only one.
    for (int pass = 0; pass < 3; ++pass) {
        bridge().serviceLifecycle();
        queue.runUntilIdle();
    }
    EXPECT_EQ(delegate.events.size(), 1u);

    // Once the first page exists the second frame is served; the withdrawn wait tells nothing.
    delegate.events.clear();
    // Reaches the end of the creation delay exactly. The queue then finishes the first page, and
    // the following service can give the freed place to frame 4.
    clock.advance(500ms);
    queue.runUntilIdle();
    bridge().serviceLifecycle();
    queue.runUntilIdle();
    for (const BrowserEvent& event : delegate.events)
        EXPECT_NE(event.kind, k(BrowserEventKind::waiting));
    EXPECT_NE(bridge().boundPage(plenix, 4), nullptr);
    // Reason 0 means that the frame no longer waits.
    EXPECT_EQ(pages_waiting(registry(), plenix, 4), 0u);
}

TEST_F(BridgeLifecycleTest, WaitingReasonsHaveTheirKindsAndTexts)
{
    // The numbers are handed straight to emitWaiting, so frame 8 needs neither a page nor a
    // request. Reasons 2 and 6 are told as failures that ask the user to load again; 4, 5 and 9
    // are told as waits that can be cancelled, and 5 and 9 share one text.
    const struct {
        std::uint32_t reason;
        BrowserEventKind kind;
        const char* text;
    } cases[] = {
        {2, BrowserEventKind::creationFailed, "Plenix could not allocate this page. Choose Load to try again."},
        {4, BrowserEventKind::waiting, "Waiting for another page to finish opening. You can cancel this request."},
        {5, BrowserEventKind::waiting, "Waiting for this page to finish closing. You can cancel this request."},
        {6, BrowserEventKind::creationFailed,
            "The loading queue is full. Your address is saved. Choose Load to try again."},
        {9, BrowserEventKind::waiting, "Waiting for this page to finish closing. You can cancel this request."},
    };
    for (const auto& c : cases) {
        delegate.events.clear();
        bridge().emitWaiting(c.reason, plenix, 8);
        ASSERT_EQ(delegate.events.size(), 1u);
        EXPECT_EQ(delegate.events[0].kind, k(c.kind)) << c.reason;
        EXPECT_EQ(delegate.events[0].value, c.text);
        EXPECT_EQ(delegate.events[0].frameID, 8u);
    }
}

TEST(PolicyPacing, CriticalPressureClosesAtMostOneAPageASecondAfterAFreshObservation)
{
    const std::uint64_t observed = 50'000;
    // Under critical pressure the observation must be less than 1000 ms old and newer than
    // policyObservation, and the last close at least 1000 ms back. In the row that passes with
    // both limits in play, lastPolicyClose is 49,999 and now is 50,999: the close is 1000 ms old
    // and the observation 999. Without critical pressure none of these times count, as the first
    // row shows. A policy page still alive blocks either way.
    const struct {
        const char* name;
        bool critical;
        bool policyPageAlive;
        std::uint64_t policyObservation;
        std::uint64_t lastPolicyClose;
        std::uint64_t now;
        bool allowed;
    } cases[] = {
        {"normal", false, false, observed, observed, observed, true},
        {"normal, policy page alive", false, true, 0, 0, observed, false},
        {"critical, fresh observation", true, false, 0, 0, observed + 999, true},
        {"critical, observation 1000 ms old", true, false, 0, 0, observed + 1000, false},
        {"critical, no observation since the last close", true, false, observed, 0, observed + 10, false},
        {"critical, last close 999 ms ago", true, false, 0, observed + 1, observed + 1000, false},
        {"critical, last close 1000 ms ago", true, false, 0, observed, observed + 1000, false},
        {"critical, last close 1000 ms ago, observation fresh", true, false, 0, observed - 1, observed + 999, true},
        {"critical, policy page alive", true, true, 0, 0, observed, false},
    };
    for (const auto& c : cases) {
        PageBudget budget;
        budget.lastObservation = observed;
        budget.policyObservation = c.policyObservation;
        budget.lastPolicyClose = c.lastPolicyClose;
        // Held in a local until the check is done, so the page is certain to exist while the
        // budget is asked about it.
        std::shared_ptr<BrowserPage> alive = BrowserPage::create("about:blank", nullptr);
        if (c.policyPageAlive)
            budget.policyPage = alive;
        EXPECT_EQ(budget.policyCloseAllowed(c.critical, c.now), c.allowed) << c.name;
    }
}

TEST_F(BridgeLifecycleTest, NavigationBeginsANewDocumentOrRetainsTheFocusedPixels)
{
    const auto page = livePage();
    const std::uint64_t id = page->pageID;
    ASSERT_TRUE(bridge().ready().contains(id));

    // A view that cannot keep the document: the new one begins at once and readiness starts over.
    page->emitEvent(BrowserEventKind::navigationStarted, "https://one.test/");
    // The old picture is dropped first and input ends after it. Ready and painted are cleared as
    // well, so the page has to earn both again.
    EXPECT_EQ(view->calls, (std::vector<std::string> {"invalidate 1", "endInput 1"}));
    EXPECT_FALSE(bridge().ready().contains(id));
    EXPECT_FALSE(bridge().painted().contains(id));
    // Bit 0 is the protection for work that is active or unknown, and nothing is known yet about
    // the new document.
    EXPECT_NE(pages_status(registry(), plenix, 3).protections & 1u, 0u);
    EXPECT_EQ(bridge().addresses().at(frameKey(plenix, 3)), "https://one.test/");

    // A focused page that can keep its pixels waits for the commit.
    view->calls.clear();
    // From here the fake view agrees to keep the old document on screen, which takes the other
    // path through the same event.
    view->keepsFocusedDocument = true;
    page->emitEvent(BrowserEventKind::navigationStarted, "https://two.test/");
    EXPECT_TRUE(view->calls.empty());
    EXPECT_TRUE(page->retainingFocusPixels);
    // The new address is kept aside on the page until the navigation commits.
    EXPECT_EQ(page->provisionalFocusAddress, "https://two.test/");

    // Pixels of the placeholder preview keep it retaining; real pixels after the commit release it.
    view->progress.clear();
    // The value tells the two kinds of preview event apart: this placeholder must not end the
    // retaining, while \"pixels\" after the commit does.
    page->emitEvent(BrowserEventKind::preview, "preview", 0, true);
    EXPECT_TRUE(page->retainingFocusPixels);
    // The commit makes up for what was put off at the start of the navigation: the same two view
    // calls, in the same order, as for a view that keeps nothing.
    bridge().commitFocusedNavigation(*page);
    EXPECT_EQ(view->calls, (std::vector<std::string> {"invalidate 1", "endInput 1"}));
    EXPECT_TRUE(page->provisionalFocusAddress.empty());
    page->emitEvent(BrowserEventKind::preview, "pixels", 0, true);
    EXPECT_FALSE(page->retainingFocusPixels);
    ASSERT_EQ(view->progress.size(), 1u);
    EXPECT_EQ(view->progress[0].second, -1); // the loading edge goes
}

TEST_F(BridgeLifecycleTest, ActivityBecomesProtections)
{
    const auto page = livePage();
    FakeEmbeddedPage::Record& embedded = *factory.pages.at(0);
    // An empty activity gives the same bit as active work, so a page that has not reported yet is
    // protected as if it were busy.
    const struct {
        const char* name;
        EmbeddedPageActivity activity;
        std::uint32_t bits;
    } cases[] = {
        {"unknown", {}, 1u << 0},
        {"known and idle", {.activityKnown = true}, 0},
        {"active work", {.activityKnown = true, .activeWork = true}, 1u << 0},
        {"edited and audible", {.activityKnown = true, .edited = true, .audible = true}, (1u << 1) | (1u << 6)},
        {"capturing with a prompt, not replayable",
            {.activityKnown = true, .nonReplayable = true, .capturing = true, .promptPending = true},
            (1u << 5) | (1u << 7) | (1u << 11)},
    };
    for (const auto& c : cases) {
        embedded.activity = c.activity;
        // Emptied so that the last entry checked below comes from this round of service.
        embedded.protections.clear();
        bridge().serviceLifecycle();
        queue.runUntilIdle();
        // The whole mask is compared, so bits of the row before must be gone. Edited and audible
        // give 2 + 64 = 66, and the next row must give 32 + 128 + 2048 = 2208 with neither of them
        // left.
        EXPECT_EQ(pages_status(registry(), plenix, 3).protections, c.bits) << c.name;
        // An active page is kept from the engine's discarding whatever its protections.
        ASSERT_FALSE(embedded.protections.empty()) << c.name;
        EXPECT_TRUE(embedded.protections.back()) << c.name;
    }
}

TEST_F(BridgeLifecycleTest, OneLeaveConfirmationAtATime)
{
    const auto first = livePage(3);
    const auto second = livePage(4);
    // Collects the reply functions without calling them, which keeps a question open for as long
    // as the test needs.
    std::vector<std::function<void(bool)>> asked;
    bridge().setConfirmUnload([&](std::function<void(bool)> reply) { asked.push_back(std::move(reply)); });

    std::vector<bool> answers;
    factory.pages.at(0)->callbacks.confirmLeave([&](bool leave) { answers.push_back(leave); });
    factory.pages.at(1)->callbacks.confirmLeave([&](bool leave) { answers.push_back(leave); });
    ASSERT_EQ(asked.size(), 1u); // the second is answered NO without asking the app
    EXPECT_EQ(answers, std::vector<bool> {false});
    // The app's answer goes to the first page. Its true comes second in the list because the other
    // page was turned down at once.
    asked[0](true);
    EXPECT_EQ(answers, (std::vector<bool> {false, true}));

    // Once answered, the next page may ask; a cancelled one tells the app.
    int cancels = 0;
    bridge().setCancelUnload([&] { ++cancels; });
    factory.pages.at(1)->callbacks.confirmLeave([&](bool leave) { answers.push_back(leave); });
    ASSERT_EQ(asked.size(), 2u);
    // The open question belongs to the second page by now, so a cancel from the first must not
    // withdraw it from the app.
    factory.pages.at(0)->callbacks.cancelLeave();
    EXPECT_EQ(cancels, 0); // not the page that asked
    factory.pages.at(1)->callbacks.cancelLeave();
    EXPECT_EQ(cancels, 1);
}

TEST_F(BridgeLifecycleTest, KeepRunningProtectsTheTargetPage)
{
    const auto page = livePage();
    EXPECT_FALSE(bridge().keepsRunning());
    // No page is named: the setting applies to the current target, which livePage has made frame
    // 3.
    bridge().setKeepRunning(true);
    EXPECT_TRUE(bridge().keepsRunning());
    // Keep Running appears in the registry as bit 2. Only that bit is tested, as other protections
    // may be set beside it.
    EXPECT_NE(pages_status(registry(), plenix, 3).protections & (1u << 2), 0u);
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::lifecycleState)});
    EXPECT_EQ(delegate.events[0].value, "Keep Running");
    bridge().setKeepRunning(false);
    EXPECT_FALSE(bridge().keepsRunning());
    // Switching it off is told as well, with the state text in place of Keep Running.
    EXPECT_EQ(delegate.events.back().value, "Retained");
}

} // namespace
} // namespace plenix::native
