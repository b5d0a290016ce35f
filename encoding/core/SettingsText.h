// How the card library reads its settings values: character arithmetic on the first characters,
// as the settings file has always been read (no range checks except where the callers make them).
#pragma once

#include <cstdint>
#include <string>

#include "CardBlock.h"

namespace tarvik {

// [Config] CommProt: port number = first character code - 47 ("0" = port 1).
uint8_t portFromText(const std::string &text);
// [Config] LockType: lock type code = first character code - 47 ("1" = 2, the contact card).
int16_t lockTypeFromText(const std::string &text);
// [Config] Sector: one or two decimal digits; an empty text gives 0 - '0' stored in a byte (208).
uint8_t sectorFromText(const std::string &text);
// [SystemInfo] Pass: the first 8 characters as the hexadecimal digits of a 32-bit number, stored
// least significant byte first. A character that is not a hexadecimal digit counts as 0, and a
// shorter text is read as if padded with zeros on the right.
HotelCode hotelCodeFromText(const std::string &text);

}  // namespace tarvik
