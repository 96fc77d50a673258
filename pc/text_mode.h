// 80 columns by 50 rows of the 8x8 font, plus a 51st status row.
#pragma once

#include <stdint.h>

void setTextMode();
void setDisplayEnd(uint16_t scanLines);
