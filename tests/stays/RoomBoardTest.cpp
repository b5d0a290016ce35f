// The room board's logic: its statement and filters, what it lists, the board's check-out and
// what the pop-up menu offers.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/LockDb.h"
#include "app/core/Schema.h"
#include "app/stays/RoomBoard.h"
#include "gui/stays/RoomBoardModel.h"
#include "tests/support/MainFixture.h"

using namespace pardova;
using pardova::test::MainWindowDb;

namespace {

TEST(BoardConditions, FiltersBuildWhereBuildingAndFloorLines) {
    struct Case {
        const char *name;
        BoardFilter filter;
        QStringList lines;
        QVariantList values;
    } cases[] = {
        {"all", {}, {}, {}},
        {"building", {QStringLiteral("3"), std::nullopt}, {"where", "I.Building_name = ?"}, {QStringLiteral("3")}},
        {"floor", {QString(), 7}, {"where", "I.Floor = ?"}, {7}},
        {"both", {QStringLiteral("A"), 2}, {"where", "I.Building_name = ?", "and", "I.Floor = ?"}, {"A", 2}},
        {"rooms", {QString(), 3, {101, 102}}, {"where", "I.Floor = ?", "and", "I.Room in (?, ?)"}, {3, 101, 102}},
        // A name with a quote is a value like any other: it never enters the statement.
        {"quote", {QStringLiteral("O'Hara"), std::nullopt}, {"where", "I.Building_name = ?"}, {"O'Hara"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BoardConditions got = BuildBoardConditions(c.filter);
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.values, c.values);
        EXPECT_FALSE(BoardStatement(c.filter).contains(QStringLiteral("O'Hara")));
        EXPECT_TRUE(BoardStatement(c.filter).endsWith(QStringLiteral("ORDER BY I.Building, I.Floor, I.Room")));
    }
}

TEST(BoardIcons, StatesAndStays) {
    struct Case {
        int state;
        bool occupied;
        int icon;
    } cases[] = {{0, false, 0},  {1, false, 1}, {2, false, 3}, {3, false, 4}, {4, false, 5},
                 {5, false, -1}, {0, true, 2},  {1, true, 2},  {4, true, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(BoardIcon(c.state, c.occupied), c.icon) << c.state << " " << c.occupied;
}

TEST(BoardPopup, WhatTheSelectionOffers) {
    struct Case {
        const char *name;
        QList<int> icons;
        bool moreGuestCards;
        bool checkIn, checkOut;
    } cases[] = {
        {"free rooms", {0, 3, 4}, false, true, false},
        {"occupied rooms", {2, 2}, false, false, true},
        {"occupied then free", {2, 0}, false, false, false},
        // Whichever comes first on the board, a mixed selection offers neither.
        {"free then occupied", {0, 2}, false, false, false},
        {"free then dirty", {0, 5}, false, false, false},
        {"mixed with more guest cards", {0, 2}, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PopupOffer o = PopupOfferFor(c.icons, c.moreGuestCards);
        EXPECT_EQ(o.checkIn, c.checkIn);
        EXPECT_EQ(o.checkOut, c.checkOut);
        EXPECT_TRUE(o.groupCheckIn);
    }
}

TEST(BoardCheckIn, TenSelectedHandOverTheFirstEight) {
    const BoardCheckIn ten = CheckInFromBoard({101, 102, 103, 104, 105, 106, 107, 108, 109, 110});
    EXPECT_EQ(ten.rooms, (QList<int>{101, 102, 103, 104, 105, 106, 107, 108}));
    EXPECT_TRUE(ten.moreRooms);
    const BoardCheckIn one = CheckInFromBoard({205});
    EXPECT_EQ(one.rooms, QList<int>{205});
    EXPECT_FALSE(one.moreRooms);
}

// Stored date-times are read as the wall-clock times they hold, in every form the databases give
// them; what is not a date-time is no time at all.
TEST(BoardDates, StoredTimesAreReadAsTheyAreHeld) {
    const QDateTime nine(QDate(2026, 12, 13), QTime(9, 10), Qt::UTC);
    struct Case {
        const char *name;
        QVariant stored;
        QDateTime read;
    } cases[] = {
        {"SQLite's text", QStringLiteral("2026-12-13T09:10:00.000"), nine},
        {"the server's text", QStringLiteral("2026-12-13 09:10:00"), nine},
        {"fractions", QStringLiteral("2026-12-13 09:10:00.5"), nine.addMSecs(500)},
        {"a driver's date-time", QDateTime(QDate(2026, 12, 13), QTime(9, 10)), nine},
        {"null", QVariant(QMetaType(QMetaType::QString)), QDateTime()},
        {"a thirteenth month", QStringLiteral("2026-13-13 09:10:00"), QDateTime()},
        {"words", QStringLiteral("yesterday"), QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime got = StoredWallClock(c.stored);
        EXPECT_EQ(got.isValid(), c.read.isValid());
        if (c.read.isValid()) {
            EXPECT_EQ(got.date(), c.read.date());
            EXPECT_EQ(got.time(), c.read.time());
        }
    }
    // Shown in the locale's short format, as a local time of the same wall clock is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    BoardRow row;
    row.guestInTime = nine;
    EXPECT_EQ(BoardCellText(row, 9, english),
              english.toString(QDateTime(QDate(2026, 12, 13), QTime(9, 10)), QLocale::ShortFormat));
}

// The board model: the rows it shows, what it announces when the rooms are read again, and the
// selection that survives a change of one room.
TEST(BoardModel, OneChangedRoomIsAnnouncedAloneAndOtherRoomsReset) {
    auto rowOf = [](int room, int state, const QString &guest = {}) {
        BoardRow r;
        r.room = room;
        r.roomStateId = state;
        r.roomState = QString::number(state);
        r.occupied = !guest.isEmpty();
        r.guestName = guest;
        return r;
    };
    RoomBoardModel model;
    model.setRows({rowOf(101, 0), rowOf(102, 0), rowOf(103, 4), rowOf(104, 0)});
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("102"));
    EXPECT_EQ(model.index(2, 0).data(RoomBoardModel::IconRole).toInt(), int(BoardIconIndex::Dirty));
    QItemSelectionModel selection(&model);
    selection.select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // 102 checked in: only its row.
    model.setRows({rowOf(101, 0), rowOf(102, 0, QStringLiteral("Ada Lin")), rowOf(103, 4), rowOf(104, 0)});
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(model.index(1, 8).data().toString(), QStringLiteral("Ada Lin"));
    EXPECT_EQ(model.iconAt(1), int(BoardIconIndex::CheckIn));
    EXPECT_TRUE(selection.isRowSelected(3, {}));
    // Nothing changed: nothing announced.
    changed.clear();
    model.setRows({rowOf(101, 0), rowOf(102, 0, QStringLiteral("Ada Lin")), rowOf(103, 4), rowOf(104, 0)});
    EXPECT_EQ(changed.count(), 0);
    // Another set of rooms (a filter, a room added, a second stay): shown anew.
    model.setRows({rowOf(101, 0), rowOf(102, 0), rowOf(102, 0), rowOf(103, 4), rowOf(104, 0)});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.roomAt(2), 102);

    // Rooms read again alone: their rows change in place, one for one, or not at all.
    changed.clear();
    const auto replaced = model.replaceRooms({103}, {rowOf(103, 0)});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, std::vector<int>{3});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(model.iconAt(3), int(BoardIconIndex::Free));
    EXPECT_EQ(model.replaceRooms({102}, {rowOf(102, 0)}), std::nullopt);  // it has two rows
    EXPECT_EQ(model.replaceRooms({105}, {rowOf(105, 0)}), std::nullopt);  // a room not shown
    EXPECT_EQ(model.replaceRooms({104}, {}), std::nullopt);               // a room gone
    EXPECT_EQ(reset.count(), 1);
}

using RoomBoardDb = MainWindowDb;

QList<int> rooms(const std::vector<BoardRow> &rows) {
    QList<int> out;
    for (const BoardRow &r : rows)
        out << r.room;
    return out;
}

TEST_P(RoomBoardDb, ListsRoomsInBoardOrderWithTheirStatesAndStays) {
    addRoom(201, 2, 1, 0);
    addRoom(102, 1, 2, 1);
    addRoom(101, 1, 1, 2);
    addRoom(103, 1, 1, 3);
    addRoom(104, 1, 1, 4);
    addStay(101, QStringLiteral("0000000A"));
    // Two active stays of one room: listed twice; a closed stay: not listed.
    addStay(201, QStringLiteral("0000000B"), true, QStringLiteral("First"));
    addStay(201, QStringLiteral("0000000C"), true, QStringLiteral("Second"));
    addStay(102, QStringLiteral("0000000D"), false);

    std::vector<BoardRow> rows;
    QString error;
    ASSERT_TRUE(ReadRoomBoard({}, rows, &error)) << error.toStdString();
    EXPECT_EQ(rooms(rows), (QList<int>{101, 103, 104, 102, 201, 201}));
    QList<int> icons;
    for (const BoardRow &r : rows)
        icons << BoardIcon(r.roomStateId, r.occupied);
    EXPECT_EQ(icons, (QList<int>{2, 4, 5, 1, 2, 2}));
    EXPECT_EQ(rows[0].rom, QStringLiteral("0000000A"));
    EXPECT_TRUE(rows[0].guestInTime.isValid());
    // The times as they were stored, to the second.
    QSqlQuery stored(dm->conn());
    ASSERT_TRUE(
        stored.exec(QStringLiteral("select guestintime, inputtime from guestinrecord where rom = '0000000A'")) &&
        stored.next());
    for (const auto &[read, column] : {std::pair{rows[0].guestInTime, 0}, std::pair{rows[0].inputTime, 1}}) {
        const QDateTime held = stored.value(column).toDateTime();
        EXPECT_EQ(read.date(), held.date());
        EXPECT_EQ(read.time().toString(), held.time().toString());
    }
    EXPECT_EQ(rows[0].buildingName, QStringLiteral("1"));
    EXPECT_EQ(rows[3].rom, QString());  // the closed stay is not the room's current one
    EXPECT_FALSE(rows[3].guestInTime.isValid());
    QStringList guests{rows[4].guestName, rows[5].guestName};
    guests.sort();
    EXPECT_EQ(guests, (QStringList{"First", "Second"}));
    EXPECT_EQ(BoardColumnTexts(rows[0]).size(), 14);
}

TEST_P(RoomBoardDb, FiltersSelectBuildingAndFloor) {
    addRoom(101, 1, 1);
    addRoom(102, 1, 2);
    addRoom(201, 2, 1);
    addRoom(202, 2, 2);
    struct Case {
        BoardFilter filter;
        QList<int> rooms;
    } cases[] = {{{}, {101, 102, 201, 202}},
                 {{QStringLiteral("2"), std::nullopt}, {201, 202}},
                 {{QString(), 2}, {102, 202}},
                 {{QStringLiteral("1"), 2}, {102}},
                 {{QStringLiteral("none"), std::nullopt}, {}}};
    for (const Case &c : cases) {
        std::vector<BoardRow> rows;
        ASSERT_TRUE(ReadRoomBoard(c.filter, rows));
        EXPECT_EQ(rooms(rows), c.rooms) << c.filter.building.toStdString();
    }
}

TEST_P(RoomBoardDb, ARoomWhoseTypeRowIsMissingIsNotListed) {
    addRoom(101, 1, 1);
    exec(QStringLiteral("insert into roomtype (title, guest_count, price) values (?, ?, ?)"),
         {QStringLiteral("Gone"), 1, 1});
    QSqlQuery q(dm->conn());
    ASSERT_TRUE(q.exec(QStringLiteral("select max(ID) from roomtype")) && q.next());
    const int gone = q.value(0).toInt();
    exec(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, roomstate) "
                        "values (?, ?, ?, ?, ?, ?)"),
         {102, 1, 1, 1, gone, 0});
    // Both databases keep the reference; an older database or a hand-made change may not have.
    if (GetParam() == DbKind::PostgreSQL) {
        exec(QStringLiteral("alter table roominfo drop constraint if exists pk_roominfo_roomtype"));
        exec(QStringLiteral("delete from roomtype where ID = ?"), {gone});
    } else {
        exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        exec(QStringLiteral("delete from roomtype where ID = ?"), {gone});
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    std::vector<BoardRow> rows;
    ASSERT_TRUE(ReadRoomBoard({}, rows));
    EXPECT_EQ(rooms(rows), QList<int>{101});
}

TEST_P(RoomBoardDb, CheckOutClosesEveryActiveStayOfTheRooms) {
    addRoom(101, 1, 1);
    addRoom(102, 1, 1);
    addStay(101, QStringLiteral("0000000A"));
    addStay(101, QStringLiteral("0000000B"));
    addStay(102, QStringLiteral("0000000C"));
    ASSERT_TRUE(CheckOutBoardRooms({101}, now));
    QSqlQuery q(dm->conn());
    ASSERT_TRUE(q.exec(QStringLiteral("select room, enoverride, leavetime from guestinrecord order by rom")));
    QList<int> open;
    while (q.next()) {
        if (q.value(1).toInt() == 0) open << q.value(0).toInt();
        if (q.value(0).toInt() == 101) {
            EXPECT_FALSE(q.value(2).isNull());
        }
    }
    EXPECT_EQ(open, QList<int>{102});
}

// A board that cannot be read says why, in the database's words, and lists nothing; values that
// reach the statements (a building name with a quote) are values.
TEST_P(RoomBoardDb, AFailedReadSaysWhyAndValuesStayValues) {
    addRoom(101, 1, 1);
    exec(QStringLiteral("update building set building_name = ? where building_id = 1"), {QStringLiteral("O'Hara")});
    std::vector<BoardRow> rows;
    QString error;
    ASSERT_TRUE(ReadRoomBoard({QStringLiteral("O'Hara"), 1, {101}}, rows, &error)) << error.toStdString();
    ASSERT_EQ(rooms(rows), QList<int>{101});
    EXPECT_EQ(rows[0].buildingName, QStringLiteral("O'Hara"));
    exec(QStringLiteral("alter table roomstatetype rename to roomstatetype_gone"));
    EXPECT_FALSE(ReadRoomBoard({}, rows, &error));
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(error.contains(QStringLiteral("roomstatetype"), Qt::CaseInsensitive)) << error.toStdString();
}

// The index a database's stay rows use for an index name, or empty when it has none.
QString indexDefinition(const QString &name) {
    QSqlQuery q(dm->conn());
    q.prepare(dm->dialect().isSQLite()
                  ? QStringLiteral("select sql from sqlite_master where type = 'index' and name = ?")
                  : QStringLiteral("select indexdef from pg_indexes where indexname = ?"));
    q.addBindValue(name);
    EXPECT_TRUE(q.exec());
    return q.next() ? q.value(0).toString().simplified().toLower() : QString();
}

QStringList stayRows() {
    QSqlQuery q(dm->conn());
    EXPECT_TRUE(
        q.exec(QStringLiteral("select ID, room, rom, enoverride, guestintime, leavetime from guestinrecord "
                              "order by ID")));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int c = 0; c < 6; ++c)
            values << q.value(c).toString();
        rows << values.join(u'|');
    }
    return rows;
}

