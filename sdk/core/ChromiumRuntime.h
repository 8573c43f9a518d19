#pragma once

#include "platform/Executor.h"
#include "sdk/core/ChromiumCancellation.h"
#include "sdk/core/ChromiumCapture.h"
#include "sdk/core/ChromiumError.h"
#include "sdk/core/ChromiumExtensionInstallRequest.h"
#include "sdk/core/ChromiumPopupRequest.h"
#include "sdk/core/ChromiumUUID.h"
#include "sdk/loader/qvk_abi.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace plenix::sdk {

class ChromiumContext;
class ChromiumDevToolsSession;
class ChromiumDownload;
class ChromiumPage;
class ChromiumPendingRequest;
class ChromiumRuntime;
class ChromiumJavaScriptDialogRequest;
class ChromiumHTTPAuthRequest;
class ChromiumFileChooserRequest;
class ChromiumExternalProtocolRequest;
class ChromiumClientCertificateRequest;
class ChromiumMediaPermissionRequest;

// How the framework's prompt records become request objects. The services
// library, which owns the request kinds, fills this in; a kind left null is
// refused at once, as when no object can be made for it.
struct ChromiumRequestIntake {
    template <class Record>
    using Arrival = void (*)(ChromiumRuntime&, QVKPage*, QVKRequest*, const Record*);
    Arrival<QVKJavaScriptDialogRequestV1> javaScriptDialog = nullptr;
    Arrival<QVKHTTPAuthRequestV1> httpAuth = nullptr;
    Arrival<QVKFileChooserRequestV1> fileChooser = nullptr;
    Arrival<QVKExternalProtocolRequestV1> externalProtocol = nullptr;
    Arrival<QVKClientCertificateRequestV1> clientCertificate = nullptr;
    Arrival<QVKMediaPermissionRequestV1> mediaPermission = nullptr;
};

// The running framework's build identity.
struct ChromiumRuntimeInfo {
    std::uint32_t abiVersion = 0;
    std::string chromiumVersion;
    std::string chromiumRevision;
    bool operator==(const ChromiumRuntimeInfo&) const = default;
};

// Asynchronous operations hand their outcome to a completion, always called on
// the main thread.
template <class T>
using ChromiumCompletion = std::function<void(std::expected<T, ChromiumError>)>;

using ReadyWaitError = std::variant<ChromiumError, CancellationError>;
using ReadyCompletion = std::function<void(std::expected<void, ReadyWaitError>)>;
// Waits that the caller may cancel end with either error.
template <class T>
using ChromiumWaitCompletion = std::function<void(std::expected<T, ReadyWaitError>)>;

// The client's one object for the running Chromium runtime framework. It owns
// the bound function table and the registries of framework objects, and every
// other SDK object calls the framework through it. Confined to the main thread.
class ChromiumRuntime : public std::enable_shared_from_this<ChromiumRuntime> {
public:
    // Binds the framework's functions from its dlopen handle, and nothing
    // else: the app asks for runtimeInfo and registers the client itself.
    // Callers continue on `mainExecutor` (the main queue in the app) when a
    // reply or a cancellation arrives; it outlives the runtime.
    static std::expected<std::shared_ptr<ChromiumRuntime>, ChromiumError> create(const void* launcherFrameworkHandle,
        platform::Executor& mainExecutor);

    ChromiumRuntime(const ChromiumRuntime&) = delete;
    ChromiumRuntime& operator=(const ChromiumRuntime&) = delete;
    // Releases only the object's own fields; the framework is never told.
    ~ChromiumRuntime();

    std::expected<ChromiumRuntimeInfo, ChromiumError> runtimeInfo() const;

    // Hands the framework this runtime's client table, once per process. A
    // refused table leaves nothing registered, so it may be tried again.
    std::expected<void, ChromiumError> registerClient();

    // Opens a browser profile under `profileKey`; a private window's profile
    // also needs its own nonempty isolation key. Waits for readiness first.
    void openContext(const std::string& profileKey, const std::optional<std::string>& privateWindowKey,
        ChromiumWaitCompletion<std::shared_ptr<ChromiumContext>> completion,
        ChromiumCancellation cancellation = ChromiumCancellation::none());
    // A page in a profile opened for it alone, which closes itself once none
    // of its pages (the page and any popups of it) is open.
    void makePage(const std::optional<std::string>& url, const std::string& profileKey,
        const std::optional<std::string>& privateWindowKey, ChromiumUUID hostWindowID,
        ChromiumWaitCompletion<std::shared_ptr<ChromiumPage>> completion,
        ChromiumCancellation cancellation = ChromiumCancellation::none());

