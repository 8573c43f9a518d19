/*
 * Drives a page client by hand through the callbacks an engine would make and checks what it asks
 * of its page, its browser and the DevTools channel. The fakes mostly record calls and return
 * settable answers, so each test sets the fields it needs, calls the client, and reads the records
 * back. Deferred work runs when the test drains the manual queue, and time passes when it advances
 * the fake clock. A client is made first and then given its browser through onAfterCreated; tests
 * that depend on the observers drain the queue before going on.
 */
#include "native/bridge/PageClient.h"

#include "native/bridge/BrowserHostView.h"
#include "native/bridge/PopupClient.h"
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

// A channel that takes every command (unless told to refuse) and answers only when the test says.
class SilentChannel final : public DevToolsChannel {
public:
    // Kept whole so that a test can answer a command by its id and check the parameters it was
    // sent with.
    struct Command {
        std::int32_t id;
        std::string method;
        std::string parameters;
    };
    std::vector<std::string> methods;
    std::vector<Command> commands;
    // Held weakly, so this channel does not keep an observer alive. Entries stay in the list after
    // their observer has died, and the delivery loops skip them when the lock fails.
    std::vector<std::weak_ptr<DevToolsObserver>> observers;
    bool refuses = false;

    bool send(std::int32_t id, std::string_view method, std::string_view parameters) override
    {
        // A refused command leaves no trace in either list, so lastID cannot find it afterwards.
        if (refuses)
            return false;
        methods.emplace_back(method);
        commands.push_back({id, std::string(method), std::string(parameters)});
        return true;
    }
    std::unique_ptr<DevToolsRegistration> observe(std::weak_ptr<DevToolsObserver> observer) override
    {
        observers.push_back(std::move(observer));
        // The registration has no link back to the list: destroying it does not remove the
        // observer here. Events stop reaching an observer when the observer itself is destroyed.
        return std::make_unique<DevToolsRegistration>();
    }
    void deliver(std::string_view method, const nlohmann::json& parameters)
    {
        // The event goes to every live observer, as text, so each one does its own parsing and
        // filtering by method.
        for (const auto& weak : observers)
            if (const auto observer = weak.lock())
                observer->event(method, parameters.dump());
    }
    void answer(std::int32_t id, bool success)
    {
        // The result is not routed to the sender: all live observers hear it and must tell by the
        // id whether it is theirs.
        for (const auto& weak : observers)
            if (const auto observer = weak.lock())
                observer->methodResult(id, success, "{}");
    }
    std::int32_t lastID(std::string_view method) const
    {
        // Searched from the newest backwards, because a test may send the same method several
        // times and wants the one still open. 0 means that the method has not been sent.
        for (auto command = commands.rbegin(); command != commands.rend(); ++command)
            if (command->method == method)
                return command->id;
        return 0;
    }
};

// The plenix view's side of windowless drawing, writing down what reaches it.
class FakeView final : public WindowlessPageView {
public:
    // Fractions on purpose: the engine is to be given 800 by 600, and 800.9 tells cutting off from
    // rounding, which would give 801.
    PageViewSize size {800.9, 600.2};
    std::vector<std::pair<PaintElement, std::uint64_t>> paints;
    int rejected = 0;

    PageViewSize pageSizeFor(std::uint64_t) override { return size; }
    double pageBackingScaleFor(std::uint64_t) override { return 2; }
    void paint(const WindowlessPaint&, PaintElement element, std::uint64_t pageID) override
    {
        paints.emplace_back(element, pageID);
    }
    void rejectSoftwarePaint(std::uint64_t) override { ++rejected; }
};

// Closing here only notes the mode and calls nothing back. A test that wants the close to go on
// must call doClose and onBeforeClose on the client itself.
class FakeBrowser final : public PageBrowser {
public:
    SilentChannel channel;
    std::vector<CloseMode> closes;
    bool accessibility = false;
    QWidget* shownIn = nullptr;
    int removals = 0;
    int invalidations = 0;
    // A history of calls and not a current state, so a test can tell "never told" (empty) from
    // "told to show" (one false).
    std::vector<bool> hidden;

    DevToolsChannel& devTools() override { return channel; }
    std::string mainFrameAddress() const override { return "https://a.test/"; }
    void loadMainFrame(const std::string&) override { }
    void closeBrowser(CloseMode mode) override { closes.push_back(mode); }
    void setAccessibilityEnabled(bool enabled) override { accessibility = enabled; }
    void showIn(QWidget& host) override { shownIn = &host; }
    void removeFromHost() override { ++removals; }
    void invalidate() override { ++invalidations; }
    void setHidden(bool on) override { hidden.push_back(on); }
};

// The page and its bridge, writing down what the client asks of them.
class FakePage final : public PageClientHost {
public:
    struct Reservation {
        std::string address;
        bool gesture;
        bool foreground;
    };

