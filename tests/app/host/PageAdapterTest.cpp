// The page adapter over SDK pages of the recording framework: the page events it sends the bridge
// for each change of its page, protection, closing, and the preview read limiter.

#include "app/host/PlenixChromiumPage.h"
#include "app/host/RegularWindowParts.h"

#include "sdk/core/ClientFixture.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "AdapterFixture.h"
#include "RegularWindowFakes.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plenix::host {
namespace {

using qvk_fake::Export;
using Kind = native::BrowserEventKind;
using Event = std::pair<Kind, std::string>;
using Events = std::vector<Event>;

// What a page's state record says, in the few fields the adapter reads.
struct PageState {
    std::string url;
    std::string title;
    bool loading = false;
    bool loadingUI = false;
    double progress = 0;
    bool documentReady = false;
    bool domReady = false;
    bool crashed = false;
    bool discarded = false;
    std::int64_t failureID = 0; // non-zero: a navigation failure with this id
    std::string failureURL;
    bool audible = false;
    bool prompt = false;
    bool camera = false;
    std::uint64_t pendingLinks = 0;
    // The link and icon numbers are compared with the last report: a changed value is the news,
    // and the same value sent again is silent.
    std::uint64_t emptyLinks = 0;
    std::uint32_t linkRefusals = 0;
    std::uint64_t iconSelection = 0;
    // Empty means no link under the pointer; send passes that on as a null pointer.
    std::string hovered;
};

// A loaded document: ready, not loading.
PageState loaded(std::string url, std::string title = {})
{
    PageState state;
    state.url = std::move(url);
    state.title = std::move(title);
    state.documentReady = true;
    state.domReady = true;
    return state;
}

PageState loading(std::string url, double progress)
{
    PageState state;
    state.url = std::move(url);
    state.loading = true;
    state.loadingUI = true;
    state.progress = progress;
    return state;
}

constexpr const char* a = "http://a.test/";
constexpr const char* b = "http://a.test/b";

// Writes down each link change as text, with "none" for a link that went away and a suffix for
// previews, so a test can compare the whole history at once.
struct FakeLinks final : LinkDestinationPresentation {
    void changed(const std::optional<std::string>& link, const PlenixChromiumPage&, bool preview) override
    {
        shown.push_back(link.value_or("none") + (preview ? " in preview" : ""));
    }
    void dismiss(const PlenixChromiumPage&) override { ++dismissals; }
    std::vector<std::string> shown;
    int dismissals = 0;
};

// Drives the adapter the way the framework does: send, commit and withinDocument call the client's
// callbacks for the fixture's page, and whatever the adapter tells the bridge lands in events. The
// adapter hears its page only once bound, so a test calls bind before it expects events.
class PageAdapter : public testing::AdapterFixture {
public:
    // Replaces the fixture's adapter with one over the current page, wired to the fakes. The slot
    // is moved in, so the caller's reservation is empty afterwards.
    std::shared_ptr<PlenixChromiumPage> wrap(bool preview = false,
        std::unique_ptr<SharedPageReservation> slot = nullptr)
    {
        PlenixPageParts parts;
        parts.captures = std::make_shared<ChromiumPreviewCaptures>();
        parts.capturePermission = &permission;
        parts.blocker = &blocker;
        parts.linkDestination = &links;
        adapter = PlenixChromiumPage::create(page, parts, preview, std::move(slot));
        return adapter;
    }

    // Wraps the page first if the test has not done so. A test that needs a preview or a slot
    // calls wrap itself before this. Binding a second time keeps the same adapter, which is how a
    // preview is adopted.
    void bind(bool adopted = false)
    {
        if (!adapter)
            wrap();
        native::EmbeddedPageCallbacks callbacks;
        callbacks.event = [this](std::int64_t kind, const std::string& value) {
            events.emplace_back(static_cast<Kind>(kind), value);
        };
        // Goes into trace and not into events, because the closing test compares its order with
        // hooks that are not page events.
        callbacks.closed = [this] { trace.push_back("bridge closed"); };
        adapter->bindPage(7, adopted, std::move(callbacks));
    }

