/*
 * Tests the table of C callbacks that the runtime hands to the framework, by firing its entries as
 * the framework would and watching app handlers, registries and recorded export calls. user_data
 * leads a callback back to its runtime, and page, request or download handles are then looked up
 * in that runtime's maps. Events that come too early are remembered until UI readiness (quit) or
 * full readiness (reopen and URLs). Stopping empties the registries in a fixed order and is final.
 * SdkRuntime tests register by hand; SdkClient tests start with an accepted table copied into
 * client.
 */
#include "ClientFixture.h"
#include "sdk/core/ChromiumDevToolsSession.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPendingRequest.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

namespace plenix::sdk::testing {
namespace {

TEST_F(SdkRuntime, RegisteringHandsOverTheWholeTableOnce)
{
    QVKClientV13 seen {};
    qvk_fake::slot<Export::QVKSetClient>().handler = [&](const QVKClientV13* table) {
        // The table is copied during the call, so the checks below do not depend on how long the
        // runtime keeps its own alive.
        seen = *table;
        return 0;
    };
    ASSERT_TRUE(runtime->registerClient().has_value());
    EXPECT_TRUE(runtime->isActive());
    EXPECT_EQ(seen.abi_version, 19u);
    // The size follows from the layout: 16 bytes up to and including user_data, then 42 pointers
    // of 8 bytes, so 16 + 336 = 352. A new slot changes this number and the array below.
    EXPECT_EQ(seen.struct_size, 352u);
    EXPECT_EQ(seen.user_data, runtime.get());

    // Slots after user_data: 42, of which the three superseded ones stay empty.
    std::array<void*, 42> slots {};
    // Copying the bytes lets slots of different function types be compared with null in one loop.
    std::memcpy(slots.data(), reinterpret_cast<const char*>(&seen) + 16, sizeof(slots));
    // Byte offsets become slot indices once the 16 leading bytes are taken off: 56, 136 and 296
    // give 5, 15 and 35.
    const std::size_t emptySlots[] = {(56 - 16) / 8, (136 - 16) / 8, (296 - 16) / 8};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const bool shouldBeEmpty = std::find(std::begin(emptySlots), std::end(emptySlots), i) != std::end(emptySlots);
        EXPECT_EQ(slots[i] == nullptr, shouldBeEmpty) << "slot at offset " << 16 + 8 * i;
    }

    // Both a repeat on the same runtime and an attempt from another one are refused before the
    // framework is called, so the call count stays at 1.
    auto again = runtime->registerClient();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().description(), "Chromium is unavailable: A Chromium client is already registered.");
    auto other = ChromiumRuntime::createWithTable(runtime->api(), mainQueue);
    EXPECT_EQ(other->registerClient().error(), again.error());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKSetClient>(), 1u);
}

TEST_F(SdkRuntime, ARejectedTableLeavesNothingRegistered)
{
    const auto rejected = ChromiumError::unavailable("The framework rejected this client ABI or startup order.");
    // The fake answers with this scripted result when no handler is set. Zero means accepted; 1
    // stands for a refusal.
    qvk_fake::slot<Export::QVKSetClient>().result = 1;
    EXPECT_EQ(runtime->registerClient().error(), rejected);
    EXPECT_FALSE(runtime->isActive());

    QVKAPI api = runtime->api();
    // A missing export is reported with the same error as a refusal, and it must leave no
    // registration behind either.
    api.set_client = nullptr;
    auto unbound = ChromiumRuntime::createWithTable(api, mainQueue);
    EXPECT_EQ(unbound->registerClient().error(), rejected);
    EXPECT_FALSE(ChromiumRuntime::hasActiveRuntime());

    qvk_fake::slot<Export::QVKSetClient>().result = 0;
    // This works only if the failed attempts undid their registration; otherwise it would end with
    // the error for a client that is already registered.
    EXPECT_TRUE(runtime->registerClient().has_value()) << "a later attempt may succeed";
}

