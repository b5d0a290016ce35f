// What each card request puts into the card record, entry by entry.
#include <gtest/gtest.h>

#include "CardKinds.h"
#include "Checksums.h"

using namespace tarvik;

namespace {

// A request with every array present and zero; times 2008-05-14 14:30 to 2008-05-16 12:00
// (years already reduced, as the exports do first).
struct Request {
    // Every array starts at zero, so only the entries a test sets reach the record.
    int16_t list1[4] = {};
    int16_t list2[4] = {};
    int16_t targets[12] = {};
    int16_t kind[3] = {};
    int16_t window[4] = {};
    // The year is already reduced to 8. The sixth value (seconds) reaches the record only in the
    // time card test, where it lands in entry 5.
    int16_t start[6] = {8, 5, 14, 14, 30, 0};
    int16_t end[5] = {8, 5, 16, 12, 0};
    int16_t number = 0;
    int16_t override = 0;

    // Built anew on each call, so a test may change fields and build again, as the loss-report and
    // setting tests do.
    CardRequest get() const { return {number, list1, list2, targets, override, kind, window, start, end}; }
};

// Both ends are included, so entries(r, 0, 9) gives ten bytes.
std::vector<uint8_t> entries(const Record &r, int from, int to) {
    return std::vector<uint8_t>(r.begin() + from, r.begin() + to + 1);
}

void expectExtSealed(const Record &r) {
    // The check covers the 14 entries 32-45: low byte into 46, high byte into 47.
    const Crc16Bytes c = crc16(r.data() + 32, 14);
    EXPECT_EQ(r[46], c.lo);
    EXPECT_EQ(r[47], c.hi);
}

}  // namespace

