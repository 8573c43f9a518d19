#pragma once

#include <QCoreApplication>

#include <functional>

namespace plenix::platform::testing {

// The one QCoreApplication of the Qt test program, made before the first test runs.
QCoreApplication& application();

// Runs the event loop until `done` holds or `limit` passes; false when it never held.
bool runEventLoopUntil(const std::function<bool()>& done, int limitMilliseconds = 5000);

} // namespace plenix::platform::testing