TEST_F(SdkClient, QuitBeforeTheInterfaceIsDeliveredAtUIReadyAndDropsReopenAndURLs)
{
    runtime->onUIReady = [&] { trace.push_back("onUIReady"); };
    runtime->onReady = [&] { trace.push_back("onReady"); };
    runtime->onQuitRequested = [&](bool flag) { trace.push_back(flag ? "quit(true)" : "quit(false)"); };
    runtime->onReopen = [&] { trace.push_back("onReopen"); };
    runtime->onOpenURLs = [&](std::vector<std::string>) { trace.push_back("onOpenURLs"); };

    const char* urls[] = {"https://example.test/"};
    client.app_reopen(client.user_data);
    client.app_open_urls(client.user_data, urls, 1);
    // Two early quits collapse into one delivery, and the app sees the flag as true.
    client.app_quit_requested(client.user_data, 0);
    client.app_quit_requested(client.user_data, 1);
    EXPECT_TRUE(trace.empty());

    client.runtime_ui_ready(client.user_data);
    client.runtime_ready(client.user_data);
    // The quit comes between the two readiness handlers. The reopen and the URL were remembered
    // first, yet neither shows up after onReady, because delivering the quit discarded them.
    EXPECT_EQ(trace, (std::vector<std::string> {"onUIReady", "quit(true)", "onReady"}));
}

TEST_F(SdkClient, QuitWithoutAHandlerLetsTheRuntimeQuit)
{
    // With no onQuitRequested handler the runtime asks the framework to quit itself, but still
    // waits for the interface. The flag that came in is 1, while the export is called with 0.
    client.app_quit_requested(client.user_data, 1);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKRequestQuit>(), 0u);
    client.runtime_ui_ready(client.user_data);
    ASSERT_EQ(qvk_fake::callCount<Export::QVKRequestQuit>(), 1u);
    EXPECT_EQ(std::get<0>(qvk_fake::slot<Export::QVKRequestQuit>().calls[0]), 0);

    // Once the interface is up a quit goes straight through.
    client.app_quit_requested(client.user_data, 1);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKRequestQuit>(), 2u);
}

TEST_F(SdkClient, ReopenAndURLsBeforeReadinessFollowTheWaiters)
{
    runtime->onReady = [&] { trace.push_back("onReady"); };
    runtime->onReopen = [&] { trace.push_back("onReopen"); };
    std::vector<std::string> opened;
    runtime->onOpenURLs = [&](std::vector<std::string> urls) {
        trace.push_back("onOpenURLs");
        opened = std::move(urls);
    };
    // A waiter is added to show its place in the order: waits complete before onReady, and the
    // remembered events follow after it.
    runtime->waitUntilReady([&](auto) { trace.push_back("waiter"); });

    client.runtime_ui_ready(client.user_data);
    client.app_reopen(client.user_data); // waits for full readiness, unlike a quit
    // One list mixes a usable URL with text that is no URL and a null entry. Both bad entries must
    // be skipped without losing the good one.
    const char* first[] = {"https://a.test/", "not a url", nullptr};
    const char* second[] = {"https://b.test/x?y=1", "mailto:someone@example.test"};
    client.app_open_urls(client.user_data, first, 3);
    client.app_open_urls(client.user_data, second, 2);
    // A null array with a count of 4 must be ignored, not read.
    client.app_open_urls(client.user_data, nullptr, 4);
    EXPECT_TRUE(trace.empty());

    client.runtime_ready(client.user_data);
    EXPECT_EQ(trace, (std::vector<std::string> {"waiter", "onReady", "onReopen", "onOpenURLs"}));
    // URLs from separate calls are joined in arrival order into a single onOpenURLs call.
    EXPECT_EQ(opened,
        (std::vector<std::string> {"https://a.test/", "https://b.test/x?y=1", "mailto:someone@example.test"}));
    EXPECT_FALSE(runtime->hasPendingReopen());
    EXPECT_TRUE(runtime->pendingURLs().empty());

    // After readiness: straight through, even an empty list.
    trace.clear();
    // Neither text is a valid URL, so the filtered list is empty. The app is still told, unlike
    // with a dropped event.
    const char* invalid[] = {"two words", "%zz"};
    client.app_open_urls(client.user_data, invalid, 2);
    client.app_reopen(client.user_data);
    EXPECT_EQ(trace, (std::vector<std::string> {"onOpenURLs", "onReopen"}));
    EXPECT_TRUE(opened.empty());

    // Readiness comes once.
    trace.clear();
    // Repeating the signals must not run onReady or onUIReady a second time.
    client.runtime_ready(client.user_data);
    client.runtime_ui_ready(client.user_data);
    EXPECT_TRUE(trace.empty());
}

