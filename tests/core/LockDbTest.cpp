/*
 * Tests for creating, seeding, opening and starting up on the lock database, each checked against
 * what lands in the database and what the operator is shown. The parameterized LockDb suite runs
 * every test once on SQLite and once on PostgreSQL; SQLiteFile covers the embedded database file
 * itself, and Server covers PostgreSQL only. Tests share the global connection holder dm, the
 * LockDbCreated flag and LockSystemInfo with the code under test, and settings are read from the
 * program folder's settings file. The helpers count and exec run on dm's connection, so a test
 * must connect before calling them.
 */
#include <sys/stat.h>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <functional>

#include "app/core/Database.h"
#include "app/core/Dialect.h"
#include "app/core/LockDb.h"
#include "app/core/Password.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"
#include "app/core/Startup.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Returns the first column of the first row as a number, or -1 when the query yields no row. It
// serves for counts and also for single values such as IDs and right bits. A failed prepare or
// exec is recorded as a test failure but does not stop the test.
long long count(const QString &sql, const QVariantList &values = {}) {
    QSqlQuery q(dm->conn());
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const auto &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Runs a statement with positional values and reports success. A prepare or execution failure
// returns false and, when error is given, fills it with the database's message, so refusal tests
// can check that a reason exists.
bool exec(const QString &sql, const QVariantList &values = {}, QString *error = nullptr) {
    QSqlQuery q(dm->conn());
    if (!q.prepare(sql)) {
        if (error) *error = q.lastError().text();
        return false;
    }
    for (const auto &v : values)
        q.addBindValue(v);
    const bool ok = q.exec();
    if (!ok && error) *error = q.lastError().text();
    return ok;
}

// The fourteen lock tables. The first test adds the four bookkeeping tables to this list to get
// the full set a fresh database must hold.
const QStringList LockTableNames = {"building", "cardtype",      "commondoor",    "group_checkin_rec", "group_info",
                                    "groups",   "guestinrecord", "keykindtable",  "makecardrecord",    "opendoorrecord",
                                    "operator", "roominfo",      "roomstatetype", "roomtype"};

}  // namespace

// Each TEST_P below gets a DbKind parameter from the instantiation near the end of the file, so it
// must pass on both backends.
class LockDb : public DbTest {};

TEST_P(LockDb, FirstStartCreatesEveryTableWithItsColumns) {
    createAndConnect();
    EXPECT_TRUE(LockDbCreated);
    QStringList tables = Dialect::tableNames(dm->conn());
    tables.sort();
    QStringList expected = LockTableNames;
    // the version, the change counter, the card issue log and the operator log
    expected << QStringLiteral("pardova_meta") << QStringLiteral("pardova_changes") << QStringLiteral("cardissue")
             << QStringLiteral("operator_log");
    // Both lists are sorted so the comparison does not depend on the order the backend lists its
    // tables in.
    expected.sort();
    EXPECT_EQ(tables, expected);
    for (const Table &t : LockTables()) {
        SCOPED_TRACE(t.name);
        const QSqlRecord rec = dm->conn().record(QString::fromLatin1(t.name));
        // The column count must match before names are compared by index. ASSERT ends the test on
        // a mismatch instead of reading past the record's fields.
        ASSERT_EQ(rec.count(), static_cast<int>(t.columns.size()));
        for (size_t i = 0; i < t.columns.size(); ++i) {
            // Names are compared lower-cased because a backend may fold the case of unquoted
            // identifiers, as PostgreSQL does.
            EXPECT_EQ(rec.fieldName(static_cast<int>(i)).toLower(), QString::fromLatin1(t.columns[i].name).toLower());
        }
    }
    // count reads the stored value as a number, so the schema_version row must hold the numeric
    // version the code declares.
    EXPECT_EQ(
        count(QStringLiteral("select value from pardova_meta where name = ?"), {QStringLiteral("schema_version")}),
        LockSchemaVersion);
}

