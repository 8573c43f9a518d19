#include "native/bridge/PageClient.h"

#include "native/bridge/BrowserHostView.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace plenix::native::testing {
namespace {

using devhost::PageClient;
using devhost::PageClientHost;
using devhost::ProtectionReason;
using devhost::WindowDisposition;
using engine::windowless::CloseMode;
using engine::windowless::DevToolsChannel;
using engine::windowless::DevToolsObserver;
using engine::windowless::DevToolsRegistration;
using engine::windowless::PageBrowser;

// A channel that takes every command and never answers.
class SilentChannel final : public DevToolsChannel {
public:
    std::vector<std::string> methods;
    bool send(std::int32_t, std::string_view method, std::string_view) override
    {
        methods.emplace_back(method);
        return true;
    }
    std::unique_ptr<DevToolsRegistration> observe(std::weak_ptr<DevToolsObserver>) override
    {
        return std::make_unique<DevToolsRegistration>();
    }
};

class FakeBrowser final : public PageBrowser {
public:
    SilentChannel channel;
    std::vector<CloseMode> closes;
    bool accessibility = false;
    QWidget* shownIn = nullptr;
    int removals = 0;

    DevToolsChannel& devTools() override { return channel; }
    std::string mainFrameAddress() const override { return "https://a.test/"; }
    void loadMainFrame(const std::string&) override { }
    void closeBrowser(CloseMode mode) override { closes.push_back(mode); }
    void setAccessibilityEnabled(bool enabled) override { accessibility = enabled; }
    void showIn(QWidget& host) override { shownIn = &host; }
    void removeFromHost() override { ++removals; }
};

// The page and its bridge, writing down what the client asks of them.
class FakePage final : public PageClientHost {
public:
    struct Reservation {
        std::string address;
        bool gesture;
        bool foreground;
    };

    bool plenix = true;
    bool manual = true;
    bool opened = false;
    bool automatic = false;
    bool mayAutomaticallyClose = true;
    bool grantChild = true;
    std::vector<std::pair<BrowserEventKind, std::string>> events;
    std::vector<std::pair<ProtectionReason, bool>> protections;
    std::vector<Reservation> reservations;
    std::vector<std::int32_t> tracked;
    std::vector<std::int32_t> aborted;
    std::vector<std::pair<std::string, std::string>> links;
    std::shared_ptr<FakePage> lastChild;
    int shown = 0;
    int requestedCloses = 0;
    int completed = 0;
    int cancelled = 0;
    QWidget window;
    BrowserHostView& host = *new BrowserHostView(&window);
    platform::ManualExecutor* queue = nullptr;

    bool usesPlenix() const override { return plenix; }
    void emitEvent(BrowserEventKind kind, std::string value) override { events.emplace_back(kind, std::move(value)); }
    bool openedByPage() const override { return opened; }
    bool automaticClose() const override { return automatic; }
    void cancelledClose() override { ++cancelled; }
    void completedClose() override { ++completed; }
    BrowserHostView* hostView() override { return &host; }
    bool protects() const override { return plenix; }
    void protect(ProtectionReason reason, bool on) override { protections.emplace_back(reason, on); }
    void markPreviewDirty() override { }
    void showBrowser(const std::shared_ptr<PageBrowser>&, std::shared_ptr<engine::windowless::DevToolsSequence>) override
    {
        ++shown;
    }
    void captionMovedWithinDocument(const std::string&) override { }
    void mediaNavigationEvent(const std::string&, const nlohmann::json&) override { }
    void openLink(const std::string& address, const std::string& referrer) override { links.emplace_back(address, referrer); }
    std::shared_ptr<PageClient> preparePopup() override
    {
        return PageClient::create(std::weak_ptr<FakePage>(), false, *queue, nullptr);
    }
    bool manualFrames() const override { return manual; }
    bool mediaNavigationEnabled() const override { return false; }
    std::optional<MediaNavigation::Services> mediaServices() override { return std::nullopt; }
    void deliverPageMessage(std::string) override { }
    void pageRequestedClose() override { ++requestedCloses; }
    bool canAutomaticallyClose() override { return mayAutomaticallyClose; }
    std::shared_ptr<PageClientHost> reserveNewContext(const std::string& address, bool gesture, bool foreground, std::uint64_t) override
    {
        reservations.push_back({address, gesture, foreground});
        // The bridge refuses a popup nobody asked for, and says so through the opener.
        if (!gesture) {
            emitEvent(BrowserEventKind::notice, "Popup blocked: the page did not report a user action.");
            return nullptr;
        }
        if (!grantChild)
            return nullptr;
        lastChild = std::make_shared<FakePage>();
        lastChild->queue = queue;
        return lastChild;
    }
    void trackPopup(std::int32_t popup, PageClientHost&) override { tracked.push_back(popup); }
    void abortChild(std::int32_t popup) override { aborted.push_back(popup); }
    void captionCommitted(const std::string&) override { }
    void captionReceivedTitle(const std::string& title) override { titles.push_back(title); }
    void captionFinishedAt(const std::string&) override { }
    void updateFaviconCandidates(const std::vector<std::string>& list) override { candidates = list; }
    void updateProgress(double) override { }
    bool retainingFocusPixels() const override { return false; }
    std::uint64_t plenixID() const override { return 5; }
    void commitFocusedNavigation() override { }
    double pageBackingScale() const override { return backingScale; }

