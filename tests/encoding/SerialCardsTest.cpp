// T5557 cards, data cards and the hand-held programmer through the library, against the encoder
// simulator on a pseudo-terminal.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "CardBlock.h"
#include "EncoderSim.h"
#include "IniFile.h"
#include "SimCardFixture.h"
#include "tests/support/PtyPeer.h"

using namespace tarvik::test;
using pardova::sim::DataCardImage;
using pardova::sim::OpeningRecord;
namespace fs = std::filesystem;

namespace {

// Each test gets its own empty fake sysfs and dev trees through environment variables, a fresh
// store and a simulator process serving the encoder line at link().
class SerialCards : public SimCards {
protected:
    void SetUp() override {
        // No USB bridges unless a test adds them to its own fake sysfs tree.
        fs::create_directories(folder() + "/sys");
        fs::create_directories(folder() + "/dev");
        setenv("PARDOVA_SYSFS_ROOT", (folder() + "/sys").c_str(), 1);
        setenv("PARDOVA_DEV_ROOT", (folder() + "/dev").c_str(), 1);
        // The store is created before the simulator starts, because the simulator is handed the
        // store's folder.
        store().create();
        sim = std::make_unique<pardova::test::EncoderSimProcess>(store().dir(), link());
        ASSERT_TRUE(sim->running());
    }
    void TearDown() override {
        // The simulator process is ended before the environment variables are removed.
        sim.reset();
        unsetenv("PARDOVA_SYSFS_ROOT");
        unsetenv("PARDOVA_DEV_ROOT");
    }
    std::string link() const { return folder() + "/encoder"; }
    // Port1 is pointed at the simulator; when another hotel code is wanted, Pass is written after
    // init and EncodeInit runs again so the library takes it up, otherwise init's result is
    // returned as it is.
    int16_t initOnSim(const std::string &lockType, const std::string &pass = "7C4E2A91") {
        const int16_t r = init(lockType, "[Ports]\nPort1=" + link() + "\n");
        if (pass != "7C4E2A91") pardova::IniFile(ini()).writeString("SystemInfo", "Pass", pass);
        return pass != "7C4E2A91" ? EncodeInit(ini().c_str()) : r;
    }
    // A USB bridge of the fake sysfs tree whose device is the simulator's line.
    void attachBridge(const std::string &product) {
        const std::string usb = folder() + "/sys/devices/usb1/1-1";
        pardova::test::writeFile(usb + "/product", product + "\n");
        pardova::test::writeFile(usb + "/serial", "0001\n");
        pardova::test::writeFile(usb + "/idVendor", "10c4\n");
        pardova::test::writeFile(usb + "/idProduct", "ea60\n");
        fs::create_directories(usb + "/1-1:1.0/ttyUSB0");
        fs::create_directories(folder() + "/sys/class/tty/ttyUSB0");
        fs::create_directory_symlink(usb + "/1-1:1.0/ttyUSB0", folder() + "/sys/class/tty/ttyUSB0/device");
        fs::create_symlink(link(), folder() + "/dev/ttyUSB0");
    }
    std::unique_ptr<pardova::test::EncoderSimProcess> sim;
};

// Bytes in hexadecimal as the traces print them: run together (the driver trace) or apart (the
// wire trace).
std::string hexText(const std::vector<uint8_t> &bytes, const char *between) {
    std::string out;
    char digits[3];
    for (uint8_t b : bytes) {
        if (!out.empty()) out += between;
        std::snprintf(digits, sizeof digits, "%02X", b);
        out += digits;
    }
    return out;
}

template <std::size_t N>
std::vector<uint8_t> asBytes(const std::array<uint8_t, N> &a) {
    return std::vector<uint8_t>(a.begin(), a.end());
}

// The invalid records (type 0) come first, then valid type 4 records whose last card byte is i; i
// = 0 gives day 1, hour 0 and minute 0, and the modulos keep day, hour and minute in range for any
// count.
std::vector<OpeningRecord> records(int valid, int invalidFirst = 0) {
    std::vector<OpeningRecord> out;
    for (int i = 0; i < invalidFirst; ++i)
        out.push_back({{1, 2, 3, 4}, 2024, 3, 9, 14, 5, 0});  // type 0
    for (int i = 0; i < valid; ++i) {
        out.push_back({{0x0D, 0x0C, 0x0B, static_cast<uint8_t>(i)}, 2024, 3, 1 + i % 28, i % 24, i % 60, 4});
    }
    return out;
}

}  // namespace

