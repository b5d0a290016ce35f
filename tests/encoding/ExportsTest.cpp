// The library's exports end to end, on simulated encoders and cards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CardBlock.h"
#include "Checksums.h"
#include "SimCardFixture.h"
#include "tests/support/PcscTestBed.h"

using namespace tarvik;
using namespace tarvik::test;

namespace {

// The card key uses the first three UID bytes, and the record is sealed with the first byte, 0x11.
const std::vector<uint8_t> kMifareUid{0x11, 0x22, 0x33, 0x44};
// The contact card holds these at bytes 60-62, with their crc8 at 63.
const std::vector<uint8_t> kContactNumber{0xA1, 0xB2, 0xC3};
const HotelCode kHotel{0x91, 0x2A, 0x4E, 0x7C};  // Pass=7C4E2A91

// Copies n export values so arrays can be compared as vectors.
std::vector<int16_t> v(const int16_t *a, int n) {
    return std::vector<int16_t>(a, a + n);
}

std::vector<uint8_t> bytes(const Card &c, int from, int n) {
    return std::vector<uint8_t>(c.memory.begin() + from, c.memory.begin() + from + n);
}

// Entries 0-27 of a sealed block as the card holds it.
MainBlock opened(const Card &c, int address, uint8_t s0) {
    // A block that fails to open is reported and comes back as all zeros.
    MainBlock out{};
    EXPECT_TRUE(openMainBlock(c.memory.data() + address, s0, CardConstants{}, out));
    return out;
}

MifareKey keyOf(const std::vector<uint8_t> &uid, const HotelCode &hotel) {
    return cardKey(uid.data(), hotel);
}

// Key A is the first six bytes of the sector's last block: sector 1 gives block 7, bytes 112-117.
std::vector<uint8_t> trailerKeyA(const Card &c, int sector) {
    return bytes(c, (4 * sector + 3) * 16, 6);
}

std::vector<uint8_t> asVector(const MifareKey &k) {
    return std::vector<uint8_t>(k.begin(), k.end());
}

}  // namespace

// ---- initialisation and the dispatch by lock type -------------------------------------------------

class Init : public SimCards {};

// Types 1, 2 and 4 initialise. Types 0 and 3 initialise but refuse M1 init and card makes. 5, 9, /
// and empty fail both inits with -8 and later calls with -9.
TEST_F(Init, LockTypeEdgeCases) {
    struct Case {
        const char *lockType;
        int16_t init;
        int16_t initM1;
        int16_t make;
        int16_t clear;
        int16_t exit;
    };
    const Case cases[] = {
        {"0", 1, -8, -9, -8, -8},  {"1", 1, 1, -2, -2, -6},  {"2", 1, 1, -2, -2, 1},
        {"3", 1, -8, -9, -8, -8},  {"4", 1, 1, -2, -2, 1},   {"5", -8, -8, -9, -9, -9},
        {"/", -8, -8, -9, -9, -9}, {"", -8, -8, -9, -9, -9}, {"9", -8, -8, -9, -9, -9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("LockType=\"") + c.lockType + "\"");
        // Under these settings, types 1, 2 and 4 initialise but their card makes and clears answer
        // -2.
        EXPECT_EQ(init(c.lockType, "SimStore=absent\n"), c.init);
        EXPECT_EQ(EncodeInit_M1(ini().c_str()), c.initM1);
        CardArgs a = guestFor(1208);
        EXPECT_EQ(a.make(MakeGuestCard), c.make);
        EXPECT_EQ(a.start[0], 8);  // the year is reduced whatever the outcome
        EXPECT_EQ(ClearCardData(a.cardSn), c.clear);
        EXPECT_EQ(EncodeExit(), c.exit);
    }
}

// Sectors 12 and 7 start the record at blocks 48 and 28. An empty Sector leaves no usable sector,
// so protecting sector 1 does not help.
TEST_F(Init, SectorSettingChoosesTheRecordSector) {
    struct Case {
        const char *sector;
        int block;  // first block of the record, or -1 when no sector can be used
    };
    for (const Case c : {Case{"12", 48}, Case{"7", 28}, Case{"", -1}}) {
        SCOPED_TRACE(std::string("Sector=\"") + c.sector + "\"");
        init("4");
        // The settings file is rewritten after init and EncodeInit reads it again, so the Sector
        // line takes effect.
        pardova::test::writeFile(ini(), "[Config]\nLockType=4\nSector=" + std::string(c.sector) + "\n");
        ASSERT_EQ(EncodeInit(ini().c_str()), 1);
        const std::string id = newCard(Technology::Mifare1k, kMifareUid, true);
        // The record sector is protected first, since a make on an unprotected Mifare sector
        // answers -14.
        int16_t protect[5] = {static_cast<int16_t>(c.block < 0 ? 1 : c.block / 4)};
        ASSERT_EQ(M1EncryptCard(protect), 1);
        CardArgs a = guestFor(1208);
        if (c.block < 0) {
            EXPECT_EQ(a.make(MakeGuestCard), -14);  // sector 208 does not exist
            continue;
        }
        EXPECT_EQ(a.make(MakeGuestCard), 1);
        // Sealed with the UID's first byte. Entry 24 holds 4, the kind code a guest card reads
        // back with.
        EXPECT_EQ(opened(card(id), c.block * 16, 0x11)[24], 4);
    }
}

