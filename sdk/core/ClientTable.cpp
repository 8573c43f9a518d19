// The client callback table: registering it, and what the runtime does with
// each of the framework's callbacks before the app hears of it.

#include "platform/MainThread.h"
#include "sdk/core/CallbackGuard.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumDevToolsSession.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumPendingRequest.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/core/URLText.h"

#include <cstring>

namespace plenix::sdk {
namespace {

// Opens a callback body: the thread check, the test for null user data, then the local name
// `runtime` that the rest of the body uses. `nothing` is the value returned for null user data,
// and is left empty in callbacks that return void. It declares a variable, so it must stand as a
// full statement at the top of the body.
#define QVK_CLIENT_ENTRY(userData, nothing)                                                                            \
    QVK_REQUIRE_MAIN_THREAD();                                                                                         \
    if ((userData) == nullptr)                                                                                         \
        return nothing;                                                                                                \
    ChromiumRuntime& runtime = *static_cast<ChromiumRuntime*>(userData)

// Returns a strong reference of its own, so the page outlives the callback's use of it even if a
// handler removes it from the registry. A null or unknown handle gives null.
std::shared_ptr<ChromiumPage> registeredPage(ChromiumRuntime& runtime, QVKPage* handle)
{
    if (handle == nullptr)
        return nullptr;
    const auto found = runtime.pages.find(handle);
    return found != runtime.pages.end() ? found->second : nullptr;
}

// A page that still takes the framework's page callbacks.
std::shared_ptr<ChromiumPage> openPage(ChromiumRuntime& runtime, QVKPage* handle)
{
    // A page that is closing counts as absent here, although registeredPage still returns it.
    // Callbacks that must reach a closing page, such as pageClosed and pageCloseCancelled,
    // therefore use registeredPage.
    auto page = registeredPage(runtime, handle);
    if (!page || page->isClosed() || page->isClosing())
        return nullptr;
    return page;
}

// --- Readiness and application events ---

void runtimeUIReady(void* userData)
{
    QVK_CLIENT_ENTRY(userData, );
    // The method of the same name does the work and ignores a repeated report or one that comes
    // after the stop has begun.
    runtime.runtimeUIReady();
}

void runtimeReady(void* userData)
{
    QVK_CLIENT_ENTRY(userData, );
    runtime.runtimeReady();
}

void runtimeWillStop(void* userData)
{
    QVK_CLIENT_ENTRY(userData, );
    runtime.runtimeWillStop();
}

void appQuitRequested(void* userData, std::uint8_t flag)
{
    QVK_CLIENT_ENTRY(userData, );
    const bool quitFlag = flag != 0;
    // A quit that comes too early is kept until runtimeUIReady delivers it. That happens after
    // onUIReady, so an app that sets its quit handler there still receives it.
    if (!runtime.isUIReady())
        return runtime.rememberQuitRequest(quitFlag);
    // With no handler the quit goes back to the framework as a request_quit call, the same choice
    // deliverPendingQuit makes for a remembered one.
    if (runtime.onQuitRequested)
        runtime.onQuitRequested(quitFlag);
    else if (runtime.api().request_quit != nullptr)
        runtime.api().request_quit(0);
}

void appReopen(void* userData)
{
    QVK_CLIENT_ENTRY(userData, );
    // A reopen waits for full readiness, a quit only for the interface.
    if (!runtime.isReady())
        return runtime.rememberReopen();
    // Once the runtime is ready a reopen is not remembered, so without a handler it is dropped.
    if (runtime.onReopen)
        runtime.onReopen();
}

void appOpenURLs(void* userData, const char* const* urls, std::size_t count)
{
    QVK_CLIENT_ENTRY(userData, );
    if (urls == nullptr)
        return;
    std::vector<std::string> list;
    // An entry that does not parse is skipped and the others keep their order, so the list may be
    // shorter than `count`.
    for (std::size_t i = 0; i < count; ++i)
        if (auto url = parseURL(urls[i]))
            list.push_back(std::move(*url));
    // Remembered URLs from several early calls are joined, and runtimeReady hands them over in one
    // call, unless a remembered quit drops them first.
    if (!runtime.isReady())
        return runtime.rememberURLs(std::move(list));
    if (runtime.onOpenURLs)
        runtime.onOpenURLs(std::move(list));
}

void* hostWindow(void* userData, const char* hostWindowIDText, QVKPage* handle)
{
    QVK_CLIENT_ENTRY(userData, nullptr);
    const auto hostWindowID = ChromiumUUID::parse(hostWindowIDText);
    // The framework gets null when the id does not parse or the app has set no handler. The
    // handler itself may be given a null page, when the handle is not registered.
    if (!hostWindowID || !runtime.hostWindow)
        return nullptr;
    return runtime.hostWindow(*hostWindowID, registeredPage(runtime, handle));
}

// --- Pages ---

void pageStateChanged(void* userData, QVKPage* handle, const QVKPageStateV5* state)
{
    QVK_CLIENT_ENTRY(userData, );
    if (state == nullptr)
        return;
    // Looked up with registeredPage, so a page that is closing still receives its state.
    auto page = registeredPage(runtime, handle);
    if (!page)
        return;
    // Shorter forms are read as far as they go, the rest counting as zero;
    // the copy keeps the framework's struct_size.
    const std::uint32_t size = state->struct_size;
    if (size < QVK_PAGE_STATE_V5_MINIMUM_SIZE)
        return;
    // A record of full size, or a longer one from a framework that appended fields, is passed on
    // without a copy.
    if (size >= sizeof(QVKPageStateV5))
        return page->update(*state);
    QVKPageStateV5 record {};
    // Cuts the length down to a known boundary, so a field group that is only partly covered by
    // the sender's size is left at zero. A size between the minimum and the bookmark icon size is
    // read as the minimum, and one between the bookmark icon size and the full record as the
    // bookmark icon size. The prefix thus stays within what the sender declared.
    const std::size_t prefix = size < QVK_PAGE_STATE_V5_BOOKMARK_ICON_SIZE ? QVK_PAGE_STATE_V5_MINIMUM_SIZE
                                                                           : QVK_PAGE_STATE_V5_BOOKMARK_ICON_SIZE;
    std::memcpy(static_cast<void*>(&record), state, prefix);
    page->update(record);
}

void pageFindResult(void* userData, QVKPage* handle, const QVKFindResultV1* result)
{
    QVK_CLIENT_ENTRY(userData, );
    // The size is tested before the record is used, because a shorter one would not hold the
    // fields that updateFind may read.
    if (result == nullptr || result->struct_size < QVK_FIND_RESULT_V1_MINIMUM_SIZE)
        return;
    if (auto page = registeredPage(runtime, handle))
        page->updateFind(*result);
}

void pageClosed(void* userData, QVKPage* handle)
{
    QVK_CLIENT_ENTRY(userData, );
    auto page = registeredPage(runtime, handle);
    if (!page)
        return;
    // Unregistered before didClose, so code that runs during the close no longer finds the page
    // under this handle. The local `page` keeps the object alive until the call returns.
    runtime.pages.erase(handle);
    page->didClose();
}

void pageCloseCancelled(void* userData, QVKPage* handle)
{
    QVK_CLIENT_ENTRY(userData, );
    // openPage would not do here, since it filters out the very pages whose close can be
    // cancelled.
    if (auto page = registeredPage(runtime, handle))
        page->closeCancelled();
}

void pageActivated(void* userData, QVKPage* handle)
{
    QVK_CLIENT_ENTRY(userData, );
    if (auto page = openPage(runtime, handle))
        page->onActivate();
}

void pageNavigationCommitted(void* userData, QVKPage* handle, const char* urlText, const char* text)
{
    QVK_CLIENT_ENTRY(userData, );
    // A commit whose URL does not parse is dropped whole, before the page is looked up. A missing
    // second text does not stop the event and is passed on as an empty string.
    const auto url = parseURL(urlText);
    if (!url)
        return;
    if (auto page = openPage(runtime, handle))
        page->onNavigationCommitted(*url, std::string(text != nullptr ? text : ""));
}

void pagePrimaryMainFrameCommitted(void* userData, QVKPage* handle, const char* urlText)
{
    QVK_CLIENT_ENTRY(userData, );
    const auto url = parseURL(urlText);
    if (!url)
        return;
    if (auto page = openPage(runtime, handle))
        page->onPrimaryMainFrameCommitted(*url);
}

void pageSameDocumentCommitted(void* userData, QVKPage* handle, const char* urlText, std::int32_t value)
{
    QVK_CLIENT_ENTRY(userData, );
    const auto url = parseURL(urlText);
    if (!url)
        return;
    auto page = openPage(runtime, handle);
    if (!page)
        return;
    // The same-document handler is optional. Without it the commit is reported as a primary main
    // frame commit, and `value` is lost.
    if (page->onSameDocumentCommitted)
        page->onSameDocumentCommitted(*url, value);
    else
        page->onPrimaryMainFrameCommitted(*url);
}

// --- Popups ---

std::uint8_t popupRequested(void* userData, const QVKPopupRequestV1* record)
{
    QVK_CLIENT_ENTRY(userData, 0);
    if (record == nullptr || record->struct_size < QVK_POPUP_REQUEST_V1_MINIMUM_SIZE)
        return 0;
    auto opener = registeredPage(runtime, record->opener);
    // An unregistered opener or a missing policy gives the same answer, 0, as a policy that says
    // no.
    if (!opener || !runtime.popupPolicy)
        return 0;
    ChromiumPopupRequest request;
    request.opener = std::move(opener);
    // A text that does not parse leaves its field empty and does not refuse the popup, so the
    // policy has to allow for missing URLs.
    request.openerURL = parseURL(record->opener_url_utf8);
    request.topLevelURL = parseURL(record->top_level_url_utf8);
    request.requestingOrigin = parseURL(record->requesting_origin_utf8);
    request.targetURL = parseURL(record->target_url_utf8);
    request.disposition = ChromiumPopupRequest::convertDisposition(record->disposition);
    request.userGesture = record->user_gesture != 0;
    request.openerSuppressed = record->opener_suppressed != 0;
    // A copy: the policy may replace itself while it decides.
    const auto policy = runtime.popupPolicy;
    return policy(request) ? 1 : 0;
}

void popupOpenAccepted(void* userData, QVKPage* handle, std::int32_t disposition, std::uint64_t requestID)
{
    QVK_CLIENT_ENTRY(userData, );
    auto opener = registeredPage(runtime, handle);
    // The app hears of an accepted popup only while its opener is registered, because the handler
    // is promised an opener.
    if (!opener || !runtime.onPopupOpenAccepted)
        return;
    runtime.onPopupOpenAccepted(opener, ChromiumPopupRequest::convertDisposition(disposition), requestID);
}

// The common path of the two popup-created callbacks below. The popup handle either becomes a
// registered page object through wrap or goes to retireUnhostedPage, so a popup that cannot be
// hosted is not simply forgotten. A null popup handle leaves nothing to dispose of.
void popupCreated(ChromiumRuntime& runtime, QVKPage* openerHandle, QVKPage* popupHandle, const char* hostWindowIDText,
    std::int32_t disposition, std::uint64_t requestID)
{
    if (popupHandle == nullptr)
        return;
    const auto hostWindowID = ChromiumUUID::parse(hostWindowIDText);
    auto opener = registeredPage(runtime, openerHandle);
    if (!hostWindowID || !opener)
        return runtime.retireUnhostedPage(popupHandle);
    // The popup joins its opener's context, which is why a popup without a registered opener
    // cannot be wrapped.
    auto wrapped = runtime.wrap(popupHandle, opener->context(), *hostWindowID);
    if (!wrapped)
        return runtime.retireUnhostedPage(popupHandle); // the error goes nowhere
    const auto popup = *wrapped;
    // Set before the handlers run, so they can already match the popup to the request id given to
    // onPopupOpenAccepted.
    popup->setPopupRequestID(requestID);
    // One branch at most runs: the handler with a disposition wins over the plain one. With
    // neither, nobody would show the popup, so it is closed, provided the runtime is ready and the
    // popup is still open. Each handler is called through a copy, so it may replace itself
    // meanwhile.
    if (auto handler = runtime.onPopupWithDisposition)
        handler(opener, popup, ChromiumPopupRequest::convertDisposition(disposition));
    else if (auto plain = runtime.onPopup)
        plain(opener, popup);
    else if (runtime.isReady() && !popup->isClosed())
        popup->forceClose();
}

void popupCreatedWithDisposition(void* userData, QVKPage* opener, QVKPage* popup, const char* hostWindowIDText,
    std::int32_t disposition)
{
    QVK_CLIENT_ENTRY(userData, );
    // This form of the callback carries no request id, so 0 is passed in its place.
    popupCreated(runtime, opener, popup, hostWindowIDText, disposition, 0);
}

void popupCreatedWithIdentity(void* userData, QVKPage* opener, QVKPage* popup, const char* hostWindowIDText,
    std::int32_t disposition, std::uint64_t requestID)
{
    QVK_CLIENT_ENTRY(userData, );
    popupCreated(runtime, opener, popup, hostWindowIDText, disposition, requestID);
}

void popupOpenFinished(void* userData, std::uint64_t requestID)
{
    QVK_CLIENT_ENTRY(userData, );
    if (auto finished = runtime.onPopupOpenFinished)
        finished(requestID);
}

// --- Downloads ---

void downloadCreatedWithRecovery(void* userData, QVKPage* pageHandle, QVKDownload* handle, const char* suggestedName,
    double inputEventTime, std::uint64_t restartTicket, QVKDownloadRecovery recovery)
{
    QVK_CLIENT_ENTRY(userData, );
    if (handle == nullptr)
        return;
    // From here the recovery record is the client's to release.
    auto recoveryObject = ChromiumDownloadRecovery::make(recovery, runtime.mainExecutor());
    auto page = registeredPage(runtime, pageHandle);
    // A missing name becomes "Download". The page may be null here, when the handle is null or
    // unknown.
    auto download = std::make_shared<ChromiumDownload>(runtime, handle, std::move(recoveryObject), restartTicket,
        inputEventTime, suggestedName != nullptr ? suggestedName : "Download", page);
    // Registered before the app is told, so a state or destination callback that arrives while the
    // handler runs finds the download.
    runtime.downloads[handle] = download;
    // Both a page and a handler are needed. A download without a registered page takes the cancel
    // path below even if the app has a handler, since onDownload takes the page as an argument.
    if (page && runtime.onDownload)
        return runtime.onDownload(page, download);
    // Nobody takes it: cancelled through the framework, released after its reply.
    if (runtime.api().download_cancel != nullptr)
        download->cancel([download] { download->release(); });
    else
        download->release();
}

void downloadStateChanged(void* userData, QVKDownload* handle, const QVKDownloadStateV2* state)
{
    QVK_CLIENT_ENTRY(userData, );
    // Unlike a page state, a short download record is not read as a prefix but ignored.
    if (handle == nullptr || state == nullptr || state->struct_size < sizeof(QVKDownloadStateV2))
        return;
    const auto found = runtime.downloads.find(handle);
    if (found == runtime.downloads.end())
        return;
    // The record is copied and a strong reference taken before update runs, so neither depends on
    // the framework's memory or on the registry entry if update leads to the download being
    // removed.
    const QVKDownloadStateV2 copy = *state;
    const auto download = found->second;
    download->update(copy);
}

void downloadDestinationAccepted(void* userData, QVKDownload* handle, const char* path)
{
    QVK_CLIENT_ENTRY(userData, );
    if (handle == nullptr)
        return;
    const auto found = runtime.downloads.find(handle);
    if (found == runtime.downloads.end())
        return;
    // A null path arrives as an empty optional, which the handler can tell apart from an empty
    // text.
    if (auto accepted = found->second->onDestinationAccepted)
        accepted(path != nullptr ? std::optional<std::string>(path) : std::nullopt);
}

// --- Requests ---

// A request that no object can be made for is refused at once, as the
// framework expects.
template <class Record, class Refuse>
void refuseRequest(void* userData, QVKPage*, QVKRequest* request, const Record*, Refuse refuse)
{
    // The page and the record are unnamed because a refusal needs neither; the record parameter
    // only lets one template fit each kind's callback signature.
    QVK_CLIENT_ENTRY(userData, );
    if (request == nullptr)
        return;
    // The refusal receives the function table so that it can test whether its entry is present
    // before calling it.
    refuse(runtime.api(), request);
}

// A prompt kind goes to the services' intake when one is installed; the
// refusal stands otherwise.
#define QVK_PROMPT_REQUESTED(name, Record, intake, refusal)                                                            \
    void name(void* userData, QVKPage* page, QVKRequest* request, const Record* record)                                \
    {                                                                                                                  \
        if (const auto arrival = ChromiumRuntime::requestIntake().intake; arrival != nullptr && userData != nullptr) { \
            QVK_REQUIRE_MAIN_THREAD();                                                                                 \
            return arrival(*static_cast<ChromiumRuntime*>(userData), page, request, record);                           \
        }                                                                                                              \
        refuseRequest(userData, page, request, record, [](const QVKAPI& api, QVKRequest* handle) { refusal; });        \
    }
// The last argument of each use is the body of a lambda whose parameters are named `api` and
// `handle`, so it must use those names. Its commas must stay inside parentheses, or the
// preprocessor would see too many arguments. Each kind says no in its own form: a resolve with
// zero or null values, or a cancel call.
QVK_PROMPT_REQUESTED(javaScriptDialogRequested, QVKJavaScriptDialogRequestV1, javaScriptDialog,
    if (api.javascript_dialog_resolve != nullptr) api.javascript_dialog_resolve(handle, 0, nullptr))
QVK_PROMPT_REQUESTED(httpAuthRequested, QVKHTTPAuthRequestV1, httpAuth,
    if (api.http_auth_cancel != nullptr) api.http_auth_cancel(handle))
QVK_PROMPT_REQUESTED(fileChooserRequested, QVKFileChooserRequestV1, fileChooser,
    if (api.file_chooser_resolve != nullptr) api.file_chooser_resolve(handle, nullptr, 0))
QVK_PROMPT_REQUESTED(externalProtocolRequested, QVKExternalProtocolRequestV1, externalProtocol,
    if (api.external_protocol_resolve != nullptr) api.external_protocol_resolve(handle, 0))
QVK_PROMPT_REQUESTED(clientCertificateRequested, QVKClientCertificateRequestV1, clientCertificate,
    if (api.client_certificate_cancel != nullptr) api.client_certificate_cancel(handle))
QVK_PROMPT_REQUESTED(mediaPermissionRequested, QVKMediaPermissionRequestV1, mediaPermission,
    if (api.media_permission_resolve != nullptr) api.media_permission_resolve(handle, 0))
#undef QVK_PROMPT_REQUESTED

constexpr std::size_t maximumPermissionWarnings = 256;

// A missing text becomes an empty one, because constructing std::string from a null pointer is
// undefined.
std::string installText(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

// Install confirmations are values keyed by their id; only the handle is kept.
void extensionInstallRequested(void* userData, QVKPage* pageHandle, QVKRequest* request,
    const QVKExtensionInstallRequestV1* record)
{
    QVK_CLIENT_ENTRY(userData, );
    if (request == nullptr)
        return;
    // Each early exit after the null request test goes through this, so the framework gets an
    // answer of 0 instead of a request left open.
    const auto refuse = [&] {
        if (runtime.api().extension_install_resolve != nullptr)
            runtime.api().extension_install_resolve(request, 0);
    };
    if (pageHandle == nullptr || record == nullptr || record->struct_size < sizeof(QVKExtensionInstallRequestV1))
        return refuse();
    const auto page = registeredPage(runtime, pageHandle);
    if (!page || page->isClosed() || page->isClosing())
        return refuse();
    // Tested before the array is read: 256 warnings pass and 257 are refused. A null array is
    // accepted only with a count of 0.
    if (record->permission_warning_count > maximumPermissionWarnings
        || (record->permission_warning_count > 0 && record->permission_warnings_utf8 == nullptr))
        return refuse();

    ChromiumExtensionInstallRequest value;
    value.id = record->request_id;
    value.page = page;
    value.extensionID = installText(record->extension_id_utf8);
    value.name = installText(record->name_utf8);
    value.sourceURL = parseURL(record->source_url_utf8);
    value.title = installText(record->title_utf8);
    value.permissionsHeading = installText(record->permissions_heading_utf8);
    // A null entry is kept as an empty text, so the list has as many items as the framework
    // counted.
    for (std::size_t i = 0; i < record->permission_warning_count; ++i)
        value.permissionWarnings.push_back(installText(record->permission_warnings_utf8[i]));
    value.canWithholdHostPermissions = record->can_withhold_host_permissions != 0;
    value.requestsHostPermissions = record->requests_host_permissions != 0;

    // Stored before the app is told, because resolveExtensionInstall finds the handle by this id
    // and the handler may answer during the call. Without a handler the refusal takes the same
    // route, which also removes the entry again.
    runtime.extensionInstallRequests[value.id] = request;
    if (auto requested = runtime.extensionInstallRequested)
        requested(value);
    else
        runtime.resolveExtensionInstall(value.id, false);
}

// The handle alone names the request; the framework's id is not used.
void requestCancelled(ChromiumRuntime::Registry<QVKRequest, ChromiumPendingRequest>& registry, QVKRequest* handle)
{
    // A request that was answered has been taken out of its registry by settle, so a cancellation
    // that crosses the answer finds nothing and the app is not told.
    const auto found = registry.find(handle);
    if (found == registry.end())
        return;
    // Moved out and erased before withdraw, so onCancel runs with the registry already updated.
    // The local reference keeps the request alive through the call, as the registry may have held
    // the last one.
    auto request = std::move(found->second);
    registry.erase(found);
    request->withdraw();
}

// `registry` is the name of a member of ChromiumRuntime, pasted after `runtime.`. The unnamed last
// parameter is the framework's request id.
#define QVK_REQUEST_CANCELLED(name, registry)                                                                          \
    void name(void* userData, QVKRequest* request, std::uint64_t)                                                      \
    {                                                                                                                  \
        QVK_CLIENT_ENTRY(userData, );                                                                                  \
        requestCancelled(runtime.registry, request);                                                                   \
    }
// Each pair must name the registry that holds this kind of request; with another one the lookup
// would miss and onCancel would not run.
QVK_REQUEST_CANCELLED(mediaPermissionCancelled, mediaRequests)
QVK_REQUEST_CANCELLED(javaScriptDialogCancelled, javaScriptDialogs)
QVK_REQUEST_CANCELLED(httpAuthCancelled, httpAuthRequests)
QVK_REQUEST_CANCELLED(fileChooserCancelled, fileChoosers)
QVK_REQUEST_CANCELLED(externalProtocolCancelled, externalProtocolRequests)
QVK_REQUEST_CANCELLED(clientCertificateCancelled, clientCertificateRequests)
#undef QVK_REQUEST_CANCELLED

// Here the id is what counts and the handle is not used.
void extensionInstallCancelled(void* userData, QVKRequest*, std::uint64_t requestID)
{
    QVK_CLIENT_ENTRY(userData, );
    // erase returns 0 when the id is unknown or was already answered through
    // resolveExtensionInstall, and the app is then not told. The entry is gone before the handler
    // runs, so an answer given from inside it returns false.
    if (runtime.extensionInstallRequests.erase(requestID) == 0)
        return;
    if (auto cancelled = runtime.extensionInstallCancelled)
        cancelled(requestID);
}

void captureDeviceFailed(void* userData, QVKPage* pageHandle, const char* origin, std::uint32_t kinds,
    std::uint32_t secondKinds, QVKCaptureFailure failure, std::uint64_t document, QVKCaptureDocumentCurrent current)
{
    QVK_CLIENT_ENTRY(userData, );
    // Parsing serves only as a test here; the handler receives the origin as the framework wrote
    // it.
    if (pageHandle == nullptr || !parseURL(origin))
        return;
    const auto page = registeredPage(runtime, pageHandle);
    // A failure value that makeCaptureFailure does not accept drops the whole event.
    const auto reason = makeCaptureFailure(failure);
    if (!page || !reason)
        return;
    if (const auto failed = runtime.onCaptureDeviceFailure)
        failed(page, origin, {kinds}, {secondKinds}, *reason, ChromiumCaptureDocument {page, document, current});
}

void devToolsSessionClosed(void* userData, QVKDevToolsSession* handle)
{
    QVK_CLIENT_ENTRY(userData, );
    const auto found = runtime.devToolsSessions.find(handle);
    if (handle == nullptr || found == runtime.devToolsSessions.end())
        return;
    // As with cancelled requests, the session leaves the registry first and the local reference
    // keeps it alive while didClose runs.
    auto session = std::move(found->second);
    runtime.devToolsSessions.erase(found);
    session->didClose();
}

#undef QVK_CLIENT_ENTRY

// Fills the table by which the framework reaches the functions above. The struct starts zeroed, so
// an entry that is not assigned here stays null. The functions are installed through `guarded`,
// and a new callback should be added the same way.
QVKClientV13 makeClientTable(ChromiumRuntime& runtime)
{
    QVKClientV13 client {};
    client.abi_version = QVK_ABI_VERSION;
    client.struct_size = QVK_CLIENT_V13_SIZE;
    // Each callback gets this pointer back as userData and casts it to ChromiumRuntime, so it must
    // point to exactly that type.
    client.user_data = &runtime; // not retained: the registered runtime lives as long as the process
    client.runtime_ui_ready = guarded<&runtimeUIReady>;
    client.runtime_ready = guarded<&runtimeReady>;
    client.runtime_will_stop = guarded<&runtimeWillStop>;
    client.page_state_changed = guarded<&pageStateChanged>;
    client.page_closed = guarded<&pageClosed>;
    // Left null because new popups are taken through the two later forms, with a disposition and
    // with an identity, which both end in popupCreated.
    client.popup_created = nullptr;
    client.host_window = guarded<&hostWindow>;
    client.page_activated = guarded<&pageActivated>;
    client.app_quit_requested = guarded<&appQuitRequested>;
    client.app_reopen = guarded<&appReopen>;
    client.app_open_urls = guarded<&appOpenURLs>;
    client.page_close_cancelled = guarded<&pageCloseCancelled>;
    client.page_navigation_committed = guarded<&pageNavigationCommitted>;
    client.page_primary_main_frame_committed = guarded<&pagePrimaryMainFrameCommitted>;
    client.page_find_result = guarded<&pageFindResult>;
    // Also null, as is the form with input below: downloads are taken through the form with
    // recovery, which carries the restart ticket and the recovery record as well.
    client.download_created = nullptr;
    client.download_state_changed = guarded<&downloadStateChanged>;
    client.popup_requested = guarded<&popupRequested>;
    client.media_permission_requested = guarded<&mediaPermissionRequested>;
    client.media_permission_cancelled = guarded<&mediaPermissionCancelled>;
    client.javascript_dialog_requested = guarded<&javaScriptDialogRequested>;
    client.javascript_dialog_cancelled = guarded<&javaScriptDialogCancelled>;
    client.http_auth_requested = guarded<&httpAuthRequested>;
    client.http_auth_cancelled = guarded<&httpAuthCancelled>;
    client.file_chooser_requested = guarded<&fileChooserRequested>;
    client.file_chooser_cancelled = guarded<&fileChooserCancelled>;
    client.external_protocol_requested = guarded<&externalProtocolRequested>;
    client.external_protocol_cancelled = guarded<&externalProtocolCancelled>;
    client.devtools_session_closed = guarded<&devToolsSessionClosed>;
    client.client_certificate_requested = guarded<&clientCertificateRequested>;
    client.client_certificate_cancelled = guarded<&clientCertificateCancelled>;
    client.extension_install_requested = guarded<&extensionInstallRequested>;
    client.extension_install_cancelled = guarded<&extensionInstallCancelled>;
    client.popup_created_with_disposition = guarded<&popupCreatedWithDisposition>;
    client.capture_device_failed = guarded<&captureDeviceFailed>;
    client.download_created_with_input = nullptr;
    client.download_destination_accepted = guarded<&downloadDestinationAccepted>;
    client.download_created_with_recovery = guarded<&downloadCreatedWithRecovery>;
    client.page_same_document_committed = guarded<&pageSameDocumentCommitted>;
    client.popup_open_accepted = guarded<&popupOpenAccepted>;
    client.popup_created_with_identity = guarded<&popupCreatedWithIdentity>;
    client.popup_open_finished = guarded<&popupOpenFinished>;
    return client;
}

} // namespace

std::expected<void, ChromiumError> ChromiumRuntime::registerClient()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (hasActiveRuntime())
        return std::unexpected(ChromiumError::unavailable("A Chromium client is already registered."));
    // A temporary: the framework copies what it keeps.
    const QVKClientV13 client = makeClientTable(*this);
    // The order of the tests matters. makeActive runs only after set_client has returned 0, its
    // sign of success, so a refused table leaves the process slot empty and registerClient can be
    // called again.
    if (m_api.set_client != nullptr && m_api.set_client(&client) == 0 && makeActive())
        return {};
    return std::unexpected(ChromiumError::unavailable("The framework rejected this client ABI or startup order."));
}

ChromiumRequestIntake& ChromiumRuntime::requestIntake()
{
    // Created on first use and returned by reference, so the services library can fill it in.
    // Until it does, the entries are null and prompts are refused by refuseRequest.
    static ChromiumRequestIntake intake;
    return intake;
}

bool ChromiumRuntime::resolveExtensionInstall(std::uint64_t id, bool accept)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto found = extensionInstallRequests.find(id);
    if (found == extensionInstallRequests.end())
        return false;
    QVKRequest* request = found->second;
    // Erased before the framework is called, so an id can be answered once. If the framework does
    // not return 1 the result is false and a second try finds no entry, unlike settle, which keeps
    // a request pending in that case.
    extensionInstallRequests.erase(found);
    return m_api.extension_install_resolve != nullptr && m_api.extension_install_resolve(request, accept ? 1 : 0) == 1;
}