TEST_F(SdkClient, ACallbackFromAnotherThreadStopsTheProcess)
{
    // The callback fires on a second thread, so the threadsafe style is chosen: it starts the test
    // binary afresh for the child instead of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runtime state is not locked, so a callback on the wrong thread ends the process with this
    // message instead of racing with the main thread.
    EXPECT_DEATH(std::thread([this] { client.runtime_ready(client.user_data); }).join(), "must run on the main thread");
}

TEST_F(SdkClient, NullUserDataIsIgnoredByEveryCallback)
{
    client.runtime_ui_ready(nullptr);
    client.runtime_ready(nullptr);
    client.app_quit_requested(nullptr, 1);
    QVKPopupRequestV1 request {};
    // The size is filled in so that the null user data, not a malformed request, is the reason for
    // the refusal.
    request.struct_size = sizeof request;
    EXPECT_EQ(client.popup_requested(nullptr, &request), 0);
    EXPECT_EQ(client.host_window(nullptr, "6F9619FF-8B86-D011-B42D-00C04FC964FF", nullptr), nullptr);
    client.runtime_will_stop(nullptr);
    EXPECT_FALSE(runtime->isUIReady());
    EXPECT_FALSE(runtime->isStopping());
    // That single call was made by SetUp, so none of the callbacks above reached an export.
    EXPECT_TRUE(qvk_fake::callLog().size() == 1) << "only QVKSetClient";
}

TEST_F(SdkClient, AThrowingAppCallbackNeverUnwindsIntoTheFramework)
{
    ready();
    auto page = makePage(*openContext());
    // The handlers throw a runtime_error, a bad_alloc and a plain int, so a guard that caught just
    // std::exception would let the int through. An exception must not cross the C boundary into
    // the framework.
    const auto fail = [] { throw std::runtime_error("app failure"); };
    runtime->onReopen = fail;
    runtime->onOpenURLs = [&](auto) { fail(); };
    runtime->onQuitRequested = [&](bool) { fail(); };
    runtime->popupPolicy = [&](const ChromiumPopupRequest&) -> bool { throw std::bad_alloc(); };
    runtime->hostWindow = [&](ChromiumUUID, const std::shared_ptr<ChromiumPage>&) -> void* { throw 7; };
    runtime->extensionInstallRequested = [&](const ChromiumExtensionInstallRequest&) { fail(); };
    page->onActivate = fail;
    page->onClose = fail;

    QVKPopupRequestV1 popup {};
    popup.struct_size = sizeof popup;
    popup.opener = page->handle();
    QVKExtensionInstallRequestV1 install {};
    install.struct_size = sizeof install;
    const char* urls[] = {"https://a.test/"};
    // Each slot's plain failure: nothing, a refusal (0) or no window (null).
    struct Case {
        const char* slot;
        // Brings callbacks with different return types to one integer. Those that return nothing
        // use the comma operator to yield 0, so for them the test shows merely that no exception
        // came out.
        std::function<std::intptr_t()> fire;
    };
    // The order matters at the end: page_closed retires the page, so the cases that need its
    // handle come before it.
    const std::vector<Case> cases {
        {"app_reopen", [&] { return client.app_reopen(client.user_data), 0; }},
        {"app_open_urls", [&] { return client.app_open_urls(client.user_data, urls, 1), 0; }},
        {"app_quit_requested", [&] { return client.app_quit_requested(client.user_data, 1), 0; }},
        {"popup_requested", [&] { return std::intptr_t {client.popup_requested(client.user_data, &popup)}; }},
        {"host_window",
            [&] {
        return reinterpret_cast<std::intptr_t>(
            client.host_window(client.user_data, "6F9619FF-8B86-D011-B42D-00C04FC964FF", nullptr));
         }},
        {"extension_install_requested",
            [&] {
        client.extension_install_requested(client.user_data, page->handle(), qvk_fake::mint<QVKRequest>(), &install);
        return 0;
         }},
        {"page_activated", [&] { return client.page_activated(client.user_data, page->handle()), 0; }},
        {"page_closed", [&] { return client.page_closed(client.user_data, page->handle()), 0; }},
        };
    for (const auto& c : cases) {
        // Starting at -1 keeps a throwing callback from passing as a 0 answer.
        std::intptr_t answer = -1;
        EXPECT_NO_THROW(answer = c.fire()) << c.slot;
        EXPECT_EQ(answer, 0) << c.slot;
    }
    EXPECT_TRUE(page->isClosed()) << "the SDK's own state changed before the app was told";
}