    // Answers both usesPlenix and protects, so a windowed fake page also declines protections.
    bool plenix = true;
    bool manual = true;
    bool opened = false;
    bool automatic = false;
    bool mayAutomaticallyClose = true;
    bool grantChild = true;
    // In order of arrival. Tests read back() for the latest event and clear the list when earlier
    // ones would get in the way.
    std::vector<std::pair<BrowserEventKind, std::string>> events;
    // A log of changes, not a table: one reason can appear many times, and its last entry is the
    // one that holds.
    std::vector<std::pair<ProtectionReason, bool>> protections;
    std::vector<Reservation> reservations;
    std::vector<std::int32_t> tracked;
    std::vector<std::int32_t> aborted;
    std::vector<std::pair<std::string, std::string>> links;
    // Owns the newest child, which keeps it alive for inspection after the call that reserved it
    // has returned. Granting another child replaces it.
    std::shared_ptr<FakePage> lastChild;
    int shown = 0;
    int requestedCloses = 0;
    int completed = 0;
    int cancelled = 0;
    QWidget window;
    // The window is the view's Qt parent and deletes it, so this reference owns nothing. The
    // window must stay declared above it, since members are built in that order and the view needs
    // its parent.
    BrowserHostView& host = *new BrowserHostView(&window);
    // Not owned. The fixture's make sets it and reserveNewContext passes it on to children;
    // preparePopup dereferences it, so it has to be set by then.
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
    void showBrowser(const std::shared_ptr<PageBrowser>&,
        std::shared_ptr<engine::windowless::DevToolsSequence>) override
    {
        ++shown;
    }
    void captionMovedWithinDocument(const std::string&) override { }
    void mediaNavigationEvent(const std::string&, const nlohmann::json&) override { }
    void openLink(const std::string& address, const std::string& referrer) override
    {
        links.emplace_back(address, referrer);
    }
    std::shared_ptr<devhost::PopupClient> preparePopup() override
    {
        // The popup's client gets an empty page pointer, so it acts as a client without a page.
        // The release callback holds a plain pointer to this fake, which therefore has to be alive
        // when the queue runs it.
        return std::make_shared<devhost::PopupClient>(
            PageClient::create(std::weak_ptr<FakePage>(), false, *queue, false), [this] { ++popupReleases; }, *queue);
    }
    void setDialogOpen(bool open) override { dialogOpen = open; }
    bool asksBeforeUnload() const override { return static_cast<bool>(unloadQuestion); }
    // Calls the stored function without a check, so it relies on asksBeforeUnload having been
    // consulted first; calling an empty std::function throws.
    void confirmUnload(std::function<void(bool)> decision) override { unloadQuestion(std::move(decision)); }
    void cancelUnload() override { ++unloadCancels; }
    void activity(std::int32_t code) override { activities.push_back(code); }
    void lifecycleResult(bool frozen, bool success, std::uint64_t operation) override
    {
        lifecycleResults.push_back({frozen, success, operation});
    }
    WindowlessPageView* windowlessView() override { return view; }
    // A fixed id that differs from plenixID below, so the paint tests can tell which of the two
    // the client passes to the view.
    std::uint64_t pageID() const override { return 9; }
    bool provisionalFocus() const override { return provisional; }
    bool linkMenuEnabled() const override { return linkMenu; }
    // Dereferenced without a check: a page has to go through the fixture's make before its client
    // uses timers.
    platform::TimerService& timers() override { return *timerService; }
    bool manualFrames() const override { return manual; }
    bool mediaNavigationEnabled() const override { return mediaNavigation; }
    std::optional<MediaNavigation::Services> mediaServices() override { return std::nullopt; }
    void deliverPageMessage(std::string) override { }
    void pageRequestedClose() override { ++requestedCloses; }
    bool canAutomaticallyClose() override { return mayAutomaticallyClose; }
    std::shared_ptr<PageClientHost> reserveNewContext(const std::string& address, bool gesture, bool foreground,
        std::uint64_t) override
    {
        // Written down before the decision, so refused requests appear in the list too.
        reservations.push_back({address, gesture, foreground});
        // The bridge refuses a popup nobody asked for, and says so through the opener.
        if (!gesture) {
            emitEvent(BrowserEventKind::notice, "Popup blocked: the page did not report a user action.");
            return nullptr;
        }
        // This refusal is silent, unlike the one for a missing gesture, which also emits a notice.
        if (!grantChild)
            return nullptr;
        lastChild = std::make_shared<FakePage>();
        // The child gets the queue because its own preparePopup needs it. It gets no timer
        // service.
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
    bool retainingFocusPixels() const override { return retaining; }
    std::uint64_t plenixID() const override { return 5; }
    void commitFocusedNavigation() override { }
    double pageBackingScale() const override { return backingScale; }

    // The defaulted comparison lets a test compare a whole list of answers in one expectation,
    // which checks their number and order as well.
    struct LifecycleAnswer {
        bool frozen;
        bool success;
        std::uint64_t operation;
        bool operator==(const LifecycleAnswer&) const = default;
    };

    std::vector<std::string> titles;
    std::vector<std::string> candidates;
    // Engine scroll offsets are divided by this: 400 becomes 200.
    double backingScale = 2;
    bool dialogOpen = false;
    bool provisional = false;
    bool retaining = false;
    bool linkMenu = true;
    bool mediaNavigation = true;
    int popupReleases = 0;
    int unloadCancels = 0;
    // While this is empty the page has nobody to ask, and asksBeforeUnload says so. Tests set it
    // to catch the decision callback and call it later.
    std::function<void(std::function<void(bool)>)> unloadQuestion;
    std::vector<std::int32_t> activities;
    std::vector<LifecycleAnswer> lifecycleResults;
    // Null until a test supplies a view, which is how the answers without a view are checked.
    WindowlessPageView* view = nullptr;
    platform::TimerService* timerService = nullptr;
};

sdk::ChromiumPopupRequest popupRequest(const std::string& address, WindowDisposition disposition, bool gesture)
{
    sdk::ChromiumPopupRequest request;
    request.targetURL = address;
    request.disposition = disposition;
    request.userGesture = gesture;
    return request;
}

class DevelopmentPageClient : public ::testing::Test {
protected:
    // Fills in the page's queue and timers before the client is created. A test that swaps in a
    // new page has to do so before calling this, and settings made on the page survive except for
    // plenix, which the argument overwrites.
    std::shared_ptr<PageClient> make(bool plenix)
    {
        page->plenix = plenix;
        page->queue = &queue;
        page->timerService = &timers;
        return PageClient::create(page, true, queue, false);
    }

