// Xlib's part of the window front end; kept apart, as Xlib's headers define
// names (None, Status, Bool) that other code uses.
#include "linux/frontend/x_display.h"

#include <X11/Xlib.h>

namespace {

void (*lostHandler)(const char*) = nullptr;

// A request that failed (a window the server has just destroyed, when its
// client is being killed) ends nothing by itself: a lost connection, if
// that is what it is, follows as an I/O error. Xlib's default would exit.
int onRequestError(Display*, XErrorEvent*) { return 0; }

int onIoError(Display* display) {
    lostHandler(DisplayString(display));
    return 0;  // not reached: the handler does not return
}

}  // namespace

bool xDisplayAnswers(const char* name) {
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

void watchForLostDisplay(void (*onLost)(const char* displayName)) {
    lostHandler = onLost;
    XSetIOErrorHandler(onIoError);
    XSetErrorHandler(onRequestError);
}