    // Turns the state into the framework's record and delivers it. The record and the text it
    // points to belong to this call and to the caller's state, so they are valid only until the
    // callback returns.
    void send(const PageState& state)
    {
        QVKPageStateV5 record {};
        // The record is zeroed first and then carries its own size, so the fields not set below
        // read as zero or null.
        record.struct_size = sizeof record;
        record.url_utf8 = state.url.c_str();
        record.title_utf8 = state.title.c_str();
        record.loading = state.loading;
        record.show_loading_ui = state.loadingUI;
        record.load_progress = state.progress;
        record.document_ready = state.documentReady;
        record.primary_dom_ready = state.domReady;
        record.crashed = state.crashed;
        record.is_discarded = state.discarded;
        record.audible = state.audible;
        record.has_pending_prompt = state.prompt;
        record.capturing_camera = state.camera;
        record.pending_link_count = state.pendingLinks;
        record.last_empty_link = state.emptyLinks;
        record.link_refusals = state.linkRefusals;
        record.site_icon_selection = state.iconSelection;
        record.hovered_link_utf8 = state.hovered.empty() ? nullptr : state.hovered.c_str();
        record.renderer_termination_status = -1;
        // The error fields are filled only for a failure. The description is the text the
        // loadFailed events are expected to carry.
        if (state.failureID != 0) {
            record.navigation_id = state.failureID;
            record.navigation_error_code = -105;
            record.navigation_error_url_utf8 = state.failureURL.c_str();
            record.navigation_error_description_utf8 = "The address could not be found.";
        }
        client.page_state_changed(client.user_data, page->handle(), &record);
    }
    void commit(const std::string& url)
    {
        client.page_primary_main_frame_committed(client.user_data, page->handle(), url.c_str());
    }
    void withinDocument(const std::string& url, std::int32_t entry)
    {
        client.page_same_document_committed(client.user_data, page->handle(), url.c_str(), entry);
    }

    // Hands over the collected events and leaves the list empty, so each step is compared with its
    // own events only.
    Events take() { return std::exchange(events, {}); }