    // Runs nothing by itself: posted work waits for runUntilIdle, so a test can look at the state
    // before and after the deferred step.
    platform::ManualExecutor queue;
    platform::FakeClock clock;
    // Built from the clock, so it must be declared after it. Advancing the clock is what makes its
    // time-outs fire.
    platform::TimerService timers {clock};
    // Declared below the queue and timers it points to, so it lets go of the page before they are
    // destroyed.
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
};

// Runs the same life, from creation to the end of the close, for both kinds of page and compares
// what each sets up. Nearly every expectation is the flag itself or its opposite, so a mix-up of
// the two paths fails in one of the rows.
TEST_F(DevelopmentPageClient, WindowedPagesGetNoRenderCallbacksObserversOrProtections)
{
    struct Row {
        bool plenix;
        bool observers;
    };
    for (const Row row : {Row {false, false}, Row {true, true}}) {
        SCOPED_TRACE(row.plenix ? "plenix" : "windowed");
        // The fakes only add to their records, so each row needs new ones, or the first row's
        // calls would count in the second.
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
        // The two kinds take different routes to the screen: a plenix page is told through
        // showBrowser, while a windowed browser is put directly into the page's host view.
        EXPECT_EQ(page->shown, row.plenix ? 1 : 0);
        EXPECT_EQ(browser->shownIn, row.plenix ? nullptr : &page->host);
        EXPECT_EQ(page->host.closeDelegate() != nullptr, !row.plenix);
        EXPECT_TRUE(browser->accessibility);
        // The activity observer's first report protects a plenix page until its activity is known.
        EXPECT_EQ(page->protections.empty(), !row.plenix);
        // Asserted first because front() on an empty vector is undefined. The created event has to
        // be the very first one the page hears.
        ASSERT_FALSE(page->events.empty());
        EXPECT_EQ(page->events.front().first, BrowserEventKind::created);

        // Windowed: the client completes the close itself by taking the view out.
        EXPECT_EQ(client->doClose(), !row.plenix);
        EXPECT_EQ(browser->removals, row.plenix ? 0 : 1);
        // The last step of a close, after doClose. It reports completion to the page and drops the
        // observers and the browser, so the client holds nothing of the engine afterwards.
        client->onBeforeClose();
        EXPECT_EQ(page->completed, 1);
        EXPECT_FALSE(client->hasActivityObserver());
        EXPECT_EQ(client->browser(), nullptr);
    }
}

// A new context can come from a popup or from a link opened in another tab, and both go through
// reserveNewContext. The disposition decides the foreground flag: of the three tried here, only
// the background tab gives false.
TEST_F(DevelopmentPageClient, PopupsAndLinksReserveChildrenAsTheDispositionSays)
{
    const auto client = make(true);
    client->onAfterCreated(browser);

    // No gesture: cancelled, with the bridge's notice on the opener, nothing tracked.
    EXPECT_EQ(client->onBeforePopup(7, popupRequest("https://b.test/", WindowDisposition::newPopup, false)), nullptr);
    EXPECT_EQ(page->events.back(),
        std::make_pair(BrowserEventKind::notice, std::string("Popup blocked: the page did not report a user action.")));
    EXPECT_TRUE(page->tracked.empty());

    struct Row {
        WindowDisposition disposition;
        bool foreground;
    };
    for (const Row row : {Row {WindowDisposition::newBackgroundTab, false},
             Row {WindowDisposition::newForegroundTab, true}, Row {WindowDisposition::newPopup, true}}) {
        // Cleared before each of the two calls, so that a size of 1 proves that this call made
        // exactly one reservation.
        page->reservations.clear();
        EXPECT_NE(client->onBeforePopup(8, popupRequest("https://c.test/", row.disposition, true)), nullptr);
        ASSERT_EQ(page->reservations.size(), 1u);
        EXPECT_EQ(page->reservations[0].foreground, row.foreground) << static_cast<int>(row.disposition);
        // The popup is tracked under the id the engine gave it, which is the id a later abort
        // refers to.
        EXPECT_EQ(page->tracked.back(), 8);

        page->reservations.clear();
        // True tells the engine that the client has dealt with the link, so it must not navigate
        // itself. The address goes to the new child through openLink, with an empty referrer.
        EXPECT_TRUE(client->onOpenURLFromTab("https://d.test/", row.disposition, true));
        ASSERT_EQ(page->reservations.size(), 1u);
        EXPECT_EQ(page->reservations[0].foreground, row.foreground);
        EXPECT_EQ(page->lastChild->links, (std::vector<std::pair<std::string, std::string>> {{"https://d.test/", ""}}));
    }

    // Only the id comes back from the engine here, and the client passes it on; finding the child
    // is up to the page.
    client->onBeforePopupAborted(8);
    EXPECT_EQ(page->aborted, std::vector<std::int32_t> {8});

    // Off the record is refused with a notice; the current tab stays with the engine.
    page->reservations.clear();
    EXPECT_TRUE(client->onOpenURLFromTab("https://e.test/", WindowDisposition::offTheRecord, true));
    EXPECT_EQ(page->events.back(),
        std::make_pair(BrowserEventKind::notice, std::string("Private browsing is not available.")));
    for (const auto kept : {WindowDisposition::unknown, WindowDisposition::currentTab, WindowDisposition::saveToDisk,
             WindowDisposition::ignoreAction})
        EXPECT_FALSE(client->onOpenURLFromTab("https://e.test/", kept, true));
    EXPECT_TRUE(page->reservations.empty());
}

// A close can be asked for before there is a browser to send it to. The client has to remember it
// and act once the browser arrives.
TEST_F(DevelopmentPageClient, ACloseAskedDuringCreationRunsRightAfterCreated)
{
    const auto client = make(true);
    client->requestClose();
    queue.runUntilIdle();
    EXPECT_TRUE(browser->closes.empty());

    // The close is posted and not sent from inside onAfterCreated, so the page hears of its
    // creation first. The list of closes therefore stays empty until the queue runs.
    client->onAfterCreated(browser);
    EXPECT_EQ(page->events.back().first, BrowserEventKind::created);
    EXPECT_TRUE(browser->closes.empty());
    queue.runUntilIdle();
    EXPECT_EQ(browser->closes, std::vector<CloseMode> {CloseMode::polite});

    // Once the engine began closing, a further request sends nothing.
    EXPECT_FALSE(client->doClose());
    client->requestClose();
    // The queue is drained first, because a repeated close might otherwise still be waiting there
    // and the size of 1 would prove nothing.
    queue.runUntilIdle();
    EXPECT_EQ(browser->closes.size(), 1u);
}

// Of the three rows only one reports: the page was opened by another page and the app did not ask
// for the close. Either condition alone is not enough, while the closing event is emitted in all
// three.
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
        // The queue is not drained afterwards, so it is the request itself, not the close it leads
        // to, that marks the close as the app's.
        if (row.appAsked)
            client->requestClose();
        (void)client->doClose(); // the close is the engine's either way here
        EXPECT_EQ(page->requestedCloses, row.reported) << row.opened << row.appAsked;
        EXPECT_EQ(page->events.back().first, BrowserEventKind::closing);
    }
}

