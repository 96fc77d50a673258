// CRC-16 of the link frames: polynomial 1021h, initial value FFFFh, no
// final XOR (the CCITT "false" variant), computed a byte at a time without
// a table so that it costs no data space in the resident DOS service.
#pragma once

#include <stddef.h>
#include <stdint.h>

const uint16_t crc16Initial = 0xFFFF;

inline uint16_t crc16Step(uint16_t crc, uint8_t byte) {
    uint8_t x = uint8_t((crc >> 8) ^ byte);
    x ^= uint8_t(x >> 4);
    return uint16_t((crc << 8) ^ (uint16_t(x) << 12) ^ (uint16_t(x) << 5) ^ x);
}

uint16_t crc16(const uint8_t* data, size_t count, uint16_t crc = crc16Initial);
