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

} // namespace

void RuntimeObjectHandlers::setOnJavaScriptDialog(JavaScriptDialog handler)
{
    onJavaScriptDialog = handler;
    if (!handler) {
        m_runtime.onJavaScriptDialog = nullptr;
        return;
    }
    m_runtime.onJavaScriptDialog = [handler](const std::shared_ptr<sdk::ChromiumJavaScriptDialogRequest>& request) {
        auto question = std::make_shared<RuntimeDialog>(request);
        // The question lives while the engine waits for it: an answer or a withdrawal drops this
        // handler and with it the question. A withdrawal reaches whoever holds it now.
        request->onCancel = [question] {
            if (auto cancelled = std::exchange(question->onCancel, {}))
                cancelled();
        };
        handler(question);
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