// Both a folder and a missing file succeed by falling back to the defaults.
TEST_F(Init, MissingSettingsFileGivesTheDefaults) {
    EXPECT_EQ(EncodeInit(folder().c_str()), 1);  // a folder: nothing can be read from it
    EXPECT_EQ(EncodeInit(folder().append("/none.ini").c_str()), 1);
    // Defaults: contact cards, hotel code 7C4E2A91, the store beside the settings file.
    CardStore(folder() + "/sim").create();
    newCard(Technology::Sle4442, kContactNumber, true);
    CardArgs a = guestFor(1208);
    EXPECT_EQ(a.make(MakeGuestCard), 1);
    EXPECT_EQ(v(a.cardSn, 3), (std::vector<int16_t>{0xA1, 0xB2, 0xC3}));
}

// This export answers 1 whatever it is given. The seal-card make answers -9 without reducing the
// year.
TEST_F(Init, FixedAnswers) {
    EXPECT_EQ(PMSifEncodeGuestCardData(1, 2, 3, 4, 5, 6), 1);
    CardArgs a;
    EXPECT_EQ(a.make(MakeSealCard), -9);
    EXPECT_EQ(a.start[0], 2008);  // not even the year changes
    // Lock type 0 (as before any EncodeInit): every operation dispatching by lock type answers -9.
    EXPECT_EQ(init("/"), -8);
    EXPECT_EQ(a.make(MakeGuestCard), -9);
    EXPECT_EQ(a.read(), -9);
    int16_t out[5] = {};
    EXPECT_EQ(ReadSystemPas(out), -9);
    EXPECT_EQ(EncodeExit(), -9);
}

// Null arrays are refused before the year is reduced, as start[0] staying 2008 shows.
TEST_F(Init, NullArraysAreRefused) {
    init("4");
    CardArgs a;
    EXPECT_EQ(EncodeInit(nullptr), -8);
    EXPECT_EQ(MakeGuestCard(a.cardSn, nullptr, 0, a.list1, a.list2, nullptr, 0, a.kind, a.window, a.start, a.end), -8);
    EXPECT_EQ(MakeFloorCard(a.cardSn, nullptr, 0, a.list1, a.list2, a.targets, 0, a.kind, a.window, nullptr, a.end),
              -8);
    EXPECT_EQ(MakeTimeCard(nullptr, nullptr, 0, a.list1, a.list2, a.targets, 0, a.kind, a.window, a.start, a.end), -8);
    EXPECT_EQ(a.start[0], 2008);
    EXPECT_EQ(
        ReadCard(a.cardSn, nullptr, nullptr, a.list1, a.list2, a.targets, &a.override, a.kind, nullptr, a.start, a.end),
        -8);
    EXPECT_EQ(ClearCardData(nullptr), -8);
    EXPECT_EQ(ReadSystemPas(nullptr), -8);
    EXPECT_EQ(M1_ReadSn(nullptr), -8);
    EXPECT_EQ(TM_ReadSn(nullptr), -8);
    EXPECT_EQ(PDA_SetTime(nullptr), -8);
    EXPECT_EQ(PDA_SetRoomNumber(nullptr), -8);
    EXPECT_EQ(Des2(nullptr, 8, 0), -8);
    EXPECT_EQ(M1EncryptCard(nullptr), -8);
    EXPECT_EQ(M1RestoreCard(nullptr), -8);
    EXPECT_EQ(M1EncryptCard_fx(nullptr), -8);
    EXPECT_EQ(M1RestoreCard_fx(nullptr), -8);
    EXPECT_EQ(M1EncodeClientCard(nullptr), -8);
    EXPECT_EQ(M1ReadCommonData(nullptr), -8);
    EXPECT_EQ(M1WriteCommonData(nullptr), -8);
    int16_t one = 0;
    // With a non-null fifth argument the same call reaches the port and answers -7 in
    // SerialEncoderAbsent, so the null header is what draws -8 here.
    EXPECT_EQ(ReadOneOpenDoorRecord(&one, nullptr, nullptr, nullptr, nullptr, &one, &one, &one), -8);
}

// Type 2 with Port1 naming a missing device, and the sysfs root set to an empty folder, so neither
// a serial port nor a USB bridge is found.
TEST_F(Init, SerialEncoderAbsent) {
    init("2", "[Ports]\nPort1=" + folder() + "/no-encoder-here\n");
    setenv("PARDOVA_SYSFS_ROOT", folder().c_str(), 1);  // no USB bridges
    newCard(Technology::T5557, {0x12, 0x34}, true);
    CardArgs a = guestFor(1208);
    EXPECT_EQ(a.make(MakeGuestCard), -2);
    EXPECT_EQ(a.read(), -2);
    EXPECT_EQ(ClearCardData(a.cardSn), -2);
    EXPECT_EQ(ReadDataCard(0), -6);  // the data-card reader's port could not be opened
    EXPECT_EQ(MF_EraseA1208Eep(), -6);
    int16_t time[6] = {2008, 5, 14, 9, 5, 30};
    EXPECT_EQ(PDA_SetTime(time), -12);  // no hand-held found
    EXPECT_EQ(time[0], 2008);           // the frame was never built
    EXPECT_EQ(PDA_SetRoomNumber(time), -12);
    int16_t lockNo = 0, header[6] = {}, type = 0, when[5] = {}, cardBytes[4] = {};
    EXPECT_EQ(ReadOneOpenDoorRecord(&lockNo, nullptr, nullptr, nullptr, header, &type, when, cardBytes), -7);
    // Restored so later tests see the real sysfs again.
    unsetenv("PARDOVA_SYSFS_ROOT");
}

