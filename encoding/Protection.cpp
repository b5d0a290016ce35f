/*
 * Switches a Mifare record sector between the transport key and the card's own key, writes the
 * Mifare system card, and reads and writes the common-data sector. The key switches open and
 * select on a MifareLink of their own, then first try the key the sector should not have yet.
 * Success there means there is nothing to do; failure is followed by a fresh select and the
 * expected key. In encryptSector and restoreSector the new trailer is written after the data
 * blocks, so those blocks go in under the old key.
 */
#include "Protection.h"

#include <algorithm>

#include "Checksums.h"
#include "LibraryState.h"
#include "MifareLink.h"

namespace tarvik {

namespace {

constexpr int kSystemSector = 15;

uint8_t low(int16_t v) {
    // Keeps the low byte of a caller element: 0x1234 gives 0x34, and -1 gives 0xFF.
    return static_cast<uint8_t>(v & 0xFF);
}

// Hotel code of the protection calls: the library's own bytes, the caller's [1..4] where those are 0.
HotelCode hotelInUse(const int16_t *args) {
    HotelCode h = state().hotelCode;
    for (int i = 0; i < 4; ++i)
        if (h[i] == 0) h[i] = low(args[i + 1]);
    return h;
}

// The _fx calls: caller's [1], [2] as bytes 0 and 1, the system's two fixed bytes as 2 and 3.
HotelCode fxHotel(const int16_t *args) {
    const auto &fx = state().constants.fxBytes;
    return {low(args[1]), low(args[2]), fx[0], fx[1]};
}

// Blocks 4s and 4s + 1 of a protected blank card; bytes 28-31 keep their index values.
std::array<uint8_t, 32> blankSectorBytes(const HotelCode &hotel, uint8_t s0) {
    std::array<uint8_t, 32> b{};
    for (int i = 0; i < 32; ++i)
        b[i] = static_cast<uint8_t>(i);
    const MainBlock sealed = blankProtectedBlock(hotel, s0, state().constants);
    std::copy(sealed.begin(), sealed.end(), b.begin());
    return b;
}

// Block 4s + 2 after a switch: the caller's six bytes [5..10], their sum, bytes 7-15 of the blank block.
MifareBlock callerBlock(const int16_t *args, const std::array<uint8_t, 32> &blank) {
    MifareBlock b{};
    for (int i = 0; i < 6; ++i)
        b[i] = low(args[5 + i]);
    // Byte 6 is the 8-bit sum of bytes 0-5. Bytes 7-15 are copied from the blank block's first
    // row.
    b[6] = sum8(b.data(), 6);
    std::copy(blank.begin() + 7, blank.begin() + 16, b.begin() + 7);
    return b;
}

bool writeBlankSector(MifareLink &link, int sector, const std::array<uint8_t, 32> &blank, const MifareBlock &third) {
    return link.write(4 * sector, blank.data()) && link.write(4 * sector + 1, blank.data() + 16) &&
           link.write(4 * sector + 2, third.data());
}

int16_t openAndSelect(MifareLink &link, bool usbSearch = true) {
    if (const int16_t rc = link.open(usbSearch); rc != kOk) return rc;
    return link.select();
}

int16_t encryptSector(int sector, const HotelCode &hotel, const int16_t *args, bool callerBytes) {
    MifareLink link;
    if (const int16_t rc = openAndSelect(link); rc != kOk) return rc;
    const MifareKey key = link.cardKeyFor(hotel);
    // If the card key already opens the sector, the sector is protected and nothing is written.
    if (link.authenticate(sector, key)) return kAlreadyProtected;
    if (const int16_t rc = link.selectAgain(); rc != kOk) return rc;
    if (!link.authenticate(sector, kTransportKey)) return kPassError;
    const auto blank = blankSectorBytes(hotel, link.uid()[0]);
    // Only the _fx variants put the caller's bytes into block 4s + 2; the others leave it zero.
    const MifareBlock third = callerBytes ? callerBlock(args, blank) : MifareBlock{};
    if (!writeBlankSector(link, sector, blank, third) || !link.writeTrailer(sector, key)) return kReadWriteError;
    link.signalSuccess();
    return kOk;
}

int16_t restoreSector(int sector, const HotelCode &hotel, const int16_t *args) {
    MifareLink link;
    if (const int16_t rc = openAndSelect(link); rc != kOk) return rc;
    // This mirrors encryptSector: if the transport key already works, the sector is in transport
    // state and nothing is written.
    if (link.authenticate(sector, kTransportKey)) return kAlreadyTransport;
    if (const int16_t rc = link.selectAgain(); rc != kOk) return rc;
    if (!link.authenticate(sector, link.cardKeyFor(hotel))) return kPassError;
    const auto blank = blankSectorBytes(hotel, link.uid()[0]);
    // Here block 4s + 2 always takes the caller's bytes, and the trailer goes back to the
    // transport key.
    if (!writeBlankSector(link, sector, blank, callerBlock(args, blank)) || !link.writeTrailer(sector, kTransportKey))
        return kReadWriteError;
    link.signalSuccess();
    return kOk;
}

// The record of a system card: validity start, the hotel code, the record sector, kind 1.
MainBlock systemRecord(const int16_t *args, const HotelCode &hotel, uint8_t s0) {
    Record r = indexRecord();
    // args[12] is the full year, so 2024 is stored as 24. args[13..16] fill entries 1-4.
    r[0] = low(static_cast<int16_t>(args[12] - 2000));
    for (int i = 1; i < 5; ++i)
        r[i] = low(args[12 + i]);
    std::copy(hotel.begin(), hotel.end(), r.begin() + 10);
    r[14] = low(args[0]);
    r[kFlagEntry] = args[17] == 1 ? 1 : 0;
    r[kKindEntry] = 1;
    return sealMainBlock(r.data(), s0, state().constants);
}

bool writeRecordBlocks(MifareLink &link, int sector, const MainBlock &sealed) {
    std::array<uint8_t, 32> b{};
    for (int i = 0; i < 32; ++i)
        b[i] = static_cast<uint8_t>(i);
    std::copy(sealed.begin(), sealed.end(), b.begin());
    // Only blocks 4s and 4s + 1 are written; the extension block keeps what it had.
    return link.write(4 * sector, b.data()) && link.write(4 * sector + 1, b.data() + 16);
}

// Authenticates the common-data sector, converting it from the transport key on first use.
int16_t openCommonSector(MifareLink &link, int sector) {
    const MifareKey &key = state().constants.commonDataKey;
    if (link.authenticate(sector, key)) return kOk;
    // selectAgain(false) ignores the reader's configuration answer and needs only the fresh
    // select. After the trailer is rewritten, the caller writes the data blocks in this same
    // session.
    if (const int16_t rc = link.selectAgain(false); rc != kOk) return rc;
    if (!link.authenticate(sector, kTransportKey)) return kPassError;
    return link.writeTrailer(sector, key) ? kOk : kReadWriteError;
}

}  // namespace

int16_t m1EncryptCard(const int16_t *args, bool fx) {
    // The _fx variants also make the given sector the record sector for later card operations.
    if (fx) state().cardSector = low(args[0]);
    return encryptSector(low(args[0]), fx ? fxHotel(args) : hotelInUse(args), args, fx);
}

int16_t m1RestoreCard(const int16_t *args, bool fx) {
    if (fx) state().cardSector = low(args[0]);
    return restoreSector(low(args[0]), fx ? fxHotel(args) : hotelInUse(args), args);
}

int16_t m1EncodeClientCard(const int16_t *args) {
    const HotelCode hotel = hotelInUse(args);
    // encryptSector's link is closed when it returns, before the link below opens. Without the USB
    // search, the encoder must answer at the current port.
    encryptSector(kSystemSector, hotel, args, false);  // its result does not matter: the card may be protected
    MifareLink link;
    link.reader().settleAfterKeyChange();
    if (const int16_t rc = openAndSelect(link, false); rc != kOk) return rc;
    const int sector = low(args[0]);
    const MifareKey key = link.cardKeyFor(hotel);
    // The caller's sector must already be under this card's key, as M1EncryptCard leaves it;
    // otherwise the call ends with kPassError.
    if (!link.authenticate(sector, key)) return kPassError;
    const MainBlock sealed = systemRecord(args, hotel, link.uid()[0]);
    if (!writeRecordBlocks(link, sector, sealed)) return kReadWriteError;
    if (const int16_t rc = link.selectAgain(); rc != kOk) return rc;
    // The same sealed record also goes into sector 15, which is the sector ReadSystemPas reads on
    // Mifare.
    if (!link.authenticate(kSystemSector, key)) return kPassError;
    if (!writeRecordBlocks(link, kSystemSector, sealed)) return kReadWriteError;
    link.signalSuccess();
    return kOk;
}

std::array<uint8_t, 48> commonDataBytes(const int16_t *record, const HotelCode &hotel) {
    std::array<uint8_t, 48> b{};
    // record[0], the sector number, also becomes byte 0 of block 4s.
    for (int i = 0; i < 47; ++i)
        b[i] = low(record[i]);
    std::copy(hotel.begin(), hotel.end(), b.begin() + 27);
    b[47] = sum8(b.data() + 16, 31);
    return b;
}

int16_t m1WriteCommonData(const int16_t *record) {
    MifareLink link;
    if (const int16_t rc = openAndSelect(link); rc != kOk) return rc;
    const int sector = low(record[0]);
    if (const int16_t rc = openCommonSector(link, sector); rc != kOk) return rc;
    // The library's hotel code is used here, not any code from the caller.
    const auto bytes = commonDataBytes(record, state().hotelCode);
    for (int i = 0; i < 3; ++i)
        if (!link.write(4 * sector + i, bytes.data() + 16 * i)) return kReadWriteError;
    link.signalSuccess();
    return kOk;
}

int16_t m1ReadCommonData(int16_t *record) {
    MifareLink link;
    if (const int16_t rc = openAndSelect(link); rc != kOk) return rc;
    const int sector = low(record[0]);
    if (const int16_t rc = openCommonSector(link, sector); rc != kOk) return rc;
    std::array<uint8_t, 48> bytes{};
    for (int i = 0; i < 3; ++i)
        if (!link.read(4 * sector + i, bytes.data() + 16 * i)) return kReadWriteError;
    // A wrong checksum leaves the caller's record untouched. On success all 48 elements are
    // overwritten, so the array needs at least 48.
    if (sum8(bytes.data() + 16, 31) != bytes[47]) return kCardUseForSys;
    std::copy(bytes.begin(), bytes.end(), record);
    link.signalSuccess();
    return kOk;
}

}  // namespace tarvik
