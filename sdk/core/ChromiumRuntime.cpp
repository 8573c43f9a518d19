/*
 * Keeps the life-cycle state of the runtime object: the bound function table, the one registered
 * instance, the readiness waiters, and the quit request and URLs that arrive early. create loads
 * the table and passes it to createWithTable; makeActive later puts the object in a process-wide
 * slot, and until then waitUntilReady turns callers away with notReady. Waiters stay in a map by
 * id until markReady, markStopping or cancelReadyWaiter takes them out and completes them.
 * markStopping is final, because markUIReady and markReady return early once it has run.
 */
#include "sdk/core/ChromiumRuntime.h"

#include "platform/MainThread.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumDevToolsSession.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumPendingRequest.h"
#include "sdk/core/Utf8.h"
#include "sdk/loader/QVKLoader.h"

#include <array>
#include <cstring>

namespace plenix::sdk {
namespace {

// Set once the framework accepted a client table, and never cleared in the app.
std::shared_ptr<ChromiumRuntime>& activeRuntime()
{
    static std::shared_ptr<ChromiumRuntime> active;
    return active;
}

} // namespace

ChromiumRuntime::ChromiumRuntime(const QVKAPI& api, platform::Executor& mainExecutor)
    : m_api(api)
    , m_mainExecutor(mainExecutor)
{
}

ChromiumRuntime::~ChromiumRuntime() = default;

std::expected<std::shared_ptr<ChromiumRuntime>, ChromiumError>
ChromiumRuntime::create(const void* launcherFrameworkHandle, platform::Executor& mainExecutor)
{
    PLENIX_ASSERT_MAIN_THREAD();
    std::array<char, 2048> message {};
    QVKAPI api {};
    if (QVKLoadAPIFromHandle(launcherFrameworkHandle, &api, message.data(), message.size()) != 0) {
        // strnlen bounds the read, so a message that fills all 2048 bytes without a terminator is
        // still read inside the buffer.
        const std::size_t length = strnlen(message.data(), message.size());
        return std::unexpected(ChromiumError::unavailable(decodeUTF8Lossy({message.data(), length})));
    }
    return createWithTable(api, mainExecutor);
}

std::shared_ptr<ChromiumRuntime> ChromiumRuntime::createWithTable(const QVKAPI& api, platform::Executor& mainExecutor)
{
    return std::shared_ptr<ChromiumRuntime>(new ChromiumRuntime(api, mainExecutor));
}

std::expected<ChromiumRuntimeInfo, ChromiumError> ChromiumRuntime::runtimeInfo() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    QVKRuntimeInfoV1 info {};
    info.struct_size = sizeof(QVKRuntimeInfoV1);
    info.abi_version = 0;
    info.chromium_version_utf8 = nullptr;
    info.chromium_revision_utf8 = nullptr;
    // The text pointers were set to null above, so a call that reports 1 but fills in no texts is
    // still turned into an error here.
    if (m_api.get_runtime_info == nullptr || m_api.get_runtime_info(&info) != 1 || info.abi_version != QVK_ABI_VERSION
        || info.chromium_version_utf8 == nullptr || info.chromium_revision_utf8 == nullptr)
        return std::unexpected(
            ChromiumError::unavailable("The native runtime did not provide a matching build identity."));
    // Copied at once: the texts stay the framework's.
    return ChromiumRuntimeInfo {QVK_ABI_VERSION, info.chromium_version_utf8, info.chromium_revision_utf8};
}

void ChromiumRuntime::waitUntilReady(ReadyCompletion completion, ChromiumCancellation cancellation)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Cancellation is tested before readiness, so a caller that is already cancelled gets
    // CancellationError even from a ready runtime. These early exits run the completion before
    // waitUntilReady returns.
    if (cancellation.isCancelled())
        return completion(std::unexpected(CancellationError {}));
    if (m_isReady)
        return completion({});
    if (!isActive() || m_isStopping)
        return completion(std::unexpected(ChromiumError::notReady()));

    // Ids rise from 1 and the map is ordered by them, so markReady and markStopping complete
    // waiters in the order in which they began to wait.
    const std::uint64_t id = m_nextWaiterID++;
    m_readyWaiters.emplace(id, ReadyWaiter {std::move(completion), cancellation, 0});
    // The handler may run on any thread, so it only starts a main-thread task,
    // which holds the runtime weakly. The waiter is stored first so that a
    // cancellation racing this call still finds it.
    std::weak_ptr<ChromiumRuntime> weakRuntime = weak_from_this();
    // Captured as a pointer of its own, so the handler can post its task without touching a
    // runtime that may be gone.
    platform::Executor* mainExecutor = &m_mainExecutor;
    const auto handler = cancellation.onCancel([weakRuntime, mainExecutor, id] {
        mainExecutor->post([weakRuntime, id] {
            if (auto runtime = weakRuntime.lock())
                runtime->cancelReadyWaiter(id);
        });
    });
    // Looked up again because the waiter would already be gone if the cancellation fired during
    // onCancel and its task ran in place.
    if (auto waiter = m_readyWaiters.find(id); waiter != m_readyWaiters.end())
        waiter->second.cancellationHandler = handler;
}

