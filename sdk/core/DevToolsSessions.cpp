// Opening a page's DevTools, and the session's own calls.

#include "platform/MainThread.h"
#include "sdk/core/ChromiumDevToolsSession.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/MainThreadCheck.h"

namespace plenix::sdk {

// Opens DevTools in stages: refuse while the page or runtime can't take it, ask the API for a
// handle, then wrap that handle only once it has a view. Until the session object exists, this
// function must give the handle back itself on failure.
std::expected<std::shared_ptr<ChromiumDevToolsSession>, ChromiumError> ChromiumPage::openDevTools(
    ChromiumUUID hostWindowID)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Every one of these reads as "not started yet", a closed page included.
    if (!m_runtime->isReady() || m_isClosed || m_isClosing || m_state.hasPendingPrompt)
        return std::unexpected(ChromiumError::notReady());
    const QVKAPI& api = m_runtime->api();
    const auto unavailable =
        std::unexpected(ChromiumError::operationFailed("Chromium DevTools is unavailable for this page."));
    if (api.page_open_devtools == nullptr)
        return unavailable;
    QVK_REQUIRE_MAIN_THREAD();
    // Named so that the characters behind c_str() live through the call below.
    const std::string text = hostWindowID.uuidString();
    QVKDevToolsSession* handle = api.page_open_devtools(m_handle, text.c_str());
    if (handle == nullptr)
        return unavailable;

    void* view = nullptr;
    // Without the is-closed entry point the session counts as not open, so view stays null and the
    // cleanup below runs.
    const bool open = api.devtools_session_is_closed != nullptr && api.devtools_session_is_closed(handle) == 0;
    if (open && api.devtools_session_view != nullptr)
        view = api.devtools_session_view(handle);
    if (view == nullptr) {
        // Closed before the app could see it: the handle goes back at once.
        if (api.devtools_session_close != nullptr)
            api.devtools_session_close(handle);
        // Release comes after close because close still needs the handle.
        if (api.devtools_session_release != nullptr)
            api.devtools_session_release(handle);
        return std::unexpected(ChromiumError::operationFailed("Chromium DevTools closed before it was presented."));
    }
    // shared_from_this() requires the page to be owned by a shared_ptr already.
    auto session = std::make_shared<ChromiumDevToolsSession>(*m_runtime, shared_from_this(), handle, view);
    m_runtime->devToolsSessions[handle] = session;
    return session;
}

// Does nothing once the session is closed or when the API lacks this entry point.
void ChromiumDevToolsSession::focus()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime.api().devtools_session_focus; !m_isClosed && call)
        call(m_handle);
}

void ChromiumDevToolsSession::setVisible(bool visible)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (const auto call = m_runtime.api().devtools_session_set_visible; !m_isClosed && call)
        call(m_handle, visible ? 1 : 0);
}

// True only when the API answers 1. m_isClosed is read but not set here, so a true result doesn't
// by itself stop later calls.
bool ChromiumDevToolsSession::close()
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto call = m_runtime.api().devtools_session_close;
    return !m_isClosed && call && call(m_handle) == 1;
}

} // namespace plenix::sdk
