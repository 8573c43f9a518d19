/*
 * Logs the first frames on screen and holds callbacks until the board's fate is known. A presented
 * frame and a board that cannot draw end in the same place, `boardUnavailable`, which runs the
 * waiting callbacks once.
 */
#include "native/view/StartupMoments.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <time.h>
#include <utility>
#include <vector>

namespace plenix::view {
namespace {

std::string monotonicNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char text[48];
    // Nanoseconds are padded to nine digits: 5 s and 42 ns give "5.000000042".
    std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(now.tv_sec), now.tv_nsec);
    return text;
}

void once(std::atomic<bool>& written, const char* what)
{
    // The exchange lets one caller through per flag, even with several threads.
    if (written.exchange(true))
        return;
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug(std::string(what) + " is on screen at monotonic " + monotonicNow());
}

std::vector<std::function<void()>>& boardWaiters()
{
    static std::vector<std::function<void()>> waiters;
    return waiters;
}

bool boardSettled = false;

} // namespace

void StartupMoments::framePresented(bool showsPagePixels, bool logged)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (logged) {
        static std::atomic<bool> board = false, page = false;
        once(board, "The board's first frame");
        if (showsPagePixels)
            once(page, "A live page's first frame");
    }
    boardUnavailable();
}

void StartupMoments::boardUnavailable()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (boardSettled)
        return;
    // Set before the callbacks run, so one that calls `whenBoardShown` again runs its own at once
    // instead of joining a list already taken.
    boardSettled = true;
    for (auto& shown : std::exchange(boardWaiters(), {}))
        shown();
}

void StartupMoments::whenBoardShown(std::function<void()> shown)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (boardSettled)
        shown();
    else
        boardWaiters().push_back(std::move(shown));
}

} // namespace plenix::view
