#pragma once

#include "sdk/core/ChromiumPopupRequest.h"
#include "sdk/core/ChromiumUUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::sdk {
class ChromiumDownload;
class ChromiumPage;
class ChromiumRuntime;
} // namespace plenix::sdk

namespace plenix::capture {
class CaptureRequest;
} // namespace plenix::capture

namespace plenix::host {

// The prompt requests of the runtime, as far as the application host reads and answers them.
// The runtime's request services hand these out; the host only routes or refuses them.

// Microphone, camera and display as the runtime's option set, with the engine's values.
enum class ChromiumMediaPermissionKinds : std::uint32_t {
    microphone = 1u << 0,
    camera = 1u << 1,
    display = 1u << 2,
};

enum class ChromiumCaptureFailure { noMatch, startFailed, siteBlocked };

class ChromiumCaptureDocument {
public:
    virtual ~ChromiumCaptureDocument() = default;
    virtual bool isCurrent() const = 0;
};

class ChromiumMediaPermissionRequest {
public:
    virtual ~ChromiumMediaPermissionRequest() = default;
    virtual std::shared_ptr<sdk::ChromiumPage> page() const = 0;
    virtual bool deny() = 0;
    // The request as the window's capture coordinator takes it; none for a request it cannot decide.
    virtual std::shared_ptr<capture::CaptureRequest> captureRequest() { return nullptr; }
};

class ChromiumFileChooserRequest {
public:
    enum class Mode { open, openMultiple, uploadFolder, openDirectory, save };
    virtual ~ChromiumFileChooserRequest() = default;
    virtual std::shared_ptr<sdk::ChromiumPage> page() const = 0;
    virtual bool cancel() = 0;
    virtual std::uint64_t id() const { return 0; }
    virtual Mode mode() const { return Mode::open; }
    virtual std::string requestingOrigin() const { return {}; }
    virtual std::string topLevelOrigin() const { return {}; }
    // The accept list of the page's file input.
    virtual std::vector<std::string> acceptedTypes() const { return {}; }
    virtual bool isPending() const { return true; }
    // Answers with file URLs ("file:///..."); false when the runtime refuses them.
    virtual bool select(const std::vector<std::string>&) { return false; }
    // Run once by the runtime when the engine withdraws the request.
    std::function<void()> onCancel;
};

class ChromiumJavaScriptDialogRequest {
public:
    enum class Kind { alert, confirm, prompt, beforeUnload, formRepost, notificationPermission };
    virtual ~ChromiumJavaScriptDialogRequest() = default;
    virtual std::shared_ptr<sdk::ChromiumPage> page() const = 0;
    virtual Kind kind() const = 0;
    virtual bool accept(const std::optional<std::string>& promptText) = 0;
    virtual bool cancel() = 0;
    virtual std::string requestingOrigin() const { return {}; }
    virtual std::string message() const { return {}; }
    virtual std::string defaultText() const { return {}; }
    // Still waiting for its answer.
    virtual bool isPending() const { return true; }
    // Run once by the runtime when the engine withdraws the question.
    std::function<void()> onCancel;
};

struct ChromiumCaptureDeviceFailure {
    std::shared_ptr<sdk::ChromiumPage> page;
    std::string origin;
    std::uint32_t kinds = 0;
    std::uint32_t chosen = 0;
    ChromiumCaptureFailure failure = ChromiumCaptureFailure::noMatch;
    std::shared_ptr<ChromiumCaptureDocument> document;
};

using PagePointer = std::shared_ptr<sdk::ChromiumPage>;
using Disposition = sdk::ChromiumPopupRequest::Disposition;

// The fourteen handler properties of the runtime object that the application host sets, one
// setter each, so that whoever stands behind them sees the order in which they are installed.
class HostRuntimeHandlers {
public:
    using HostWindow = std::function<void*(sdk::ChromiumUUID, const PagePointer&)>;
    using Action = std::function<void()>;
    using QuitRequested = std::function<void(bool)>;
    using PopupPolicy = std::function<bool(const sdk::ChromiumPopupRequest&)>;
    using PopupOpenAccepted = std::function<void(const PagePointer&, Disposition, std::uint64_t)>;
    using PopupOpenFinished = std::function<void(std::uint64_t)>;
    using PopupWithDisposition = std::function<void(const PagePointer&, const PagePointer&, Disposition)>;
    using MediaPermissionRequest = std::function<void(const std::shared_ptr<ChromiumMediaPermissionRequest>&)>;
    using CaptureDeviceFailure = std::function<void(const ChromiumCaptureDeviceFailure&)>;
    using Download = std::function<void(const PagePointer&, const std::shared_ptr<sdk::ChromiumDownload>&)>;
    using FileChooserRequest = std::function<void(const std::shared_ptr<ChromiumFileChooserRequest>&)>;
    using JavaScriptDialog = std::function<void(const std::shared_ptr<ChromiumJavaScriptDialogRequest>&)>;

    virtual ~HostRuntimeHandlers() = default;

    virtual void setHostWindow(HostWindow) = 0;
    virtual void setOnReady(Action) = 0;
    virtual void setOnReopen(Action) = 0;
    virtual void setOnQuitRequested(QuitRequested) = 0;
    virtual void setPopupPolicy(PopupPolicy) = 0;
    virtual void setOnPopupOpenAccepted(PopupOpenAccepted) = 0;
    virtual void setOnPopupOpenFinished(PopupOpenFinished) = 0;
    virtual void setOnPopupWithDisposition(PopupWithDisposition) = 0;
    virtual void setOnMediaPermissionRequest(MediaPermissionRequest) = 0;
    virtual void setOnCaptureDeviceFailure(CaptureDeviceFailure) = 0;
    virtual void setOnDownload(Download) = 0;
    virtual void setOnFileChooserRequest(FileChooserRequest) = 0;
    virtual void setOnJavaScriptDialog(JavaScriptDialog) = 0;
    virtual void setOnWillStop(Action) = 0;
};

// The handlers as properties of the SDK's runtime object. The SDK core carries ten of them;
// the camera, microphone, file chooser and script dialog handlers are kept here and handed the
// runtime's requests wrapped as the host's.
class RuntimeObjectHandlers final : public HostRuntimeHandlers {
public:
    explicit RuntimeObjectHandlers(sdk::ChromiumRuntime& runtime)
        : m_runtime(runtime)
    {
    }

    void setHostWindow(HostWindow) override;
    void setOnReady(Action) override;
    void setOnReopen(Action) override;
    void setOnQuitRequested(QuitRequested) override;
    void setPopupPolicy(PopupPolicy) override;
    void setOnPopupOpenAccepted(PopupOpenAccepted) override;
    void setOnPopupOpenFinished(PopupOpenFinished) override;
    void setOnPopupWithDisposition(PopupWithDisposition) override;
    void setOnMediaPermissionRequest(MediaPermissionRequest handler) override;
    void setOnCaptureDeviceFailure(CaptureDeviceFailure handler) override;
    void setOnDownload(Download) override;
    void setOnFileChooserRequest(FileChooserRequest handler) override;
    // Also given the runtime's script dialogs, each as the question of its page.
    void setOnJavaScriptDialog(JavaScriptDialog handler) override;
    void setOnWillStop(Action) override;

    MediaPermissionRequest onMediaPermissionRequest;
    CaptureDeviceFailure onCaptureDeviceFailure;
    FileChooserRequest onFileChooserRequest;
    JavaScriptDialog onJavaScriptDialog;

private:
    sdk::ChromiumRuntime& m_runtime;
};

} // namespace plenix::host
