// The one link of the process and the steps the family commands are built from.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "EncoderResults.h"
#include "Frame.h"

namespace velmor {

// The link's own time-outs, in milliseconds.
inline constexpr int FirstByteWaitMs = 1000;    // the wait for a reply frame's first byte
inline constexpr int WaitReadTimeoutMs = 3000;  // WaitForCommRxd's wait, and the read time-out it sets
inline constexpr int CallMarginMs = 500;        // what a call may take beyond its budget

// What one call to the link may spend: the time-outs of its steps summed over its tries, and
// the bytes it sends and receives, which take 10 bits each on the wire at the port's speed.
struct CallBudget {
    long long timeoutsMs = 0;
    size_t wireBytes = 0;
};
constexpr CallBudget operator+(CallBudget a, CallBudget b) {
    return {a.timeoutsMs + b.timeoutsMs, a.wireBytes + b.wireBytes};
}
constexpr CallBudget operator*(int n, CallBudget b) {
    return {n * b.timeoutsMs, static_cast<size_t>(n) * b.wireBytes};
}

// The budgets of the steps.
constexpr CallBudget Sending(size_t bytes) {
    return {0, bytes};
}
constexpr CallBudget FrameSent(size_t payload) {
    return Sending(payload + 3);
}
// A reply frame: the wait for its first byte, then the whole frame within one read time-out.
constexpr CallBudget FrameReply(int timeoutSeconds, size_t capacity = CommandBufferSize) {
    return {FirstByteWaitMs + (timeoutSeconds > 0 ? timeoutSeconds * 1000LL : 0), capacity + 2};
}
constexpr CallBudget FrameExchange(size_t payload, int timeoutSeconds) {
    return FrameSent(payload) + FrameReply(timeoutSeconds);
}
// Tries of a hunting loop, each a WaitForCommRxd or a read of one byte at the read time-out a
// wait sets.
constexpr CallBudget Tries(int n) {
    return n * CallBudget{WaitReadTimeoutMs, 1};
}
// Bytes read one after the other once a wait saw the first: one read time-out for all of them.
constexpr CallBudget ReadRun(size_t bytes) {
    return {WaitReadTimeoutMs, bytes};
}

// The deadline of one call, set on entry by every export that uses the line and kept until it
// returns: the budget and CallMarginMs from now. Waits and reads end at the deadline as they end when their own
// time-out passes, and nothing more is sent after it, so a call that runs out of time answers
// what it answers when a read times out. A call made inside another keeps the earlier deadline.
class CallDeadline {
public:
    explicit CallDeadline(CallBudget budget);
    ~CallDeadline();
    CallDeadline(const CallDeadline &) = delete;
    CallDeadline &operator=(const CallDeadline &) = delete;

private:
    std::optional<std::chrono::steady_clock::time_point> enclosing_;
};

// Bytes of key material in the S-frames of one call, as positions in their payloads. The wire
// trace (VELMOR_TRACE=1) prints <key> for them and for the frame's check byte, a sum over them.
struct KeySpan {
    size_t from = 0, count = 0;
    bool empty() const { return count == 0; }
    bool holds(size_t i) const { return i >= from && i < from + count; }
};
class KeyBytes {
public:
    KeyBytes(KeySpan sent, KeySpan received);
    ~KeyBytes();
    KeyBytes(const KeyBytes &) = delete;
    KeyBytes &operator=(const KeyBytes &) = delete;
};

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