TEST_F(SdkClient, HostWindowNeedsAUUIDAndTheAppsAnswer)
{
    int window = 0;
    // The id is in lower case here, while the app sees the upper-case form: the text is parsed
    // into a UUID and written out again.
    const char* id = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
    EXPECT_EQ(client.host_window(client.user_data, id, nullptr), nullptr) << "no hostWindow property";

    std::vector<std::pair<std::string, bool>> asked;
    runtime->hostWindow = [&](ChromiumUUID uuid, const std::shared_ptr<ChromiumPage>& page) -> void* {
        asked.emplace_back(uuid.uuidString(), page != nullptr);
        return &window;
    };
    // Text that does not parse and a null id are turned away before the app is asked, so asked
    // stays empty.
    EXPECT_EQ(client.host_window(client.user_data, "not-a-uuid", nullptr), nullptr);
    EXPECT_EQ(client.host_window(client.user_data, nullptr, nullptr), nullptr);
    EXPECT_TRUE(asked.empty());

    ready();
    auto page = makePage(*openContext());
    EXPECT_EQ(client.host_window(client.user_data, id, nullptr), &window);
    EXPECT_EQ(client.host_window(client.user_data, id, page->handle()), &window);
    // An unknown page handle does not block the question. The app is asked with a null page, as it
    // is when no handle is given.
    EXPECT_EQ(client.host_window(client.user_data, id, qvk_fake::mint<QVKPage>()), &window);
    EXPECT_EQ(asked,
        (std::vector<std::pair<std::string, bool>> {{"6F9619FF-8B86-D011-B42D-00C04FC964FF", false},
            {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true}, {"6F9619FF-8B86-D011-B42D-00C04FC964FF", false}}));
}

// A pending request as the app would hold one.
std::shared_ptr<ChromiumPendingRequest> pendingRequest(ChromiumRuntime& runtime, std::uintptr_t handle,
    std::vector<std::string>& trace, std::string name)
{
    auto request = std::make_shared<ChromiumPendingRequest>(runtime, nullptr, reinterpret_cast<QVKRequest*>(handle));
    request->onCancel = [&trace, name] { trace.push_back(name); };
    return request;
}

