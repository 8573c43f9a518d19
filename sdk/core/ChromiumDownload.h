#pragma once

#include "platform/Executor.h"
#include "sdk/core/ChromiumError.h"
#include "sdk/loader/qvk_abi.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace plenix::sdk {

class ChromiumPage;
class ChromiumRuntime;

// The framework's way back to an interrupted download. Its release function
// runs once, when the last holder lets go, on the main thread.
class ChromiumDownloadRecovery {
public:
    explicit ChromiumDownloadRecovery(QVKDownloadRecovery descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~ChromiumDownloadRecovery();
    // Shared so that the last reference dropped on another thread still
    // destroys the object, and releases the record, on `mainExecutor`.
    static std::shared_ptr<ChromiumDownloadRecovery> make(QVKDownloadRecovery descriptor,
        platform::Executor& mainExecutor);
    ChromiumDownloadRecovery(const ChromiumDownloadRecovery&) = delete;
    ChromiumDownloadRecovery& operator=(const ChromiumDownloadRecovery&) = delete;

    const QVKDownloadRecovery& descriptor() const { return m_descriptor; }
    // The record still refers to the download's current attempt.
    bool isCurrent() const;
    bool canRestart() const;
    // Asks the framework to restart; true only when it says it did.
    bool restart(std::uint64_t ticket) const;

private:
    QVKDownloadRecovery m_descriptor;
};

using ChromiumDownloadFailure = std::variant<ChromiumError, CancellationError>;

// One download a page started. Registered by its handle from its creation
// until the app releases it; the runtime's stop drops it without releasing.
// Confined to the main thread.
class ChromiumDownload : public std::enable_shared_from_this<ChromiumDownload> {
public:
    ChromiumDownload(ChromiumRuntime& runtime, QVKDownload* handle, std::shared_ptr<ChromiumDownloadRecovery> recovery,
        std::uint64_t restartTicket, double inputEventTime, std::string suggestedFilename,
        std::weak_ptr<ChromiumPage> page);
    ChromiumDownload(const ChromiumDownload&) = delete;
    ChromiumDownload& operator=(const ChromiumDownload&) = delete;

    const std::shared_ptr<ChromiumDownloadRecovery>& recovery() const { return m_recovery; }
    std::uint64_t restartTicket() const { return m_restartTicket; }
    double inputEventTime() const { return m_inputEventTime; }
    const std::string& suggestedFilename() const { return m_suggestedFilename; }
    std::shared_ptr<ChromiumPage> page() const { return m_page.lock(); }
    const std::optional<std::string>& originalURL() const { return m_originalURL; }
    const std::optional<std::string>& currentURL() const { return m_currentURL; }
    const std::optional<std::string>& mimeType() const { return m_mimeType; }
    std::int64_t receivedBytes() const { return m_receivedBytes; }
    std::optional<std::int64_t> totalBytes() const { return m_totalBytes; }
    std::optional<std::int32_t> interruptionReasonCode() const { return m_interruptionReasonCode; }

    std::function<void(std::optional<std::string> path)> onDestinationAccepted;
    std::function<void(std::int64_t received, std::int64_t total)> onProgress;
    std::function<void()> onFinish;
    std::function<void(ChromiumDownloadFailure)> onFailure;

    // The one destination decision of the download: a file URL's path, or
    // no destination for anything else.
    void setDestination(const std::optional<std::string>& url);
    // Read from the framework each time; false once the download has ended.
    bool canPause() const { return controlBit(QVKDownloadCanPause); }
    bool canResume() const { return controlBit(QVKDownloadCanResume); }
    bool isPaused() const { return controlBit(QVKDownloadIsPaused); }
    std::expected<void, ChromiumError> pause() { return setPaused(true); }
    std::expected<void, ChromiumError> resume() { return setPaused(false); }

    // Asks the framework to cancel; the download stays live until its reply.
    void cancel(std::function<void()> completion);
    // Ends the download for the app and gives the handle back to the framework.
    void release();

    // --- Internal ---
    QVKDownload* handle() const { return m_handle.value_or(nullptr); }
    bool isTerminal() const { return m_isTerminal; }
    void markTerminal();
    // Applies a state record already checked for its size.
    void update(const QVKDownloadStateV2& state);
    // The runtime stops: the download ends, its handle is forgotten unreleased.
    void dropAtStop();

private:
    bool controlBit(std::uint32_t bit) const;
    std::expected<void, ChromiumError> setPaused(bool paused);

    ChromiumRuntime& m_runtime;
    std::optional<QVKDownload*> m_handle;
    std::shared_ptr<ChromiumDownloadRecovery> m_recovery;
    std::uint64_t m_restartTicket;
    double m_inputEventTime;
    std::string m_suggestedFilename;
    std::weak_ptr<ChromiumPage> m_page;
    std::optional<std::string> m_originalURL;
    std::optional<std::string> m_currentURL;
    std::optional<std::string> m_mimeType;
    std::int64_t m_receivedBytes = 0;
    std::optional<std::int64_t> m_totalBytes;
    std::optional<std::int32_t> m_interruptionReasonCode;
    bool m_destinationResolved = false;
    bool m_isTerminal = false;
};

} // namespace plenix::sdk
