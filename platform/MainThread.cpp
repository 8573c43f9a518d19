/*
 * Remembers one thread as the main one and compares callers with it. The first call to mainThread
 * stores its caller, which recordedAtLoad forces early; recordMainThread can replace it later.
 */
#include "platform/MainThread.h"

#include "platform/Log.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace plenix::platform {

namespace {

std::atomic<std::thread::id>& mainThread()
{
    // Local to the function, so it is ready even for static initialisers that run before this
    // file's own.
    static std::atomic<std::thread::id> thread = std::this_thread::get_id();
    return thread;
}

// Taken during static initialisation, on the thread that loads the program.
[[maybe_unused]] const bool recordedAtLoad = (mainThread(), true);

} // namespace

void recordMainThread()
{
    mainThread().store(std::this_thread::get_id());
}

bool isMainThread()
{
    return mainThread().load() == std::this_thread::get_id();
}

void mainThreadViolation(const char* file, int line, const char* function)
{
    Log("local.plenix.browser", "Threads")
        .fault(std::string(function) + " must run on the main thread (" + file + ":" + std::to_string(line) + ")");
    std::abort();
}

} // namespace plenix::platform