// An automatic close needs the page's consent when the queue runs it. Without consent the page is
// told through cancelledClose and the browser gets no close call.
TEST_F(DevelopmentPageClient, AnAutomaticCloseTheBridgeRefusesIsCancelled)
{
    const auto client = make(true);
    client->onAfterCreated(browser);
    page->automatic = true;
    page->mayAutomaticallyClose = false;
    // Asked for like any other close; what makes it automatic is the page's own answer, set two
    // lines up.
    client->requestClose();
    queue.runUntilIdle();
    EXPECT_EQ(page->cancelled, 1);
    EXPECT_TRUE(browser->closes.empty());
}

TEST_F(DevelopmentPageClient, AfterThePageIsGoneNothingReachesIt)
{
    const auto client = make(true);
    client->onAfterCreated(browser);
    // Resetting the only owner and finding the pointer expired shows that the client holds its
    // page weakly. The client must therefore cope with a missing page in each callback.
    std::weak_ptr<FakePage> gone = page;
    page.reset();
    EXPECT_TRUE(gone.expired());
    // The request carries a user gesture, so it is refused for want of a page and not for want of
    // a user action.
    EXPECT_EQ(client->onBeforePopup(1, popupRequest("https://b.test/", WindowDisposition::newPopup, true)), nullptr);
    EXPECT_FALSE(client->doClose());
    client->onBeforeClose();
    EXPECT_EQ(client->browser(), nullptr);
}

// Keeps the order of the starts and any repeats, so a redirect shows as two entries.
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

// Follows the document counter through every way a navigation can begin. It goes 1 for A and its
// redirect to B, 2 for C, 3 when D is begun, and 4 when E is reported in its place.
TEST_F(DevelopmentPageClient, MainFrameNavigationsCountDocumentsOnce)
{
    const auto client = make(true);
    client->onAfterCreated(browser);
    // Creation has already emitted events, which are dropped here so the starts below stand alone.
    page->events.clear();

    // A redirect from A to B: one document, two starts, B expected.
    EXPECT_FALSE(client->onBeforeBrowse({"https://a.test/", "GET", true, false}));
    // The last field marks a redirect. It keeps the counter at 1 but still reports a start and
    // moves the expected address on, because the load that follows will carry the new address.
    EXPECT_FALSE(client->onBeforeBrowse({"https://b.test/", "GET", true, true}));
    EXPECT_EQ(client->documentGeneration(), 1u);
    EXPECT_EQ(startedNavigations(*page), (std::vector<std::string> {"https://a.test/", "https://b.test/"}));
    EXPECT_EQ(client->expectedAddress(), "https://b.test/");

    // The app's own navigation, then the engine's report of it: counted once.
    client->beginNavigation("https://c.test/");
    EXPECT_FALSE(client->onBeforeBrowse({"https://c.test/", "GET", true, false}));
    // beginNavigation raised the counter from 1 to 2, and the engine's report of the same address
    // finds it already counted.
    EXPECT_EQ(client->documentGeneration(), 2u);
    // Reported for another address instead: a new document.
    client->beginNavigation("https://d.test/");
    EXPECT_FALSE(client->onBeforeBrowse({"https://e.test/", "GET", true, false}));
    // Beginning D counts 3. The report names E, which does not match what was expected, so it
    // counts once more.
    EXPECT_EQ(client->documentGeneration(), 4u);

    // The engine's error page and sub-frames are not tracked.
    EXPECT_FALSE(client->onBeforeBrowse({"chrome-error://chromewebdata/", "GET", true, false}));
    EXPECT_FALSE(client->onBeforeBrowse({"https://frame.test/", "GET", false, false}));
    EXPECT_EQ(client->documentGeneration(), 4u);
    // Had the error page been tracked, it would have replaced the expected address, and later load
    // callbacks for E would no longer match.
    EXPECT_EQ(client->expectedAddress(), "https://e.test/");

    // Once a close was asked, every navigation is cancelled.
    client->requestClose();
    // True cancels the navigation. The request alone is enough, before the queue has run and
    // before the engine has begun to close.
    EXPECT_TRUE(client->onBeforeBrowse({"https://f.test/", "GET", true, false}));
}

TEST_F(DevelopmentPageClient, LoadsReportStartsEndsAndFailuresOfTheExpectedDocument)
{
    const auto client = make(true);
    client->onAfterCreated(browser);

    // A form submission is no history entry: no kind 33, reason 11 set.
    ASSERT_FALSE(client->onBeforeBrowse({"https://a.test/form", "POST", true, false}));
    // Cleared after the browse and before the load start, so that what is found next was caused by
    // the load start.
    page->events.clear();
    page->protections.clear();
    client->onLoadStart("https://a.test/form", true);
    EXPECT_FALSE(emitted(*page, BrowserEventKind::loadStarted));
    // Looked up anywhere in the log and not as the last entry, since the same callback may report
    // other reasons too.
    EXPECT_NE(std::find(page->protections.begin(), page->protections.end(),
                  std::make_pair(ProtectionReason::notHistoryEligible, true)),
        page->protections.end());

    // The same site by GET makes an ordinary document again. The browse must come first, because
    // it sets the address and method the load start is judged by.
    ASSERT_FALSE(client->onBeforeBrowse({"https://a.test/", "GET", true, false}));
    client->onLoadStart("https://a.test/", true);
    EXPECT_TRUE(emitted(*page, BrowserEventKind::loadStarted));

    client->onLoadError("https://a.test/", true, -105);
    EXPECT_TRUE(client->documentFailed());
    // The engine's error number is written into the text the user sees, so the whole string is
    // compared.
    EXPECT_EQ(page->events.back(),
        std::make_pair(BrowserEventKind::loadFailed,
            std::string("Navigation failed (engine -105). Retry or enter another address.")));
    // An aborted load or another address is no failure.
    client->onLoadError("https://other.test/", true, -105);
    client->onLoadError("https://a.test/", true, -3);
    EXPECT_EQ(page->events.back().first, BrowserEventKind::loadFailed);

    struct Row {
        int status;
        bool finished;
        bool failedAfter;
    };
    // The order of the rows matters. The document has already failed through the load error above;
    // a 404 end leaves it failed and reports no finish, and only the 200 end clears the failure.
    for (const Row row : {Row {404, false, true}, Row {200, true, false}}) {
        page->events.clear();
        client->onLoadEnd("https://a.test/", true, row.status);
        EXPECT_EQ(emitted(*page, BrowserEventKind::loadFinished), row.finished) << row.status;
        EXPECT_EQ(client->documentFailed(), row.failedAfter) << row.status;
    }

    page->events.clear();
    // False means that the engine has stopped loading. This gives the loaded event, which is
    // separate from the loadFinished of a successful end.
    client->onLoadingStateChange(false);
    EXPECT_EQ(page->events.back().first, BrowserEventKind::loaded);
    client->onRenderProcessTerminated();
    EXPECT_EQ(page->events.back(),
        std::make_pair(BrowserEventKind::renderProcessTerminated,
            std::string("The page process stopped. Reload to create a new page instance.")));
}

