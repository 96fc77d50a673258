// Far memory of the real PC beyond pc.h: single bytes anywhere in the first
// megabyte, for the run time's own readers (the environment block).
#pragma once

#include "pc/pc.h"

uint8_t readFarByte(FarAddress address);