TEST_F(SdkClient, StopWithdrawsClosesAndReleasesInItsFixedOrder)
{
    // UI readiness alone is signalled on purpose: after full readiness the waiter below would
    // complete at once and the stop would have nothing to fail.
    client.runtime_ui_ready(client.user_data);
    // Objects made before readiness, so that a readiness waiter can wait too.
    auto* contextHandle = qvk_fake::mint<QVKContext>();
    auto context = ChromiumContext::create(runtime, contextHandle, "Default", std::nullopt);
    // The stop works through the runtime's registries, so an object made by hand has to be entered
    // there to be released.
    runtime->contexts.emplace(contextHandle, context);
    context->setPermissionResolver([](auto, auto&, auto&) { return ChromiumPermissionSetting::allow; });
    auto open = *runtime->wrap(qvk_fake::mint<QVKPage>(), context, hostWindowA());
    auto closing = *runtime->wrap(qvk_fake::mint<QVKPage>(), context, hostWindowA());
    // One page is already closing when the stop arrives and the other is untouched. Both must end
    // closed, with one onClose and one release each.
    closing->close();
    std::optional<bool> closingWaiter;
    closing->waitUntilClosed([&](bool closed) { closingWaiter = closed; });
    open->onClose = [&] { trace.push_back("open page onClose"); };
    closing->onClose = [&] { trace.push_back("closing page onClose"); };

    auto* downloadHandle = qvk_fake::mint<QVKDownload>();
    std::shared_ptr<ChromiumDownload> download;
    runtime->onDownload = [&](auto&, const std::shared_ptr<ChromiumDownload>& created) { download = created; };
    // The download goes through the real callback, which registers it and offers it to onDownload.
    // Its handle is the one that is still unreleased at the end.
    client.download_created_with_recovery(client.user_data, open->handle(), downloadHandle, "a.zip", 1.5, 9, {});
    ASSERT_NE(download, nullptr);
    download->onProgress = [&](auto, auto) { trace.push_back("download progress"); };

    // Requests are entered as dialog, media, certificate but withdrawn as media, dialog,
    // certificate, so the expected order comes from the stop itself and not from insertion.
    runtime->javaScriptDialogs.emplace(reinterpret_cast<QVKRequest*>(0xD1),
        pendingRequest(*runtime, 0xD1, trace, "dialog onCancel"));
    runtime->mediaRequests.emplace(reinterpret_cast<QVKRequest*>(0xE1),
        pendingRequest(*runtime, 0xE1, trace, "media onCancel"));
    runtime->clientCertificateRequests.emplace(reinterpret_cast<QVKRequest*>(0xF1),
        pendingRequest(*runtime, 0xF1, trace, "certificate onCancel"));
    runtime->extensionInstallRequests.emplace(77, reinterpret_cast<QVKRequest*>(0xA1));
    runtime->extensionInstallCancelled = [&](std::uint64_t id) { trace.push_back("install " + std::to_string(id)); };
    auto* sessionHandle = qvk_fake::mint<QVKDevToolsSession>();
    auto session = std::make_shared<ChromiumDevToolsSession>(*runtime, open, sessionHandle, nullptr);
    session->onClose = [&] { trace.push_back("DevTools onClose"); };
    runtime->devToolsSessions.emplace(sessionHandle, session);
    runtime->waitUntilReady([&](std::expected<void, ReadyWaitError> result) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(std::get<ChromiumError>(result.error()).description(), "This Chromium page is closed.");
        trace.push_back("waiter closed");
    });
    runtime->onWillStop = [&] { trace.push_back("onWillStop"); };
    // Tracing starts after the setup, so the trace holds the steps of the stop alone. Exports that
    // must stay silent are traced too: a dialog or install answer, or a download release, would
    // add an entry and break the size check.
    traceCalls<Export::QVKDevToolsSessionRelease>("QVKDevToolsSessionRelease");
    traceCalls<Export::QVKPageRelease>("QVKPageRelease");
    traceCalls<Export::QVKDownloadRelease>("QVKDownloadRelease");
    traceCalls<Export::QVKContextSetIdentityResolver>("QVKContextSetIdentityResolver");
    traceCalls<Export::QVKContextSetPermissionResolver>("QVKContextSetPermissionResolver");
    traceCalls<Export::QVKExtensionObserve>("QVKExtensionObserve");
    traceCalls<Export::QVKContextRelease>("QVKContextRelease");
    traceCalls<Export::QVKJavaScriptDialogResolve>("QVKJavaScriptDialogResolve");
    traceCalls<Export::QVKExtensionInstallResolve>("QVKExtensionInstallResolve");
    // Setting the resolver may already have called this export, so the withdrawal is measured
    // against this count.
    const std::size_t resolverCalls = qvk_fake::callCount<Export::QVKContextSetPermissionResolver>();

    client.runtime_will_stop(client.user_data);

    // The two pages close in registry order, each with its onClose before its release.
    const std::vector<std::string> head = {"waiter closed", "media onCancel", "dialog onCancel", "certificate onCancel",
        "install 77", "DevTools onClose", "QVKDevToolsSessionRelease", "onWillStop"};
    const std::vector<std::string> tail = {"QVKContextSetIdentityResolver", "QVKContextSetPermissionResolver",
        "QVKExtensionObserve", "QVKContextRelease"};
    // The middle 4 are an onClose and a release for each of the two pages, giving 8 + 4 + 4 = 16
    // entries.
    ASSERT_EQ(trace.size(), head.size() + 4 + tail.size());
    EXPECT_EQ(std::vector(trace.begin(), trace.begin() + head.size()), head);
    EXPECT_EQ(std::vector(trace.end() - tail.size(), trace.end()), tail);
    // Which page goes first is left open, so the releases are checked by position (1 and 3) and
    // the two onClose entries (0 and 2) are sorted before they are compared.
    std::vector<std::string> pageSteps(trace.begin() + head.size(), trace.end() - tail.size());
    EXPECT_EQ(pageSteps[1], "QVKPageRelease");
    EXPECT_EQ(pageSteps[3], "QVKPageRelease");
    std::vector closes = {pageSteps[0], pageSteps[2]};
    std::sort(closes.begin(), closes.end());
    EXPECT_EQ(closes, (std::vector<std::string> {"closing page onClose", "open page onClose"}));

    // The resolvers were withdrawn with null user data and function.
    const auto& withdrawn = qvk_fake::slot<Export::QVKContextSetPermissionResolver>().calls;
    // Exactly one more call than before the stop: the resolver is withdrawn once.
    ASSERT_EQ(withdrawn.size(), resolverCalls + 1);
    EXPECT_EQ(std::get<1>(withdrawn.back()), nullptr);
    EXPECT_EQ(std::get<2>(withdrawn.back()), nullptr);

    for (const auto& page : {open, closing}) {
        EXPECT_TRUE(page->isClosed());
        EXPECT_FALSE(page->isClosing());
    }
    EXPECT_TRUE(context->isClosed());
    EXPECT_TRUE(session->isClosed());
    // The download ends without a release. Its handle, page and progress handler are cleared, so
    // later use of the object cannot reach the framework and no further progress is reported.
    EXPECT_TRUE(download->isTerminal());
    EXPECT_EQ(download->handle(), nullptr);
    EXPECT_EQ(download->page(), nullptr);
    EXPECT_FALSE(static_cast<bool>(download->onProgress));
    EXPECT_FALSE(closingWaiter.has_value()) << "the waiter resumes after the callback has returned";
    // Waits for a page to close are completed by a queued task, so the app's code does not run in
    // the middle of the stop.
    mainQueue.runUntilIdle();
    EXPECT_EQ(closingWaiter, true);

    EXPECT_TRUE(runtime->pages.empty());
    EXPECT_TRUE(runtime->contexts.empty());
    EXPECT_TRUE(runtime->downloads.empty());
    EXPECT_TRUE(runtime->javaScriptDialogs.empty());
    EXPECT_TRUE(runtime->extensionInstallRequests.empty());
    EXPECT_TRUE(runtime->devToolsSessions.empty());

    // Every handle went back once, except the download the stop drops.
    EXPECT_TRUE(qvk_fake::handlesReleasedTwice().empty());
    EXPECT_TRUE(qvk_fake::unmintedReleases().empty());
    EXPECT_EQ(qvk_fake::unreleasedHandles(), (std::vector<const void*> {downloadHandle}));

    // Stopping is terminal.
    client.runtime_ui_ready(client.user_data);
    client.runtime_ready(client.user_data);
    EXPECT_FALSE(runtime->isUIReady());
    EXPECT_FALSE(runtime->isReady());
}

