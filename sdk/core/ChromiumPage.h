#pragma once

#include "sdk/core/ChromiumUUID.h"
#include "sdk/core/Observation.h"
#include "sdk/loader/qvk_abi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plenix::sdk {

class ChromiumContext;
class ChromiumRuntime;

// One page of the framework, shown in a native view of its own. Only the
// runtime creates pages (wrap); it keeps each in its page registry until the
// framework reports it closed or the runtime stops, and only that closed
// handling releases the handle. Confined to the main thread.
class ChromiumPage : public std::enable_shared_from_this<ChromiumPage> {
public:
    // A find-in-page result.
    struct FindResult {
        std::int32_t requestID = 0;
        std::int64_t matchCount = 0;
        std::int64_t activeMatchOrdinal = 0;
        bool isFinal = false;
        bool operator==(const FindResult&) const = default;
    };

    ChromiumPage(const ChromiumPage&) = delete;
    ChromiumPage& operator=(const ChromiumPage&) = delete;
    // Never calls the framework.
    ~ChromiumPage();

    void* nativeView() const { return m_nativeView; }
    const std::shared_ptr<ChromiumContext>& context() const { return m_context; }

    // Observable reads.
    ChromiumUUID hostWindowID() const { return m_hostWindowID; }
    bool isClosed() const { return m_isClosed; }
    bool isClosing() const { return m_isClosing; }
    bool isLoading() const { return m_isLoading; }
    double estimatedProgress() const { return m_estimatedProgress; }
    std::uint64_t popupRequestID() const { return m_popupRequestID; }
    bool isDocumentReady() const { return m_isDocumentReady; }
    bool isUnresponsive() const { return m_isUnresponsive; }

    ObservationRegistrar& observation() { return m_observation; }

    // Asks the framework to close the page; the outcome arrives later as a
    // cancellation or the closed report. Nothing when closing or closed.
    void close();
    // Forces the close, again each time, unless the page has closed.
    void forceClose();
    // true once the page has closed, false when its close is cancelled; at
    // once when it is closed (true) or nobody asked it to close (false). The
    // completion runs on the main queue, after the framework's callback.
    void waitUntilClosed(std::function<void(bool)> completion);

    // App callbacks, called synchronously on the main thread.
    CallbackProperty<void()> onChange{m_observation, "onChange"};
    CallbackProperty<void()> onActivate{m_observation, "onActivate"};
    CallbackProperty<void()> onClose{m_observation, "onClose"};
    CallbackProperty<void()> onCloseCancelled{m_observation, "onCloseCancelled"};
    CallbackProperty<void(const std::string& url, const std::string& text)> onNavigationCommitted{
        m_observation, "onNavigationCommitted"};
    CallbackProperty<void(const std::string& url)> onPrimaryMainFrameCommitted{m_observation,
                                                                               "onPrimaryMainFrameCommitted"};
    CallbackProperty<void(const std::string& url, std::int32_t value)> onSameDocumentCommitted{
        m_observation, "onSameDocumentCommitted"};
    CallbackProperty<void(const FindResult&)> onFindResult{m_observation, "onFindResult"};

    // --- Internal: the runtime and the client-table dispatch. ---

    QVKPage* handle() const { return m_handle; }
    ChromiumRuntime& runtime() const { return *m_runtime; }

    static std::shared_ptr<ChromiumPage> create(std::shared_ptr<ChromiumRuntime> runtime, QVKPage* handle,
                                                std::shared_ptr<ChromiumContext> context, ChromiumUUID hostWindowID,
                                                void* nativeView);

    // For page_close_cancelled: waiters get false, then onCloseCancelled,
    // then onChange.
    void closeCancelled();
    // For page_closed and the runtime's stop: the page ends, its waiters get
    // true, onClose runs, the handle is released and the context told.
    void didClose();
    // The page was made for a popup request.
    void setPopupRequestID(std::uint64_t id);
    // The close state as the context's close body sets it, without a call.
    void markClosing();
    // Whether the page takes app callbacks: not after it has closed.
    bool takesCallbacks() const { return !m_isClosed; }

private:
    ChromiumPage(std::shared_ptr<ChromiumRuntime> runtime, QVKPage* handle, std::shared_ptr<ChromiumContext> context,
                 ChromiumUUID hostWindowID, void* nativeView);

    ObservationRegistrar m_observation;
    void* m_nativeView;
    std::shared_ptr<ChromiumContext> m_context;
    ChromiumUUID m_hostWindowID;
    bool m_isLoading = false;
    double m_estimatedProgress = 0;
    std::uint64_t m_popupRequestID = 0;
    bool m_isDocumentReady = false;
    bool m_isUnresponsive = false;
    bool m_isClosed = false;
    bool m_isClosing = false;
    std::shared_ptr<ChromiumRuntime> m_runtime;
    QVKPage* m_handle;
    std::vector<std::function<void(bool)>> m_closeWaiters;
};

} // namespace plenix::sdk
