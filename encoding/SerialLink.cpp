// T5557 cards, the hand-held programmer and the data cards, over the reader link library.
#include "SerialLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Backends.h"
#include "CardBlock.h"
#include "CardKinds.h"
#include "LibraryState.h"
#include "Velmor.h"

namespace tarvik {

namespace {

constexpr int kHandHeldBaud = 2400;
// These are the codes passed to AT88RF256_12_Beep after a T5557 write, one for success and one for
// failure.
constexpr uint8_t kBeepSuccess = 3, kBeepFailure = 12;

void pauseMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The T5557 encoder's connection for one procedure; closed on every path.
class T5557Connection {
public:
    // Closes whatever port the state names when the connection ends. If open switched to a
    // USB-found port, that is the port closed.
    ~T5557Connection() { CloseCommDev(state().encoderPort); }

    // With usbSearch, an encoder that does not answer on its port is looked for on the USB bridges.
    int16_t open(bool usbSearch) {
        applyPortDevices();
        // InitCommDev takes a 0-based index, while encoderPort counts from 1, so port 3 opens
        // index 2. A nonzero result from InitCommDev goes back to the caller unchanged.
        if (const int16_t r = InitCommDev(static_cast<uint8_t>(state().encoderPort - 1)); r != 0) return r;
        uint8_t version[3];
        if (T57_GetRdVer(version) == 1) return kOk;
        if (!usbSearch) return kMachineConn;
        const auto port = usbEncoderPort();
        if (!port) return kMachineConn;
        // The found port is stored before the port table is handed over again and the line
        // reopened, so the destructor closes the new port.
        state().encoderPort = *port;
        applyPortDevices();
        CloseCommDev(0);
        InitCommDev(static_cast<uint8_t>(*port - 1));
        return T57_GetRdVer(version) == 1 ? kOk : kMachineConn;
    }

    // Blocks 1 to 7 in order: the 28 bytes of the main block as they lie on the card.
    static int16_t readBlocks(MainBlock &out) {
        uint8_t password[4] = {};
        for (uint8_t block = 1; block <= 7; ++block) {
            // Block 3 lands in bytes 8-11. Any block that fails to read ends the whole read as
            // kCardPlace.
            if (Command57(0, 0, password, 0, 3, block, out.data() + 4 * (block - 1)) != 0) return kCardPlace;
        }
        return kOk;
    }

    static bool writeBlocks(const MainBlock &in) {
        uint8_t password[4] = {};
        for (uint8_t block = 1; block <= 7; ++block) {
            uint8_t data[4];
            std::memcpy(data, in.data() + 4 * (block - 1), 4);
            if (Command57(0, 0, password, 0, 2, block, data) != 0) return false;
        }
        return true;
    }
};

class T5557Backend final : public CardBackend {
public:
    int16_t writeRecord(Record &record, uint8_t kind, int16_t *cardSn) override {
        T5557Connection c;
        // The connection lives until this function returns, so the success or failure beep goes
        // out while it is still open.
        const int16_t result = write(c, record, kind, cardSn);
        AT88RF256_12_Beep(result == kOk ? kBeepSuccess : kBeepFailure);
        return result;
    }

    int16_t readRecord(Record &record, int16_t *cardSn) override {
        T5557Connection c;
        MainBlock card{}, opened{};
        if (const int16_t r = c.open(true); r != kOk) return r;
        if (const int16_t r = T5557Connection::readBlocks(card); r != kOk) return r;
        if (!openT5557Block(card.data(), state().constants, opened)) return kCardUseForSys;
        std::copy(opened.begin(), opened.end(), record.begin());
        // putCardNumber runs only after the block opened, so a failed read leaves cardSn as it
        // was.
        putCardNumber(opened, cardSn);
        return kOk;
    }

    int16_t clear(int16_t *) override {
        T5557Connection c;
        MainBlock card{}, b{};
        // Clearing does not search the USB bridges, and cardSn is not touched.
        if (const int16_t r = c.open(false); r != kOk) return r;
        if (const int16_t r = T5557Connection::readBlocks(card); r != kOk) return r;
        if (!openT5557Block(card.data(), state().constants, b)) return kCardUseForSys;
        if (b[kKindEntry] == 1) return kCardUseForSys;  // a system card is not cleared
        // Entries 0-15 become 1-16, with the blank marker in entry 0, while entries 16-27 keep
        // their decoded values. Unlike writeRecord, no read-back follows.
        for (int i = 0; i < 16; ++i)
            b[i] = static_cast<uint8_t>(i + 1);
        b[0] = kBlankMarker;
        return T5557Connection::writeBlocks(sealT5557Block(b.data(), state().constants)) ? kOk : kReadWriteError;
    }

private:
    static void putCardNumber(const MainBlock &b, int16_t *cardSn) {
        // Only the first four elements are set; elements 4-7 are left to the caller.
        std::fill(cardSn, cardSn + 4, 0);
        cardSn[0] = b[25];
        cardSn[1] = b[26];
    }