void ChromiumRuntime::runtimeUIReady()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A repeated report is ignored, so onUIReady runs at most once.
    if (m_isStopping || m_isUIReady)
        return;
    // Marked before the handler runs, so a quit that arrives during onUIReady goes straight to the
    // app instead of being remembered.
    markUIReady();
    if (auto ready = onUIReady)
        ready();
    // Comes after onUIReady, which gives the app the chance to set onQuitRequested first.
    deliverPendingQuit();
}

void ChromiumRuntime::runtimeReady()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isStopping || m_isReady)
        return;
    // Completes the readiness waiters, so code waiting in waitUntilReady continues before onReady
    // is called.
    markReady();
    if (auto ready = onReady)
        ready();
    // A delivered quit has dropped a remembered reopen and URLs.
    if (deliverPendingQuit())
        return;
    // The flag is cleared whether or not a handler is set, so a remembered reopen is delivered
    // once or dropped, and does not come back later.
    const bool reopen = std::exchange(m_pendingReopen, false);
    if (reopen && onReopen)
        onReopen();
    // Taken out before the call, so the handler sees no pending URLs. They come after the reopen,
    // and an empty list is not reported.
    auto urls = std::exchange(m_pendingURLs, {});
    if (!urls.empty() && onOpenURLs)
        onOpenURLs(std::move(urls));
}