TEST_F(SdkClient, RequestsThatNoObjectCanBeMadeForAreRefusedAtOnce)
{
    ready();
    auto page = makePage(*openContext());
    auto* request = reinterpret_cast<QVKRequest*>(0xB0);
    // A null payload means that no request object can be built for the app. The framework still
    // awaits an answer, so the runtime refuses at once through the export that belongs to that
    // kind of request.
    client.media_permission_requested(client.user_data, page->handle(), request, nullptr);
    client.javascript_dialog_requested(client.user_data, page->handle(), request, nullptr);
    client.http_auth_requested(client.user_data, page->handle(), request, nullptr);
    client.file_chooser_requested(client.user_data, page->handle(), request, nullptr);
    client.external_protocol_requested(client.user_data, page->handle(), request, nullptr);
    client.client_certificate_requested(client.user_data, page->handle(), request, nullptr);
    client.extension_install_requested(client.user_data, page->handle(), request, nullptr);
    client.javascript_dialog_requested(client.user_data, page->handle(), nullptr, nullptr); // no handle: nothing

    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKMediaPermissionResolve>().calls.at(0)), 0);
    // One call and not two: the request with a null handle has nothing to answer, so it adds none.
    const auto& dialog = qvk_fake::slot<Export::QVKJavaScriptDialogResolve>().calls;
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_EQ(std::get<1>(dialog[0]), 0);
    EXPECT_EQ(std::get<2>(dialog[0]), std::nullopt);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKHTTPAuthCancel>(), 1u);
    EXPECT_EQ(std::get<2>(qvk_fake::slot<Export::QVKFileChooserResolve>().calls.at(0)), 0u);
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKExternalProtocolResolve>().calls.at(0)), 0);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKClientCertificateCancel>(), 1u);
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKExtensionInstallResolve>().calls.at(0)), 0);
    EXPECT_TRUE(runtime->javaScriptDialogs.empty());
}

