#pragma once

#include "platform/Executor.h"

namespace plenix::platform {

// The main queue: tasks posted here run on the Qt GUI thread, in posting order, from its event
// loop. A QCoreApplication must exist. Tests that pump by hand use a ManualExecutor instead.
class MainQueue {
public:
    // Always runs later, from the event loop, even when called on the GUI thread.
    static void post(Task task);
    static bool isCurrent();
    // The main queue as an executor, for code that is handed one.
    static Executor& executor();
};

} // namespace plenix::platform
