// Reading a record back into request values; the settings text rules; the card constants.
#include <gtest/gtest.h>

#include "CardKeys.h"
#include "CardKinds.h"
#include "CardReading.h"
#include "SettingsText.h"
#include "tests/support/TestSupport.h"

using namespace tarvik;

namespace {

// Every output starts at -1 so a test can tell a slot the decoder wrote from one it left alone;
// get() hands the addresses over in the field order ReadOutputs is built from.
struct Outputs {
    int16_t number = -1, override = -1;
    int16_t list1[4] = {-1, -1, -1, -1}, list2[4] = {-1, -1, -1, -1};
    int16_t targets[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int16_t kind[2] = {-1, -1};
    int16_t start[6] = {-1, -1, -1, -1, -1, -1}, end[6] = {-1, -1, -1, -1, -1, -1};
    ReadOutputs get() { return {&number, list1, list2, targets, &override, kind, start, end}; }
};

}  // namespace

// A record whose first byte is kBlankMarker decodes with success, kind 20 and targets[8] cleared,
// while the test checks that start and override keep their -1.
TEST(ReadRecord, BlankCardGivesKind20AndNothingElse) {
    Record r = indexRecord();
    r[0] = kBlankMarker;
    Outputs o;
    EXPECT_EQ(decodeCardRecord(r, o.get()), 1);
    EXPECT_EQ(o.kind[0], 20);
    EXPECT_EQ(o.targets[8], 0);
    EXPECT_EQ(o.start[0], -1);
    EXPECT_EQ(o.override, -1);
}

TEST(ReadRecord, GuestCardRoomsFlagsAndFullYears) {
    Record r = indexRecord();
    // Two-digit years come back with 2000 added, so the 8 at bytes 0 and 5 gives 2008; the room
    // bytes 0x04,0xB8 give 4 * 256 + 184 = 1208, and 0x04,0xB9 give 1209.
    const uint8_t head[] = {8, 5, 14, 14, 30, 8, 5, 16, 12, 0, 0x04, 0xB8, 0x04, 0xB9, 0, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), r.begin());
    r[19] = 3;
    r[24] = 4;
    std::fill(r.begin() + 32, r.begin() + 44, 0);
    r[37] = 7;
    // With kExtMarker at byte 45 the override output reads 1, and the 7 placed at byte 37 comes
    // back as the fifth target.
    r[45] = kExtMarker;
    Outputs o;
    EXPECT_EQ(decodeCardRecord(r, o.get()), 1);
    EXPECT_EQ(o.kind[0], 4);
    EXPECT_EQ(o.kind[1], 3);
    EXPECT_EQ(o.override, 1);
    EXPECT_EQ(std::vector<int16_t>(o.targets, o.targets + 12),
              (std::vector<int16_t>{1208, 1209, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int16_t>(o.start, o.start + 5), (std::vector<int16_t>{2008, 5, 14, 14, 30}));
    EXPECT_EQ(std::vector<int16_t>(o.end, o.end + 5), (std::vector<int16_t>{2008, 5, 16, 12, 0}));
}

// One record and one Outputs are reused while only the kind byte at 24 changes, so each check sees
// just the slots its kind writes; the marker at 45 is cleared first.
TEST(ReadRecord, KindSpecificOutputs) {
    Record r = indexRecord();
    r[45] = 0;
    Outputs o;
    r[24] = 5;
    EXPECT_EQ(decodeCardRecord(r, o.get()), 1);
    EXPECT_EQ(o.number, 10);
    EXPECT_EQ(o.list1[3], 14);
    r[24] = 6;
    EXPECT_EQ(decodeCardRecord(r, o.get()), 1);
    EXPECT_EQ(o.list2[0], 11);
    r[24] = 2;
    EXPECT_EQ(decodeCardRecord(r, o.get()), 1);
    EXPECT_EQ(o.start[5], 5);
    EXPECT_EQ(std::vector<int16_t>(o.end, o.end + 6), std::vector<int16_t>(6, 0));
    r[24] = 1;
    EXPECT_EQ(decodeCardRecord(r, o.get()), 1);
    EXPECT_EQ(std::vector<int16_t>(o.end, o.end + 5), (std::vector<int16_t>{2001, 1, 1, 1, 1}));
}

TEST(ReadRecord, SettingCardOfACommonDoorGivesTheDoorAsMask) {
    struct Case {
        uint8_t door;
        std::vector<int16_t> mask;
    };
    // The door number becomes one bit of a 32-bit mask, low byte first: door 5 is bit 4, so 16 in
    // the first byte; door 32 is bit 31, so 0x80 in the fourth; door 0 gives the same mask as 32.
    const Case cases[] = {{5, {16, 0, 0, 0}}, {1, {1, 0, 0, 0}}, {32, {0, 0, 0, 0x80}}, {0, {0, 0, 0, 0x80}}};
    for (const auto &c : cases) {
        Record r = indexRecord();
        r[24] = 11;
        // Zero room bytes make this the setting card of a common door, the case that turns byte 32
        // into a mask.
        r[11] = 0;
        r[12] = 0;
        r[32] = c.door;
        r[45] = kExtMarker;
        Outputs o;
        EXPECT_EQ(decodeCardRecord(r, o.get()), 1);
        EXPECT_EQ(std::vector<int16_t>(o.targets + 8, o.targets + 12), c.mask) << int(c.door);
        EXPECT_EQ(o.targets[0], 0);
        EXPECT_EQ(o.number, 10);
    }
}

// Kind and start are written before the kind is looked at, so a refused record (-3) still fills
// them, while override stays untouched.
TEST(ReadRecord, UnknownKindsAreRefusedAfterTheCommonOutputs) {
    for (uint8_t kind : {0, 7, 13, 16, 200}) {
        Record r = indexRecord();
        r[24] = kind;
        Outputs o;
        EXPECT_EQ(decodeCardRecord(r, o.get()), -3) << int(kind);
        EXPECT_EQ(o.kind[0], kind);
        EXPECT_EQ(o.start[0], 2000);
        EXPECT_EQ(o.override, -1);
    }
}

TEST(SettingsText, LockTypeSectorPortAndHotelCode) {
    // The results fit the first character minus '0' plus one: "4" gives 5 and "/" gives 0.
    EXPECT_EQ(lockTypeFromText("4"), 5);
    EXPECT_EQ(lockTypeFromText("5"), 6);
    EXPECT_EQ(lockTypeFromText("/"), 0);
    EXPECT_EQ(lockTypeFromText(""), -47);
    EXPECT_EQ(sectorFromText("12"), 12);
    EXPECT_EQ(sectorFromText("7"), 7);
    // At most two characters are read, so "123" gives 12.
    EXPECT_EQ(sectorFromText("123"), 12);
    EXPECT_EQ(sectorFromText(""), 208);
    EXPECT_EQ(portFromText("0"), 1);
    EXPECT_EQ(portFromText("3"), 4);
    // Eight hex digits are read in pairs and stored last pair first; text past the eighth digit is
    // ignored.
    EXPECT_EQ(hotelCodeFromText("7C4E2A91"), (HotelCode{0x91, 0x2A, 0x4E, 0x7C}));
    EXPECT_EQ(hotelCodeFromText("12345678xyz"), (HotelCode{0x78, 0x56, 0x34, 0x12}));
    // The pair "G4" gives 0x04 and the pairs that are absent give 0.
    EXPECT_EQ(hotelCodeFromText("12G4"), (HotelCode{0, 0, 0x04, 0x12}));
}

TEST(CardConstants, SettingsOverrideDefaultsAndBadValuesFallBackWithAMessage) {
    pardova::test::TempDir dir;
    const std::string ini = dir.file("Pardova.ini");
    const CardConstants defaults;
    // A settings file that does not exist leaves every constant at its default.
    EXPECT_EQ(loadCardConstants(dir.file("missing.ini")).des2Key, defaults.des2Key);

    // ScrambleCount in 0x form is accepted, hex digits may mix case and FxBytes may be separated
    // by a space; ScrambleBits=9, the non-hex CommonDataKey and the two-digit Des2Key are refused
    // and keep their defaults.
    pardova::test::writeFile(ini,
                             "[CardKeys]\nScrambleCount=0x10\nScrambleBits=9\nSecurityKey=0a0B0c\n"
                             "CommonDataKey=XYZ123456789\nFxBytes=12 34\nDes2Key=00\n");
    // Capture begins before the load, so every message the refused values produce lands in err.
    testing::internal::CaptureStderr();
    const CardConstants c = loadCardConstants(ini);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.scrambleCount, 16);
    EXPECT_EQ(c.scrambleBits, defaults.scrambleBits);
    EXPECT_EQ(c.securityKey, (std::array<uint8_t, 3>{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(c.commonDataKey, defaults.commonDataKey);
    EXPECT_EQ(c.fxBytes, (std::array<uint8_t, 2>{0x12, 0x34}));
    EXPECT_EQ(c.des2Key, defaults.des2Key);
    EXPECT_NE(err.find("ScrambleBits"), std::string::npos);
    EXPECT_NE(err.find("CommonDataKey"), std::string::npos);
    EXPECT_NE(err.find("Des2Key"), std::string::npos);
    EXPECT_EQ(err.find("SecurityKey"), std::string::npos);
    // The keys are named, their values never shown: a value may be (nearly) a key.
    EXPECT_EQ(err.find("XYZ123456789"), std::string::npos) << err;
    // No '=' means no key=value line from the file is echoed.
    EXPECT_EQ(err.find('='), std::string::npos) << err;
}
