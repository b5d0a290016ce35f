// MIFARE Classic cards: the record lies in blocks 4s, 4s + 1 (sealed main block, entries 28-31)
// and 4s + 2 (extension block) of the record sector s, opened with the card's own key A.
#include <algorithm>

#include "Backends.h"
#include "LibraryState.h"
#include "MifareLink.h"

namespace tarvik {

namespace {

// Card back-end for the Mifare lock type. Each operation opens its own MifareLink, and that link's
// destructor resets and closes the reader on whatever path the operation returns.
class MifareBackend final : public CardBackend {
public:
    int16_t writeRecord(Record &record, uint8_t kind, int16_t *cardSn) override {
        // blankTest reads through a link of its own, which is closed again before the one below
        // opens. A card that the hotel's key does not open, or whose main block does not open,
        // ends here with that read's error.
        if (const int16_t rc = blankTest(cardSn); rc != kBlankAnswer) return rc;
        MifareLink link;
        if (const int16_t rc = link.open(false); rc != kOk) return rc;
        if (const int16_t rc = link.select(); rc != kOk) return rc;
        link.putCardSn(cardSn);
        // The hotel code and the kind go into the record before sealing, so the seal covers them.
        // The seal also takes the card's first UID byte, which ties the block to this card.
        std::copy(state().hotelCode.begin(), state().hotelCode.end(), record.begin() + kHotelEntry);
        record[kKindEntry] = kind;
        const MainBlock sealed = sealMainBlock(record.data(), link.uid()[0], state().constants);
        std::copy(sealed.begin(), sealed.end(), record.begin());
        const int s = state().cardSector;
        if (!link.authenticate(s, link.cardKeyFor(state().hotelCode))) return kPassError;
        // Three 16-byte blocks are written from block 4s. For sector 2 these are blocks 8, 9 and
        // 10, taken from record bytes 0-15, 16-31 and 32-47.
        for (int i = 0; i < 3; ++i)
            if (!link.write(4 * s + i, record.data() + 16 * i)) return kReadWriteError;
        link.signalSuccess();
        return kOk;
    }

    int16_t readRecord(Record &record, int16_t *cardSn) override {
        MifareLink link;
        if (const int16_t rc = link.open(true); rc != kOk) return rc;
        if (const int16_t rc = link.select(); rc != kOk) return rc;
        link.putCardSn(cardSn);
        const int s = state().cardSector;
        if (!link.authenticate(s, link.cardKeyFor(state().hotelCode))) return kPassError;
        std::array<uint8_t, 48> bytes{};
        for (int i = 0; i < 3; ++i)
            if (!link.read(4 * s + i, bytes.data() + 16 * i)) return kReadWriteError;
        MainBlock opened;
        if (!openMainBlock(bytes.data(), link.uid()[0], state().constants, opened)) return kCardUseForSys;
        // The raw 48 bytes go in first and the opened main block goes over their start. The record
        // therefore holds the decoded main block followed by the card's remaining bytes as read.
        std::copy(bytes.begin(), bytes.end(), record.begin());
        std::copy(opened.begin(), opened.end(), record.begin());
        return kOk;
    }

    int16_t clear(int16_t *cardSn) override {
        Record current{};
        // Reading first proves that the hotel's key opens the sector, and it gives the kind. A
        // read error is passed back unchanged.
        if (const int16_t rc = readRecord(current, cardSn); rc != kOk) return rc;
        if (current[kKindEntry] == 1) return kCardTypeError;  // a system card stays
        MifareLink link;
        // The encoder already answered during the read, possibly at a port found by the USB search
        // and kept in the state, so its answer is not checked again.
        link.openUnchecked();
        const int s = state().cardSector;
        if (link.select() != kOk || !link.authenticate(s, link.cardKeyFor(state().hotelCode))) return kReadWriteError;
        // Bytes 28-31 continue the pattern of the cleared block.
        std::array<uint8_t, 32> cleared{};
        for (int i = 0; i < 32; ++i)
            cleared[i] = static_cast<uint8_t>(i + 1);
        cleared[0] = kBlankMarker;
        const MainBlock sealed = sealMainBlock(cleared.data(), link.uid()[0], state().constants);
        std::copy(sealed.begin(), sealed.end(), cleared.begin());
        const MifareBlock zeros{};
        if (!link.write(4 * s, cleared.data()) || !link.write(4 * s + 1, cleared.data() + 16) ||
            !link.write(4 * s + 2, zeros.data()))
            return kReadWriteError;
        return kOk;
    }

private:
    int16_t blankTest(int16_t *cardSn) {
        Record r{};
        if (const int16_t rc = readRecord(r, cardSn); rc != kOk) return rc;
        return r[0] == kBlankMarker ? kBlankAnswer : kCardNotEmpty;
    }
};

}  // namespace

std::unique_ptr<CardBackend> makeMifareBackend() {
    return std::make_unique<MifareBackend>();
}

}  // namespace tarvik
