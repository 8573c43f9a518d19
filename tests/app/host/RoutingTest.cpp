// Page requests of real SDK pages routed to fake regular and private windows.

#include "sdk/core/ClientFixture.h"
#include "app/host/MainPlenix.h"
#include "app/host/RuntimeHandlers.h"
#include "HostFakes.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace plenix::host {
namespace {

using qvk_fake::Export;
using testing::FakePrivateWindow;
using testing::FakeRegularHost;
using Kind = ChromiumJavaScriptDialogRequest::Kind;

// This value serves both as the key in host->regular() and as the window a page names. The two
// must match for a page to be routed to the fake. The parse result is dereferenced unchecked,
// which holds because the text is a fixed, well-formed UUID.
sdk::ChromiumUUID regularID()
{
    return *sdk::ChromiumUUID::parse("11111111-1111-4111-8111-111111111111");
}
sdk::ChromiumUUID privateID()
{
    return *sdk::ChromiumUUID::parse("22222222-2222-4222-8222-222222222222");
}

// A test clears the flag to make the document stale before it reports a failure.
struct Document final : ChromiumCaptureDocument {
    bool isCurrent() const override { return current; }
    bool current = true;
};

// One object stands for all three request kinds, and a single page() or cancel() override serves
// every base that declares it. The answer stays "unanswered" until somebody decides, so tests can
// tell a request passed on to a window from one the host settled itself.
struct Request final : ChromiumMediaPermissionRequest, ChromiumFileChooserRequest, ChromiumJavaScriptDialogRequest {
    Request(PagePointer page, Kind kind = Kind::alert)
        : m_page(std::move(page))
        , m_kind(kind)
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return m_page; }
    Kind kind() const override { return m_kind; }
    bool deny() override { return answer = "denied", true; }
    bool cancel() override { return answer = "cancelled", true; }
    // A supplied text replaces the answer, so accept("x") leaves "x", while accept without text
    // leaves "accepted".
    bool accept(const std::optional<std::string>& text) override { return answer = text ? *text : "accepted", true; }
    PagePointer m_page;
    Kind m_kind;
    std::string answer = "unanswered";
};

// SetUp registers only the regular fake with the host. The private fake exists from the start but
// is unknown to the host until a test calls openPrivate(). Both fakes write to the same trace, so
// its contents show which window was called and in what order.
class HostRouting : public sdk::testing::SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        auto installed = std::make_unique<RuntimeObjectHandlers>(*runtime);
        handlers = installed.get();
        host = MainPlenixChromiumHost::create(runtime, std::move(installed), bundle.bundle());
        // The third neighbour, which supplies a path for a context, stays null here; openPrivate()
        // puts a real function in its place.
        host->setNeighbours({rules, desktop, nullptr});
        ready();
        // Clearing after ready() makes the fake added below the only regular window, whatever
        // start-up put into the map.
        host->regular().clear();
        regular = std::make_shared<FakeRegularHost>(trace, "regular", regularID());
        privateWindow = std::make_shared<FakePrivateWindow>(trace, "private", privateID());
        host->regular()[regularID()] = regular;
        regularContext = openContext();
        privateContext = openContext("private-1");
        trace.clear();
    }
    void TearDown() override
    {
        // The host goes before the base fixture takes down the SDK side. Left to the member
        // destructors, it would outlive that teardown.
        host.reset();
        SdkClient::TearDown();
    }

    // The private window is reached through the desktop, as the new-private-window action does.
    void openPrivate()
    {
        desktop->nextPrivate = privateWindow;
        host->setNeighbours({rules, desktop, [](const sdk::ChromiumContext&) { return std::filesystem::path("/p"); }});
        host->installed(nullptr);
        // Opening the profile is asynchronous: the flag turns true only when the fake's callback
        // below reports a context.
        bool opened = false;
        host->openProfile([&](auto result) { opened = result.has_value(); });
        const auto& open = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
        // The fake SDK only records the open call, so the test completes it by hand: element 3 of
        // the recorded call is the callback and element 2 the pointer it wants back. It gets a
        // freshly minted context and a null last argument, after which openProfile() reports a
        // value.
        std::get<3>(open)(std::get<2>(open), qvk_fake::mint<QVKContext>(), nullptr);
        // A failed ASSERT leaves only this helper, not the calling test, which then carries on
        // without a private window.
        ASSERT_TRUE(opened);
        ASSERT_EQ(host->openPrivateWindow(), privateWindow);
        trace.clear();
    }

    // Passing privateID() gives a page of the regular context that names a window absent from the
    // regular map, which tests use as the unknown-window case.
    PagePointer regularPage(sdk::ChromiumUUID window = regularID())
    {
        return *regularContext->makePage(std::nullopt, window);
    }
    PagePointer privatePage() { return *privateContext->makePage(std::nullopt, privateID()); }

    testing::TemporaryBundle bundle {"<key>CFBundleIdentifier</key><string>local.plenix.test</string>"};
    std::shared_ptr<testing::FakeRules> rules = std::make_shared<testing::FakeRules>();
    std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>(trace);
    std::shared_ptr<MainPlenixChromiumHost> host;
    RuntimeObjectHandlers* handlers = nullptr;
    std::shared_ptr<FakeRegularHost> regular;
    std::shared_ptr<FakePrivateWindow> privateWindow;
    std::shared_ptr<sdk::ChromiumContext> regularContext;
    std::shared_ptr<sdk::ChromiumContext> privateContext;
};