TEST_F(SdkClient, AWithdrawnRequestHearsOnCancelOnce)
{
    auto* handle = reinterpret_cast<QVKRequest*>(0xD1);
    auto request = pendingRequest(*runtime, 0xD1, trace, "onCancel");
    // The request is placed in the HTTP authentication registry alone, which lets the next calls
    // show that the lookup depends on both handle and kind.
    runtime->httpAuthRequests.emplace(handle, request);

    client.http_auth_cancelled(client.user_data, reinterpret_cast<QVKRequest*>(0xD2), 1); // unknown: nothing
    client.javascript_dialog_cancelled(client.user_data, handle, 1);                      // another registry: nothing
    EXPECT_TRUE(trace.empty());
    client.http_auth_cancelled(client.user_data, handle, 99);
    // The first call took the request out of the registry, so the repeat finds nothing and
    // onCancel is not heard again.
    client.http_auth_cancelled(client.user_data, handle, 99);
    EXPECT_EQ(trace, (std::vector<std::string> {"onCancel"}));
    EXPECT_FALSE(request->isPending());
    EXPECT_TRUE(runtime->httpAuthRequests.empty());
}

TEST_F(SdkClient, ExtensionInstallsAreKeyedByTheirID)
{
    auto* handle = reinterpret_cast<QVKRequest*>(0xA1);
    std::vector<std::uint64_t> cancelled;
    runtime->extensionInstallCancelled = [&](std::uint64_t id) { cancelled.push_back(id); };
    // Two installs share one handle, so the handle cannot tell them apart and the ID has to.
    runtime->extensionInstallRequests.emplace(5, handle);
    runtime->extensionInstallRequests.emplace(6, handle);

    // The right handle with the unknown ID 4 cancels nothing, while a null handle with the known
    // ID 5 does. The lookup goes by ID alone.
    client.extension_install_cancelled(client.user_data, handle, 4);
    client.extension_install_cancelled(client.user_data, nullptr, 5);
    EXPECT_EQ(cancelled, (std::vector<std::uint64_t> {5}));

    qvk_fake::slot<Export::QVKExtensionInstallResolve>().result = 1;
    // Install 5 was withdrawn above, so it can no longer be answered and the export is not called.
    // Install 6 is answered once and then forgotten, which leaves one recorded call in total.
    EXPECT_FALSE(runtime->resolveExtensionInstall(5, true));
    EXPECT_TRUE(runtime->resolveExtensionInstall(6, true));
    EXPECT_FALSE(runtime->resolveExtensionInstall(6, true)) << "answered at most once";
    const auto& answers = qvk_fake::slot<Export::QVKExtensionInstallResolve>().calls;
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(std::get<0>(answers[0]), handle);
    EXPECT_EQ(std::get<1>(answers[0]), 1);
}

// Counts how often recovery data is released. The hook is a plain function pointer and cannot
// capture a local, so the counter is static and has to be set to zero by the test that uses it.
struct RecoveryLedger {
    static inline int released = 0;
    static void release(void*) { ++released; }
};

