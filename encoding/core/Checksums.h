// The two checksums of the card data: CRC-16/MODBUS over the card record and CRC-8/MAXIM (the
// 1-Wire CRC) over card numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvik {

struct Crc16Bytes {
    uint8_t lo;
    uint8_t hi;
};

// CRC-16/MODBUS: register 0xFFFF, reflected polynomial 0xA001, no final XOR. A string followed
// by its own CRC (low byte, then high byte) checks to 0.
Crc16Bytes crc16(const uint8_t *bytes, std::size_t length);

// CRC-8/MAXIM: polynomial x^8 + x^5 + x^4 + 1 processed least significant bit first, start 0.
uint8_t crc8(const uint8_t *bytes, std::size_t length);

// 8-bit sum modulo 256, used by the common-data sector and the hand-held frames.
uint8_t sum8(const uint8_t *bytes, std::size_t length);

}  // namespace tarvik
