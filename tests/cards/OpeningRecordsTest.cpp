// The opening records: data cards read on the simulated serial encoder, their records stored and
// listed, on both databases.
#include <QSqlQuery>
#include <QVariant>

#include "UserPrompt.h"
#include "app/cards/OpeningRecords.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"
#include "tests/cards/OpeningRecordsFixture.h"
#include "tests/support/DbFixture.h"
#include "tests/support/SimDataCards.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Runs every test below once per database backend, through the instantiation at the end of the
// file. Each run starts from a freshly created and connected lock database and a running simulated
// encoder.
class OpeningRecordsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skipped backend or a failed base set-up ends SetUp here, so no test body touches a
        // database that was never created.
        if (IsSkipped() || HasFatalFailure()) return;
        createAndConnect();
        if (HasFatalFailure()) return;
        // The language is fixed before the encoder starts, so the encoder's messages are picked
        // for one known language in every run.
        LockSystemInfo.LanguageID = 1033;
        ASSERT_NO_FATAL_FAILURE(cards.start(folder->dir().file("Pardova.ini")));
    }
    void TearDown() override {
        // The encoder is stopped before the base class tears the database down, the reverse of the
        // order SetUp started them in.
        cards.stop();
        DbTest::TearDown();
    }

    // Reads the card on the encoder and stores its records, as the window does.
    bool readAndStore() {
        // Returns false only when the read gives no records at all, which is the encoder's
        // failure. A store the database refuses throws out of here instead, which the
        // refused-store test expects.
        DirectCardRunner runner;
        const auto records = ReadDataCardRecords(prompt, runner);
        if (!records) return false;
        StoreOpeningRecords(*records);
        return true;
    }
    static QList<OpeningRecord> stored() {
        // Ordering by ID returns the rows in the order they were inserted, so row i lines up with
        // record i on the card.
        QSqlQuery q = RunQuery(QStringLiteral("select room, rom, opentime, cardtype from opendoorrecord order by ID"));
        QList<OpeningRecord> out;
        while (q.next())
            out << OpeningRecord{q.value(0).toInt(), q.value(1).toString(), q.value(2).toDateTime(),
                                 q.value(3).toInt()};
        return out;
    }
    static int storedCount() {
        QSqlQuery q = RunQuery(QStringLiteral("select count(*) from opendoorrecord"));
        // Gives -1 when the count query yields no row, so a broken query cannot pass for an empty
        // table.
        return q.next() ? q.value(0).toInt() : -1;
    }

    SimDataCards cards;
    ScriptedPrompt prompt;
};

// Seconds stay zero because the stored opening times carry only hours and minutes.
QDateTime at(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

}  // namespace

// The four card bytes come back as the card number in reverse order: 0A 1B 2C 3D gives "3D2C1B0A".
// A type 2 record is stored with the number "00000000", whatever bytes it carries.
TEST_P(OpeningRecordsTest, TheRecordsOfADataCardAreStoredAsTheLockLoggedThem) {
    struct Case {
        const char *what;
        DataCardRecord onCard;
        OpeningRecord stored;
    };
    // The lock of room 1203 writes its room as the bytes 4 and 179.
    const Case cases[] = {
        {"a card's opening",
         {{0x0A, 0x1B, 0x2C, 0x3D}, 2026, 3, 9, 14, 5, 4},
         {1203, "3D2C1B0A", at(2026, 3, 9, 14, 5), 4}},
        {"the time card (type 2)",
         {{0x0A, 0x1B, 0x2C, 0x3D}, 2026, 3, 9, 14, 6, 2},
         {1203, "00000000", at(2026, 3, 9, 14, 6), 2}},
        {"the last minute of a year",
         {{0xF0, 0x00, 0x00, 0x01}, 2004, 12, 31, 23, 59, 10},
         {1203, "010000F0", at(2004, 12, 31, 23, 59), 10}},
    };
    std::vector<DataCardRecord> onCard;
    QList<OpeningRecord> expected;
    for (const Case &c : cases) {
        onCard.push_back(c.onCard);
        expected << c.stored;
    }
    cards.place(1203, onCard);
    ASSERT_TRUE(readAndStore());
    const QList<OpeningRecord> rows = stored();
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(rows[i].room, expected[i].room);
        EXPECT_EQ(rows[i].rom, expected[i].rom);
        EXPECT_EQ(rows[i].openTime, expected[i].openTime);  // seconds 0
        EXPECT_EQ(rows[i].cardType, expected[i].cardType);
    }
    // A successful read shows nothing to the user.
    EXPECT_TRUE(prompt.shown().empty());

    // Nothing marks the records taken: the same card read again stores them again.
    ASSERT_TRUE(readAndStore());
    // Three records read twice leave 2 × 3 = 6 rows.
    EXPECT_EQ(storedCount(), 2 * int(expected.size()));
}

TEST_P(OpeningRecordsTest, ACardWithoutValidRecordsAddsNothingAndSaysNothing) {
    // A record type outside 2 to 10, and a day that the library lets through but no calendar has.
    cards.place(1203, {{{1, 2, 3, 4}, 2026, 3, 9, 14, 5, 0}, {{1, 2, 3, 4}, 2026, 2, 30, 8, 0, 4}});
    // The read itself succeeds, so readAndStore reports true even though every record was dropped.
    ASSERT_TRUE(readAndStore());
    EXPECT_EQ(storedCount(), 0);
    EXPECT_TRUE(prompt.shown().empty());
}

