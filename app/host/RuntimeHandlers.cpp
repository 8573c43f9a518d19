/*
 * Turns the runtime's requests into the host's own interfaces and carries the host's answers back.
 * For media, file chooser and script dialog requests a setter installs a lambda in the runtime;
 * when a request arrives, the lambda wraps it, hooks the wrapper into the request's onCancel and
 * then calls the host's handler. Answers pass through the wrapper to the same runtime request,
 * while a withdrawal runs the other way, from the request to the callback the host left in the
 * wrapper. Capture failures are copied into a host struct, and the remaining setters move their
 * handler straight into the runtime.
 */
#include "app/host/RuntimeHandlers.h"

#include "sdk/core/ChromiumRuntime.h"
#include "app/capture/CapturePermission.h"
#include "sdk/services/ChromiumMediaPermissions.h"
#include "sdk/services/ChromiumPrompts.h"

#include <utility>

namespace plenix::host {

namespace {

// A script dialog of the runtime as the host's question.
class RuntimeDialog final : public ChromiumJavaScriptDialogRequest {
public:
    explicit RuntimeDialog(std::shared_ptr<sdk::ChromiumJavaScriptDialogRequest> request)
        : m_request(std::move(request))
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return m_request->page(); }
    // The number is carried over unchanged, so both Kind enums must list their values in the same
    // order: a runtime value of 2 comes out as prompt. A kind inserted in only one of them would
    // shift those after it.
    Kind kind() const override { return static_cast<Kind>(m_request->kind); }
    bool accept(const std::optional<std::string>& promptText) override { return m_request->accept(promptText); }
    bool cancel() override { return m_request->cancel(); }
    std::string requestingOrigin() const override { return m_request->requestingOrigin; }
    std::string message() const override { return m_request->message; }
    std::string defaultText() const override { return m_request->defaultText; }
    bool isPending() const override { return m_request->isPending(); }

private:
    std::shared_ptr<sdk::ChromiumJavaScriptDialogRequest> m_request;
};

// A file chooser request of the runtime as the host's.
class RuntimeFileChooser final : public ChromiumFileChooserRequest {
public:
    explicit RuntimeFileChooser(std::shared_ptr<sdk::ChromiumFileChooserRequest> request)
        : m_request(std::move(request))
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return m_request->page(); }
    bool cancel() override { return m_request->cancel(); }
    std::uint64_t id() const override { return m_request->id; }
    Mode mode() const override
    {
        // Two enums declared apart: each case is named, so a reordering of either stays right.
        using Engine = sdk::ChromiumFileChooserRequest::Mode;
        // Without a default branch, a compiler that checks enum switches can point out a mode
        // added to the runtime but not here.
        switch (m_request->mode) {
        case Engine::open:
            return Mode::open;
        case Engine::openMultiple:
            return Mode::openMultiple;
        case Engine::uploadFolder:
            return Mode::uploadFolder;
        case Engine::openDirectory:
            return Mode::openDirectory;
        case Engine::save:
            return Mode::save;
        }
        // Reached only by a value outside the named cases; it gives the same mode as the base
        // class does by default.
        return Mode::open;
    }
    std::string requestingOrigin() const override { return m_request->requestingOrigin; }
    std::string topLevelOrigin() const override { return m_request->topLevelOrigin; }
    std::vector<std::string> acceptedTypes() const override { return m_request->acceptedTypes; }
    bool isPending() const override { return m_request->isPending(); }
    bool select(const std::vector<std::string>& urls) override { return m_request->select(urls); }

private:
    std::shared_ptr<sdk::ChromiumFileChooserRequest> m_request;
};

