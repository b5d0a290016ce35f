// Mifare (ISO 14443A, MIFARE Classic) reader. Results: 0 = success.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace pardova::drivers {

class MifareReader {
public:
    virtual ~MifareReader() = default;

    virtual int init(int port, int baud) = 0;
    // 0 = the reader answers.
    virtual int config() = 0;
    // mode 0 = idle cards only, 1 = all cards (halted ones too).
    virtual int request(int mode, uint16_t &tagType) = 0;
    // The UID bytes least significant first as one 32-bit value.
    virtual int anticoll(uint32_t &uid) = 0;
    virtual int select(uint32_t uid, uint8_t &size) = 0;
    // keyType 0 = key A, 1 = key B. A failure leaves the card halted: request and select again.
    virtual int authKey(int keyType, int sector, const uint8_t key[6]) = 0;
    virtual int read(int block, uint8_t out[16]) = 0;
    virtual int write(int block, const uint8_t data[16]) = 0;
    virtual int halt() = 0;
    virtual int alarm(int a, int b, int c, int d) = 0;
    virtual int reset(int milliseconds) = 0;
    virtual int close() = 0;
    virtual int exit() = 0;
    // Pause a real card needs after its keys changed before it is selected anew (5 seconds);
    // the simulated card needs none.
    virtual void settleAfterKeyChange() { std::this_thread::sleep_for(std::chrono::seconds(5)); }
};

}  // namespace pardova::drivers
