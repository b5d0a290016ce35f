// SLE4442 contact cards: the sealed main block at 32-59, the card number at 60-62 with its CRC-8
// at 63, the extension block at 64-79. Writing needs the card's security code, derived from its number.
#include <algorithm>

#include "Backends.h"
#include "Checksums.h"
#include "LibraryState.h"

namespace tarvik {

namespace {

using pardova::drivers::ContactReader;

// kNumberAddress - kMainAddress = 28, so in a Head the card number sits at [28..30] and its CRC at
// [31].
constexpr int kMainAddress = 32;
constexpr int kNumberAddress = 60;
constexpr int kExtAddress = 64;
constexpr int kBaud = 9600;
constexpr int kBeepTenths = 15;

// Addresses 32-63 as read from the card.
using Head = std::array<uint8_t, 32>;

bool numberIntact(const Head &h) {
    // The CRC-8 of the three number bytes at addresses 60-62 must equal the byte at address 63.
    return crc8(h.data() + 28, 3) == h[31];
}

void putCardNumber(const Head &h, int16_t *cardSn) {
    // Four bytes are copied, the three number bytes and the CRC byte, into cardSn[0..3]; the other
    // elements are left untouched.
    for (int i = 0; i < 4; ++i)
        cardSn[i] = h[28 + i];
}

MainBlock unscrambledMain(const Head &h) {
    MainBlock b;
    std::copy_n(h.begin(), b.size(), b.begin());
    unscramble(b, state().constants);
    return b;
}

class ContactBackend final : public CardBackend {
public:
    // The steps run in order: open, require a blank card, read the number, present the security
    // code, then fill and seal the record and write it. Any blank-test result other than
    // kBlankAnswer, including a read error, is returned as it is. The record is changed in place
    // even when a later write fails.
    int16_t writeRecord(Record &record, uint8_t kind, int16_t *cardSn) override {
        Connection c;
        if (const int16_t rc = c.open(); rc != kOk) return rc;
        if (const int16_t rc = blankTest(c.reader(), cardSn); rc != kBlankAnswer) return rc;
        Head head{};
        if (readCardNumber(c.reader(), head, cardSn) != kOk) return kCardPlace;
        if (const int16_t rc = openForWriting(c.reader()); rc != kOk) return rc;

        std::copy(state().hotelCode.begin(), state().hotelCode.end(), record.begin() + kHotelEntry);
        record[kKindEntry] = kind;
        // Sealing is keyed on head[28], the first byte of the card number.
        const MainBlock sealed = sealMainBlock(record.data(), head[28], state().constants);
        sealExtBlock(record);
        // The main block is written first, so a failed extension write leaves the new main block
        // on the card.
        if (c.reader().write4442(kMainAddress, 28, sealed.data()) != 0) return kReadWriteError;
        if (c.reader().write4442(kExtAddress, 16, record.data() + kExtStart) != 0) return kReadWriteError;
        c.reader().beep(kBeepTenths);
        return kOk;
    }

    // Addresses 32-79 are read in one pass. bytes[28] is address 60, the byte that keys the seal.
    // The raw bytes go into the record first, then the opened main block overwrites its front.
    int16_t readRecord(Record &record, int16_t *cardSn) override {
        Connection c;
        if (const int16_t rc = c.open(); rc != kOk) return rc;
        std::array<uint8_t, 48> bytes{};
        if (c.reader().read4442(kMainAddress, 48, bytes.data()) != 0) return kCardPlace;
        MainBlock opened;
        if (!openMainBlock(bytes.data(), bytes[kNumberAddress - kMainAddress], state().constants, opened))
            return kCardUseForSys;
        std::copy(bytes.begin(), bytes.end(), record.begin());
        std::copy(opened.begin(), opened.end(), record.begin());
        for (int i = 0; i < 4; ++i)
            cardSn[i] = record[28 + i];
        return kOk;
    }

    // Failures are mapped differently here: a bad number read gives kComProtOpenError and a
    // refused code gives kPassError. After the code is accepted, the main block is read again and
    // unscrambled.
    int16_t clear(int16_t *cardSn) override {
        Connection c;
        if (const int16_t rc = c.open(); rc != kOk) return rc;
        Head head{};
        if (readCardNumber(c.reader(), head, cardSn) != kOk) return kComProtOpenError;
        if (openForWriting(c.reader()) != kOk) return kPassError;
        if (c.reader().read4442(kMainAddress, 32, head.data()) != 0) return kReadWriteError;
        MainBlock b = unscrambledMain(head);
        for (int i = 0; i < 16; ++i)
            b[i] = static_cast<uint8_t>(i + 1);
        b[0] = kBlankMarker;
        const MainBlock sealed = sealMainBlock(b.data(), head[28], state().constants);
        if (c.reader().write4442(kMainAddress, 28, sealed.data()) != 0) return kReadWriteError;
        const std::array<uint8_t, 16> zeros{};
        // The extension block is zeroed. Unlike writeRecord, clear does not beep.
        if (c.reader().write4442(kExtAddress, 16, zeros.data()) != 0) return kReadWriteError;
        return kOk;
    }

private:
    // The reader connection of one procedure; closed on every path.
    class Connection {
    public:
        // The driver comes from the configured reader settings. state().contactOpen records
        // whether open got far enough that the destructor must close the reader.
        Connection() : reader_(pardova::drivers::makeContactReader(state().readers)) {}
        ~Connection() {
            if (state().contactOpen) reader_->close();
            state().contactOpen = false;
        }
        int16_t open() {
            // encoderPort counts from 1 and the driver's port from 0. If open fails, the flag
            // stays unset and the destructor does not call close. A nonzero status after a
            // successful open still leaves the flag set, so the reader is closed later.
            if (!reader_->open(state().encoderPort - 1, kBaud)) return kMachineConn;
            state().contactOpen = true;
            return reader_->status() == 0 ? kOk : kMachineConn;
        }
        ContactReader &reader() { return *reader_; }

    private:
        std::unique_ptr<ContactReader> reader_;
    };

    static int16_t readCardNumber(ContactReader &r, Head &head, int16_t *cardSn) {
        if (r.read4442(kMainAddress, 32, head.data()) != 0) return kCardPlace;
        if (!numberIntact(head)) return kCardUseForSys;
        putCardNumber(head, cardSn);
        return kOk;
    }

    // 20 for a blank card; the card's number is given back either way once it checks.
    static int16_t blankTest(ContactReader &r, int16_t *cardSn) {
        Head head{};
        if (const int16_t rc = readCardNumber(r, head, cardSn); rc != kOk) return rc;
        return unscrambledMain(head)[0] == kBlankMarker ? kBlankAnswer : kCardNotEmpty;
    }

    static int16_t openForWriting(ContactReader &r) {
        Head head{};
        // Head is read again rather than reused. The security code is derived from the three
        // number bytes at head + 28.
        if (r.read4442(kMainAddress, 32, head.data()) != 0) return kReadWriteError;
        if (!numberIntact(head)) return kCardUseForSys;
        const auto code = contactSecurityCode(head.data() + 28, state().constants);
        return r.presentCode4442(code.data()) == 0 ? kOk : kPassError;
    }
};

}  // namespace

std::unique_ptr<CardBackend> makeContactBackend() {
    return std::make_unique<ContactBackend>();
}

}  // namespace tarvik
