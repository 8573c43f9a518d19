#pragma once

#include "sdk/loader/qvk_abi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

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
        : m_runtime(runtime)
        , m_page(std::move(page))
        , m_handle(handle)
    {
    }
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
    void withdraw()
    {
        if (!m_isPending)
            return;
        m_isPending = false;
        auto cancel = std::move(onCancel);
        onCancel = nullptr;
        if (cancel)
            cancel();
    }

protected:
    // An answer the framework accepted ends the request.
    void markAnswered() { m_isPending = false; }
    // The framework's result of an answer: exactly 1 ends the request, which
    // leaves `registry` with onCancel cleared and not called; anything else
    // keeps it pending, so the app may answer again.
    template <class Registry>
    bool settle(std::uint8_t result, Registry& registry)
    {
        if (result != 1)
            return false;
        markAnswered();
        onCancel = nullptr;
        if (const auto found = registry.find(m_handle); found != registry.end() && found->second.get() == this) {
            const auto keepAlive = found->second; // the registry may hold the last reference
            registry.erase(found);
        }
        return true;
    }

private:
    ChromiumRuntime& m_runtime;
    std::shared_ptr<ChromiumPage> m_page;
    QVKRequest* m_handle;
    bool m_isPending = true;
};

} // namespace plenix::sdk