TEST_P(LockDb, SeedRowsAreTheDescribedOnes) {
    createAndConnect();
    struct Expect {
        const char *table;
        int rows;
    };
    const Expect expected[] = {{"building", 8},     {"cardtype", 14}, {"commondoor", 32},   {"groups", 3},
                               {"keykindtable", 9}, {"operator", 1},  {"roomstatetype", 5}, {"roomtype", 4}};
    int total = 0;
    for (const auto &e : expected) {
        SCOPED_TRACE(e.table);
        EXPECT_EQ(count(QStringLiteral("select count(*) from ") + QString::fromLatin1(e.table)), e.rows);
        total += e.rows;
    }
    // The eight seeded tables hold 8+14+32+3+9+1+5+4 = 76 rows, and this sum must equal what
    // LockSeedRowCount reports.
    EXPECT_EQ(total, LockSeedRowCount());
    for (const char *empty :
         {"group_checkin_rec", "group_info", "guestinrecord", "makecardrecord", "opendoorrecord", "roominfo"}) {
        EXPECT_EQ(count(QStringLiteral("select count(*) from ") + QString::fromLatin1(empty)), 0) << empty;
    }

    // The seeded card types leave out ID 13. The refusal test below relies on that gap when it
    // inserts a card record of type 13.
    EXPECT_EQ(count(QStringLiteral("select count(*) from cardtype where ID = 13")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from building where building_name = ? and building_id = 5"),
                    {QStringLiteral("5")}),
              1);
    // Selecting ID with a title and enabled filter returns 32, showing that door 32 is seeded with
    // that title and disabled.
    EXPECT_EQ(count(QStringLiteral("select ID from commondoor where cd_title = ? and enabled = 0"),
                    {QStringLiteral("Common door 32")}),
              32);
    // Every seeded room type has two guests and price 1000, so the highest matching ID is the last
    // of the four.
    EXPECT_EQ(count(QStringLiteral("select max(ID) from roomtype where guest_count = 2 and price = 1000")), 4);
    EXPECT_EQ(count(QStringLiteral("select ID from roomtype where title = ?"), {QStringLiteral("3")}), 4);

    // Rights of the seed groups, column by column.
    struct Right {
        const char *column;
        int g0, g1, g2;
    };
    const Right rights[] = {
        {"clientcard", 1, 0, 0},     {"timecard", 1, 1, 1},      {"emergentcard", 1, 0, 0},  {"guestcard", 1, 1, 1},
        {"floorcard", 1, 1, 0},      {"districtcard", 1, 1, 0},  {"districtcard2", 1, 1, 0}, {"buildingcard", 1, 1, 0},
        {"longopencard", 1, 0, 0},   {"mastercard", 1, 0, 0},    {"settingcard", 1, 1, 0},   {"overridecard", 1, 1, 0},
        {"datacard", 1, 1, 0},       {"checkoutcard", 1, 1, 0},  {"checkin", 1, 1, 1},       {"checkout", 1, 1, 1},
        {"operatormanage", 1, 0, 0}, {"systeminfo", 1, 0, 0},    {"roomtype", 1, 0, 0},      {"roominfo", 1, 1, 0},
        {"districtinfo", 1, 0, 0},   {"backuprestore", 1, 0, 0}, {"masterdata", 1, 1, 0},    {"locksettings", 1, 0, 0},
        {"cardprep", 1, 0, 0},       {"simulator", 1, 0, 0}};
    for (const auto &r : rights) {
        SCOPED_TRACE(r.column);
        const QString sql =
            QStringLiteral("select ") + QString::fromLatin1(r.column) + QStringLiteral(" from groups where ID = ?");
        // Groups 0, 1 and 2 are the three seeded groups. Group 0 holds every right, group 1 holds
        // a subset and group 2 holds only time, guest, check-in and check-out.
        EXPECT_EQ(count(sql, {0}), r.g0);
        EXPECT_EQ(count(sql, {1}), r.g1);
        EXPECT_EQ(count(sql, {2}), r.g2);
    }

    QSqlQuery op(dm->conn());
    ASSERT_TRUE(op.exec(QStringLiteral("select ID, pass, staffer, groupid, branch, thetime from operator")));
    ASSERT_TRUE(op.next());
    EXPECT_EQ(op.value(0).toString(), QStringLiteral("SYSTEM"));
    EXPECT_EQ(op.value(2).toString(), QStringLiteral("SYSTEM"));
    EXPECT_EQ(op.value(3).toInt(), 0);
    // Branch and time are left NULL on the seeded operator rather than given defaults.
    EXPECT_TRUE(op.value(4).isNull());
    EXPECT_TRUE(op.value(5).isNull());
    // The stored password is a hash of the initial password, never the password itself.
    EXPECT_NE(op.value(1).toString(), QStringLiteral("1"));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("1"), op.value(1).toString()));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("2"), op.value(1).toString()));
}

