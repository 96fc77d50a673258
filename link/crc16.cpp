// CRC-16 over a block of bytes.
#include "link/crc16.h"

uint16_t crc16(const uint8_t* data, size_t count, uint16_t crc) {
    for (size_t i = 0; i < count; ++i) crc = crc16Step(crc, data[i]);
    return crc;
}