// Types 0 and 3 reduce both start and end years to 8 before refusing each make with -9.
TEST_F(Init, EveryMakeExportUnderACardlessLockTypeAnswersMinus9AfterTheYears) {
    const CardArgs::MakeFn makes[] = {MakeGuestCard,         MakeTimeCard,     MakeEmergentCard,   MakeFloorCard,
                                      MakeCleanDistrictCard, MakeBuildingCard, MakeLongOpenCard,   MakeChiefCard,
                                      MakeLostCard,          MakeDataCard,     MakeGuestLeaveCard, MakeInstallCard};
    for (const char *type : {"0", "3"}) {
        init(type);
        for (auto make : makes) {
            CardArgs a;
            EXPECT_EQ(a.make(make), -9);
            EXPECT_EQ(a.start[0], 8);
            EXPECT_EQ(a.end[0], 8);
        }
    }
}

// ---- the reader paths -------------------------------------------------------------------------------
// The contact and Mifare cards are written through either reader back-end: the simulated encoder,
// or PC/SC through pcscd and its virtual reader, whose virtual card plays the card on the same
// store's encoder. The same expectations on the card's bytes hold for both.

enum class ReaderPath { Simulator, Pcsc };

std::string pathName(const testing::TestParamInfo<ReaderPath> &info) {
    return info.param == ReaderPath::Simulator ? "Simulator" : "Pcsc";
}

// Runs each test on the simulated encoder or through pcscd. The two SimCards overrides add
// settings and resync only when bed_ exists.
class OnEitherReader : public SimCards, public testing::WithParamInterface<ReaderPath> {
protected:
    // Starts the reader path and initialises the library for the lock type.
    void start(const std::string &lockType) {
        if (GetParam() == ReaderPath::Pcsc) {
            const auto service = pardova::test::pcscService();
            // Without the service the test is skipped, unless PC/SC is required, in which case it
            // fails.
            if (!service) {
                if (pardova::test::pcscRequired())
                    FAIL() << "the PC/SC tests are required, but PARDOVA_TEST_PCSC is not set";
                GTEST_SKIP() << "no PC/SC service (PARDOVA_TEST_PCSC)";
            }
            ASSERT_TRUE(store().create());
            bed_ = std::make_unique<pardova::test::PcscTestBed>(*service, store().dir());
            ASSERT_TRUE(bed_->ok()) << bed_->error();
            ASSERT_TRUE(bed_->sync()) << bed_->error();  // until pcscd forgot the card of the test before
            // Lock type 4 uses the bed's Mifare reader; other types use the contact reader.
            reader_ = lockType == "4" ? bed_->mifareReader() : bed_->contactReader();
        }
        // bed_ and reader_ are set before init, so readerSettings can already name the PC/SC
        // reader.
        ASSERT_EQ(init(lockType), 1);
    }

    std::string readerSettings() const override {
        // Empty on the simulator path, so nothing is added to the settings.
        return bed_ ? "Reader=pcsc\nPcscReader=" + reader_ + "\n" : std::string();
    }
    // Waits until pcscd matches the store again; does nothing on the simulator path.
    void encoderChanged() override {
        if (bed_) {
            ASSERT_TRUE(bed_->sync()) << bed_->error();
        }
    }

    std::unique_ptr<pardova::test::PcscTestBed> bed_;
    std::string reader_;
};

// ---- contact cards (SLE4442) ------------------------------------------------------------------------

class Contact : public OnEitherReader {
protected:
    void SetUp() override { start("1"); }
};
INSTANTIATE_TEST_SUITE_P(Readers, Contact, testing::Values(ReaderPath::Simulator, ReaderPath::Pcsc), pathName);

// What only the simulated encoder can show: an encoder that is detached or has no store.
class ContactOnSimulator : public SimCards {
protected:
    void SetUp() override { ASSERT_EQ(init("1"), 1); }
};

// kind[1] 2 is written as 3 in entry 19 and reads back as kind[1] 3 with override 1. Entries 20-23
// carry the hotel code. The main block sits at byte 32, sealed with the first number byte.
TEST_P(Contact, GuestCardIsWrittenAndReadBack) {
    const std::string id = newCard(Technology::Sle4442, kContactNumber, true);
    CardArgs a = guestFor(1208, 1209);
    a.kind[1] = 2;
    a.targets[8] = 0x05;
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    EXPECT_EQ(a.start[0], 8);
    EXPECT_EQ(a.end[0], 8);
    const uint8_t crc = crc8(kContactNumber.data(), 3);
    // The fourth value is the crc8 of the three number bytes.
    EXPECT_EQ(v(a.cardSn, 4), (std::vector<int16_t>{0xA1, 0xB2, 0xC3, crc}));

    const Card c = card(id);
    const MainBlock m = opened(c, 32, 0xA1);
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 25),
              (std::vector<uint8_t>{8,    5, 14, 14, 30, 8,  5, 16,   12,   0,    0x04, 0xB8, 0x04,
                                    0xB9, 0, 0,  0,  0,  18, 3, 0x91, 0x2A, 0x4E, 0x7C, 4}));
    EXPECT_EQ(m[27], 27);
    EXPECT_EQ(bytes(c, 60, 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, crc}));  // never written
    // Bytes 64-79 hold entries 32-47: common door 5 in 32, 44 in 44, the marker in 45, and crc16
    // of the first 14 bytes in the last two.
    std::vector<uint8_t> ext = bytes(c, 64, 16);
    EXPECT_EQ(std::vector<uint8_t>(ext.begin(), ext.begin() + 14),
              (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 0xF8}));
    const Crc16Bytes extCrc = crc16(ext.data(), 14);
    EXPECT_EQ(ext[14], extCrc.lo);
    EXPECT_EQ(ext[15], extCrc.hi);

    CardArgs r;
    ASSERT_EQ(r.read(), 1);
    EXPECT_EQ(r.kind[0], 4);
    EXPECT_EQ(r.kind[1], 3);
    EXPECT_EQ(r.override, 1);
    EXPECT_EQ(v(r.targets, 12), (std::vector<int16_t>{1208, 1209, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}));
    // The read adds 2000 back to the reduced years.
    EXPECT_EQ(v(r.start, 5), (std::vector<int16_t>{2008, 5, 14, 14, 30}));
    EXPECT_EQ(v(r.end, 5), (std::vector<int16_t>{2008, 5, 16, 12, 0}));
    EXPECT_EQ(v(r.cardSn, 4), (std::vector<int16_t>{0xA1, 0xB2, 0xC3, crc}));
}

