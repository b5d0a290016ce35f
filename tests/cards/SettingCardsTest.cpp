// Setting cards and the hand-held programmer: the option bytes from the settings file, the card
// blocks, the hand-held's records and how a transfer ends; setting cards issued on the simulated
// encoder on both databases, and lists sent to a simulated hand-held.
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "EncoderResults.h"
#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardIssue.h"
#include "app/cards/CardService.h"
#include "app/cards/CommonDoors.h"
#include "app/cards/SettingCards.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "tests/cards/HandHeldFixture.h"
#include "tests/support/DbFixture.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::test;

namespace {

using Bytes8 = std::array<uint8_t, 8>;

// Both times carry seconds, which the period drops.
const QDateTime kFrom(QDate(2026, 3, 9), QTime(14, 5, 37));
const QDateTime kUntil(QDate(2026, 3, 10), QTime(12, 0, 10));

// A settings file with these [SystemInfo] lines.
IniFile settingsWith(const TempDir &dir, const std::string &lines) {
    // Each call rewrites the same file, so keys from an earlier case never carry into the next
    // one.
    writeFile(dir.file("Pardova.ini"), "[SystemInfo]\n" + lines);
    return IniFile(dir.file("Pardova.ini"));
}

std::vector<uint16_t> addressesOf(const HandHeldTransfer &t) {
    std::vector<uint16_t> out;
    for (const HandHeldRecord &r : t.records)
        out.push_back(r.address);
    return out;
}

// Consecutive room numbers from first, each in building, floor and district 1.
QList<SettingRoom> roomsFrom(int first, int count) {
    QList<SettingRoom> rooms;
    for (int i = 0; i < count; ++i)
        rooms << SettingRoom{first + i, 1, 1, 1};
    return rooms;
}

// A hand-held in memory: what each address holds, which records came, and a refusal or a cancel
// at a given record.
struct MemoryHandHeld {
    // Holds the last eight bytes written to each address. The header's address is written twice,
    // first set and then cleared.
    std::map<uint16_t, Bytes8> memory;
    // Every address received, in order, repeats included.
    std::vector<uint16_t> addresses;
    int refuseAt = -1;  // this record (from 0) is refused
    int cancelAt = -1;  // the cancel comes while this record is sent
    // Shared with SendHandHeldTransfer, which stops once it sees the flag set.
    std::atomic<bool> cancel{false};

