#pragma once

#include "sdk/loader/qvk_abi.h"

#include <functional>
#include <memory>

namespace plenix::sdk {

class ChromiumPage;
class ChromiumRuntime;

// The life cycle every request that awaits the app's answer shares: pending
// while registered, answered at most once, onCancel called once when the
// framework withdraws it or the runtime stops. Request handles are answered,
// never released. Confined to the main thread.
class ChromiumPendingRequest {
public:
    ChromiumPendingRequest(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page, QVKRequest* handle)
        : m_runtime(runtime), m_page(std::move(page)), m_handle(handle) {}
    virtual ~ChromiumPendingRequest() = default;
    ChromiumPendingRequest(const ChromiumPendingRequest&) = delete;
    ChromiumPendingRequest& operator=(const ChromiumPendingRequest&) = delete;

    bool isPending() const { return m_isPending; }
    const std::shared_ptr<ChromiumPage>& page() const { return m_page; }
    std::function<void()> onCancel;

    // --- Internal ---
    QVKRequest* handle() const { return m_handle; }
    ChromiumRuntime& runtime() const { return m_runtime; }
    // The framework withdrew the request, or the runtime stops: no answer
    // goes back. onCancel runs once, only while pending.
    void withdraw() {
        if (!m_isPending) return;
        m_isPending = false;
        auto cancel = std::move(onCancel);
        onCancel = nullptr;
        if (cancel) cancel();
    }

protected:
    // An answer the framework accepted ends the request.
    void markAnswered() { m_isPending = false; }

private:
    ChromiumRuntime& m_runtime;
    std::shared_ptr<ChromiumPage> m_page;
    QVKRequest* m_handle;
    bool m_isPending = true;
};

} // namespace plenix::sdk
