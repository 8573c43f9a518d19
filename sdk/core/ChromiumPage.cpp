#include "sdk/core/ChromiumPage.h"

#include "platform/MainThread.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumRuntime.h"

namespace plenix::sdk {

ChromiumPage::ChromiumPage(std::shared_ptr<ChromiumRuntime> runtime, QVKPage* handle,
                           std::shared_ptr<ChromiumContext> context, ChromiumUUID hostWindowID, void* nativeView)
    : m_nativeView(nativeView), m_context(std::move(context)), m_hostWindowID(hostWindowID),
      m_runtime(std::move(runtime)), m_handle(handle) {}

ChromiumPage::~ChromiumPage() = default;

std::shared_ptr<ChromiumPage> ChromiumPage::create(std::shared_ptr<ChromiumRuntime> runtime, QVKPage* handle,
                                                   std::shared_ptr<ChromiumContext> context,
                                                   ChromiumUUID hostWindowID, void* nativeView) {
    return std::shared_ptr<ChromiumPage>(
        new ChromiumPage(std::move(runtime), handle, std::move(context), hostWindowID, nativeView));
}

void ChromiumPage::markClosing() { m_observation.write(m_isClosing, true, "isClosing"); }

void ChromiumPage::close() {
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed || m_isClosing) return;
    markClosing();
    if (const auto pageClose = m_runtime->api().page_close) pageClose(m_handle);
}

void ChromiumPage::forceClose() {
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed) return;
    markClosing();
    if (const auto pageForceClose = m_runtime->api().page_force_close) pageForceClose(m_handle);
}

void ChromiumPage::waitUntilClosed(std::function<void(bool)> completion) {
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed) return completion(true);
    if (!m_isClosing) return completion(false);
    m_closeWaiters.push_back(std::move(completion));
}

// Waiters continue on the main queue, after the framework's callback has
// returned: a context's close must not release the context while the page
// is still inside its own closed handling.
static void resumeWaiters(platform::Executor& mainExecutor, std::vector<std::function<void(bool)>> waiters,
                          bool closed) {
    for (auto& waiter : waiters)
        mainExecutor.post([waiter = std::move(waiter), closed] { waiter(closed); });
}

void ChromiumPage::closeCancelled() {
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed || !m_isClosing) return;
    m_observation.write(m_isClosing, false, "isClosing");
    resumeWaiters(m_runtime->mainExecutor(), std::exchange(m_closeWaiters, {}), false);
    onCloseCancelled();
    onChange();
}

void ChromiumPage::didClose() {
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_isClosed) return;
    // Keeps the page alive through its own closed handling, which the
    // registry may no longer do.
    const auto keepAlive = shared_from_this();
    m_observation.write(m_isClosed, true, "isClosed");
    m_observation.write(m_isClosing, false, "isClosing");
    m_observation.write(m_isLoading, false, "isLoading");
    m_observation.write(m_estimatedProgress, 0.0, "estimatedProgress");
    m_observation.write(m_isDocumentReady, false, "isDocumentReady");
    m_observation.write(m_isUnresponsive, false, "isUnresponsive");

    const std::function<void()> closed = onClose.get();
    onClose = nullptr;
    onCloseCancelled = nullptr;
    onNavigationCommitted = nullptr;
    onPrimaryMainFrameCommitted = nullptr;
    onSameDocumentCommitted = nullptr;
    onFindResult = nullptr;
    onActivate = nullptr;
    onChange = nullptr;

    resumeWaiters(m_runtime->mainExecutor(), std::exchange(m_closeWaiters, {}), true);
    if (closed) closed();
    if (const auto release = m_runtime->api().page_release) release(m_handle);
    if (m_context) m_context->pageDidClose();
}

void ChromiumPage::setPopupRequestID(std::uint64_t id) { m_observation.write(m_popupRequestID, id, "popupRequestID"); }

} // namespace plenix::sdk