// The trace separates two kinds of refusal. For a private opener, currentTab is refused although
// the window would permit it, and the trace stays empty, so the host decided alone. For
// newBackgroundTab the window is asked and its own "no" is the answer. A regular opener's window
// is asked even for currentTab and saveToDisk.
TEST_F(HostRouting, PopupPolicyByOpenerAndDisposition)
{
    openPrivate();
    struct Row {
        bool privateOpener;
        Disposition disposition;
        bool windowPermits;
        bool answer;
        bool windowAsked;
    };
    const Row rows[] = {
        {true, Disposition::currentTab, true, false, false},
        {true, Disposition::saveToDisk, true, false, false},
        {true, Disposition::offTheRecord, true, false, false},
        {true, Disposition::newSplitView, true, true, true},
        {true, Disposition::newBackgroundTab, false, false, true},
        {true, Disposition::singletonTab, true, true, true},
        {false, Disposition::currentTab, true, true, true},
        {false, Disposition::saveToDisk, false, false, true},
    };
    for (const auto& row : rows) {
        // Adding 100 marks rows with a private opener, so a disposition used by both kinds of
        // opener still gets two different labels.
        SCOPED_TRACE(static_cast<int>(row.disposition) + (row.privateOpener ? 100 : 0));
        trace.clear();
        sdk::ChromiumPopupRequest request;
        request.opener = row.privateOpener ? privatePage() : regularPage();
        request.disposition = row.disposition;
        // Both windows give the same answer, so asking the wrong one would not change the result;
        // only the trace check below catches it.
        regular->permits = privateWindow->permits = row.windowPermits;
        EXPECT_EQ(runtime->popupPolicy(request), row.answer);
        const std::string asked = row.privateOpener ? "private asked for a popup" : "regular asked for a popup";
        EXPECT_EQ(trace, row.windowAsked ? testing::Trace {asked} : testing::Trace {});
    }
    // An opener whose window is unknown is refused.
    sdk::ChromiumPopupRequest stray;
    stray.opener = regularPage(privateID());
    stray.disposition = Disposition::newForegroundTab;
    EXPECT_FALSE(runtime->popupPolicy(stray));
}