TEST_P(LockDb, KeysAndIndexesRefuseWhatTheyShould) {
    createAndConnect();
    const QString room =
        QStringLiteral("insert into roominfo (room, building, roomtype, roomstate) values (?, ?, ?, ?)");
    // A first room is stored so the duplicate case below has a row to collide with. Building 1,
    // type 1 and state 0 come from the seed rows.
    ASSERT_TRUE(exec(room, {101, 1, 1, 0}));
    struct Refusal {
        const char *what;
        QString sql;
        QVariantList values;
    };
    const QDateTime now = QDateTime::currentDateTime();
    // Each entry must be refused by a key, a unique index or a check. The values point at a
    // missing parent, a taken unique value or an out-of-range bit.
    const Refusal refusals[] = {
        {"duplicate room number", room, {101, 1, 1, 0}},
        {"room in an unknown building", room, {102, 99, 1, 0}},
        {"room of an unknown type", room, {103, 1, 99, 0}},
        {"room in an unknown state", room, {104, 1, 1, 9}},
        {"card type 13",
         QStringLiteral("insert into makecardrecord (rom, cardtype, inputtime) values (?, ?, ?)"),
         {QStringLiteral("0A0B0C0D"), 13, now}},
        {"operator of an unknown group",
         QStringLiteral("insert into operator (ID, pass, groupid) values (?, ?, ?)"),
         {QStringLiteral("ANNA"), QStringLiteral("x"), 7}},
        {"duplicate card type title",
         QStringLiteral("insert into cardtype (ID, c_title) values (?, ?)"),
         {13, QStringLiteral("4")}},
        {"duplicate building number", QStringLiteral("insert into building (building_id) values (?)"), {3}},
        {"bit outside 0 and 1", QStringLiteral("update commondoor set enabled = ? where ID = 1"), {2}},
    };
    for (const auto &r : refusals) {
        QString error;
        EXPECT_FALSE(exec(r.sql, r.values, &error)) << r.what;
        // A refusal must come with the backend's reason, never with empty text.
        EXPECT_FALSE(error.isEmpty()) << r.what;
    }
    // The same card record with an existing type is accepted, which shows the earlier refusal was
    // caused by the type alone.
    EXPECT_TRUE(exec(QStringLiteral("insert into makecardrecord (rom, cardtype, inputtime) values (?, ?, ?)"),
                     {QStringLiteral("0A0B0C0D"), 4, now}));
    // Identity columns number themselves, also the building's row number beside its key.
    ASSERT_TRUE(exec(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"),
                     {9, QStringLiteral("Annex")}));
    // The new row's identity value follows the 8 seeded rows, even though building_id 9 was given
    // explicitly.
    EXPECT_GT(count(QStringLiteral("select ID from building where building_id = 9")), 8);
}

// A failed statement of the logic reaches its caller as one DbError: what kind of refusal, the
// database's own words on one line, and nothing of a unit of work left half done.
TEST_P(LockDb, FailedStatementsThrowOneErrorWithTheDatabasesReason) {
    createAndConnect();
    const QString room =
        QStringLiteral("insert into roominfo (room, building, roomtype, roomstate) values (?, ?, ?, ?)");
    // RunQuery throws DbError on failure instead of returning a flag. The room stored here is what
    // the duplicate case collides with.
    RunQuery(room, {101, 1, 1, 0});
    const struct {
        const char *what;
        QString sql;
        QVariantList values;
        // The expected kind per failure: a unique violation is Duplicate, a foreign-key refusal is
        // InUse and anything else is Other.
        RefusalKind kind;
    } cases[] = {
        {"duplicate", room, {101, 1, 1, 0}, RefusalKind::Duplicate},
        {"unknown building", room, {102, 99, 1, 0}, RefusalKind::InUse},
        {"no such table", QStringLiteral("select * from no_such_table"), {}, RefusalKind::Other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            RunQuery(c.sql, c.values);
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            // Without operator text, message and what() both equal the reason, which is a single
            // line.
            EXPECT_TRUE(e.text().isEmpty());
            EXPECT_FALSE(e.reason().isEmpty());
            EXPECT_FALSE(e.reason().contains(u'\n'));
            EXPECT_EQ(e.message(), e.reason());
            EXPECT_EQ(QString::fromStdString(e.what()), e.message());
        }
    }
    // The operator's text comes first, the database's words after an empty line.
    EXPECT_EQ(DbError(QStringLiteral("Not stored."), QStringLiteral("disk full")).message(),
              QStringLiteral("Not stored.\n\ndisk full"));
    // A unit of work that fails half-way leaves nothing behind.
    EXPECT_THROW(RunInTransaction([&] {
                     RunQuery(room, {201, 1, 1, 0});
                     RunQuery(room, {101, 1, 1, 0});
                 }),
                 DbError);
    EXPECT_EQ(count(QStringLiteral("select count(*) from roominfo")), 1);
}

