// MIFARE Classic through a PC/SC contactless reader. The reader selects the card itself when the
// connection is made; what the card library calls request, anticollision and select are the
// connection and the card's UID. Commands (class FF, the PC/SC storage-card commands):
//   get UID        FF CA 00 00 00
//   load key       FF 82 00 <slot> 06 <key>
//   authenticate   FF 86 00 00 05 01 00 <block> 60|61 <slot>
//   read block     FF B0 00 <block> 10
//   write block    FF D6 00 <block> 10 <16 bytes>
// A refused authentication leaves the card halted: it is reset and selected anew before the next
// request. The reader's own sound and light are vendor commands outside PC/SC: the success signal
// is left out.
#include <algorithm>

#include "pcsc/PcscLink.h"
#include "pcsc/PcscReaders.h"

namespace pardova::drivers {

namespace {

using pcsc::kNoCard;
using pcsc::kRefused;
using pcsc::Link;

constexpr uint8_t kKeySlot = 0;

// The first block of a sector: sectors 0-31 have 4 blocks, those of a 4K card beyond 16.
int firstBlock(int sector) {
    return sector < 32 ? 4 * sector : 128 + 16 * (sector - 32);
}

class PcscMifareReader final : public MifareReader {
public:
    explicit PcscMifareReader(const ReaderConfig &config) : link_(config.pcscReader, config.pcscTimeoutMs) {}

    int init(int, int) override { return 0; }

    int config() override { return link_.open(); }

    int request(int mode, uint16_t &tagType) override {
        if (halted_ && mode == 0) return kNoCard;  // a halted card answers only a request for all
        const int rc = halted_ ? link_.reconnect() : link_.connect();
        if (rc != 0) return rc;
        halted_ = false;
        selected_ = false;
        tagType = 0x0004;
        return 0;
    }

    int anticoll(uint32_t &uid) override {
        const auto r = command({0xFF, 0xCA, 0x00, 0x00, 0x00});
        if (!r) return failure_;
        if (r->data.size() < 4) return kRefused;
        uid_ = 0;
        for (int i = 0; i < 4; ++i)
            uid_ |= static_cast<uint32_t>(r->data[i]) << (8 * i);
        uid = uid_;
        return 0;
    }

    int select(uint32_t uid, uint8_t &size) override {
        if (!link_.connected() || halted_ || uid != uid_) return kNoCard;
        selected_ = true;
        size = 0x08;
        return 0;
    }

    int authKey(int keyType, int sector, const uint8_t key[6]) override {
        if (!selected_ || sector < 0 || sector >= 40) return kRefused;
        if (!command(pcsc::commandWith({0xFF, 0x82, 0x00, kKeySlot, 0x06}, key, 6))) return failure_;
        const auto block = static_cast<uint8_t>(firstBlock(sector));
        const uint8_t type = keyType == 0 ? 0x60 : 0x61;
        if (!command({0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, block, type, kKeySlot})) {
            halted_ = true;  // selected anew before the next try
            selected_ = false;
            return failure_;
        }
        return 0;
    }

    int read(int block, uint8_t out[16]) override {
        if (!selected_ || block < 0 || block > 255) return kRefused;
        const auto r = command({0xFF, 0xB0, 0x00, static_cast<uint8_t>(block), 0x10});
        if (!r) return failure_;
        if (r->data.size() < 16) return kRefused;
        std::copy_n(r->data.begin(), 16, out);
        return 0;
    }

    int write(int block, const uint8_t data[16]) override {
        if (!selected_ || block < 0 || block > 255) return kRefused;
        return command(pcsc::commandWith({0xFF, 0xD6, 0x00, static_cast<uint8_t>(block), 0x10}, data, 16)) ? 0
                                                                                                           : failure_;
    }

    int halt() override {
        if (!selected_) return kRefused;
        halted_ = true;
        selected_ = false;
        return 0;
    }

    int alarm(int, int, int, int) override { return link_.opened() ? 0 : pcsc::kNoReader; }

    int reset(int) override {
        link_.disconnect();  // the card is reset: the next request selects it anew
        halted_ = selected_ = false;
        return 0;
    }

    int close() override {
        link_.close();
        halted_ = selected_ = false;
        return 0;
    }
    int exit() override { return close(); }

    // Every connection powers the card up afresh, so new keys hold from the next selection on.
    void settleAfterKeyChange() override {}

private:
    // Sends a command; the response when the card accepted it. failure_ says why not.
    std::optional<pcsc::Response> command(const std::vector<uint8_t> &apdu) {
        auto r = link_.transmit(apdu);
        if (!r) {
            failure_ = link_.failure();
            selected_ = false;
            return std::nullopt;
        }
        if (!r->ok()) {
            failure_ = kRefused;
            return std::nullopt;
        }
        return r;
    }

    Link link_;
    bool halted_ = false;
    bool selected_ = false;
    uint32_t uid_ = 0;
    int failure_ = 0;
};

}  // namespace

std::unique_ptr<MifareReader> makePcscMifareReader(const ReaderConfig &config) {
    return std::make_unique<PcscMifareReader>(config);
}

}  // namespace pardova::drivers
