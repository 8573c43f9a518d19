#pragma once

#include "platform/Executor.h"
#include "sdk/core/ChromiumCancellation.h"
#include "sdk/core/ChromiumError.h"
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

class ChromiumPage;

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

    // --- Internal: the client-table dispatch and the other SDK objects. ---

    const QVKAPI& api() const { return m_api; }

    // A runtime over a given table, so tests reach the branches for members a
    // loaded table always has.
    static std::shared_ptr<ChromiumRuntime> createWithTable(const QVKAPI& api, platform::Executor& mainExecutor);

    // Makes this the process's one registered runtime once the framework
    // accepted its client table; false when a runtime is registered already.
    bool makeActive();
    bool isActive() const;
    // The registered runtime lives until the process ends; test processes
    // that register several in turn forget the last one here.
    static void forgetActiveRuntimeForTesting();

    // Readiness as the framework reports it. Once stopping, the ready reports
    // are ignored, so the runtime never becomes ready again.
    void markUIReady();
    void markReady();   // also completes every readiness waiter
    void markStopping(); // terminal; fails every readiness waiter with closed
    std::size_t readyWaiterCount() const { return m_readyWaiters.size(); }

    // What arrives before the app can take it.
    void rememberQuitRequest(bool flag) { m_pendingQuit = flag; }
    void rememberReopen() { m_pendingReopen = true; }
    void rememberURLs(std::vector<std::string> urls);
    bool hasPendingReopen() const { return m_pendingReopen; }
    const std::vector<std::string>& pendingURLs() const { return m_pendingURLs; }
    // Hands a remembered quit on, dropping a remembered reopen and URLs;
    // false when none was remembered.
    bool deliverPendingQuit();

    // Disposes of a framework page for which no page object will exist.
    void retireUnhostedPage(QVKPage* handle);

    std::unordered_map<QVKPage*, std::shared_ptr<ChromiumPage>> pages;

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
    QVKAPI m_api{};
    platform::Executor& m_mainExecutor;
    std::vector<std::string> m_pendingURLs;
    bool m_pendingReopen = false;
    std::optional<bool> m_pendingQuit;
    std::map<std::uint64_t, ReadyWaiter> m_readyWaiters;
    std::uint64_t m_nextWaiterID = 1;
    bool m_isStopping = false;
};

} // namespace plenix::sdk
