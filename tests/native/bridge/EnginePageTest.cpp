/*
 * Follows a page's commands from the bridge through a started runtime to a fake engine browser,
 * and the engine's answers back to the delegate as events. The fixture's page maker keeps the
 * newest browser and a weak reference to its client, so a test can read what the browser was told
 * and play the engine's part. Closing runs in stages: the request waits on the queue, the engine
 * calls the client, and the completion waits on the queue again. Tests must therefore run the
 * queue between the stages.
 */
#include "native/bridge/FakeEnginePages.h"
#include "native/bridge/PageClient.h"
#include "native/bridge/Runtime.h"
#include "native/bridge/TempFolder.h"
#include "native/bridge/WindowBridgeTest.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace plenix::native::testing {
namespace {

using engine::windowless::CloseMode;
using engine::windowless::PageBrowser;
using engine::windowless::WebsiteSession;

// A bridge without embedded pages over a started runtime whose engine makes browsers the test
// reaches; the engine's close handlers are the test's to run.
class EnginePages : public WindowBridgeTest {
protected:
    void SetUp() override
    {
        WindowBridgeTest::SetUp();
        embeddedPages = false;
        engineRuntime.setEngine(std::make_unique<StartingEngine>());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // runtime that did not start.
        ASSERT_TRUE(engineRuntime.startWithProfilePath(folder.path(), ProfileLifetime::persistent,
            RuntimeSwitches::read(environment.lookup())));
        // The address is noted before the refusal is considered, so refused attempts count as
        // well. A refusal is a null browser with the error text filled in.
        engineRuntime.setPageMaker([this](WebsiteSession&, const std::shared_ptr<devhost::PageClient>& client,
                                       const std::string& address, std::string& error) -> std::shared_ptr<PageBrowser> {
            addresses.push_back(address);
            if (refuses) {
                error = "refused";
                return nullptr;
            }
            made = std::make_shared<EngineBrowser>();
            // The parameter has the same name as the member, so this-> is needed to store it in
            // the fixture.
            this->client = client;
            return made;
        });
        // The bridge reaches the engine through this pointer; the creation failure test sets it to
        // null to stand for having no runtime.
        runtime = &engineRuntime;
    }
    // The members the page maker writes to are declared after engineRuntime and so are destroyed
    // before it. Shutting down here happens while they are all still alive.
    void TearDown() override { engineRuntime.shutdown(); }

    TempFolder folder;
    BrowserRuntime engineRuntime {TelemetryEnvironment {}};
    std::vector<std::string> addresses;
    std::shared_ptr<EngineBrowser> made;
    // Weak, so that the fixture does not keep the client alive; the close test relies on this to
    // see that the page let it go.
    std::weak_ptr<devhost::PageClient> client;
    bool refuses = false;
};

TEST_F(EnginePages, TheRuntimesEngineMakesTheBrowserWhichTakesTheAppsNavigationsAndLinks)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    // One address means the maker ran once for this page; the same count at the end shows that the
    // link made no second browser.
    ASSERT_EQ(addresses.size(), 1u);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(page->hasBrowser());
    EXPECT_EQ(page->embeddedPage(), nullptr);
    // The client took the browser: accessibility on and, for a plenix page, its observers set up.
    EXPECT_TRUE(made->accessibility);
    EXPECT_FALSE(made->channel.methods.empty());

    page->navigate("https://b.test/");
    EXPECT_EQ(made->loads, std::vector<std::string> {"https://b.test/"});
    EXPECT_EQ(page->currentURL(), "https://b.test/");
    EXPECT_EQ(page->artworkAddress(), std::optional<std::string>("https://b.test/"));
    ASSERT_FALSE(delegate.events.empty());
    EXPECT_EQ(delegate.events.back().kind, static_cast<std::int64_t>(BrowserEventKind::navigationStarted));
    EXPECT_EQ(delegate.events.back().value, "https://b.test/");
    EXPECT_EQ(delegate.events.back().pageID, page->pageID);

    // A link for a page that already has its browser goes to that browser; no second browser.
    page->openLink("https://c.test/", "https://b.test/");
    page->startPendingLink();
    EXPECT_EQ(made->loads.back(), "https://c.test/");
    EXPECT_EQ(addresses.size(), 1u);
}

