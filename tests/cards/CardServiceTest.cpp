/*
 * Tests the card service functions on real databases: card number text and card-time conversion,
 * encode result keys and their localized messages, the makecardrecord rows written for each card
 * type, holder lookups and revocation, closing the stays a card opens after asking, room and
 * building lookups, and reading and clearing a card on the simulated encoder. The CardService
 * fixture creates and connects a database for each backend in turn and sets the operator to
 * SYSTEM. It also replaces the unit text source so prompts have known captions and texts, and
 * TearDown removes it again. addStay inserts open stays straight into guestinrecord. The last test
 * starts the program's own encoder simulator process and writes through it.
 */
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <stdexcept>
#include <tuple>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "app/masterdata/MasterData.h"
#include "app/masterdata/Rooms.h"
#include "app/sim/SimEncoder.h"
#include "sim/BlankCards.h"
#include "sim/CardStore.h"
#include "tests/support/DbFixture.h"
#include "tests/support/RoomChangeWatch.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Builds a cleared card record with serial bytes a to d, the card type in Kind[0], and fixed start
// and end times. CardNumberText prints the bytes last to first, so card(0x0A, 0x1B, 0x2C, 0x3D, 4)
// reads 3D2C1B0A.
TCardInfo card(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int kind) {
    TCardInfo info = ClearedCardInfo();
    info.CardSn[0] = a;
    info.CardSn[1] = b;
    info.CardSn[2] = c;
    info.CardSn[3] = d;
    info.Kind[0] = static_cast<int16_t>(kind);
    DateTimeToCardTime(QDateTime(QDate(2024, 4, 9), QTime(14, 0)), info.StartTime);
    DateTimeToCardTime(QDateTime(QDate(2024, 4, 10), QTime(12, 0)), info.EndTime);
    return info;
}

// Inserts an open stay without giving enoverride or leavetime. The tests then count rows with
// enoverride = 0 as open, so new rows must start at 0; three addStay calls give a count of 3.
void addStay(int room, const QString &rom) {
    QSqlQuery q(dm->conn());
    q.prepare(QStringLiteral(
        "insert into guestinrecord (room, rom, guestintime, guestleaveTime, inputtime) values (?, ?, ?, ?, ?)"));
    const QDateTime now = QDateTime::currentDateTime();
    // Bound in the order of the column list: room, card number, check-in now, leave one day later,
    // and input time now.
    for (const QVariant &v : {QVariant(room), QVariant(rom), QVariant(now), QVariant(now.addDays(1)), QVariant(now)})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec());
}

}  // namespace

// The four serial bytes are reversed, and each one is printed as two hex digits, so an all-zero
// serial still gives eight characters.
TEST(CardNumbers, TextAndTimes) {
    EXPECT_EQ(CardNumberText(card(0x0A, 0x1B, 0x2C, 0x3D, 4)), QStringLiteral("3D2C1B0A"));
    EXPECT_EQ(CardNumberText(card(0x3D, 0x2C, 0x1B, 0x0A, 4)), QStringLiteral("0A1B2C3D"));
    EXPECT_EQ(CardNumberText(card(0, 0, 0, 0, 4)), QStringLiteral("00000000"));
    int16_t t[6] = {};
    // Card time drops the seconds: 14:07:59 becomes 14:07, with 0 in the last of the six slots.
    DateTimeToCardTime(QDateTime(QDate(2004, 4, 9), QTime(14, 7, 59)), t);
    EXPECT_EQ(std::vector<int16_t>(t, t + 6), (std::vector<int16_t>{2004, 4, 9, 14, 7, 0}));
    EXPECT_EQ(CardTimeToDateTime(t), QDateTime(QDate(2004, 4, 9), QTime(14, 7)));
    // Month 13 gives an invalid date-time rather than one rolled into the next year.
    const int16_t bad[6] = {2004, 13, 9, 14, 7, 0};
    EXPECT_FALSE(CardTimeToDateTime(bad).isValid());
    int16_t arr[5] = {1, 2, 3, 4, 5};
    // The count is the last index cleared, not a length: ZeroCardArray(arr, 2) clears indexes 0 to
    // 2, three elements, and leaves 4 and 5.
    ZeroCardArray(arr, 2);
    EXPECT_EQ(std::vector<int16_t>(arr, arr + 5), (std::vector<int16_t>{0, 0, 0, 4, 5}));
}

