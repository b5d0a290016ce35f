#include "CardKinds.h"

#include "Checksums.h"

namespace tarvik {

namespace {

uint8_t low(int v) {
    return static_cast<uint8_t>(v & 0xFF);
}

// A 16-bit request value as two entries, high then low; truncating division as the locks expect.
void putWord(Record &r, int at, int16_t v) {
    r[at] = low(v / 256);
    r[at + 1] = low(v % 256);
}

void putValidity(Record &r, const CardRequest &q) {
    for (int i = 0; i < 5; ++i) {
        r[i] = low(q.startTime[i]);
        r[5 + i] = low(q.endTime[i]);
    }
}

// Entry 19: bit 0 when Override is exactly 1; bit 1 the passage option of Kind[1] where the kind has it.
uint8_t flagByte(const CardRequest &q, bool passage) {
    uint8_t flags = q.override == 1 ? 1 : 0;
    if (passage) flags |= low(q.kind[1] & 2);
    return flags;
}

void putList(Record &r, int at, const int16_t *values, int count) {
    for (int i = 0; i < count; ++i)
        r[at + i] = low(values[i]);
}

bool anyNonZero(const int16_t *values, int count) {
    for (int i = 0; i < count; ++i)
        if (values[i] != 0) return true;
    return false;
}

// Common doors in 32-35, optionally rooms 5-8 in 36-43, the marker and the block CRC.
void putExtension(Record &r, const CardRequest &q, bool withWords) {
    putList(r, 32, q.targets + 8, 4);
    if (withWords) {
        for (int i = 0; i < 4; ++i)
            putWord(r, 36 + 2 * i, q.targets[4 + i]);
    }
    const bool data = withWords ? anyNonZero(q.targets + 4, 8) : anyNonZero(q.targets + 8, 4);
    r[kExtMarkerEntry] = data ? kExtMarker : 0;
    sealExtBlock(r);
}

// The six kinds with a 32-entry request leave the extension block to us: we keep index values,
// no marker and a valid CRC, so the block is consistent whichever lock looks at it.
Record shortRecord(const CardRequest &q) {
    Record r = indexRecord();
    putValidity(r, q);
    r[kFlagEntry] = flagByte(q, false);
    r[kExtMarkerEntry] = 0;
    sealExtBlock(r);
    return r;
}

Record guest(const CardRequest &q) {
    Record r = indexRecord();
    putValidity(r, q);
    for (int i = 0; i < 4; ++i)
        putWord(r, 10 + 2 * i, q.targets[i]);
    r[kFlagEntry] = flagByte(q, true);
    putExtension(r, q, true);
    return r;
}

// Floor, district and building cards: entry 10, a list of four in 11-14, the daily window in 15-18.
Record zoneCard(const CardRequest &q, int16_t entry10, const int16_t *list, bool buildingWords) {
    Record r = indexRecord();
    putValidity(r, q);
    r[10] = low(entry10);
    putList(r, 11, list, 4);
    putList(r, 15, q.timeWindow, 4);
    r[kFlagEntry] = flagByte(q, true);
    putExtension(r, q, buildingWords);
    return r;
}

Record longOpen(const CardRequest &q) {
    Record r = indexRecord();
    putValidity(r, q);
    r[kFlagEntry] = flagByte(q, false);
    putExtension(r, q, false);
    return r;
}

Record master(const CardRequest &q) {
    Record r = shortRecord(q);
    putList(r, 32, q.targets + 8, 4);
    r[kExtMarkerEntry] = anyNonZero(q.targets + 8, 4) ? kExtMarker : 0;
    sealExtBlock(r);
    return r;
}

Record timeCard(const CardRequest &q) {
    Record r = shortRecord(q);
    putList(r, 0, q.startTime, 6);
    r[6] = low((q.startTime[5] / 10) * 10);
    r[7] = low(q.startTime[5] % 10);
    r[8] = 8;
    r[9] = 9;
    return r;
}

Record lossReport(const CardRequest &q) {
    Record r = shortRecord(q);
    r[10] = low(q.kind[0]);
    if (q.kind[0] == 16) putList(r, 11, q.targets, 4);
    r[15] = low(q.targets[4]);
    return r;
}

Record setting(const CardRequest &q) {
    Record r = indexRecord();
    putValidity(r, q);
    r[10] = low(q.number);
    putWord(r, 11, q.targets[0]);
    r[13] = low(q.list1[0]);
    r[14] = low(q.list2[0]);
    r[15] = low(q.kind[1]);
    r[16] = low(q.kind[2]);
    r[kFlagEntry] = q.override == 1 ? 1 : 0;
    putExtension(r, q, false);
    return r;
}

}  // namespace

Record buildCardRecord(CardKind kind, const CardRequest &q) {
    switch (kind) {
        case CardKind::Guest:
            return guest(q);
        case CardKind::Floor:
            return zoneCard(q, q.number, q.list1, false);
        case CardKind::District:
            return zoneCard(q, 10, q.list2, false);
        case CardKind::Building:
            return zoneCard(q, 10, q.list1, true);
        case CardKind::LongOpen:
            return longOpen(q);
        case CardKind::Master:
            return master(q);
        case CardKind::Time:
            return timeCard(q);
        case CardKind::LossReport:
            return lossReport(q);
        case CardKind::Setting:
            return setting(q);
        case CardKind::Emergency:
        case CardKind::Data:
        case CardKind::CheckOut:
        case CardKind::System:
            break;
    }
    return shortRecord(q);
}

namespace {

uint8_t bcd(int v) {
    return low(((v / 10) % 10) << 4 | (v % 10));
}

}  // namespace

std::array<uint8_t, 11> handHeldTimeFrame(const int16_t *time6) {
    std::array<uint8_t, 11> f{0x53, 8, 0x00, 0x02};
    for (int i = 0; i < 6; ++i)
        f[4 + i] = bcd(time6[i]);
    f[10] = sum8(f.data() + 2, 8);
    return f;
}

std::array<uint8_t, 15> handHeldRoomFrame(const int16_t *bytes10) {
    std::array<uint8_t, 15> f{0x53, 12, 0x00, 0x03};
    for (int i = 0; i < 10; ++i)
        f[4 + i] = low(bytes10[i]);
    f[14] = sum8(f.data() + 2, 12);
    return f;
}

}  // namespace tarvik