TEST_P(LockDb, TextComparisonsIgnoreLetterCase) {
    createAndConnect();
    // textEquals wraps the column in a case-insensitive comparison, so the lower-case "system"
    // finds the seeded "SYSTEM".
    const QString sql =
        QStringLiteral("select count(*) from operator where ") + dm->dialect().textEquals(QStringLiteral("ID"));
    EXPECT_EQ(count(sql, {QStringLiteral("system")}), 1);
    const QString like =
        QStringLiteral("select count(*) from commondoor where ") + dm->dialect().textLike(QStringLiteral("cd_title"));
    // The pattern "common DOOR 1%" matches doors 1 and 10 to 19, which gives 11 of the 32 seeded
    // doors.
    EXPECT_EQ(count(like, {QStringLiteral("common DOOR 1%")}), 11);
}

// A typed part of a name is found as typed: its % and _ are no wild cards.
TEST_P(LockDb, TheContainingPatternTakesWildCardsLiterally) {
    createAndConnect();
    ASSERT_TRUE(
        exec(QStringLiteral("update commondoor set cd_title = ? where ID = 1"), {QStringLiteral("Gate 10%_\\x")}));
    const QString like =
        QStringLiteral("select count(*) from commondoor where ") + dm->dialect().textLike(QStringLiteral("cd_title"));
    struct Case {
        const char *typed;
        int found;
    };
    // Door 1 is renamed, so "door 1" now finds only doors 10 to 19. If _ and % were wildcards,
    // "1_" and "r%1" would match door titles, but taken literally they match nothing.
    const Case cases[] = {{"gate", 1}, {"0%", 1}, {"%", 1}, {"_", 1}, {"\\", 1}, {"door 1", 10}, {"1_", 0}, {"r%1", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(count(like, {LikeContaining(QString::fromLatin1(c.typed))}), c.found) << c.typed;
}

// Date-times come back as they were bound, to the millisecond; an empty column as no moment.
TEST_P(LockDb, DateTimesComeBackAsBound) {
    createAndConnect();
    // The leap day with 999 ms tests that milliseconds survive; midnight tests a zero time.
    for (const QDateTime &when :
         {QDateTime(QDate(2004, 2, 29), QTime(23, 59, 59, 999)), QDateTime(QDate(2026, 12, 13), QTime(0, 0))}) {
        // The table is emptied on each pass so that next() reads back the row just inserted.
        ASSERT_TRUE(exec(QStringLiteral("delete from opendoorrecord")));
        ASSERT_TRUE(exec(QStringLiteral("insert into opendoorrecord (room, cardtype, opentime) values (1, 2, ?)"),
                         {DateTimeOrNull(when)}));
        QSqlQuery q(dm->conn());
        ASSERT_TRUE(q.exec(QStringLiteral("select opentime, rom from opendoorrecord")) && q.next());
        EXPECT_EQ(DateTimeValue(q.value(0)), when);
        // rom is never set, so its NULL must come back as an invalid QDateTime.
        EXPECT_FALSE(DateTimeValue(q.value(1)).isValid());
    }
}

TEST_P(LockDb, ASecondStartChangesNothing) {
    createAndConnect();
    ASSERT_TRUE(
        exec(QStringLiteral("update building set building_name = ? where building_id = 1"), {QStringLiteral("Main")}));
    // The connection is closed before the second CreateLockDb, as on a real restart.
    dm->close();
    ScriptedPrompt prompt;
    ASSERT_TRUE(CreateLockDb(prompt));
    EXPECT_FALSE(LockDbCreated);
    // A second start finds the database, creates nothing, shows no prompt and leaves edited seed
    // rows as they are.
    EXPECT_TRUE(prompt.shown().empty());
    createAndConnect();
    EXPECT_EQ(count(QStringLiteral("select count(*) from building where building_name = ?"), {QStringLiteral("Main")}),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from building")), 8);
}

TEST_P(LockDb, GetDataTypeItemsFillsTheLookupLists) {
    createAndConnect();
    // Two rooms share floor 1, so the floor list below must hold each floor once.
    ASSERT_TRUE(exec(QStringLiteral("insert into roominfo (room, floor) values (?, ?)"), {101, 1}));
    ASSERT_TRUE(exec(QStringLiteral("insert into roominfo (room, floor) values (?, ?)"), {201, 2}));
    ASSERT_TRUE(exec(QStringLiteral("insert into roominfo (room, floor) values (?, ?)"), {102, 1}));
    ASSERT_TRUE(exec(QStringLiteral("update roomtype set title = ? where ID = 4"), {QStringLiteral("1")}));
    struct Case {
        int kind;
        QString current;
        int position;
        int size;
    };
    // Positions count from 1 and point at the last item equal to current, or are -1 when nothing
    // matches. After the title change two room types are titled "1", and the fourth is the one
    // reported. Sizes 1, 4 and 8 match the seeded operator, room type and building counts; kind 5
    // gives the two distinct floors.
    const Case cases[] = {
        {0, QStringLiteral("SYSTEM"), 1, 1}, {0, QStringLiteral("nobody"), -1, 1},
        {1, QStringLiteral("1"), 4, 4},  // the last equal value counts
        {4, QStringLiteral("8"), 8, 8},      {5, QStringLiteral("3"), -1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The list starts with a stale entry to show that GetDataTypeItems clears it before
        // filling.
        QStringList items{QStringLiteral("stale")};
        EXPECT_EQ(dm->GetDataTypeItems(c.kind, items, c.current), c.position);
        EXPECT_EQ(items.size(), c.size);
        EXPECT_FALSE(items.contains(QStringLiteral("stale")));
    }
    QStringList floors;
    dm->GetDataTypeItems(5, floors, {});
    floors.sort();
    EXPECT_EQ(floors, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // Kinds without a list leave the given list untouched and return -1.
    for (int kind : {2, 3, 6, -1}) {
        QStringList untouched{QStringLiteral("keep")};
        EXPECT_EQ(dm->GetDataTypeItems(kind, untouched, QStringLiteral("keep")), -1);
        EXPECT_EQ(untouched, QStringList{QStringLiteral("keep")});
    }
}

TEST_P(LockDb, ARoomTypeWithoutTitleIsNotSaved) {
    createAndConnect();
    RoomTypeTableModel *model = dm->RoomType_ado();
    ASSERT_TRUE(model->select());
    const int row = model->rowCount();
    ASSERT_TRUE(model->insertRow(row));
    model->setData(model->index(row, model->fieldIndex(QStringLiteral("guest_count"))), 3);
    // Title is required, so submitAll fails, the row stays pending in the model and the table
    // keeps its 4 rows.
    EXPECT_FALSE(model->submitAll());
    EXPECT_FALSE(model->lastError().text().isEmpty());
    EXPECT_TRUE(model->isDirty());  // still in editing, to be corrected or cancelled
    EXPECT_EQ(count(QStringLiteral("select count(*) from roomtype")), 4);

    model->setData(model->index(row, model->fieldIndex(QStringLiteral("title"))), QStringLiteral("Suite"));
    EXPECT_TRUE(model->submitAll()) << model->lastError().text().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from roomtype where title = ?"), {QStringLiteral("Suite")}), 1);

    // Clearing the title of a stored type is refused too.
    ASSERT_TRUE(model->select());
    model->setData(model->index(0, model->fieldIndex(QStringLiteral("title"))), QString());
    EXPECT_FALSE(model->submitAll());
    // The refused clear is reverted, so the stored title must still be non-empty.
    model->revertAll();
    EXPECT_EQ(count(QStringLiteral("select count(*) from roomtype where title is null or title = ?"), {QString()}), 0);
}

TEST_P(LockDb, UnknownConnTypeEndsTheStart) {
    // ConnType 2 names no known backend, so the start must stop with a prompt that names the
    // setting.
    folder->setSetting("Client Config", "ConnType", "2");
    ScriptedPrompt prompt;
    EXPECT_FALSE(CreateLockDb(prompt));
    EXPECT_FALSE(LockDbCreated);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].text.contains(QStringLiteral("ConnType")));

    // Reading the settings keeps the unknown value instead of replacing it with a default, and
    // connecting then fails without opening dm.
    ReadLockSystemInfo(LockSystemInfo);
    EXPECT_EQ(LockSystemInfo.ConnType, 2);
    dm = new Tdm;
    EXPECT_FALSE(ConnectLockDb(prompt));
    EXPECT_FALSE(dm->isOpen());

    StartupHooks hooks;
    bool loggedOn = false;
    // The logon hook records a call; the start must end before logon is reached.
    hooks.logon = [&] { return loggedOn = true; };
    EXPECT_EQ(RunStartup(prompt, hooks), StartupResult::LockDbFailed);
    EXPECT_FALSE(loggedOn);
}

TEST_P(LockDb, StartupRunsItsStepsInOrder) {
    std::vector<std::string> steps;
    StartupHooks hooks;
    hooks.checkLanguageDb = [&] { steps.push_back("language"); };
    hooks.welcome = [&] {
        // Welcome must come after the database is open and the settings are loaded, otherwise the
        // step is recorded as too early.
        steps.push_back(dm->isOpen() && LockSystemInfo.SettingsLoaded ? "welcome after connect" : "welcome too early");
    };
    hooks.logon = [&] {
        steps.push_back("logon");
        return false;
    };
    ScriptedPrompt prompt;
    // The settings file is read before the start so a cancelled logon can be shown to leave it
    // byte-for-byte unchanged.
    const std::string settingsBefore = readFile(folder->dir().file("Pardova.ini"));
    EXPECT_EQ(RunStartup(prompt, hooks), StartupResult::LogonCancelled);
    EXPECT_EQ(steps, (std::vector<std::string>{"language", "welcome after connect", "logon"}));
    EXPECT_TRUE(LockDbCreated);
    // A cancelled logon writes nothing to the settings file.
    EXPECT_EQ(readFile(folder->dir().file("Pardova.ini")), settingsBefore);
    hooks.logon = [] { return true; };
    // A second start on the now existing database reaches logon and succeeds.
    EXPECT_EQ(RunStartup(prompt, hooks), StartupResult::LoggedOn);
}

TEST_P(LockDb, DateDifferencesCountBoundaries) {
    createAndConnect();
    struct Case {
        int part;
        QDateTime from, to;
        int expected;
    };
    const QDate d(2024, 4, 9);
    // Differences count crossed boundaries, not elapsed time: 23:59 to 00:01 next day is 1 day, a
    // whole day inside one date is 0 days. Part 2 counts hours, and part 1 counts minutes, so one
    // day gives 1440.
    const Case cases[] = {
        {0, QDateTime(d, QTime(23, 59)), QDateTime(d.addDays(1), QTime(0, 1)), 1},
        {0, QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59)), 0},
        {0, QDateTime(d, QTime(12, 0)), QDateTime(d.addDays(-3), QTime(12, 0)), -3},
        {2, QDateTime(d, QTime(10, 59)), QDateTime(d, QTime(11, 0)), 1},
        {2, QDateTime(d, QTime(10, 0)), QDateTime(d, QTime(10, 59)), 0},
        {1, QDateTime(d, QTime(10, 0, 59)), QDateTime(d, QTime(10, 1, 0)), 1},
        {1, QDateTime(d, QTime(10, 0)), QDateTime(d.addDays(1), QTime(10, 0)), 1440},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(
            count(QStringLiteral("select ") + dm->dialect().dateDiff(c.part, QStringLiteral("?"), QStringLiteral("?")),
                  {c.from, c.to}),
            c.expected);
    }
    EXPECT_EQ(DatePartText(0), QStringLiteral("day"));
    // Part 3 has no text, so DatePartText returns an empty string.
    EXPECT_EQ(DatePartText(3), QString());
}

INSTANTIATE_TEST_SUITE_P(Backends, LockDb, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);

// The embedded file.
class SQLiteFile : public ::testing::Test {
protected:
    ProgramFolder folder{DbKind::SQLite};
};

TEST_F(SQLiteFile, IsCreatedInAMissingFolderReadableByItsOwnerOnly) {
    ScriptedPrompt prompt;
    ASSERT_TRUE(CreateLockDb(prompt));
    // The db folder does not exist beforehand; creation must make it and give the file mode 0600,
    // read and write for the owner only.
    struct stat st {};
    ASSERT_EQ(::stat(folder.dir().file("db/lock.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file that is not a lock database ends the start: the operator reads why, then gets the
// connection dialog to choose another; the file is left exactly as it was.
TEST_F(SQLiteFile, AFileThatIsNotALockDatabaseIsToldAndOffersTheConnectionDialog) {
    const std::string file = folder.dir().file("db/lock.db");
    ScriptedPrompt quiet;
    ASSERT_TRUE(CreateLockDb(quiet));
    const std::string real = readFile(file);
    // A file over 8192 bytes lets the page cut below keep whole 4096-byte pages while still
    // dropping some of them.
    ASSERT_GT(real.size(), 8192u);
    // Changes a copy of the real database with one statement.
    auto changed = [&](const char *sql) {
        return [&real, &file, sql] {
            writeFile(file, real);
            PrivateConnection conn(Dialect(DbKind::SQLite));
            conn.db().setDatabaseName(QString::fromStdString(file));
            ASSERT_TRUE(conn.db().open());
            QSqlQuery q(conn.db());
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
        };
    };
    struct Case {
        const char *what;
        std::function<void()> make;
        const char *reason;
    };
    const Case cases[] = {
        {"0 bytes", [&] { writeFile(file, ""); }, "empty (0 bytes)"},
        {"cut at a page", [&] { writeFile(file, real.substr(0, real.size() / 8192 * 4096)); },
         "not a readable SQLite database"},
        {"cut inside the last page", [&] { writeFile(file, real.substr(0, real.size() - 100)); }, "cut short"},
        {"not SQLite at all", [&] { writeFile(file, std::string(20000, '\x5a')); }, "not a readable SQLite database"},
        {"no schema version", changed("drop table pardova_meta"), "no schema version"},
        {"a table missing", changed("drop table opendoorrecord"), "lacks the table opendoorrecord"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string before = readFile(file);
        ScriptedPrompt prompt;
        StartupHooks hooks;
        hooks.checkLanguageDb = [] {};
        std::vector<std::string> steps;
        // The dialog records whether the error message was already shown, so the expected step
        // checks that the message comes first.
        hooks.showConnectionDialog = [&] {
            steps.push_back(prompt.shown().empty() ? "dialog" : "dialog after message");
        };
        hooks.logon = [&] {
            steps.push_back("logon");
            return true;
        };
        EXPECT_EQ(RunStartup(prompt, hooks), StartupResult::LockDbFailed);
        EXPECT_EQ(steps, std::vector<std::string>{"dialog after message"});
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].icon, UserPrompt::Icon::Error);
        const QString text = prompt.shown()[0].text;
        EXPECT_TRUE(text.contains(QString::fromStdString(file))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("is not a lock database"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        EXPECT_FALSE(LockDbCreated);
        // A refused file must be left byte-for-byte as it was found.
        EXPECT_EQ(readFile(file), before);
    }

    // The real one is taken as it is, also while another connection holds it locked.
    writeFile(file, real);
    ScriptedPrompt prompt;
    // The second argument is the connection-dialog hook, and a good file must never call it.
    EXPECT_TRUE(CreateLockDb(prompt, [] { ADD_FAILURE() << "connection dialog"; }));
    PrivateConnection writer(Dialect(DbKind::SQLite));
    writer.db().setDatabaseName(QString::fromStdString(file));
    ASSERT_TRUE(writer.db().open());
    QSqlQuery lock(writer.db());
    // An exclusive transaction on another connection holds the file locked while CreateLockDb
    // checks it; this must still succeed without a prompt.
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    EXPECT_TRUE(CreateLockDb(prompt, [] { ADD_FAILURE() << "connection dialog"; }));
    EXPECT_TRUE(prompt.shown().empty());
    lock.exec(QStringLiteral("ROLLBACK"));
}

TEST_F(SQLiteFile, DbPathFromTheSettingsRelativeToTheProgramFolder) {
    // A relative DbPath with a backslash separator is resolved under the program folder.
    folder.setSetting("Client Config", "DbPath", "data\\hotel.db");
    ScriptedPrompt prompt;
    ASSERT_TRUE(CreateLockDb(prompt));
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("data/hotel.db"))));
}

TEST_F(SQLiteFile, AFileThatCannotBeCreatedIsReportedAndNothingIsLeft) {
    // A plain file named db blocks creating the folder, so creating the database must fail with
    // one Info prompt.
    writeFile(folder.dir().file("db"), "a file where the folder should be");
    ScriptedPrompt prompt;
    EXPECT_FALSE(CreateLockDb(prompt));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Info"));
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("Create lock database error!\n")));
}

TEST_F(SQLiteFile, AMissingFileAtConnectIsToldAndLeavesTheConnectionAlone) {
    dm = new Tdm;
    ScriptedPrompt prompt;
    ReadLockSystemInfo(LockSystemInfo);
    // Connecting without creating first must report the missing file, leave dm closed and create
    // no file.
    EXPECT_FALSE(ConnectLockDb(prompt));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("文件不存在！"));
    EXPECT_FALSE(dm->isOpen());
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("db/lock.db"))));
}

