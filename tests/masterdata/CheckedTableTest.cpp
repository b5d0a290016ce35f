// The master-data table objects on both databases, with a second desk on its own connection: a
// row is saved or deleted only as this desk read it, so that a row the other desk changed or
// deleted meanwhile is refused (naming what changed) and never overwritten; every stored change
// writes one row of the operator log in its own transaction.
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <memory>

#include "app/core/Database.h"
#include "app/core/DbError.h"
#include "app/core/OperatorLog.h"
#include "app/core/Settings.h"
#include "app/masterdata/Rooms.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

QVariant scalar(const QString &sql, const QVariantList &values = {}) {
    const QVariantList row = queryRow(sql, values);
    return row.isEmpty() ? QVariant() : row[0];
}

// The master-data rows of the operator log: detail and room.
QStringList masterDataLog() {
    QStringList out;
    for (const OperatorLogRow &r : ReadOperatorLog({{}, {}, {}, LogAction::MasterData}))
        out << QStringLiteral("%1 (%2)").arg(r.detail).arg(r.room);
    return out;
}

class CheckedTable : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createAndConnect();
        if (HasFatalFailure()) return;
        LockSystemInfo.OperatorID = QStringLiteral("SYSTEM");
        rooms.reset(NewRoomTable(nullptr));
    }
    void TearDown() override {
        rooms.reset();
        DbTest::TearDown();
    }
    // The rows the cases work on, as this desk first finds them.
    void freshRows() {
        for (const char *sql :
             {"delete from operator_log", "delete from roominfo", "delete from group_info",
              "delete from roomtype where title = 'Suite'", "delete from building where building_id = 9"})
            RunQuery(QString::fromLatin1(sql));
        RunQuery(
            QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, roomstate) "
                           "values (101, 1, 1, 1, 1, 0)"));
        RunQuery(QStringLiteral("insert into roomtype (title, guest_count, price) values (?, ?, ?)"),
                 {QStringLiteral("Suite"), 2, 19.99});
        RunQuery(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"),
                 {9, QStringLiteral("North wing")});
        RunQuery(QStringLiteral("insert into group_info (group_id, group_name, phone) values (?, ?, ?)"),
                 {7, QStringLiteral("Choir"), QStringLiteral("555 0101")});
    }
    static int rowOf(QSqlTableModel *model, const char *column, const QVariant &value) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, model->fieldIndex(QLatin1StringView(column))).data().toString() == value.toString())
                return r;
        return -1;
    }

    std::unique_ptr<CheckedTableModel> rooms;
};

}  // namespace

// Qt's own record of a row (QSqlQueryModel::record) already shows what was typed into it: the
// table object reads the row as it was selected.
TEST_P(CheckedTable, TheRowAsReadIsTheRowAsSelectedNotAsEdited) {
    freshRows();
    ASSERT_TRUE(rooms->select());
    const int floor = rooms->fieldIndex(QStringLiteral("floor"));
    ASSERT_TRUE(rooms->setData(rooms->index(0, floor), 5));
    EXPECT_EQ(rooms->record(0).value(QStringLiteral("floor")).toInt(), 5);
    EXPECT_EQ(rooms->QSqlQueryModel::record(0).value(QStringLiteral("floor")).toInt(), 5);
    const QSqlRecord asRead = rooms->recordAsRead(0);
    EXPECT_EQ(asRead.value(QStringLiteral("floor")).toInt(), 1);
    EXPECT_EQ(asRead.value(QStringLiteral("room")).toInt(), 101);
    EXPECT_TRUE(asRead.isNull(QStringLiteral("door_id")));
    // A new row has nothing as read.
    ASSERT_TRUE(rooms->insertRow(rooms->rowCount()));
    EXPECT_TRUE(rooms->recordAsRead(rooms->rowCount() - 1).isEmpty());
    rooms->revertAll();
}

