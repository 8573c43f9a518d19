/*
 * Drives a BrowserPage through creation, events, lifecycle, closing and navigation, with fakes
 * standing in for the host view, the embedded content, the clock and the main queue. A test acts
 * as the app by calling the page, and as the content by calling the callbacks kept in the fake's
 * record. It then reads the results from the recording delegate and the view record. Queued work
 * runs when the test drains the queue, and timers run when it advances the clock, so a check
 * placed before either step shows what happened inside the call itself. Environment values must be
 * set before the page is made, because its switches are read at that moment.
 */
#include "native/bridge/BrowserPage.h"

#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/FakeEmbeddedPage.h"
#include "native/bridge/FakeHostView.h"
#include "native/bridge/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

namespace plenix::native {
namespace {

using namespace std::chrono_literals;
using testing::FakeEmbeddedPage;
using testing::FakeFactory;
using testing::FakeHostView;
using testing::RecordingDelegate;
using testing::TestEnvironment;

// Expected with the creationFailed, loadFailed and windowNotice events of one failed creation, so
// the three must carry the same wording.
constexpr const char* failureText = "The Chromium page could not be created. Retry the page.";

// Recorded events and the embedded callbacks carry the kind as a plain 64-bit integer, so
// enumerators need this cast before they can be compared or sent.
std::int64_t k(BrowserEventKind kind)
{
    return static_cast<std::int64_t>(kind);
}

// A registry-managed page's close reaches the app as closed, then released.
std::vector<std::int64_t> closedPair()
{
    return {k(BrowserEventKind::closed), k(BrowserEventKind::pageReleased)};
}

// Bridge, page and fakes share one queue, clock and environment. Tests that loop over cases keep
// the same bridge and delegate, so they clear the events or replace the factory between cases.
class BrowserPageTest : public ::testing::Test {
protected:
    // Runs before a test body can call bridge() or makePage(), both of which read the environment.
    void SetUp() override { environment.values["PLENIX_TEST_MODE"] = "1"; }

    // Built on first use, so a test can still change the environment first. The bridge settings
    // are read once here, while the page switches are read again for each page.
    BrowserBridge& bridge()
    {
        if (!m_bridge) {
            BrowserBridgeServices services;
            services.clock = &clock;
            services.mainQueue = &queue;
            services.timers = &timers;
            services.settings = BridgeSettings::read(environment.lookup());
            // The init capture copies the shared pointer, so each host view writes to the record
            // the test reads and the lambda does not depend on the fixture. The 11 matches the
            // plenixID that makePage gives its pages.
            services.makeHostView = [view = view](QRectF, bool) { return std::make_unique<FakeHostView>(view, 11); };
            auto made = BrowserBridge::create("about:blank", nullptr, nullptr, false, std::move(services));
            EXPECT_TRUE(made.has_value());
            m_bridge = std::move(*made);
            m_bridge->setDelegate(&delegate);
            // The bridge keeps this address. Tests that reset the factory assign a new value to
            // the same member, so the pointer stays valid and the bridge sees the fresh state.
            m_bridge->setEmbeddedPages(&factory);
        }
        return *m_bridge;
    }

    // Returns a registered page that is not yet attached, so no content exists and a test can
    // still set callbacks, the frame or openedByPage. Values such as a creation delay have to be
    // in the environment before this call.
    std::shared_ptr<BrowserPage> makePage(std::uint64_t pageID = 7, std::string url = "https://example.test/")
    {
        auto page =
            BrowserPage::create(std::move(url), bridge().plenixView(), PageSwitches::read(environment.lookup()));
        page->pageID = pageID;
        page->plenixID = 11;
        page->frameID = 3;
        page->setSession(&bridge());
        BrowserBridgeTestAccess::registerPage(bridge(), page);
        return page;
    }

    // A page whose embedded page is installed, with the events of creation cleared.
    std::shared_ptr<BrowserPage> livePage()
    {
        auto page = makePage();
        page->attach();
        EXPECT_NE(page->embeddedPage(), nullptr);
        // Creation leaves work on the queue, such as loading an address given early. Draining
        // before the clear keeps those late events out of the test's own expectations.
        queue.runUntilIdle();
        delegate.events.clear();
        return page;
    }

    // The record of the newest embedded page. The factory must have made at least one since it was
    // last reset. The record outlives the page it describes, which is why tests can still read
    // destroyed after a close.
    FakeEmbeddedPage::Record& embedded() { return *factory.pages.back(); }

