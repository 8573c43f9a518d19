#pragma once

// The library sessions of this process's open windows, for the one caller that must reach them
// all at once without a window to ask: a termination signal's flush. Main thread only.

#include <memory>
#include <vector>

namespace plenix::library {

class PlenixLibrarySession;

// Adds a window's session; it leaves the list when it is destroyed.
void registerOpenSession(const std::shared_ptr<PlenixLibrarySession>& session);
std::vector<std::shared_ptr<PlenixLibrarySession>> openSessions();

} // namespace plenix::library
