// Contact IC card reader (SLE4442 key cards, 24C64 data cards). Results: 0 = success.
#pragma once

#include <cstdint>

namespace pardova::drivers {

class ContactReader {
public:
    virtual ~ContactReader() = default;

    // Opens the reader on a port index (0 = first port); false when no reader answers there.
    virtual bool open(int portIndex, int baud) = 0;
    virtual void close() = 0;
    // 0 = reader ready.
    virtual int status() = 0;

    // SLE4442 main memory (256 bytes).
    virtual int read4442(int address, int length, uint8_t *out) = 0;
    virtual int write4442(int address, int length, const uint8_t *data) = 0;
    // Compares the 3-byte programmable security code; 0 = accepted, the card is open for writing.
    virtual int presentCode4442(const uint8_t code[3]) = 0;
    virtual int readErrorCounter4442(int &counter) = 0;
    virtual int readProtection4442(uint8_t bits[4]) = 0;

    // 24C64 data cards (8192 bytes). check = 0 when such a card lies in the reader.
    virtual int check24c64() = 0;
    virtual int read24c64(int address, int length, uint8_t *out) = 0;

    virtual int beep(int tenthsOfSecond) = 0;
};

}  // namespace pardova::drivers
