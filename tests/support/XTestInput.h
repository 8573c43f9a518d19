#pragma once

// Real pointer input on the test's X display through the XTest extension: the server moves its
// pointer and delivers the press and release to whichever window is under it, as a user's would.
// Link X11 and Xtst.

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <initializer_list>
#include <string>

namespace plenix::testing {

// Runs `send` on a display connection with the XTest extension; false without either.
template <typename Send>
bool withXTest(Send send)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    bool done = XTestQueryExtension(display, &event, &error, &major, &minor);
    if (done) {
        done = send(display);
        XSync(display, 0);
    }
    XCloseDisplay(display);
    return done;
}

// Presses and releases `button` `count` times at a point of the root window: 1 is a left
// click, 4 and 5 are the wheel's steps up and down. False without a display or the extension.
inline bool xtestButton(int x, int y, unsigned button, int count = 1)
{
    return withXTest([&](Display* display) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        for (int press = 0; press < count; ++press) {
            XTestFakeButtonEvent(display, button, 1, CurrentTime);
            XTestFakeButtonEvent(display, button, 0, CurrentTime);
        }
        return true;
    });
}

// Whether the server's keyboard focus is in a window that covers a point of the root window:
// where typed keys go, which a click hands to a window only once its client asks for it.
inline bool keyboardFocusCovers(int x, int y)
{
    return withXTest([&](Display* display) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            return false;
        Window root = 0, child = 0;
        int left = 0, top = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(display, focus, &root, &left, &top, &width, &height, &border, &depth)
            || !XTranslateCoordinates(display, focus, root, 0, 0, &left, &top, &child))
            return false;
        return x >= left && y >= top && x < left + int(width) && y < top + int(height);
    });
}

// A left click at a point of the root window; false without a display or the extension.
inline bool xtestClick(int x, int y)
{
    return xtestButton(x, y, 1);
}

// Moves the pointer to a point of the root window, as a hover would.
inline bool xtestMove(int x, int y)
{
    return withXTest([&](Display* display) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        return true;
    });
}

// Moves the pointer to a point of the root window, pressing (down true) or releasing (down false)
// the left button there when `down` is given; false without a display or the extension.
inline bool xtestPointer(int x, int y, int down = -1)
{
    return withXTest([&](Display* display) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        if (down >= 0)
            XTestFakeButtonEvent(display, 1, down ? 1 : 0, CurrentTime);
        return true;
    });
}

// Presses and releases the keys of X key symbol names ("w", "Return") in turn, into the window
// with the keyboard focus; false at a name the keyboard has no key for.
inline bool xtestKeys(std::initializer_list<const char*> names)
{
    return withXTest([&](Display* display) {
        for (const char* name : names) {
            const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
            if (!code)
                return false;
            XTestFakeKeyEvent(display, code, 1, CurrentTime);
            XTestFakeKeyEvent(display, code, 0, CurrentTime);
            XSync(display, 0);
        }
        return true;
    });
}

// Presses (`down`) or releases one key of an X key symbol name ("Control_L"), so a test can hold
// a modifier across several strokes; false at a name the keyboard has no key for.
inline bool xtestKey(const char* name, bool down)
{
    return withXTest([&](Display* display) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
        if (!code)
            return false;
        XTestFakeKeyEvent(display, code, down ? 1 : 0, CurrentTime);
        XSync(display, 0);
        return true;
    });
}

// Presses `key` while `modifier` is held ("l" with "Control_L"); false at a name the keyboard
// has no key for.
inline bool xtestChord(const char* modifier, const char* key)
{
    return withXTest([&](Display* display) {
        const KeyCode held = XKeysymToKeycode(display, XStringToKeysym(modifier));
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
        if (!held || !code)
            return false;
        XTestFakeKeyEvent(display, held, 1, CurrentTime);
        XTestFakeKeyEvent(display, code, 1, CurrentTime);
        XTestFakeKeyEvent(display, code, 0, CurrentTime);
        XTestFakeKeyEvent(display, held, 0, CurrentTime);
        XSync(display, 0);
        return true;
    });
}

// Types printable ASCII text key by key, with Shift for the characters on a key's second level;
// false at a character the keyboard has no key for.
inline bool xtestType(const std::string& text)
{
    return withXTest([&](Display* display) {
        const KeyCode shift = XKeysymToKeycode(display, XStringToKeysym("Shift_L"));
        for (const char c : text) {
            // Printable ASCII key symbols have the character's own code.
            const KeySym symbol = static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(display, symbol);
            if (!code || c < 0x20 || c > 0x7e)
                return false;
            const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
            if (shifted)
                XTestFakeKeyEvent(display, shift, 1, CurrentTime);
            XTestFakeKeyEvent(display, code, 1, CurrentTime);
            XTestFakeKeyEvent(display, code, 0, CurrentTime);
            if (shifted)
                XTestFakeKeyEvent(display, shift, 0, CurrentTime);
            XSync(display, 0);
        }
        return true;
    });
}

// The window of the display named `title` under `parent`, searched depth first, or 0.
inline Window windowNamed(Display* display, Window parent, const std::string& title)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name)
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = windowNamed(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

// What a window manager sends when the user presses the close button of the window named
// `title`; false when the display shows no such window.
inline bool pressCloseButton(const std::string& title)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window window = windowNamed(display, DefaultRootWindow(display), title);
    if (window) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", 0);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", 0));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, 0, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

} // namespace plenix::testing

// Xlib's short macro names would clash with Qt and GoogleTest in the including file.
#undef Bool
#undef None
#undef Status
#undef True
#undef False
#undef Always
#undef Success
#undef CursorShape
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef FontChange
#undef Expose
#undef Unsorted
