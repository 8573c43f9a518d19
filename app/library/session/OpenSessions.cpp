/*
 * Keeps a process-wide list of weak references, so being listed does not keep a session alive, and
 * hands callers strong references to the sessions still living.
 */
#include "app/library/session/OpenSessions.h"

#include "platform/MainThread.h"

#include <algorithm>

namespace plenix::library {

namespace {
std::vector<std::weak_ptr<PlenixLibrarySession>>& registry()
{
    static std::vector<std::weak_ptr<PlenixLibrarySession>> sessions;
    return sessions;
}
} // namespace

void registerOpenSession(const std::shared_ptr<PlenixLibrarySession>& session)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& sessions = registry();
    // Expired entries are swept here on registration; openSessions leaves them in place and skips
    // them.
    std::erase_if(sessions, [](const auto& held) { return held.expired(); });
    sessions.push_back(session);
}

std::vector<std::shared_ptr<PlenixLibrarySession>> openSessions()
{
    PLENIX_ASSERT_MAIN_THREAD();
    std::vector<std::shared_ptr<PlenixLibrarySession>> live;
    for (const auto& held : registry())
        if (auto session = held.lock())
            live.push_back(std::move(session));
    return live;
}

} // namespace plenix::library