// Every placed record is valid: types 2 to 10, days 1 to 28, hours below 24. The count therefore
// shows only how many records the card gives back, 801 of the 900 placed.
TEST_P(OpeningRecordsTest, AFullDataCardIsStoredWhole) {
    std::vector<DataCardRecord> full;
    for (int i = 0; i < 900; ++i)
        full.push_back({{0x0D, 0x0C, 0x0B, uint8_t(i)}, 2026, 3, 1 + i % 28, i % 24, i % 60, 2 + i % 9});
    cards.place(305, full);
    ASSERT_TRUE(readAndStore());
    EXPECT_EQ(storedCount(), 801);  // what a data card holds
}

TEST_P(OpeningRecordsTest, NoCardOnTheEncoderShowsTheEncodersMessageAndStoresNothing) {
    cards.removeCard();
    EXPECT_FALSE(readAndStore());
    ASSERT_EQ(prompt.shown().size(), 1u);
    // The encoder's message for the library's answer (a silent encoder, with no card on it).
    const QString caption = prompt.shown()[0].caption;
    ASSERT_TRUE(caption.startsWith(QStringLiteral("Information-"))) << caption.toStdString();
    // The caption is "Information" followed by the code. Cutting off the word leaves "-" and the
    // digits, so toInt gives a negative code.
    const int code = caption.mid(QStringLiteral("Information").size()).toInt();
    EXPECT_NE(code, rlOK);
    EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Information);
    EXPECT_EQ(storedCount(), 0);
}

TEST_P(OpeningRecordsTest, AStoreTheDatabaseRefusesKeepsNoneOfTheCard) {
    // The card's last record is refused after the others went in.
    ASSERT_NO_FATAL_FAILURE(refuseOpeningsOf("FFFFFFFF"));
    cards.place(1203, {{{0x0A, 0x1B, 0x2C, 0x3D}, 2026, 3, 9, 14, 5, 4},
                       {{0x0A, 0x1B, 0x2C, 0x3D}, 2026, 3, 9, 14, 6, 4},
                       {{0xFF, 0xFF, 0xFF, 0xFF}, 2026, 3, 9, 14, 7, 4}});
    // The card's records go in together. The refusal of the third undoes the two already inserted,
    // and the DbError reaches the caller.
    EXPECT_THROW(readAndStore(), DbError);
    EXPECT_EQ(storedCount(), 0);
    // No transaction was left open: the next card stores.
    cards.place(1203, {{{0x0A, 0x1B, 0x2C, 0x3D}, 2026, 3, 9, 14, 5, 4}});
    // A second card stores normally, which shows the earlier failure was rolled back rather than
    // left pending.
    EXPECT_TRUE(readAndStore());
    EXPECT_EQ(storedCount(), 1);
}

TEST_P(OpeningRecordsTest, TheListJoinsTheKeyKindAndTheBuildingOfTheRoom) {
    RunQuery(QStringLiteral("update building set building_name = ? where building_id = ?"),
             {QStringLiteral("East wing"), 2});
    // The room type is taken from whatever row the roomtype table holds with the lowest ID, so the
    // insert does not depend on a known ID.
    RunQuery(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, roomstate) "
                            "values (?, ?, ?, ?, (select min(ID) from roomtype), ?)"),
             {1203, 2, 12, 1, 0});
    RunQuery(QStringLiteral("update keykindtable set keykind = ? where keyid = ?"), {QStringLiteral("Guest card"), 4});
    // Room 999 has no roominfo row, so the list still shows its record but with an empty building
    // name.
    StoreOpeningRecords({{1203, "3D2C1B0A", at(2026, 3, 9, 14, 5), 4}, {999, "01020304", at(2026, 3, 9, 14, 6), 4}});
    const QList<OpeningRecordRow> rows = FindOpeningRecords();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].buildingName, QStringLiteral("East wing"));
    EXPECT_EQ(rows[0].room, 1203);
    EXPECT_EQ(rows[0].keyKind, QStringLiteral("Guest card"));
    EXPECT_EQ(rows[0].rom, QStringLiteral("3D2C1B0A"));
    EXPECT_EQ(rows[0].openTime, at(2026, 3, 9, 14, 5));
    EXPECT_EQ(rows[1].buildingName, QString());  // no such room
    EXPECT_EQ(rows[1].room, 999);
}

// Expected order for every record: 101 on the 9th, then 103 at midnight on the 10th, then 100 and
// 102 (both at 23:59 on the 10th, ordered by room), then 104 on the 11th. A day filter covers its
// whole first and last day, so 23:59 on the 10th is in "one day" and 00:00 on the 11th is not.
TEST_P(OpeningRecordsTest, TheListKeepsToTheChosenDaysInOrderOfTime) {
    // Stored out of order; two openings in the same minute list by room.
    StoreOpeningRecords({{102, "00000002", at(2026, 3, 10, 23, 59), 4},
                         {101, "00000001", at(2026, 3, 9, 23, 59), 4},
                         {104, "00000004", at(2026, 3, 11, 0, 0), 4},
                         {103, "00000003", at(2026, 3, 10, 0, 0), 4},
                         {100, "00000000", at(2026, 3, 10, 23, 59), 2}});
    struct Case {
        const char *what;
        OpeningRecordFilter filter;
        QList<int> rooms;
    };
    const QDate day9(2026, 3, 9), day10(2026, 3, 10), day11(2026, 3, 11);
    // A reversed range is not swapped: it lists nothing.
    const Case cases[] = {
        {"every record", {}, {101, 103, 100, 102, 104}},           {"one day", {day10, day10}, {103, 100, 102}},
        {"two days", {day9, day10}, {101, 103, 100, 102}},         {"the last day only", {day11, day11}, {104}},
        {"a range that ends before it starts", {day11, day9}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<int> rooms;
        for (const OpeningRecordRow &r : FindOpeningRecords(c.filter))
            rooms << r.room;
        EXPECT_EQ(rooms, c.rooms);
    }
}

// Each test runs twice, on SQLite and on PostgreSQL, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, OpeningRecordsTest, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         backendName);