    // Must stay above timers, which is constructed from it.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    TestEnvironment environment;
    // Shared because the view itself belongs to the bridge; the test keeps its own hold on what
    // the view records.
    std::shared_ptr<FakeHostView::Record> view = std::make_shared<FakeHostView::Record>();
    FakeFactory factory;
    RecordingDelegate delegate;

private:
    // Declared last and so destroyed first, while the clock, queue, timers, factory and delegate
    // it points to still exist.
    std::unique_ptr<BrowserBridge> m_bridge;
};

// ------------------------------------------------------------------------------ creation

TEST_F(BrowserPageTest, FactoryWithoutPageFailsCreationThenClosesThenTellsTheDelegate)
{
    struct Case {
        const char* name;
        bool factoryAnswers;
        // The page ID as text, or null to leave the variable unset. "7" is the default ID from
        // makePage.
        const char* failingPage; // PLENIX_CREATION_FAILURE
        // Zero where the environment forces the failure: the page then fails before the factory is
        // asked.
        int expectedRequests;
    };
    const Case cases[] = {
        {"factory answers nil", false, nullptr, 1},
        {"test failure of this page", true, "7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factory = FakeFactory();
        factory.answers = c.factoryAnswers;
        // The bridge from the first case is still in use here. The value takes effect because
        // makePage reads the page switches anew.
        if (c.failingPage)
            environment.values["PLENIX_CREATION_FAILURE"] = c.failingPage;
        delegate.events.clear();

        auto page = makePage();
        std::vector<bool> didClose;
        page->didClose = [&](bool current) { didClose.push_back(current); };
        page->attach();

        EXPECT_EQ(factory.requests, c.expectedRequests);
        // These three events arrive inside attach, before the queue runs. The page is already
        // closed at this point, but its didClose callback has not been called.
        ASSERT_EQ(delegate.kinds(),
            (std::vector<std::int64_t> {k(BrowserEventKind::creationFailed), k(BrowserEventKind::closed),
                k(BrowserEventKind::pageReleased)}));
        EXPECT_EQ(delegate.events[0].value, failureText);
        EXPECT_EQ(delegate.events[0].pageID, 7u);
        EXPECT_EQ(delegate.events[1].value, "");
        EXPECT_TRUE(page->closed());
        EXPECT_TRUE(didClose.empty());

        queue.runUntilIdle();
        ASSERT_EQ(delegate.kinds(),
            (std::vector<std::int64_t> {k(BrowserEventKind::creationFailed), k(BrowserEventKind::closed),
                k(BrowserEventKind::pageReleased), k(BrowserEventKind::loadFailed),
                k(BrowserEventKind::windowNotice)}));
        // Indices 3 and 4 are the two events sent from the queue, loadFailed and windowNotice.
        // They still name the plenix and frame although the page was released before them.
        for (std::size_t i = 3; i < 5; ++i) {
            EXPECT_EQ(delegate.events[i].value, failureText);
            EXPECT_EQ(delegate.events[i].plenixID, 11u);
            EXPECT_EQ(delegate.events[i].frameID, 3u);
        }
        EXPECT_EQ(didClose, std::vector<bool> {false}); // the app's own callback runs first
        EXPECT_EQ(page->client(), nullptr);

        // A closed page answers a close at once and makes nothing on a new attach.
        bool answered = false;
        page->closeWithCompletion([&](bool closed) { answered = closed; });
        EXPECT_TRUE(answered);
        page->attach();
        EXPECT_EQ(factory.requests, c.expectedRequests);
        environment.values.erase("PLENIX_CREATION_FAILURE");
    }
}

TEST_F(BrowserPageTest, InstalledPageIsAttachedBoundAndLoaded)
{
    auto page = makePage(7, "https://example.test/start");
    page->openedByPage = true;
    page->attach();

    ASSERT_EQ(factory.pages.size(), 1u);
    // The only event at this point, since the queue has not run: the page is installed, bound and
    // loading by the time attach returns.
    EXPECT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::created)});
    ASSERT_EQ(view->attached.size(), 1u);
    EXPECT_EQ(view->attached[0].first, 7u);
    // The view's record holds a weak pointer, so it must be locked to compare it and does not keep
    // the page's content alive.
    EXPECT_EQ(view->attached[0].second.lock(), page->embeddedPage());
    EXPECT_EQ(embedded().boundPage, 7u);
    EXPECT_TRUE(embedded().adopted);
    EXPECT_EQ(embedded().loads, std::vector<std::string> {"https://example.test/start"});
    EXPECT_TRUE(page->hasBrowser());

    // A second attach makes no second page.
    page->attach();
    EXPECT_EQ(factory.requests, 1);
}