TEST_F(SerialCards, T5557GuestCardIssueReadBackAndClear) {
    ASSERT_EQ(initOnSim("2"), 1);
    // The two UID bytes come back in cardSn padded with zeros.
    const std::string id = newCard(Technology::T5557, {0x12, 0x34}, true);
    CardArgs a = guestFor(1208, 1209);
    ASSERT_EQ(a.make(MakeGuestCard), 1);
    EXPECT_EQ(std::vector<int16_t>(a.cardSn, a.cardSn + 4), (std::vector<int16_t>{0x12, 0x34, 0, 0}));

    CardArgs r;
    ASSERT_EQ(r.read(), 1);
    EXPECT_EQ(r.kind[0], 4);
    EXPECT_EQ(r.targets[0], 1208);
    EXPECT_EQ(r.targets[1], 1209);
    EXPECT_EQ(std::vector<int16_t>(r.cardSn, r.cardSn + 4), (std::vector<int16_t>{0x12, 0x34, 0, 0}));

    CardArgs again = guestFor(1301);
    EXPECT_EQ(again.make(MakeGuestCard), -13);  // not blank, and the number is given all the same
    EXPECT_EQ(again.cardSn[0], 0x12);

    int16_t sn[8] = {};
    // Clearing makes the card blank again, so a read then gives kind 20 and a new guest card can
    // be issued.
    ASSERT_EQ(ClearCardData(sn), 1);
    CardArgs blank;
    ASSERT_EQ(blank.read(), 1);
    EXPECT_EQ(blank.kind[0], 20);
    EXPECT_EQ(guestFor(1301).make(MakeGuestCard), 1);  // usable again
    (void)id;
}

TEST_F(SerialCards, T5557Refusals) {
    // The library runs on hotel 11223344; Pass goes back to 7C4E2A91 only in the file, without a
    // new EncodeInit, so the card's hotel code differs from the library's and issuing gives -14.
    ASSERT_EQ(initOnSim("2", "11223344"), 1);  // another hotel than the one the card was made for
    pardova::IniFile(ini()).writeString("SystemInfo", "Pass", "7C4E2A91");
    newCard(Technology::T5557, {0x12, 0x34}, true);  // blank, carrying hotel 7C4E2A91
    CardArgs a = guestFor(1208);
    EXPECT_EQ(a.make(MakeGuestCard), -14);

    setEncoder(true, "");
    EXPECT_EQ(guestFor(1208).make(MakeGuestCard), -1);  // no card on the encoder
    setEncoder(false, "");
    EXPECT_EQ(guestFor(1208).make(MakeGuestCard), -2);  // the encoder does not answer
}

TEST_F(SerialCards, OpeningRecordsFromAnAt88rf256DataCard) {
    ASSERT_EQ(initOnSim("2"), 1);
    const std::string id = newCard(Technology::At88rf256, {1, 2, 3, 4}, false);
    // Three invalid records come before two valid ones; each read skips the invalid records, and
    // the call after the last valid record gives -7.
    poke(id, 0, DataCardImage(1208, 7, records(2, 3)));
    ASSERT_EQ(ReadDataCard(0), 1);
    int16_t lockNo = 0, header[6] = {}, type = 0, when[5] = {}, cardBytes[4] = {};
    ASSERT_EQ(ReadOneOpenDoorRecord(&lockNo, nullptr, nullptr, nullptr, header, &type, when, cardBytes), 1);
    EXPECT_EQ(lockNo, 7);
    // The room comes back as two bytes, 0x04 and 0xB8, so 4 * 256 + 184 = 1208.
    EXPECT_EQ(header[0] * 256 + header[1], 1208);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(std::vector<int16_t>(when, when + 5), (std::vector<int16_t>{2024, 3, 1, 0, 0}));
    EXPECT_EQ(std::vector<int16_t>(cardBytes, cardBytes + 4), (std::vector<int16_t>{0x0D, 0x0C, 0x0B, 0}));
    EXPECT_EQ(ReadOneOpenDoorRecord(&lockNo, nullptr, nullptr, nullptr, header, &type, when, cardBytes), 1);
    EXPECT_EQ(ReadOneOpenDoorRecord(&lockNo, nullptr, nullptr, nullptr, header, &type, when, cardBytes), -7);
}