// A database of an earlier schema, with its stays: the next connection replaces the stays'
// (room, enoverride) index by the room index and the index of the active stays, once, and every
// stay row stays as it was. The board then reads the active stays through their own index.
TEST_P(RoomBoardDb, TheUpgradeGivesTheActiveStaysTheirIndexAndLeavesTheRows) {
    addRoom(101, 1, 1);
    addRoom(102, 1, 1);
    addStay(101, QStringLiteral("0000000A"));
    addStay(102, QStringLiteral("0000000B"), false);
    addStay(102, QStringLiteral("0000000C"));
    exec(QStringLiteral("drop index guestinrecord_active_room_index"));
    exec(QStringLiteral("drop index guestinrecord_room_index"));
    exec(QStringLiteral("create index guestinrecord_room_index on guestinrecord(room, enoverride)"));
    exec(QStringLiteral("create index guestinrecord_active_index on guestinrecord(enoverride)"));
    // (The card issue log had no group or stay yet either.)
    exec(QStringLiteral("alter table cardissue drop column group_id"));
    exec(QStringLiteral("alter table cardissue drop column stay_id"));
    // (Nor the guest query's index of the check-in.)
    exec(QStringLiteral("drop index guestinrecord_guestintime_index"));
    exec(QStringLiteral("update pardova_meta set value = '4' where name = 'schema_version'"));
    const QStringList before = stayRows();
    ASSERT_EQ(before.size(), 3);

    for (int connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(connection);
        StderrUserPrompt quiet;
        QString error;
        ASSERT_TRUE(ConnectLockDb(quiet, &error)) << error.toStdString();
        QSqlQuery v(dm->conn());
        ASSERT_TRUE(v.exec(QStringLiteral("select value from pardova_meta where name = 'schema_version'")) && v.next());
        EXPECT_EQ(v.value(0).toInt(), LockSchemaVersion);
        const QString room = indexDefinition(QStringLiteral("guestinrecord_room_index"));
        EXPECT_TRUE(room.contains(QStringLiteral("(room)"))) << room.toStdString();
        const QString active = indexDefinition(QStringLiteral("guestinrecord_active_room_index"));
        EXPECT_TRUE(active.contains(QStringLiteral("(room)")) && active.contains(QStringLiteral("where")) &&
                    active.contains(QStringLiteral("enoverride = 0")))
            << active.toStdString();
        EXPECT_EQ(indexDefinition(QStringLiteral("guestinrecord_active_index")), QString());
        EXPECT_TRUE(indexDefinition(QStringLiteral("guestinrecord_guestintime_index"))
                        .contains(QStringLiteral("(guestintime)")));
        const QSqlRecord issues = dm->conn().record(QStringLiteral("cardissue"));
        EXPECT_TRUE(issues.contains(QStringLiteral("group_id")) && issues.contains(QStringLiteral("stay_id")));
        EXPECT_EQ(stayRows(), before);
    }
    if (dm->dialect().isSQLite()) {
        QSqlQuery plan(dm->conn());
        ASSERT_TRUE(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + ActiveStaysStatement({})));
        QStringList steps;
        while (plan.next())
            steps << plan.value(3).toString();
        EXPECT_TRUE(steps.join(u'\n').contains(QStringLiteral("USING INDEX guestinrecord_active_room_index")))
            << steps.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Db, RoomBoardDb, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL),
                         pardova::test::backendName);

}  // namespace
