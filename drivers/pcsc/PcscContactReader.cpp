// SLE4442 key cards and 24C64 data cards through a PC/SC contact memory-card reader. Commands
// (class FF):
//   select card type          FF A4 00 00 01 <06 = SLE4442 | 02 = I2C card with 2-byte addresses>
//   read                      FF B0 <address hi> <address lo> <length>
//   read error counter        FF B1 00 00 04
//   read protection bits      FF B2 00 00 04
//   present security code     FF 20 00 00 03 <code>   90 07 = accepted; 90 03 / 90 01 = refused
//                                                     with two or one tries left; 90 00 = locked
//   write                     FF D0 00 <address> <length> <data>
// Some readers append the protection bytes to a read's answer: only the requested length is taken.
// An SLE4442 takes a write without a word of refusal and keeps its bytes when the code was not
// presented or the bytes are protected, so every write is read back and compared. Contact readers
// have no standard sound: the beep is left out.
#include <algorithm>
#include <bit>

#include "pcsc/PcscLink.h"
#include "pcsc/PcscReaders.h"

namespace pardova::drivers {

namespace {

using pcsc::kNoReader;
using pcsc::kRefused;
using pcsc::Link;

constexpr uint8_t kTypeSle4442 = 0x06;
constexpr uint8_t kTypeI2cLarge = 0x02;
constexpr int kSleSize = 256;
constexpr int k24c64Size = 8192;
constexpr int kChunk = 128;  // bytes per read or write command

class PcscContactReader final : public ContactReader {
public:
    explicit PcscContactReader(const ReaderConfig &config) : link_(config.pcscReader, config.pcscTimeoutMs) {}

    bool open(int, int) override {
        type_ = 0;
        return link_.open() == 0;
    }
    void close() override {
        link_.close();
        type_ = 0;
    }
    int status() override { return link_.opened() ? 0 : kNoReader; }

    int read4442(int address, int length, uint8_t *out) override {
        if (!inRange(address, length, kSleSize)) return kRefused;
        return readMemory(kTypeSle4442, address, length, out);
    }

    int write4442(int address, int length, const uint8_t *data) override {
        if (!inRange(address, length, kSleSize)) return kRefused;
        if (const int rc = selectType(kTypeSle4442); rc != 0) return rc;
        for (int at = 0; at < length; at += kChunk) {
            const int n = std::min(kChunk, length - at);
            const auto apdu =
                pcsc::commandWith({0xFF, 0xD0, 0x00, static_cast<uint8_t>(address + at), static_cast<uint8_t>(n)},
                                  data + at, static_cast<std::size_t>(n));
            if (!command(apdu)) return failure_;
        }
        std::vector<uint8_t> back(static_cast<std::size_t>(length));
        if (const int rc = readMemory(kTypeSle4442, address, length, back.data()); rc != 0) return rc;
        return std::equal(back.begin(), back.end(), data) ? 0 : kRefused;
    }

    int presentCode4442(const uint8_t code[3]) override {
        if (const int rc = selectType(kTypeSle4442); rc != 0) return rc;
        const auto r = link_.transmit({0xFF, 0x20, 0x00, 0x00, 0x03, code[0], code[1], code[2]});
        if (!r) return linkFailure();
        return r->sw == 0x9007 ? 0 : kRefused;
    }

    int readErrorCounter4442(int &counter) override {
        if (const int rc = selectType(kTypeSle4442); rc != 0) return rc;
        const auto r = command({0xFF, 0xB1, 0x00, 0x00, 0x04});
        if (!r) return failure_;
        if (r->data.empty()) return kRefused;
        counter = std::popcount(static_cast<unsigned>(r->data[0] & 0x07));  // one bit a try left
        return 0;
    }

    int readProtection4442(uint8_t bits[4]) override {
        if (const int rc = selectType(kTypeSle4442); rc != 0) return rc;
        const auto r = command({0xFF, 0xB2, 0x00, 0x00, 0x04});
        if (!r) return failure_;
        if (r->data.size() < 4) return kRefused;
        std::copy_n(r->data.begin(), 4, bits);
        return 0;
    }

    int check24c64() override {
        uint8_t first = 0;
        return readMemory(kTypeI2cLarge, 0, 1, &first);
    }

    int read24c64(int address, int length, uint8_t *out) override {
        if (!inRange(address, length, k24c64Size)) return kRefused;
        return readMemory(kTypeI2cLarge, address, length, out);
    }

    int beep(int) override { return link_.opened() ? 0 : kNoReader; }

private:
    static bool inRange(int address, int length, int size) {
        return address >= 0 && length >= 0 && address + length <= size;
    }

    int linkFailure() {
        type_ = 0;
        failure_ = link_.failure();
        return failure_;
    }

    // Connects to the card and tells the reader which kind of memory card it holds.
    int selectType(uint8_t type) {
        if (link_.connected() && type_ == type) return 0;
        if (const int rc = link_.connect(); rc != 0) return rc;
        if (!command({0xFF, 0xA4, 0x00, 0x00, 0x01, type})) return failure_;
        type_ = type;
        return 0;
    }

    int readMemory(uint8_t type, int address, int length, uint8_t *out) {
        if (const int rc = selectType(type); rc != 0) return rc;
        for (int at = 0; at < length; at += kChunk) {
            const int n = std::min(kChunk, length - at);
            const int a = address + at;
            const auto r =
                command({0xFF, 0xB0, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), static_cast<uint8_t>(n)});
            if (!r) return failure_;
            if (r->data.size() < static_cast<std::size_t>(n)) return kRefused;
            std::copy_n(r->data.begin(), n, out + at);
        }
        return 0;
    }

    std::optional<pcsc::Response> command(const std::vector<uint8_t> &apdu) {
        auto r = link_.transmit(apdu);
        if (!r) {
            linkFailure();
            return std::nullopt;
        }
        if (!r->ok()) {
            failure_ = kRefused;
            return std::nullopt;
        }
        return r;
    }

    Link link_;
    uint8_t type_ = 0;  // the card type told to the reader on this connection, 0 = none yet
    int failure_ = 0;
};

}  // namespace

std::unique_ptr<ContactReader> makePcscContactReader(const ReaderConfig &config) {
    return std::make_unique<PcscContactReader>(config);
}

Backend pcscBackend() {
    return {"pcsc", makePcscContactReader, makePcscMifareReader, nullptr};
}

}  // namespace pardova::drivers
