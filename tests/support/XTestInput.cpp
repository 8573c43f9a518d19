#include "support/XTestInput.h"

// Xlib's macros clash with Qt's and GoogleTest's names, so only this file sees them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace plenix::testing {

bool clickAtScreenPoint(int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool available = XTestQueryExtension(display, &event, &error, &major, &minor);
    if (available) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return available;
}

} // namespace plenix::testing
