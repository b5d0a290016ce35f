// The PMS key records carried out on the front desk's logic, on both databases, with cards on the
// simulated encoder.
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "IniFile.h"
#include "Tarvik.h"
#include "UserPrompt.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"
#include "app/pms/KeyService.h"
#include "tests/pms/PmsDeskFixture.h"
#include "tests/support/SimEncoderCards.h"

using namespace pardova;
using namespace pardova::test;
using pardova::pms::KeyService;
using pardova::pms::Record;

namespace {

// Returns the first column of the row that queryRow gives for the statement and its bound values.
QVariant value(const QString &sql, const QVariantList &values = {}) {
    return queryRow(sql, values).value(0);
}
// A null or missing value reads as 0, since QVariant::toInt gives 0 for it.
int count(const QString &sql, const QVariantList &values = {}) {
    return value(sql, values).toInt();
}
// Binds the values by position, in list order. A failed assertion here ends only this helper, and
// the calling test goes on.
void exec(const QString &sql, const QVariantList &values = {}) {
    QSqlQuery q(dm->conn());
    if (values.isEmpty()) {  // schema statements cannot be prepared on every database
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        return;
    }
    ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << sql.toStdString();
}

// Two digits each for year, month and day, the form of the GA and GD fields. "991332" therefore
// has month 13 and day 32, so it is no date.
std::string yymmdd(const QDate &d) {
    return d.toString(QStringLiteral("yyMMdd")).toStdString();
}

// Sets the fields in list order on a record of the given type.
Record record(const std::string &type, std::initializer_list<std::pair<const char *, std::string>> fields) {
    Record r;
    r.type = type;
    for (const auto &[id, v] : fields)
        r.set(id, v);
    return r;
}

class PmsKeys : public PmsDesk {
protected:
    // A KR for room 101 of reservation 11122, departing tomorrow at noon.
    Record checkIn(const std::string &keyType = "N", const std::string &room = "101") const {
        // KC and WS come back unchanged in the answer. GD and DT give the departure, which the
        // card's end time must match (tomorrow at 12:00). KT "N" asks for a new key and "D" for a
        // duplicate.
        return record("KR", {{"KC", "1"},
                             {"WS", "3"},
                             {"RN", room},
                             {"KT", keyType},
                             {"GA", yymmdd(QDate::currentDate())},
                             {"GD", yymmdd(tomorrow())},
                             {"DT", "12:00"},
                             {"G#", "11122"},
                             {"GN", "Smith"},
                             {"ID", "clerk7"}});
    }
    static QDate tomorrow() { return QDate::currentDate().addDays(1); }
    // Reads through a runner of its own, starting from cleared card info. It returns what was read
    // even when the read does not give rlOK.
    TCardInfo readCard() {
        DirectCardRunner direct;
        TCardInfo card = ClearedCardInfo();
        EXPECT_EQ(CallReadCard(direct, card), rlOK);
        return card;
    }
    // Only stays with enoverride = 0 count, so a stay ended by check-out or a room move drops out.
    int activeStays() { return count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0")); }

    // The runner that every KeyService under test is built on.
    DirectCardRunner runner;
};

// The steps depend on each other in this order. The duplicate needs the open stay, the change and
// the read need the card on the encoder, and the check-out ends the stay.
TEST_P(PmsKeys, NewKeyDuplicateChangeReadAndCheckOut) {
    KeyService keys(runner);
    placeBlankCard(*store, ini, kMifare);
    Record a = keys.handle(checkIn());
    ASSERT_EQ(a.value("AS"), "OK") << a.value("CT");
    EXPECT_EQ(a.type, "KA");
    EXPECT_EQ(a.value("KC"), "1");
    EXPECT_EQ(a.value("WS"), "3");
    EXPECT_EQ(a.value("G#"), "11122");
    // The $2 field carries the rom that ties the answer to the rows written in the three tables
    // below.
    const QString rom = QString::fromStdString(a.value("$2"));
    ASSERT_FALSE(rom.isEmpty());
    TCardInfo card = readCard();
    EXPECT_EQ(card.Kind[0], CardKindGuest);
    EXPECT_EQ(card.Targets[0], 101);
    EXPECT_EQ(CardTimeToDateTime(card.EndTime), QDateTime(tomorrow(), QTime(12, 0)));
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0 and room = 101 and "
                                   "reservation = ? and clerk = ? and rom = ? and guestname = ?"),
                    {QStringLiteral("11122"), QStringLiteral("clerk7"), rom, QStringLiteral("Smith")}),
              1);
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from makecardrecord where reservation = ? and clerk = ? and rom = ?"),
              {QStringLiteral("11122"), QStringLiteral("clerk7"), rom}),
        1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardissue where reservation = ? and state = 1"),
                    {QStringLiteral("11122")}),
              1);

    // A duplicate: one more card, the stay stays one.
    placeBlankCard(*store, ini, kMifare);
    // A duplicate writes a second card and a second makecardrecord row but opens no second stay.
    a = keys.handle(checkIn("D"));
    ASSERT_EQ(a.value("AS"), "OK") << a.value("CT");
    EXPECT_EQ(activeStays(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 2);

    // A new departure on the card on the encoder.
    Record change = record("KM", {{"KC", "1"},
                                  {"WS", "3"},
                                  {"RN", "101"},
                                  {"G#", "11122"},
                                  {"GD", yymmdd(tomorrow().addDays(2))},
                                  {"DT", "11:00"}});
    // A KM without RO moves the departure both on the card lying on the encoder and in the stay's
    // guestleavetime.
    a = keys.handle(change);
    ASSERT_EQ(a.value("AS"), "OK") << a.value("CT");
    EXPECT_EQ(CardTimeToDateTime(readCard().EndTime), QDateTime(tomorrow().addDays(2), QTime(11, 0)));
    EXPECT_EQ(value(QStringLiteral("select guestleavetime from guestinrecord where enoverride = 0")).toDateTime(),
              QDateTime(tomorrow().addDays(2), QTime(11, 0)));

    // The card read for the PMS.
    a = keys.handle(record("KZ", {{"KC", "1"}, {"WS", "3"}}));
    // The KZ answer carries the stay's room, reservation, guest and the departure as changed by
    // the KM above.
    ASSERT_EQ(a.value("AS"), "OK") << a.value("CT");
    EXPECT_EQ(a.type, "KZ");
    EXPECT_EQ(a.value("RN"), "101");
    EXPECT_EQ(a.value("G#"), "11122");
    EXPECT_EQ(a.value("GN"), "Smith");
    EXPECT_EQ(a.value("GD"), yymmdd(tomorrow().addDays(2)));
    EXPECT_EQ(a.value("DT"), "11:00");

    // Check-out without the card; a second one finds no stay.
    const Record out = record("KD", {{"KC", "1"}, {"WS", "9"}, {"RN", "101"}, {"G#", "11122"}});
    // Workstation 9 differs from the one that made the key, and the stay still ends. The repeated
    // KD finds no stay and answers NG.
    a = keys.handle(out);
    EXPECT_EQ(a.value("AS"), "OK") << a.value("CT");
    EXPECT_EQ(activeStays(), 0);
    EXPECT_EQ(keys.handle(out).value("AS"), "NG");
}

