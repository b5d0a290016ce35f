/*
 * Builds and checks the protected forms of the 28-byte main block. Sealing writes the check bytes
 * first and then scrambles the whole block, and opening unscrambles before it checks. Contact and
 * Mifare blocks carry a CRC of bytes 0-24, masked with s0, in bytes 25-26; T5557 blocks carry the
 * CRC low byte of bytes 0-26 in byte 27. The shared constants also give the Mifare card key, the
 * blank protected record and the contact security code.
 */
#include "CardBlock.h"

#include <algorithm>

#include "Checksums.h"

namespace tarvik {

namespace {

// Rotates the block as one bit string: each byte keeps its low bits shifted up and takes the top
// bits of the next byte. Byte 0 is saved first so the last byte can wrap around to it, e.g. bits 3
// on 0x81 then 0x40 gives byte 0 = 0x0A.
void rotateLeft(MainBlock &b, int bits) {
    if (bits == 0) return;
    const uint8_t first = b[0];
    for (std::size_t i = 0; i < b.size(); ++i) {
        const uint8_t next = i + 1 < b.size() ? b[i + 1] : first;
        b[i] = static_cast<uint8_t>((b[i] << bits) | (next >> (8 - bits)));
    }
}

// Walks from the end so that b[i - 1] is still unrotated when it is read; the saved last byte
// supplies the bits that wrap into byte 0.
void rotateRight(MainBlock &b, int bits) {
    if (bits == 0) return;
    const uint8_t last = b.back();
    for (std::size_t i = b.size(); i-- > 0;) {
        const uint8_t prev = i > 0 ? b[i - 1] : last;
        b[i] = static_cast<uint8_t>((b[i] >> bits) | (prev << (8 - bits)));
    }
}

void xorFirst(MainBlock &b, int count, uint8_t mask) {
    for (int i = 0; i < count && i < static_cast<int>(b.size()); ++i)
        b[i] ^= mask;
}

MainBlock copyBlock(const uint8_t *bytes) {
    MainBlock b;
    std::copy(bytes, bytes + b.size(), b.begin());
    return b;
}

}  // namespace

Record indexRecord() {
    Record r;
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(i);
    return r;
}

// Masks only the first scrambleCount bytes, rotates, then masks all 28 bytes; unscramble must
// apply the inverse steps in exactly the reverse order.
void scramble(MainBlock &block, const CardConstants &k) {
    xorFirst(block, k.scrambleCount, k.scrambleMask1);
    rotateLeft(block, k.scrambleBits);
    xorFirst(block, 28, k.scrambleMask2);
}

void unscramble(MainBlock &block, const CardConstants &k) {
    xorFirst(block, 28, k.scrambleMask2);
    rotateRight(block, k.scrambleBits);
    xorFirst(block, k.scrambleCount, k.scrambleMask1);
}

MainBlock sealMainBlock(const uint8_t *entries, uint8_t s0, const CardConstants &k) {
    MainBlock b = copyBlock(entries);
    const Crc16Bytes crc = crc16(b.data(), 25);
    b[25] = crc.lo ^ s0;
    b[26] = static_cast<uint8_t>(~(crc.hi ^ s0));
    scramble(b, k);
    return b;
}

// out holds the unscrambled block even when the check fails.
bool openMainBlock(const uint8_t *onCard, uint8_t s0, const CardConstants &k, MainBlock &out) {
    out = copyBlock(onCard);
    unscramble(out, k);
    out[25] ^= s0;
    // Undoes the complement and the s0 mask of the seal, leaving the raw CRC high byte.
    out[26] = static_cast<uint8_t>(~out[26] ^ s0);
    // Passes only when the CRC of bytes 0-26, with the restored check bytes in 25-26, comes out
    // zero.
    const Crc16Bytes crc = crc16(out.data(), 27);
    return crc.lo == 0 && crc.hi == 0;
}

MainBlock sealT5557Block(const uint8_t *entries, const CardConstants &k) {
    MainBlock b = copyBlock(entries);
    b[27] = crc16(b.data(), 27).lo;
    scramble(b, k);
    return b;
}

bool openT5557Block(const uint8_t *onCard, const CardConstants &k, MainBlock &out) {
    out = copyBlock(onCard);
    unscramble(out, k);
    return crc16(out.data(), 27).lo == out[27];
}

void sealExtBlock(Record &record) {
    const Crc16Bytes crc = crc16(record.data() + 32, 14);
    record[46] = crc.lo;
    record[47] = crc.hi;
}

// Each byte is built from the ones before it, so the order of assignments matters; byte 3 is hotel
// byte 3 rotated left by one bit, XOR the first UID byte.
MifareKey cardKey(const uint8_t uid[3], const HotelCode &hotel) {
    const Crc16Bytes c1 = crc16(uid, 3);
    MifareKey key{};
    key[0] = static_cast<uint8_t>(~c1.lo);
    key[1] = static_cast<uint8_t>(~c1.hi);
    key[2] = hotel[2] ^ key[1];
    key[3] = static_cast<uint8_t>(((hotel[3] << 1) | (hotel[3] >> 7)) ^ uid[0]);
    const Crc16Bytes c2 = crc16(key.data(), 4);
    key[4] = c2.hi ^ key[0];
    key[5] = c2.lo ^ key[2];
    return key;
}

MainBlock blankProtectedBlock(const HotelCode &hotel, uint8_t s0, const CardConstants &k) {
    Record r = indexRecord();
    r[0] = kBlankMarker;
    std::copy(hotel.begin(), hotel.end(), r.begin() + kHotelEntry);
    return sealMainBlock(r.data(), s0, k);
}

std::array<uint8_t, 3> contactSecurityCode(const uint8_t number[3], const CardConstants &k) {
    std::array<uint8_t, 3> code{};
    for (int i = 0; i < 3; ++i)
        code[i] = number[i] ^ k.securityByte ^ k.securityKey[i];
    return code;
}

}  // namespace tarvik