    static int16_t write(T5557Connection &c, Record &record, uint8_t kind, int16_t *cardSn) {
        MainBlock card{}, b{};
        if (const int16_t r = c.open(true); r != kOk) return r;
        if (const int16_t r = T5557Connection::readBlocks(card); r != kOk) return r;
        if (!openT5557Block(card.data(), state().constants, b)) return kCardUseForSys;
        putCardNumber(b, cardSn);
        const HotelCode &hotel = state().hotelCode;
        for (int i = 0; i < 4; ++i) {
            // A card without a hotel code yet takes ours; another hotel's card is refused.
            if (b[kHotelEntry + i] != 0 && b[kHotelEntry + i] != hotel[i]) return kPassError;
        }
        // The hotel check comes first. With our code 01 02 03 04, a non-blank card from another
        // hotel gives kPassError rather than kCardNotEmpty.
        if (b[0] != kBlankMarker) return kCardNotEmpty;
        std::copy(hotel.begin(), hotel.end(), record.begin() + kHotelEntry);
        record[kKindEntry] = kind;
        std::copy(record.begin(), record.begin() + 25, b.begin());  // bytes 25-26, the card's number, stay
        const MainBlock sealed = sealT5557Block(b.data(), state().constants);
        if (!T5557Connection::writeBlocks(sealed)) return kReadWriteError;
        MainBlock back{};
        // The card is read again and all 28 bytes are compared with what was sealed. A difference
        // or a failed read counts as kReadWriteError.
        if (T5557Connection::readBlocks(back) != kOk || back != sealed) return kReadWriteError;
        return kOk;
    }
};

// Sends a frame to the hand-held byte by byte, up to three times until it acknowledges.
// The frame is built once the hand-held is found (building the time frame shortens the caller's year).
int16_t handHeldExchange(const std::function<std::vector<uint8_t>()> &buildFrame, int openDelayMs, int bytePauseMs,
                         int closeDelayMs) {
    const auto found = findUsbDevice();
    // Only a hand-held found as the first USB device is used. Otherwise nothing is opened and the
    // frame is never built, so the caller's array is left alone.
    if (!found || found->listPosition != kUsbHandHeld) return kCorrespondenceError;
    pauseMs(openDelayMs);
    const std::vector<uint8_t> frame = buildFrame();
    applyPortDevices();
    OpenPort(static_cast<int16_t>(found->port), kHandHeldBaud);
    int16_t result = kCorrespondenceError;
    for (int attempt = 0; attempt < 3 && result != kOk; ++attempt) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // A byte that does not go out ends the exchange at once, and the close delay is
            // skipped.
            if (SendData(frame.data() + i, 1) != 1) {
                ClosePort();
                return kCorrespondenceError;
            }
            if (bytePauseMs) pauseMs(bytePauseMs);
        }
        // Up to eight received bytes are examined for 0x53, which starts the acknowledgement. The
        // three bytes after it are read, and a third byte of 1 means accepted. A timeout or any
        // other answer leads to the next of the three sends.
        for (int i = 0; i < 8; ++i) {
            if (WaitForCommRxd() != 1) break;
            uint8_t b = 0;
            ReceiveOneByte(&b);
            if (b != 0x53) continue;
            uint8_t ack[3] = {};
            for (auto &a : ack)
                ReceiveOneByte(&a);
            if (ack[2] == 1) result = kOk;
            break;
        }
    }
    ClosePort();
    pauseMs(closeDelayMs);
    return result;
}

// The hand-held's collected records, when a hand-held is the first USB device found.
bool readFromHandHeld(uint8_t *buffer) {
    const auto found = findUsbDevice();
    if (!found || found->listPosition != kUsbHandHeld) return false;
    pauseMs(10);
    applyPortDevices();
    OpenPort(static_cast<int16_t>(found->port), kHandHeldBaud);
    // This fixed request is sent byte by byte. PDA_RcvOpenDoorData fills buffer only when every
    // byte went out.
    static const uint8_t request[] = {0x53, 0x03, 0x00, 0x09, 0x00, 0x09};
    bool ok = true;
    for (uint8_t b : request) {
        if (SendData(&b, 1) != 1) {
            ok = false;
            break;
        }
    }
    ok = ok && PDA_RcvOpenDoorData(buffer) == 1;
    ClosePort();
    return ok;
}

// The Mifare reader is reset after the M1 encoder had the line.
void resetMifareReader() {
    auto reader = pardova::drivers::makeMifareReader(state().readers);
    // These are the same closing steps as a MifareLink destructor, run on a reader made just for
    // them at the encoder port.
    reader->init(state().encoderPort, 19200);
    reader->reset(0);
    reader->close();
    reader->exit();
}

int16_t readContactDataCard(uint8_t *buffer) {
    auto reader = pardova::drivers::makeContactReader(state().readers);
    if (!reader->open(state().encoderPort - 1, 9600)) return kMachineConn;
    int16_t result = kOk;
    if (reader->status() != 0) {
        result = kMachineConn;
    } else if (reader->check24c64() != 0 || reader->read24c64(0, 8192, buffer) != 0) {
        result = kCardUseForSys;
    } else {
        reader->beep(15);
    }
    reader->close();
    return result;
}

}  // namespace