// Accepting a link reserves a place in the opener's window, and finishing reports back only if a
// reservation was made. A row without text expects both calls to leave no trace. Every row can
// reuse identifier 7 because the finish call ends the reservation before the next row.
TEST_F(HostRouting, AcceptedLinksByDisposition)
{
    struct Row {
        Disposition disposition;
        const char* reserved;
    };
    const Row rows[] = {
        {Disposition::singletonTab, "regular accepts link 7 in front"},
        {Disposition::newForegroundTab, "regular accepts link 7 in front"},
        {Disposition::newBackgroundTab, "regular accepts link 7 behind"},
        {Disposition::newPopup, "regular accepts link 7 in front"},
        {Disposition::newWindow, "regular accepts link 7 in front"},
        {Disposition::newSplitView, "regular accepts link 7 in front"},
        {Disposition::unknown, nullptr},
        {Disposition::currentTab, nullptr},
        {Disposition::saveToDisk, nullptr},
        {Disposition::offTheRecord, nullptr},
        {Disposition::switchToTab, nullptr},
        {Disposition::newPictureInPicture, nullptr},
    };
    const auto opener = regularPage();
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.disposition));
        trace.clear();
        runtime->onPopupOpenAccepted(opener, row.disposition, 7);
        runtime->onPopupOpenFinished(7);
        const testing::Trace expected =
            row.reserved ? testing::Trace {row.reserved, "link 7 finished"} : testing::Trace {};
        EXPECT_EQ(trace, expected);
    }
    // A refused reservation records nothing to finish.
    regular->refusesLinks = true;
    trace.clear();
    runtime->onPopupOpenAccepted(opener, Disposition::newForegroundTab, 8);
    runtime->onPopupOpenFinished(8);
    // The window was asked and said no, so its own line is there, but no "link 8 finished"
    // follows.
    EXPECT_EQ(trace, testing::Trace {"regular accepts link 8 in front"});
}

// The popup request identifier ties a new page to the link accepted earlier. A page is adopted
// only if its identifier has a reservation, and adopting it uses the reservation up.
TEST_F(HostRouting, PopupPagesAreAdoptedOnceWithTheirLink)
{
    const auto opener = regularPage();
    // Without an accepted link the new page is force-closed.
    const auto unclaimed = regularPage();
    // No link 3 was ever accepted, so the page has an opener with a known window and still finds
    // no place.
    unclaimed->setPopupRequestID(3);
    runtime->onPopupWithDisposition(opener, unclaimed, Disposition::newForegroundTab);
    EXPECT_TRUE(unclaimed->isClosing());

    const auto popup = regularPage();
    popup->setPopupRequestID(4);
    runtime->onPopupOpenAccepted(opener, Disposition::newBackgroundTab, 4);
    trace.clear();
    runtime->onPopupWithDisposition(opener, popup, Disposition::newBackgroundTab);
    // Adoption comes first and the link is finished after it, without a call to
    // onPopupOpenFinished(). The regular window is expected to adopt in front even for this
    // background tab, unlike the private one in the next test.
    EXPECT_EQ(trace, (testing::Trace {"regular adopts in front", "link 4 finished"}));
    EXPECT_FALSE(popup->isClosing());
    // A second delivery for a placed page changes nothing.
    trace.clear();
    runtime->onPopupWithDisposition(opener, popup, Disposition::newBackgroundTab);
    EXPECT_TRUE(trace.empty());
    // Link 4 is already used up, so treating the page as new would force-close it like the
    // unclaimed one. Staying open shows that a placed page is recognised before its link is looked
    // up.
    EXPECT_FALSE(popup->isClosing());
    // Without an opener the page is force-closed.
    const auto orphan = regularPage();
    runtime->onPopupWithDisposition(nullptr, orphan, Disposition::newForegroundTab);
    EXPECT_TRUE(orphan->isClosing());
}

// Here the disposition decides how the page is adopted: only newBackgroundTab goes behind. Each
// row needs a new page, since a page already placed is ignored, and a new identifier, running from
// 21 to 26.
TEST_F(HostRouting, PrivatePopupsAdoptWithTheirForegroundFlag)
{
    openPrivate();
    struct Row {
        Disposition disposition;
        const char* adopted;
    };
    const Row rows[] = {
        {Disposition::singletonTab, "private adopts in front"},
        {Disposition::newForegroundTab, "private adopts in front"},
        {Disposition::newBackgroundTab, "private adopts behind"},
        {Disposition::newPopup, "private adopts in front"},
        {Disposition::newWindow, "private adopts in front"},
        {Disposition::newSplitView, "private adopts in front"},
    };
    const auto opener = privatePage();
    std::uint64_t id = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.disposition));
        const auto popup = privatePage();
        popup->setPopupRequestID(++id);
        runtime->onPopupOpenAccepted(opener, row.disposition, id);
        // Clearing after the acceptance drops its line, leaving just the adoption and the finish
        // to compare.
        trace.clear();
        runtime->onPopupWithDisposition(opener, popup, row.disposition);
        EXPECT_EQ(trace, (testing::Trace {row.adopted, "link " + std::to_string(id) + " finished"}));
    }
}