TEST(EncodeResults, KeysAndMessages) {
    struct Case {
        int code;
        const char *key;
    };
    // Codes 1, -1, -13 and -15 map to their keys. The codes 0, 7 and -16 give rlUnKnown.
    const Case cases[] = {{1, "rlOK"},      {-1, "rlCardPlace"}, {-13, "rlCardNotEmpty"}, {-15, "rlOperationFailure"},
                          {0, "rlUnKnown"}, {7, "rlUnKnown"},    {-16, "rlUnKnown"}};
    for (const auto &c : cases)
        EXPECT_EQ(EncodeResultKey(c.code), QString::fromLatin1(c.key)) << c.code;

    ProgramFolder folder(DbKind::SQLite);
    // The English section has no rlCaption, so the built-in caption is used there. The Chinese
    // section has one.
    writeFile(folder.dir().file("db/EncodeMsg.ini"),
              "[1033]\nrlCardNotEmpty=The card is not empty.\n[2052]\nrlCaption=信息\nrlCardNotEmpty=卡不是空卡。\n");
    LockSystemInfo.LanguageID = 1033;
    ScriptedPrompt prompt;
    // The caption is the caption text followed directly by the code, so -13 gives Information-13
    // and 7 gives Information7.
    ShowEncodeResult(prompt, -13);
    ShowEncodeResult(prompt, 7);
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information-13"));  // no caption key: the built-in one
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("The card is not empty."));
    EXPECT_EQ(prompt.shown()[1].caption, QStringLiteral("Information7"));
    EXPECT_EQ(prompt.shown()[1].text, QString());  // no key: an empty text, the box all the same
    // A Chinese desk reads the caption in Chinese too.
    LockSystemInfo.LanguageID = 2052;
    prompt.clear();
    ShowEncodeResult(prompt, -13);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("信息-13"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("卡不是空卡。"));
    LockSystemInfo.LanguageID = 1033;
}

// Each test gets a freshly created and connected database. The unit text source returns Check-out
// for 1 and a question with %s for any other number, and CloseStaysOfCard fills that %s with the
// room list.
class CardService : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // HasFailure, not only a fatal failure: any failure in the base set-up stops the set-up
        // here.
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        SetUnitTextSource([](int n) {
            return n == 1 ? QStringLiteral("Check-out") : QStringLiteral("Close the stays of rooms %s?");
        });
    }
    void TearDown() override {
        // Reset so the test texts cannot reach tests outside this fixture.
        SetUnitTextSource({});
        DbTest::TearDown();
    }
};