// The server.
class Server : public ::testing::Test {
protected:
    void SetUp() override {
        if (!postgresServer()) {
            // When the environment requires a server, missing one is a failure; otherwise the test
            // is skipped.
            if (postgresRequired()) FAIL() << "PARDOVA_TEST_PG is not set";
            GTEST_SKIP() << "no PostgreSQL server";
        }
        folder = std::make_unique<ProgramFolder>(DbKind::PostgreSQL);
    }
    std::unique_ptr<ProgramFolder> folder;
};

TEST_F(Server, AnUnreachableServerOpensTheConnectionDialogAndEndsTheStart) {
    // A port nothing listens on.
    folder->setSetting("Client Config", "ServerName", "127.0.0.1:1");
    ScriptedPrompt prompt;
    int dialogs = 0;
    // With a dialog hook, the unreachable server calls the dialog once and shows no message; the
    // single prompt counted below comes from the second call.
    EXPECT_FALSE(CreateLockDb(prompt, [&] { ++dialogs; }));
    EXPECT_EQ(dialogs, 1);
    // Without a dialog the reason is told.
    EXPECT_FALSE(CreateLockDb(prompt));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("Conn error")));
    // Puts back the reachable server name.
    folder->setSetting("Client Config", "ServerName", *postgresServer());
}