    testing::FakePermission permission;
    testing::FakeBlocker blocker;
    FakeLinks links;
    Events events;
    std::vector<std::string> trace;
};

// ------------------------------------------------------------------------------ page events

struct Step {
    // The action is given the fixture when it runs, because the table of steps is built before
    // each case makes its page and adapter.
    std::function<void(PageAdapter&)> run;
    Events expected;
};

struct SequenceCase {
    const char* name;
    bool adopted;
    std::vector<Step> steps;
};

// The state is captured by value, since the step runs after this function's argument is gone.
Step state(PageState s, Events expected)
{
    return {[s](PageAdapter& t) { t.send(s); }, std::move(expected)};
}
Step committed(std::string url, Events expected)
{
    return {[url](PageAdapter& t) { t.commit(url); }, std::move(expected)};
}
Step within(std::string url, std::int32_t entry, Events expected)
{
    return {[url, entry](PageAdapter& t) { t.withinDocument(url, entry); }, std::move(expected)};
}
Step load(std::string url, Events expected)
{
    return {[url](PageAdapter& t) { t.adapter->loadAddress(url); }, std::move(expected)};
}

// The events of a document that commits and then, in one change, is ready and stopped.
Events loadedDocument(const std::string& url, const std::string& title)
{
    // The order matters, as the lists are compared element by element. Without a title there is no
    // titleReceived, and the caption falls back to the address.
    Events out;
    if (!title.empty())
        out.emplace_back(Kind::titleReceived, title);
    out.emplace_back(Kind::captionPublished, title.empty() ? url : title);
    out.emplace_back(Kind::iconChanged, url);
    out.emplace_back(Kind::documentAvailable, "");
    out.emplace_back(Kind::addressChanged, url);
    out.emplace_back(Kind::loadFinished, url);
    out.emplace_back(Kind::loaded, "");
    return out;
}
Events commitEvents(const std::string& url)
{
    return {{Kind::navigationStarted, url}, {Kind::loadStarted, url}};
}

TEST_F(PageAdapter, EventSequencesFollowThePage)
{
    PageState discarded = loaded(a, "A");
    discarded.discarded = true;
    PageState crashed = loaded(a, "A");
    crashed.crashed = true;
    // Still loading while it carries a failure: its first report gives the progress 0.3 and the
    // failure, and a repeat gives nothing, not even progress.
    PageState failed = loading(a, 0.3);
    failed.failureID = 5;
    failed.failureURL = a;
    // The same address with a new navigation id, which counts as a new failure.
    PageState failedAgain = failed;
    failedAgain.failureID = 6;
    PageState emptyLink = loaded(a, "A");
    emptyLink.emptyLinks = 1;
    // Keeps the empty link count of 1, so the refusal count is the one thing that changes and just
    // one notice is due.
    PageState refused = emptyLink;
    refused.linkRefusals = 2;
    // The DOM is ready but the document is not, and no commit is sent: the state of a page that
    // committed before anyone listened.
    PageState domOnly;
    domOnly.url = a;
    domOnly.domReady = true;
    // Has no address of its own and no commit, so the failure's address is the one that can be
    // named.
    PageState adoptedFailure;
    adoptedFailure.failureID = 9;
    adoptedFailure.failureURL = "http://gone.test/";
    PageState newIcons = loaded(a, "A");
    newIcons.iconSelection = 4;

    const std::vector<SequenceCase> cases =
        {
            {"commit, then ready and stopped in one change", false,
                {committed(a, commitEvents(a)), state(loaded(a, "A"), loadedDocument(a, "A"))}},
            {"loading with progress, then the load", false,
                {state(loading(a, 0.5), {{Kind::loading, ""}, {Kind::progress, "0.5"}}), committed(a, commitEvents(a)),
                    state(loading(a, 0.75), {{Kind::progress, "0.75"}}),
                    state(loaded(a, "A"), loadedDocument(a, "A"))}},
            {"an unchanged loading page reports only its progress", false,
                {state(loading(a, 0.25), {{Kind::loading, ""}, {Kind::progress, "0.25"}}),
                    state(loading(a, 0.25), {{Kind::progress, "0.25"}})}},
            {"an empty title captions the address and sends no title", false,
                {committed(a, commitEvents(a)), state(loaded(a), loadedDocument(a, ""))}},
            {"a page moving elsewhere publishes neither caption nor load", false,
                {committed(a, commitEvents(a)), state(loaded(b, "B"), {})}},
            {"same document, same address, entry 0: kind 40 without kind 2", false,
                {committed(a, commitEvents(a)), state(loaded(a, "A"), loadedDocument(a, "A")),
                    within(a, 0, {{Kind::committedWithinDocument, a}})}},
            {"same document, another address", false,
                {committed(a, commitEvents(a)), state(loaded(a, "A"), loadedDocument(a, "A")),
                    within(b, 3, {{Kind::committedWithinDocument, b}, {Kind::addressChanged, b}}), within(b, 3, {})}},
            {"same document before any commit is a commit", false, {within(a, 3, commitEvents(a))}},
            {"blank commits are ignored while the first address loads", false,
                {load(a, {}), committed("about:blank", {}), committed(a, commitEvents(a))}},
            {"a discard is reported once and forgets the document", false,
                {committed(a, commitEvents(a)), state(loaded(a, "A"), loadedDocument(a, "A")),
                    state(discarded, {{Kind::discarded, ""}}), state(discarded, {}), committed(a, commitEvents(a)),
                    state(loaded(a, "A"),
                        {{Kind::titleReceived, "A"}, {Kind::iconChanged, a}, {Kind::documentAvailable, ""},
                            {Kind::addressChanged, a}, {Kind::loadFinished, a}, {Kind::loaded, ""}})}},
            {"a crash is reported once", false,
                {committed(a, commitEvents(a)), state(loaded(a, "A"), loadedDocument(a, "A")),
                    state(crashed, {{Kind::renderProcessTerminated, PlenixChromiumPage::crashNotice}}),
                    state(crashed, {})}},
            {"failures once per navigation id, with no progress meanwhile", false,
                {state(loading(a, 0.1), {{Kind::loading, ""}, {Kind::progress, "0.1"}}),
                    state(failed, {{Kind::progress, "0.3"}, {Kind::loadFailed, "The address could not be found."}}),
                    state(failed, {}), state(failedAgain, {{Kind::loadFailed, "The address could not be found."}})}},
            {"link notices once per counter change", false,
                {committed(a, commitEvents(a)),
                    state(
                        emptyLink,
                        [&] {
        // The notice is due before the events of the load that the same report brings.
        Events out {{Kind::linkNotice, PlenixChromiumPage::noPageNotice}};
        for (auto& event : loadedDocument(a, "A"))
            out.push_back(event);
        return out;
                        }()),
                    state(refused, {{Kind::linkNotice, PlenixChromiumPage::tooManyLinksNotice}}), state(refused, {})}},
            {"a new icon choice for the committed document", false,
                {committed(a, commitEvents(a)), state(loaded(a, "A"), loadedDocument(a, "A")),
                    state(newIcons, {{Kind::iconChanged, a}}), state(newIcons, {})}},
            {"an adopted page that committed unheard commits late", true,
                {state(
                    domOnly,
                    [] {
        // The adapter makes up for the commit it did not hear, so the commit's events come first.
        // Unlike loadedDocument, this list has no caption or icon event; the record says DOM ready
        // but not document ready.
        Events out = commitEvents(a);
        out.insert(out.end(),
            {{Kind::documentAvailable, ""}, {Kind::addressChanged, a}, {Kind::loadFinished, a}, {Kind::loaded, ""}});
        return out;
                    }())}},
                                    {"an adopted page failing before any commit names its address", true,
                                        {state(adoptedFailure,
                                            {{Kind::addressRequested, "http://gone.test/"},
                                                {Kind::loadFailed, "The address could not be found."}})}},
                                    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        page = makePage(*context);
        // Without this reset, bind would keep the adapter of the previous case's page and not wrap
        // the new one.
        adapter.reset();
        events.clear();
        bind(c.adopted);
        // Throws away whatever binding itself reported, so that step 0 is judged on its own
        // events.
        take();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            c.steps[i].run(*this);
            // The comparison is exact: an empty list demands silence, and an extra or misplaced
            // event fails the step.
            EXPECT_EQ(take(), c.steps[i].expected);
        }
    }
}