// For each card type the test checks which location column receives Targets[0] and whether the
// validity times are stored.
TEST_P(CardService, WriteCardRecordByCardType) {
    struct Case {
        int kind;
        const char *column;  // where Targets[0] goes, or null
        bool times;
    };
    // Types 4 and 11 store the room, 5 the floor, 6 the district and 8 the building. Types 1 and 2
    // store neither a location nor times, and type 10 stores the times only.
    const Case cases[] = {{4, "room", true},     {11, "room", true},  {5, "floor", true},  {6, "district", true},
                          {8, "building", true}, {1, nullptr, false}, {2, nullptr, false}, {10, nullptr, true}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // ++n gives each case its own first serial byte, so the query by card number finds only
        // that case's row.
        TCardInfo info = card(static_cast<uint8_t>(++n), 0, 0, 0x10, c.kind);
        info.Targets[0] = 7;
        info.Override = 1;
        // Returns 1 for each type listed.
        ASSERT_EQ(WriteCardRecord(info, QStringLiteral("   "), QStringLiteral("note")), 1);
        const QVariantList r =
            queryRow(QStringLiteral("select room, floor, district, building, starttime, endtime, holder, "
                                    "makeuser, enoverride, explain, cardtype from makecardrecord where rom = ?"),
                     {CardNumberText(info)});
        ASSERT_EQ(r.size(), 11);
        const char *columns[] = {"room", "floor", "district", "building"};
        for (int i = 0; i < 4; ++i) {
            // A location column is expected to be non-null only when it is the one named for the
            // case.
            const bool expected = c.column && QByteArray(c.column) == columns[i];
            EXPECT_EQ(r[i].isNull(), !expected) << columns[i];
            if (expected) {
                EXPECT_EQ(r[i].toInt(), 7);
            }
        }
        EXPECT_EQ(r[4].isNull(), !c.times);
        if (c.times) {
            EXPECT_EQ(r[4].toDateTime(), QDateTime(QDate(2024, 4, 9), QTime(14, 0)));
        }
        EXPECT_EQ(r[6].toString(), QStringLiteral("empty"));  // a holder of blanks keeps the default
        EXPECT_EQ(r[7].toString(), QStringLiteral("SYSTEM"));
        EXPECT_EQ(r[8].toInt(), 1);
        EXPECT_EQ(r[9].toString(), QStringLiteral("note"));
        EXPECT_EQ(r[10].toInt(), c.kind);
    }
    TCardInfo holder = card(0x55, 0, 0, 0, 4);
    WriteCardRecord(holder, QStringLiteral("Ada Lin"), {});
    EXPECT_EQ(GetCardHolder(holder), QStringLiteral("Ada Lin"));
    // The card is issued again to another guest (checked out with the card, so Ada's record is not
    // revoked): the newest record names the holder, unless the card carries Ada's validity.
    TCardInfo again = holder;
    DateTimeToCardTime(QDateTime(QDate(2024, 5, 1), QTime(14, 0)), again.StartTime);
    DateTimeToCardTime(QDateTime(QDate(2024, 5, 3), QTime(12, 0)), again.EndTime);
    WriteCardRecord(again, QStringLiteral("Bob Ray"), {});
    EXPECT_EQ(GetCardHolder(again), QStringLiteral("Bob Ray"));
    // The earlier record is still found when the card carries its own validity times.
    EXPECT_EQ(GetCardHolder(holder), QStringLiteral("Ada Lin"));
    TCardInfo noTimes = again;
    // Passing 5, the last index, clears all six time fields. A card without times falls back to
    // the newest record's holder.
    ZeroCardArray(noTimes.StartTime, 5);
    ZeroCardArray(noTimes.EndTime, 5);
    EXPECT_EQ(GetCardHolder(noTimes), QStringLiteral("Bob Ray"));
    // Revoking leaves no valid record for the card, so no holder is found.
    RevokeCardRecords(again);
    EXPECT_EQ(GetCardHolder(again), QString());
    // Card type 13 does not exist: the database's refusal reaches the caller.
    EXPECT_THROW(WriteCardRecord(card(0x66, 0, 0, 0, 13), {}, {}), std::runtime_error);
}

// The prompt only appears when the card opens stays. Cancel keeps every stay and returns false; OK
// closes only the card's own stays.
TEST_P(CardService, CloseStaysOfCardAsksFirst) {
    const TCardInfo info = card(0x3D, 0x2C, 0x1B, 0x0A, 4);
    ScriptedPrompt prompt;
    // With no stays there is nothing to close, and that counts as success.
    EXPECT_TRUE(CloseStaysOfCard(prompt, info));  // no stay: nothing asked
    EXPECT_TRUE(prompt.shown().empty());

    addStay(101, CardNumberText(info));
    addStay(102, CardNumberText(info));
    // A stay on another card, which must stay open through both answers.
    addStay(103, QStringLiteral("FFFFFFFF"));
    // Created after the stays were added, so it only sees room changes made by the calls below.
    test::RoomChangeWatch rooms;
    prompt.answerOkCancel(false);
    EXPECT_FALSE(CloseStaysOfCard(prompt, info));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Check-out"));
    // The two rooms of the card, joined by a comma, replace %s. The third stay, on another card,
    // is not named.
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Close the stays of rooms 101,102?"));
    // Cancel closed nothing: all three stays are still open.
    EXPECT_EQ(queryRow(QStringLiteral("select count(*) from guestinrecord where enoverride = 0"))[0].toInt(), 3);
    EXPECT_FALSE(rooms.seen());

    prompt.answerOkCancel(true);
    EXPECT_TRUE(CloseStaysOfCard(prompt, info));
    EXPECT_EQ(queryRow(QStringLiteral("select count(*) from guestinrecord where enoverride = 0"))[0].toInt(), 1);
    // OK closes exactly the card's two stays, setting enoverride and a leave time on each.
    EXPECT_EQ(queryRow(QStringLiteral("select count(*) from guestinrecord where leavetime is not null"))[0].toInt(), 2);
    EXPECT_TRUE(rooms.seen());
}

