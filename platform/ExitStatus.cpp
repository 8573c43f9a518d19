/*
 * Holds one process-wide exit status that only rises.
 */
#include "platform/ExitStatus.h"

#include <atomic>

namespace plenix::platform {

namespace {
std::atomic<int> requested {0};
}

void requestExitStatus(int status)
{
    int held = requested.load();
    // A failed exchange reloads held, so a higher status stored meanwhile wins.
    while (status > held && !requested.compare_exchange_weak(held, status)) { }
}

int requestedExitStatus()
{
    return requested.load();
}

} // namespace plenix::platform
