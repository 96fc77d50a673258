// Where the launcher feeds the front ends' queued keys into the machine, on
// the model thread: at the top of every pass of the poll loop, the keys that
// fit into the input ring of the console on display; at every tick of the
// DOS shell's child, those that fit into the BIOS key buffer.
#pragma once

#include "linux/frontend/key_poster.h"

// Room kept free in the input ring for the replies a console queues there
// itself (cursor and status reports) while the keys of one pass arrive.
const unsigned replyRoom = 64;

void feedKeysAtPass(KeyPoster& poster);
void feedKeysDuringShell(KeyPoster& poster);