// Only a download from a regular page that is not a preview reaches a window. The other three are
// cancelled through the SDK, and the two from previews also show a message, so a plain private
// download is cancelled without one.
TEST_F(HostRouting, DownloadsGoToTheRegularHostOrAreCancelled)
{
    openPrivate();
    struct Row {
        const char* name;
        bool privatePage;
        bool preview;
        const char* routed;
        bool cancelled;
    };
    const Row rows[] = {
        {"regular", false, false, "regular receives the download", false},
        {"regular preview", false, true, nullptr, true},
        {"private", true, false, nullptr, true},
        {"private preview", true, true, nullptr, true},
    };
    QWidget window;
    regular->widget = &window;
    privateWindow->widget = &window;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        trace.clear();
        const auto page = row.privatePage ? privatePage() : regularPage();
        auto& preview = row.privatePage ? privateWindow->preview : regular->preview;
        preview.messages.clear();
        // A window knows its previews by page address, so the page must exist before it can be
        // marked. Pages of earlier rows stay in the set, but each row marks and tests its own
        // page.
        if (row.preview)
            (row.privatePage ? privateWindow->previewed : regular->previewed).insert(page.get());
        auto* handle = qvk_fake::mint<QVKDownload>();
        const auto download = std::make_shared<sdk::ChromiumDownload>(*runtime, handle, nullptr, 0, 0.0, "file", page);
        // The fake's call counter keeps growing across rows, so the check compares with the count
        // taken just before the download.
        const auto cancels = qvk_fake::callCount<Export::QVKDownloadCancel>();
        runtime->onDownload(page, download);
        EXPECT_EQ(trace, row.routed ? testing::Trace {row.routed} : testing::Trace {});
        EXPECT_EQ(qvk_fake::callCount<Export::QVKDownloadCancel>(), cancels + (row.cancelled ? 1 : 0));
        EXPECT_EQ(preview.messages,
            row.preview ? std::vector<std::string> {"This link downloads a file."} : std::vector<std::string> {});
        if (row.cancelled) {
            const auto& cancel = qvk_fake::slot<Export::QVKDownloadCancel>().calls.back();
            // The cancellation is completed by hand: element 2 is the callback and element 1 its
            // pointer. The test still holds the download object at this point, so the single
            // release cannot come from its destructor.
            std::get<2>(cancel)(std::get<1>(cancel));
            EXPECT_EQ(qvk_fake::releaseCount(handle), 1u) << "released once cancelled";
        }
    }
}