TEST_F(SdkClient, ADownloadNobodyTakesIsCancelledThenReleased)
{
    ready();
    auto page = makePage(*openContext());
    int offered = 0;
    runtime->onDownload = [&](auto&, auto&) { ++offered; };
    RecoveryLedger::released = 0;
    QVKDownloadRecovery recovery {};
    recovery.release = &RecoveryLedger::release;

    struct Row {
        const char* name;
        QVKPage* page;
    };
    // Neither row leads to a page object, so onDownload is not called and the runtime has to
    // dispose of the download itself.
    const Row rows[] = {{"no page", nullptr}, {"unknown page", qvk_fake::mint<QVKPage>()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* handle = qvk_fake::mint<QVKDownload>();
        client.download_created_with_recovery(client.user_data, row.page, handle, nullptr, 0, 0, recovery);
        // The download stays registered while its cancel is under way. Releasing the handle now
        // would give it up before the framework has finished with it.
        ASSERT_EQ(runtime->downloads.count(handle), 1u);
        // A null file name falls back to this text.
        EXPECT_EQ(runtime->downloads.at(handle)->suggestedFilename(), "Download");
        EXPECT_EQ(qvk_fake::releaseCount(handle), 0u) << "released only when the framework confirms";
        const auto& cancel = qvk_fake::slot<Export::QVKDownloadCancel>().calls.back();
        // Plays the framework's confirmation: the recorded call holds the completion function at
        // index 2 and its context at index 1. Running it releases the handle and removes the
        // registry entry.
        std::get<2>(cancel)(std::get<1>(cancel));
        EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);
        EXPECT_EQ(runtime->downloads.count(handle), 0u);
    }
    EXPECT_EQ(offered, 0);
    // Two rows, and each recovery was released exactly once.
    EXPECT_EQ(RecoveryLedger::released, 2);

    // Without a cancel member it is released at once.
    QVKAPI api = runtime->api();
    // With no cancel export there will be no confirmation to wait for, so the release cannot be
    // put off.
    api.download_cancel = nullptr;
    auto bare = ChromiumRuntime::createWithTable(api, mainQueue);
    QVKClientV13 table = client;
    // Callbacks find their runtime through user_data, so changing it in a copy of the table sends
    // the event to the second runtime, which needs no registration of its own.
    table.user_data = bare.get();
    auto* handle = qvk_fake::mint<QVKDownload>();
    table.download_created_with_recovery(table.user_data, nullptr, handle, "x", 0, 0, {});
    EXPECT_EQ(qvk_fake::releaseCount(handle), 1u);

    // A taken download hears its destination.
    auto* taken = qvk_fake::mint<QVKDownload>();
    std::shared_ptr<ChromiumDownload> download;
    runtime->onDownload = [&](auto& from, const std::shared_ptr<ChromiumDownload>& created) {
        EXPECT_EQ(from, page);
        download = created;
    };
    client.download_created_with_recovery(client.user_data, page->handle(), taken, "a.zip", 2.5, 11, {});
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->restartTicket(), 11u);
    EXPECT_EQ(download->inputEventTime(), 2.5);
    std::vector<std::optional<std::string>> destinations;
    download->onDestinationAccepted = [&](std::optional<std::string> path) { destinations.push_back(path); };
    client.download_destination_accepted(client.user_data, taken, "/tmp/a.zip");
    // A null path is passed on as an empty optional instead of being dropped. The next call names
    // a handle that is not registered and reaches nobody, so two destinations are recorded from
    // three calls.
    client.download_destination_accepted(client.user_data, taken, nullptr);
    client.download_destination_accepted(client.user_data, qvk_fake::mint<QVKDownload>(), "/elsewhere");
    EXPECT_EQ(destinations, (std::vector<std::optional<std::string>> {"/tmp/a.zip", std::nullopt}));
    download->release();
    // The second release must do nothing, because the handle was given back by the first.
    download->release();
    EXPECT_EQ(qvk_fake::releaseCount(taken), 1u);
}

} // namespace
} // namespace plenix::sdk::testing