TEST_F(PageAdapter, NothingIsReportedBeforeBindingAndCaptionStateIsDerived)
{
    wrap();
    // Sent before the binding on purpose. The page itself takes the address in, but the adapter
    // has no handlers on it yet and so learns of neither the commit nor the title.
    commit(a);
    send(loaded(a, "A"));
    EXPECT_EQ(adapter->displayTitle(), std::nullopt) << "the page's handlers come with the binding";
    EXPECT_EQ(adapter->displayAddress(), a) << "without a commit, the page's own address";
    bind();
    // The commit has to be sent again, as the first one was not heard.
    commit(a);
    send(loaded(a, "A"));
    EXPECT_EQ(adapter->displayTitle(), "A");
    EXPECT_EQ(adapter->displayCaptionAddress(), a);
    EXPECT_TRUE(adapter->faviconWaiting()) << "no icon choice was known when the caption moved";
    EXPECT_EQ(adapter->siteIconSelection(), 0u);
    EXPECT_EQ(adapter->pageID(), 7u);
}

TEST_F(PageAdapter, APreviewKeptAsAFrameReportsItsDocumentAgain)
{
    // Made as a preview and bound without adoption, so it stays one until the second binding.
    wrap(true);
    bind();
    commit(a);
    send(loaded(a, "A"));
    EXPECT_TRUE(adapter->preview());
    take();
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageCopyNavigationHistoryJSON>(), 0u) << "previews publish no history";

    // The bridge adopts the preview's page into a frame.
    bind(true);
    EXPECT_FALSE(adapter->preview());
    // Everything the new frame missed is told again from the start, as if the document had just
    // loaded. Here the caption comes before the title, the reverse of the order in loadedDocument.
    Events expected = commitEvents(a);
    expected.emplace_back(Kind::captionPublished, "A");
    expected.emplace_back(Kind::titleReceived, "A");
    for (const Event& event :
        Events {{Kind::documentAvailable, ""}, {Kind::addressChanged, a}, {Kind::loadFinished, a}, {Kind::loaded, ""}})
        expected.push_back(event);
    EXPECT_EQ(take(), expected);
    EXPECT_GE(qvk_fake::callCount<Export::QVKPageCopyNavigationHistoryJSON>(), 1u) << "its history is published now";
}

TEST_F(PageAdapter, HoveredLinksBlockerAndPromptsFollowThePage)
{
    bind();
    PageState hovering = loaded(a, "A");
    hovering.hovered = "http://a.test/link";
    send(hovering);
    // The same report twice must tell the link once. The report after it has no link and is told
    // as "none".
    send(hovering);
    send(loaded(a, "A"));
    EXPECT_EQ(links.shown, (std::vector<std::string> {"http://a.test/link", "none"})) << "each change once";

    // The content blocker acting on this page is reset while it loads.
    blocker.current = page;
    send(loading(a, 0.5));
    EXPECT_EQ(blocker.invalidations, 1);
    // The reset has to clear the page as well, not just count an invalidation.
    EXPECT_EQ(blocker.page(), nullptr);
    blocker.current = makePage(*context);
    const auto other = blocker.page();
    send(loading(a, 0.6));
    EXPECT_EQ(blocker.invalidations, 1) << "another page's blocker stays";

    // A crash withdraws the page's prompt and tells the downloads their source changed.
    int sourceChanges = 0;
    // Counts a call only if it names this page, so a change reported for another one would leave
    // the count at 0.
    adapter->downloadSourceChanged = [&](const PagePointer& changed) { sourceChanges += changed == page; };
    // Earlier steps may have withdrawn prompts already, so the crash is measured against the count
    // at this point.
    const int invalidated = permission.invalidated;
    PageState crashed = loaded(a, "A");
    crashed.crashed = true;
    send(crashed);
    EXPECT_EQ(sourceChanges, 1);
    EXPECT_EQ(permission.invalidated, invalidated + 1);
}

