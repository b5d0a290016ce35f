/*
 * Simulates the SLE4442 and 24C64 contact reader on top of a sim::CardStore. Each operation opens
 * a StoreSession, exclusive for operations that change the card, then takes the card on the
 * encoder. It runs the given lambda only when the reader is open and the card has the expected
 * technology. Changes last only once saveCard succeeds. unlockedCard_ ties an accepted security
 * code to one card id; writes need that, and open/close forget it.
 */
#include <algorithm>

#include "sim/CardStore.h"
#include "sim/SimReaders.h"

namespace pardova::drivers {

namespace {

using sim::Card;
using sim::StoreSession;
using sim::Technology;

// The one failure value for every kind of error.
constexpr int kFail = 1;
constexpr int kSleSize = 256;

class SimContactReader final : public ContactReader {
public:
    explicit SimContactReader(std::string dir) : store_(std::move(dir)) {}

    bool open(int, int) override {
        // Opening succeeds only when the store can be read and its encoder is attached.
        open_ = encoderReady();
        unlockedCard_.clear();
        return open_;
    }
    void close() override {
        open_ = false;
        unlockedCard_.clear();
    }
    // The encoder is checked again on each call, so detaching it after open makes status fail.
    int status() override { return open_ && encoderReady() ? 0 : kFail; }

    int read4442(int address, int length, uint8_t *out) override {
        return withCard(Technology::Sle4442, false, [&](const StoreSession &, Card &c) {
            if (!inRange(address, length, kSleSize)) return kFail;
            std::copy_n(c.memory.begin() + address, length, out);
            return 0;
        });
    }

    int write4442(int address, int length, const uint8_t *data) override {
        return withCard(Technology::Sle4442, true, [&](const StoreSession &s, Card &c) {
            // Writes need the code presented for this very card and a counter above 0; a counter
            // of 0 means the card is locked.
            if (!inRange(address, length, kSleSize) || unlockedCard_ != c.id || c.errorCounter == 0) return kFail;
            // Only the first 32 bytes carry protection bits, and a cleared bit refuses the write:
            // address 10 tests bit 2 of protection[1].
            for (int a = address; a < address + length && a < 32; ++a)
                if (!((c.protection[a / 8] >> (a % 8)) & 1)) return kFail;
            std::copy_n(data, length, c.memory.begin() + address);
            return s.saveCard(c) ? 0 : kFail;
        });
    }

    int presentCode4442(const uint8_t code[3]) override {
        return withCard(Technology::Sle4442, true, [&](const StoreSession &s, Card &c) {
            if (c.errorCounter <= 0) return kFail;  // locked for good
            const bool right = std::equal(c.psc.begin(), c.psc.end(), code);
            // A right code restores 3 tries; a wrong one takes one away, so 1 goes to 0 and locks
            // the card.
            c.errorCounter = right ? 3 : c.errorCounter - 1;
            // A wrong code also drops an earlier unlock, even of the same card.
            unlockedCard_ = right ? c.id : std::string();
            // Saved before the answer, so a wrong try counts even though the call fails.
            if (!s.saveCard(c)) return kFail;
            return right ? 0 : kFail;
        });
    }

    int readErrorCounter4442(int &counter) override {
        return withCard(Technology::Sle4442, false, [&](const StoreSession &, Card &c) {
            counter = c.errorCounter;
            return 0;
        });
    }

    int readProtection4442(uint8_t bits[4]) override {
        return withCard(Technology::Sle4442, false, [&](const StoreSession &, Card &c) {
            std::copy(c.protection.begin(), c.protection.end(), bits);
            return 0;
        });
    }

    int check24c64() override {
        // Succeeds exactly when a 24C64 card lies on the encoder; nothing is read.
        return withCard(Technology::Eeprom24c64, false, [](const StoreSession &, Card &) { return 0; });
    }

    int read24c64(int address, int length, uint8_t *out) override {
        return withCard(Technology::Eeprom24c64, false, [&](const StoreSession &, Card &c) {
            // The bound comes from the card's actual memory size, not from a fixed constant.
            if (!inRange(address, length, static_cast<int>(c.memory.size()))) return kFail;
            std::copy_n(c.memory.begin() + address, length, out);
            return 0;
        });
    }

    int beep(int) override { return open_ ? 0 : kFail; }

private:
    static bool inRange(int address, int length, int size) {
        return address >= 0 && length >= 0 && address + length <= size;
    }

    bool encoderReady() const {
        StoreSession s(store_, false);
        return s.ok() && s.encoder().attached;
    }

    template <typename F>
    int withCard(Technology wanted, bool exclusive, F &&f) {
        if (!open_) return kFail;
        StoreSession s(store_, exclusive);
        if (!s.ok()) return kFail;
        auto card = s.cardOnEncoder();
        if (!card || card->technology != wanted) return kFail;
        return f(s, *card);
    }

    sim::CardStore store_;
    bool open_ = false;
    std::string unlockedCard_;  // the card whose security code was accepted since it was opened
};

}  // namespace

std::unique_ptr<ContactReader> makeSimContactReader(const std::string &storeDir) {
    return std::make_unique<SimContactReader>(storeDir);
}

}  // namespace pardova::drivers