namespace {

// Each pass walks its registry as it was when the pass began; what a handler
// adds meanwhile is dropped with the registry.
template <class Map>
std::vector<typename Map::mapped_type> snapshot(const Map& registry)
{
    // Copying the shared pointers keeps each object alive during the pass and lets a handler erase
    // registry entries without upsetting the loop.
    std::vector<typename Map::mapped_type> entries;
    entries.reserve(registry.size());
    for (const auto& [key, value] : registry)
        entries.push_back(value);
    return entries;
}

} // namespace

// Ends what the runtime holds in stages: readiness waiters, downloads, prompts, install
// confirmations and developer tools sessions, then onWillStop, then pages and last contexts. Each
// registry is cleared after its own pass, so handlers in earlier stages still find the objects of
// later ones.
void ChromiumRuntime::runtimeWillStop()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The handlers below may drop the references others hold to this runtime, and the members are
    // used until the last line.
    const auto keepAlive = shared_from_this();
    markStopping(); // fails every readiness waiter with closed

    // Downloads are dropped, not released: the framework ends them itself.
    for (const auto& download : snapshot(downloads))
        download->dropAtStop();
    downloads.clear();

    // These six registries share one type, so a single loop over pointers serves them. withdraw
    // calls onCancel only for a request that is still pending, so one answered by an earlier
    // handler is passed over.
    for (auto* registry : {&mediaRequests, &javaScriptDialogs, &httpAuthRequests, &fileChoosers,
             &externalProtocolRequests, &clientCertificateRequests}) {
        for (const auto& request : snapshot(*registry))
            request->withdraw();
        registry->clear();
    }

    // The ids are collected first because a handler may call resolveExtensionInstall, which erases
    // from the map and would invalidate an iterator to the erased entry.
    std::vector<std::uint64_t> installs;
    for (const auto& [id, request] : extensionInstallRequests)
        installs.push_back(id);
    for (const std::uint64_t id : installs)
        if (auto cancelled = extensionInstallCancelled)
            cancelled(id);
    extensionInstallRequests.clear();

    // isClosed is tested at each step, since a handler run earlier in the pass may have closed a
    // later session.
    for (const auto& session : snapshot(devToolsSessions))
        if (!session->isClosed())
            session->didClose();
    devToolsSessions.clear();

    // The app hears of the stop after its prompts and sessions have ended but while pages and
    // contexts are still registered, so it can still reach them here.
    if (auto willStop = onWillStop)
        willStop();

    // Pages go before contexts because a page belongs to a context, which should still be there
    // when didClose runs.
    for (const auto& page : snapshot(pages))
        page->didClose();
    pages.clear();

    // A context may already be closed at this point, as one opened for a single page closes itself
    // once its last page is gone; releasing it again is avoided.
    for (const auto& context : snapshot(contexts))
        if (!context->isClosed())
            context->release();
    contexts.clear();
}

} // namespace plenix::sdk