TEST_F(PageAdapter, ALinkHoveredWhileThePageCannotShowItIsToldAgainOnceItCan)
{
    bind();
    PageState hovering = loaded(a, "A");
    hovering.hovered = "http://a.test/link";
    // Reported while the page is not on the board: told once, then again when it is shown.
    send(hovering);
    QWidget host;
    // The host is never shown itself: being presented in it is what counts as being on the board.
    // The next report carries the same link, yet it is told again, because the first telling came
    // while the page could not show it.
    adapter->presentIn(&host, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    send(hovering);
    EXPECT_EQ(links.shown, (std::vector<std::string> {"http://a.test/link", "http://a.test/link"}));

    // A crashed page cannot show it either; the reload that brings it back tells it again.
    links.shown.clear();
    PageState crashed = hovering;
    crashed.crashed = true;
    send(crashed);
    send(crashed);
    // Not even "none" is told while the page is crashed; the link is held back until a report
    // without the crash arrives.
    EXPECT_TRUE(links.shown.empty());
    send(hovering);
    send(hovering);
    EXPECT_EQ(links.shown, (std::vector<std::string> {"http://a.test/link"})) << "once, not on every report";

    // Hidden and shown again, the link still under the pointer is tried again.
    links.shown.clear();
    adapter->hide();
    adapter->presentIn(&host, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300), 0, false);
    // No report is sent after presentIn, so presenting the page again is enough to repeat the
    // remembered link.
    EXPECT_EQ(links.shown, (std::vector<std::string> {"http://a.test/link"}));
}

TEST_F(PageAdapter, ACaptionMovingToAnotherOriginDropsThePublishedIcon)
{
    // The record carries its icon as PNG bytes, so a small red image is encoded once and used for
    // every case. The buffer has to stay alive because the record just points into it.
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const std::vector<std::uint8_t> icon(encoded.begin(), encoded.end());

    struct Case {
        const char* name;
        std::string next;
        bool iconStays;
    };
    // An origin is scheme, host and port. Port 80 is the default for http, so naming it changes
    // nothing, and host names ignore case; a change in any one of the three parts drops the icon.
    const std::vector<Case> cases = {
        {"same origin", "http://a.test/other", true},
        {"same origin, explicit port", "http://a.test:80/other", true},
        {"host in other case", "http://A.TEST/other", true},
        {"another host", "http://b.test/", false},
        {"another scheme", "https://a.test/", false},
        {"another port", "http://a.test:8080/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = makePage(*context);
        PlenixPageParts parts;
        // Decoding and delivery both go through the test's own queue, so runUntilIdle finishes
        // them at a known point and the test needs no waiting.
        parts.decodeQueue = &mainQueue;
        parts.mainQueue = &mainQueue;
        adapter = PlenixChromiumPage::create(page, parts, false, nullptr);
        bind();
        commit(a);
        // Filled in by hand, since PageState has no icon fields. The same record is changed and
        // sent again below.
        QVKPageStateV5 record {};
        record.struct_size = sizeof record;
        record.url_utf8 = a;
        record.title_utf8 = "A";
        record.document_ready = 1;
        record.renderer_termination_status = -1;
        record.favicon_png = icon.data();
        record.favicon_png_size = icon.size();
        record.site_icon_selection = 1;
        record.page_icon_resolved = 1;
        client.page_state_changed(client.user_data, page->handle(), &record);
        mainQueue.runUntilIdle();
        // An ASSERT, because the cases that expect the icon to go would otherwise pass without
        // there having been one.
        ASSERT_TRUE(adapter->displayFaviconRaster().has_value());

        commit(c.next);
        // A commit alone does not move the caption; that takes the ready report sent next.
        // Dropping the icon here would leave the old caption without its icon in the meantime.
        EXPECT_TRUE(adapter->displayFaviconRaster().has_value()) << "the caption survives the commit";
        record.url_utf8 = c.next.c_str();
        // No new icon comes with the second report, so an icon still shown afterwards can only be
        // the old one.
        record.favicon_png = nullptr;
        record.favicon_png_size = 0;
        client.page_state_changed(client.user_data, page->handle(), &record);
        EXPECT_EQ(adapter->displayFaviconRaster().has_value(), c.iconStays);
        EXPECT_EQ(adapter->displayCaptionAddress(), c.next);
    }
}

// ------------------------------------------------------------------------------ protection and status

TEST_F(PageAdapter, ProtectionLiftedByTheBridgeReturnsWhileThePageHasWork)
{
    struct Case {
        const char* name;
        // Changes an otherwise idle, loaded state, so each case has exactly one reason to be
        // protected.
        std::function<void(PageState&)> work;
        bool protectedAgain;
    };
    const std::vector<Case> cases = {
        {"idle", [](PageState&) {}, false},
        {"loading", [](PageState& s) { s.loading = true; }, true},
        {"audible", [](PageState& s) { s.audible = true; }, true},
        {"prompting", [](PageState& s) { s.prompt = true; }, true},
        {"capturing", [](PageState& s) { s.camera = true; }, true},
        {"pending links", [](PageState& s) { s.pendingLinks = 1; }, true},
    };
    // Refers to the fake's live list of calls, so it grows as the adapter acts.
    auto& protections = qvk_fake::slot<Export::QVKPlenixPageSetProtected>().calls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = makePage(*context);
        adapter.reset();
        bind();
        // Binding may already have set the protection, and those calls are not part of what is
        // counted.
        protections.clear();
        adapter->setPlenixProtected(false);
        adapter->setPlenixProtected(false);
        ASSERT_EQ(protections.size(), 1u) << "the same request twice reaches the page once";
        PageState s = loaded(a, "A");
        c.work(s);
        send(s);
        // One call is the bridge lifting the protection; a second is the adapter putting it back
        // because of the work just reported.
        ASSERT_EQ(protections.size(), c.protectedAgain ? 2u : 1u);
        if (c.protectedAgain) {
            // Checks the flag of the last call, as a second call that lifted the protection again
            // would satisfy the count alone.
            EXPECT_EQ(std::get<1>(protections.back()), 1);
        }
    }
}

