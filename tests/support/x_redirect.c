/* The tests' X server keeps every top-level window in a picture of its own
 * (the Composite extension's automatic redirection: the server still draws
 * the screen from them). With no window manager the tests' windows open
 * over one another, and a window read back with xwd would otherwise show
 * whatever lies over it. Prints "redirected" once in effect, then stays
 * connected (the redirection lasts as long as this client) until the server
 * goes away. */
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <stdio.h>

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_redirect: cannot open the display\n");
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 4;
    if (!XCompositeQueryExtension(display, &event_base, &error_base) ||
        !XCompositeQueryVersion(display, &major, &minor) || (major == 0 && minor < 2)) {
        fprintf(stderr, "x_redirect: the server has no Composite extension of version 0.2 or later\n");
        return 1;
    }
    XCompositeRedirectSubwindows(display, DefaultRootWindow(display), CompositeRedirectAutomatic);
    XSync(display, False);
    printf("redirected\n");
    fflush(stdout);
    for (;;) { /* no events are selected: this returns only when the connection ends (Xlib then exits) */
        XEvent event;
        XNextEvent(display, &event);
    }
}