// An "unanswered" result is the success case for a request shown to the user: the window has it
// and the host has not decided for it. Private pages never get that far with a file chooser, which
// is cancelled without a trace.
TEST_F(HostRouting, ChoosersAndDialogsByKindOfPage)
{
    openPrivate();
    const auto chooserOf = [&](const PagePointer& page) {
        trace.clear();
        const auto request = std::make_shared<Request>(page);
        handlers->onFileChooserRequest(request);
        return request->answer;
    };
    EXPECT_EQ(chooserOf(privatePage()), "cancelled");
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(chooserOf(regularPage()), "unanswered");
    EXPECT_EQ(trace, testing::Trace {"regular chooses a file"});
    EXPECT_EQ(chooserOf(regularPage(privateID())), "cancelled") << "a regular page in no regular window";
    EXPECT_TRUE(trace.empty());

    struct Row {
        const char* name;
        bool privatePage;
        bool closing;
        Kind kind;
        const char* answer;
        const char* shown;
    };
    // Closing matters only for the leave question. A closing private page has it accepted unseen,
    // so that the page cannot hold up the close, while a prompt in the same state is still
    // presented.
    const Row rows[] = {
        {"private closing leave", true, true, Kind::beforeUnload, "accepted", nullptr},
        {"private leave", true, false, Kind::beforeUnload, "unanswered", "private presents the dialog"},
        {"private closing prompt", true, true, Kind::prompt, "unanswered", "private presents the dialog"},
        {"regular leave", false, false, Kind::beforeUnload, "unanswered", "regular presents the dialog"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        trace.clear();
        if (row.privatePage)
            privateContext = openContext(std::string("private ") + row.name);
        const auto page = row.privatePage ? privatePage() : regularPage();
        if (row.closing)
            privateContext->close([](bool) {});
        const auto request = std::make_shared<Request>(page, row.kind);
        handlers->onJavaScriptDialog(request);
        EXPECT_EQ(request->answer, row.answer);
        EXPECT_EQ(trace, row.shown ? testing::Trace {row.shown} : testing::Trace {});
    }
}

// The host looks up the capture target in the page's window. Without one it denies the request;
// with one it passes the request to that window's permission object and gives no answer itself.
// The two frame names differ, so a request sent to the wrong window would show up in the received
// lists.
TEST_F(HostRouting, MediaRequestsGoToTheCaptureTargetsPermission)
{
    openPrivate();
    const auto privateRequest = std::make_shared<Request>(privatePage());
    handlers->onMediaPermissionRequest(privateRequest);
    EXPECT_EQ(privateRequest->answer, "denied") << "no capture target";
    privateWindow->target = CaptureTarget {nullptr, "private frame", true, nullptr};
    regular->target = CaptureTarget {nullptr, "regular frame", false, nullptr};
    for (const auto& page : {privatePage(), regularPage()}) {
        const auto request = std::make_shared<Request>(page);
        handlers->onMediaPermissionRequest(request);
        EXPECT_EQ(request->answer, "unanswered");
    }
    EXPECT_EQ(privateWindow->permission.received, std::vector<std::string> {"private frame"});
    EXPECT_EQ(regular->permission.received, std::vector<std::string> {"regular frame"});
}

// A failure is recorded only for an http or https origin with a host, and only if the kinds
// include camera or microphone and nothing else. Camera with display is 2 | 4 = 6 and is dropped
// whole, not reduced to the camera. A retry is set up for noMatch and startFailed but not for
// siteBlocked, where a recovery is recorded without one.
TEST_F(HostRouting, CaptureFailuresRecordARecoveryOnlyForWebCameraAndMicrophone)
{
    const std::uint32_t microphone = 1, camera = 2, display = 4;
    struct Row {
        const char* name;
        const char* origin;
        std::uint32_t kinds;
        ChromiumCaptureFailure failure;
        bool recorded;
        bool retry;
    };
    const Row rows[] = {
        {"camera no match", "https://a.test", camera, ChromiumCaptureFailure::noMatch, true, true},
        {"microphone start failed", "http://a.test:8080", microphone, ChromiumCaptureFailure::startFailed, true, true},
        {"both site blocked", "https://a.test", camera | microphone, ChromiumCaptureFailure::siteBlocked, true, false},
        {"display", "https://a.test", display, ChromiumCaptureFailure::noMatch, false, false},
        {"camera and display", "https://a.test", camera | display, ChromiumCaptureFailure::noMatch, false, false},
        {"no kinds", "https://a.test", 0, ChromiumCaptureFailure::noMatch, false, false},
        {"file origin", "file:///tmp/a.html", camera, ChromiumCaptureFailure::noMatch, false, false},
        {"data origin", "data:text/html,a", camera, ChromiumCaptureFailure::noMatch, false, false},
        {"no host", "https://", camera, ChromiumCaptureFailure::noMatch, false, false},
    };
    const auto page = regularPage();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new adapter per row starts with no retry and no monitors, so what is counted below
        // belongs to this row alone.
        const auto adapter = std::make_shared<testing::FakeAdapter>();
        regular->target = CaptureTarget {adapter, "frame", true, [] { return true; }};
        // The permission object is shared by all rows; without the reset, a recovery from an
        // earlier row would pass for a new one.
        regular->permission.recovery.reset();
        const auto document = std::make_shared<Document>();
        handlers->onCaptureDeviceFailure({page, row.origin, row.kinds, row.kinds, row.failure, document});
        EXPECT_EQ(regular->permission.recovery.has_value(), row.recorded);
        EXPECT_EQ(adapter->retry != nullptr, row.retry);
        EXPECT_EQ(adapter->monitors, row.retry ? 1 : 0);
    }
}