TEST_P(Contact, SecondWriteIsRefusedUntilCleared) {
    newCard(Technology::Sle4442, kContactNumber, true);
    CardArgs a = guestFor(1208);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    CardArgs again = guestFor(1301);
    // A card already holding a record answers -13.
    EXPECT_EQ(again.make(MakeGuestCard), -13);
    EXPECT_EQ(again.cardSn[0], 0xA1);  // the number is given all the same

    // Clearing reports the card number back through sn.
    int16_t sn[8] = {};
    ASSERT_EQ(ClearCardData(sn), 1);
    EXPECT_EQ(sn[2], 0xC3);
    CardArgs r;
    r.start[0] = -1;
    ASSERT_EQ(r.read(), 1);
    // Kind 20 is what the cleared card reads back as.
    EXPECT_EQ(r.kind[0], 20);
    EXPECT_EQ(r.start[0], -1);  // times are not written for a blank card
    EXPECT_EQ(again.make(MakeGuestCard), 1);
}

TEST_P(Contact, FactoryCardIsNotBlank) {
    newCard(Technology::Sle4442, kContactNumber, false);
    CardArgs a = guestFor(1208);
    EXPECT_EQ(a.make(MakeGuestCard), -13);
}

TEST_P(Contact, DamagedCardNumberCrc) {
    const std::string id = newCard(Technology::Sle4442, kContactNumber, true);
    // Byte 63 holds the number's crc8. One flipped bit makes the make answer -3 and the clear -6.
    poke(id, 63, {static_cast<uint8_t>(crc8(kContactNumber.data(), 3) ^ 1)});
    CardArgs a = guestFor(1208);
    EXPECT_EQ(a.make(MakeGuestCard), -3);
    EXPECT_EQ(ClearCardData(a.cardSn), -6);
}

TEST_P(Contact, DamagedRecordIsRefusedByTheReader) {
    const std::string id = newCard(Technology::Sle4442, kContactNumber, true);
    CardArgs a = guestFor(1208);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    // Byte 40 lies inside the sealed main block at 32, so the checksum fails on reading.
    poke(id, 40, {static_cast<uint8_t>(card(id).memory[40] ^ 0x10)});
    CardArgs r;
    EXPECT_EQ(r.read(), -3);
}

// Each refused make lowers the error counter by one, from 2 to 0. At 0 the card stays refused even
// once the right code is stored.
TEST_P(Contact, WrongSecurityCodeLocksTheCardAfterThreeTries) {
    const std::string id = newCard(Technology::Sle4442, kContactNumber, true);
    {
        StoreSession s(store(), true);
        Card c = s.loadCard(id).value();
        c.psc = {0x00, 0x00, 0x00};  // not the code this system derives
        s.saveCard(c);
    }
    for (int left = 2; left >= 0; --left) {
        CardArgs a = guestFor(1208);
        EXPECT_EQ(a.make(MakeGuestCard), -14);
        EXPECT_EQ(card(id).errorCounter, left);
    }
    {
        StoreSession s(store(), true);
        Card c = s.loadCard(id).value();
        c.psc = contactSecurityCode(kContactNumber.data(), CardConstants{});
        s.saveCard(c);
    }
    CardArgs a = guestFor(1208);
    EXPECT_EQ(a.make(MakeGuestCard), -14);  // locked for good, even with the right code
    int16_t sn[8] = {};
    EXPECT_EQ(ClearCardData(sn), -14);
}

TEST_F(ContactOnSimulator, EncoderProblems) {
    // The last argument false leaves no card on the encoder, so its memory cannot be read.
    const std::string id = newCard(Technology::Sle4442, kContactNumber, true, false);
    CardArgs a = guestFor(1208);
    EXPECT_EQ(a.make(MakeGuestCard), -1);  // no card: the memory cannot be read
    // A detached encoder and then a deleted store both answer -2.
    setEncoder(false, id);
    EXPECT_EQ(a.make(MakeGuestCard), -2);
    std::filesystem::remove_all(store().dir());
    EXPECT_EQ(a.make(MakeGuestCard), -2);
    EXPECT_EQ(a.read(), -2);
    EXPECT_EQ(ClearCardData(a.cardSn), -2);
}

