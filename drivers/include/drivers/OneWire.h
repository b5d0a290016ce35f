// 1-Wire adapter for iButton keys.
#pragma once

#include <cstdint>

namespace pardova::drivers {

class OneWire {
public:
    virtual ~OneWire() = default;

    // A session handle above 0, or 0 / negative when the port cannot be used.
    virtual long startSession(int port, int portType) = 0;
    // 1 = adapter ready.
    virtual int setup(long session) = 0;
    // 1 = presence pulse, 2 = alarming presence, 0 = no device, negative = adapter error.
    virtual int touchReset(long session) = 0;
    // Sends one byte and returns the byte read back at the same time.
    virtual int touchByte(long session, int byte) = 0;
    virtual void endSession(long session) = 0;
};

}  // namespace pardova::drivers
