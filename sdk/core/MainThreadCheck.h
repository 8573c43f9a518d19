#pragma once

#include "platform/MainThread.h"

// The framework's callbacks, and the calls that hand it a temporary text,
// check the thread in every build, not only in debug ones: another thread
// there breaks the framework's contract, and the process stops with a
// diagnostic.
#define QVK_REQUIRE_MAIN_THREAD()                                                                                      \
    (::plenix::platform::isMainThread() ? (void)0                                                                      \
                                        : ::plenix::platform::mainThreadViolation(__FILE__, __LINE__, __func__))
