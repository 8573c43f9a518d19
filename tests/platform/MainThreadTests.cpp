/*
 * Checks the test for the main thread and the assertion built on it. The loading thread counts as
 * main until another thread records itself. Each worker is joined before its result is read.
 */
#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace plenix::platform {
namespace {

TEST(MainThread, TheLoadingThreadIsMainUntilStartUpRecordsAnother)
{
    EXPECT_TRUE(isMainThread());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);

    std::thread([] { recordMainThread(); }).join();
    EXPECT_FALSE(isMainThread());
    // Records the test thread again, because the worker's recording would otherwise last into
    // later tests of this process.
    recordMainThread();
    EXPECT_TRUE(isMainThread());
}

TEST(MainThreadDeathTest, ViolationNamesTheCallerAndAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(mainThreadViolation("Session.cpp", 12, "save"),
        "save must run on the main thread \\(Session.cpp:12\\)");
}

#ifndef NDEBUG
TEST(MainThreadDeathTest, DebugAssertionFiresOffTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PLENIX_ASSERT_MAIN_THREAD();
    // The worker starts inside the death statement, so only the child process aborts.
    EXPECT_DEATH(std::thread([] { PLENIX_ASSERT_MAIN_THREAD(); }).join(), "must run on the main thread");
}
#else
TEST(MainThread, ReleaseAssertionCostsNothingOffTheMainThread)
{
    std::thread([] { PLENIX_ASSERT_MAIN_THREAD(); }).join();
    SUCCEED();
}
#endif

} // namespace
} // namespace plenix::platform
