// The room list's query and its filter lists on both databases.
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "app/core/Database.h"
#include "app/stays/RoomList.h"
#include "tests/support/DbFixture.h"

using namespace pardova;
using namespace pardova::test;

namespace {

// Check-in and expected-departure times shared by every stay. A closed stay also takes kOut as its
// leave time, and the row test compares the returned times against these values.
const QDateTime kIn(QDate(2004, 4, 9), QTime(14, 0));
const QDateTime kOut(QDate(2004, 4, 10), QTime(12, 0));

// Rooms in three buildings over three floors (the seed's buildings 1 to 8 and room types 1 to 4,
// renamed), with active stays in 102 and 301 and a closed one in 101.
class RoomList : public DbTest {
protected:
    // Returns early when the backend is skipped or setup has already failed, so no SQL runs
    // without a connection. Building 3's name contains a quote so a filter value with a quote is
    // exercised. Building 8's name is set to null so the choices list has a nameless building to
    // leave out. Types 1 and 2 get titles and guest counts; the other types keep their seeded
    // values.
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        createAndConnect();
        if (HasFatalFailure()) return;
        exec("update building set building_name = ? where building_id = ?", {QStringLiteral("North"), 1});
        exec("update building set building_name = ? where building_id = ?", {QStringLiteral("South"), 2});
        exec("update building set building_name = ? where building_id = ?", {QStringLiteral("O'Hara"), 3});
        exec("update building set building_name = null where building_id = ?", {8});
        exec("update roomtype set title = ?, guest_count = ? where ID = ?", {QStringLiteral("Single"), 1, 1});
        exec("update roomtype set title = ?, guest_count = ? where ID = ?", {QStringLiteral("Double"), 2, 2});
        exec("update roomstatetype set state_title = ? where ID = ?", {QStringLiteral("Clean"), 0});
        // room, building, floor, type
        const int rooms[][4] = {{301, 2, 3, 2}, {102, 1, 1, 2}, {201, 1, 2, 1},
                                {105, 2, 1, 1}, {101, 1, 1, 1}, {401, 3, 4, 1}};
        // The rooms are inserted out of display order, so the expected lists prove that the query
        // sorts by building, floor and room: 101 and 102 (building 1, floor 1), 201 (building 1,
        // floor 2), 105 (building 2, floor 1), 301, then 401. Every room gets district 7 and room
        // state 0, titled "Clean" above.
        for (const auto &r : rooms)
            exec(
                "insert into roominfo (room, building, floor, district, roomtype, roomstate) values (?, ?, ?, ?, ?, ?)",
                {r[0], r[1], r[2], 7, r[3], 0});
        // Stays with closed 0 have a null leave time and count as active. 101's stay is closed, so
        // 101 must still come out free.
        addStay(102, QStringLiteral("Ada Lin"), QStringLiteral("0000A102"), 0);
        addStay(301, QStringLiteral("Bo Chen"), QStringLiteral("0000A301"), 0);
        addStay(101, QStringLiteral("Left Already"), QStringLiteral("0000A101"), 1);
    }

    // Binds the values to the positional placeholders in order. ASSERT_TRUE in a void helper
    // returns only from the helper, so SetUp keeps running after a failed statement and the
    // failure is still recorded.
    static void exec(const char *sql, const QVariantList &values) {
        QSqlQuery q(dm->conn());
        ASSERT_TRUE(q.prepare(QString::fromLatin1(sql))) << sql;
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql;
    }
    // An open stay binds a null QVariant of QDateTime type for leavetime; a closed one binds kOut.
    // The closed flag also goes into enoverride. The guest id is "ID-" plus the room, e.g.
    // "ID-102".
    static void addStay(int room, const QString &name, const QString &rom, int closed) {
        exec(
            "insert into guestinrecord (room, rom, guestname, guestid, guestintime, guestleavetime, leavetime, "
            "inputuser, inputtime, enoverride) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {room, rom, name, QString(QStringLiteral("ID-") + QString::number(room)), kIn, kOut,
             closed ? QVariant(kOut) : QVariant(QMetaType(QMetaType::QDateTime)), QStringLiteral("SYSTEM"), kIn,
             closed});
    }
    // Keeps only the room numbers, in the order FindRoomList returns them, so each comparison
    // checks both which rooms come back and their order.
    static QList<int> rooms(const RoomListFilter &filter) {
        QList<int> out;
        for (const RoomListRow &r : FindRoomList(filter))
            out << r.room;
        return out;
    }
};

