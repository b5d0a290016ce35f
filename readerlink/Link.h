// The one link of the process and the steps the family commands are built from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EncoderResults.h"
#include "Frame.h"

namespace velmor {

bool LinkIsOpen();
// The command buffer of the framed commands: the command goes in, the reply comes back.
uint8_t *CommandBuffer();

// Receives one S-frame into buffer (capacity bytes); the length byte may not announce more
// than the buffer holds.
int16_t ReceiveFrame(uint8_t *buffer, size_t capacity, int timeoutSeconds);
// SendFrame on the command buffer, then the reply into it; the status rule applied: 1 when the
// encoder reports done, the negative code it reports otherwise.
int16_t FramedCommand(size_t payload, int timeoutSeconds);
// After the sync byte: the rest of an image block into an 8193-byte buffer.
int16_t ReceiveImage(uint8_t *buffer);
// Sends one byte as it is.
int16_t SendByte(uint8_t byte);

}  // namespace velmor
