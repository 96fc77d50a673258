// The secret a TCP peer's hello must carry: 128 random bits, kept in a file
// as 32 hex digits that only its owner may read.
#pragma once

#include <stdint.h>

#include <string>

#include "link/link.h"

struct BridgeToken {
    uint8_t bytes[linkTokenBytes];
    std::string path;
    bool created = false;  // the file was missing and now holds a new token
};

// Reads the token from `path`, or creates the file with a new random token
// (mode 0600) when it does not exist. Refuses a file that is not a regular
// file of this user, or that anyone else may read or write. False with a
// one-line reason in `error`.
bool loadOrCreateToken(const std::string& path, BridgeToken* token, std::string* error);

// Where the token lives when no file is named: $XDG_RUNTIME_DIR, else the
// home folder.
std::string defaultTokenPath();

// 32 hex digits and an optional newline; false when `text` is anything else.
bool parseToken(const std::string& text, uint8_t* bytes);
std::string formatToken(const uint8_t* bytes);
