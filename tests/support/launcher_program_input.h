// Input for a launcher window seen from outside its process, made on its X
// server through the XTEST extension as a player's mouse and keyboard make
// it: the pointer moved to a point of the window and the left button
// pressed and released there, the wheel turned there, a key pressed by its
// keysym name, and ASCII text typed key by key. For the
// program run by a test (launcher_program_run.h) the item is found by its
// label in the probe file's last line, and each step waits until the probe
// shows the item hovered, then active, so that the UI's frames see the
// pointer arrive before the button. The window is the largest mapped
// top-level window of that server (the program opens one). The probe's
// rectangles are the UI's logical units, the window's pixels at a UI scale
// of 1 (the tests' servers). Links X11 and Xtst.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/launcher_program_run.h"

namespace program_input {

// The four numbers after `"rect":[` at or after from in line.
inline bool rect_after(const std::string &line, size_t from, float r[4]) {
    const size_t at = line.find("\"rect\":[", from);
    if (at == std::string::npos) return false;
    const char *p = line.c_str() + at + 8;
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        r[i] = std::strtof(p, &end);
        if (end == p) return false;
        p = end + 1;
    }
    return true;
}

// The item labelled label in one probe line: its text from its id to its
// closing brace; "" when the line holds none.
inline std::string item_text(const std::string &line, const std::string &label) {
    const size_t at = line.find("\"label\":\"" + label + "\",\"window\":\"");
    if (at == std::string::npos) return "";
    const size_t start = line.rfind("{\"id\":", at);
    const size_t end = line.find('}', at);
    return start == std::string::npos || end == std::string::npos ? "" : line.substr(start, end - start + 1);
}

// The centre of the item labelled label in one probe line, in the
// window's pixels; false when the line holds no such item.
inline bool item_centre(const std::string &line, const std::string &label, float *x, float *y) {
    const std::string item_line = item_text(line, label);
    if (item_line.empty()) return false;
    const size_t win_at = item_line.find("\"window\":\"") + 10;
    const std::string window = item_line.substr(win_at, item_line.find('"', win_at) - win_at);
    float item[4], win[4] = {0, 0, 0, 0};
    if (!rect_after(item_line, 0, item)) return false;
    const size_t named = line.find("{\"name\":\"" + window + "\",");
    if (named != std::string::npos && !rect_after(line, named, win)) return false;
    *x = win[0] + item[0] + item[2] / 2;
    *y = win[1] + item[1] + item[3] / 2;
    return true;
}