// Three records for one card and one for another. Revoking marks all three with cardstatus 1 but
// writes the revoke note into only one of them, and the other card's record keeps cardstatus 0.
TEST_P(CardService, RevokeCardRecordsStampsOneOfThem) {
    const TCardInfo info = card(1, 2, 3, 4, 4);
    for (int i = 0; i < 3; ++i)
        WriteCardRecord(info, {}, QStringLiteral("issued"));
    WriteCardRecord(card(9, 9, 9, 9, 4), {}, QStringLiteral("other card"));
    RevokeCardRecords(info);
    EXPECT_EQ(queryRow(QStringLiteral("select count(*) from makecardrecord where cardstatus = 1 and rom = ?"),
                       {CardNumberText(info)})[0]
                  .toInt(),
              3);
    EXPECT_EQ(queryRow(QStringLiteral("select count(*) from makecardrecord where explain like ?"),
                       {QStringLiteral("Revoke time:%")})[0]
                  .toInt(),
              1);
    EXPECT_EQ(queryRow(QStringLiteral("select count(*) from makecardrecord where cardstatus = 0"))[0].toInt(), 1);
    EXPECT_EQ(GetCardHolder(info), QString());  // no valid record left
}

TEST_P(CardService, RoomAndBuildingLookups) {
    QSqlQuery q(dm->conn());
    q.prepare(QStringLiteral("insert into roominfo (room, building, floor) values (?, ?, ?)"));
    // Rooms are entered in the order 101, 102, 1208. RoomNumbersToIDs returns their position in
    // that order.
    for (const auto &[room, building, floor] : {std::tuple{101, 2, 1}, {102, 2, 1}, {1208, 3, 12}}) {
        q.addBindValue(room);
        q.addBindValue(building);
        q.addBindValue(floor);
        ASSERT_TRUE(q.exec());
    }
    EXPECT_TRUE(RoomExists(1208));
    EXPECT_FALSE(RoomExists(999));
    // Indexes 1 and 2 receive the building and floor from roominfo, and index 3 keeps its value.
    // An unknown room leaves the array as it was.
    int16_t loc[4] = {1208, 0, 0, 77};
    GetRoomLocation(loc);
    EXPECT_EQ(std::vector<int16_t>(loc, loc + 4), (std::vector<int16_t>{1208, 3, 12, 77}));
    int16_t missing[4] = {999, 5, 6, 0};
    GetRoomLocation(missing);
    EXPECT_EQ(missing[1], 5);

    // A round trip from room number to id and back gives 1208 again. The -1 slots are passed along
    // with it.
    int16_t rooms[7] = {1208, 0, 0, 0, -1, -1, -1};
    RoomNumbersToIDs(rooms);
    EXPECT_EQ(rooms[0], 3);  // the third room entered
    RoomIDsToNumbers(rooms);
    EXPECT_EQ(rooms[0], 1208);

    // A numeric name gives its number, an unknown name gives -15 and an empty name gives 8.
    // Building 4 is named "4" and 40 has no name.
    EXPECT_EQ(GetBuildingID(QStringLiteral("3")), 3);
    EXPECT_EQ(GetBuildingID(QStringLiteral("Annex")), -15);
    EXPECT_EQ(GetBuildingID(QString()), 8);
    EXPECT_EQ(GetBuildingName(4), QStringLiteral("4"));
    EXPECT_EQ(GetBuildingName(40), QString());
}

