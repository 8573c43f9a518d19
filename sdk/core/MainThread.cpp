/*
 * Decides whether a task runs now, goes to the poster or waits. One mutex guards both the poster
 * and the waiting tasks.
 */
#include "sdk/core/MainThread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plenix::sdk {
namespace {

struct Hop {
    std::mutex mutex;
    MainThreadPoster poster;
    std::vector<std::function<void()>> held;
};

Hop& hop() {
    static Hop instance;
    return instance;
}

} // namespace

// On Linux the initial thread's id equals the process id.
bool onMainThread() { return gettid() == getpid(); }

void mainThreadViolation(const char* function) {
    std::fprintf(stderr, "Chromium SDK: %s called off the main thread\n", function);
    std::abort();
}

void setMainThreadPoster(MainThreadPoster poster) {
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(hop().mutex);
        hop().poster = poster;
        held.swap(hop().held);
    }
    // The lock is gone by now, so a poster that calls back into postToMainThread can't deadlock.
    if (!poster) return;
    for (auto& task : held) poster(std::move(task));
}

void postToMainThread(std::function<void()> task) {
    MainThreadPoster poster;
    {
        std::lock_guard lock(hop().mutex);
        poster = hop().poster;
        // Checked and queued under one lock, so a poster being set can't slip in between and
        // strand the task.
        if (!poster && !onMainThread()) {
            hop().held.push_back(std::move(task));
            return;
        }
    }
    if (poster)
        poster(std::move(task));
    else
        task();
}

} // namespace plenix::sdk
