// What the window front end asks of Xlib itself, beside SDL.
#pragma once

// Whether the X display `name` takes a connection. SDL is not started for
// a display that does not: a failed SDL start keeps what it set up on the
// way (a desktop bus connection among them) until the program ends.
bool xDisplayAnswers(const char* name);

// When the X display goes away (the server ends, or the window's client is
// killed), Xlib's own answer is to print a line and call exit() from the
// thread that noticed, which ends the program from under its other threads.
// From here on a lost connection calls `onLost` with the display's name on
// that thread instead; `onLost` must not return, as Xlib exits then. A
// failed request is let pass (the default would exit too). Called after
// SDL's start, whose own request handler passes failures on to the default.
void watchForLostDisplay(void (*onLost)(const char* displayName));
