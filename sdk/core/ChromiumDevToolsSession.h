#pragma once

#include "sdk/loader/qvk_abi.h"

#include <functional>
#include <memory>

namespace plenix::sdk {

class ChromiumPage;
class ChromiumRuntime;

// A page's DevTools, shown in a native view of the framework. Registered by
// its handle until the framework reports it closed or the runtime stops; the
// handle is released once, after that report. Confined to the main thread.
class ChromiumDevToolsSession {
public:
    ChromiumDevToolsSession(ChromiumRuntime& runtime, std::shared_ptr<ChromiumPage> page, QVKDevToolsSession* handle,
        void* nativeView)
        : m_runtime(runtime)
        , m_page(std::move(page))
        , m_handle(handle)
        , m_nativeView(nativeView)
    {
    }
    ChromiumDevToolsSession(const ChromiumDevToolsSession&) = delete;
    ChromiumDevToolsSession& operator=(const ChromiumDevToolsSession&) = delete;

    const std::shared_ptr<ChromiumPage>& page() const { return m_page; }
    void* nativeView() const { return m_nativeView; }
    bool isClosed() const { return m_isClosed; }
    std::function<void()> onClose;

    // Nothing on a closed session.
    void focus();
    void setVisible(bool visible);
    // Only asks the framework; the session stays open until its report.
    // true when the framework took the request.
    bool close();

    // --- Internal ---
    QVKDevToolsSession* handle() const { return m_handle; }
    // For devtools_session_closed and the runtime's stop: marks the session
    // closed, calls onClose once and releases the handle.
    void didClose();

private:
    ChromiumRuntime& m_runtime;
    std::shared_ptr<ChromiumPage> m_page;
    QVKDevToolsSession* m_handle;
    void* m_nativeView;
    bool m_isClosed = false;
};

} // namespace plenix::sdk