TEST_P(RoomList, FiltersNarrowTheListInBuildingFloorRoomOrder) {
    struct Case {
        const char *what;
        RoomListFilter filter;
        QList<int> rooms;
    };
    using O = RoomOccupancy;
    // Filter fields are given in the order type, building, floor, occupancy. "Free among the
    // occupied type" expects nothing because both Double rooms, 102 and 301, have active stays.
    const Case cases[] = {
        {"everything", {}, {101, 102, 201, 105, 301, 401}},
        {"free rooms (a closed stay leaves a room free)", {{}, {}, {}, O::Free}, {101, 201, 105, 401}},
        {"occupied rooms", {{}, {}, {}, O::Occupied}, {102, 301}},
        {"room type, without regard to case", {QStringLiteral("sINGLE"), {}, {}, O::All}, {101, 201, 105, 401}},
        {"building, without regard to case", {{}, QStringLiteral("south"), {}, O::All}, {105, 301}},
        {"a building name with a quote", {{}, QStringLiteral("O'Hara"), {}, O::All}, {401}},
        {"floor", {{}, {}, 1, O::All}, {101, 102, 105}},
        {"all filters at once", {QStringLiteral("Double"), QStringLiteral("North"), 1, O::Occupied}, {102}},
        {"free among the occupied type", {QStringLiteral("Double"), {}, {}, O::Free}, {}},
        {"a type no room has", {QStringLiteral("Suite"), {}, {}, O::All}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rooms(c.filter), c.rooms);
    }
}

// Row 1 is 102 because 101 sorts first in building 1, floor 1. inMax is the Double type's
// guest_count of 2. leaveTime is invalid because the active stay's leavetime is null.
TEST_P(RoomList, RowsCarryTheRoomAndItsActiveStayOnly) {
    const QList<RoomListRow> rows = FindRoomList({});
    ASSERT_EQ(rows.size(), 6);
    const RoomListRow &occupied = rows[1];
    ASSERT_EQ(occupied.room, 102);
    EXPECT_EQ(occupied.building, 1);
    EXPECT_EQ(occupied.floor.toInt(), 1);
    EXPECT_EQ(occupied.district.toInt(), 7);
    EXPECT_EQ(occupied.inMax.toInt(), 2);
    EXPECT_EQ(occupied.buildingName, QStringLiteral("North"));
    EXPECT_EQ(occupied.roomType, QStringLiteral("Double"));
    EXPECT_EQ(occupied.roomState, QStringLiteral("Clean"));
    EXPECT_TRUE(occupied.occupied);
    EXPECT_EQ(occupied.guestName, QStringLiteral("Ada Lin"));
    EXPECT_EQ(occupied.guestId, QStringLiteral("ID-102"));
    EXPECT_EQ(occupied.rom, QStringLiteral("0000A102"));
    EXPECT_EQ(occupied.inputUser, QStringLiteral("SYSTEM"));
    EXPECT_EQ(occupied.guestInTime, kIn);
    EXPECT_EQ(occupied.guestLeaveTime, kOut);
    EXPECT_EQ(occupied.inputTime, kIn);
    EXPECT_FALSE(occupied.leaveTime.isValid());

    // 101's stay was closed: the room shows free, with nothing of that stay.
    const RoomListRow &free = rows[0];
    ASSERT_EQ(free.room, 101);
    EXPECT_FALSE(free.occupied);
    EXPECT_TRUE(free.guestName.isEmpty());
    EXPECT_TRUE(free.rom.isEmpty());
    EXPECT_FALSE(free.guestInTime.isValid());
    EXPECT_FALSE(free.leaveTime.isValid());
}

// Floors list only the floors that rooms use (1 to 4). Types 3 and 4 keep their seeded titles,
// which come out as "2" and "3".
TEST_P(RoomList, FilterListsOfferTypesBuildingsAndTheFloorsRoomsHave) {
    const RoomListChoices c = RoomListFilterChoices();
    EXPECT_EQ(c.roomTypes, (QStringList{QStringLiteral("Single"), QStringLiteral("Double"), QStringLiteral("2"),
                                        QStringLiteral("3")}));
    // Building 8 has no name: nothing to choose.
    EXPECT_EQ(c.buildingNames,
              (QStringList{QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("O'Hara"),
                           QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")}));
    EXPECT_EQ(c.floors, (QList<int>{1, 2, 3, 4}));
}

TEST_P(RoomList, ADatabaseErrorReachesTheCaller) {
    // With the connection closed, both queries must throw std::runtime_error instead of returning
    // an empty result.
    dm->close();
    EXPECT_THROW(FindRoomList({}), std::runtime_error);
    EXPECT_THROW(RoomListFilterChoices(), std::runtime_error);
}

}  // namespace

// Runs every test once on SQLite and once on PostgreSQL; backendName names each instance.
INSTANTIATE_TEST_SUITE_P(Backends, RoomList, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL), backendName);