// A camera or microphone request of the runtime, as the host routes it and the window's
// coordinator decides it.
class RuntimeMediaRequest final : public ChromiumMediaPermissionRequest,
                                  public capture::CaptureRequest,
                                  public std::enable_shared_from_this<RuntimeMediaRequest> {
public:
    explicit RuntimeMediaRequest(std::shared_ptr<sdk::ChromiumMediaPermissionRequest> request)
        : m_request(std::move(request))
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return m_request->page(); }
    bool deny() override { return m_request->deny(); }
    // Hands out this same object under shared ownership, so the callback set through setOnCancel
    // is the one withdrawn() runs. The object must already belong to a shared_ptr, as make_shared
    // in setOnMediaPermissionRequest ensures; otherwise shared_from_this() throws.
    std::shared_ptr<capture::CaptureRequest> captureRequest() override { return shared_from_this(); }

    std::uint64_t id() const override { return m_request->id; }
    // Kinds travel as raw bits: microphone (1) and camera (2) asked for together arrive as 3.
    std::uint32_t kinds() const override { return m_request->kinds.rawValue; }
    std::string requestingOrigin() const override { return m_request->requestingOrigin; }
    std::string embeddingOrigin() const override { return m_request->embeddingOrigin; }
    std::string frameToken() const override { return m_request->frameToken; }
    std::uint32_t recoverySiteChoice() const override { return m_request->recoverySiteChoice.rawValue; }
    std::uint32_t recoveryRetryKinds() const override { return m_request->recoveryRetryKinds.rawValue; }
    std::uint32_t visitGrantedKinds() const override { return m_request->visitGrantedKinds.rawValue; }
    bool userGesture() const override { return m_request->userGesture; }
    bool isPending() const override { return m_request->isPending(); }
    bool isSiteDeviceRequest() const override { return m_request->isSiteDeviceRequest(); }
    // Asks the captured document on each call instead of keeping an answer, because the result can
    // change while the request waits.
    bool documentIsCurrent() const override { return m_request->captureDocument.isCurrent(); }
    // One callback is held at a time: a later call replaces the earlier one, and an empty function
    // leaves nothing to run.
    void setOnCancel(std::function<void()> onCancel) override { m_onCancel = std::move(onCancel); }
    void prepareSystemAccess(std::uint32_t kind, std::function<void(bool)> done) override
    {
        // A request that is no longer pending gets false at once, so the caller must be ready for
        // done to run before this method returns.
        if (!m_request->isPending()) {
            if (done)
                done(false);
            return;
        }
        m_request->prepareSystemAccess({kind}, std::move(done));
    }
    bool allowThisVisit() override { return m_request->allowThisVisit(); }
    bool reuseVisit() override { return m_request->reuseVisit(); }
    bool siteAllowedSystemFailed() override { return m_request->siteAllowedSystemFailed(); }

    // The engine withdrew the request: whoever took it hears once.
    void withdrawn()
    {
        // The member is emptied before the call, so a callback that leads back here does not run
        // twice, and one that sets a new callback does not have it wiped afterwards.
        if (auto cancelled = std::exchange(m_onCancel, {}))
            cancelled();
    }

private:
    std::shared_ptr<sdk::ChromiumMediaPermissionRequest> m_request;
    std::function<void()> m_onCancel;
};

// The host's wrapper lives in the runtime request's withdrawal handler while the engine waits:
// an answer or a withdrawal drops it. A withdrawal reaches whoever holds the wrapper now.
template <class Wrapper, class Request, class Handler>
void handOver(const std::shared_ptr<Request>& request, const Handler& handler)
{
    // Wrapper needs a public onCancel member. RuntimeMediaRequest keeps its callback private
    // behind withdrawn(), so its setter does this wiring itself.
    auto wrapped = std::make_shared<Wrapper>(request);
    // The request's handler holds the wrapper and the wrapper holds the request, so the two keep
    // each other alive until onCancel is cleared or replaced. It is set before the host's handler
    // runs, so a withdrawal during that call already finds the wrapper.
    request->onCancel = [wrapped] {
        if (auto cancelled = std::exchange(wrapped->onCancel, {}))
            cancelled();
    };
    handler(wrapped);
}

} // namespace

void RuntimeObjectHandlers::setOnMediaPermissionRequest(MediaPermissionRequest handler)
{
    // The public member is only a copy for reading back. The lambda below holds its own, so
    // assigning the member directly does not change what the runtime calls.
    onMediaPermissionRequest = handler;
    // An empty handler must clear the runtime's property: a lambda around it would look installed
    // and throw std::bad_function_call at the first request.
    if (!handler) {
        m_runtime.onMediaPermissionRequest = nullptr;
        return;
    }
    m_runtime.onMediaPermissionRequest = [handler](
                                             const std::shared_ptr<sdk::ChromiumMediaPermissionRequest>& request) {
        auto wrapped = std::make_shared<RuntimeMediaRequest>(request);
        request->onCancel = [wrapped] { wrapped->withdrawn(); };
        handler(wrapped);
    };
}

namespace {

// The engine's captured document as the host checks it.
class RuntimeCaptureDocument final : public ChromiumCaptureDocument {
public:
    // Holds the document by value, so the host can keep the wrapper after the failure callback and
    // its reference are gone.
    explicit RuntimeCaptureDocument(sdk::ChromiumCaptureDocument document)
        : m_document(std::move(document))
    {
    }
    bool isCurrent() const override { return m_document.isCurrent(); }

private:
    sdk::ChromiumCaptureDocument m_document;
};

} // namespace

