/*
 * Builds and checks the encoders' byte formats as pure functions over caller buffers: the S-frame
 * with an 8-bit sum of its payload alone, the M1 packet closed by an inverted XOR check and 0x03,
 * and the image block, which FinishImage accepts only at 2049 or 8193 bytes with a matching
 * trailing sum.
 */
#include "Frame.h"

#include <cstring>

namespace velmor {

uint8_t Sum8(const uint8_t *bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

size_t BuildSFrame(const uint8_t *payload, size_t n, uint8_t *out) {
    if (n > MaxFramePayload) return 0;
    out[0] = FrameStart;
    out[1] = static_cast<uint8_t>(n);
    if (n) std::memcpy(out + 2, payload, n);
    out[2 + n] = Sum8(payload, n);
    return n + 3;
}

size_t BuildM1Packet(uint8_t command, const uint8_t *params, size_t l, uint8_t *out) {
    out[0] = 0x00;
    out[1] = command;
    out[2] = static_cast<uint8_t>(l);
    uint8_t check = command ^ static_cast<uint8_t>(l);
    for (size_t i = 0; i < l; ++i) {
        out[3 + i] = params[i];
        check ^= params[i];
    }
    out[3 + l] = static_cast<uint8_t>(~check);
    out[4 + l] = 0x03;
    return l + 5;
}

bool ImageIsLarge(const uint8_t *buffer, size_t received) {
    return received >= 2 && buffer[0] == 0x08 && buffer[1] == 0xF7;
}

int16_t FinishImage(uint8_t *buffer, size_t count) {
    if (count != ImageSmall + 1 && count != ImageLarge + 1) return -12;
    if (Sum8(buffer, count - 1) != buffer[count - 1]) return -12;
    // Byte 8192 lies past both blocks' data, so the size mark, 8 for a large block and 2 for a
    // small one, never overwrites data.
    buffer[ImageLarge] = count == ImageLarge + 1 ? 8 : 2;
    return 1;
}

}  // namespace velmor