TEST_P(Contact, ExitAfterAnOperationFindsNoOpenReader) {
    newCard(Technology::Sle4442, kContactNumber, true);
    CardArgs a = guestFor(1208);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    // The same -6 that type 1 gives in LockTypeEdgeCases.
    EXPECT_EQ(EncodeExit(), -6);
}

// ---- Mifare cards ---------------------------------------------------------------------------------

class Mifare : public OnEitherReader {
protected:
    void SetUp() override { start("4"); }

    // Protects sector 1 with the key from the UID and hotel code, which writing the record sector
    // needs.
    std::string protectedCard() {
        const std::string id = newCard(Technology::Mifare1k, kMifareUid, true);
        int16_t args[11] = {1};
        EXPECT_EQ(M1EncryptCard(args), 1);
        return id;
    }
};
INSTANTIATE_TEST_SUITE_P(Readers, Mifare, testing::Values(ReaderPath::Simulator, ReaderPath::Pcsc), pathName);

// The detached encoder and the driver trace are the simulated encoder's.
class MifareOnSimulator : public Mifare {};
INSTANTIATE_TEST_SUITE_P(Readers, MifareOnSimulator, testing::Values(ReaderPath::Simulator), pathName);

TEST_P(Mifare, FactoryCardCannotBeWrittenBeforeItsSectorIsProtected) {
    newCard(Technology::Mifare1k, kMifareUid, true);
    CardArgs a = guestFor(1208);
    // The sector still has its factory key, so authenticating with the card key fails.
    EXPECT_EQ(a.make(MakeGuestCard), -14);
}

TEST_P(Mifare, GuestCardIsWrittenAndReadBack) {
    const std::string id = protectedCard();
    CardArgs a = guestFor(1208, 1209);
    a.targets[5] = 1210;
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    EXPECT_EQ(v(a.cardSn, 8), (std::vector<int16_t>{0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));

    const Card c = card(id);
    // The record starts at block 4, sector 1's first block. Entry 19 is 1 here because Kind[1] is
    // unset.
    const MainBlock m = opened(c, 4 * 16, 0x11);
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 25),
              (std::vector<uint8_t>{8,    5, 14, 14, 30, 8,  5, 16,   12,   0,    0x04, 0xB8, 0x04,
                                    0xB9, 0, 0,  0,  0,  18, 1, 0x91, 0x2A, 0x4E, 0x7C, 4}));
    // Entries 0-27 fill block 4 and the first 12 bytes of block 5. The last four bytes of block 5
    // keep the index values 28-31.
    EXPECT_EQ(bytes(c, 5 * 16 + 12, 4), (std::vector<uint8_t>{28, 29, 30, 31}));
    // Block 6 holds entries 32-45: room 1210 from targets[5] sits in 38-39 as 0x04 0xBA, then 44
    // and the marker.
    EXPECT_EQ(bytes(c, 6 * 16, 14), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x04, 0xBA, 0, 0, 0, 0, 44, 0xF8}));
    EXPECT_EQ(trailerKeyA(c, 1), asVector(keyOf(kMifareUid, kHotel)));

    CardArgs r;
    ASSERT_EQ(r.read(), 1);
    EXPECT_EQ(r.kind[0], 4);
    EXPECT_EQ(v(r.targets, 8), (std::vector<int16_t>{1208, 1209, 0, 0, 0, 1210, 0, 0}));
    EXPECT_EQ(r.start[0], 2008);
    EXPECT_EQ(r.end[0], 2008);
}

TEST_P(Mifare, SecondWriteClearAndWriteAgain) {
    protectedCard();
    CardArgs a = guestFor(1208);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    CardArgs again = guestFor(1209);
    EXPECT_EQ(again.make(MakeGuestCard), -13);
    EXPECT_EQ(again.cardSn[3], 0x44);
    int16_t sn[8] = {};
    ASSERT_EQ(ClearCardData(sn), 1);
    EXPECT_EQ(sn[0], 0x11);
    CardArgs r;
    ASSERT_EQ(r.read(), 1);
    EXPECT_EQ(r.kind[0], 20);
    EXPECT_EQ(again.make(MakeGuestCard), 1);
}

TEST_P(Mifare, AnotherHotelsKeyIsRefused) {
    protectedCard();
    CardArgs a = guestFor(1208);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    // The new hotel code differs in byte 3, which changes the card key, so every access to the
    // record sector answers -14.
    ASSERT_EQ(init("4", "", "7D4E2A91"), 1);
    CardArgs r;
    EXPECT_EQ(r.read(), -14);
    EXPECT_EQ(a.make(MakeGuestCard), -14);
    EXPECT_EQ(ClearCardData(a.cardSn), -14);
}

TEST_P(Mifare, DamagedRecordIsRefused) {
    const std::string id = protectedCard();
    CardArgs a = guestFor(1208);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    // Flips one bit of byte 2 of the sealed block in block 4.
    poke(id, 4 * 16 + 2, {static_cast<uint8_t>(card(id).memory[4 * 16 + 2] ^ 0x80)});
    CardArgs r;
    EXPECT_EQ(r.read(), -3);
    EXPECT_EQ(ClearCardData(r.cardSn), -3);
}

