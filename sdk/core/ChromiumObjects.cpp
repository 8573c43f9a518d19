// The smaller framework objects: popup dispositions, DevTools sessions,
// downloads and their recovery records.

#include "platform/MainThread.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/ChromiumDevToolsSession.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPopupRequest.h"
#include "sdk/core/ChromiumRuntime.h"

namespace plenix::sdk {

std::optional<ChromiumPopupRequest::Disposition> ChromiumPopupRequest::makeDisposition(std::int32_t rawValue) {
    if (rawValue < 0 || rawValue > static_cast<std::int32_t>(Disposition::newSplitView)) return std::nullopt;
    return static_cast<Disposition>(rawValue);
}

ChromiumPopupRequest::Disposition ChromiumPopupRequest::convertDisposition(std::int32_t rawValue) {
    return makeDisposition(rawValue).value_or(Disposition::unknown);
}

void ChromiumDevToolsSession::didClose() {
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed) return;
    m_isClosed = true;
    auto closed = std::move(onClose);
    onClose = nullptr;
    if (closed) closed();
    if (const auto release = m_runtime.api().devtools_session_release) release(m_handle);
}

ChromiumDownloadRecovery::~ChromiumDownloadRecovery() {
    if (m_descriptor.release != nullptr) m_descriptor.release(m_descriptor.data);
}

ChromiumDownload::ChromiumDownload(ChromiumRuntime& runtime, QVKDownload* handle,
                                   std::shared_ptr<ChromiumDownloadRecovery> recovery, std::uint64_t restartTicket,
                                   double inputEventTime, std::string suggestedFilename,
                                   std::weak_ptr<ChromiumPage> page)
    : m_runtime(runtime), m_handle(handle), m_recovery(std::move(recovery)), m_restartTicket(restartTicket),
      m_inputEventTime(inputEventTime), m_suggestedFilename(std::move(suggestedFilename)), m_page(std::move(page)) {}

void ChromiumDownload::markTerminal() {
    onDestinationAccepted = nullptr;
    m_isTerminal = true;
    onProgress = nullptr;
    onFinish = nullptr;
    onFailure = nullptr;
}

namespace {

// The user data of one QVKDownloadCancel call; the framework side owns it
// until its reply, which comes exactly once.
struct DownloadCancelRequest {
    std::function<void()> completion;
};

void downloadCancelCallback(void* userData) {
    QVK_REQUIRE_MAIN_THREAD();
    if (userData == nullptr) return;
    std::unique_ptr<DownloadCancelRequest> request(static_cast<DownloadCancelRequest*>(userData));
    auto completion = std::move(request->completion);
    if (completion) completion();
}

} // namespace

void ChromiumDownload::cancel(std::function<void()> completion) {
    PLENIX_ASSERT_MAIN_THREAD();
    const auto downloadCancel = m_runtime.api().download_cancel;
    if (!m_handle || downloadCancel == nullptr) {
        if (completion) completion();
        return;
    }
    std::weak_ptr<ChromiumDownload> weakSelf = weak_from_this();
    auto request = std::make_unique<DownloadCancelRequest>(
        DownloadCancelRequest{[weakSelf, completion = std::move(completion)] {
            if (auto self = weakSelf.lock()) self->markTerminal();
            if (completion) completion();
        }});
    downloadCancel(*m_handle, request.release(), &downloadCancelCallback);
}

void ChromiumDownload::release() {
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_handle) return;
    const auto keepAlive = shared_from_this();
    QVKDownload* handle = *m_handle;
    markTerminal();
    m_handle.reset();
    if (auto entry = m_runtime.downloads.find(handle);
        entry != m_runtime.downloads.end() && entry->second.get() == this)
        m_runtime.downloads.erase(entry);
    if (const auto downloadRelease = m_runtime.api().download_release) downloadRelease(handle);
    m_page.reset();
    onProgress = nullptr;
    onFinish = nullptr;
    onFailure = nullptr;
}

void ChromiumDownload::dropAtStop() {
    markTerminal();
    m_handle.reset();
    m_page.reset();
}

} // namespace plenix::sdk