// Starting from sequence 4, the first failure gets identifier 5 and the next one 6. The saved
// settings are looked up by the origin of the failure, so the entry for a.test is copied for the
// first and not found for the second.
TEST_F(HostRouting, CaptureRecoveryCarriesTheSavedRulesAndANewSequence)
{
    const auto page = regularPage();
    const auto adapter = std::make_shared<testing::FakeAdapter>();
    regular->target = CaptureTarget {adapter, "frame", true, [] { return true; }};
    regular->permission.sequence = 4;
    regular->permission.siteRules.sites["https://a.test"] = {CaptureSetting::allow, CaptureSetting::block};
    // The two numbers are bit sets with microphone 1 and camera 2. The first, 3, becomes
    // cameraAndMicrophone; the second, 1, is kept unchanged as the chosen kinds.
    handlers->onCaptureDeviceFailure(
        {page, "https://a.test", 3, 1, ChromiumCaptureFailure::startFailed, std::make_shared<Document>()});
    ASSERT_TRUE(regular->permission.recovery);
    // This refers into the stored recovery, which the second failure replaces, so the later checks
    // read it again through the permission object.
    const auto& recovery = *regular->permission.recovery;
    EXPECT_EQ(recovery.id, 5u);
    EXPECT_EQ(recovery.devices, CaptureDevices::cameraAndMicrophone);
    EXPECT_EQ(recovery.cause, CaptureRecoveryCause::startFailed);
    EXPECT_EQ(recovery.chosen, 1u);
    EXPECT_EQ(recovery.saved, (CaptureSiteSettings {CaptureSetting::allow, CaptureSetting::block}));
    EXPECT_TRUE(recovery.expanded);
    EXPECT_EQ(regular->permission.recoveryPage.lock(), adapter);
    // A second failure keeps the one rejoin monitor; an unknown site's rules are both ask.
    handlers->onCaptureDeviceFailure(
        {page, "https://b.test", 1, 1, ChromiumCaptureFailure::noMatch, std::make_shared<Document>()});
    EXPECT_EQ(regular->permission.recovery->id, 6u);
    EXPECT_EQ(regular->permission.recovery->saved, CaptureSiteSettings {});
    EXPECT_EQ(adapter->monitors, 1);

    // Nothing is recorded while a request is pending, a site panel shows, the page is not
    // eligible or the document is gone.
    const auto refusedWith = [&](auto change) {
        regular->permission.recovery.reset();
        auto document = std::make_shared<Document>();
        change(*document);
        handlers->onCaptureDeviceFailure({page, "https://a.test", 1, 1, ChromiumCaptureFailure::noMatch, document});
        regular->permission.pending = regular->permission.sitePanel = false;
        regular->target->eligible = [] { return true; };
        return !regular->permission.recovery.has_value();
    };
    EXPECT_TRUE(refusedWith([&](Document&) { regular->permission.pending = true; }));
    EXPECT_TRUE(refusedWith([&](Document&) { regular->permission.sitePanel = true; }));
    EXPECT_TRUE(refusedWith([&](Document&) { regular->target->eligible = [] { return false; }; }));
    EXPECT_TRUE(refusedWith([&](Document& document) { document.current = false; }));
    // The same call without a change does record a recovery, which proves that each refusal above
    // came from its one change.
    EXPECT_FALSE(refusedWith([&](Document&) {}));
}