TEST_F(PageAdapter, MatchingPixelsAndActivityReadThePageStatus)
{
    bind();
    auto& status = qvk_fake::slot<Export::QVKPlenixPageInspect>().result;
    // The fake answers every inspection with this fixed status, so the changes in matchingPixels
    // below come from the commits and reports and not from the engine.
    status = QVKPlenixPageStatus {1, 1, 0, 1, 0, 0};
    EXPECT_FALSE(adapter->matchingPixels()) << "nothing committed";
    commit(a);
    send(loaded(a, "A"));
    EXPECT_TRUE(adapter->matchingPixels());
    // Reports another address without a commit, so the document committed last is still the first
    // one and the pixels cannot be matched to the new address.
    send(loaded(b, "B"));
    EXPECT_FALSE(adapter->matchingPixels()) << "the page moved on from the committed document";

    PageState busy = loading(b, 0.5);
    busy.audible = true;
    send(busy);
    const native::EmbeddedPageActivity activity = adapter->activity();
    EXPECT_TRUE(activity.activityKnown);
    EXPECT_FALSE(activity.edited);
    EXPECT_TRUE(activity.nonReplayable);
    EXPECT_TRUE(activity.activeWork) << "loading with its loading UI";
    EXPECT_TRUE(activity.audible);
    EXPECT_FALSE(activity.capturing);
    EXPECT_FALSE(activity.promptPending);
}

// ------------------------------------------------------------------------------ closing

TEST_F(PageAdapter, TheCloseGivesBackTheSlotAndUndoesDroppedLinksBeforeTheBridgeHears)
{
    testing::FakeBudget budget;
    // The deleter does nothing because the budget lives on the stack; the default one would delete
    // an object that was not allocated with new.
    auto shared = std::shared_ptr<SharedPageBudget>(&budget, [](SharedPageBudget*) {});
    auto reservation = SharedPageReservation::make(shared, false);
    ASSERT_TRUE(reservation.has_value());
    // Read before the reservation is moved into the adapter, after which this variable no longer
    // owns it.
    const std::uint64_t slot = (*reservation)->slot();
    wrap(false, std::move(*reservation));
    adapter->downloadSourceClosed = [this](const PagePointer& closed) {
        trace.push_back(closed == page ? "download source closed" : "another page");
    };
    bind();
    commit(a);
    // The undo steps of dropped links are kept by key; closing runs them and empties the map, so
    // they cannot run a second time.
    adapter->droppedLinkInvalidations["drop"] = [this] { trace.push_back("link undone"); };
    frameworkClosed(page);
    // The bridge has to hear last: once it knows the page is closed, the downloads and the dropped
    // links have already been dealt with.
    EXPECT_EQ(trace, (std::vector<std::string> {"download source closed", "link undone", "bridge closed"}));
    EXPECT_FALSE(budget.held.contains(slot));
    EXPECT_TRUE(adapter->droppedLinkInvalidations.empty());
    EXPECT_GE(permission.invalidated, 1) << "the page's capture prompt is withdrawn";
}