    HandHeldSender sender() {
        return [this](const std::array<int16_t, 10> &v) -> int16_t {
            // n is the index of the record now arriving, counting from 0 for the header, since
            // only accepted records are appended.
            const int n = int(addresses.size());
            // The record during which the cancel comes is still stored; the transfer stops after
            // it.
            if (n == cancelAt) cancel = true;
            // A refused record is neither stored nor counted, so the transfer ends with everything
            // before it.
            if (n == refuseAt) return rlCorrespondenceError;
            // The first two values carry the address, high byte first, and the other eight carry
            // the bytes. This is the layout HandHeldRecord::values() builds.
            const uint16_t address = static_cast<uint16_t>(v[0] << 8 | v[1]);
            Bytes8 bytes{};
            for (std::size_t i = 0; i < 8; ++i)
                bytes[i] = static_cast<uint8_t>(v[2 + i]);
            memory[address] = bytes;
            addresses.push_back(address);
            return rlOK;
        };
    }
};

// The header as set while a transfer runs; kZero is both the cleared header and the end mark.
const Bytes8 kRunning{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes8 kZero{};

}  // namespace

TEST(SettingCardOptions, DoorAlarmAndMotorBytesFromTheSettings) {
    struct Case {
        const char *what;
        bool alarm;
        std::string lines;
        int a;
    };
    const Case cases[] = {
        {"every option", true,
         "DoorAlarmSound=16\nenOpeningMusic=1\nOpenRecordUnit=4\nOpenRecordCounts=2\nLockEepType=8\n", 0xD6},
        {"unticked, no keys", false, "", 0x30},
        {"ticked, no keys: the missing sound gives 0", true, "", 0x00},
        {"ticked, sound 32", true, "DoorAlarmSound=32\n", 0x20},
        {"ticked, a sound not offered", true, "DoorAlarmSound=48\n", 0x00},
        {"unticked: the sound is not read", false, "DoorAlarmSound=16\n", 0x30},
        {"values not offered are left out", false, "enOpeningMusic=2\nOpenRecordUnit=6\nOpenRecordCounts=4\n", 0x30},
        {"unit 8, three counts, large memory", false, "OpenRecordUnit=8\nOpenRecordCounts=3\nLockEepType=8\n", 0xBB},
        {"another memory type", false, "LockEepType=4\n", 0x30},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // DoorAlarmValue reads the file through the IniFile and takes whether the alarm box is
        // ticked as a separate argument.
        EXPECT_EQ(DoorAlarmValue(settingsWith(dir, c.lines), c.alarm), c.a);
    }

    // MotorValue has no tick box: each pair is the settings lines and the byte they give.
    const std::pair<std::string, int> motors[] = {
        {"MotorInterval=255\n", 0x7F}, {"", 0x40}, {"MotorInterval=5\n", 0x45}};
    for (const auto &[lines, m] : motors)
        EXPECT_EQ(MotorValue(settingsWith(dir, lines)), m) << lines;
}

TEST(SettingCardBlocks, EveryFieldNotNamedIsZero) {
    // The period widens both ends by 30 minutes and drops the seconds: 14:05:37 starts at 13:35,
    // and 12:00:10 ends at 12:30.
    const SettingPeriod period = SettingCardPeriod(kFrom, kUntil, 30);
    EXPECT_EQ(period.start, QDateTime(QDate(2026, 3, 9), QTime(13, 35)));
    EXPECT_EQ(period.end, QDateTime(QDate(2026, 3, 10), QTime(12, 30)));
    const LockOptions options{0xD6, 0x7F};

    // Builds the block expected for any case. It is cleared, gets the period in year, month, day,
    // hour, minute, second order, and gets the two option bytes in Kind. The override flag is 0
    // for a loss report and 1 otherwise.
    auto expected = [&](bool lossReport) {
        TCardInfo e = ClearedCardInfo();
        const int16_t start[6] = {2026, 3, 9, 13, 35, 0}, end[6] = {2026, 3, 10, 12, 30, 0};
        std::memcpy(e.StartTime, start, sizeof start);
        std::memcpy(e.EndTime, end, sizeof end);
        e.Override = lossReport ? 0 : 1;
        e.Kind[1] = 0xD6;
        e.Kind[2] = 0x7F;
        return e;
    };
    struct Case {
        const char *what;
        TCardInfo block;
        TCardInfo want;
    };
    // In a room block, Targets[0] takes the number written on the card, Number the building, List1
    // the floor and List2 the district, as in SettingRoom{1208, 1, 12, 3}.
    TCardInfo room = expected(false);
    room.Targets[0] = 1208;
    room.Number = 1;
    room.List1[0] = 12;
    room.List2[0] = 3;
    TCardInfo roomById = expected(true);
    roomById.Targets[0] = 57;  // the ID stands where the number would
    roomById.Number = 1;
    roomById.List1[0] = 12;
    roomById.List2[0] = 3;
    TCardInfo door = expected(false);
    // A common door's block carries the door number in Targets[8] and leaves the room fields zero.
    door.Targets[8] = 5;
    const Case cases[] = {
        {"room", RoomSettingBlock({1208, 1, 12, 3}, 1208, options, period, false), room},
        {"room by ID, loss report", RoomSettingBlock({1208, 1, 12, 3}, 57, options, period, true), roomById},
        {"common door", CommonDoorSettingBlock(5, options, period, false), door},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the whole block proves every field not set above is zero. The field checks
        // after it make a mismatch readable.
        EXPECT_EQ(std::memcmp(&c.block, &c.want, sizeof(TCardInfo)), 0);
        EXPECT_EQ(c.block.Targets[0], c.want.Targets[0]);
        EXPECT_EQ(c.block.Targets[8], c.want.Targets[8]);
        EXPECT_EQ(c.block.Override, c.want.Override);
    }
}

TEST(SettingCardBlocks, CommonDataCarriesTheYearsLess2000) {
    // A margin of 0 keeps the minutes as given, 14:05 and 12:00, with the seconds dropped.
    const CommonDataRecord r = SettingCardCommonData(1208, 2, 12, SettingCardPeriod(kFrom, kUntil, 0));
    const auto &v = r.values;
    // The room number leads the record.
    EXPECT_EQ(std::vector<int16_t>(v.begin(), v.begin() + 5), (std::vector<int16_t>{1208, 119, 12, 12, 2}));
    // Years are written as 2026 - 2000 = 26.
    EXPECT_EQ(std::vector<int16_t>(v.begin() + 16, v.begin() + 27),
              (std::vector<int16_t>{26, 3, 9, 14, 5, 26, 3, 10, 12, 0, 11}));
    EXPECT_EQ(v[32], 2);
    EXPECT_EQ(v[37], 4);
    for (std::size_t i : {5u, 15u, 27u, 31u, 33u, 36u, 38u, 48u})
        EXPECT_EQ(v[i], 0) << i;
}

// Expected layout: the header at 0x1FA0 first, entries from 0x1000 in steps of 8, an end mark at
// the next free address, and the header written again last. Three rooms take 0x1000, 0x1008 and
// 0x1010, so the end mark sits at 0x1018.
TEST(HandHeldRecords, AddressesAndBytesOfTheLists) {
    const LockOptions options{0xD6, 0x7F};
    struct Case {
        const char *what;
        HandHeldTransfer transfer;
        std::vector<uint16_t> addresses;
        int entries;
        int notSent;
    };
    const Case cases[] = {
        {"three rooms",
         HandHeldTransfer::ofRooms({{1203, 2, 12, 3}, {1204, 2, 12, 3}, {1301, 2, 13, 4}}, options),
         {0x1FA0, 0x1000, 0x1008, 0x1010, 0x1018, 0x1FA0},
         3,
         0},
        {"an empty list", HandHeldTransfer::ofRooms({}, options), {0x1FA0, 0x1000, 0x1FA0}, 0, 0},
        {"a room with two stays goes once",
         HandHeldTransfer::ofRooms({{1203, 2, 12, 3}, {1203, 2, 12, 3}, {1204, 2, 12, 3}}, options),
         {0x1FA0, 0x1000, 0x1008, 0x1010, 0x1FA0},
         2,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty list sends only the header, the end mark at 0x1000, and the header again.
        EXPECT_EQ(addressesOf(c.transfer), c.addresses);
        EXPECT_EQ(c.transfer.entries(), c.entries);
        EXPECT_EQ(c.transfer.notSent, c.notSent);
        // The header is set first and cleared last; the end mark is eight zeros.
        EXPECT_EQ(c.transfer.records.front().bytes, kRunning);
        EXPECT_EQ(c.transfer.records.back().bytes, kZero);
        EXPECT_EQ(c.transfer.records[c.transfer.records.size() - 2].bytes, kZero);
    }

    // Room 1203 of building 2, floor 12, district 3: 04 B3 for the room.
    const HandHeldRecord first = cases[0].transfer.records[1];
    EXPECT_EQ(first.bytes, (Bytes8{2, 0x04, 0xB3, 12, 3, 0xD6, 0, 0x7F}));
    // values() puts the address first as two bytes (0x1000 gives 0x10 and 0x00), then the eight
    // bytes.
    EXPECT_EQ(first.values(), (std::array<int16_t, 10>{0x10, 0x00, 2, 0x04, 0xB3, 12, 3, 0xD6, 0, 0x7F}));
    EXPECT_EQ(cases[0].transfer.records[0].values(),
              (std::array<int16_t, 10>{0x1F, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(HandHeldRecords, AListLongerThanTheHandHeldHoldsIsCutAt499) {
    // For rooms 1001 to 1500, the first 499 go (up to 1499), and 1500 is the first left out.
    const HandHeldTransfer t = HandHeldTransfer::ofRooms(roomsFrom(1001, 500), {});
    EXPECT_EQ(t.entries(), 499);
    EXPECT_EQ(t.notSent, 1);
    EXPECT_EQ(t.firstNotSent, 1500);
    // The 499th entry lies at 0x1F90 and the end mark at 0x1F98, just below the header.
    ASSERT_EQ(t.records.size(), 499 + 3);
    // The last entry lies at 0x1000 + 498 × 8 = 0x1F90.
    EXPECT_EQ(t.records[499].address, 0x1F90);
    EXPECT_EQ(t.records[500].address, 0x1F98);
    EXPECT_EQ(t.records[500].bytes, kZero);
    EXPECT_EQ(t.entryRooms.back(), 1499);
}

TEST(HandHeldRecords, TheCommonDoorList) {
    // The list has 32 entries, each with its door index 1 to 32 in byte 6, between the two option
    // bytes.
    const HandHeldTransfer t = HandHeldTransfer::ofCommonDoors({0x30, 0x40});
    ASSERT_EQ(t.entries(), 32);
    EXPECT_EQ(t.records[1].bytes, (Bytes8{0, 0, 0, 0, 0, 0x30, 1, 0x40}));
    // The 32nd entry lies at 0x1000 + 31 × 8 = 0x10F8, so the end mark comes at 0x1100.
    EXPECT_EQ(t.records[32].address, 0x10F8);
    EXPECT_EQ(t.records[32].bytes, (Bytes8{0, 0, 0, 0, 0, 0x30, 32, 0x40}));
    EXPECT_EQ(t.records[33].address, 0x1100);  // the end mark
    EXPECT_EQ(t.records[33].bytes, kZero);
}

// How a transfer ends: sent whole, or stopped by a refusal or a cancel, which leave the header set.
TEST(HandHeldTransfers, SentRefusedOrCancelled) {
    // Five rooms make eight records: the header, entries at 0x1000 to 0x1020, the end mark at
    // 0x1028, and the header again.
    const HandHeldTransfer t = HandHeldTransfer::ofRooms(roomsFrom(101, 5), {});
    struct Case {
        const char *what;
        int refuseAt, cancelAt;
        HandHeldOutcome outcome;
        int16_t code;
        int entriesSent;
        std::vector<uint16_t> addresses;
    };
    // Record indexes are 0 for the header, 1 to 5 for the entries and 6 for the end mark. Refusing
    // record 3 leaves entries 1 and 2 sent, and a cancel during record 2 stores it and then stops.
    const Case cases[] = {
        {"sent",
         -1,
         -1,
         HandHeldOutcome::Sent,
         rlOK,
         5,
         {0x1FA0, 0x1000, 0x1008, 0x1010, 0x1018, 0x1020, 0x1028, 0x1FA0}},
        {"the header refused", 0, -1, HandHeldOutcome::Failed, rlCorrespondenceError, 0, {}},
        {"the third entry refused", 3, -1, HandHeldOutcome::Failed, rlCorrespondenceError, 2, {0x1FA0, 0x1000, 0x1008}},
        {"cancelled during the second entry", -1, 2, HandHeldOutcome::Cancelled, rlOK, 2, {0x1FA0, 0x1000, 0x1008}},
        {"cancelled during the end mark",
         -1,
         6,
         HandHeldOutcome::Cancelled,
         rlOK,
         5,
         {0x1FA0, 0x1000, 0x1008, 0x1010, 0x1018, 0x1020, 0x1028}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHandHeld handHeld;
        handHeld.refuseAt = c.refuseAt;
        handHeld.cancelAt = c.cancelAt;
        std::vector<std::array<int, 3>> progress;
        const HandHeldResult r =
            SendHandHeldTransfer(t, handHeld.sender(), handHeld.cancel, [&](int sent, int total, int room) {
                progress.push_back({sent, total, room});
            });
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.entriesSent, c.entriesSent);
        EXPECT_EQ(handHeld.addresses, c.addresses);
        // A refused header leaves no memory to look at.
        if (!c.addresses.empty()) {
            // Only a complete transfer clears the header; a refusal or a cancel leaves it set.
            EXPECT_EQ(handHeld.memory[0x1FA0], c.outcome == HandHeldOutcome::Sent ? kZero : kRunning);
        }
        // Before each entry: how many are through, of how many, and the room going now.
        for (std::size_t i = 0; i < progress.size() && i < 5; ++i)
            EXPECT_EQ(progress[i], (std::array<int, 3>{int(i), 5, 101 + int(i)})) << i;
    }
}

// The lists and the time through the card library to the simulated hand-held.
TEST(HandHeldTransfers, TheSimulatedHandHeldTakesTheList) {
    TempDir dir;
    SimHandHeld handHeld;
    ASSERT_NO_FATAL_FAILURE(handHeld.start(dir.path()));
    DirectCardRunner runner;
    // Each record goes to the simulated hand-held through the card library's call, not straight
    // into memory.
    const HandHeldSender send = [&runner](const std::array<int16_t, 10> &r) {
        return CallPdaSetRoomNumber(runner, r.data());
    };
    std::atomic<bool> cancel{false};

    const HandHeldTransfer three =
        HandHeldTransfer::ofRooms({{1203, 2, 12, 3}, {1204, 2, 12, 3}, {1301, 2, 13, 4}}, {0xD6, 0x7F});
    const HandHeldResult r = SendHandHeldTransfer(three, send, cancel);
    EXPECT_EQ(r.outcome, HandHeldOutcome::Sent);
    EXPECT_EQ(r.code, rlOK);
    EXPECT_EQ(r.entriesSent, 3);
    EXPECT_EQ(handHeld.addresses(), (std::vector<uint16_t>{0x1FA0, 0x1000, 0x1008, 0x1010, 0x1018, 0x1FA0}));
    EXPECT_EQ(handHeld.at(0x1000), (Bytes8{2, 0x04, 0xB3, 12, 3, 0xD6, 0, 0x7F}));
    // Room 1301 is 0x0515, so its bytes are 0x05 and 0x15.
    EXPECT_EQ(handHeld.at(0x1010), (Bytes8{2, 0x05, 0x15, 13, 4, 0xD6, 0, 0x7F}));
    // 0x1018 holds the end mark after three entries.
    EXPECT_EQ(handHeld.at(0x1018), kZero);
    EXPECT_EQ(handHeld.at(0x1FA0), kZero);

    EXPECT_EQ(SendHandHeldTime(runner, QDateTime(QDate(2026, 3, 9), QTime(14, 5, 37))), rlOK);
}

// Points the device lookup at an empty folder for this call only and restores the environment
// straight after, so other tests find the simulated device as usual.
TEST(HandHeldTransfers, WithoutAHandHeldTheFirstRecordFails) {
    TempDir dir;
    ::setenv("PARDOVA_SYSFS_ROOT", dir.path().c_str(), 1);  // no USB bridges at all
    DirectCardRunner runner;
    std::atomic<bool> cancel{false};
    int calls = 0;
    const HandHeldResult r = SendHandHeldTransfer(
        HandHeldTransfer::ofRooms(roomsFrom(101, 3), {}),
        [&](const std::array<int16_t, 10> &rec) {
            ++calls;
            return CallPdaSetRoomNumber(runner, rec.data());
        },
        cancel);
    ::unsetenv("PARDOVA_SYSFS_ROOT");
    EXPECT_EQ(r.outcome, HandHeldOutcome::Failed);
    EXPECT_EQ(r.code, rlCorrespondenceError);
    // The header fails, so the transfer stops after one call and no entry is tried.
    EXPECT_EQ(calls, 1);
}

namespace {

// Each test runs per backend with rooms 1203 and 1204 (building 2, floor 12, district 3) and an
// empty simulated card store in the test folder.
class SettingCards : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Uses HasFailure rather than HasFatalFailure, so any failure in the base set-up stops
        // here.
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
        // SYSTEM is the operator the card records are expected to name as their maker.
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        exec(QStringLiteral("insert into roominfo (room, building, floor, district) values (?, ?, ?, ?)"),
             {1203, 2, 12, 3});
        exec(QStringLiteral("insert into roominfo (room, building, floor, district) values (?, ?, ?, ?)"),
             {1204, 2, 12, 3});
        ini = folder->dir().file("Pardova.ini");
        store = std::make_unique<sim::CardStore>(folder->dir().file("sim"));
        // The store must exist before placeBlankCard can put a card on the encoder.
        ASSERT_TRUE(store->create());
    }

    // An ASSERT here only leaves this helper, not the test that called it.
    static void exec(const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(dm->conn());
        ASSERT_TRUE(q.prepare(sql));
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString();
    }
    static int count(const QString &sql, const QVariantList &values = {}) {
        return queryRow(sql, values).value(0).toInt();
    }

    // Room 1203 with the 30-minute margin, so the card's period runs from 13:35 on the 9th to
    // 12:30 on the 10th.
    SettingCardInput room1203(bool lossReport = false) const {
        SettingCardInput in;
        in.room = SettingRoom{1203, 2, 12, 3};
        in.period = SettingCardPeriod(kFrom, kUntil, 30);
        in.lossReport = lossReport;
        in.options = {0xD6, 0x7F};
        in.holder = QStringLiteral("Installer Wu");
        in.user = QStringLiteral("SYSTEM");
        return in;
    }

    // Sector 2 of the Mifare card on the encoder as the store holds it.
    std::vector<uint8_t> commonDataSector() const {
        // Returns bytes 128 to 191 of the stored card memory, 64 bytes. It returns an empty vector
        // when no card is on the encoder or its memory is shorter.
        sim::StoreSession s(*store, false);
        const std::optional<sim::Card> card = s.loadCard(s.encoder().cardId);
        if (!card || card->memory.size() < 192) return {};
        return std::vector<uint8_t>(card->memory.begin() + 128, card->memory.begin() + 192);
    }

    std::string ini;
    std::unique_ptr<sim::CardStore> store;
    DirectCardRunner runner;
};

}  // namespace

TEST_P(SettingCards, ARoomSettingCardIsWrittenReadBackAndRecorded) {
    struct Case {
        const char *what;
        CardTech tech;
        bool lossReport;
        bool useRoomId;
    };
    const Case cases[] = {
        {"contact", kContact, false, false},
        {"Mifare, loss report", kMifare, true, false},
        {"room IDs on the cards", kMifare, false, true},
    };
    // The room's row ID, which a card carries instead of its number when useRoomId is set.
    const int roomId = queryRow(QStringLiteral("select ID from roominfo where room = ?"), {1203}).value(0).toInt();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The Mifare cards of the cases share their number.
        exec(QStringLiteral("delete from makecardrecord"));
        exec(QStringLiteral("delete from cardissue"));
        placeBlankCard(*store, ini, c.tech);
        ScriptedPrompt prompt;
        SettingCardInput in = room1203(c.lossReport);
        in.useRoomId = c.useRoomId;
        const SettingCardResult r = IssueSettingCard(prompt, runner, in);
        ASSERT_EQ(r.outcome, SettingCardOutcome::Issued) << r.error.toStdString();
        EXPECT_EQ(r.code, rlOK);
        // A successful issue shows a single prompt, the encoder's answer.
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information1"));

        // Reads the card back from the encoder to check what was written.
        TCardInfo back = ClearedCardInfo();
        ASSERT_EQ(CallReadCard(runner, back), rlOK);
        EXPECT_EQ(back.Kind[0], CardKindSetting);
        EXPECT_EQ(back.Targets[0], c.useRoomId ? roomId : 1203);
        // Number carries the building, 2.
        EXPECT_EQ(back.Number, 2);
        EXPECT_EQ(back.List1[0], 12);
        EXPECT_EQ(back.List2[0], 3);
        EXPECT_EQ(back.Override, c.lossReport ? 0 : 1);
        EXPECT_EQ(CardTimeToDateTime(back.StartTime), QDateTime(QDate(2026, 3, 9), QTime(13, 35)));
        EXPECT_EQ(CardTimeToDateTime(back.EndTime), QDateTime(QDate(2026, 3, 10), QTime(12, 30)));
        // The returned rom is the card number as text, the key of the records below.
        EXPECT_EQ(CardNumberText(back), r.rom);

        // The record names the room by its number, whatever the card carries.
        const QVariantList rec = queryRow(QStringLiteral("select cardtype, room, holder, enoverride, starttime, "
                                                         "endtime, makeuser from makecardrecord where rom = ?"),
                                          {r.rom});
        ASSERT_EQ(rec.size(), 7);
        EXPECT_EQ(rec[0].toInt(), CardKindSetting);
        EXPECT_EQ(rec[1].toInt(), 1203);
        EXPECT_EQ(rec[2].toString(), QStringLiteral("Installer Wu"));
        EXPECT_EQ(rec[3].toInt(), c.lossReport ? 0 : 1);
        EXPECT_EQ(rec[4].toDateTime(), QDateTime(QDate(2026, 3, 9), QTime(13, 35)));
        EXPECT_EQ(rec[5].toDateTime(), QDateTime(QDate(2026, 3, 10), QTime(12, 30)));
        EXPECT_EQ(rec[6].toString(), QStringLiteral("SYSTEM"));
        // Exactly one issue row exists for this card, and it is finished.
        EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue where operation = ? and state = ? and rom = ?"),
                        {QStringLiteral("settingcard"), int(IssueState::Done), r.rom}),
                  1);
        // A setting card makes no stay.
        EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord")), 0);
    }
}

// The common-data sector after a room's setting card: written only with lifts in use, and then
// its result is what is shown.
TEST_P(SettingCards, TheCommonDataOnlyWithLifts) {
    // Points the common-data sector at sector 2, the one commonDataSector reads.
    folder->setSetting("Config", "M1CommonDataSector", "2");
    for (bool lift : {false, true}) {
        SCOPED_TRACE(lift ? "lifts" : "no lifts");
        placeBlankCard(*store, ini, kMifare);
        // The sector is taken before the issue, so a write can be detected by comparing.
        const std::vector<uint8_t> before = commonDataSector();
        ScriptedPrompt prompt;
        SettingCardInput in = room1203();
        in.lift = lift;
        const SettingCardResult r = IssueSettingCard(prompt, runner, in);
        ASSERT_EQ(r.outcome, SettingCardOutcome::Issued);
        if (!lift) {
            EXPECT_EQ(commonDataSector(), before);
            continue;
        }
        EXPECT_NE(commonDataSector(), before);
        int16_t after[49] = {2};
        // Reads the common data back through the library into the array.
        ASSERT_EQ(M1ReadCommonData(after), rlOK);
        // The fields after the first match SettingCardCommonData, but the times now carry the
        // 30-minute margin, 13:35 and 12:30.
        EXPECT_EQ(std::vector<int16_t>(after + 1, after + 5), (std::vector<int16_t>{119, 12, 12, 2}));
        EXPECT_EQ(std::vector<int16_t>(after + 16, after + 27),
                  (std::vector<int16_t>{26, 3, 9, 13, 35, 26, 3, 10, 12, 30, 11}));
        EXPECT_EQ(after[32], 2);
        EXPECT_EQ(after[37], 4);
    }

    // A contact card has no common-data sector: the card works and is recorded, the failed
    // common data is what is shown.
    placeBlankCard(*store, ini, kContact);
    ScriptedPrompt prompt;
    SettingCardInput in = room1203();
    in.lift = true;
    // Lifts are in use, so the common data is attempted on a card that cannot take it.
    const SettingCardResult r = IssueSettingCard(prompt, runner, in);
    EXPECT_EQ(r.outcome, SettingCardOutcome::Issued);
    // cardCode is the card write's result; code is the one shown, here the failed common data's.
    EXPECT_EQ(r.cardCode, rlOK);
    EXPECT_NE(r.code, rlOK);
    ASSERT_EQ(prompt.shown().size(), 1u);
    // The caption is built from the code shown.
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information") + QString::number(r.code));
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord where rom = ?"), {r.rom}), 1);
}

TEST_P(SettingCards, ACommonDoorSettingCard) {
    // The doors are numbered by their rows in ID order: a gap moves the later doors down.
    exec(QStringLiteral("delete from commondoor where ID = (select min(ID) + 2 from commondoor)"));
    const QList<CommonDoorRow> rows = ReadCommonDoors();
    ASSERT_EQ(rows.size(), 31);
    EXPECT_EQ(CommonDoorNumberOf(rows[0].id), 1);
    EXPECT_EQ(CommonDoorNumberOf(rows[2].id), 3);
    EXPECT_EQ(CommonDoorNumberOf(rows[2].id - 1), std::nullopt);
    EXPECT_EQ(CommonDoorNumberOf(rows[30].id), 31);

    placeBlankCard(*store, ini, kMifare);
    ScriptedPrompt prompt;
    SettingCardInput in = room1203();
    // Setting a common door makes a door card instead of a room card, even though room1203 also
    // sets a room.
    in.commonDoor = 3;
    const SettingCardResult r = IssueSettingCard(prompt, runner, in);
    ASSERT_EQ(r.outcome, SettingCardOutcome::Issued);
    TCardInfo back = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, back), rlOK);
    EXPECT_EQ(back.Kind[0], CardKindSetting);
    EXPECT_EQ(back.Targets[0], 0);
    EXPECT_EQ(back.Number, 0);
    // The door number is read back from Targets[8] to Targets[11].
    EXPECT_EQ(CommonDoorNumbers({{back.Targets[8], back.Targets[9], back.Targets[10], back.Targets[11], 0}}),
              QList<int>{3});
    // Recorded without a room.
    const QVariantList rec =
        queryRow(QStringLiteral("select room, cardtype from makecardrecord where rom = ?"), {r.rom});
    ASSERT_EQ(rec.size(), 2);
    // Room 0 stands for no room.
    EXPECT_EQ(rec[0].toInt(), 0);
    EXPECT_EQ(rec[1].toInt(), CardKindSetting);
}