// Empties the server database the settings name, then runs `extra` statements in it.
static void emptyServerDatabase(const QStringList &extra = {}) {
    DbConnectionSettings s = DbConnectionSettings::read();
    PrivateConnection conn(s.dialect());
    QString error;
    ASSERT_TRUE(OpenConnection(conn.db(), s, s.DbName, &error)) << error.toStdString();
    QSqlQuery q(conn.db());
    for (const QString &sql :
         QStringList{QStringLiteral("drop schema public cascade"), QStringLiteral("create schema public")} + extra) {
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
}

TEST_F(Server, AnExistingEmptyDatabaseIsFilled) {
    ScriptedPrompt prompt;
    // The first call makes sure the server database exists before it is emptied.
    ASSERT_TRUE(CreateLockDb(prompt));  // creates the database and its tables
    emptyServerDatabase();
    // An existing but empty database gets its tables and seeds without a prompt.
    ASSERT_TRUE(CreateLockDb(prompt));
    EXPECT_TRUE(LockDbCreated);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(Server, AFailingStatementLeavesNoHalfSchema) {
    ScriptedPrompt prompt;
    ASSERT_TRUE(CreateLockDb(prompt));
    // A table of the same name, but no operator table: creating "roomtype" fails.
    emptyServerDatabase({QStringLiteral("create table roomtype (x int)")});
    DbConnectionSettings s = DbConnectionSettings::read();
    // Creating fails on the conflicting roomtype, and the message names that table.
    EXPECT_FALSE(CreateLockDb(prompt));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Info"));
    EXPECT_TRUE(prompt.shown()[0].text.startsWith(QStringLiteral("Create lock database error!\n")));
    EXPECT_TRUE(prompt.shown()[0].text.contains(QStringLiteral("roomtype")));
    PrivateConnection conn(s.dialect());
    QString error;
    ASSERT_TRUE(OpenConnection(conn.db(), s, s.DbName, &error));
    // Only the foreign roomtype is left, so everything created before the failure was rolled back.
    EXPECT_EQ(Dialect::tableNames(conn.db()), QStringList{QStringLiteral("roomtype")});
}

// The current name is kept to be written back after the test.
TEST_F(Server, ADatabaseNameThatIsNotAnIdentifierIsRefused) {
    const QString name = folder->dbName();
    // A quote and a semicolon make the name no identifier, so it is refused with a prompt that
    // names the DbName setting.
    folder->setSetting("Client Config", "DbName", "x\"; drop database postgres; --");
    ScriptedPrompt prompt;
    EXPECT_FALSE(CreateLockDb(prompt));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].text.contains(QStringLiteral("DbName")));
    folder->setSetting("Client Config", "DbName", name.toStdString());
}