TEST_P(Mifare, EveryCardKindReadsBackWithItsKindCode) {
    protectedCard();
    const std::pair<CardArgs::MakeFn, int16_t> kinds[] = {
        {MakeTimeCard, 2},          {MakeEmergentCard, 3}, {MakeGuestCard, 4},    {MakeFloorCard, 5},
        {MakeCleanDistrictCard, 6}, {MakeBuildingCard, 8}, {MakeLongOpenCard, 9}, {MakeChiefCard, 10},
        {MakeInstallCard, 11},      {MakeLostCard, 12},    {MakeDataCard, 14},    {MakeGuestLeaveCard, 15},
    };
    // Each card is cleared at the end of its turn, since a make on a card holding a record answers
    // -13.
    for (const auto &[make, code] : kinds) {
        SCOPED_TRACE(code);
        CardArgs a;
        a.start[5] = 42;
        a.number = 3;
        a.list1[0] = 7;
        ASSERT_EQ(a.make(make), 1);
        CardArgs r;
        ASSERT_EQ(r.read(), 1);
        EXPECT_EQ(r.kind[0], code);
        EXPECT_EQ(r.start[0], 2008);
        // Beyond the kind code, the test checks seconds on the time card, the number on the floor
        // card, and list1 on floor and building cards.
        if (code == 2) {
            EXPECT_EQ(r.start[5], 42);
        }
        if (code == 5) {
            EXPECT_EQ(r.number, 3);
        }
        if (code == 5 || code == 8) {
            EXPECT_EQ(r.list1[0], 7);
        }
        ASSERT_EQ(ClearCardData(r.cardSn), 1);
    }
}

TEST_P(Mifare, SettingCardOfACommonDoorReadsBackAsMask) {
    protectedCard();
    CardArgs a;
    a.number = 1;
    a.targets[8] = 5;
    ASSERT_EQ(a.make(MakeInstallCard), 1);
    CardArgs r;
    ASSERT_EQ(r.read(), 1);
    EXPECT_EQ(r.kind[0], 11);
    // Common door 5, written in targets[8], reads back there as 16, with targets 9-11 zero.
    EXPECT_EQ(v(r.targets + 8, 4), (std::vector<int16_t>{16, 0, 0, 0}));
}

TEST_P(Mifare, SectorProtectionRoundTrip) {
    const std::string id = newCard(Technology::Mifare1k, kMifareUid, true);
    // args[0] picks sector 1; args[5]-args[10] are what M1RestoreCard writes into block 6.
    int16_t args[11] = {1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(M1EncryptCard(args), 1);
    // -16 when the sector is already protected; M1RestoreCard answers -17 once it is not.
    EXPECT_EQ(M1EncryptCard(args), -16);
    Card c = card(id);
    EXPECT_EQ(trailerKeyA(c, 1), asVector(keyOf(kMifareUid, kHotel)));
    // The access bytes sit at 6-9 and key B at 10-15 repeats key A. Protecting also zeroes block
    // 6, and the card reads as blank, kind 20.
    EXPECT_EQ(bytes(c, 7 * 16 + 6, 4), (std::vector<uint8_t>{0xFF, 0x07, 0x80, 0x69}));
    EXPECT_EQ(bytes(c, 7 * 16 + 10, 6), trailerKeyA(c, 1));
    EXPECT_EQ(bytes(c, 6 * 16, 16), std::vector<uint8_t>(16, 0));
    CardArgs r;
    ASSERT_EQ(r.read(), 1);
    EXPECT_EQ(r.kind[0], 20);

    ASSERT_EQ(M1RestoreCard(args), 1);
    EXPECT_EQ(M1RestoreCard(args), -17);
    c = card(id);
    // Restoring puts six 0xFF bytes back as key A and writes args 5-10 and then 21 into block 6.
    // The rest of block 6 matches block 4.
    EXPECT_EQ(trailerKeyA(c, 1), std::vector<uint8_t>(6, 0xFF));
    EXPECT_EQ(bytes(c, 6 * 16, 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 21}));
    EXPECT_EQ(bytes(c, 6 * 16 + 7, 9), bytes(c, 4 * 16 + 7, 9));
}

TEST_P(Mifare, FxVariantsUseTheFixedHotelBytesAndSetTheSector) {
    const std::string id = newCard(Technology::Mifare1k, kMifareUid, true);
    // args[0] 3 picks sector 3 (blocks 12-15). args[1]-args[2] become hotel bytes 0-1 and fxBytes
    // supply bytes 2-3, both for the key and for entries 20-23 of the blank record in block 12.
    int16_t args[11] = {3, 0xAB, 0xCD, 0, 0, 9, 8, 7, 6, 5, 4};
    ASSERT_EQ(M1EncryptCard_fx(args), 1);
    const CardConstants k;
    const HotelCode fx{0xAB, 0xCD, k.fxBytes[0], k.fxBytes[1]};
    Card c = card(id);
    EXPECT_EQ(trailerKeyA(c, 3), asVector(keyOf(kMifareUid, fx)));
    EXPECT_EQ(bytes(c, 14 * 16, 7), (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 39}));
    const MainBlock blank = opened(c, 12 * 16, 0x11);
    EXPECT_EQ(blank[0], kBlankMarker);
    EXPECT_EQ(std::vector<uint8_t>(blank.begin() + 20, blank.begin() + 24),
              (std::vector<uint8_t>{0xAB, 0xCD, k.fxBytes[0], k.fxBytes[1]}));
    EXPECT_EQ(M1EncryptCard_fx(args), -16);
    ASSERT_EQ(M1RestoreCard_fx(args), 1);
    EXPECT_EQ(M1RestoreCard_fx(args), -17);
}