TEST_F(BrowserPageTest, CreationDelayInTestModeIsCappedAndAppliedOnce)
{
    // The requested 9000 ms is cut to 5000 ms: at 4999 ms the factory has not been asked, and one
    // millisecond later the page exists.
    environment.values["PLENIX_CREATION_DELAY_MS"] = "9000";
    auto page = makePage();
    page->attach();
    EXPECT_TRUE(page->creating());
    clock.advance(4999ms);
    EXPECT_EQ(factory.requests, 0);
    clock.advance(1ms);
    EXPECT_EQ(factory.requests, 1);
    EXPECT_NE(page->embeddedPage(), nullptr);
}

TEST_F(BrowserPageTest, CloseDuringDelayedCreationClosesWithoutCreating)
{
    environment.values["PLENIX_CREATION_DELAY_MS"] = "200";
    auto page = makePage();
    page->attach();
    std::vector<bool> completions;
    page->closeWithCompletion([&](bool closed) { completions.push_back(closed); });
    // The close waits for the running delay instead of ending it. At 200 ms the page becomes
    // closed without asking the factory, and the completion follows when the queue runs.
    EXPECT_FALSE(page->closed());
    clock.advance(200ms);
    EXPECT_EQ(factory.requests, 0);
    EXPECT_TRUE(page->closed());
    queue.runUntilIdle();
    EXPECT_EQ(completions, std::vector<bool> {true});
}

TEST_F(BrowserPageTest, WithoutFactoryTheEngineRoadHasNoContextAndFails)
{
    // bridge() installs the factory when it first builds the bridge, so it has to be called before
    // the pointer is cleared; here one expression does both.
    bridge().setEmbeddedPages(nullptr);
    auto page = makePage();
    page->attach();
    ASSERT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::creationFailed)});
    EXPECT_EQ(delegate.events[0].value, BrowserPage::engineCreationFailure);
    EXPECT_FALSE(page->creating());
    // Unlike a failure on the factory road, this one reports creationFailed alone and leaves the
    // page open, with no closed or pageReleased event.
    EXPECT_FALSE(page->closed());
    EXPECT_EQ(factory.requests, 0);
}

// ------------------------------------------------------------------------------ events

TEST_F(BrowserPageTest, EmbeddedEventsAreStampedWithTheDocumentGeneration)
{
    auto page = livePage();
    // Sent before any navigation, so it carries generation 0. The navigationStarted event raises
    // the count first and already carries 1 itself, as do the two events after it.
    embedded().callbacks.event(k(BrowserEventKind::loading), "");
    embedded().callbacks.event(k(BrowserEventKind::navigationStarted), "https://example.test/next");
    embedded().callbacks.event(k(BrowserEventKind::loadFailed), "Broken");
    embedded().callbacks.event(k(BrowserEventKind::renderProcessTerminated), "");

    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(delegate.events.size(), 4u);
    EXPECT_EQ(delegate.events[0].generation, 0u);
    EXPECT_EQ(delegate.events[1].generation, 1u);
    EXPECT_EQ(delegate.events[1].value, "https://example.test/next");
    EXPECT_EQ(delegate.events[2].generation, 1u);
    EXPECT_EQ(delegate.events[2].value, "Broken");
    for (const BrowserEvent& event : delegate.events) {
        EXPECT_EQ(event.pageID, 7u);
        EXPECT_EQ(event.plenixID, 11u);
        EXPECT_EQ(event.frameID, 3u);
    }
    EXPECT_EQ(view->pixelWaits, (std::vector<std::uint64_t> {7, 7}));
    EXPECT_EQ(page->documentGeneration(), 1u);
}

TEST_F(BrowserPageTest, FaviconEventsCarryTheEmbeddedRastersOrAreDropped)
{
    auto page = livePage();
    embedded().siteIconSelection = 5;
    embedded().callbacks.event(k(BrowserEventKind::faviconReady), "https://example.test/");
    // The fake has no raster yet, so the event is dropped rather than delivered without an image.
    // Once a raster is set, the same event goes through.
    EXPECT_TRUE(delegate.events.empty());

    embedded().faviconRaster = std::vector<std::uint8_t> {1, 1, 9, 9, 9, 9};
    embedded().callbacks.event(k(BrowserEventKind::faviconReady), "https://example.test/");
    // Needs no raster, but still carries the current icon selection of 5.
    embedded().callbacks.event(k(BrowserEventKind::iconChanged), "");
    ASSERT_EQ(delegate.events.size(), 2u);
    EXPECT_EQ(delegate.events[0].faviconRaster, embedded().faviconRaster);
    EXPECT_EQ(delegate.events[0].siteIconSelection, 5u);
    EXPECT_EQ(delegate.events[1].siteIconSelection, 5u);
}

