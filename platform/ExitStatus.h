#pragma once

// The status the process exits with when it quits the ordinary way: 0 unless something the
// user quit from was a failure (a library that did not open, changes a termination signal
// could not save). Any thread.

namespace plenix::platform {

// Keeps the highest status requested, so a later success never hides a failure.
void requestExitStatus(int status);
int requestedExitStatus();

} // namespace plenix::platform