// Reopening shows one existing window, chosen in order: a visible browser window at the front,
// then a regular window, then a private one. Looking up a window by identifier covers regular and
// private windows alike and gives null for an unknown identifier.
TEST_F(HostRouting, WindowsFoundByIdentifierAndReopenedFrontFirst)
{
    QWidget regularWindow, privateWidget, frontWindow;
    EXPECT_EQ(runtime->hostWindow(regularID(), nullptr), nullptr) << "a host still making its window";
    regular->widget = &regularWindow;
    privateWindow->widget = &privateWidget;
    openPrivate();
    EXPECT_EQ(runtime->hostWindow(regularID(), nullptr), &regularWindow);
    EXPECT_EQ(runtime->hostWindow(privateID(), nullptr), &privateWidget);
    EXPECT_EQ(runtime->hostWindow(sdk::testing::hostWindowA(), nullptr), nullptr);

    struct Row {
        const char* name;
        bool front;
        bool regular;
        QWidget* shown;
    };
    // The order of the rows matters: the last one empties the regular map for good, and the final
    // part of the test relies on it being empty.
    const Row rows[] = {
        {"front browser window", true, true, &frontWindow},
        {"a regular window", false, true, &regularWindow},
        {"else a private window", false, false, &privateWidget},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (QWidget* window : {&regularWindow, &privateWidget, &frontWindow})
            window->hide();
        desktop->visible = row.front ? std::vector<QWidget*> {&frontWindow} : std::vector<QWidget*> {};
        if (!row.regular)
            host->regular().clear();
        runtime->onReopen();
        EXPECT_TRUE(row.shown->isVisible());
        // All three widgets were hidden before the reopen, so this checks that exactly one came
        // back.
        for (QWidget* window : {&regularWindow, &privateWidget, &frontWindow})
            EXPECT_EQ(window->isVisible(), window == row.shown);
    }
    // Without any window nothing is made.
    host->privateWindowWillClose(*privateWindow);
    privateWidget.hide();
    desktop->visible.clear();
    runtime->onReopen();
    EXPECT_FALSE(privateWidget.isVisible());
    EXPECT_TRUE(host->regular().empty());
}

// The first call runs before the test names a key window and the second with a foreign one;
// neither may fall back to the only regular window.
TEST_F(HostRouting, SettingsOpenForTheKeyRegularWindowOnly)
{
    QWidget regularWindow, other;
    regular->widget = &regularWindow;
    host->openSettings();
    desktop->key = &other;
    host->openSettings();
    EXPECT_TRUE(trace.empty());
    desktop->key = &regularWindow;
    host->openSettings();
    EXPECT_EQ(trace, testing::Trace {"regular opens its settings"});
}

TEST_F(HostRouting, PopupPagesAreForceClosedOnceFinishing)
{
    const auto opener = regularPage();
    const auto popup = regularPage();
    popup->setPopupRequestID(9);
    runtime->onPopupOpenAccepted(opener, Disposition::newForegroundTab, 9);
    // Emptying the map lets finishIfEmpty() start finishing. The fixture still holds the window,
    // which is put back afterwards, so the popup is closed because the host is finishing and not
    // because its window is unknown.
    host->regular().clear();
    host->finishIfEmpty();
    ASSERT_TRUE(host->finishing());
    host->regular()[regularID()] = regular;
    trace.clear();
    runtime->onPopupWithDisposition(opener, popup, Disposition::newForegroundTab);
    EXPECT_TRUE(popup->isClosing());
    // Unlike an adoption, the forced close leaves link 9 reserved, so nothing is finished yet.
    EXPECT_TRUE(trace.empty());
    // The reservation is still finished when the runtime gives up the popup.
    runtime->onPopupOpenFinished(9);
    EXPECT_EQ(trace, testing::Trace {"link 9 finished"});
}

// The limit is 32 regular windows. Reaching it gives no notice; the next attempt leaves the count
// at 32 and adds one.
TEST_F(HostRouting, TheThirtyThirdRegularWindowIsRefusedWithANotice)
{
    desktop->made = 100;
    runtime->onReady();
    host->regular().clear();
    host->newRegularWindow();
    EXPECT_TRUE(host->regular().empty()) << "no window before the first model is installed";
    host->installed(nullptr);
    for (int index = 0; index < 32; ++index)
        host->newRegularWindow();
    EXPECT_EQ(host->regular().size(), 32u);
    EXPECT_TRUE(desktop->feedback.notices.empty());
    host->newRegularWindow();
    EXPECT_EQ(host->regular().size(), 32u);
    EXPECT_EQ(desktop->feedback.notices, std::vector<std::string> {"Close a window before opening another."});
    // A modal window or a quit opens nothing either.
    host->regular().erase(host->regular().begin());
    desktop->modal = true;
    host->newRegularWindow();
    EXPECT_EQ(host->regular().size(), 31u);
    // The modal state is lifted before the quit is set, so the last attempt is stopped by the quit
    // alone.
    desktop->modal = false;
    host->setQuittingAll(true);
    host->newRegularWindow();
    EXPECT_EQ(host->regular().size(), 31u);
}

} // namespace
} // namespace plenix::host