TEST_F(BrowserPageTest, PageMessagesGoStraightToTheDelegateEvenAfterClose)
{
    auto page = livePage();
    // Copied before the close, so the test can act as content that calls back late, whatever the
    // close does to the record.
    auto callbacks = embedded().callbacks;
    page->frameID = 99; // the message names the frame of binding
    page->closeWithCompletion(nullptr);
    queue.runUntilIdle();
    delegate.events.clear();

    callbacks.event(k(BrowserEventKind::pageMessage), "{\"hello\":1}");
    // An ordinary event is dropped after the close, so the page message sent just before it is the
    // only one that arrives.
    callbacks.event(k(BrowserEventKind::loaded), "");
    ASSERT_EQ(delegate.events.size(), 1u);
    EXPECT_EQ(delegate.events[0].kind, k(BrowserEventKind::pageMessage));
    EXPECT_EQ(delegate.events[0].frameID, 3u);
    EXPECT_EQ(delegate.events[0].pageID, 7u);
    EXPECT_EQ(delegate.events[0].value, "{\"hello\":1}");
}

TEST_F(BrowserPageTest, ActivationSelectsTheFrameOnlyWhenItIsNotSelected)
{
    auto page = livePage();
    embedded().callbacks.activated();
    view->selectedFrame = 3;
    embedded().callbacks.activated();
    // The page now names plenix 12 while its view belongs to 11. The third activation therefore
    // selects nothing, although frame 3 is no longer the selected one. The second was skipped
    // because frame 3 was already selected.
    page->plenixID = 12;
    view->selectedFrame = 0;
    embedded().callbacks.activated();
    EXPECT_EQ(view->selections, std::vector<std::uint64_t> {3});
}

TEST_F(BrowserPageTest, ProgressIsClampedAndCoalesced)
{
    struct Case {
        const char* name;
        std::vector<std::string> values;
        bool navigateBetween;
        std::vector<double> reported;
    };
    // Values are limited to 0 through 1, and text that is not a number counts as 0. With three
    // values 10 ms apart, only the last, 0.6, is reported. A navigation discards the waiting 0.3,
    // so it is never credited to the new document.
    const std::vector<Case> cases = {
        {"above one", {"1.7"}, false, {1.0}},
        {"below zero", {"-0.2"}, false, {0.0}},
        {"three within 100 ms", {"0.1", "0.4", "0.6"}, false, {0.6}},
        {"navigation in between", {"0.3"}, true, {}},
        {"unreadable", {"n/a"}, false, {0.0}},
    };
    auto page = livePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.events.clear();
        for (const std::string& value : c.values) {
            embedded().callbacks.event(k(BrowserEventKind::progress), value);
            clock.advance(10ms);
        }
        if (c.navigateBetween)
            embedded().callbacks.event(k(BrowserEventKind::navigationStarted), "https://example.test/other");
        // Progress is still held back here, after at most 30 ms. The one event allowed is the
        // navigationStarted the test sent itself.
        EXPECT_TRUE(delegate.events.size() <= (c.navigateBetween ? 1u : 0u));
        clock.advance(100ms);
        std::vector<double> reported;
        for (const BrowserEvent& event : delegate.events) {
            if (event.kind != k(BrowserEventKind::progress))
                continue;
            reported.push_back(event.progress);
            // The cases share one page and one of them navigates, so the generation is compared
            // with the page's present value, not a constant.
            EXPECT_EQ(event.generation, page->documentGeneration());
            EXPECT_EQ(event.value, "");
            EXPECT_EQ(event.frameID, 3u);
        }
        EXPECT_EQ(reported, c.reported);
    }
}

// ------------------------------------------------------------------------------ lifecycle

