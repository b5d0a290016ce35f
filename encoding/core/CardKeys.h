// The card system's fixed constants. They must match the locks' firmware and the cards already in
// a hotel, so each one is a setting of section [CardKeys] whose default is the value below.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvik {

struct CardConstants {
    // Scrambler of the 28-byte main block: XOR the first scrambleCount bytes with scrambleMask1,
    // rotate the block left by scrambleBits bits, XOR every byte with scrambleMask2.
    int scrambleCount = 19;        // ScrambleCount, 1..28
    uint8_t scrambleMask1 = 0x5A;  // ScrambleMask1
    int scrambleBits = 3;          // ScrambleBits, 0..7
    uint8_t scrambleMask2 = 0xC6;  // ScrambleMask2
    // Contact card security code: byte i = card-number byte i XOR securityByte XOR securityKey[i].
    uint8_t securityByte = 0x3D;                           // SecurityByte
    std::array<uint8_t, 3> securityKey{0xA7, 0x52, 0xE1};  // SecurityKey, 6 hex digits
    // Key A = key B of the Mifare common-data sector.
    std::array<uint8_t, 6> commonDataKey{0x3A, 0x9F, 0x57, 0xC1, 0xD2, 0xE8};  // CommonDataKey, 12 hex digits
    // Hotel-code bytes 2 and 3 of the _fx sector-protection calls.
    std::array<uint8_t, 2> fxBytes{0x6B, 0x2D};  // FxBytes, 4 hex digits
    // Two-key triple-DES key of Des2: K1 = bytes 0-7, K2 = bytes 8-14 and a zero byte.
    std::array<uint8_t, 15> des2Key{0x1F, 0x2E, 0x3D, 0x4C, 0x5B, 0x6A, 0x79, 0x88,
                                    0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69};  // Des2Key, 30 hex digits
};

// Exactly 2 * N hexadecimal digits (blanks ignored) into N bytes, or nothing.
template <std::size_t N>
std::optional<std::array<uint8_t, N>> parseHexBytes(const std::string &text);

// Reads [CardKeys] from the settings file. A missing file or key gives the default; a value that
// cannot be read (not hexadecimal, wrong length, out of range) gives the default and a line on
// standard error naming the key.
CardConstants loadCardConstants(const std::string &settingsPath);

}  // namespace tarvik
