/*
 * Drives a Mifare reader built from the configured readers for one session on the encoder port at
 * 19200 baud. A session goes open (or openUnchecked), then select, then authenticate a sector
 * before reading or writing its blocks. The UID taken by select feeds both the card key and the
 * card serial. Once open or openUnchecked has run, the destructor resets, closes and exits the
 * reader, even when the opening failed.
 */
#include "MifareLink.h"

#include "LibraryState.h"

namespace tarvik {

namespace {

constexpr int kBaud = 19200;
constexpr int kRequestAll = 1;
constexpr uint8_t kAccessBytes[4] = {0xFF, 0x07, 0x80, 0x69};

}  // namespace

MifareLink::MifareLink() : reader_(pardova::drivers::makeMifareReader(state().readers)) {}

MifareLink::~MifareLink() {
    if (!opened_) return;
    reader_->reset(0);
    reader_->close();
    reader_->exit();
}

int16_t MifareLink::open(bool usbSearch) {
    opened_ = true;
    reader_->init(state().encoderPort, kBaud);
    if (reader_->config() == 0) return kOk;
    if (!usbSearch) return kMachineConn;
    reader_->close();
    reader_->exit();
    const auto port = usbEncoderPort();
    if (!port) return kMachineConn;
    // The found port is kept in the library state, so later sessions start there.
    state().encoderPort = *port;
    reader_->init(state().encoderPort, kBaud);
    return reader_->config() == 0 ? kOk : kMachineConn;
}

void MifareLink::openUnchecked() {
    opened_ = true;
    reader_->init(state().encoderPort, kBaud);
    reader_->config();
}

int16_t MifareLink::select() {
    uint16_t tagType = 0;
    uint32_t uid = 0;
    uint8_t size = 0;
    if (reader_->request(kRequestAll, tagType) != 0) return kCardPlace;
    if (reader_->anticoll(uid) != 0) return kCardPlace;
    if (reader_->select(uid, size) != 0) return kCardTypeError;
    for (int i = 0; i < 4; ++i)
        uid_[i] = static_cast<uint8_t>(uid >> (8 * i));
    return kOk;
}

int16_t MifareLink::selectAgain(bool checkConfig) {
    // A MIFARE card stops answering after a failed authentication, so it is reset and selected
    // again before the next key is tried. With checkConfig false, a reader that does not answer
    // still goes on to select.
    reader_->reset(0);
    reader_->close();
    if (reader_->config() != 0 && checkConfig) return kMachineConn;
    return select();
}

bool MifareLink::authenticate(int sector, const MifareKey &key) {
    return reader_->authKey(0, sector, key.data()) == 0;
}

bool MifareLink::read(int block, uint8_t *out16) {
    return reader_->read(block, out16) == 0;
}

bool MifareLink::write(int block, const uint8_t *data16) {
    return reader_->write(block, data16) == 0;
}

bool MifareLink::writeTrailer(int sector, const MifareKey &key) {
    MifareBlock t{};
    std::copy(key.begin(), key.end(), t.begin());
    // The key fills bytes 0-5, the access bytes fill 6-9 and the same key fills 10-15 of block 4s
    // + 3.
    std::copy(std::begin(kAccessBytes), std::end(kAccessBytes), t.begin() + 6);
    std::copy(key.begin(), key.end(), t.begin() + 10);
    return write(4 * sector + 3, t.data());
}

void MifareLink::signalSuccess() {
    reader_->alarm(1, 0x25, 3, 1);
}

void MifareLink::putCardSn(int16_t *cardSn) const {
    for (int i = 0; i < 4; ++i) {
        // cardSn takes eight elements: the four UID bytes, then four zeros.
        cardSn[i] = uid_[i];
        cardSn[4 + i] = 0;
    }
}

}  // namespace tarvik
