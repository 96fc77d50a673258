// UTF-8 text read one character at a time, and shown safely in messages.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Reads the character at `*at` (before `end`) into `codePoint` and moves
// `*at` past it. False for a byte that starts no well-formed character
// (a stray continuation byte, a cut or overlong sequence, a surrogate, a
// value above 10FFFFh); `*at` then moves past that one byte.
bool nextUtf8(const char** at, const char* end, uint32_t* codePoint);

// `text` (UTF-8, or not) as a message may quote it: at most `characters`
// characters, then "..."; control characters and bytes that are not UTF-8
// written as \xNN, so that nothing of it acts on the terminal that shows
// the message.
std::string quotedForMessage(const std::string& text, size_t characters = 60);
