#pragma once

// Input delivered at the X display as a user's would be, through the XTest extension, so it
// reaches whichever window and widget lie under the pointer in another process. The test
// adds XTestInput.cpp and links X11 and Xtst.

namespace plenix::testing {

// A left click at a point of the screen; false when the display or XTest is unavailable.
bool clickAtScreenPoint(int x, int y);

} // namespace plenix::testing