TEST_F(BrowserPageTest, LifecycleAnswerArrivesOnTheNextTurn)
{
    struct Case {
        const char* name;
        bool frozen;
        bool accepted;
        const char* text;
        bool frozenAfter;
    };
    const Case cases[] = {
        {"freeze accepted", true, true, "Paused", true},
        {"resume accepted", false, true, "Resumed", false},
        {"freeze refused", true, false, BrowserPage::lifecycleFailure, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own content record, so freezes holds just the request made in this
        // case.
        factory = FakeFactory();
        auto page = livePage();
        embedded().freezeAccepted = c.accepted;
        page->requestLifecycle(c.frozen, 41);
        // The content is asked within the call, but the answer reaches the delegate only once the
        // queue runs. It returns the caller's operation number, 41.
        EXPECT_EQ(embedded().freezes, std::vector<bool> {c.frozen});
        EXPECT_TRUE(delegate.events.empty());
        queue.runPending();
        ASSERT_EQ(delegate.events.size(), 1u);
        EXPECT_EQ(delegate.events[0].kind, k(BrowserEventKind::lifecycleState));
        EXPECT_EQ(delegate.events[0].value, c.text);
        EXPECT_EQ(delegate.events[0].operation, 41u);
        EXPECT_EQ(delegate.events[0].success, c.accepted);
        // A refused freeze leaves the page unfrozen. The state follows the answer, not the
        // request.
        EXPECT_EQ(page->frozen(), c.frozenAfter);
    }
}

TEST_F(BrowserPageTest, StaleLifecycleAnswerIsDropped)
{
    auto page = livePage();
    // Both requests are made before the queue runs, so the answer to operation 1 is out of date
    // when its turn comes and only operation 2 is reported.
    page->requestLifecycle(true, 1);
    page->requestLifecycle(false, 2);
    queue.runUntilIdle();
    ASSERT_EQ(delegate.events.size(), 1u);
    EXPECT_EQ(delegate.events[0].operation, 2u);
    EXPECT_EQ(delegate.events[0].value, "Resumed");

    // An answer due after the close is dropped too.
    delegate.events.clear();
    page->requestLifecycle(true, 3);
    page->closeWithCompletion(nullptr);
    queue.runUntilIdle();
    EXPECT_EQ(delegate.kinds(), closedPair());
}

TEST_F(BrowserPageTest, FocusGoesToTheEmbeddedPageAndBackToThePlenix)
{
    auto page = livePage();
    page->focusPage();
    EXPECT_EQ(embedded().focuses, 1);
    EXPECT_FALSE(page->wantsFocus());
    page->focusPlenix();
    EXPECT_EQ(view->plenixFocuses, 1);
    // The content takes focus directly from the embedded page, so the view is never asked to focus
    // a page.
    EXPECT_EQ(view->pageFocuses, 0);
}

TEST_F(BrowserPageTest, PageWithoutEngineBrowserAnswersLifecycleFailureAtOnce)
{
    auto page = BrowserPage::create("https://example.test/", nullptr, PageSwitches::read(environment.lookup()));
    page->setSession(&bridge());
    BrowserBridgeTestAccess::registerPage(bridge(), page);
    // The page was never attached and has no content to ask, so the failure arrives inside the
    // call, without a turn of the queue.
    page->requestLifecycle(true, 5);
    ASSERT_EQ(delegate.events.size(), 1u);
    EXPECT_EQ(delegate.events[0].value, BrowserPage::lifecycleFailure);
    EXPECT_FALSE(delegate.events[0].success);
}

// ------------------------------------------------------------------------------ close handshake

TEST_F(BrowserPageTest, RefusedLeaveCancelsSilentlyAndThePageCanCloseAgain)
{
    auto page = livePage();
    std::function<void(bool)> decision;
    // Keeps the question open: the close can neither finish nor be refused until the test calls
    // the stored function.
    page->confirmUnload = [&](std::function<void(bool)> d) { decision = std::move(d); };
    // The app's page asks to leave; a NO is followed by its cancelled callback.
    embedded().onClose = [](FakeEmbeddedPage::Record& record) {
        // The inner function runs later, when the test decides, and refers to the record by
        // reference, so the record must stay in the factory until then.
        record.callbacks.confirmLeave([&record](bool leave) {
            if (leave)
                record.callbacks.closed();
            else
                record.callbacks.cancelled();
        });
    };

    std::vector<bool> completions;
    page->closeWithCompletion([&](bool closed) { completions.push_back(closed); });
    ASSERT_TRUE(decision);
    EXPECT_TRUE(completions.empty());
    // Taking the function out before calling it leaves decision empty, so the second close has to
    // supply a new one. It also lets the call store a new question without destroying the function
    // that is running.
    std::exchange(decision, nullptr)(false);
    // A refusal is reported inside the call, while an accepted close reports its completion on the
    // next turn.
    EXPECT_EQ(completions, std::vector<bool> {false});
    queue.runUntilIdle();
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(page->closed());
    // Must be reset, because a page with a close request outstanding ignores commands and does not
    // ask its content again.
    EXPECT_FALSE(page->client()->closeRequested);
    EXPECT_EQ(embedded().hides, 0);

    // The page keeps working and closes on the second try.
    embedded().callbacks.event(k(BrowserEventKind::loaded), "");
    EXPECT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::loaded)});
    delegate.events.clear();
    // Set before the second close, because the view is asked to remove the page in the course of
    // it.
    view->removeAnswer = true;
    std::vector<bool> didClose;
    page->didClose = [&](bool current) { didClose.push_back(current); };
    page->closeWithCompletion([&](bool closed) { completions.push_back(closed); });
    std::exchange(decision, nullptr)(true);
    EXPECT_EQ(delegate.kinds(), closedPair());
    EXPECT_TRUE(page->closed());
    EXPECT_EQ(page->embeddedPage(), nullptr);
    EXPECT_EQ(embedded().hides, 1);
    EXPECT_EQ(completions, std::vector<bool> {false}); // the rest waits for the next turn
    // The closed callback comes from the embedded page itself, so the page is let go and hidden at
    // once but destroyed on a later turn, not during its own call.
    EXPECT_FALSE(embedded().destroyed);

    queue.runUntilIdle();
    EXPECT_EQ(completions, (std::vector<bool> {false, true}));
    EXPECT_EQ(didClose, std::vector<bool> {true});
    EXPECT_EQ(view->removedPages, std::vector<std::uint64_t> {7});
    EXPECT_TRUE(embedded().destroyed);
    EXPECT_EQ(page->client(), nullptr);
    EXPECT_TRUE(bridge().removals().empty());
}

