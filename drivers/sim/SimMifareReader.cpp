/*
 * Simulates a MIFARE Classic reader over the card store with a small ISO 14443A state machine:
 * request puts the card in Ready, select makes it Active, authKey remembers one sector, and halt
 * or a failed authentication puts it in Halt. withCard checks configuration, encoder and card
 * technology on every call, and it starts the machine over whenever a different card appears.
 * Reads and writes are allowed only in the sector authenticated last; writes run in an exclusive
 * session and are stored with saveCard.
 */
#include <algorithm>

#include "sim/CardStore.h"
#include "sim/SimReaders.h"

namespace pardova::drivers {

namespace {

using sim::Card;
using sim::kMifareBlockSize;
using sim::StoreSession;
using sim::Technology;

// The one failure value for every kind of error.
constexpr int kFail = 1;

// ISO 14443A card states as far as the reader sees them.
enum class CardState { Idle, Ready, Active, Halt };

class SimMifareReader final : public MifareReader {
public:
    explicit SimMifareReader(std::string dir) : store_(std::move(dir)) {}

    int init(int, int) override { return 0; }

    int config() override {
        StoreSession s(store_, false);
        // Until this succeeds, every card operation fails.
        configured_ = s.ok() && s.encoder().attached;
        return configured_ ? 0 : kFail;
    }

    int request(int mode, uint16_t &tagType) override {
        return withCard(false, [&](const StoreSession &, Card &) {
            if (state_ == CardState::Halt && mode == 0) return kFail;  // a halted card ignores REQA
            state_ = CardState::Ready;
            // A new request ends any authentication.
            authSector_ = -1;
            tagType = 0x0004;
            return 0;
        });
    }

    int anticoll(uint32_t &uid) override {
        return withCard(false, [&](const StoreSession &, Card &c) {
            if (state_ != CardState::Ready) return kFail;
            uid = uidOf(c);
            return 0;
        });
    }

    int select(uint32_t uid, uint8_t &size) override {
        return withCard(false, [&](const StoreSession &, Card &c) {
            // Select only works from Ready and with the UID of the card actually present.
            if (state_ != CardState::Ready || uid != uidOf(c)) return kFail;
            state_ = CardState::Active;
            size = 0x08;
            return 0;
        });
    }

    int authKey(int keyType, int sector, const uint8_t key[6]) override {
        return withCard(false, [&](const StoreSession &, Card &c) {
            // Cleared first, so a failed attempt leaves no sector authenticated.
            authSector_ = -1;
            if (state_ != CardState::Active) return kFail;
            // An unknown sector or a wrong key halts the card; it then answers only a request for
            // all cards (mode not 0).
            if (sector < 0 || sector >= sim::kMifareSectors || !keyMatches(c, keyType, sector, key)) {
                state_ = CardState::Halt;
                return kFail;
            }
            authSector_ = sector;
            return 0;
        });
    }

    int read(int block, uint8_t out[16]) override {
        return withCard(false, [&](const StoreSession &, Card &c) {
            if (!authorised(block)) return kFail;
            // Blocks are laid out one after another, block n starting at n * kMifareBlockSize.
            const auto *b = c.memory.data() + block * kMifareBlockSize;
            std::copy_n(b, kMifareBlockSize, out);
            if (block % 4 == 3) std::fill_n(out, 6, 0);  // key A never reads back
            return 0;
        });
    }

    int write(int block, const uint8_t data[16]) override {
        return withCard(true, [&](const StoreSession &s, Card &c) {
            if (block == 0 || !authorised(block)) return kFail;  // block 0 is the maker's
            std::copy_n(data, kMifareBlockSize, c.memory.begin() + block * kMifareBlockSize);
            return s.saveCard(c) ? 0 : kFail;
        });
    }

    int halt() override {
        return withCard(false, [&](const StoreSession &, Card &) {
            if (state_ != CardState::Active) return kFail;
            state_ = CardState::Halt;
            authSector_ = -1;
            return 0;
        });
    }

    int alarm(int, int, int, int) override { return configured_ ? 0 : kFail; }

    int reset(int) override {
        state_ = CardState::Idle;  // the field goes off and on: every card starts anew
        authSector_ = -1;
        return 0;
    }
    int close() override {
        configured_ = false;
        // Closing also drops the card state and the authentication, through reset.
        return reset(0);
    }
    int exit() override { return close(); }
    void settleAfterKeyChange() override {}

private:
    static uint32_t uidOf(const Card &c) {
        // The UID bytes are read little-endian: 01 02 03 04 gives 0x04030201.
        return static_cast<uint32_t>(c.uid[0]) | static_cast<uint32_t>(c.uid[1]) << 8 |
               static_cast<uint32_t>(c.uid[2]) << 16 | static_cast<uint32_t>(c.uid[3]) << 24;
    }

    static bool keyMatches(const Card &c, int keyType, int sector, const uint8_t key[6]) {
        const auto *trailer = c.memory.data() + sim::trailerBlock(sector) * kMifareBlockSize;
        // Key A is compared with trailer bytes 0-5, key B with bytes 10-15.
        return std::equal(key, key + 6, trailer + (keyType == 0 ? 0 : 10));
    }

    bool authorised(int block) const {
        // Four blocks per sector: block 9 needs sector 2 to be authenticated. The value -1 never
        // matches, because block is at least 0.
        return state_ == CardState::Active && block >= 0 && block < sim::kMifareBlocks && block / 4 == authSector_;
    }

    // Runs f on the card in the field. A different card than before starts in the idle state.
    template <typename F>
    int withCard(bool exclusive, F &&f) {
        if (!configured_) return kFail;
        StoreSession s(store_, exclusive);
        if (!s.ok() || !s.encoder().attached) return kFail;
        auto card = s.cardOnEncoder();
        if (!card || card->technology != Technology::Mifare1k) {
            // Forgetting the id makes a card that is put back start again in Idle.
            cardId_.clear();
            return kFail;
        }
        // A different card starts over as Idle, with nothing authenticated.
        if (card->id != cardId_) {
            cardId_ = card->id;
            state_ = CardState::Idle;
            authSector_ = -1;
        }
        return f(s, *card);
    }

    sim::CardStore store_;
    bool configured_ = false;
    std::string cardId_;
    CardState state_ = CardState::Idle;
    int authSector_ = -1;
};

}  // namespace

std::unique_ptr<MifareReader> makeSimMifareReader(const std::string &storeDir) {
    return std::make_unique<SimMifareReader>(storeDir);
}

}  // namespace pardova::drivers
