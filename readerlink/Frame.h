// The byte formats the encoders speak, as pure functions over byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor {

inline constexpr uint8_t FrameStart = 0x53;      // 'S'
inline constexpr size_t CommandBufferSize = 60;  // the framed commands' buffer
inline constexpr size_t MaxFramePayload = CommandBufferSize - 3;
inline constexpr size_t ImageSmall = 2048, ImageLarge = 8192;
inline constexpr size_t ImageBufferSize = ImageLarge + 1;

// 8-bit sum of bytes.
uint8_t Sum8(const uint8_t *bytes, size_t count);

// S-frame: 0x53, N, payload, sum of the payload. Writes N + 3 bytes into out (room for them is
// the caller's); returns that count, or 0 when N is above MaxFramePayload.
size_t BuildSFrame(const uint8_t *payload, size_t n, uint8_t *out);

// M1 packet: 0x00, command, L, parameters, ~(command ^ L ^ parameters), 0x03. Returns L + 5.
size_t BuildM1Packet(uint8_t command, const uint8_t *params, size_t l, uint8_t *out);

// An image block holds 8192 data bytes when its first two bytes are 0x08 0xF7, else 2048.
bool ImageIsLarge(const uint8_t *buffer, size_t received);

// Checks a received image block of `count` bytes (data then checksum) in a buffer of
// ImageBufferSize bytes and marks its size in kilobytes at byte 8192. 1, or -12 for a wrong
// length or checksum.
int16_t FinishImage(uint8_t *buffer, size_t count);

}  // namespace velmor