TEST_F(PageAdapter, AnAdoptedPreviewKeepsItsSlotAsAPrivatePage)
{
    struct Case {
        const char* name;
        bool refuses;
        bool keptPrivate;
    };
    // Keeping can be refused by the budget. The adoption still goes through then, but the slot
    // goes on counting as a preview's.
    for (const Case& c : {Case {"kept", false, true}, Case {"refused", true, false}}) {
        SCOPED_TRACE(c.name);
        testing::FakeBudget budget;
        budget.refusesKeeping = c.refuses;
        auto shared = std::shared_ptr<SharedPageBudget>(&budget, [](SharedPageBudget*) {});
        // Reserved as a preview slot, so that adoption has something to turn into a private page's
        // slot.
        auto reservation = SharedPageReservation::make(shared, true);
        ASSERT_TRUE(reservation.has_value());
        page = makePage(*context);
        wrap(true, std::move(*reservation));
        bind(true);
        EXPECT_EQ(adapter->sharedSlot()->preview(), !c.keptPrivate);
        EXPECT_EQ(budget.kept.size(), c.keptPrivate ? 1u : 0u);
        // Giving up the adapter must not free the slot while the page is still open, or another
        // page could take it too early. The page's closing is what returns it.
        adapter.reset();
        EXPECT_EQ(budget.held.size(), 1u) << "the page's close handler still holds the slot";
        frameworkClosed(page);
        EXPECT_TRUE(budget.held.empty()) << "the slot goes back once the page closes";
    }
}

// ------------------------------------------------------------------------------ page edge

TEST(PageEdge, ExtendingAnEdgeSizesItsStretch)
{
    // One call to extendEdge: where the page ends, and how wide the gap beyond it is.
    struct Call {
        double edge;
        double gap;
    };
    struct Case {
        const char* name;
        bool horizontal;
        std::vector<Call> calls;
        std::optional<double> edge;
        double magnification;
        int instances;
    };
    // Views without a window count two device pixels per point.
    const std::vector<Case> cases = {
        {"gap 10 needs 40", true, {{800, 10}}, 800, 40, 2},
        {"a tiny gap needs at least 1", true, {{800, 0.1}}, 800, 1, 2},
        {"gap 0 resets once", true, {{800, 10}, {800, 0}}, std::nullopt, 0, 1},
        {"gap 0 twice changes nothing more", true, {{800, 10}, {800, 0}, {800, 0}}, std::nullopt, 0, 1},
        {"gap 0 with nothing replicated", false, {{600, 0}}, std::nullopt, 0, 1},
        {"a wider gap raises the stretch", true, {{800, 10}, {800, 20}}, 800, 80, 2},
        {"a narrower gap keeps it", true, {{800, 20}, {800, 5}}, 800, 80, 2},
        {"another edge keeps the larger stretch", false, {{600, 10}, {500, 1}}, 500, 40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChromiumPageEdge view;
        for (const Call& call : c.calls)
            view.extendEdge(call.edge, call.gap, c.horizontal);
        EXPECT_EQ(view.replicatedEdge(), c.edge);
        EXPECT_EQ(view.magnification(), c.magnification);
        EXPECT_EQ(view.instanceCount(), c.instances);
        // Without an edge there is no copy, so there is no transform to check.
        if (!c.edge)
            continue;
        // The copy mirrors about the edge and stretches M times: e - d lands at e + M d.
        const QPointF inside = c.horizontal ? QPointF(*c.edge - 0.5, 3) : QPointF(3, *c.edge - 0.5);
        // For the edge 800 and a stretch of 40, the point 799.5 lies 0.5 inside and lands at 800 +
        // 40 × 0.5 = 820. A gap of 10 is thus filled from the last 0.25 of a point, half a device
        // pixel, which is why it shows one column's colour.
        const QPointF outside = view.instanceTransform().map(inside);
        const double m = c.magnification;
        EXPECT_DOUBLE_EQ(c.horizontal ? outside.x() : outside.y(), *c.edge + m * 0.5);
        EXPECT_DOUBLE_EQ(c.horizontal ? outside.y() : outside.x(), 3);
    }
}

TEST(PageEdge, TheGapShowsThePagesLastColumnAndRow)
{
    // A "page" 100 by 60: grey, with a blue last column and a green last row.
    QImage picture(100, 60, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    for (int y = 0; y < 60; ++y)
        picture.setPixelColor(99, y, Qt::blue);
    // Stops before the last column, so the corner pixel stays blue and the right edge has one
    // colour from top to bottom.
    for (int x = 0; x < 99; ++x)
        picture.setPixelColor(x, 59, Qt::green);
    // Draws its image at the origin without scaling, so the image's last column and row are also
    // the widget's last ones.
    struct Picture final : QWidget {
        QImage image;
        void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image); }
    };

    // The window is declared before its children on the stack. They are destroyed in reverse order
    // and leave their parent first, so Qt does not delete them a second time.
    QWidget window;
    window.resize(160, 100);
    window.setStyleSheet("background: white");
    ChromiumViewportClip clip(&window);
    clip.setGeometry(0, 0, 160, 100);
    ChromiumPageEdge edge(&clip);
    // As wide as the window but just as high as the page, so this view has room for the right gap
    // and the clip around it has room for the bottom one.
    edge.setGeometry(0, 0, 160, 60);
    // Allocated with new and given a parent, which deletes it; the other widgets here live on the
    // stack.
    auto* page = new Picture;
    page->image = picture;
    page->setParent(&edge);
    page->setGeometry(0, 0, 100, 60);
    edge.setContent(page);
    clip.setContent(&edge);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    edge.extendEdge(100, 60, true);
    // The two stretches are nested: the inner view fills the 60 wide gap on the right, and the
    // clip repeats the last row into the 40 high gap below.
    clip.extendEdge(60, 40, false);
    const QImage shown = window.grab().toImage();
    shown.save(QString(PLENIX_ARTIFACTS_DIR) + "/page-edge-stretch.png");
    // The pixel is 40 to the right of the page's edge at 100, and the window behind it is white,
    // so blue can come only from the stretch.
    EXPECT_EQ(shown.pixelColor(140, 30), QColor(Qt::blue)) << "the right gap repeats the last column";
    EXPECT_EQ(shown.pixelColor(50, 90), QColor(Qt::green)) << "the bottom gap repeats the last row";
    EXPECT_EQ(shown.pixelColor(50, 30), QColor(Qt::gray)) << "the page itself is untouched";

    // A gap of 0 ends the right stretch; the same pixel must then lose its blue.
    edge.extendEdge(100, 0, true);
    EXPECT_NE(window.grab().toImage().pixelColor(140, 30), QColor(Qt::blue)) << "an ended stretch paints nothing";
}