// Covers values that are cut down, filtered or rescaled on their way from the engine to the page.
TEST_F(DevelopmentPageClient, TitlesFaviconsAndScrollReachThePageInItsUnits)
{
    const auto client = make(true);
    client->onAfterCreated(browser);

    std::u16string title(1'500, u'a');
    // The two halves of one surrogate pair are placed at 1,023 and 1,024, on either side of the
    // limit of 1,024 units. Cutting at the limit would keep a lone first half, so the cut moves
    // back by one and leaves 1,023 units. With plain letters the full 1,024 remain.
    title[1'023] = 0xD83D;
    title[1'024] = 0xDE00;
    EXPECT_EQ(PageClient::captionTitle(title).size(), 1'023u);
    EXPECT_EQ(PageClient::captionTitle(std::u16string(1'500, u'a')).size(), 1'024u);
    EXPECT_EQ(PageClient::captionTitle(u"short"), u"short");
    client->onTitleChange(title);
    ASSERT_EQ(page->titles.size(), 1u);
    // The page gets the title as a byte string. Each of these letters takes one byte, so its
    // length is again 1,023.
    EXPECT_EQ(page->titles[0], std::string(1'023, 'a'));

    client->onFaviconURLChange({"data:image/png;base64,AA", "ftp://a.test/i.ico", "https://a.test/1.ico",
        "https://a.test/1.ico", "https://a.test/2.ico", "https://a.test/3.ico", "https://a.test/4.ico"});
    // Seven go in and four come out, in their original order. The ftp address and the repeated
    // 1.ico are dropped, and 4.ico falls away because the list is full at four.
    EXPECT_EQ(page->candidates,
        (std::vector<std::string> {"data:image/png;base64,AA", "https://a.test/1.ico", "https://a.test/2.ico",
            "https://a.test/3.ico"}));
    // The prefix has 15 characters, so the address is 16,385 long in all. It is skipped, and the
    // shorter one after it is still accepted.
    const std::string tooLong = "https://a.test/" + std::string(16'385 - 15, 'a');
    EXPECT_EQ(PageClient::faviconCandidates({tooLong, "https://b.test/i.ico"}),
        std::vector<std::string> {"https://b.test/i.ico"});

    // Offsets arrive in device pixels and are divided by the page's scale of 2: 400 becomes 200
    // and 1,000 becomes 500.
    client->onScrollOffsetChanged(400, 1000, 0);
    EXPECT_DOUBLE_EQ(client->scrollX(), 200);
    EXPECT_DOUBLE_EQ(client->scrollY(), 500);
    // With 1 as the last argument the offset is not taken over; otherwise scrollX would now be
    // 240.
    client->onScrollOffsetChanged(480, 480, 1);
    EXPECT_DOUBLE_EQ(client->scrollX(), 200);
}

// Reads the protection log from its end, so the latest change for the reason wins. A reason that
// was never reported counts as unprotected.
bool protectedFor(const FakePage& page, ProtectionReason reason)
{
    for (auto entry = page.protections.rbegin(); entry != page.protections.rend(); ++entry)
        if (entry->first == reason)
            return entry->second;
    return false;
}

// The page's main frame at `address` as the preview observer learns it, then its paint events.
void documentPainted(SilentChannel& channel, const std::string& address, std::initializer_list<const char*> events)
{
    // The navigation must come first, since it tells the observer which loader belongs to the main
    // frame. The paint events repeat the same frame and loader ids; with others they would belong
    // to a different document.
    channel.deliver("Page.frameNavigated", {{"frame", {{"id", "F"}, {"loaderId", "L-" + address}, {"url", address}}}});
    for (const char* name : events)
        channel.deliver("Page.lifecycleEvent", {{"frameId", "F"}, {"loaderId", "L-" + address}, {"name", name}});
}

// While a new document loads, paints are held back from the view so that the old picture stays.
// Letting them through takes a started load together with a paint event from the document; when
// focus pixels are retained, that event must be the contentful paint.
TEST_F(DevelopmentPageClient, ThePaintHoldKeepsOldPixelsUntilTheNewDocumentPainted)
{
    struct Row {
        const char* name;
        bool provisional;
        bool retaining;
        bool loadStarted;
        std::initializer_list<const char*> painted;
        // Paints reaching the view: a popup paint, then two view paints.
        std::vector<PaintElement> passed;
        // True while the client still waits for the new document's first picture, so it normally
        // goes with an empty list of passed paints.
        bool expectingAfter;
    };
    const std::string address = "https://a.test/";
    // In the two rows that release the hold, the popup paint is still missing from the list: it
    // comes before the first view paint and cannot end the hold itself. In the provisional row
    // nothing is held back, so all three pass, yet the preview stays expected.
    const Row rows[] = {
        {"load not started", false, false, false, {"firstPaint"}, {}, true},
        {"started, not painted", false, false, true, {}, {}, true},
        {"started and painted", false, false, true, {"firstPaint"}, {PaintElement::view, PaintElement::view}, false},
        {"focus pixels, first paint only", false, true, true, {"firstPaint"}, {}, true},
        {"focus pixels, contentful paint", false, true, true, {"firstContentfulPaint"},
            {PaintElement::view, PaintElement::view}, false},
        {"provisional focus address", true, false, false, {},
            {PaintElement::popup, PaintElement::view, PaintElement::view}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        page = std::make_shared<FakePage>();
        browser = std::make_shared<FakeBrowser>();
        FakeView view;
        page->view = &view;
        page->provisional = row.provisional;
        page->retaining = row.retaining;
        const auto client = make(true);
        client->onAfterCreated(browser);
        // Lets the preview observer attach to the channel before the document events are delivered
        // to it.
        queue.runUntilIdle();
        ASSERT_FALSE(client->onBeforeBrowse({address, "GET", true, false}));
        if (row.loadStarted)
            client->onLoadStart(address, true);
        documentPainted(browser->channel, address, row.painted);

        // The popup goes first on purpose. Sent after a view paint that ended the hold, it would
        // pass and show nothing about popups during the hold.
        client->onAcceleratedPaint(PaintElement::popup, {});
        client->onAcceleratedPaint(PaintElement::view, {});
        client->onAcceleratedPaint(PaintElement::view, {});
        std::vector<PaintElement> passed;
        for (const auto& [element, pageID] : view.paints) {
            passed.push_back(element);
            // The paint carries the page's pageID of 9, not its plenixID of 5.
            EXPECT_EQ(pageID, 9u);
        }
        EXPECT_EQ(passed, row.passed);
        EXPECT_EQ(client->expectingPreview(), row.expectingAfter);
    }
}

// A document may finish without any paint event having been seen, and the hold must not last for
// ever. A successful load end lifts it, and the one invalidation makes the engine draw again, as
// the paints held back are gone.
TEST_F(DevelopmentPageClient, TheLoadEndReleasesTheHoldAndAsksForAFreshPaint)
{
    FakeView view;
    page->view = &view;
    const auto client = make(true);
    client->onAfterCreated(browser);
    queue.runUntilIdle();
    ASSERT_FALSE(client->onBeforeBrowse({"https://a.test/", "GET", true, false}));
    client->onLoadStart("https://a.test/", true);
    client->onLoadEnd("https://a.test/", true, 200);
    EXPECT_FALSE(client->expectingPreview());
    EXPECT_EQ(browser->invalidations, 1);
    // A popup paint does not lift the hold, so its arrival at the view shows that the load end had
    // already done so.
    client->onAcceleratedPaint(PaintElement::popup, {});
    EXPECT_EQ(view.paints.size(), 1u);
}

TEST_F(DevelopmentPageClient, TheEngineGetsTheViewInWholePixelsAndSoftwarePaintsAreRejected)
{
    FakeView view;
    const auto client = make(true);
    // No view yet: zero answers, and nothing forwarded.
    EXPECT_EQ(client->viewRect().width, 0);
    EXPECT_EQ(client->deviceScaleFactor(), 0.0f);
    client->onPaint();
    // Set after the client was made and already used: the client asks the page for its view on
    // each call and keeps no copy.
    page->view = &view;
    const auto rect = client->viewRect();
    // 800.9 and 600.2 are cut down to whole pixels, not rounded.
    EXPECT_EQ(rect.width, 800);
    EXPECT_EQ(rect.height, 600);
    EXPECT_EQ(client->deviceScaleFactor(), 2.0f);
    client->onPaint();
    // Counts one and not two, because the software paint sent before there was a view had nowhere
    // to go.
    EXPECT_EQ(view.rejected, 1);
    EXPECT_TRUE(view.paints.empty());
}

// The engine's question must be answered at most once, whatever the app does later. The client
// keeps one pending answer, and taking, resetting or replacing it makes later decisions harmless.
TEST_F(DevelopmentPageClient, LeaveQuestionsAreAnsweredOnceAndDroppedByAReset)
{
    const auto client = make(true);
    client->onAfterCreated(browser);
    std::vector<bool> engineAnswers;
    // Captures the list by reference, so one callback serves all the rows and the list is cleared
    // between them.
    const auto answer = [&](bool proceed) { engineAnswers.push_back(proceed); };

    // Nobody to ask: the page stays at once, and is not kept protected for it.
    EXPECT_TRUE(client->onBeforeUnloadDialog(answer));
    // The false answer comes during the call itself, so the engine is not left waiting for a reply
    // that nobody could give.
    EXPECT_EQ(engineAnswers, std::vector<bool> {false});
    EXPECT_FALSE(client->hasPendingUnload());
    EXPECT_FALSE(protectedFor(*page, ProtectionReason::promptOpen));

    std::vector<std::function<void(bool)>> decisions;
    // Stores the decision callback without calling it, which keeps the question open until the
    // test answers it.
    page->unloadQuestion = [&](std::function<void(bool)> decision) { decisions.push_back(std::move(decision)); };
    struct Row {
        const char* name;
        bool reset;
        bool proceed;
        std::vector<bool> answers;
        int cancelledCloses;
    };
    // Staying counts as one cancelled close, because the page refused to go; leaving does not.
    // After a reset neither decision reaches the engine, so the answers stay empty and no close is
    // cancelled.
    for (const Row& row : {Row {"stay", false, false, {false}, 1}, Row {"leave", false, true, {true}, 0},
             Row {"reset first", true, true, {}, 0}}) {
        SCOPED_TRACE(row.name);
        engineAnswers.clear();
        decisions.clear();
        page->cancelled = 0;
        page->unloadCancels = 0;
        // True says that the client takes care of the question. The engine has no answer yet, and
        // the page is protected while it is open.
        EXPECT_TRUE(client->onBeforeUnloadDialog(answer));
        EXPECT_TRUE(engineAnswers.empty());
        EXPECT_TRUE(protectedFor(*page, ProtectionReason::promptOpen));
        ASSERT_EQ(decisions.size(), 1u);
        if (row.reset) {
            client->onResetDialogState();
            // The app's own question has to be withdrawn as well, or it would stay up with nothing
            // left to answer.
            EXPECT_EQ(page->unloadCancels, 1);
            EXPECT_FALSE(client->hasPendingUnload());
        }
        decisions[0](row.proceed);
        decisions[0](!row.proceed); // a second decision finds nothing to answer
        EXPECT_EQ(engineAnswers, row.answers);
        EXPECT_EQ(page->cancelled, row.cancelledCloses);
        EXPECT_FALSE(protectedFor(*page, ProtectionReason::promptOpen));
    }

    // A newer question replaces the older, which is never answered.
    engineAnswers.clear();
    decisions.clear();
    std::vector<bool> olderAnswers;
    EXPECT_TRUE(client->onBeforeUnloadDialog([&](bool proceed) { olderAnswers.push_back(proceed); }));
    EXPECT_TRUE(client->onBeforeUnloadDialog(answer));
    // This is the callback handed out for the first question, yet it settles the one now pending,
    // the second. The older engine callback was dropped when it was replaced.
    decisions[0](true);
    EXPECT_TRUE(olderAnswers.empty());
    EXPECT_EQ(engineAnswers, std::vector<bool> {true});

    // Script dialogs stay the engine's; the page is protected while one is open.
    EXPECT_FALSE(client->onJSDialog());
    EXPECT_TRUE(page->dialogOpen);
    EXPECT_TRUE(protectedFor(*page, ProtectionReason::promptOpen));
    client->onDialogClosed();
    EXPECT_FALSE(page->dialogOpen);
    EXPECT_FALSE(protectedFor(*page, ProtectionReason::promptOpen));
}

TEST_F(DevelopmentPageClient, ContextMenusOnWebLinksAndMediaGoToTheApp)
{
    const std::string longPrefix = "https://a.test/";
    // Exactly at the limit: the 15 characters of the prefix and 16,369 letters make 16,384. The
    // next address adds one letter and is refused.
    const std::string limit = longPrefix + std::string(16'384 - longPrefix.size(), 'a');
    const std::string over = limit + "a";
    struct Row {
        const char* name;
        std::string link;
        std::string source;
        std::string frame;
        bool linkMenu;
        bool mediaNavigation;
        bool taken;
        // What the app should receive. It is null in the rows that are not taken, where it is not
        // compared.
        nlohmann::json message;
    };
    // Each refused row differs from an accepted one in a single field, which shows what caused the
    // refusal. A frame without a web address does not stop the menu; only its referrer is emptied.
    const Row rows[] = {
        {"https link in a frame", "https://b.test/x", "", "https://frame.test/", true, true, true,
            {{"url", "https://b.test/x"}, {"media", ""}, {"referrer", "https://frame.test/"}}},
        {"image inside a link", "https://b.test/x", "http://b.test/i.png", "http://frame.test/", true, true, true,
            {{"url", "https://b.test/x"}, {"media", "http://b.test/i.png"}, {"referrer", "http://frame.test/"}}},
        {"ftp link", "ftp://b.test/x", "", "https://frame.test/", true, true, false, nullptr},
        {"link menu off", "https://b.test/x", "", "https://frame.test/", false, true, false, nullptr},
        {"media navigation off", "https://b.test/x", "", "https://frame.test/", true, false, false, nullptr},
        {"16,384 units", limit, "", "https://frame.test/", true, true, true,
            {{"url", limit}, {"media", ""}, {"referrer", "https://frame.test/"}}},
        {"16,385 units", over, "", "https://frame.test/", true, true, false, nullptr},
        // Only a web address may reach a web server as referrer.
        {"file: frame", "https://b.test/x", "", "file:///home/user/secret.html", true, true, true,
            {{"url", "https://b.test/x"}, {"media", ""}, {"referrer", ""}}},
        {"data: frame", "https://b.test/x", "", "data:text/html,<a href=x>", true, true, true,
            {{"url", "https://b.test/x"}, {"media", ""}, {"referrer", ""}}},
        {"about: frame", "https://b.test/x", "", "about:blank", true, true, true,
            {{"url", "https://b.test/x"}, {"media", ""}, {"referrer", ""}}},
    };
    const auto client = make(true);
    client->onAfterCreated(browser);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        page->events.clear();
        // Changed on the page while the same client goes on, so both settings must be read at each
        // call.
        page->linkMenu = row.linkMenu;
        page->mediaNavigation = row.mediaNavigation;
        // False leaves the menu to the engine, and then no event may reach the app.
        EXPECT_EQ(client->runContextMenu(row.link, row.source, row.frame), row.taken);
        if (!row.taken) {
            EXPECT_FALSE(emitted(*page, BrowserEventKind::contextMenu));
            continue;
        }
        ASSERT_EQ(page->events.size(), 1u);
        EXPECT_EQ(page->events[0].first, BrowserEventKind::contextMenu);
        // Compared as parsed values, so the order of the keys in the text does not matter.
        EXPECT_EQ(nlohmann::json::parse(page->events[0].second), row.message);
    }
}

TEST_F(DevelopmentPageClient, DownloadsMediaAndFocusReachTheProtectionsAndActivity)
{
    const auto client = make(true);
    client->onAfterCreated(browser);

    client->onDownloadUpdated(1, true);
    // The same id twice is still one download, and so a single end is enough to lift the
    // protection.
    client->onDownloadUpdated(1, true);
    EXPECT_EQ(client->activeDownloads(), 1u);
    EXPECT_TRUE(protectedFor(*page, ProtectionReason::downloading));
    client->onDownloadUpdated(1, false);
    EXPECT_FALSE(protectedFor(*page, ProtectionReason::downloading));

    // 130 at once: 128 followed, the others overflow, and the page stays protected after all end.
    for (std::uint32_t id = 1; id <= 130; ++id)
        client->onDownloadUpdated(id, true);
    // Ids 129 and 130 find the list full and only set the overflow mark.
    EXPECT_EQ(client->activeDownloads(), 128u);
    EXPECT_TRUE(client->downloadOverflow());
    for (std::uint32_t id = 1; id <= 130; ++id)
        client->onDownloadUpdated(id, false);
    EXPECT_EQ(client->activeDownloads(), 0u);
    // With the overflow mark set, the client can't know that every download has ended, so it errs
    // on the side of keeping the page protected even with a count of 0.
    EXPECT_TRUE(protectedFor(*page, ProtectionReason::downloading));

    struct Media {
        bool video;
        bool audio;
        bool capturing;
    };
    // Either device alone counts as capturing. The row with neither stands between the two others,
    // so the protection has to be lifted and then set again.
    for (const Media row : {Media {true, false, true}, Media {false, false, false}, Media {false, true, true}}) {
        client->onMediaAccessChange(row.video, row.audio);
        EXPECT_EQ(protectedFor(*page, ProtectionReason::capturing), row.capturing);
    }

    client->onGotFocus();
    client->onTakeFocus();
    // Gaining focus reports 105 and losing it 106, in the order of the calls.
    EXPECT_EQ(page->activities, (std::vector<std::int32_t> {105, 106}));
    EXPECT_TRUE(client->onKeyEvent());
    // make also switches the shared page to windowed, so this check comes last.
    EXPECT_FALSE(make(false)->onKeyEvent());
}

// Each lifecycle request gets one answer, either the engine's result or a failure when two seconds
// are up, and whichever comes second is ignored. The operation number returns with the answer, so
// the caller can match them.
TEST_F(DevelopmentPageClient, LifecycleResultsAnswerOnceWithinTwoSeconds)
{
    using Answer = FakePage::LifecycleAnswer;
    const auto client = make(true);
    client->onAfterCreated(browser);
    queue.runUntilIdle();

    // A result at 2.5 s comes after the failure at 2 s and is ignored.
    client->requestLifecycle(true, 3);
    // The id is taken from the channel because the client picks it. The queue was drained before
    // the request, so the observers' set-up commands are already out and the lifecycle command is
    // the last one sent.
    const std::int32_t id = browser->channel.lastID("Page.setWebLifecycleState");
    ASSERT_NE(id, 0);
    EXPECT_EQ(nlohmann::json::parse(browser->channel.commands.back().parameters),
        nlohmann::json({{"state", "frozen"}}));
    // One millisecond short of the limit there is no answer yet; the next one brings the total to
    // 2,000 and the failure for operation 3.
    clock.advance(std::chrono::milliseconds(1'999));
    EXPECT_TRUE(page->lifecycleResults.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(page->lifecycleResults, (std::vector<Answer> {{true, false, 3}}));
    clock.advance(std::chrono::milliseconds(500));
    browser->channel.answer(id, true);
    // The answer at 2,500 ms said success, but operation 3 had already been reported as failed, so
    // nothing is added.
    EXPECT_EQ(page->lifecycleResults.size(), 1u);

    struct Row {
        const char* name;
        bool frozen;
        bool success;
        // Whether the browser should be shown and painted again, which takes a resume that
        // succeeded.
        bool shown;
    };
    for (const Row& row : {Row {"resumed", false, true, true}, Row {"frozen", true, true, false},
             Row {"resume failed", false, false, false}}) {
        SCOPED_TRACE(row.name);
        page->lifecycleResults.clear();
        // The browser is shared by the rows, so its records are reset; accessibility starts as
        // false to prove that a resume switches it on.
        browser->hidden.clear();
        browser->invalidations = 0;
        browser->accessibility = false;
        client->requestLifecycle(row.frozen, 4);
        // One in flight: a second is refused at once.
        client->requestLifecycle(row.frozen, 5);
        // The refusal names operation 5 and arrives before the engine has said anything about 4,
        // which stays in flight.
        EXPECT_EQ(page->lifecycleResults, (std::vector<Answer> {{row.frozen, false, 5}}));
        browser->channel.answer(browser->channel.lastID("Page.setWebLifecycleState"), row.success);
        EXPECT_EQ(page->lifecycleResults.back(), (Answer {row.frozen, row.success, 4}));
        // 0 means that no command is in flight, so the next row may send its own.
        EXPECT_EQ(client->lifecycleMessageID(), 0);
        EXPECT_EQ(browser->hidden, row.shown ? std::vector<bool> {false} : std::vector<bool> {});
        EXPECT_EQ(browser->invalidations, row.shown ? 1 : 0);
        EXPECT_EQ(browser->accessibility, row.shown);
        // The time-out of an answered command does nothing.
        clock.advance(std::chrono::seconds(3));
        // Two in all: the refusal of 5 and the answer to 4. A time-out that still fired would add
        // a third.
        EXPECT_EQ(page->lifecycleResults.size(), 2u);
    }

    // A channel that refuses the command: failure at once.
    page->lifecycleResults.clear();
    browser->channel.refuses = true;
    client->requestLifecycle(false, 6);
    // The failure is there without draining the queue or moving the clock, and no id is left
    // behind that would block the next request.
    EXPECT_EQ(page->lifecycleResults, (std::vector<Answer> {{false, false, 6}}));
    EXPECT_EQ(client->lifecycleMessageID(), 0);
}

// Destroying the popup client before a browser was made for it must be reported to the child page,
// but through the queue and not from within the destructor's caller.
TEST_F(DevelopmentPageClient, APopupClientTheEngineDropsTellsTheBridgeOnTheMainQueue)
{
    const auto client = make(true);
    client->onAfterCreated(browser);
    auto popup = client->onBeforePopup(8, popupRequest("https://c.test/", WindowDisposition::newPopup, true));
    ASSERT_NE(popup, nullptr);
    // A strong copy of its own, since the release is counted on the child and the child must be
    // alive when the queue runs it.
    const auto child = page->lastChild;
    // The fake child's client has no page: no render handler for it.
    EXPECT_EQ(popup->renderHandler(), nullptr);
    // Clears away earlier work first, so that the release counted below can only come from
    // dropping the popup.
    queue.runUntilIdle();
    popup.reset();
    EXPECT_EQ(child->popupReleases, 0);
    // The release was posted when the popup was dropped, and draining the queue is what delivers
    // it, exactly once.
    queue.runUntilIdle();
    EXPECT_EQ(child->popupReleases, 1);
}

// The image is dropped from status 400 upwards. 399 shows the edge, and 0 and -1 show that a
// status that is no HTTP answer keeps the image.
TEST(FrameFaviconCallbackTest, OnlyAnHttpErrorLosesTheImage)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    struct Row {
        std::int32_t status;
        bool image;
    };
    for (const Row row :
        {Row {404, false}, Row {400, false}, Row {399, true}, Row {200, true}, Row {0, true}, Row {-1, true}}) {
        // The outer optional tells whether the callback ran at all, the inner one whether it
        // brought an image. Without the two levels a missing call would look the same as a lost
        // image.
        std::optional<std::optional<QImage>> received;
        devhost::FrameFaviconCallback callback([&](std::optional<QImage> given) { received = std::move(given); });
        callback.onDownloadImageFinished(row.status, image);
        ASSERT_TRUE(received.has_value()) << row.status;
        EXPECT_EQ(received->has_value(), row.image) << row.status;
    }
}

} // namespace
} // namespace plenix::native::testing
