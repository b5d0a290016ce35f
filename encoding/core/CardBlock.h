// The card record every key card carries, and its protection: the 28-byte main block sealed with
// check bytes and scrambled, the extension block with its own CRC, and the Mifare card key.
#pragma once

#include <array>
#include <cstdint>

#include "CardKeys.h"

namespace tarvik {

using Record = std::array<uint8_t, 64>;     // the logical card record, entries 0-63
using MainBlock = std::array<uint8_t, 28>;  // entries 0-27 as they lie on the card
using HotelCode = std::array<uint8_t, 4>;
using MifareKey = std::array<uint8_t, 6>;

constexpr uint8_t kBlankMarker = 0x63;  // entry 0 of a cleared card
constexpr uint8_t kExtMarker = 0xF8;    // entry 45 when the extension block carries data
constexpr int kKindEntry = 24;
constexpr int kHotelEntry = 20;
constexpr int kFlagEntry = 19;
constexpr int kExtStart = 32;
constexpr int kExtMarkerEntry = 45;
constexpr uint8_t kBlankKind = 20;  // the kind reported for a cleared card
constexpr MifareKey kTransportKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Every entry holds its own index.
Record indexRecord();

void scramble(MainBlock &block, const CardConstants &k);
void unscramble(MainBlock &block, const CardConstants &k);

// Contact and Mifare form: check bytes 25-26 from the CRC of bytes 0-24 and the card's first
// number byte s0, then scrambled. Byte 27 keeps its value.
MainBlock sealMainBlock(const uint8_t *entries, uint8_t s0, const CardConstants &k);
// Unscrambles and undoes the check bytes; false when the block fails its check.
bool openMainBlock(const uint8_t *onCard, uint8_t s0, const CardConstants &k, MainBlock &out);

// T5557 form: byte 27 = low byte of the CRC of bytes 0-26 (25-26 are the card's number).
MainBlock sealT5557Block(const uint8_t *entries, const CardConstants &k);
bool openT5557Block(const uint8_t *onCard, const CardConstants &k, MainBlock &out);

// Entries 46-47 = CRC of entries 32-45 (low byte, high byte).
void sealExtBlock(Record &record);

// Key A of the record sector of a Mifare card: from UID bytes u0 u1 u2 (least significant first)
// and bytes 2 and 3 of the hotel code.
MifareKey cardKey(const uint8_t uid[3], const HotelCode &hotel);

// The record of a blank card: byte i = i, byte 0 = the blank marker, bytes 20-23 = the hotel code,
// sealed with s0. Mifare sector protection writes it; the card simulator prepares blank cards with it.
MainBlock blankProtectedBlock(const HotelCode &hotel, uint8_t s0, const CardConstants &k);

// The SLE4442 security code of a contact card from its number bytes (addresses 60-62).
std::array<uint8_t, 3> contactSecurityCode(const uint8_t number[3], const CardConstants &k);

}  // namespace tarvik
