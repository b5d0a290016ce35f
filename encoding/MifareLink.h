// One Mifare reader session: opening (with the USB search for a lost encoder), selecting the card,
// authenticating sectors, reading and writing blocks, and the closing steps on every path.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "CardBlock.h"
#include "drivers/MifareReader.h"

namespace tarvik {

using MifareUid = std::array<uint8_t, 4>;  // least significant byte first
using MifareBlock = std::array<uint8_t, 16>;

class MifareLink {
public:
    MifareLink();
    ~MifareLink();
    MifareLink(const MifareLink &) = delete;
    MifareLink &operator=(const MifareLink &) = delete;

    // Opens the reader at the encoder port. When it does not answer and usbSearch is set, looks
    // for the encoder on a USB bridge and tries there. 1 or -2.
    int16_t open(bool usbSearch);
    // Opens without looking at the answer.
    void openUnchecked();
    // request, anticollision, select: 1, -1 (no card) or -4 (select failed).
    int16_t select();
    // Selects anew after a failed authentication. checkConfig: a reader that does not answer gives -2.
    int16_t selectAgain(bool checkConfig = true);
    bool authenticate(int sector, const MifareKey &key);
    bool read(int block, uint8_t *out16);
    bool write(int block, const uint8_t *data16);
    // Writes a trailer with key A = key B = key and the factory access bytes.
    bool writeTrailer(int sector, const MifareKey &key);
    void signalSuccess();

    const MifareUid &uid() const { return uid_; }
    MifareKey cardKeyFor(const HotelCode &hotel) const { return cardKey(uid_.data(), hotel); }
    void putCardSn(int16_t *cardSn) const;
    pardova::drivers::MifareReader &reader() { return *reader_; }

private:
    std::unique_ptr<pardova::drivers::MifareReader> reader_;
    bool opened_ = false;
    MifareUid uid_{};
};

}  // namespace tarvik
