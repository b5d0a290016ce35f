/*
 * Simulates a 1-Wire bus over the card store. A session exists only while the store reports an
 * attached encoder, and its handle is always 1. A reset loads the memory of an iButton card on the
 * encoder as the ROM, and the byte touches that follow replay that ROM. simBackend bundles this
 * driver with the simulated contact and MIFARE readers, each over ReaderConfig's simStore.
 */
#include "sim/CardStore.h"
#include "sim/SimReaders.h"

namespace pardova::drivers {

namespace {

constexpr int kReadRom = 0x33;

class SimOneWire final : public OneWire {
public:
    explicit SimOneWire(std::string dir) : store_(std::move(dir)) {}

    long startSession(int, int) override {
        sim::StoreSession s(store_, false);
        return s.ok() && s.encoder().attached ? 1 : 0;
    }
    int setup(long session) override { return session == 1 ? 1 : 0; }

    // The ROM is cleared before the session check, so a failed reset leaves nothing to read. The
    // result is -1 for an unknown session, 0 when no iButton card is on the encoder, and 1
    // otherwise.
    int touchReset(long session) override {
        rom_.clear();
        romPos_ = -1;
        if (session != 1) return -1;
        sim::StoreSession s(store_, false);
        const auto card = s.ok() ? s.cardOnEncoder() : std::nullopt;
        if (!card || card->technology != sim::Technology::IButton) return 0;
        rom_ = card->memory;
        return 1;
    }

    int touchByte(long session, int byte) override {
        if (session != 1 || rom_.empty()) return 0xFF;  // an idle bus reads ones
        if (romPos_ < 0) {
            // The first byte after a reset is the command, and it is echoed back. Only kReadRom
            // starts the ROM at 0; any other command puts the position past the end, so every
            // later touch reads 0xFF.
            romPos_ = byte == kReadRom ? 0 : static_cast<int>(rom_.size());
            return byte & 0xFF;
        }
        if (romPos_ >= static_cast<int>(rom_.size())) return 0xFF;
        // The sent byte ANDs with the ROM byte, as on a wired-AND bus. For example, sending 0xFF
        // returns the ROM byte unchanged, while sending 0x0F returns only its low four bits.
        return rom_[romPos_++] & byte;
    }

    void endSession(long) override {
        rom_.clear();
        romPos_ = -1;
    }

private:
    sim::CardStore store_;
    std::vector<uint8_t> rom_;
    int romPos_ = -1;
};

}  // namespace

std::unique_ptr<OneWire> makeSimOneWire(const std::string &storeDir) {
    return std::make_unique<SimOneWire>(storeDir);
}

Backend simBackend() {
    return {"sim", [](const ReaderConfig &c) { return makeSimContactReader(c.simStore); },
            [](const ReaderConfig &c) { return makeSimMifareReader(c.simStore); },
            [](const ReaderConfig &c) { return makeSimOneWire(c.simStore); }};
}

}  // namespace pardova::drivers