TEST_F(EnginePages, HistoryStepsStopAndLifecycleGoToTheBrowserUntilItCloses)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(made, nullptr);
    page->reload();
    page->goBack();
    page->goForward();
    page->stop();
    EXPECT_EQ(made->steps, (std::vector<std::string> {"reload", "back", "forward", "stop"}));
    EXPECT_EQ(delegate.events.back().kind, static_cast<std::int64_t>(BrowserEventKind::stopped));

    // A pause goes out as the engine's lifecycle command and its answer reaches the app once.
    delegate.events.clear();
    // Sending the command reports nothing by itself. The single Paused event comes only with the
    // engine's answer, and the page counts as frozen after that.
    page->requestLifecycle(true, 41);
    EXPECT_TRUE(delegate.events.empty());
    ASSERT_TRUE(made->channel.answer("Page.setWebLifecycleState", true));
    ASSERT_EQ(delegate.events.size(), 1u);
    EXPECT_EQ(delegate.events[0].kind, static_cast<std::int64_t>(BrowserEventKind::lifecycleState));
    EXPECT_EQ(delegate.events[0].value, "Paused");
    EXPECT_TRUE(page->frozen());

    // Once the close was asked for nothing more reaches the browser; a lifecycle request fails.
    page->closeWithCompletion(nullptr);
    page->reload();
    page->goBack();
    // Still the four steps from above; had the reload and the step back reached the browser there
    // would be six.
    EXPECT_EQ(made->steps.size(), 4u);
    delegate.events.clear();
    page->requestLifecycle(false, 42);
    ASSERT_FALSE(delegate.events.empty());
    EXPECT_EQ(delegate.events.back().value, BrowserPage::lifecycleFailure);
}

TEST_F(EnginePages, AClosedPageClosesItsBrowserPolitelyAndIsClosedOnceTheEngineClosedIt)
{
    const auto page = livePage(3);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(made, nullptr);
    std::vector<bool> completions;
    // Collecting the results in a list checks the value and the number of calls together: one true
    // means the completion ran exactly once.
    page->closeWithCompletion([&](bool closed) { completions.push_back(closed); });
    EXPECT_TRUE(made->closes.empty());
    // The close is only posted by the call above, so the browser sees it when the queue runs. Even
    // then the page is not closed, because the engine has yet to confirm.
    queue.runUntilIdle();
    EXPECT_EQ(made->closes, std::vector<CloseMode> {CloseMode::polite});
    EXPECT_TRUE(completions.empty());
    EXPECT_FALSE(page->closed());

    // The engine closes the browser: the page says it is closing, then closed.
    auto engineClient = client.lock();
    ASSERT_NE(engineClient, nullptr);
    EXPECT_FALSE(engineClient->doClose());
    engineClient->onBeforeClose();
    // The locked pointer is a strong reference and would keep the client from expiring, so it is
    // dropped before the last check.
    engineClient.reset();
    // The page is closed as soon as onBeforeClose returns, while the completion is called only
    // once the queue has run.
    EXPECT_TRUE(page->closed());
    queue.runUntilIdle();
    EXPECT_EQ(completions, std::vector<bool> {true});
    const auto kinds = delegate.kinds();
    const auto closing = std::ranges::find(kinds, static_cast<std::int64_t>(BrowserEventKind::closing));
    EXPECT_NE(closing, kinds.end());
    // The search begins at the closing event, so a closed event that came before it would not be
    // found.
    EXPECT_NE(std::find(closing, kinds.end(), static_cast<std::int64_t>(BrowserEventKind::closed)), kinds.end());
    // The page let its client go with the close.
    EXPECT_TRUE(client.expired());
}

TEST_F(EnginePages, WithoutAnEngineBrowserThePageReportsTheEnginesCreationFailure)
{
    struct Row {
        const char* name;
        bool withRuntime;
        bool withMaker;
        bool refuses;
    };
    for (const Row row : {Row {"no runtime", false, false, false}, Row {"no page maker", true, false, false},
             Row {"the engine refuses", true, true, true}}) {
        SCOPED_TRACE(row.name);
        resetBridge();
        // Cleared for each row, so that a failure reported in an earlier row cannot make a later
        // one pass.
        delegate.events.clear();
        runtime = row.withRuntime ? &engineRuntime : nullptr;
        if (!row.withMaker)
            engineRuntime.setPageMaker(nullptr);
        refuses = row.refuses;
        // The page is brought up step by step: it is selected, marked for activation and loaded in
        // the registry, then the effects and the queue carry out the creation that has to fail.
        bridge().selectPlenix(windowPlenix, 3);
        BrowserBridgeTestAccess::setPendingActivation(bridge(), frameKey(windowPlenix, 3));
        pages_load(bridge().registry(), windowPlenix, 3, bridge().lifecycleNow());
        bridge().effects();
        queue.runUntilIdle();
        // Needed because the checks inside the loop would pass on an empty event list; at least
        // one creation failure must have arrived.
        bool failed = false;
        for (const BrowserEvent& event : delegate.events) {
            if (event.kind == static_cast<std::int64_t>(BrowserEventKind::creationFailed)) {
                failed = true;
                EXPECT_EQ(event.value, BrowserPage::engineCreationFailure);
            }
            // A page that never got a browser must not be announced as created, whichever order
            // the events come in.
            EXPECT_NE(event.kind, static_cast<std::int64_t>(BrowserEventKind::created));
        }
        EXPECT_TRUE(failed);
    }
}

} // namespace
} // namespace plenix::native::testing
