#pragma once

#include "sdk/core/ChromiumError.h"
#include "sdk/loader/qvk_abi.h"

#include <cstdint>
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
    explicit ChromiumDownloadRecovery(QVKDownloadRecovery descriptor) : m_descriptor(descriptor) {}
    ~ChromiumDownloadRecovery();
    ChromiumDownloadRecovery(const ChromiumDownloadRecovery&) = delete;
    ChromiumDownloadRecovery& operator=(const ChromiumDownloadRecovery&) = delete;

    const QVKDownloadRecovery& descriptor() const { return m_descriptor; }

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

    std::function<void(std::optional<std::string> path)> onDestinationAccepted;
    std::function<void(std::int64_t received, std::int64_t total)> onProgress;
    std::function<void()> onFinish;
    std::function<void(ChromiumDownloadFailure)> onFailure;

    // Asks the framework to cancel; the download stays live until its reply.
    void cancel(std::function<void()> completion);
    // Ends the download for the app and gives the handle back to the framework.
    void release();

    // --- Internal ---
    QVKDownload* handle() const { return m_handle.value_or(nullptr); }
    bool isTerminal() const { return m_isTerminal; }
    void markTerminal();
    // The runtime stops: the download ends, its handle is forgotten unreleased.
    void dropAtStop();

private:
    ChromiumRuntime& m_runtime;
    std::optional<QVKDownload*> m_handle;
    std::shared_ptr<ChromiumDownloadRecovery> m_recovery;
    std::uint64_t m_restartTicket;
    double m_inputEventTime;
    std::string m_suggestedFilename;
    std::weak_ptr<ChromiumPage> m_page;
    bool m_isTerminal = false;
};

} // namespace plenix::sdk
