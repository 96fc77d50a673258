// The sending end's packing of data frames: the encoder of the data stream
// and the packed payload of every frame in flight, kept until it is
// acknowledged so that a frame sent again is the same bytes (the stream's
// window has moved on since it was packed). The bridge attaches one with
// Link::usePacker; it takes about 64 KiB.
#pragma once

#include <stdint.h>

#include "link/link.h"
#include "link/lz_encoder.h"

struct LinkPacker {
    LzEncoder encoder;
    uint8_t payloads[linkMaxWindow][frameMaxPayload];  // by slot index
};
