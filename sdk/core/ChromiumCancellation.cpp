/*
 * Keeps the cancelled flag and the waiting handlers in one state shared by all copies of a
 * cancellation. cancel sets the flag and takes the handlers under one lock, and onCancel checks
 * the flag under the same lock, so a handler is either stored for cancel or run at once. With no
 * state, every call does nothing.
 */
#include "sdk/core/ChromiumCancellation.h"

namespace plenix::sdk {

void ChromiumCancellation::cancel() const
{
    if (!m_state)
        return;
    std::map<HandlerID, std::function<void()>> handlers;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        handlers.swap(m_state->handlers);
    }
    // Outside the lock: a handler may remove itself or others.
    for (auto& [id, handler] : handlers)
        handler();
}

bool ChromiumCancellation::isCancelled() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

ChromiumCancellation::HandlerID ChromiumCancellation::onCancel(std::function<void()> handler) const
{
    if (!m_state)
        return 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            HandlerID id = m_state->nextID++;
            m_state->handlers.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    return 0;
}

// A handler that cancel has already taken out still runs.
void ChromiumCancellation::removeHandler(HandlerID id) const
{
    if (!m_state || id == 0)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->handlers.erase(id);
}

} // namespace plenix::sdk