TEST_F(BrowserPageTest, LeaveWithoutConfirmationCallbackStays)
{
    auto page = livePage();
    // Optional, so that an answer of false can be told from no answer at all. Without a
    // confirmUnload callback nobody can agree to leave, and the page stays.
    std::optional<bool> answer;
    embedded().onClose = [&answer](FakeEmbeddedPage::Record& record) {
        record.callbacks.confirmLeave([&answer](bool leave) { answer = leave; });
    };
    page->closeWithCompletion(nullptr);
    EXPECT_EQ(answer, std::optional<bool>(false));
}

TEST_F(BrowserPageTest, PageThatClosesItselfIsRemovedOnlyWhenOpenedByAnother)
{
    struct Case {
        const char* name;
        bool openedByPage;
        bool appAsked;
        bool removed;
    };
    // The frame is marked for removal only when both conditions hold: another page opened this
    // one, and the content closed without the app asking.
    const Case cases[] = {
        {"popup closes itself", true, false, true},
        {"ordinary page closes itself", false, false, false},
        {"popup closed by the app", true, true, false},
    };
    // Raised before use, so the cases get frames 21, 22 and 23. The bridge is shared, and a
    // removal left by the first case must not match a later one.
    std::uint64_t frame = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factory = FakeFactory();
        auto page = makePage();
        page->frameID = ++frame;
        page->openedByPage = c.openedByPage;
        page->attach();
        delegate.events.clear();
        // With no onClose set, the fake closes within the call, so the closed pair is already
        // there before the queue runs.
        if (c.appAsked)
            page->closeWithCompletion(nullptr);
        else
            embedded().callbacks.closed();
        EXPECT_EQ(delegate.kinds(), closedPair());
        EXPECT_EQ(bridge().removals().contains(frameKey(11, frame)), c.removed);
        queue.runUntilIdle();
    }
}

TEST_F(BrowserPageTest, AutomaticCloseRefusedByTheBridgeLeavesTheContentAlone)
{
    auto page = livePage();
    page->automaticClose = true; // the registry names no page for this frame
    std::vector<bool> completions;
    page->closeWithCompletion([&](bool closed) { completions.push_back(closed); });
    EXPECT_EQ(completions, std::vector<bool> {false});
    EXPECT_EQ(embedded().closes, 0);
    // Both flags are cleared after the refusal, so the page is not left marked as closing and a
    // later close starts afresh.
    EXPECT_FALSE(page->automaticClose);
    EXPECT_FALSE(page->client()->closeRequested);
}

TEST_F(BrowserPageTest, SecondCloseWhileOneIsPendingLearnsTheSameOutcome)
{
    auto page = livePage();
    // An empty handler leaves the first close unanswered, so the second call finds it still
    // pending.
    embedded().onClose = [](FakeEmbeddedPage::Record&) {};
    std::vector<std::string> completions;
    page->closeWithCompletion([&](bool closed) { completions.push_back(closed ? "first yes" : "first no"); });
    page->closeWithCompletion([&](bool closed) { completions.push_back(closed ? "second yes" : "second no"); });
    // The content is asked once. Both completions wait on that one answer and run in the order
    // they were given.
    EXPECT_EQ(embedded().closes, 1);
    embedded().callbacks.closed();
    queue.runUntilIdle();
    EXPECT_EQ(completions, (std::vector<std::string> {"first yes", "second yes"}));
}

