#pragma once

// Runs what a test's manual main queue is handed, by the store's actor and the picture pools
// too, until a condition holds or the time is up.

#include "platform/Executor.h"

#include <chrono>
#include <functional>
#include <thread>

namespace plenix::testing {

inline bool settle(platform::ManualExecutor& main, const std::function<bool()>& done,
    std::chrono::milliseconds within = std::chrono::seconds(5))
{
    const auto limit = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (main.runPending() == 0) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

} // namespace plenix::testing
