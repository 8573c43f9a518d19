#include "native/view/StartupMoments.h"

#include "platform/Log.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <time.h>

namespace plenix::view {
namespace {

std::string monotonicNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(now.tv_sec), now.tv_nsec);
    return text;
}

void once(std::atomic<bool>& written, const char* what)
{
    if (written.exchange(true))
        return;
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug(std::string(what) + " is on screen at monotonic " + monotonicNow());
}

} // namespace

void StartupMoments::framePresented(bool showsPagePixels)
{
    static std::atomic<bool> board = false, page = false;
    once(board, "The board's first frame");
    if (showsPagePixels)
        once(page, "A live page's first frame");
}

} // namespace plenix::view