TEST_F(BrowserPageTest, PageWithoutContentClosesAtOnce)
{
    auto page = makePage();
    std::vector<bool> completions;
    page->closeWithCompletion([&](bool closed) { completions.push_back(closed); });
    // There is no content to ask, so the page closes and reports it within the call. The
    // completion still waits for the queue.
    EXPECT_TRUE(page->closed());
    EXPECT_EQ(delegate.kinds(), closedPair());
    queue.runUntilIdle();
    EXPECT_EQ(completions, std::vector<bool> {true});
    EXPECT_EQ(factory.requests, 0);
}

// ------------------------------------------------------------------------------ navigation

TEST_F(BrowserPageTest, NavigationAndMediaCommandsForwardToTheEmbeddedPage)
{
    auto page = livePage();
    page->navigate("https://example.test/two");
    page->reload();
    page->stop();
    page->restoreScroll(QPointF(-20, 40));
    // The value "12" is parsed and becomes a history visit, while the print command is passed on
    // with its token and value.
    page->mediaCommand("traverse", "", "12");
    page->mediaCommand("print", "tok", "v");
    embedded().address = "https://example.test/shown";

    // The first entry is the load made at creation; only the second comes from navigate.
    EXPECT_EQ(embedded().loads, (std::vector<std::string> {"https://example.test/", "https://example.test/two"}));
    EXPECT_EQ(embedded().reloads, 1);
    EXPECT_EQ(embedded().stops, 1);
    EXPECT_EQ(embedded().scrolls, std::vector<QPointF> {QPointF(-20, 40)});
    EXPECT_EQ(embedded().historyVisits, std::vector<std::int32_t> {12});
    EXPECT_EQ(embedded().pdfCommands, std::vector<std::string> {"print|tok|v"});
    // Of these commands only stop reports an event of its own.
    EXPECT_EQ(delegate.kinds(), std::vector<std::int64_t> {k(BrowserEventKind::stopped)});
    EXPECT_EQ(page->currentURL(), "https://example.test/shown");

    // Nothing reaches the page once a close is asked for.
    embedded().onClose = [](FakeEmbeddedPage::Record&) {};
    page->closeWithCompletion(nullptr);
    page->navigate("https://example.test/three");
    page->reload();
    EXPECT_EQ(embedded().loads.size(), 2u);
    EXPECT_EQ(embedded().reloads, 1);
}

TEST_F(BrowserPageTest, AddressGivenBeforeTheContentLoadsAfterCreation)
{
    auto page = makePage();
    // Only the latest early address is kept, so b replaces a. Creation still loads the page's
    // original address, and b is loaded on the next turn.
    page->navigate("https://example.test/a");
    page->navigate("https://example.test/b");
    EXPECT_EQ(page->pendingURL(), "https://example.test/b");
    page->attach();
    EXPECT_EQ(embedded().loads, std::vector<std::string> {"https://example.test/"});
    // The pending address is taken during attach, before its load has run, so it cannot be loaded
    // a second time.
    EXPECT_TRUE(page->pendingURL().empty());
    queue.runUntilIdle();
    EXPECT_EQ(embedded().loads, (std::vector<std::string> {"https://example.test/", "https://example.test/b"}));
}

TEST_F(BrowserPageTest, CaptionGettersForwardToTheEmbeddedPage)
{
    auto page = livePage();
    embedded().title = "Example";
    embedded().captionAddress = "https://Sub.Example.test:8443/path?q";
    embedded().address = "https://sub.example.test:8443/path?q";
    EXPECT_EQ(page->captionTitle(), std::optional<std::string>("Example"));
    EXPECT_EQ(page->captionAddress(), embedded().captionAddress);
    // Derived from the caption address: the host in lower case, without scheme, port or path. The
    // caption address itself is passed on unchanged, capitals included.
    EXPECT_EQ(page->captionDomain(), "sub.example.test");
    EXPECT_EQ(page->artworkAddress(), embedded().address);
    // The plain address is still set, but the domain does not fall back to it and becomes empty.
    embedded().captionAddress.reset();
    EXPECT_EQ(page->captionDomain(), "");
}

