/*
 * Computes the card data's three checksums, each a byte-by-byte loop over the caller's buffer with
 * no shared state. A length of 0 returns each start value: FF FF for crc16, 0 for crc8 and sum8.
 */
#include "Checksums.h"

namespace tarvik {

Crc16Bytes crc16(const uint8_t *bytes, std::size_t length) {
    uint16_t reg = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        reg ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? static_cast<uint16_t>((reg >> 1) ^ 0xA001) : reg >> 1;
    }
    // Returned low byte first, the order in which the CRC follows the record.
    return {static_cast<uint8_t>(reg & 0xFF), static_cast<uint8_t>(reg >> 8)};
}

uint8_t crc8(const uint8_t *bytes, std::size_t length) {
    uint8_t reg = 0;
    for (std::size_t i = 0; i < length; ++i) {
        uint8_t b = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((reg ^ b) & 1) != 0;
            reg >>= 1;
            if (mix) reg ^= 0x8C;
            b >>= 1;
        }
    }
    return reg;
}

uint8_t sum8(const uint8_t *bytes, std::size_t length) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum += bytes[i];
    // Only the low 8 bits of the total are kept: 200 + 100 gives 44.
    return static_cast<uint8_t>(sum & 0xFF);
}

}  // namespace tarvik
