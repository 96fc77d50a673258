// Scancode scripts through the model's keyboard controller into the focused
// console's input ring: set-1 bytes in, queued bytes and keyboard state out.
#include <cctype>

#include "keyboard_fixture.h"

namespace {

// Runs a table of scancode scripts, one test for each row, and checks what the handler leaves
// behind. A row's hex bytes go in through the fixture's typeBytes; afterwards the console's ring
// is compared with the expected bytes, and then those state variables the row names. Only the end
// state is seen, so a script stops at the moment it wants to look at, often with keys still held.
// The rows count on a start with no key down, no modifier and both locks off.
const int any = -1;  // the state field is not checked

// The order of the fields matters, as the rows fill them by position. Fields left off at the end
// keep their defaults and go unchecked, so checking a late one means writing any for those skipped
// before it.
struct Script {
    const char* name;
    // A break code is the make code plus 80h: 2A presses left Shift and AA releases it.
    const char* bytes;   // hex, as the controller delivers them
    // Checked in every row, so an empty string demands that nothing was sent. It is a std::string
    // because some keys send NUL, which would end a C string.
    std::string queued;  // the ring afterwards, oldest first
    // The sum of 1 for Shift, 2 for AltGr, 4 for Ctrl and 8 for Alt: Ctrl+Alt held at the end is
    // 12.
    int mask = any;
    int caps = any;
    int num = any;
    // The test does not reset the request, so it still reads 1 after Tab and Alt have gone up.
    int switchRequested = any;
    // 1 while an E0h waits for the byte it belongs to. FAh does not use it up, so E0 FA 38 is
    // still the right Alt.
    int prefix = any;
    // Null skips the check, while "" demands that every key is up. Grey keys appear under their
    // number without E0h: the right Alt is 38.
    const char* down = nullptr;  // key numbers left down, hex ascending
};

// std::string literals keep embedded NUL bytes.
std::string bytesOf(const char* text, size_t length) { return std::string(text, length); }

// Must stand before scripts, whose initialisers use it: within one source file such objects are
// set up in the order of their definitions. Joining it with + also avoids "\x1Ba", where the a
// would be read as a third hex digit of the escape.
const std::string esc = "\033";

// To trace one row, take 2A 10 90 11 91 AA 12: Shift goes down, q and w are pressed and released,
// Shift goes up and e is pressed, which queues QWe and leaves mask 0. Rows for a lock key switch
// it on themselves, such as 45 C5 for NumLock, since each row is a test of its own. Where two keys
// share a modifier, releasing either clears it: after 2A 36 AA the right Shift is still down, yet
// the mask is 0 and 1E types a small a.
const Script scripts[] = {
    // Letters, Shift and CapsLock
    {"plain letter", "1E 9E", "a", 0, 0, 0, 0, 0, ""},
    {"left shift", "2A 1E 9E AA", "A", 0, 0, 0, 0, 0, ""},
    {"right shift", "36 1E 9E B6", "A", 0},
    {"shift held over letters", "2A 10 90 11 91 AA 12", "QWe", 0},
    {"releasing one shift clears shift", "2A 36 AA 1E", "a", 0, any, any, any, any, "1E 36"},
    {"national letters", "1A 27 28 29", "\xE5\xF6\xE4\xA7"},
    {"national letters with shift", "2A 1A 27 28 29", "\xC5\xD6\xC4\xBD", 1},
    {"capslock makes letters upper case", "3A BA 1E 9E 1A", "A\xC5", 0, 1},
    {"capslock with shift gives lower case", "3A BA 2A 1E 9E AA", "a", 0, 1},
    {"capslock leaves digits alone", "3A BA 02 82 2A 02 82 AA", "1!", 0, 1},
    {"capslock leaves meta letters alone", "3A BA 38 1E 9E B8", esc + "a", 0, 1},
    {"capslock leaves control letters alone", "3A BA 1D 2E AE 9D", "\x03", 0, 1},
    {"held capslock toggles once", "3A 3A 3A 3A BA", "", 0, 1},
    {"capslock twice is off again", "3A BA 3A BA 1E", "a", 0, 0},
    {"capslock toggles with modifiers held", "1D 38 2A 3A BA AA B8 9D", "", 0, 1},
    {"repeated make codes repeat the letter", "1E 1E 1E 9E", "aaa", any, any, any, any, any, ""},
    {"break of a key that is not down", "AA 9E", "", 0, 0, 0, 0, 0, ""},

    // AltGr, right Alt as AltGr
    {"right alt is altgr", "E0 38", "", 2, any, any, any, 0, "38"},
    {"right alt e gives currency sign", "E0 38 12 92 E0 B8", "\xA4", 0, any, any, any, 0, ""},
    {"shift altgr e gives currency sign", "2A E0 38 12", "\xA4", 3},
    {"altgr digits", "E0 38 03 04 05 08 09 0A 0B 0C 56 E0 B8", "@\xA3${[]}\\|", 0},
    {"altgr c gives cent sign", "E0 38 2E", "\xA2", 2},
    {"altgr a is a code digit and sends nothing", "E0 38 1E 20 21 30", "", 2},
    {"capslock does not change altgr letters", "3A BA E0 38 10 12", "q\xA4", 2, 1},
    {"releasing right alt keeps left alt", "38 E0 38 E0 B8 12", esc + "e", 8},
    {"right alt release then plain letter", "E0 38 E0 B8 12", "e", 0},

    // Ctrl and Alt
    {"ctrl letters", "1D 2E 1E 9D", "\x03\x01", 0},
    {"right ctrl", "E0 1D 2E E0 9D", "\x03", 0, any, any, any, 0},
    {"releasing one ctrl clears ctrl", "1D E0 1D E0 9D 2E", "c", 0, any, any, any, 0, "2E"},
    {"ctrl 2 and ctrl space send NUL", "1D 03 39 9D", bytesOf("\0\0", 2), 0},
    {"ctrl section sign sends NUL", "1D 29", bytesOf("\0", 1), 4},
    {"ctrl alt space sends ESC NUL", "1D 38 39", esc + bytesOf("\0", 1), 12},
    {"ctrl digits", "1D 04 05 06 07 08 09", "\x1B\x1C\x1D\x1E\x1F\x7F", 4},
    {"alt letters send ESC first", "38 1E 9E 2E AE B8", esc + "a" + esc + "c", 0, any, any, 0, any, ""},
    {"shift alt letter", "38 2A 1E", esc + "A", 9},
    {"ctrl alt letter", "1D 38 1E", esc + "\x01", 12},
    {"alt digits", "38 02 0B", esc + "1" + esc + "0", 8},
    {"alt keypad digits send nothing", "38 47 48 52", "", 8},
    {"enter", "1C 9C", "\r", 0},
    {"alt enter", "38 1C", esc + "\r", 8},
    {"shift alt enter and ctrl enter are plain enter", "38 2A 1C 9C AA B8 1D 1C", "\r\r", 4},
    {"backspace and escape", "0E 01 38 0E 01", "\x7F\x1B" + esc + "\x7F" + esc + "\x1B", 8},

    // Host keys: Alt+D and Alt+X are the loop's, with AltGr the layout's
    {"alt d and alt x send nothing", "38 20 A0 2D AD B8", "", 0, any, any, 0, any, ""},
    {"ctrl alt d and shift alt x send nothing", "1D 38 20 A0 B8 9D 38 2A 2D", "", 9, any, any, any, any, "2A 2D 38"},
    {"held alt d repeats nothing", "38 20 20 20 20", "", 8, any, any, any, any, "20 38"},
    {"d repeats stay silent after alt goes up", "38 20 B8 20 20 A0 20", "d", 0, any, any, any, any, "20"},
    {"altgr d and altgr x as before", "E0 38 20 A0 2D AD E0 B8 2D", "xx", 0},
    {"right alt then left alt d is the host key", "E0 38 38 20", "", 10},
    {"d and x after alt is let go", "38 B8 20 2D", "dx", 0},

    // Dead keys compose as on the Linux console (acute 0Dh, grave Shift+0Dh,
    // diaeresis 1Bh, circumflex Shift+1Bh, tilde AltGr+1Bh)
    {"acute e", "0D 8D 12", "\xE9"},
    {"acute shift e", "0D 8D 2A 12", "\xC9", 1},
    {"grave a", "2A 0D 8D AA 1E", "\xE0", 0},
    {"diaeresis u", "1B 9B 16", "\xFC"},
    {"circumflex o", "2A 1B 9B AA 18", "\xF4"},
    {"tilde n", "E0 38 1B 9B E0 B8 31", "\xF1"},
    {"acute capslock e", "3A BA 0D 8D 12", "\xC9", 0, 1},
    {"dead key then space gives the accent", "0D 8D 39 2A 1B 9B AA 39 E0 38 1B 9B E0 B8 39", "'^~"},
    {"the same dead key twice gives the accent", "1B 9B 1B 9B 12", "\"e"},
    {"dead key then a letter without accent", "0D 8D 2D", "'x"},
    {"dead key then a digit", "1B 9B 02", "\"1"},
    {"dead key then enter", "0D 8D 1C", "'\r"},
    {"dead key then a function key", "0D 8D 3B", "'\033[[A"},
    {"dead key then alt letter", "0D 8D 38 1E", "'" + esc + "a"},
    {"dead key then another dead key", "0D 8D 1B 9B 1E", "'\xE4"},
    {"held dead key repeats nothing", "0D 0D 0D 8D 12", "\xE9"},
    {"modifiers keep the accent pending", "1B 9B 2A 1D 9D 1E", "\xC4", 1},
    {"host keys keep the accent pending", "0D 8D 38 20 A0 B8 12", "\xE9"},

    // Function keys
    {"F1 to F12", "3B 3C 3D 3E 3F 40 41 42 43 44 57 58",
     "\033[[A\033[[B\033[[C\033[[D\033[[E\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~"},
    {"shift F1 to F8", "2A 3B 3C 3D 3E 3F 40 41 42",
     "\033[25~\033[26~\033[28~\033[29~\033[31~\033[32~\033[33~\033[34~", 1},
    {"shift F9 to F12 send nothing", "2A 43 44 57 58", "", 1},
    {"ctrl function keys send nothing", "1D 3B 44 58", "", 4},
    {"alt function keys send nothing", "38 3B 3C", "", 8},
    {"function key repeats", "3B 3B BB", "\033[[A\033[[A"},
    {"function key break sends nothing", "BB C4", ""},

    // Keypad, digit and cursor mode
    {"numlock on: keypad digits", "45 C5 47 48 49 4B 4C 4D 4F 50 51 52", "7894561230", 0, 0, 1},
    {"numlock on: keypad operators and comma", "45 C5 4E 4A 37 53", "+-*,", 0, 0, 1},
    {"numlock off: keypad cursor keys", "47 48 49 4B 4C 4D 4F 50 51 52 53",
     "\033[1~\033[A\033[5~\033[D\033[G\033[C\033[4~\033[B\033[6~\033[2~\033[3~", 0, 0, 0},
    {"numlock off: keypad operators", "4E 4A 37", "+-*", 0, 0, 0},
    {"shift keypad keeps its entry", "2A 48 4E", "\033[A+", 1},
    {"held numlock toggles once", "45 45 45 45 C5", "", 0, 0, 1},
    {"numlock with ctrl toggles", "1D 45 C5 9D", "", 0, 0, 1},
    {"numlock with altgr is a code digit", "E0 38 45 C5 E0 B8", "", 0, 0, 0},
    {"ctrl alt keypad comma does nothing", "1D 38 53 D3 B8 9D 1D E0 38 53", "", 6},

    // Grey keys with E0h
    {"numlock on: grey up moves the cursor", "45 C5 E0 48 E0 C8", "\033[A", 0, any, 1, any, 0},
    {"numlock on: grey up with added shift codes", "45 C5 E0 2A E0 48 E0 C8 E0 AA", "\033[A", 0, any, 1, any, 0, ""},
    {"numlock on: grey delete", "45 C5 E0 53", "\033[3~", 0, any, 1},
    {"numlock off: grey delete", "E0 53", "\033[3~", 0, any, 0},
    {"grey cursor block", "E0 47 E0 4F E0 49 E0 51 E0 52 E0 4B E0 4D E0 50",
     "\033[1~\033[4~\033[5~\033[6~\033[2~\033[D\033[C\033[B"},
    {"numlock on: grey home and end", "45 C5 E0 47 E0 4F", "\033[1~\033[4~", 0, any, 1},
    {"keypad slash", "E0 35 E0 B5", "/", 0, any, any, any, 0, ""},
    {"numlock on: keypad slash", "45 C5 E0 35", "/", 0, any, 1},
    {"minus key after the keypad slash", "E0 35 35", "/-", 0, any, any, any, 0, "35"},
    {"keypad enter", "E0 1C E0 9C", "\r", 0, any, any, any, 0},
    {"print screen sends nothing", "E0 2A E0 37 E0 B7 E0 AA", "", 0, any, any, any, 0, ""},
    {"ctrl print screen is the layout's", "1D E0 37", "\x1C", 4},
    {"keypad star", "37 B7", "*"},
    {"added shift make sets shift", "E0 2A 1E", "A", 1},
    {"added shift break clears shift", "2A E0 AA 1E", "a", 0},

    // Terminal switch
    {"alt tab switches and sends nothing", "38 0F 8F B8", "", 0, any, any, 1, any, ""},
    {"ctrl tab switches and sends nothing", "1D 0F", "", 4, any, any, 1, any, "0F 1D"},
    {"altgr ctrl tab switches", "E0 38 1D 0F", "", 6, any, any, 1},
    {"shift alt tab switches", "38 2A 0F", "", 9, any, any, 1},
    {"repeated tab keeps switching", "38 0F 0F 0F", "", 8, any, any, 1, any, "0F 38"},
    {"tab break after alt release sends nothing", "38 0F B8 8F", "", 0, any, any, 1, any, ""},
    {"plain tab", "0F 8F 2A 0F AA", "\t\t", 0, any, any, 0},
    {"altgr tab is a plain tab", "E0 38 0F", "\t", 2, any, any, 0},

    // Protocol bytes and odd bytes
    {"acknowledge and resend are ignored", "FA FE 1E FA 9E", "a", 0, 0, 0, 0, 0, ""},
    {"E0 then FA keeps the prefix", "E0 FA", "", 0, any, any, any, 1},
    {"E0 FA 38 is the right alt", "E0 FA 38 12", "\xA4", 2, any, any, any, 0},
    {"prefix lasts one ordinary byte", "E0 38 38 E0 B8", "", 8, any, any, any, 0},
    {"byte 00 is a make of key 0", "00", "", 0, 0, 0, 0, 0, "00"},
    {"byte EE is a break of key 6E", "6E EE", "\033[2~", 0, any, any, any, any, ""},

    // Pause: one string per press, Ctrl and NumLock untouched
    {"pause", "E1 1D 45 E1 9D C5", "\033[P", 0, 0, 0, 0, 0, ""},
    {"pause twice with numlock on", "45 C5 E1 1D 45 E1 9D C5 E1 1D 45 E1 9D C5 47", "\033[P\033[P7", 0, 0, 1, any, 0, "47"},
    {"pause then letter", "E1 1D 45 E1 9D C5 1E", "\033[Pa", 0},
};

// Puts the bytes next to the name, so that a failure can be replayed without looking up the row.
std::string describe(const Script& s) { return std::string(s.name) + " [" + s.bytes + "]"; }

// gtest finds this by its name and argument type, so it has to stay in the namespace of Script.
// Without it a failing parameter would be printed as a raw dump of the struct.
void PrintTo(const Script& s, std::ostream* out) { *out << describe(s); }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one KeyboardTest already has.
class ScancodeScript : public KeyboardTest, public ::testing::WithParamInterface<Script> {};

TEST_P(ScancodeScript, QueuesAndKeepsState) {
    const Script& s = GetParam();
    typeBytes(std::string(s.bytes));

    // Both sides are turned into hex because the ring holds control bytes and Latin-1 letters that
    // would not print readably. The checks do not stop at the first failure, so one run shows the
    // ring and all the wrong state together.
    EXPECT_EQ(hexBytes(queuedBytes(*console)), hexBytes(s.queued)) << describe(s);
    // The braces keep the EXPECT macro, which expands to an if and else of its own, clear of this
    // if.
    if (s.mask != any) {
        EXPECT_EQ(modifierMask, s.mask) << describe(s);
    }
    if (s.caps != any) {
        EXPECT_EQ(capsLock, s.caps) << describe(s);
    }
    if (s.num != any) {
        EXPECT_EQ(numLock, s.num) << describe(s);
    }
    if (s.switchRequested != any) {
        EXPECT_EQ(switchRequest, s.switchRequested) << describe(s);
    }
    if (s.prefix != any) {
        EXPECT_EQ(extendedPrefix, s.prefix) << describe(s);
    }
    // A pointer test, so the empty string still gets compared.
    if (s.down) {
        EXPECT_EQ(keysDown(), s.down) << describe(s);
    }
}

// gtest accepts only letters, digits and underscores in a test name and requires each to be
// unique. Two rows whose names differ only in punctuation would therefore clash: "a b" and "a:b"
// both become a_b.
std::string scriptName(const ::testing::TestParamInfo<Script>& info) {
    std::string name;
    // The cast matters for bytes above 7Fh: where char is signed they would be negative, which
    // isalnum does not allow.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
    return name;
}

// The full name of a test joins all the parts, as in
// Keyboard/ScancodeScript.QueuesAndKeepsState/plain_letter, which can be given to --gtest_filter
// to run a single row. A new row in scripts becomes a test without any change here.
INSTANTIATE_TEST_SUITE_P(Keyboard, ScancodeScript, ::testing::ValuesIn(scripts), scriptName);

}  // namespace
