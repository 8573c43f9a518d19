// The smaller framework objects: popup dispositions, DevTools sessions,
// downloads and their recovery records.

#include "platform/MainThread.h"
#include "sdk/core/CallbackGuard.h"
#include "sdk/core/MainThreadCheck.h"
#include "sdk/core/ChromiumDevToolsSession.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPopupRequest.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/core/URLText.h"

namespace plenix::sdk {

// Accepts 0 through newSplitView, so -1 and newSplitView + 1 both give nullopt. An enumerator
// added after newSplitView is refused until this bound moves too.
std::optional<ChromiumPopupRequest::Disposition> ChromiumPopupRequest::makeDisposition(std::int32_t rawValue)
{
    if (rawValue < 0 || rawValue > static_cast<std::int32_t>(Disposition::newSplitView))
        return std::nullopt;
    return static_cast<Disposition>(rawValue);
}

ChromiumPopupRequest::Disposition ChromiumPopupRequest::convertDisposition(std::int32_t rawValue)
{
    return makeDisposition(rawValue).value_or(Disposition::unknown);
}

// Ends the session once: the flag is set before the handler runs, so a handler that leads back
// here does nothing more. The handle is released only after the handler, which leaves it valid
// while the handler runs.
void ChromiumDevToolsSession::didClose()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed)
        return;
    m_isClosed = true;
    auto closed = std::move(onClose);
    onClose = nullptr;
    if (closed)
        closed();
    if (const auto release = m_runtime.api().devtools_session_release)
        release(m_handle);
}

ChromiumDownloadRecovery::~ChromiumDownloadRecovery()
{
    if (m_descriptor.release != nullptr)
        m_descriptor.release(m_descriptor.data);
}

// The deleter sees to it that the descriptor's release function runs on the main thread: the last
// reference may go away on another thread, and the delete is then posted. The executor is captured
// by reference, so it must outlive every pointer made here.
std::shared_ptr<ChromiumDownloadRecovery> ChromiumDownloadRecovery::make(QVKDownloadRecovery descriptor,
    platform::Executor& mainExecutor)
{
    return std::shared_ptr<ChromiumDownloadRecovery>(new ChromiumDownloadRecovery(descriptor),
        [&mainExecutor](ChromiumDownloadRecovery* recovery) {
        if (mainExecutor.isCurrent())
            delete recovery;
        else
            mainExecutor.post([recovery] { delete recovery; });
    });
}

bool ChromiumDownloadRecovery::isCurrent() const
{
    return m_descriptor.current != nullptr && m_descriptor.current(m_descriptor.data) == 1;
}

bool ChromiumDownloadRecovery::canRestart() const
{
    return m_descriptor.restart != nullptr && isCurrent();
}

// Does not ask isCurrent first: a recovery that went stale since canRestart is left to the
// framework's reply, where only 1 counts as success.
bool ChromiumDownloadRecovery::restart(std::uint64_t ticket) const
{
    return m_descriptor.restart != nullptr && m_descriptor.restart(m_descriptor.data, ticket) == 1;
}

ChromiumDownload::ChromiumDownload(ChromiumRuntime& runtime, QVKDownload* handle,
    std::shared_ptr<ChromiumDownloadRecovery> recovery, std::uint64_t restartTicket, double inputEventTime,
    std::string suggestedFilename, std::weak_ptr<ChromiumPage> page)
    : m_runtime(runtime)
    , m_handle(handle)
    , m_recovery(std::move(recovery))
    , m_restartTicket(restartTicket)
    , m_inputEventTime(inputEventTime)
    , m_suggestedFilename(std::move(suggestedFilename))
    , m_page(std::move(page))
{
}

// Drops the callbacks with everything they capture. A caller that still has to report the end must
// take its callback out of the member first, as update does.
void ChromiumDownload::markTerminal()
{
    onDestinationAccepted = nullptr;
    m_isTerminal = true;
    onProgress = nullptr;
    onFinish = nullptr;
    onFailure = nullptr;
}