    // Answers an extension install confirmation by its id; false when none
    // is pending under it or the framework did not take the answer.
    bool resolveExtensionInstall(std::uint64_t id, bool accept);

    // Completes when the runtime is ready: at once when it already is, with
    // notReady when this runtime is not the registered one or is stopping,
    // with closed when it stops while waiting, and with CancellationError when
    // the caller cancels before, during or right after the wait.
    void waitUntilReady(ReadyCompletion completion, ChromiumCancellation cancellation = ChromiumCancellation::none());

    void requestQuit();
    void cancelQuit();

    bool isUIReady() const { return m_isUIReady; }
    bool isReady() const { return m_isReady; }

    // Ask the framework whether the profile stored under `key` can be deleted,
    // or to delete it. Both wait for the framework without a time limit.
    void preflightProfileDeletion(std::string_view key, ChromiumCompletion<void> completion);
    void scheduleProfileDeletion(std::string_view key, ChromiumCompletion<void> completion);

    // Callback properties, set by the app at any time and read at the moment
    // of each event. Those that carry pages, popups, prompts and downloads are
    // declared with those objects.
    std::function<void()> onUIReady;
    std::function<void()> onReady;
    std::function<void()> onWillStop;
    // The flag is the framework's, passed through unchanged.
    std::function<void(bool)> onQuitRequested;
    std::function<void()> onReopen;
    std::function<void(std::vector<std::string>)> onOpenURLs;
    // Popups: the policy decides, the others hear of each step. Both popup
    // callbacks always get the opener.
    std::function<bool(const ChromiumPopupRequest&)> popupPolicy;
    std::function<void(const std::shared_ptr<ChromiumPage>& opener, ChromiumPopupRequest::Disposition,
        std::uint64_t requestID)>
        onPopupOpenAccepted;
    std::function<void(const std::shared_ptr<ChromiumPage>& opener, const std::shared_ptr<ChromiumPage>& popup,
        ChromiumPopupRequest::Disposition)>
        onPopupWithDisposition;
    std::function<void(const std::shared_ptr<ChromiumPage>& opener, const std::shared_ptr<ChromiumPage>& popup)>
        onPopup;
    std::function<void(std::uint64_t requestID)> onPopupOpenFinished;
    // The native window that hosts a page; the app keeps it alive.
    std::function<void*(ChromiumUUID hostWindowID, const std::shared_ptr<ChromiumPage>& page)> hostWindow;
    std::function<void(const std::shared_ptr<ChromiumPage>&, const std::shared_ptr<ChromiumDownload>&)> onDownload;
    // Without a handler every install confirmation is refused on arrival.
    std::function<void(const ChromiumExtensionInstallRequest&)> extensionInstallRequested;
    std::function<void(std::uint64_t requestID)> extensionInstallCancelled;
    // Prompts: a kind without a handler is refused by the SDK itself.
    std::function<void(const std::shared_ptr<ChromiumJavaScriptDialogRequest>&)> onJavaScriptDialog;
    std::function<void(const std::shared_ptr<ChromiumHTTPAuthRequest>&)> onHTTPAuthRequest;
    std::function<void(const std::shared_ptr<ChromiumFileChooserRequest>&)> onFileChooserRequest;
    std::function<void(const std::shared_ptr<ChromiumExternalProtocolRequest>&)> onExternalProtocolRequest;
    std::function<void(const std::shared_ptr<ChromiumClientCertificateRequest>&)> onClientCertificateRequest;
    // The devices whose start failed and the framework's second kinds value, passed on unchanged.
    std::function<void(const std::shared_ptr<ChromiumPage>&, const std::string& origin,
        ChromiumMediaPermissionKinds failed, ChromiumMediaPermissionKinds secondKinds, ChromiumCaptureFailure,
        const ChromiumCaptureDocument&)>
        onCaptureDeviceFailure;
    // Without a handler every media request is denied.
    std::function<void(const std::shared_ptr<ChromiumMediaPermissionRequest>&)> onMediaPermissionRequest;

    // --- Internal: the client-table dispatch and the other SDK objects. ---

    const QVKAPI& api() const { return m_api; }

    // A runtime over a given table, so tests reach the branches for members a
    // loaded table always has.
    static std::shared_ptr<ChromiumRuntime> createWithTable(const QVKAPI& api, platform::Executor& mainExecutor);