TEST_P(SettingCards, ACardThatIsNotBlankIsClearedFirstOnlyWhenEncodingDirectly) {
    placeBlankCard(*store, ini, kMifare);
    ScriptedPrompt prompt;
    ASSERT_EQ(IssueSettingCard(prompt, runner, room1203()).outcome, SettingCardOutcome::Issued);

    // The setting card lies on the encoder still.
    prompt.clear();
    // The setting card from the first issue is still on the encoder, so without encodeDirectly the
    // write is refused.
    const SettingCardResult refused = IssueSettingCard(prompt, runner, room1203());
    EXPECT_EQ(refused.outcome, SettingCardOutcome::EncoderFailed);
    EXPECT_EQ(refused.code, rlCardNotEmpty);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information") + QString::number(rlCardNotEmpty));
    // The refused attempt leaves a failed issue row and adds no card record.
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue where state = ?"), {int(IssueState::Failed)}), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 1);

    prompt.clear();
    SettingCardInput direct = room1203();
    direct.encodeDirectly = true;
    // The room is changed to 1204 so the card read back shows that the second write replaced the
    // first.
    direct.room->room = 1204;
    const SettingCardResult r = IssueSettingCard(prompt, runner, direct);
    EXPECT_EQ(r.outcome, SettingCardOutcome::Issued);
    TCardInfo back = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, back), rlOK);
    EXPECT_EQ(back.Targets[0], 1204);

    // Nothing on the encoder: the read fails and is shown once; no issue is begun.
    removeCard(*store);
    prompt.clear();
    // With no card on the encoder, the clear before writing fails, and the outcome says so.
    const SettingCardResult none = IssueSettingCard(prompt, runner, direct);
    EXPECT_EQ(none.outcome, SettingCardOutcome::NotCleared);
    EXPECT_EQ(prompt.shown().size(), 1u);
    // There are three issue rows: the first card done, the refused one failed, and the direct one
    // done. The failed clear adds none.
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue")), 3);
}

TEST_P(SettingCards, ARoomDeletedMeanwhileGetsNoCard) {
    placeBlankCard(*store, ini, kMifare);
    // The room is deleted after the input was built, so the issue finds it missing.
    exec(QStringLiteral("delete from roominfo where room = ?"), {1203});
    ScriptedPrompt prompt;
    const SettingCardResult r = IssueSettingCard(prompt, runner, room1203());
    EXPECT_EQ(r.outcome, SettingCardOutcome::RoomGone);
    EXPECT_TRUE(prompt.shown().empty());
    TCardInfo back = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, back), rlOK);
    // The card is left blank.
    EXPECT_EQ(back.Kind[0], CardKindBlank);
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue")), 0);
}

// Runs each SettingCards test on SQLite and on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, SettingCards, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