TEST_P(Mifare, SystemCardCarriesTheHotelCodeAndSector) {
    const std::string id = newCard(Technology::Mifare1k, kMifareUid, true);
    // args[0] is the sector to protect; args[12]-args[16] hold the start time with its full year,
    // which the record stores as 8, 5, 14, 14, 30.
    int16_t args[18] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2008, 5, 14, 14, 30, 1};
    EXPECT_EQ(M1EncodeClientCard(args), -14);  // the record sector must be protected first
    ASSERT_EQ(M1EncryptCard(args), 1);
    ASSERT_EQ(M1EncodeClientCard(args), 1);
    const Card c = card(id);
    // The system card lives in sector 15 under the card key, and its first 32 bytes are copied to
    // block 4 as well.
    EXPECT_EQ(trailerKeyA(c, 15), asVector(keyOf(kMifareUid, kHotel)));
    const MainBlock m = opened(c, 60 * 16, 0x11);
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 25),
              (std::vector<uint8_t>{8,    5, 14, 14, 30, 5,  6, 7,  8,  9,  0x91, 0x2A, 0x4E,
                                    0x7C, 1, 15, 16, 17, 18, 1, 20, 21, 22, 23,   1}));
    EXPECT_EQ(bytes(c, 4 * 16, 32), bytes(c, 60 * 16, 32));

    int16_t out[5] = {};
    ASSERT_EQ(ReadSystemPas(out), 1);
    EXPECT_EQ(v(out, 5), (std::vector<int16_t>{0x91, 0x2A, 0x4E, 0x7C, 1}));
    CardArgs r;
    ASSERT_EQ(r.read(), 1);
    EXPECT_EQ(r.kind[0], 1);
    EXPECT_EQ(v(r.end, 5), (std::vector<int16_t>{2001, 1, 1, 1, 1}));
}

TEST_P(Mifare, ReadSystemPasTakesOverTheHotelCodeOnlyFromASystemCard) {
    newCard(Technology::Mifare1k, kMifareUid, true);
    int16_t args[18] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2008, 5, 14, 14, 30, 0};
    ASSERT_EQ(M1EncryptCard(args), 1);
    ASSERT_EQ(M1EncodeClientCard(args), 1);
    // Another installation whose hotel code differs only in bytes 0 and 1 (the card key stays).
    ASSERT_EQ(init("4", "", "7C4E0000"), 1);
    int16_t out[5] = {};
    ASSERT_EQ(ReadSystemPas(out), 1);

    const std::string guest = newCard(Technology::Mifare1k, {0x55, 0x66, 0x77, 0x88}, true);
    int16_t protect[5] = {1};
    ASSERT_EQ(M1EncryptCard(protect), 1);
    CardArgs a = guestFor(1208);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    const MainBlock m = opened(card(guest), 4 * 16, 0x55);
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 20, m.begin() + 24), (std::vector<uint8_t>{0x91, 0x2A, 0x4E, 0x7C}));
    EXPECT_EQ(ReadSystemPas(out), -14);  // sector 15 of this card still has the transport key
}

