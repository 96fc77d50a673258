// The terminal front end's prefix key: terminals and desktops keep Alt+Tab
// and Ctrl+Tab for themselves or send them as plain keys, so one prefix
// (Ctrl+], as terminal multiplexers have one) followed by a key a person
// can press with a pause in between stands for the host keys:
//
//   prefix Tab             Alt+Tab, the next terminal
//   prefix Shift+Tab, p    Shift+Alt+Tab, the previous one
//   prefix d               Alt+D, the DOS shell
//   prefix x               Alt+X, quit
//   prefix prefix          the prefix key itself, typed
//
// Any other key after the prefix is dropped with it. There is no time limit.
#pragma once

#include "linux/frontend/key_strokes.h"

struct PrefixKeys {
    enum Outcome { Type, Nothing, Quit };

    // The stroke the terminal's Ctrl+] (byte 1Dh) comes as.
    KeyStroke prefix;
    bool pending = false;

    PrefixKeys();
    // What a stroke from the terminal means: Type (with `typed` the stroke
    // to type, itself or a host key), Nothing (the prefix, or a key after it
    // that means nothing), or Quit.
    Outcome take(const KeyStroke& stroke, KeyStroke* typed);
};
