// The bridge's three ways of meeting its peer, each until the bridge is
// told to stop (status 0) or its line fails (status 1).
#pragma once

#include <stdint.h>

#include "bridge/bridge.h"
#include "bridge/options.h"

// `token` is what a peer's hello must carry, or null (a serial line without
// a token file).
int serveSerial(Bridge& bridge, const BridgeOptions& options, const uint8_t* token, int stopFd);
int serveListening(Bridge& bridge, const BridgeOptions& options, const uint8_t* token, int stopFd);
int serveConnecting(Bridge& bridge, const BridgeOptions& options, const uint8_t* token, int stopFd);
