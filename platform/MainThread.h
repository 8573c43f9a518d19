#pragma once

namespace plenix::platform {

// Records the calling thread as the main thread. The thread that loads the program (and so runs
// static initialisation) is taken until start-up calls this on the GUI thread.
void recordMainThread();
bool isMainThread();

// Logs a fault naming the caller and aborts.
[[noreturn]] void mainThreadViolation(const char* file, int line, const char* function);

} // namespace plenix::platform

// Asserts in debug builds that a main-thread-confined object is used on the main thread;
// compiles to nothing in release builds.
#ifdef NDEBUG
#define PLENIX_ASSERT_MAIN_THREAD() ((void)0)
#else
#define PLENIX_ASSERT_MAIN_THREAD()                                                                                    \
    (::plenix::platform::isMainThread() ? (void)0                                                                      \
                                        : ::plenix::platform::mainThreadViolation(__FILE__, __LINE__, __func__))
#endif