// ------------------------------------------------------------------------------ preview limiter

TEST_F(PageAdapter, AtMostTwoPreviewReadsAreInFlight)
{
    ChromiumPreviewCaptures captures;
    auto& reads = qvk_fake::slot<Export::QVKPlenixPagePreview>().calls;
    std::vector<std::optional<std::vector<std::uint8_t>>> received;
    auto receiver = [&received](std::optional<std::vector<std::uint8_t>> png) { received.push_back(std::move(png)); };
    // Plays the engine's part by calling the completion recorded with a read, along with the
    // context it was given. It passes either bytes or an error text, with the other one null. The
    // index counts the reads that reached the engine, not the calls to read.
    auto answer = [&reads](std::size_t index, const std::vector<std::uint8_t>* bytes) {
        const auto& call = reads.at(index);
        std::get<2>(call)(std::get<1>(call), bytes ? bytes->data() : nullptr, bytes ? std::ptrdiff_t(bytes->size()) : 0,
            bytes ? nullptr : "no preview");
    };
    // Only the start of a PNG file, which is enough because the bytes are compared as they arrive
    // and are not decoded.
    const std::vector<std::uint8_t> png {0x89, 'P', 'N', 'G'};

    captures.read(*page, receiver);
    captures.read(*page, receiver);
    EXPECT_EQ(captures.active(), 2);
    captures.read(*page, receiver);
    // An ASSERT, since the next line reads the first element. The refused read gets its empty
    // answer without the queue being run.
    ASSERT_EQ(received.size(), 1u) << "a third read is answered at once";
    EXPECT_EQ(received[0], std::nullopt);
    EXPECT_EQ(reads.size(), 2u) << "and never reaches the engine";

    answer(0, &png);
    // Answers reach the receiver through the main queue, so it has to be run before the results
    // are checked.
    mainQueue.runUntilIdle();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], png);
    EXPECT_EQ(captures.active(), 1);

    // The refused read left no record, so this one is at index 2 although it is the fourth call.
    captures.read(*page, receiver);
    EXPECT_EQ(reads.size(), 3u) << "a finished read lets the next one in";
    answer(1, nullptr);
    mainQueue.runUntilIdle();
    // The read at index 2 is still open, so the count is 1 and not 0. Were failures not to free
    // their place, two of them would block previews for good.
    EXPECT_EQ(captures.active(), 1) << "a failed read frees its slot too";
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2], std::nullopt);
    answer(2, &png);
    mainQueue.runUntilIdle();
    EXPECT_EQ(captures.active(), 0);
}

} // namespace
} // namespace plenix::host
