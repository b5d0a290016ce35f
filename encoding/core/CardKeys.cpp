/*
 * Loads the card-system constants from section [CardKeys] of the settings file, starting from the
 * defaults in CardConstants. Each key that is present and parses replaces its default. KeyReader
 * wraps the ini file: number() takes decimal or 0x hexadecimal within a range, and bytes() takes a
 * fixed count of hexadecimal bytes. An absent key keeps its default silently; a malformed one
 * keeps it and prints the key name. parseHexBytes is defined here and instantiated for the sizes
 * the constants use.
 */
#include "CardKeys.h"

#include <cctype>
#include <cstdio>

#include "IniFile.h"

namespace tarvik {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Decimal or "0x" hexadecimal, the whole text, within [lo, hi].
std::optional<int> parseSmallNumber(const std::string &text, int lo, int hi) {
    if (text.empty()) return std::nullopt;
    // Plain "0x" is not hexadecimal here and fails as a decimal number on the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    long value = 0;
    for (std::size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const int d =
            hex ? hexDigit(text[i]) : (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1);
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + d;
        // Stopping as soon as the value passes hi keeps long input from overflowing; e.g. "0x1C"
        // with hi 28 gives 28, while "0x1D" fails.
        if (value > hi) return std::nullopt;
    }
    if (value < lo) return std::nullopt;
    return static_cast<int>(value);
}

class KeyReader {
public:
    explicit KeyReader(const std::string &path) : ini_(path) {}

    // The cast is in range because lo and hi are chosen to fit T, e.g. 0..255 for the uint8_t
    // masks.
    template <typename T>
    void number(const char *key, T &target, int lo, int hi) {
        const auto text = value(key);
        if (!text) return;
        if (const auto v = parseSmallNumber(*text, lo, hi)) {
            target = static_cast<T>(*v);
        } else {
            complain(key);
        }
    }

    template <std::size_t N>
    void bytes(const char *key, std::array<uint8_t, N> &target) {
        const auto text = value(key);
        if (!text) return;
        if (const auto v = parseHexBytes<N>(*text)) {
            target = *v;
        } else {
            complain(key);
        }
    }

private:
    // Checks for the key first, so an absent key gives nothing and is never reported as invalid.
    std::optional<std::string> value(const char *key) const {
        if (!ini_.hasKey("CardKeys", key)) return std::nullopt;
        return ini_.readString("CardKeys", key);
    }
    // Names the key only: its value may be a key of the card system, and it never goes to a log.
    static void complain(const char *key) {
        std::fprintf(stderr, "Tarvik: [CardKeys] %s has a value that is not valid; the default is used\n", key);
    }

    pardova::IniFile ini_;
};

}  // namespace

// Blanks may stand anywhere. Each digit shifts into byte nibbles / 2, so "3A 9F" gives 0x3A, 0x9F.
// Extra digits fail before they are written, and too few fail at the end, as does empty text.
template <std::size_t N>
std::optional<std::array<uint8_t, N>> parseHexBytes(const std::string &text) {
    std::array<uint8_t, N> out{};
    std::size_t nibbles = 0;
    for (char c : text) {
        if (c == ' ') continue;
        const int d = hexDigit(c);
        if (d < 0 || nibbles >= 2 * N) return std::nullopt;
        out[nibbles / 2] = static_cast<uint8_t>((out[nibbles / 2] << 4) | d);
        ++nibbles;
    }
    if (nibbles != 2 * N) return std::nullopt;
    return out;
}

// The template body lives only in this file, so only these sizes can be linked from other files.
template std::optional<std::array<uint8_t, 2>> parseHexBytes<2>(const std::string &);
template std::optional<std::array<uint8_t, 3>> parseHexBytes<3>(const std::string &);
template std::optional<std::array<uint8_t, 4>> parseHexBytes<4>(const std::string &);
template std::optional<std::array<uint8_t, 6>> parseHexBytes<6>(const std::string &);
template std::optional<std::array<uint8_t, 15>> parseHexBytes<15>(const std::string &);

// Each key is read on its own; a bad value affects only its own field.
CardConstants loadCardConstants(const std::string &settingsPath) {
    CardConstants c;
    KeyReader r(settingsPath);
    r.number("ScrambleCount", c.scrambleCount, 1, 28);
    r.number("ScrambleMask1", c.scrambleMask1, 0, 255);
    r.number("ScrambleBits", c.scrambleBits, 0, 7);
    r.number("ScrambleMask2", c.scrambleMask2, 0, 255);
    r.number("SecurityByte", c.securityByte, 0, 255);
    r.bytes("SecurityKey", c.securityKey);
    r.bytes("CommonDataKey", c.commonDataKey);
    r.bytes("FxBytes", c.fxBytes);
    r.bytes("Des2Key", c.des2Key);
    return c;
}

}  // namespace tarvik
