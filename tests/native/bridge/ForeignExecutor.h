#pragma once

#include "platform/Executor.h"

#include <memory>
#include <thread>

namespace plenix::native::testing {

// A manual executor that belongs to another thread, like a real serial queue: timers post to it
// instead of running their work inline, and the test runs what is queued when it chooses.
inline std::unique_ptr<platform::ManualExecutor> foreignExecutor()
{
    std::unique_ptr<platform::ManualExecutor> executor;
    std::thread([&] { executor = std::make_unique<platform::ManualExecutor>(); }).join();
    return executor;
}

} // namespace plenix::native::testing