void RuntimeObjectHandlers::setOnCaptureDeviceFailure(CaptureDeviceFailure handler)
{
    onCaptureDeviceFailure = handler;
    if (!handler) {
        m_runtime.onCaptureDeviceFailure = nullptr;
        return;
    }
    m_runtime.onCaptureDeviceFailure = [handler](const std::shared_ptr<sdk::ChromiumPage>& page,
                                           const std::string& origin, sdk::ChromiumMediaPermissionKinds failed,
                                           sdk::ChromiumMediaPermissionKinds chosen, sdk::ChromiumCaptureFailure reason,
                                           const sdk::ChromiumCaptureDocument& document) {
        // The starting value also covers a reason outside the cases below, which is then reported
        // as noMatch.
        ChromiumCaptureFailure failure = ChromiumCaptureFailure::noMatch;
        switch (reason) {
        case sdk::ChromiumCaptureFailure::noMatch:
            failure = ChromiumCaptureFailure::noMatch;
            break;
        case sdk::ChromiumCaptureFailure::startFailed:
            failure = ChromiumCaptureFailure::startFailed;
            break;
        case sdk::ChromiumCaptureFailure::siteBlocked:
            failure = ChromiumCaptureFailure::siteBlocked;
            break;
        }
        // The fields are filled by position, and kinds and chosen share a type, so swapping them
        // would still compile. If only the camera failed out of camera and microphone, kinds is 2
        // and chosen is 3.
        handler({page, origin, failed.rawValue, chosen.rawValue, failure,
            std::make_shared<RuntimeCaptureDocument>(document)});
    };
}

void RuntimeObjectHandlers::setOnFileChooserRequest(FileChooserRequest handler)
{
    onFileChooserRequest = handler;
    if (!handler) {
        m_runtime.onFileChooserRequest = nullptr;
        return;
    }
    m_runtime.onFileChooserRequest = [handler](const std::shared_ptr<sdk::ChromiumFileChooserRequest>& request) {
        // Wrapper is named explicitly because it cannot be deduced; the request and handler types
        // are.
        handOver<RuntimeFileChooser>(request, handler);
    };
}

void RuntimeObjectHandlers::setOnJavaScriptDialog(JavaScriptDialog handler)
{
    onJavaScriptDialog = handler;
    if (!handler) {
        m_runtime.onJavaScriptDialog = nullptr;
        return;
    }
    m_runtime.onJavaScriptDialog = [handler](const std::shared_ptr<sdk::ChromiumJavaScriptDialogRequest>& request) {
        handOver<RuntimeDialog>(request, handler);
    };
}

void RuntimeObjectHandlers::setHostWindow(HostWindow handler)
{
    // No copy stays in this object, unlike the four handlers above, and the window pointer the
    // handler returns reaches the runtime untouched.
    m_runtime.hostWindow = std::move(handler);
}
void RuntimeObjectHandlers::setOnReady(Action handler)
{
    m_runtime.onReady = std::move(handler);
}
void RuntimeObjectHandlers::setOnReopen(Action handler)
{
    m_runtime.onReopen = std::move(handler);
}
void RuntimeObjectHandlers::setOnQuitRequested(QuitRequested handler)
{
    m_runtime.onQuitRequested = std::move(handler);
}
void RuntimeObjectHandlers::setPopupPolicy(PopupPolicy handler)
{
    // The handler's yes or no goes back to the runtime as it is; no default policy is put in place
    // of an empty handler.
    m_runtime.popupPolicy = std::move(handler);
}
void RuntimeObjectHandlers::setOnPopupOpenAccepted(PopupOpenAccepted handler)
{
    m_runtime.onPopupOpenAccepted = std::move(handler);
}
void RuntimeObjectHandlers::setOnPopupOpenFinished(PopupOpenFinished handler)
{
    m_runtime.onPopupOpenFinished = std::move(handler);
}
void RuntimeObjectHandlers::setOnPopupWithDisposition(PopupWithDisposition handler)
{
    m_runtime.onPopupWithDisposition = std::move(handler);
}
void RuntimeObjectHandlers::setOnDownload(Download handler)
{
    // The host receives the SDK's own download object here, with no wrapper between them.
    m_runtime.onDownload = std::move(handler);
}
void RuntimeObjectHandlers::setOnWillStop(Action handler)
{
    m_runtime.onWillStop = std::move(handler);
}

} // namespace plenix::host
