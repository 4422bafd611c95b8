// Key presses sent to another process's window on the tests' X server
// through the XTEST extension, as a player's keyboard makes them. Each call
// opens its own connection to the server DISPLAY names (xvfb_use_display in
// tests/support/xvfb_display.h sets it). Links X11 and Xtst.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <string>
#include <thread>

namespace xtest_detail {

// A window can go away between finding it and focusing it; the default
// handler would end the test for that.
inline int ignore_error(Display *, XErrorEvent *) { return 0; }

class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr)), old_handler_(XSetErrorHandler(ignore_error)) {}
    ~Connection() {
        if (display_) XCloseDisplay(display_);
        XSetErrorHandler(old_handler_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    Display *get() const { return display_; }

private:
    Display *display_;
    XErrorHandler old_handler_;
};

// The window's _NET_WM_NAME, or its WM_NAME when it has none.
inline std::string window_name(Display *d, Window w) {
    std::string name;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 8) name.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    if (!name.empty()) return name;
    char *wm_name = nullptr;
    if (XFetchName(d, w, &wm_name) && wm_name) {
        name = wm_name;
        XFree(wm_name);
    }
    return name;
}

// The first window under w, w included, named title; None when none is.
inline Window find_named(Display *d, Window w, const std::string &title) {
    if (window_name(d, w) == title) return w;
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
    Window found = None;
    for (unsigned int i = 0; i < n && found == None; ++i) found = find_named(d, children[i], title);
    if (children) XFree(children);
    return found;
}

// The window named title raised and given the input focus on d; false with
// why when there is no such window, it is not mapped, or the server has no
// XTEST.
inline bool focus(Display *d, const std::string &title, std::string *why) {
    auto fail = [why](const std::string &reason) {
        if (why) *why = reason;
        return false;
    };
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) return fail("the X server has no XTEST extension");
    const Window w = find_named(d, DefaultRootWindow(d), title);
    if (w == None) return fail("no window named \"" + title + "\"");
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return fail("the window \"" + title + "\" is not mapped");
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    return true;
}

}  // namespace xtest_detail

// Whether the top-level window named title (_NET_WM_NAME or WM_NAME) could
// be raised and given the input focus; why says what failed.
inline bool xtest_window_focus(const std::string &title, std::string *why) {
    xtest_detail::Connection c;
    if (!c.get()) {
        if (why) *why = "cannot open the X display";
        return false;
    }
    return xtest_detail::focus(c.get(), title, why);
}

// Whether the key of keysym_name (XStringToKeysym's names: "Left",
// "Return", "x") could be pressed for hold_ms and released on the window
// named title, which gets the focus first. The key alone: no modifier is
// pressed with it.
inline bool xtest_key_tap(const std::string &title, const char *keysym_name, int hold_ms, std::string *why) {
    xtest_detail::Connection c;
    Display *d = c.get();
    if (!d) {
        if (why) *why = "cannot open the X display";
        return false;
    }
    const KeySym sym = XStringToKeysym(keysym_name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) {
        if (why) *why = std::string("no key for the keysym \"") + keysym_name + "\"";
        return false;
    }
    if (!xtest_detail::focus(d, title, why)) return false;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    return true;
}
