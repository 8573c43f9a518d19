#pragma once

// The SDK's own small main-thread helpers, private to the SDK: the check that
// confines its objects, and the hop by which replies that arrive on any thread
// continue their caller on the main thread.

#include <functional>

namespace plenix::sdk {

// The process's initial thread is the application's event thread.
bool onMainThread();
[[noreturn]] void mainThreadViolation(const char* function);

using MainThreadPoster = std::function<void(std::function<void()>)>;

// Start-up hands in the main queue; tests hand in a queue they pump. Tasks
// posted before a poster is set are kept and handed over when it is.
void setMainThreadPoster(MainThreadPoster poster);

// Runs `task` on the main thread later; callable from any thread. With no
// poster set, a task posted on the main thread runs at once.
void postToMainThread(std::function<void()> task);

} // namespace plenix::sdk

#ifdef NDEBUG
#define PLENIX_SDK_ASSERT_MAIN_THREAD() ((void)0)
#else
#define PLENIX_SDK_ASSERT_MAIN_THREAD() \
    (::plenix::sdk::onMainThread() ? (void)0 : ::plenix::sdk::mainThreadViolation(__func__))
#endif
