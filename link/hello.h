// The hello, the one frame that sets a link up: what an end is and what it
// takes, and the token when it has one. Its layout is written down here
// alone, in the order the fields go on the wire:
//   version, ttys, largest payload taken, flags, receive room per tty
//   (word), the sender's instance (word), the instance it knows of the
//   other end (word, 0: none), then the 16-byte token if it has one.
#pragma once

#include <stdint.h>

#include "link/payload.h"

const uint8_t linkTokenBytes = 16;

// Flags: bit 0 says the sender is up. The other bits are for capabilities
// that a later end may offer; an end takes only those it knows, and one
// that knows none of them ignores them.
const uint8_t helloFlagUp = 0x01;
// What the sender can do with packed data frames: an end that knows neither
// bit ignores them, so an old peer on either side gets its data as it is.
const uint8_t helloFlagUnpacks = 0x02;  // it takes packed data frames
const uint8_t helloFlagPacks = 0x04;    // it packs its data frames for a peer that takes them

struct Hello {
    uint8_t version;
    uint8_t ttys;
    uint8_t maxPayload;
    uint8_t flags;
    uint16_t rxCapacity;
    uint16_t instance;
    uint16_t knownPeer;
    const uint8_t* token;  // linkTokenBytes, or null: none

    static const uint8_t fixedBytes = 10;
    static const uint8_t largestBytes = fixedBytes + linkTokenBytes;

    void write(PayloadWriter* out) const {
        out->byte(version);
        out->byte(ttys);
        out->byte(maxPayload);
        out->byte(flags);
        out->word(rxCapacity);
        out->word(instance);
        out->word(knownPeer);
        if (token) out->bytes(token, linkTokenBytes);
    }
    // False when the fixed part is not all there; `token` points into the
    // payload when a whole token follows it.
    bool read(PayloadReader* in) {
        version = in->byte();
        ttys = in->byte();
        maxPayload = in->byte();
        flags = in->byte();
        rxCapacity = in->word();
        instance = in->word();
        knownPeer = in->word();
        if (!in->whole()) return false;
        token = in->left() >= linkTokenBytes ? in->bytes(linkTokenBytes) : nullptr;
        return true;
    }
};
