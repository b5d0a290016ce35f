// Mifare sector protection: switching a record sector between the transport key and the card's own
// key, the Mifare system card, and the common-data sector under the system's common-data key.
// Each takes the caller's array (one byte per element), already checked for null.
#pragma once

#include <array>
#include <cstdint>

#include "CardBlock.h"

namespace tarvik {

int16_t m1EncryptCard(const int16_t *args, bool fx);
int16_t m1RestoreCard(const int16_t *args, bool fx);
int16_t m1EncodeClientCard(const int16_t *args);
int16_t m1WriteCommonData(const int16_t *record);
int16_t m1ReadCommonData(int16_t *record);

// The 48 bytes of the common-data sector from the caller's record: its elements 0-26 and 31-46,
// the hotel code in 27-30, the 8-bit sum of bytes 16-46 in 47.
std::array<uint8_t, 48> commonDataBytes(const int16_t *record, const HotelCode &hotel);

}  // namespace tarvik