    // Makes this the process's one registered runtime once the framework
    // accepted its client table; false when a runtime is registered already.
    bool makeActive();
    bool isActive() const;
    static bool hasActiveRuntime();
    // The registered runtime lives until the process ends; test processes
    // that register several in turn forget the last one here.
    static void forgetActiveRuntimeForTesting();

    // The process's one intake of prompt records.
    static ChromiumRequestIntake& requestIntake();

    bool isStopping() const { return m_isStopping; }
    // The runtime's own handling of the framework's readiness and stop.
    void runtimeUIReady();
    void runtimeReady();
    // Withdraws, closes and releases everything in its fixed order.
    void runtimeWillStop();

    // Readiness as the framework reports it. Once stopping, the ready reports
    // are ignored, so the runtime never becomes ready again.
    void markUIReady();
    void markReady();    // also completes every readiness waiter
    void markStopping(); // terminal; fails every readiness waiter with closed
    std::size_t readyWaiterCount() const { return m_readyWaiters.size(); }

    // What arrives before the app can take it.
    // Quit requests before the interface is up combine: any one with the flag set wins.
    void rememberQuitRequest(bool flag) { m_pendingQuit = m_pendingQuit.value_or(false) || flag; }
    void rememberReopen() { m_pendingReopen = true; }
    void rememberURLs(std::vector<std::string> urls);
    bool hasPendingReopen() const { return m_pendingReopen; }
    std::optional<bool> pendingQuit() const { return m_pendingQuit; }
    const std::vector<std::string>& pendingURLs() const { return m_pendingURLs; }
    // Hands a remembered quit on, dropping a remembered reopen and URLs;
    // false when none was remembered.
    bool deliverPendingQuit();

    // Disposes of a framework page for which no page object will exist.
    void retireUnhostedPage(QVKPage* handle);

    // The page object for a framework page handle: the registered one, or a
    // new one with the framework's native view, registered under the handle.
    std::expected<std::shared_ptr<ChromiumPage>, ChromiumError> wrap(QVKPage* handle,
        std::shared_ptr<ChromiumContext> context, ChromiumUUID hostWindowID);
    std::expected<std::shared_ptr<ChromiumPage>, ChromiumError> makePage(const std::optional<std::string>& url,
        ChromiumContext& context, ChromiumUUID hostWindowID);
    platform::Executor& mainExecutor() const { return m_mainExecutor; }

    // Registries of framework objects, keyed by the framework's handle. Each
    // holds its objects strongly; the stop empties them all.
    template <class Handle, class Object>
    using Registry = std::unordered_map<Handle*, std::shared_ptr<Object>>;
    Registry<QVKPage, ChromiumPage> pages;
    Registry<QVKContext, ChromiumContext> contexts;
    Registry<QVKDownload, ChromiumDownload> downloads;
    Registry<QVKRequest, ChromiumPendingRequest> mediaRequests;
    Registry<QVKRequest, ChromiumPendingRequest> javaScriptDialogs;
    Registry<QVKRequest, ChromiumPendingRequest> httpAuthRequests;
    Registry<QVKRequest, ChromiumPendingRequest> fileChoosers;
    Registry<QVKRequest, ChromiumPendingRequest> externalProtocolRequests;
    Registry<QVKRequest, ChromiumPendingRequest> clientCertificateRequests;
    // Keyed by the request id, not the handle.
    std::map<std::uint64_t, QVKRequest*> extensionInstallRequests;
    Registry<QVKDevToolsSession, ChromiumDevToolsSession> devToolsSessions;

private:
    ChromiumRuntime(const QVKAPI& api, platform::Executor& mainExecutor);

    using ProfileDeletionInvoke = void (*)(const char*, void*, QVKStatusReply);
    void profileDeletion(std::string_view key, bool preflight, ProfileDeletionInvoke invoke,
        ChromiumCompletion<void> completion);
    void cancelReadyWaiter(std::uint64_t id);

    struct ReadyWaiter {
        ReadyCompletion completion;
        ChromiumCancellation cancellation;
        ChromiumCancellation::HandlerID cancellationHandler = 0;
    };

    bool m_isUIReady = false;
    bool m_isReady = false;
    QVKAPI m_api {};
    platform::Executor& m_mainExecutor;
    std::vector<std::string> m_pendingURLs;
    bool m_pendingReopen = false;
    std::optional<bool> m_pendingQuit;
    std::map<std::uint64_t, ReadyWaiter> m_readyWaiters;
    std::uint64_t m_nextWaiterID = 1;
    bool m_isStopping = false;
};

} // namespace plenix::sdk
