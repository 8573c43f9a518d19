// A test that hangs on purpose, with a helper process that hangs too, as an engine's would. Only
// the watchdog's own test runs it: its report must name both stacks.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <unistd.h>

extern "C" {

__attribute__((noinline)) void plenixHelperProcessWaitsForever()
{
    for (;;)
        ::pause();
}

__attribute__((noinline)) void plenixTestBodyWaitsForever()
{
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
}
}

TEST(WatchdogTarget, HangsOnPurpose)
{
    if (::fork() == 0)
        plenixHelperProcessWaitsForever();
    plenixTestBodyWaitsForever();
}
