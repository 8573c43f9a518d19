#pragma once

#include "platform/Executor.h"

namespace plenix::platform {

// Work the user waits on, such as ranking what was typed, run on the application's thread pool
// above normal priority. Tasks may run in any order and at the same time; each posts its result
// back itself. A QCoreApplication must exist.
class WorkerPool {
public:
    static Executor& userInitiated();
};

} // namespace plenix::platform
