/*
 * Runs PollingWait on a fake clock, so that times and numbers of checks are exact. Starting a wait
 * checks the condition at once; each later step of 20 ms looks at the cancellation token first and
 * then at the condition. The completion receives success or a cancelled error, and destroying the
 * wait drops it without a call. Advancing the clock is all the tests do to drive a wait.
 */
#include "platform/PollingWait.h"

#include <gtest/gtest.h>

#include <optional>

namespace plenix::platform {
namespace {

using namespace std::chrono_literals;

TEST(PollingWait, PollsEveryTwentyMillisecondsUntilDoneOrCancelled)
{
    struct Case {
        const char* name;
        std::optional<Duration> doneAfter;   // when the condition starts to hold
        std::optional<Duration> cancelAfter; // when the token is cancelled
        std::optional<std::expected<void, WaitError>> result;
        Duration finishedAt;
        int checks;
    };
    const std::expected<void, WaitError> done {};
    const std::expected<void, WaitError> cancelled = std::unexpected(WaitError::cancelled);
    // Finish times round up to the next step. Done after 50 ms is seen at 60 ms, after checks at
    // 0, 20, 40 and 60. Cancelled at 30 ms is seen at 40 ms, where the condition is no longer
    // checked, which leaves two checks. At the start the order is reversed, so a condition that
    // already holds beats a token that is already cancelled.
    const Case cases[] = {
        {"already done", 0ms, std::nullopt, done, 0ms, 1},
        {"already done and cancelled", 0ms, 0ms, done, 0ms, 1},
        {"done after 50 ms", 50ms, std::nullopt, done, 60ms, 4},
        {"done exactly on a step", 40ms, std::nullopt, done, 40ms, 3},
        {"cancelled while waiting", std::nullopt, 30ms, cancelled, 40ms, 2},
        {"cancellation wins at the step where it is seen", 40ms, 30ms, cancelled, 40ms, 2},
        {"cancelled before the first step", std::nullopt, 0ms, cancelled, 20ms, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeClock clock;
        TimerService timers(clock);
        ManualExecutor main;
        CancellationSource source;
        const Instant start = clock.now();
        int checks = 0;
        std::optional<std::expected<void, WaitError>> result;
        std::optional<Duration> finishedAt;
        auto condition = [&] {
            ++checks;
            return row.doneAfter && clock.now() - start >= *row.doneAfter;
        };
        // The loop below first looks at the time after 1 ms, so a cancellation at 0 ms has to
        // happen before the wait starts.
        if (row.cancelAfter == 0ms)
            source.cancel();
        auto wait = PollingWait::start(timers, main, condition, source.token(), [&](std::expected<void, WaitError> r) {
            result = r;
            finishedAt = clock.now() - start;
        });
        // Steps of 1 ms let the token be cancelled between two polls, and 200 ms is well past the
        // last expected finish.
        for (auto t = 1ms; t <= 200ms; t += 1ms) {
            clock.advance(1ms);
            if (row.cancelAfter && clock.now() - start == *row.cancelAfter)
                source.cancel();
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(finishedAt, row.finishedAt);
        EXPECT_EQ(checks, row.checks);
        EXPECT_FALSE(wait.isWaiting());
        // No deadline may remain, or a finished wait would have left its timer behind.
        EXPECT_EQ(timers.nextDeadline(), std::nullopt);
    }
}

TEST(PollingWait, DestroyingTheWaitAbandonsItSilently)
{
    FakeClock clock;
    TimerService timers(clock);
    ManualExecutor main;
    int checks = 0;
    bool completed = false;
    {
        auto wait = PollingWait::start(
            timers, main, [&] { return ++checks > 100; }, {}, [&](auto) { completed = true; });
        clock.advance(45ms);
        EXPECT_TRUE(wait.isWaiting());
    }
    clock.advance(1s);
    // Checks ran at 0, 20 and 40 ms. A wait that was still alive would have polled about fifty
    // more times in the extra second.
    EXPECT_EQ(checks, 3);
    EXPECT_FALSE(completed);
}

TEST(PollingWait, CompletionMayReleaseTheWait)
{
    FakeClock clock;
    TimerService timers(clock);
    ManualExecutor main;
    std::optional<PollingWait> wait;
    // Starts out false so that start returns and wait is assigned before the completion runs; a
    // condition that holds at once would complete inside start.
    bool flag = false;
    int completions = 0;
    wait = PollingWait::start(
        timers, main, [&] { return flag; }, {},
        [&](auto) {
        ++completions;
        wait.reset();
        });
    flag = true;
    clock.advance(100ms);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(wait.has_value());
}

} // namespace
} // namespace plenix::platform