TEST_P(CheckedTable, ARowIsSavedOrDeletedOnlyAsItWasRead) {
    struct Table {
        const char *name;
        std::function<CheckedTableModel *()> model;
        const char *findColumn;  // and the value that finds the row
        QVariant find;
        const char *logKey;  // the column the log names the row by
    };
    const Table roomsTable{"roominfo", [&] { return rooms.get(); }, "room", 101, "room"};
    const Table types{"roomtype", [] { return dm->RoomType_ado(); }, "title", QStringLiteral("Suite"), "ID"};
    const Table buildings{"building", [] { return dm->Building_Adot(); }, "building_id", 9, "building_id"};
    const Table groups{"group_info", [] { return dm->GroupInfo_Adot(); }, "group_id", 7, "group_id"};
    enum class Outcome { Stored, Changed, Deleted };
    struct Change {
        const char *column;  // nullptr: this desk deletes the row
        QVariant value;
    };
    struct Statement {
        const char *sql;  // nullptr: the other desk does nothing
        QVariantList values;
    };
    struct Expected {
        Outcome outcome;
        QStringList named;   // the columns a refusal names
        const char *kept;    // after a refusal: a value of the row as stored ...
        QVariant keptValue;  // ... which is this
    };
    struct Case {
        const char *name;
        const Table &table;
        Change mine;
        Statement otherDesk;  // between this desk's read and its save
        Expected expected;
    };
    const Expected stored{Outcome::Stored, {}, nullptr, {}};
    const Change deleting{nullptr, {}};
    const Case cases[] = {
        {"a room nobody else changed", roomsTable, {"floor", 2}, {}, stored},
        {"a room whose district another desk changed",
         roomsTable,
         {"floor", 2},
         {"update roominfo set district = ? where room = 101", {4}},
         {Outcome::Changed, {"district"}, "select floor from roominfo where room = 101", 1}},
        {"a room another desk changed the same column of",
         roomsTable,
         {"floor", 2},
         {"update roominfo set floor = ? where room = 101", {3}},
         {Outcome::Changed, {"floor"}, "select floor from roominfo where room = 101", 3}},
        {"a room another desk renumbered",
         roomsTable,
         {"floor", 2},
         {"update roominfo set room = ? where room = 101", {102}},
         {Outcome::Changed, {"room"}, "select floor from roominfo where room = 102", 1}},
        {"a room another desk deleted",
         roomsTable,
         {"floor", 2},
         {"delete from roominfo where room = 101", {}},
         {Outcome::Deleted, {}, "select count(*) from roominfo", 0}},
        {"deleting a room another desk changed",
         roomsTable,
         deleting,
         {"update roominfo set roomtype = ? where room = 101", {2}},
         {Outcome::Changed, {"roomtype"}, "select roomtype from roominfo where room = 101", 2}},
        {"deleting a room another desk deleted",
         roomsTable,
         deleting,
         {"delete from roominfo where room = 101", {}},
         {Outcome::Deleted, {}, "select count(*) from roominfo", 0}},
        {"deleting a room nobody else changed", roomsTable, deleting, {}, stored},
        // Money: a price read back from numeric(19,4) or REAL matches what is stored, and a
        // change of a cent is seen.
        {"a room type whose price nobody changed", types, {"guest_count", 3}, {}, stored},
        {"a room type whose price another desk changed by a cent",
         types,
         {"guest_count", 3},
         {"update roomtype set price = ? where title = 'Suite'", {19.98}},
         {Outcome::Changed, {"price"}, "select guest_count from roomtype where title = 'Suite'", 2}},
        {"a room type another desk renamed",
         types,
         {"price", 25.5},
         {"update roomtype set title = ? where title = 'Suite'", {QStringLiteral("Suite B")}},
         {Outcome::Changed, {"title"}, "select price from roomtype where title = 'Suite B'", 19.99}},
        {"a new price", types, {"price", 1234567.89}, {}, stored},
        // SQLite compares its text columns without letter case: a change of case is still seen.
        {"a building another desk renamed in capitals",
         buildings,
         {"building_desc", QStringLiteral("Pool side")},
         {"update building set building_name = ? where building_id = 9", {QStringLiteral("NORTH WING")}},
         {Outcome::Changed,
          {"building_name"},
          "select count(*) from building where building_id = 9 and building_desc is null",
          1}},
        {"a building nobody else changed", buildings, {"building_name", QStringLiteral("East wing")}, {}, stored},
        {"deleting a building another desk deleted",
         buildings,
         deleting,
         {"delete from building where building_id = 9", {}},
         {Outcome::Deleted, {}, "select count(*) from building where building_id = 9", 0}},
        // Values read as NULL: the group's contact.
        {"a group whose contact is empty", groups, {"phone", QStringLiteral("555 0199")}, {}, stored},
        {"a group whose empty contact another desk filled in",
         groups,
         {"phone", QStringLiteral("555 0199")},
         {"update group_info set contact = ? where group_id = 7", {QStringLiteral("Mia Holm")}},
         {Outcome::Changed,
          {"contact"},
          "select phone from group_info where group_id = 7",
          QStringLiteral("555 0101")}},
        {"a group whose phone another desk cleared",
         groups,
         {"contact", QStringLiteral("Mia Holm")},
         {"update group_info set phone = null where group_id = 7", {}},
         {Outcome::Changed, {"phone"}, "select count(*) from group_info where contact is null and phone is null", 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshRows();
        CheckedTableModel *model = c.table.model();
        model->revertAll();
        ASSERT_TRUE(model->select()) << model->lastError().text().toStdString();
        const int row = rowOf(model, c.table.findColumn, c.table.find);
        ASSERT_GE(row, 0);
        const QVariant logKey = model->index(row, model->fieldIndex(QLatin1StringView(c.table.logKey))).data();
        const char *edited = c.mine.column;
        if (edited) {
            ASSERT_TRUE(model->setData(model->index(row, model->fieldIndex(QLatin1StringView(edited))), c.mine.value));
        } else {
            ASSERT_TRUE(model->removeRow(row));
        }
        if (c.otherDesk.sql) runAtOtherDesk(QString::fromLatin1(c.otherDesk.sql), c.otherDesk.values);

        std::optional<DbError> refusal;
        try {
            SubmitTable(model);
        } catch (const DbError &e) {
            refusal = e;
        }
        if (c.expected.outcome == Outcome::Stored) {
            ASSERT_FALSE(refusal) << refusal->message().toStdString();
            const QString what = edited ? QStringLiteral("changed") : QStringLiteral("deleted");
            const QString detail =
                QStringLiteral("%1 %2 %3").arg(QLatin1StringView(c.table.name), logKey.toString(), what);
            const int room = &c.table == &roomsTable ? 101 : 0;
            EXPECT_EQ(masterDataLog(), QStringList{QStringLiteral("%1 (%2)").arg(detail).arg(room)});
            const QString theRow = QStringLiteral(" from %1 where %2 = ?")
                                       .arg(QLatin1StringView(c.table.name), QLatin1StringView(c.table.logKey));
            if (edited) {
                EXPECT_EQ(
                    scalar(QLatin1StringView("select ") + QLatin1StringView(edited) + theRow, {logKey}).toString(),
                    c.mine.value.toString());
            } else {
                EXPECT_EQ(scalar(QStringLiteral("select count(*)") + theRow, {logKey}).toInt(), 0);
            }
            continue;
        }
        ASSERT_TRUE(refusal) << "saved over the other desk's change";
        EXPECT_EQ(refusal->kind(), RefusalKind::ChangedElsewhere) << refusal->message().toStdString();
        EXPECT_EQ(refusal->rowDeleted(), c.expected.outcome == Outcome::Deleted);
        EXPECT_EQ(refusal->changedColumns(), c.expected.named);
        EXPECT_TRUE(masterDataLog().isEmpty()) << masterDataLog().join(u'\n').toStdString();
        // Nothing of this desk's change reached the table; the other desk's stays.
        const QVariant kept = scalar(QString::fromLatin1(c.expected.kept));
        EXPECT_EQ(kept.toString(), c.expected.keptValue.toString());
        // The change is still held: nothing is lost before the window has told the operator.
        EXPECT_TRUE(model->isDirty());
        model->revertAll();
    }
}

// A row added writes its log row with the key it was stored under, the one the database numbered
// included; a refused one writes none.
TEST_P(CheckedTable, AddedRowsAreLoggedByTheirKey) {
    freshRows();
    CheckedTableModel *types = dm->RoomType_ado();
    ASSERT_TRUE(types->select());
    int row = types->rowCount();
    ASSERT_TRUE(types->insertRow(row));
    types->setData(types->index(row, types->fieldIndex(QStringLiteral("title"))), QStringLiteral("Loft"));
    types->setData(types->index(row, types->fieldIndex(QStringLiteral("price"))), 88.0);
    SubmitTable(types);
    const QVariant id = scalar(QStringLiteral("select ID from roomtype where title = 'Loft'"));
    ASSERT_TRUE(id.isValid());

    ASSERT_TRUE(rooms->select());
    row = rooms->rowCount();
    ASSERT_TRUE(rooms->insertRow(row));
    rooms->setData(rooms->index(row, rooms->fieldIndex(QStringLiteral("room"))), 150);
    SubmitTable(rooms.get());
    EXPECT_EQ(masterDataLog(), (QStringList{QStringLiteral("roomtype %1 added (0)").arg(id.toString()),
                                            QStringLiteral("roominfo 150 added (150)")}));

    // A second room 150: refused by the database, with the database's reason; no log row.
    row = rooms->rowCount();
    ASSERT_TRUE(rooms->insertRow(row));
    rooms->setData(rooms->index(row, rooms->fieldIndex(QStringLiteral("room"))), 150);
    try {
        SubmitTable(rooms.get());
        ADD_FAILURE() << "a second room 150 was stored";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), RefusalKind::Duplicate) << e.message().toStdString();
    }
    EXPECT_EQ(masterDataLog().size(), 2);
    rooms->revertAll();
}

INSTANTIATE_TEST_SUITE_P(Backends, CheckedTable, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
