/*
 * Converts settings texts to the library's numbers by arithmetic on their first characters. charAt
 * returns 0 past the end, so an empty or short text reads as if it ended in a zero character
 * rather than failing.
 */
#include "SettingsText.h"

#include <cctype>

namespace tarvik {

namespace {

int charAt(const std::string &text, std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;  // the terminating zero
}

int nibble(int c) {
    // Any character that is not a hexadecimal digit counts as 0.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

uint8_t portFromText(const std::string &text) {
    return static_cast<uint8_t>(charAt(text, 0) - 47);
}

int16_t lockTypeFromText(const std::string &text) {
    return static_cast<int16_t>(charAt(text, 0) - 47);
}

uint8_t sectorFromText(const std::string &text) {
    const int first = charAt(text, 0) - '0';
    // With two or more characters, the first two are read as decimal digits ("12" gives 12) and
    // any further ones are ignored.
    if (text.size() >= 2) return static_cast<uint8_t>(10 * first + (charAt(text, 1) - '0'));
    return static_cast<uint8_t>(first);
}

HotelCode hotelCodeFromText(const std::string &text) {
    HotelCode code{};
    for (int i = 0; i < 4; ++i) {
        // Characters 2i and 2i+1 form one byte, stored from the top down: "12345678" gives the
        // bytes 78 56 34 12.
        const int b = nibble(charAt(text, 2 * i)) << 4 | nibble(charAt(text, 2 * i + 1));
        code[3 - i] = static_cast<uint8_t>(b);
    }
    return code;
}

}  // namespace tarvik