TEST_P(Mifare, ReadSystemPasOnAGuestCardIsRefused) {
    const std::string id = newCard(Technology::Mifare1k, kMifareUid, true);
    int16_t sector15[5] = {15};
    ASSERT_EQ(M1EncryptCard(sector15), 1);
    int16_t sector1[5] = {1};
    ASSERT_EQ(M1EncryptCard(sector1), 1);
    // A guest card written into sector 15 as well as 1.
    ASSERT_EQ(init("4", "", "7C4E2A91", 15), 1);
    CardArgs a = guestFor(1208);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    int16_t out[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(ReadSystemPas(out), -3);
    EXPECT_EQ(out[0], -1);
}

TEST_P(Mifare, CommonDataSector) {
    const std::string id = newCard(Technology::Mifare1k, kMifareUid, true);
    // record[i] goes to byte i of the sector's blocks, sector 2 giving blocks 8-10; record[0]
    // picks the sector.
    int16_t record[48];
    for (int i = 0; i < 48; ++i)
        record[i] = static_cast<int16_t>(i);
    record[0] = 2;
    ASSERT_EQ(M1WriteCommonData(record), 1);
    const CardConstants k;
    Card c = card(id);
    EXPECT_EQ(trailerKeyA(c, 2), std::vector<uint8_t>(k.commonDataKey.begin(), k.commonDataKey.end()));
    // Bytes 27-30 are written with the hotel code, not the values passed.
    EXPECT_EQ(bytes(c, 8 * 16 + 27, 4), (std::vector<uint8_t>{0x91, 0x2A, 0x4E, 0x7C}));

    int16_t back[48] = {2};
    ASSERT_EQ(M1ReadCommonData(back), 1);
    EXPECT_EQ(back[1], 1);
    EXPECT_EQ(back[26], 26);
    EXPECT_EQ(v(back + 27, 4), (std::vector<int16_t>{0x91, 0x2A, 0x4E, 0x7C}));
    EXPECT_EQ(back[46], 46);
    // Worked: 16+...+46 is 961; replacing 27-30 (sum 114) by the hotel bytes (sum 389) gives 1236,
    // and 1236 mod 256 is 0xD4.
    EXPECT_EQ(back[47], 0xD4);  // 8-bit sum of bytes 16-46

    // Zeroing the stored sum makes the read answer -3.
    poke(id, 8 * 16 + 47, {0x00});
    int16_t damaged[48] = {2};
    EXPECT_EQ(M1ReadCommonData(damaged), -3);
}

TEST_P(Mifare, ReadingTheCommonDataOfAFactoryCardConvertsItsSector) {
    const std::string id = newCard(Technology::Mifare1k, kMifareUid, true);
    int16_t back[48] = {5};
    // Reading a factory sector 5 succeeds with sum 0 and leaves the sector keyed with the
    // common-data key.
    ASSERT_EQ(M1ReadCommonData(back), 1);
    EXPECT_EQ(back[47], 0);
    const CardConstants k;
    EXPECT_EQ(trailerKeyA(card(id), 5), std::vector<uint8_t>(k.commonDataKey.begin(), k.commonDataKey.end()));
}

TEST_P(Mifare, ReadSn) {
    newCard(Technology::Mifare1k, kMifareUid, true);
    int16_t sn[8] = {3, 9, 9, 9, 9, 9, 9, 9};
    // All eight values are overwritten: four UID bytes, then zeros.
    ASSERT_EQ(M1_ReadSn(sn), 1);
    EXPECT_EQ(v(sn, 8), (std::vector<int16_t>{0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));
    setEncoder(true, "");
    int16_t none[8] = {3};
    // No card answers -5 and leaves sn as given.
    EXPECT_EQ(M1_ReadSn(none), -5);
    EXPECT_EQ(none[0], 3);
}

// A reader pulled out while the card is written: the write fails with the encoder's code and the
// card keeps what it held.
class MifareOnPcsc : public Mifare {};
INSTANTIATE_TEST_SUITE_P(Readers, MifareOnPcsc, testing::Values(ReaderPath::Pcsc), pathName);

TEST_P(MifareOnPcsc, ReaderUnpluggedMidWrite) {
    const std::string id = protectedCard();
    const std::vector<uint8_t> before = card(id).memory;
    // The bed drops the Mifare reader at the next write.
    bed_->fault(pardova::sim::Slot::Mifare, pardova::sim::Fault::DropOnWrite);
    CardArgs a = guestFor(1208);
    EXPECT_EQ(a.make(MakeGuestCard), -5);
    EXPECT_EQ(card(id).memory, before);
}

TEST_P(MifareOnSimulator, EncoderProblems) {
    const std::string id = protectedCard();
    CardArgs a = guestFor(1208);
    // An encoder with no card answers -1. A detached encoder answers -2, protection included, and
    // so do reads and clears once the store is gone.
    setEncoder(true, "");
    EXPECT_EQ(a.make(MakeGuestCard), -1);
    setEncoder(false, id);
    EXPECT_EQ(a.make(MakeGuestCard), -2);
    int16_t args[11] = {1};
    EXPECT_EQ(M1EncryptCard(args), -2);
    std::filesystem::remove_all(store().dir());
    EXPECT_EQ(a.read(), -2);
    EXPECT_EQ(ClearCardData(a.cardSn), -2);
}

TEST_P(MifareOnSimulator, TraceShowsEveryDriverCall) {
    protectedCard();
    ::setenv("TARVIK_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    CardArgs r;
    const int16_t rc = r.read();
    const std::string trace = testing::internal::GetCapturedStderr();
    ::unsetenv("TARVIK_TRACE");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(trace.find("mifare.config() -> 0"), std::string::npos) << trace;
    EXPECT_NE(trace.find("mifare.authKey(0, 1)"), std::string::npos) << trace;
    EXPECT_NE(trace.find("mifare.exit() -> 0"), std::string::npos) << trace;
}

// ---- iButton and the cipher -----------------------------------------------------------------------

class OneWire : public SimCards {};

TEST_F(OneWire, ReadsTheRomAndChecksItsCrc) {
    init("0");
    const std::string id = newCard(Technology::IButton, {1, 2, 3, 4, 5, 6}, false);
    int16_t sn[8] = {1};
    // iButton reading needs only lock type 0. The eight ROM bytes come back unchanged, and
    // flipping the last one breaks the CRC check.
    ASSERT_EQ(TM_ReadSn(sn), 1);
    const Card c = card(id);
    EXPECT_EQ(v(sn, 8), std::vector<int16_t>(c.memory.begin(), c.memory.end()));
    EXPECT_EQ(sn[0], 0x01);
    poke(id, 7, {static_cast<uint8_t>(c.memory[7] ^ 1)});
    EXPECT_EQ(TM_ReadSn(sn), -5);
    setEncoder(true, "");
    EXPECT_EQ(TM_ReadSn(sn), -5);
}

TEST(Des2Export, LengthsAndDirection) {
    // Only each value's low byte is used: 0x101 enters as 1, which the decryption below returns.
    int16_t data[16] = {0x101, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Length 0 leaves the data unchanged.
    EXPECT_EQ(Des2(data, 0, 0), 1);
    EXPECT_EQ(data[0], 0x101);
    EXPECT_EQ(Des2(data, 0x110, 0), 1);  // only the low byte of the length counts: 16
    // Results are written back as bytes, so the high byte of each value is cleared.
    EXPECT_EQ(data[15] & 0xFF00, 0);
    EXPECT_NE(data[0], 1);
    EXPECT_EQ(Des2(data, 16, 1), 1);
    EXPECT_EQ(v(data, 4), (std::vector<int16_t>{1, 2, 3, 4}));
    int16_t ten[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 77, 78};
    EXPECT_EQ(Des2(ten, 10, 0), 1);
    EXPECT_EQ(v(ten + 10, 2), (std::vector<int16_t>{77, 78}));  // nothing beyond n is touched
}
