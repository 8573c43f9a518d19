/*
 * Swaps the waiting reply out of m_reply before it is called or returned, so no reply is used
 * twice.
 */
#include "app/window/UnloadQuestion.h"

#include <utility>

namespace plenix::window {

void UnloadQuestion::ask(Reply reply)
{
    if (auto replaced = std::exchange(m_reply, std::move(reply)))
        replaced(false);
}

UnloadQuestion::Reply UnloadQuestion::take()
{
    return std::exchange(m_reply, nullptr);
}

} // namespace plenix::window