namespace {

std::optional<std::string> recordText(const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> recordURL(const char* text)
{
    const auto value = recordText(text);
    return value ? parseURL(*value) : std::nullopt;
}

} // namespace

void ChromiumDownload::update(const QVKDownloadStateV2& state)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_handle || m_isTerminal)
        return;
    m_originalURL = recordURL(state.original_url_utf8);
    m_currentURL = recordURL(state.current_url_utf8);
    m_mimeType = recordText(state.mime_type_utf8);
    // Numbers that cannot be sizes are normalised: a received count of -1 is stored as 0, and a
    // total of 0 or -1 becomes absent, while 1 stays 1.
    m_receivedBytes = state.received_bytes < 0 ? 0 : state.received_bytes;
    m_totalBytes = state.total_bytes >= 1 ? std::optional(state.total_bytes) : std::nullopt;
    m_interruptionReasonCode = state.interrupt_reason != 0 ? std::optional(state.interrupt_reason) : std::nullopt;
    // A handler may call release, which erases the registry's reference; this one keeps the object
    // valid until the switch is left.
    const auto keepAlive = shared_from_this();
    switch (state.status) {
    case QVKDownloadStatusInProgress:
        if (auto progress = onProgress)
            progress(state.received_bytes, state.total_bytes);
        return;
    case QVKDownloadStatusComplete: {
        // Moved out before markTerminal, which would clear it. The download already counts as
        // terminal when the handler runs.
        auto finish = std::move(onFinish);
        markTerminal();
        if (finish)
            finish();
        return;
    }
    case QVKDownloadStatusCancelled: {
        auto failure = std::move(onFailure);
        markTerminal();
        if (failure)
            failure(CancellationError {});
        return;
    }
    case QVKDownloadStatusInterrupted: {
        const std::string message =
            state.error_utf8 != nullptr ? state.error_utf8 : "Chromium could not complete the download.";
        // Copied, not moved: an interrupted download that can resume stays non-terminal and needs
        // its handler for a later report. Without the resume bit, or without the function to ask
        // for it, the interruption is final.
        auto failure = onFailure;
        const auto controlState = m_runtime.api().download_get_control_state;
        if (controlState == nullptr || (controlState(*m_handle) & QVKDownloadCanResume) == 0)
            markTerminal();
        if (failure)
            failure(ChromiumError::operationFailed(message));
        return;
    }
    default: {
        auto failure = std::move(onFailure);
        markTerminal();
        if (failure)
            failure(ChromiumError::operationFailed("Chromium returned an unknown download state."));
        return;
    }
    }
}

void ChromiumDownload::setDestination(const std::optional<std::string>& url)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isTerminal || m_destinationResolved || !m_handle)
        return;
    // Set before the function is looked up, so the first call settles the destination even when
    // the framework lacks the function; later calls are ignored.
    m_destinationResolved = true;
    const auto setDestination = m_runtime.api().download_set_destination;
    if (setDestination == nullptr)
        return;
    const std::string path = url ? fileURLPath(*url).value_or(std::string()) : std::string();
    // A path with a NUL in it would name another file than the one asked for.
    const bool usable = !path.empty() && path.find('\0') == std::string::npos;
    setDestination(*m_handle, usable ? path.c_str() : nullptr);
}

bool ChromiumDownload::controlBit(std::uint32_t bit) const
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto controlState = m_runtime.api().download_get_control_state;
    if (m_isTerminal || !m_handle || controlState == nullptr)
        return false;
    return (controlState(*m_handle) & bit) != 0;
}

std::expected<void, ChromiumError> ChromiumDownload::setPaused(bool paused)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isTerminal || !m_handle)
        return std::unexpected(ChromiumError::closed());
    const auto setPausedMember = m_runtime.api().download_set_paused;
    if (setPausedMember != nullptr && setPausedMember(*m_handle, paused ? 1 : 0) == 1)
        return {};
    return std::unexpected(ChromiumError::operationFailed("This download cannot be paused or resumed."));
}

namespace {

// The user data of one QVKDownloadCancel call; the framework side owns it
// until its reply, which comes exactly once.
struct DownloadCancelRequest {
    std::function<void()> completion;
};

void downloadCancelCallback(void* userData)
{
    QVK_REQUIRE_MAIN_THREAD();
    if (userData == nullptr)
        return;
    // Takes back the ownership that cancel gave up with request.release(), so the request is freed
    // on return.
    std::unique_ptr<DownloadCancelRequest> request(static_cast<DownloadCancelRequest*>(userData));
    auto completion = std::move(request->completion);
    if (completion)
        completion();
}

} // namespace

// The download turns terminal only with the framework's reply, so state records are still applied
// until then. With no handle or no framework function, the completion runs inside this call.
void ChromiumDownload::cancel(std::function<void()> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto downloadCancel = m_runtime.api().download_cancel;
    if (!m_handle || downloadCancel == nullptr) {
        if (completion)
            completion();
        return;
    }
    // The request outlives this call, so it holds the download weakly: if the download is gone
    // when the reply comes, the completion still runs.
    std::weak_ptr<ChromiumDownload> weakSelf = weak_from_this();
    auto request =
        std::make_unique<DownloadCancelRequest>(DownloadCancelRequest {[weakSelf, completion = std::move(completion)] {
            if (auto self = weakSelf.lock())
                self->markTerminal();
            if (completion)
                completion();
        }});
    downloadCancel(*m_handle, request.release(), guarded<&downloadCancelCallback>);
}

void ChromiumDownload::release()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_handle)
        return;
    const auto keepAlive = shared_from_this();
    QVKDownload* handle = *m_handle;
    markTerminal();
    // Cleared before the framework is called, so a nested release finds no handle and returns. The
    // local copy serves the registry lookup and the release call.
    m_handle.reset();
    // Erases the entry only if it holds this very object; another download registered under the
    // same handle stays.
    if (auto entry = m_runtime.downloads.find(handle);
        entry != m_runtime.downloads.end() && entry->second.get() == this)
        m_runtime.downloads.erase(entry);
    if (const auto downloadRelease = m_runtime.api().download_release)
        downloadRelease(handle);
    m_page.reset();
    onProgress = nullptr;
    onFinish = nullptr;
    onFailure = nullptr;
}

// Unlike release, this neither calls the framework nor touches the runtime's registry; the object
// is only made inert.
void ChromiumDownload::dropAtStop()
{
    markTerminal();
    m_handle.reset();
    m_page.reset();
}

} // namespace plenix::sdk