// A failed card write leaves no stay behind. RY tells the PMS to try again once the encoder is
// ready.
TEST_P(PmsKeys, TheEncoderDecidesRetries) {
    KeyService keys(runner);
    placeBlankCard(*store, ini, kMifare);
    removeCard(*store);
    Record a = keys.handle(checkIn());
    EXPECT_EQ(a.value("AS"), "RY");
    EXPECT_EQ(a.value("CT"), "no card on the encoder");
    EXPECT_EQ(activeStays(), 0);

    // The successful key stays on the encoder, so the next key meets a card that is not blank.
    placeBlankCard(*store, ini, kMifare);
    ASSERT_EQ(keys.handle(checkIn()).value("AS"), "OK");
    // The guest's card still lies there: a new key for another room is not written over it.
    a = keys.handle(checkIn("N", "102"));
    EXPECT_EQ(a.value("AS"), "RY");
    EXPECT_EQ(a.value("CT"), "card on the encoder not blank");
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 102")), 0);

    // A service whose second option returns true answers BY before any card or stay is written.
    KeyService busy(runner, {QString(), [] { return true; }});
    EXPECT_EQ(busy.handle(checkIn("N", "103")).value("AS"), "BY");
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where room = 103")), 0);
}

// Each case spoils one field of an otherwise valid KR. The one blank card placed at the start must
// stay blank through all of them.
TEST_P(PmsKeys, RecordsThatCannotBeProcessedChangeNothing) {
    placeBlankCard(*store, ini, kMifare);
    struct Case {
        const char *what;
        const char *id;
        std::string value;
        const char *status;
    };
    const Case cases[] = {
        {"room with SQL", "RN", "12;DROP", "UR"},
        {"room missing", "RN", "", "UR"},
        {"room not in the table", "RN", "999", "UR"},
        {"room beyond a card", "RN", "70000", "UR"},
        {"no such date", "GD", "991332", "UR"},
        {"reservation with letters", "G#", "12AB", "UR"},
        {"reservation too long", "G#", "12345678901", "UR"},
        {"clerk too long", "ID", std::string(21, 'x'), "UR"},
        {"one-shot key", "KT", "O", "UR"},
        {"bad departure time", "DT", "25:61", "UR"},
        {"further room with SQL", "SI", "102;1 OR 1=1", "UR"},
    };
    KeyService keys(runner);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Record r = checkIn();
        r.set(c.id, c.value);
        const Record a = keys.handle(r);
        EXPECT_EQ(a.value("AS"), c.status) << a.value("CT");
        EXPECT_FALSE(a.value("CT").empty());
        // The CT text is checked to be at most 40 characters.
        EXPECT_LE(a.value("CT").size(), 40u);
        EXPECT_EQ(a.value("KC"), "1");
        EXPECT_EQ(activeStays(), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from makecardrecord")), 0);
    }
    // Another desk's encoder.
    KeyService mine(runner, {QStringLiteral("2"), {}});
    EXPECT_EQ(mine.handle(checkIn()).value("AS"), "UR");
    // An unknown record type such as KX is also answered with UR.
    EXPECT_EQ(keys.handle(record("KX", {{"KC", "1"}})).value("AS"), "UR");
    // Nothing of it wrote the card: it is still blank.
    EXPECT_EQ(readCard().Kind[0], CardKindBlank);
}

