// The prefix key of the terminal front end.
#include "linux/frontend/prefix_keys.h"

#include <vector>

namespace {

// Modifiers match in any order: the counts are equal and each one of `a` is found in `b`. This
// relies on no stroke listing a modifier twice.
bool sameStroke(const KeyStroke& a, const KeyStroke& b) {
    if (a.key.code != b.key.code || a.key.extended != b.key.extended || a.modifierCount != b.modifierCount) {
        return false;
    }
    for (int i = 0; i < a.modifierCount; ++i) {
        if (!b.hasModifier(a.modifiers[i])) return false;
    }
    return true;
}

const uint8_t pKey = 0x19, dKey = 0x20, xKey = 0x2D;

}  // namespace

PrefixKeys::PrefixKeys() {
    // Whatever key of the layout makes the byte: the parser says which.
    TerminalKeyParser parser;
    std::vector<KeyStroke> strokes;
    parser.feed(0x1D, strokes);
    // With no stroke for the byte, the prefix keeps key code 0, and take() then passes every
    // stroke through as typed.
    if (!strokes.empty()) prefix = strokes.front();
}

PrefixKeys::Outcome PrefixKeys::take(const KeyStroke& stroke, KeyStroke* typed) {
    if (!pending) {
        if (prefix.key.valid() && sameStroke(stroke, prefix)) {
            pending = true;
            return Nothing;
        }
        *typed = stroke;
        return Type;
    }
    // Cleared before the second stroke is judged, so the prefix covers exactly one key, whatever
    // that key turns out to mean.
    pending = false;
    const bool plain = stroke.modifierCount == 0 && !stroke.key.extended;
    const bool shifted = stroke.modifierCount == 1 && stroke.hasModifier(keys::leftShift) && !stroke.key.extended;
    KeyStroke host;
    host.addModifier(keys::leftAlt);
    // A second prefix is typed without the Alt prepared in `host`.
    if (sameStroke(stroke, prefix)) {
        *typed = stroke;
        return Type;
    }
    if (stroke.key.code == keys::tab.code && plain) {
        host.key = keys::tab;
    } else if ((stroke.key.code == keys::tab.code && shifted) || (stroke.key.code == pKey && plain)) {
        // Joins the left Alt already in `host`, giving Shift+Alt+Tab.
        host.addModifier(keys::leftShift);
        host.key = keys::tab;
    } else if (stroke.key.code == dKey && plain) {
        host.key = KeyCode{dKey, false};
    } else if (stroke.key.code == xKey && plain) {
        // `typed` is left unwritten here and for Nothing.
        return Quit;
    } else {
        return Nothing;
    }
    *typed = host;
    return Type;
}