TEST_F(BrowserPageTest, PublishedCaptionOfAPageWithoutEmbeddedPage)
{
    struct Case {
        const char* name;
        std::string address;
        std::string domain;
    };
    // The domain is the lower-case host without its port, whether 443 or 8080. A file address has
    // no host and gives an empty domain.
    const Case cases[] = {
        {"https with port 443", "https://EXAMPLE.test:443/a/b?q=1#f", "example.test"},
        {"http keeps port 8080", "http://example.test:8080/x", "example.test"},
        {"file has no origin", "file:///tmp/page.html", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made without a view, session or registration, because the caption state belongs to the
        // page itself and can be read without them.
        auto page = BrowserPage::create(c.address, nullptr, PageSwitches::read(environment.lookup()));
        page->captionCommitted(c.address);
        page->captionPresented();
        page->emitEvent(BrowserEventKind::documentAvailable, "");
        EXPECT_EQ(page->captionTitle(), std::nullopt); // no title and not finished
        // Finishing the load is what allows the address to stand in for a missing title. Until
        // then the title stays absent, even though the document is available.
        page->captionFinishedAt(c.address);
        EXPECT_EQ(page->captionTitle(), std::optional<std::string>(c.address));
        EXPECT_EQ(page->captionAddress(), std::optional<std::string>(c.address));
        EXPECT_EQ(page->captionDomain(), c.domain);
        // The page waits for the favicon offered at its origin; a file page has none to wait for.
        EXPECT_EQ(page->faviconWaiting(), !c.domain.empty());
    }
}

TEST_F(BrowserPageTest, TitlesAreReportedOnlyForEligibleShortAddresses)
{
    struct Case {
        const char* name;
        std::string address;
        bool eligible;
        bool stopped;
        bool reported;
    };
    const Case cases[] = {
        {"eligible", "https://example.test/", true, false, true},
        {"not a history entry", "https://example.test/", false, false, false},
        {"stopped load", "https://example.test/", true, true, false},
        {"address of 16,384 characters", "https://example.test/" + std::string(16'384 - 21, 'a'), true, false, true},
        {"address of 16,385 characters", "https://example.test/" + std::string(16'385 - 21, 'a'), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.events.clear();
        auto page = BrowserPage::create(c.address, nullptr, PageSwitches::read(environment.lookup()));
        page->setSession(&bridge());
        BrowserBridgeTestAccess::registerPage(bridge(), page);
        page->client()->historyEligible = c.eligible;
        page->client()->loadStopped = c.stopped;
        // No address is committed yet, so this title is not reported. The single expected event
        // must be the one for "Title".
        page->captionReceivedTitle("Before commit");
        page->captionCommitted(c.address);
        page->captionReceivedTitle("Title");
        page->captionReceivedTitle("Title"); // the same title again is not news
        const std::size_t expected = c.reported ? 1 : 0;
        ASSERT_EQ(delegate.events.size(), expected);
        if (c.reported) {
            EXPECT_EQ(delegate.events[0].kind, k(BrowserEventKind::titleReceived));
            EXPECT_EQ(delegate.events[0].value, "Title");
            EXPECT_EQ(delegate.events[0].documentAddress, std::optional<std::string>(c.address));
        }
    }
}

TEST_F(BrowserPageTest, TitleEqualToTheAddressWaitsForTheFinishedLoad)
{
    const std::string address = "https://example.test/page";
    auto page = BrowserPage::create(address, nullptr, PageSwitches::read(environment.lookup()));
    page->captionCommitted(address);
    page->captionPresented();
    page->emitEvent(BrowserEventKind::documentAvailable, "");
    // A title that only repeats the address counts as no title while the page loads. It is shown
    // once the load at that address has finished, and a real title then replaces it at once.
    page->captionReceivedTitle(address);
    EXPECT_EQ(page->captionTitle(), std::nullopt);
    page->captionFinishedAt(address);
    EXPECT_EQ(page->captionTitle(), std::optional<std::string>(address));
    page->captionReceivedTitle("Real title");
    EXPECT_EQ(page->captionTitle(), std::optional<std::string>("Real title"));
}

TEST(BrowserLinkAdmission, MessagesByResult)
{
    // Results 1 through 7 have a message. Zero, 8 and the largest 64-bit value give an empty text,
    // so a result outside the known range is accepted and shows nothing.
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, ""},
        {1, "Plenix could not allocate a new tab. Try again."},
        {2, "New tab blocked: another page is still being created. Wait a moment and retry."},
        {3, "New tab blocked: a page is still closing. Wait a moment and retry."},
        {4, "New tab blocked: the page-loading queue is full. Wait a moment and retry."},
        {5, "Plenix cannot replace this active page. Try again."},
        {6, "New tab blocked: the browser is processing another page operation. Wait a moment and retry."},
        {7, "New tab blocked: the browser is unavailable."},
        {8, ""},
        {~std::uint64_t(0), ""},
    };
    // The result is added to the failure output because the rows share one expectation, and the
    // loop goes on after a row that fails.
    for (const auto& [result, text] : rows)
        EXPECT_EQ(BrowserLinkAdmissionMessage(result), text) << result;
}

} // namespace
} // namespace plenix::native