// The first key leaves a card on the encoder, so a fresh blank card is placed before the move. RO
// names the room whose stay ends.
TEST_P(PmsKeys, ARoomMoveMakesTheNewRoomsKeyThenEndsTheOldStay) {
    KeyService keys(runner);
    placeBlankCard(*store, ini, kMifare);
    ASSERT_EQ(keys.handle(checkIn()).value("AS"), "OK");
    placeBlankCard(*store, ini, kMifare);
    Record move = checkIn("N", "102");
    move.type = "KM";
    move.set("RO", "101");
    const Record a = keys.handle(move);
    ASSERT_EQ(a.value("AS"), "OK") << a.value("CT");
    EXPECT_EQ(readCard().Targets[0], 102);
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0 and room = 102 and "
                                   "reservation = ?"),
                    {QStringLiteral("11122")}),
              1);
    // The move ends the stay in room 101 once the key for room 102 is made.
    EXPECT_EQ(count(QStringLiteral("select count(*) from guestinrecord where enoverride = 0 and room = 101")), 0);
    // No stay in the old room: nothing is made.
    EXPECT_EQ(keys.handle(move).value("AS"), "NG");
}

// A database of schema 7 gets the reservation and clerk columns, and its stays stay as they were.
TEST_P(PmsKeys, TheUpgradeAddsTheReservationColumns) {
    // A stay written before the downgrade, so the upgrade can be checked to keep existing rows.
    exec(QStringLiteral("insert into guestinrecord (room, rom, guestintime, guestleaveTime, inputtime) values "
                        "(101, '0000000A', ?, ?, ?)"),
         {QDateTime::currentDateTime(), QDateTime::currentDateTime().addDays(1), QDateTime::currentDateTime()});
    // Both columns are dropped from each of the three tables to restore the schema 7 layout.
    for (const char *table : {"guestinrecord", "makecardrecord", "cardissue"}) {
        exec(QStringLiteral("alter table %1 drop column reservation").arg(QLatin1StringView(table)));
        exec(QStringLiteral("alter table %1 drop column clerk").arg(QLatin1StringView(table)));
    }
    // Setting the version to 7 makes the next ConnectLockDb run the upgrade steps from there.
    exec(QStringLiteral("update pardova_meta set value = '7' where name = 'schema_version'"));
    StderrUserPrompt quiet;
    QString error;
    ASSERT_TRUE(ConnectLockDb(quiet, &error)) << error.toStdString();
    // count() here reads the version string as an integer, not a row count.
    EXPECT_EQ(count(QStringLiteral("select value from pardova_meta where name = 'schema_version'")), LockSchemaVersion);
    for (const char *table : {"guestinrecord", "makecardrecord", "cardissue"}) {
        // The connection's record for a table lists its columns, so this checks that both columns
        // came back.
        const QSqlRecord columns = dm->conn().record(QString::fromLatin1(table));
        EXPECT_TRUE(columns.contains(QStringLiteral("reservation")) && columns.contains(QStringLiteral("clerk")))
            << table;
    }
    // The old stay survives the upgrade with no reservation.
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from guestinrecord where rom = '0000000A' and reservation is null")), 1);
}

// Every test runs once on SQLite and once on PostgreSQL, and backendName names each run.
INSTANTIATE_TEST_SUITE_P(Backends, PmsKeys, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

}  // namespace