// A connection to the server display names (":N") with its cookie file.
class Connection {
public:
    Connection(const std::string &display, const std::string &xauthority) {
        setenv("XAUTHORITY", xauthority.c_str(), 1);
        display_ = XOpenDisplay(display.c_str());
    }
    ~Connection() {
        if (display_) XCloseDisplay(display_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    Display *get() const { return display_; }

private:
    Display *display_ = nullptr;
};

// The largest mapped child of the root and its place on the screen.
inline Window largest_window(Display *d, int *x, int *y) {
    Window root = None, parent = None, *children = nullptr, best = None;
    unsigned int n = 0;
    long best_area = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return None;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        const long area = long(a.width) * a.height;
        if (area > best_area) {
            best_area = area;
            best = children[i];
            *x = a.x;
            *y = a.y;
        }
    }
    if (children) XFree(children);
    return best;
}

// Polls until() every 20 ms, at most attempts times; whether it held.
inline bool wait_until(const std::function<bool()> &until, int attempts = 500) {
    for (int i = 0; i < attempts; ++i) {
        if (until()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The pointer moved to (x, y) of the window, then, once hovered() holds,
// the left button pressed, and once pressed() holds, released.
inline bool click_at(const std::string &display, const std::string &xauthority, float x, float y,
                     const std::function<bool()> &hovered, const std::function<bool()> &pressed, std::string *why) {
    auto fail = [why](const char *reason) {
        if (why) *why = reason;
        return false;
    };
    Connection c(display, xauthority);
    Display *d = c.get();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!d || !XTestQueryExtension(d, &event, &error, &major, &minor)) return fail("no X server with XTEST");
    int wx = 0, wy = 0;
    const Window w = largest_window(d, &wx, &wy);
    if (w == None) return fail("no mapped window");
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XTestFakeMotionEvent(d, -1, wx + int(x), wy + int(y), CurrentTime);
    XSync(d, False);
    if (!wait_until(hovered)) return fail("the item never showed hovered");
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    const bool down = wait_until(pressed);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return down || fail("the item never showed active");
}

// The pointer moved to (x, y) of the window, then, once hovered() holds,
// the wheel turned by notches (X buttons 4 and 5: negative towards the
// player, which scrolls a list down).
inline bool wheel_at(const std::string &display, const std::string &xauthority, float x, float y, int notches,
                     const std::function<bool()> &hovered, std::string *why) {
    Connection c(display, xauthority);
    Display *d = c.get();
    int wx = 0, wy = 0;
    if (!d || largest_window(d, &wx, &wy) == None) {
        if (why) *why = "no X server with a mapped window";
        return false;
    }
    XTestFakeMotionEvent(d, -1, wx + int(x), wy + int(y), CurrentTime);
    XSync(d, False);
    if (!wait_until(hovered)) {
        if (why) *why = "the point never showed hovered";
        return false;
    }
    const unsigned int button = notches < 0 ? 5 : 4;
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XSync(d, False);
    return true;
}

// The key of keysym_name (XStringToKeysym's names: "F5", "Return")
// pressed and released in the window with the focus.
inline bool key(const std::string &display, const std::string &xauthority, const char *keysym_name,
                std::string *why) {
    Connection c(display, xauthority);
    Display *d = c.get();
    const KeySym sym = XStringToKeysym(keysym_name);
    const KeyCode code = d && sym != NoSymbol ? XKeysymToKeycode(d, sym) : 0;
    if (code == 0) {
        if (why) *why = std::string("no key for \"") + keysym_name + "\"";
        return false;
    }
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    return true;
}

// ASCII letters, digits and spaces typed key by key into the window with
// the focus (capitals with Shift), each key released before the next.
inline bool type(const std::string &display, const std::string &xauthority, const std::string &text,
                 std::string *why) {
    Connection c(display, xauthority);
    Display *d = c.get();
    if (!d) {
        if (why) *why = "no X server";
        return false;
    }
    const KeyCode shift = XKeysymToKeycode(d, XStringToKeysym("Shift_L"));
    for (char ch : text) {
        const bool upper = ch >= 'A' && ch <= 'Z';
        // Latin-1 keysyms are the characters' codes; the key is the small letter's.
        const unsigned char small = static_cast<unsigned char>(upper ? ch - 'A' + 'a' : ch);
        const KeySym sym = ch == ' ' ? XStringToKeysym("space") : KeySym(small);
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (code == 0) {
            if (why) *why = std::string("no key for '") + ch + "'";
            return false;
        }
        if (upper) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (upper) XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XSync(d, False);
    }
    return true;
}

// The item labelled label in the program's probe file clicked: moved to
// from the last line, pressed once a line shows it hovered, released once
// one shows it active.
inline bool click_label(LauncherProgramRun &run, const std::string &label, std::string *why) {
    const std::vector<std::string> lines = run.probe_lines();
    float x = 0, y = 0;
    if (lines.empty() || !item_centre(lines.back(), label, &x, &y)) {
        if (why) *why = "no item \"" + label + "\" in the probe's last line";
        return false;
    }
    auto last_shows = [&run, label](const char *state) {
        return [&run, label, state] {
            const std::vector<std::string> now = run.probe_lines();
            return !now.empty() && item_text(now.back(), label).find(state) != std::string::npos;
        };
    };
    return click_at(":" + run.display(), run.xauthority().string(), x, y, last_shows("\"hovered\":1"),
                    last_shows("\"active\":1"), why);
}

// The wheel turned over the item labelled label of the probe file's last
// line, once a line shows it hovered.
inline bool wheel_label(LauncherProgramRun &run, const std::string &label, int notches, std::string *why) {
    const std::vector<std::string> lines = run.probe_lines();
    float x = 0, y = 0;
    if (lines.empty() || !item_centre(lines.back(), label, &x, &y)) {
        if (why) *why = "no item \"" + label + "\" in the probe's last line";
        return false;
    }
    auto hovered = [&run, label] {
        const std::vector<std::string> now = run.probe_lines();
        return !now.empty() && item_text(now.back(), label).find("\"hovered\":1") != std::string::npos;
    };
    return wheel_at(":" + run.display(), run.xauthority().string(), x, y, notches, hovered, why);
}

// A key pressed in the program's window.
inline bool key(LauncherProgramRun &run, const char *keysym_name, std::string *why) {
    return key(":" + run.display(), run.xauthority().string(), keysym_name, why);
}

// Text typed into the program's window.
inline bool type(LauncherProgramRun &run, const std::string &text, std::string *why) {
    return type(":" + run.display(), run.xauthority().string(), text, why);
}

}  // namespace program_input