// A blank card is read and cleared without any prompt, and the result is 1.
TEST_P(CardService, ReadAndClearCardLeavesABlankCardAlone) {
    // The card library on the simulated encoder with a blank SLE4442 card.
    const std::string ini = folder->dir().file("Pardova.ini");
    sim::CardStore store(folder->dir().file("sim"));
    ASSERT_TRUE(store.create());
    ASSERT_NO_FATAL_FAILURE(pardova::test::placeBlankCard(store, ini, pardova::test::kContact));
    DirectCardRunner runner;
    ScriptedPrompt prompt;
    EXPECT_EQ(ReadAndClearCard(prompt, runner), 1);
    EXPECT_TRUE(prompt.shown().empty());

    // A guest card with a stay: its stays are closed (here the operator agrees) and it is cleared.
    TCardInfo guest = ClearedCardInfo();
    guest.Kind[0] = 4;
    guest.Targets[0] = 101;
    guest.Override = 1;
    DateTimeToCardTime(QDateTime(QDate(2024, 4, 9), QTime(14, 0)), guest.StartTime);
    DateTimeToCardTime(QDateTime(QDate(2024, 4, 10), QTime(12, 0)), guest.EndTime);
    // The guest card goes on the same card the encoder holds, through the direct runner.
    ASSERT_EQ(CallMakeGuestCard(runner, guest), 1);
    // The library reduces the years of what it is given; the block keeps the times it was given.
    EXPECT_EQ(CardTimeToDateTime(guest.StartTime), QDateTime(QDate(2024, 4, 9), QTime(14, 0)));
    EXPECT_EQ(CardTimeToDateTime(guest.EndTime), QDateTime(QDate(2024, 4, 10), QTime(12, 0)));
    addStay(101, CardNumberText(guest));
    // The queued OK answers the check-out question, so the stay is closed before the card is
    // cleared.
    prompt.answerOkCancel(true);
    EXPECT_EQ(ReadAndClearCard(prompt, runner), 1);
    EXPECT_EQ(queryRow(QStringLiteral("select count(*) from guestinrecord where enoverride = 0"))[0].toInt(), 0);
    TCardInfo after = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, after), 1);
    // Read back after clearing, the card carries Kind 20 instead of guest type 4.
    EXPECT_EQ(after.Kind[0], 20);

    // No card on the encoder: the result is shown and given back.
    {
        sim::StoreSession s(store, true);
        // The encoder is saved with an empty card id, so no card lies on it.
        s.saveEncoder({true, ""});
    }
    prompt.clear();
    // The failure code is both shown, with caption Information-1, and returned.
    EXPECT_EQ(ReadAndClearCard(prompt, runner), -1);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Information-1"));
}

INSTANTIATE_TEST_SUITE_P(Backends, CardService, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

// With LockType 2 and no reader set, the program's own simulator serves cards. A prepared T5557
// blank is stored and placed, the simulator process is started from the build directory, and a
// guest card for room 1208 written through it reads back with that room.
TEST(SimulatedEncoder, TheProgramsSimulatorServesT5557CardsWithNoSetUp) {
    ProgramFolder folder(DbKind::SQLite);
    folder.appendSettings("[Config]\nLockType=2\n");  // T5557 cards, the default reader "sim"
    ASSERT_TRUE(SimulatedEncoderInUse());
    // The store path comes from the program itself, so the test writes where the simulator reads.
    sim::CardStore store(SimulatorStore().toStdString());
    ASSERT_TRUE(store.create());
    const std::string ini = folder.dir().file("Pardova.ini");
    sim::Card blank = sim::factoryCard(sim::Technology::T5557, {0x12, 0x34});
    // Prepared with the settings from the ini, so the card looks like a card of the hotel's stock.
    sim::prepareBlank(blank, sim::blankSettingsFrom(ini));
    {
        sim::StoreSession s(store, true);
        blank.id = s.nextId();
        s.saveCard(blank);
        s.saveEncoder({true, blank.id});
    }
    pardova::SimulatedEncoder simulator(QString::fromStdString(binDir() + "/pardova-encoder-sim"));
    ASSERT_TRUE(simulator.running());
    // The library must be set up with the ini before any card call.
    ASSERT_EQ(EncodeInit(ini.c_str()), 1);
    DirectCardRunner runner;
    TCardInfo guest = ClearedCardInfo();
    guest.Targets[0] = 1208;
    guest.Override = 1;
    DateTimeToCardTime(QDateTime(QDate(2026, 12, 12), QTime(14, 0)), guest.StartTime);
    DateTimeToCardTime(QDateTime(QDate(2026, 12, 13), QTime(12, 0)), guest.EndTime);
    EXPECT_EQ(CallMakeGuestCard(runner, guest), 1);
    TCardInfo back = ClearedCardInfo();
    ASSERT_EQ(CallReadCard(runner, back), 1);
    EXPECT_EQ(back.Targets[0], 1208);
}