    std::vector<std::string> titles;
    std::vector<std::string> candidates;
    double backingScale = 2;
};

class DevelopmentPageClient : public ::testing::Test {
protected:
    std::shared_ptr<PageClient> make(bool plenix)
    {
        page->plenix = plenix;
        page->queue = &queue;
        return PageClient::create(page, true, queue, nullptr);
    }

    platform::ManualExecutor queue;
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
};

TEST_F(DevelopmentPageClient, WindowedPagesGetNoRenderCallbacksObserversOrProtections)
{
    struct Row {
        bool plenix;
        bool observers;
    };
    for (const Row row : {Row {false, false}, Row {true, true}}) {
        SCOPED_TRACE(row.plenix ? "plenix" : "windowed");
        page = std::make_shared<FakePage>();
        browser = std::make_shared<FakeBrowser>();
        const auto client = make(row.plenix);
        client->onAfterCreated(browser);
        queue.runUntilIdle();
        EXPECT_EQ(client->hasRenderHandler(), row.plenix);
        EXPECT_EQ(client->hasActivityObserver(), row.observers);
        EXPECT_EQ(client->hasPreviewObserver(), row.observers);
        // The observers' set-up goes out on the page's channel once attached.
        EXPECT_EQ(browser->channel.methods.empty(), !row.observers);
        EXPECT_EQ(page->shown, row.plenix ? 1 : 0);
        EXPECT_EQ(browser->shownIn, row.plenix ? nullptr : &page->host);
        EXPECT_EQ(page->host.closeDelegate() != nullptr, !row.plenix);
        EXPECT_TRUE(browser->accessibility);
        // The activity observer's first report protects a plenix page until its activity is known.
        EXPECT_EQ(page->protections.empty(), !row.plenix);
        ASSERT_FALSE(page->events.empty());
        EXPECT_EQ(page->events.front().first, BrowserEventKind::created);

        // Windowed: the client completes the close itself by taking the view out.
        EXPECT_EQ(client->doClose(), !row.plenix);
        EXPECT_EQ(browser->removals, row.plenix ? 0 : 1);
        client->onBeforeClose();
        EXPECT_EQ(page->completed, 1);
        EXPECT_FALSE(client->hasActivityObserver());
        EXPECT_EQ(client->browser(), nullptr);
    }
}

TEST_F(DevelopmentPageClient, PopupsAndLinksReserveChildrenAsTheDispositionSays)
{
    const auto client = make(true);
    client->onAfterCreated(browser);

    // No gesture: cancelled, with the bridge's notice on the opener, nothing tracked.
    EXPECT_EQ(client->onBeforePopup(7, "https://b.test/", WindowDisposition::newPopup, false), nullptr);
    EXPECT_EQ(page->events.back(), std::make_pair(BrowserEventKind::notice, std::string("Popup blocked: the page did not report a user action.")));
    EXPECT_TRUE(page->tracked.empty());

    struct Row {
        WindowDisposition disposition;
        bool foreground;
    };
    for (const Row row : {Row {WindowDisposition::newBackgroundTab, false}, Row {WindowDisposition::newForegroundTab, true},
             Row {WindowDisposition::newPopup, true}}) {
        page->reservations.clear();
        EXPECT_NE(client->onBeforePopup(8, "https://c.test/", row.disposition, true), nullptr);
        ASSERT_EQ(page->reservations.size(), 1u);
        EXPECT_EQ(page->reservations[0].foreground, row.foreground) << static_cast<int>(row.disposition);
        EXPECT_EQ(page->tracked.back(), 8);

        page->reservations.clear();
        EXPECT_TRUE(client->onOpenURLFromTab("https://d.test/", row.disposition, true));
        ASSERT_EQ(page->reservations.size(), 1u);
        EXPECT_EQ(page->reservations[0].foreground, row.foreground);
        EXPECT_EQ(page->lastChild->links, (std::vector<std::pair<std::string, std::string>> {{"https://d.test/", ""}}));
    }

    client->onBeforePopupAborted(8);
    EXPECT_EQ(page->aborted, std::vector<std::int32_t> {8});

    // Off the record is refused with a notice; the current tab stays with the engine.
    page->reservations.clear();
    EXPECT_TRUE(client->onOpenURLFromTab("https://e.test/", WindowDisposition::offTheRecord, true));
    EXPECT_EQ(page->events.back(), std::make_pair(BrowserEventKind::notice, std::string("Private browsing is not available.")));
    for (const auto kept : {WindowDisposition::none, WindowDisposition::currentTab, WindowDisposition::saveToDisk, WindowDisposition::ignoreAction})
        EXPECT_FALSE(client->onOpenURLFromTab("https://e.test/", kept, true));
    EXPECT_TRUE(page->reservations.empty());
}

TEST_F(DevelopmentPageClient, ACloseAskedDuringCreationRunsRightAfterCreated)
{
    const auto client = make(true);
    client->requestClose();
    queue.runUntilIdle();
    EXPECT_TRUE(browser->closes.empty());

    client->onAfterCreated(browser);
    EXPECT_EQ(page->events.back().first, BrowserEventKind::created);
    EXPECT_TRUE(browser->closes.empty());
    queue.runUntilIdle();
    EXPECT_EQ(browser->closes, std::vector<CloseMode> {CloseMode::polite});

    // Once the engine began closing, a further request sends nothing.
    EXPECT_FALSE(client->doClose());
    client->requestClose();
    queue.runUntilIdle();
    EXPECT_EQ(browser->closes.size(), 1u);
}

TEST_F(DevelopmentPageClient, OnlyAPageClosingItselfThatAnotherPageOpenedIsReported)
{
    struct Row {
        bool opened;
        bool appAsked;
        int reported;
    };
    for (const Row row : {Row {true, false, 1}, Row {true, true, 0}, Row {false, false, 0}}) {
        page = std::make_shared<FakePage>();
        page->opened = row.opened;
        const auto client = make(true);
        client->onAfterCreated(std::make_shared<FakeBrowser>());
        if (row.appAsked)
            client->requestClose();
        (void)client->doClose(); // the close is the engine's either way here
        EXPECT_EQ(page->requestedCloses, row.reported) << row.opened << row.appAsked;
        EXPECT_EQ(page->events.back().first, BrowserEventKind::closing);
    }
}

TEST_F(DevelopmentPageClient, AnAutomaticCloseTheBridgeRefusesIsCancelled)
{
    const auto client = make(true);
    client->onAfterCreated(browser);
    page->automatic = true;
    page->mayAutomaticallyClose = false;
    client->requestClose();
    queue.runUntilIdle();
    EXPECT_EQ(page->cancelled, 1);
    EXPECT_TRUE(browser->closes.empty());
}

TEST_F(DevelopmentPageClient, AfterThePageIsGoneNothingReachesIt)
{
    const auto client = make(true);
    client->onAfterCreated(browser);
    std::weak_ptr<FakePage> gone = page;
    page.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(client->onBeforePopup(1, "https://b.test/", WindowDisposition::newPopup, true), nullptr);
    EXPECT_FALSE(client->doClose());
    client->onBeforeClose();
    EXPECT_EQ(client->browser(), nullptr);
}

std::vector<std::string> startedNavigations(const FakePage& page)
{
    std::vector<std::string> addresses;
    for (const auto& [kind, value] : page.events)
        if (kind == BrowserEventKind::navigationStarted)
            addresses.push_back(value);
    return addresses;
}

bool emitted(const FakePage& page, BrowserEventKind kind)
{
    return std::any_of(page.events.begin(), page.events.end(), [&](const auto& event) { return event.first == kind; });
}

TEST_F(DevelopmentPageClient, MainFrameNavigationsCountDocumentsOnce)
{
    const auto client = make(true);
    client->onAfterCreated(browser);
    page->events.clear();

    // A redirect from A to B: one document, two starts, B expected.
    EXPECT_FALSE(client->onBeforeBrowse({"https://a.test/", "GET", true, false}));
    EXPECT_FALSE(client->onBeforeBrowse({"https://b.test/", "GET", true, true}));
    EXPECT_EQ(client->documentGeneration(), 1u);
    EXPECT_EQ(startedNavigations(*page), (std::vector<std::string> {"https://a.test/", "https://b.test/"}));
    EXPECT_EQ(client->expectedAddress(), "https://b.test/");

    // The app's own navigation, then the engine's report of it: counted once.
    client->beginNavigation("https://c.test/");
    EXPECT_FALSE(client->onBeforeBrowse({"https://c.test/", "GET", true, false}));
    EXPECT_EQ(client->documentGeneration(), 2u);
    // Reported for another address instead: a new document.
    client->beginNavigation("https://d.test/");
    EXPECT_FALSE(client->onBeforeBrowse({"https://e.test/", "GET", true, false}));
    EXPECT_EQ(client->documentGeneration(), 4u);

    // The engine's error page and sub-frames are not tracked.
    EXPECT_FALSE(client->onBeforeBrowse({"chrome-error://chromewebdata/", "GET", true, false}));
    EXPECT_FALSE(client->onBeforeBrowse({"https://frame.test/", "GET", false, false}));
    EXPECT_EQ(client->documentGeneration(), 4u);
    EXPECT_EQ(client->expectedAddress(), "https://e.test/");

    // Once a close was asked, every navigation is cancelled.
    client->requestClose();
    EXPECT_TRUE(client->onBeforeBrowse({"https://f.test/", "GET", true, false}));
}

TEST_F(DevelopmentPageClient, LoadsReportStartsEndsAndFailuresOfTheExpectedDocument)
{
    const auto client = make(true);
    client->onAfterCreated(browser);

    // A form submission is no history entry: no kind 33, reason 11 set.
    ASSERT_FALSE(client->onBeforeBrowse({"https://a.test/form", "POST", true, false}));
    page->events.clear();
    page->protections.clear();
    client->onLoadStart("https://a.test/form", true);
    EXPECT_FALSE(emitted(*page, BrowserEventKind::loadStarted));
    EXPECT_NE(std::find(page->protections.begin(), page->protections.end(), std::make_pair(ProtectionReason::notHistoryEligible, true)),
        page->protections.end());

    ASSERT_FALSE(client->onBeforeBrowse({"https://a.test/", "GET", true, false}));
    client->onLoadStart("https://a.test/", true);
    EXPECT_TRUE(emitted(*page, BrowserEventKind::loadStarted));

    client->onLoadError("https://a.test/", true, -105);
    EXPECT_TRUE(client->documentFailed());
    EXPECT_EQ(page->events.back(), std::make_pair(BrowserEventKind::loadFailed, std::string("Navigation failed (engine -105). Retry or enter another address.")));
    // An aborted load or another address is no failure.
    client->onLoadError("https://other.test/", true, -105);
    client->onLoadError("https://a.test/", true, -3);
    EXPECT_EQ(page->events.back().first, BrowserEventKind::loadFailed);

    struct Row {
        int status;
        bool finished;
        bool failedAfter;
    };
    for (const Row row : {Row {404, false, true}, Row {200, true, false}}) {
        page->events.clear();
        client->onLoadEnd("https://a.test/", true, row.status);
        EXPECT_EQ(emitted(*page, BrowserEventKind::loadFinished), row.finished) << row.status;
        EXPECT_EQ(client->documentFailed(), row.failedAfter) << row.status;
    }

    page->events.clear();
    client->onLoadingStateChange(false);
    EXPECT_EQ(page->events.back().first, BrowserEventKind::loaded);
    client->onRenderProcessTerminated();
    EXPECT_EQ(page->events.back(), std::make_pair(BrowserEventKind::renderProcessTerminated,
        std::string("The page process stopped. Reload to create a new page instance.")));
}

TEST_F(DevelopmentPageClient, TitlesFaviconsAndScrollReachThePageInItsUnits)
{
    const auto client = make(true);
    client->onAfterCreated(browser);

    std::u16string title(1'500, u'a');
    title[1'023] = 0xD83D;
    title[1'024] = 0xDE00;
    EXPECT_EQ(PageClient::captionTitle(title).size(), 1'023u);
    EXPECT_EQ(PageClient::captionTitle(std::u16string(1'500, u'a')).size(), 1'024u);
    EXPECT_EQ(PageClient::captionTitle(u"short"), u"short");
    client->onTitleChange(title);
    ASSERT_EQ(page->titles.size(), 1u);
    EXPECT_EQ(page->titles[0], std::string(1'023, 'a'));

    client->onFaviconURLChange({"data:image/png;base64,AA", "ftp://a.test/i.ico", "https://a.test/1.ico",
        "https://a.test/1.ico", "https://a.test/2.ico", "https://a.test/3.ico", "https://a.test/4.ico"});
    EXPECT_EQ(page->candidates, (std::vector<std::string> {"data:image/png;base64,AA", "https://a.test/1.ico",
                                    "https://a.test/2.ico", "https://a.test/3.ico"}));
    const std::string tooLong = "https://a.test/" + std::string(16'385 - 15, 'a');
    EXPECT_EQ(PageClient::faviconCandidates({tooLong, "https://b.test/i.ico"}), std::vector<std::string> {"https://b.test/i.ico"});

    client->onScrollOffsetChanged(400, 1000, 0);
    EXPECT_DOUBLE_EQ(client->scrollX(), 200);
    EXPECT_DOUBLE_EQ(client->scrollY(), 500);
    client->onScrollOffsetChanged(480, 480, 1);
    EXPECT_DOUBLE_EQ(client->scrollX(), 200);
}

} // namespace
} // namespace plenix::native::testing