void ChromiumRuntime::cancelReadyWaiter(std::uint64_t id)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Whoever removes a waiter resumes it, so it is resumed exactly once.
    auto waiter = m_readyWaiters.find(id);
    // Nothing under this id means markReady or markStopping took the waiter first, so a late
    // cancellation does nothing.
    if (waiter == m_readyWaiters.end())
        return;
    // Moved out and erased before it is called, so a completion that calls back into the runtime
    // finds the map without this waiter.
    ReadyCompletion completion = std::move(waiter->second.completion);
    m_readyWaiters.erase(waiter);
    completion(std::unexpected(CancellationError {}));
}

void ChromiumRuntime::markUIReady()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isStopping)
        return;
    m_isUIReady = true;
}

void ChromiumRuntime::markReady()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isStopping)
        return;
    // Set before the completions run, so one that calls waitUntilReady again is completed at once
    // instead of joining the map.
    m_isReady = true;
    std::map<std::uint64_t, ReadyWaiter> waiters;
    waiters.swap(m_readyWaiters);
    for (auto& [id, waiter] : waiters) {
        waiter.cancellation.removeHandler(waiter.cancellationHandler);
        // A caller cancelled after readiness arrived still ends cancelled.
        if (waiter.cancellation.isCancelled())
            waiter.completion(std::unexpected(CancellationError {}));
        else
            waiter.completion({});
    }
}

void ChromiumRuntime::markStopping()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The flags change before the completions run, so one that waits again gets notReady and no
    // new waiter is left behind.
    m_isStopping = true;
    m_isUIReady = false;
    m_isReady = false;
    std::map<std::uint64_t, ReadyWaiter> waiters;
    waiters.swap(m_readyWaiters);
    for (auto& [id, waiter] : waiters) {
        waiter.cancellation.removeHandler(waiter.cancellationHandler);
        waiter.completion(std::unexpected(ChromiumError::closed()));
    }
}

bool ChromiumRuntime::makeActive()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (activeRuntime())
        return false;
    // The slot holds a strong reference. shared_from_this needs an object already owned by a
    // shared_ptr, which createWithTable provides.
    activeRuntime() = shared_from_this();
    return true;
}

bool ChromiumRuntime::isActive() const
{
    return activeRuntime().get() == this;
}

bool ChromiumRuntime::hasActiveRuntime()
{
    return activeRuntime() != nullptr;
}

void ChromiumRuntime::forgetActiveRuntimeForTesting()
{
    activeRuntime().reset();
}

void ChromiumRuntime::requestQuit()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_api.request_quit != nullptr)
        m_api.request_quit(0);
}

void ChromiumRuntime::cancelQuit()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_api.cancel_quit != nullptr)
        m_api.cancel_quit();
}

void ChromiumRuntime::rememberURLs(std::vector<std::string> urls)
{
    // Appended, so URLs from several calls keep their order of arrival.
    m_pendingURLs.insert(m_pendingURLs.end(), std::make_move_iterator(urls.begin()),
        std::make_move_iterator(urls.end()));
}

bool ChromiumRuntime::deliverPendingQuit()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_pendingQuit)
        return false;
    // The flag is copied and the remembered state cleared before the handler runs, so a second
    // call, or one from inside the handler, finds no quit to deliver twice.
    const bool flag = *m_pendingQuit;
    m_pendingReopen = false;
    m_pendingQuit.reset();
    m_pendingURLs.clear();
    // An app without a quit handler lets the runtime quit.
    if (onQuitRequested)
        onQuitRequested(flag);
    else if (m_api.request_quit != nullptr)
        m_api.request_quit(0);
    return true;
}

void ChromiumRuntime::retireUnhostedPage(QVKPage* handle)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_isReady)
        return;
    if (pages.contains(handle))
        return; // a page object owns it
    // The close comes before the release because the release gives up the handle that the close
    // needs.
    if (m_api.page_force_close != nullptr)
        m_api.page_force_close(handle);
    if (m_api.page_release != nullptr)
        m_api.page_release(handle);
}

} // namespace plenix::sdk