std::unique_ptr<CardBackend> makeT5557Backend() {
    return std::make_unique<T5557Backend>();
}

void applyPortDevices() {
    const auto &ports = state().portDevices;
    // Ports 1 to 12 get entries 0 to 11 of the table, empty entries included.
    for (int16_t port = 1; port <= static_cast<int16_t>(ports.size()); ++port) {
        SetPortDevice(port, ports[static_cast<std::size_t>(port - 1)].c_str());
    }
}

// Waits 10 ms before opening, 1 ms after each byte and nothing after closing.
int16_t handHeldSetTime(int16_t *time6) {
    return handHeldExchange(
        [time6] {
            // The year is shortened in the caller's array, and only once the hand-held was found.
            // A year of 2024 stays behind as 24 whether or not the hand-held acknowledges.
            time6[0] = static_cast<int16_t>(time6[0] - 2000);
            const auto f = handHeldTimeFrame(time6);
            return std::vector<uint8_t>(f.begin(), f.end());
        },
        10, 1, 0);
}

// Room frames wait 1 ms before opening, send bytes back to back and wait 1 ms after closing.
int16_t handHeldSetRoomNumber(const int16_t *bytes10) {
    return handHeldExchange(
        [bytes10] {
            const auto f = handHeldRoomFrame(bytes10);
            return std::vector<uint8_t>(f.begin(), f.end());
        },
        1, 0, 1);
}

int16_t readDataCard(DataCardImage &image) {
    // The buffer is one byte larger than the 8192 the readers fill. done copies only
    // image.bytes.size() bytes, then calls startImage on the image before any record is taken from
    // it.
    uint8_t buffer[8193] = {};
    const auto done = [&] {
        std::copy(buffer, buffer + image.bytes.size(), image.bytes.begin());
        startImage(image);
        return kOk;
    };
    // A hand-held found on USB is read first, whatever the lock type.
    if (readFromHandHeld(buffer)) return done();

    switch (state().lockType) {
        case kLockTypeContact: {
            const int16_t r = readContactDataCard(buffer);
            return r == kOk ? done() : r;
        }
        case kLockTypeT5557: {
            // A T5557 or Mifare encoder found by the USB search replaces the configured port and
            // is kept for later calls.
            if (const auto port = usbEncoderPort()) state().encoderPort = *port;
            applyPortDevices();
            AT88RF256_12_OpenCommPort(state().encoderPort);
            const int16_t r = AT88RF256_12_ReadDataCard(buffer);
            if (r == 1) AT88RF256_12_Beep(kBeepSuccess);
            AT88RF256_12_CloseCommPort();
            // Only 1 counts as read. Any other result from the link library is passed back
            // unchanged, after the port is closed.
            return r == 1 ? done() : r;
        }
        case kLockTypeMifare: {
            applyPortDevices();
            M1_OpenCommPort(state().encoderPort);
            const int16_t r = M1_ReadDataCard(buffer);
            M1_CloseCommPort();
            resetMifareReader();
            return r == 1 ? done() : r;
        }
        case kLockTypeIButton:
        case kLockTypeTi:
            // Lock types without a card technology answer kParameterInvalid; unknown lock types
            // answer kNonSupportDoing.
            return kParameterInvalid;
        default:
            return kNonSupportDoing;
    }
}

int16_t eraseMifareDataCard() {
    applyPortDevices();
    M1_OpenCommPort(state().encoderPort);
    uint8_t scratch[1] = {};
    int16_t result = kOk;
    // When the card type answers, a whole-card erase is tried up to three times and its last
    // result is returned.
    if (QueryDataCardType(scratch) == 1) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if ((result = EraseDataCard(scratch)) == 1) break;
        }
    } else {
        // Page by page: devices 0xA2 to 0xAE, 16 bytes a time; 0xA2 from address 0x10.
        const uint8_t zeros[16] = {};
        // kOk is 1, so the loop starts. Devices 0xA2 to 0xAE in steps of 2 make seven devices: the
        // first has 15 pages and each of the rest has 16, which is 111 writes in all. Each page
        // gets three tries, and the first page that fails all three stops the erase with its
        // result.
        for (unsigned device = 0xA2; device <= 0xAE && result == 1; device += 2) {
            for (unsigned address = device == 0xA2 ? 0x10 : 0x00; address <= 0xF0 && result == 1; address += 0x10) {
                for (int attempt = 0; attempt < 3; ++attempt) {
                    result = M1_WrA1208EEP(static_cast<uint8_t>(device), static_cast<uint8_t>(address), 16, zeros);
                    if (result == 1) break;
                }
            }
        }
    }
    M1_CloseCommPort();
    resetMifareReader();
    return result;
}

}  // namespace tarvik
