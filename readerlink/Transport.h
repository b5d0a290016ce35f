// The byte transport under the link: a serial device here, a scripted peer in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmor {

class Transport {
public:
    enum class Wait { Ready, TimedOut, Failed };
    enum class Open { Ok, CannotOpen, BadSettings };

    virtual ~Transport() = default;
    virtual Open open(const std::string &device, int32_t baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes every byte or fails (false). `deadlineMs` bounds a peer that stops reading.
    virtual bool write(const uint8_t *bytes, size_t count, int deadlineMs) = 0;
    // Waits up to timeoutMs for a byte to be readable.
    virtual Wait waitReadable(int timeoutMs) = 0;
    // Reads one byte, waiting up to timeoutMs; false on a fault or when none came.
    virtual bool readByte(uint8_t &out, int timeoutMs) = 0;
    virtual void discardInput() = 0;
    // The short pause after a failed wait, which lets a line settle.
    virtual void pause(int ms);
};

// The serial device transport (termios, poll deadlines).
std::unique_ptr<Transport> MakeSerialTransport();

// Tests may put another transport under the link; null restores the serial one.
void SetTransportForTesting(std::unique_ptr<Transport> transport);
// Tests may shorten the link's time: every time-out, and with them the calls' deadlines and
// their margin, becomes percent / 100 of itself. 100 restores it. The wire time stays.
void SetTimeScaleForTesting(int percent);

}  // namespace velmor
