#include "app/host/RuntimeHandlers.h"

#include "sdk/core/ChromiumRuntime.h"
#include "sdk/services/ChromiumPrompts.h"

#include <utility>

namespace plenix::host {

namespace {

// A script dialog of the runtime as the host's question.
class RuntimeDialog final : public ChromiumJavaScriptDialogRequest {
public:
    explicit RuntimeDialog(std::shared_ptr<sdk::ChromiumJavaScriptDialogRequest> request) : m_request(std::move(request)) {}
    std::shared_ptr<sdk::ChromiumPage> page() const override { return m_request->page(); }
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
    explicit RuntimeFileChooser(std::shared_ptr<sdk::ChromiumFileChooserRequest> request) : m_request(std::move(request)) {}
    std::shared_ptr<sdk::ChromiumPage> page() const override { return m_request->page(); }
    bool cancel() override { return m_request->cancel(); }
    std::uint64_t id() const override { return m_request->id; }
    Mode mode() const override
    {
        // Two enums declared apart: each case is named, so a reordering of either stays right.
        using Engine = sdk::ChromiumFileChooserRequest::Mode;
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

// The host's wrapper lives in the runtime request's withdrawal handler while the engine waits:
// an answer or a withdrawal drops it. A withdrawal reaches whoever holds the wrapper now.
template <class Wrapper, class Request, class Handler>
void handOver(const std::shared_ptr<Request>& request, const Handler& handler)
{
    auto wrapped = std::make_shared<Wrapper>(request);
    request->onCancel = [wrapped] {
        if (auto cancelled = std::exchange(wrapped->onCancel, {}))
            cancelled();
    };
    handler(wrapped);
}

} // namespace

void RuntimeObjectHandlers::setOnFileChooserRequest(FileChooserRequest handler)
{
    onFileChooserRequest = handler;
    if (!handler) {
        m_runtime.onFileChooserRequest = nullptr;
        return;
    }
    m_runtime.onFileChooserRequest = [handler](const std::shared_ptr<sdk::ChromiumFileChooserRequest>& request) {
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

void RuntimeObjectHandlers::setHostWindow(HostWindow handler) { m_runtime.hostWindow = std::move(handler); }
void RuntimeObjectHandlers::setOnReady(Action handler) { m_runtime.onReady = std::move(handler); }
void RuntimeObjectHandlers::setOnReopen(Action handler) { m_runtime.onReopen = std::move(handler); }
void RuntimeObjectHandlers::setOnQuitRequested(QuitRequested handler) { m_runtime.onQuitRequested = std::move(handler); }
void RuntimeObjectHandlers::setPopupPolicy(PopupPolicy handler) { m_runtime.popupPolicy = std::move(handler); }
void RuntimeObjectHandlers::setOnPopupOpenAccepted(PopupOpenAccepted handler) { m_runtime.onPopupOpenAccepted = std::move(handler); }
void RuntimeObjectHandlers::setOnPopupOpenFinished(PopupOpenFinished handler) { m_runtime.onPopupOpenFinished = std::move(handler); }
void RuntimeObjectHandlers::setOnPopupWithDisposition(PopupWithDisposition handler)
{
    m_runtime.onPopupWithDisposition = std::move(handler);
}
void RuntimeObjectHandlers::setOnDownload(Download handler) { m_runtime.onDownload = std::move(handler); }
void RuntimeObjectHandlers::setOnWillStop(Action handler) { m_runtime.onWillStop = std::move(handler); }

} // namespace plenix::host