// Room 1208 is 0x04B8, stored high byte first in entries 10-11. Untouched entries keep the index
// record's values, so r[18] is 18 and r[44] is 44. Bytes 46-47 equal what the ExtBlock test gets
// for zero entries 32-43, with 44 at 44 and 45 at 0.
TEST(GuestCard, Room1208AndTheValidity) {
    Request q;
    q.targets[0] = 1208;
    const Record r = buildCardRecord(CardKind::Guest, q.get());
    EXPECT_EQ(entries(r, 0, 9), (std::vector<uint8_t>{8, 5, 14, 14, 30, 8, 5, 16, 12, 0}));
    EXPECT_EQ(entries(r, 10, 17), (std::vector<uint8_t>{0x04, 0xB8, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r[18], 18);
    EXPECT_EQ(r[19], 0);
    EXPECT_EQ(entries(r, 20, 31), entries(indexRecord(), 20, 31));
    EXPECT_EQ(entries(r, 32, 43), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(r[44], 44);
    EXPECT_EQ(r[45], 0);
    EXPECT_EQ(r[46], 0xB7);
    EXPECT_EQ(r[47], 0xC1);
    EXPECT_EQ(entries(r, 48, 63), entries(indexRecord(), 48, 63));
}

// Rooms 5-8 (targets 4-7) go two bytes each into entries 36-43, and targets 8-11 go one byte each
// into 32-35. So targets[9] is entry 33.
TEST(GuestCard, RoomsFiveToEightCommonDoorsAndTheMarker) {
    Request q;
    q.targets[4] = 1209;
    q.targets[7] = -1;  // truncating division: 0, then the low byte of -1
    q.targets[9] = 0x81;
    const Record r = buildCardRecord(CardKind::Guest, q.get());
    EXPECT_EQ(entries(r, 32, 43), (std::vector<uint8_t>{0, 0x81, 0, 0, 0x04, 0xB9, 0, 0, 0, 0, 0, 0xFF}));
    EXPECT_EQ(r[45], kExtMarker);
    expectExtSealed(r);
}

// Across these rows, bit 0 of entry 19 is set only when override is 1. Bit 1 is set only for a
// nonzero Kind[1] on a guest, floor, district or building card.
TEST(CardRecord, FlagByteOverrideAndPassage) {
    struct Case {
        CardKind kind;
        int16_t override;
        int16_t kind1;
        uint8_t flags;
    };
    const Case cases[] = {
        {CardKind::Guest, 1, 0, 1},     {CardKind::Guest, 2, 0, 0},    {CardKind::Guest, 1, 2, 3},
        {CardKind::Guest, 0, 3, 2},     {CardKind::Floor, 0, 2, 2},    {CardKind::District, 1, 2, 3},
        {CardKind::Building, 0, 2, 2},  {CardKind::LongOpen, 1, 2, 1}, {CardKind::Master, 0, 2, 0},
        {CardKind::Emergency, 1, 2, 1}, {CardKind::Setting, 1, 2, 1},  {CardKind::Setting, 2, 2, 0},
    };
    for (const auto &c : cases) {
        // A fresh request for each row, so one row's override or Kind[1] never carries into the
        // next.
        Request q;
        q.override = c.override;
        q.kind[1] = c.kind1;
        EXPECT_EQ(buildCardRecord(c.kind, q.get())[19], c.flags)
            << "kind " << int(c.kind) << " override " << c.override << " Kind[1] " << c.kind1;
    }
}

// Entry 10 takes the number, 11-14 take list1 and 15-18 take the four window values. The unset
// window[1] shows as 0 in entry 16. No marker is set, yet the extension is still sealed.
TEST(FloorCard, BuildingFloorsAndDailyWindow) {
    Request q;
    q.number = 2;
    q.list1[0] = 3;
    q.list1[1] = 4;
    q.window[0] = 8;
    q.window[2] = 18;
    q.window[3] = 30;
    const Record r = buildCardRecord(CardKind::Floor, q.get());
    EXPECT_EQ(entries(r, 10, 18), (std::vector<uint8_t>{2, 3, 4, 0, 0, 8, 0, 18, 30}));
    EXPECT_EQ(entries(r, 36, 44), entries(indexRecord(), 36, 44));
    EXPECT_EQ(r[45], 0);
    expectExtSealed(r);
}

// The district card copies list2 into entries 11-14, and the building card copies list1 there.
TEST(ZoneCards, DistrictAndBuildingLists) {
    Request q;
    q.list1[0] = 7;
    q.list2[0] = 9;
    const Record district = buildCardRecord(CardKind::District, q.get());
    EXPECT_EQ(entries(district, 10, 14), (std::vector<uint8_t>{10, 9, 0, 0, 0}));
    const Record building = buildCardRecord(CardKind::Building, q.get());
    EXPECT_EQ(entries(building, 10, 14), (std::vector<uint8_t>{10, 7, 0, 0, 0}));
    // The building card writes 36-43 even when they are 0, and no marker.
    EXPECT_EQ(entries(building, 32, 45), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 0}));
    expectExtSealed(building);
}

// These kinds fill no entry from 10 to 18, yet both times still go into 0-9.
TEST(ShortCards, IndexValuesWhereTheRequestSetsNothing) {
    for (CardKind kind : {CardKind::Emergency, CardKind::Data, CardKind::CheckOut, CardKind::LongOpen}) {
        Request q;
        const Record r = buildCardRecord(kind, q.get());
        EXPECT_EQ(entries(r, 10, 18), entries(indexRecord(), 10, 18)) << int(kind);
        EXPECT_EQ(entries(r, 0, 9), (std::vector<uint8_t>{8, 5, 14, 14, 30, 8, 5, 16, 12, 0}));
    }
}

TEST(MasterCard, CommonDoorsAndMarker) {
    Request q;
    q.targets[11] = 0x40;
    const Record r = buildCardRecord(CardKind::Master, q.get());
    EXPECT_EQ(entries(r, 32, 35), (std::vector<uint8_t>{0, 0, 0, 0x40}));
    EXPECT_EQ(r[45], kExtMarker);
    EXPECT_EQ(entries(r, 10, 18), entries(indexRecord(), 10, 18));
}

// Entry 10 takes kind[0] and entry 15 takes targets[4]. With kind[0] 4, entries 11-14 keep the
// index values; with 16, they take the low bytes of targets 0-3.
TEST(LossReportCard, TypeCardNumberAndVoidedChoice) {
    Request q;
    q.kind[0] = 4;
    q.targets[0] = 0xAA;
    q.targets[4] = 1;
    Record r = buildCardRecord(CardKind::LossReport, q.get());
    EXPECT_EQ(entries(r, 10, 18), (std::vector<uint8_t>{4, 11, 12, 13, 14, 1, 16, 17, 18}));

    // q still holds targets[0] = 0xAA from the first build, which now shows in entry 11.
    q.kind[0] = 16;
    q.targets[1] = 0xBB;
    q.targets[2] = 0xCC;
    q.targets[3] = 0xDD;
    q.targets[4] = 0;
    r = buildCardRecord(CardKind::LossReport, q.get());
    EXPECT_EQ(entries(r, 10, 18), (std::vector<uint8_t>{16, 0xAA, 0xBB, 0xCC, 0xDD, 0, 16, 17, 18}));
}

// Start is copied with its seconds into 0-5, but end is not copied, so 99 shows nowhere.
TEST(TimeCard, MomentWithSeconds) {
    Request q;
    q.start[3] = 13;
    q.start[4] = 7;
    q.start[5] = 42;
    q.end[0] = 99;  // not read
    const Record r = buildCardRecord(CardKind::Time, q.get());
    EXPECT_EQ(entries(r, 0, 9), (std::vector<uint8_t>{8, 5, 14, 13, 7, 42, 40, 2, 8, 9}));
}

// Entry 10 is the number, 11-12 hold room 1208 as 4 and 184, 13 is list1[0], 14 is list2[0] and
// 15-16 are kind[1] and kind[2].
TEST(SettingCard, RoomBuildingFloorDistrictAndOptions) {
    Request q;
    q.number = 1;
    q.targets[0] = 1208;
    q.list1[0] = 12;
    q.list2[0] = 3;
    q.kind[1] = 0x21;
    q.kind[2] = 0x05;
    Record r = buildCardRecord(CardKind::Setting, q.get());
    EXPECT_EQ(entries(r, 10, 18), (std::vector<uint8_t>{1, 4, 184, 12, 3, 0x21, 0x05, 17, 18}));
    EXPECT_EQ(r[45], 0);

    // The new request drops room 1208, so entries 11-12 are 0. The common door in targets[8] alone
    // fills entry 32 and sets the marker.
    Request door;
    door.targets[8] = 5;
    r = buildCardRecord(CardKind::Setting, door.get());
    EXPECT_EQ(entries(r, 11, 12), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(r[32], 5);
    EXPECT_EQ(r[45], kExtMarker);
    EXPECT_EQ(entries(r, 36, 44), entries(indexRecord(), 36, 44));
    expectExtSealed(r);
}

// Byte 1 is the frame length minus 3 (11 gives 8, 15 gives 12), and times are BCD. The last byte
// is the 8-bit sum from byte 3 on: 0x02+8+5+0x14+9+5+0x30 = 0x61, and 3+1+...+9+0x0A = 58, where
// 0x10A adds only its low byte.
TEST(HandHeldFrames, TimeInBcdWithSum) {
    const int16_t time[6] = {8, 5, 14, 9, 5, 30};
    EXPECT_EQ(handHeldTimeFrame(time),
              (std::array<uint8_t, 11>{0x53, 0x08, 0x00, 0x02, 0x08, 0x05, 0x14, 0x09, 0x05, 0x30, 0x61}));
    const int16_t room[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10A};
    EXPECT_EQ(handHeldRoomFrame(room), (std::array<uint8_t, 15>{0x53, 12, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0A, 58}));
}