TEST_F(SerialCards, AFullDataCardGivesAtMost801RecordsThroughTheMifareEncoder) {
    ASSERT_EQ(initOnSim("4"), 1);
    const std::string id = newCard(Technology::Eeprom24c64, {1, 2, 3, 4}, false);
    // 900 records are written, yet reading stops after 801.
    poke(id, 0, DataCardImage(305, 1, records(900)));
    ASSERT_EQ(ReadDataCard(0), 1);
    int16_t lockNo = 0, header[6] = {}, type = 0, when[5] = {}, cardBytes[4] = {};
    int count = 0;
    while (ReadOneOpenDoorRecord(&lockNo, nullptr, nullptr, nullptr, header, &type, when, cardBytes) == 1)
        ++count;
    EXPECT_EQ(count, 801);

    // Erasing sets every byte of the card's memory to zero.
    ASSERT_EQ(MF_EraseA1208Eep(), 1);
    const Card erased = card(id);
    EXPECT_TRUE(std::all_of(erased.memory.begin(), erased.memory.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(SerialCards, HandHeldProgrammer) {
    ASSERT_EQ(initOnSim("4"), 1);
    int16_t time[6] = {2008, 5, 14, 9, 5, 30};
    // Without a bridge named as a hand-held the call gives -12.
    EXPECT_EQ(PDA_SetTime(time), -12);  // no hand-held attached

    attachBridge("USB Data Pick Device");
    EXPECT_EQ(PDA_SetTime(time), 1);
    // The year is written back in the caller's array as two digits: 2008 becomes 8.
    EXPECT_EQ(time[0], 8);
    int16_t rooms[10] = {0x12, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(PDA_SetRoomNumber(rooms), 1);

    // The hand-held comes first: its records are read even under a lock type with its own data card.
    const std::string id = newCard(Technology::At88rf256, {1, 2, 3, 4}, false);
    poke(id, 0, DataCardImage(1208, 9, records(1)));
    ASSERT_EQ(ReadDataCard(0), 1);
    int16_t lockNo = 0, header[6] = {}, type = 0, when[5] = {}, cardBytes[4] = {};
    ASSERT_EQ(ReadOneOpenDoorRecord(&lockNo, nullptr, nullptr, nullptr, header, &type, when, cardBytes), 1);
    EXPECT_EQ(lockNo, 9);
}

TEST_F(SerialCards, HandHeldFramesOnTheWire) {
    ASSERT_EQ(initOnSim("4"), 1);
    // The simulator is stopped and link() is moved to a pseudo-terminal whose peer replies by
    // script, so the bridge's ttyUSB0 leads to that peer.
    sim.reset();  // a scripted hand-held instead of the simulator
    pardova::test::PtyPeer peer;
    fs::remove(link());
    fs::create_symlink(peer.device(), link());
    attachBridge("USB Data Pick Device");
    const auto ack = pardova::test::bytes({0x53, 0x01, 0x01, 0x01});
    const auto nak = pardova::test::bytes({0x53, 0x01, 0x00, 0x00});
    // A hand-held that refuses twice and acknowledges the third frame.
    peer.run({{11, nak}, {11, nak}, {11, ack}});
    int16_t time[6] = {2008, 5, 14, 9, 5, 30};
    EXPECT_EQ(PDA_SetTime(time), 1);
    EXPECT_EQ(time[0], 8);
    // Each value goes out with its decimal digits as hex digits (14 as 0x14, 30 as 0x30), and the
    // same frame is sent again after each refusal, three times in all.
    const auto frame = pardova::test::bytes({0x53, 0x08, 0x00, 0x02, 0x08, 0x05, 0x14, 0x09, 0x05, 0x30, 0x61});
    std::vector<uint8_t> three;
    for (int i = 0; i < 3; ++i)
        three.insert(three.end(), frame.begin(), frame.end());
    EXPECT_EQ(peer.finish(), three);
}

TEST_F(SerialCards, AHandHeldThatNeverAcknowledgesGivesMinus12AfterThreeFrames) {
    ASSERT_EQ(initOnSim("4"), 1);
    sim.reset();
    pardova::test::PtyPeer peer;
    fs::remove(link());
    fs::create_symlink(peer.device(), link());
    attachBridge("USB Data Pick Device");
    const auto nak = pardova::test::bytes({0x53, 0x12, 0x34, 0x00});
    // No reply acknowledges, so three frames are sent before -12 is given.
    peer.run({{15, nak}, {15, nak}, {15, nak}});
    int16_t rooms[10] = {0x12, 0x08};
    EXPECT_EQ(PDA_SetRoomNumber(rooms), -12);
    EXPECT_EQ(peer.finish().size(), 45u);  // three full frames of 15 bytes
}

TEST_F(SerialCards, OnlyAnEncoderOnTheUsbBridgeIsNoHandHeld) {
    ASSERT_EQ(initOnSim("2"), 1);
    // A bridge with this product name is not taken for a hand-held, so setting the time gives -12.
    attachBridge("Mifare Card Lock Device");
    int16_t time[6] = {2008, 5, 14, 9, 5, 30};
    EXPECT_EQ(PDA_SetTime(time), -12);
    // The encoder found on the bridge is used when the configured port does not answer.
    pardova::IniFile(ini()).writeString("Ports", "Port1", folder() + "/nothing");
    ASSERT_EQ(EncodeInit(ini().c_str()), 1);
    newCard(Technology::T5557, {0x12, 0x34}, true);
    EXPECT_EQ(guestFor(1208).make(MakeGuestCard), 1);
}

// Cards issued with both traces on (TARVIK_TRACE=1, VELMOR_TRACE=1): no key the procedures use
// shows in them, in either form the traces print bytes in, and <key> stands where one was. The
// T5557 card goes over the encoder simulator's line and carries no key there: its wire trace
// shows every byte.
TEST_F(SerialCards, TracesNeverPrintKeys) {
    const std::vector<uint8_t> mifareUid{0x11, 0x22, 0x33, 0x44}, contactNumber{0xA1, 0xB2, 0xC3};
    // The bytes of Pass in reverse pair order, as hotelCodeFromText reads them.
    const tarvik::HotelCode hotel{0x91, 0x2A, 0x4E, 0x7C};  // Pass=7C4E2A91
    const tarvik::CardConstants constants;
    // keys holds the byte strings that must not appear in the trace; shown is a fragment that must
    // appear, which proves the traces were on.
    struct Case {
        const char *what;
        const char *lockType;
        Technology technology;
        std::vector<uint8_t> uid;
        std::function<void()> issue;
        std::vector<std::vector<uint8_t>> keys;
        const char *shown;  // a part of the trace
    };
    const Case cases[] = {
        {"SLE4442 guest card",
         "1",
         Technology::Sle4442,
         contactNumber,
         [] { EXPECT_EQ(guestFor(1208).make(MakeGuestCard), 1); },
         {asBytes(tarvik::contactSecurityCode(contactNumber.data(), constants))},
         "contact.presentCode4442(<key>) -> 0"},
        {"Mifare sector protection, guest card and common data",
         "4",
         Technology::Mifare1k,
         mifareUid,
         [] {
             // Only the first of the eleven values is 1, the rest are zero.
             int16_t protect[11] = {1};
             EXPECT_EQ(M1EncryptCard(protect), 1);
             EXPECT_EQ(guestFor(1208).make(MakeGuestCard), 1);
             int16_t common[48] = {5};
             EXPECT_EQ(M1WriteCommonData(common), 1);
         },
         {asBytes(tarvik::cardKey(mifareUid.data(), hotel)), asBytes(tarvik::kTransportKey),
          asBytes(constants.commonDataKey)},
         "mifare.write(7) <key> -> 0"},
        {"T5557 guest card",
         "2",
         Technology::T5557,
         {0x12, 0x34},
         [] { EXPECT_EQ(guestFor(1208).make(MakeGuestCard), 1); },
         {},
         "> 53 02 28 01 29"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case initialises again and lays its own blank card before the traces are switched
        // on, so only the issuing shows in the captured text.
        ASSERT_EQ(initOnSim(c.lockType), 1);
        newCard(c.technology, c.uid, true);
        ::setenv("TARVIK_TRACE", "1", 1);
        ::setenv("VELMOR_TRACE", "1", 1);
        testing::internal::CaptureStderr();
        c.issue();
        const std::string trace = testing::internal::GetCapturedStderr();
        ::unsetenv("TARVIK_TRACE");
        ::unsetenv("VELMOR_TRACE");
        EXPECT_NE(trace.find(c.shown), std::string::npos) << c.shown << " in\n" << trace;
        // "<key>" must appear exactly when the case has keys, so the T5557 trace, which has none,
        // carries no "<key>".
        EXPECT_EQ(trace.find("<key>") != std::string::npos, !c.keys.empty()) << trace;
        for (const auto &key : c.keys) {
            // Each key is searched for in both forms: digits run together and digits separated by
            // spaces.
            for (const char *between : {"", " "})
                EXPECT_EQ(trace.find(hexText(key, between)), std::string::npos) << hexText(key, between) << " in\n"
                                                                                << trace;
        }
    }
}
