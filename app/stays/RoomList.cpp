/*
 * Builds and runs the room list's query. RoomListQuery writes the statement and its bound values
 * from a filter, and FindRoomList reads the rows into RoomListRow. RoomListFilterChoices and
 * ChosenRoomListFilter turn the window's list indexes into that filter. Room, type, building and
 * state are joined in an inner select, where the optional filters apply. Each room is then
 * left-joined to its stays with enOverride = 0, so a room without such a stay still gives one row
 * whose stay columns are null.
 */
#include "app/stays/RoomList.h"

#include <QSqlQuery>

#include "app/core/Database.h"

namespace pardova {

RoomListStatement RoomListQuery(const RoomListFilter &filter) {
    // Without a data module, the default dialect writes the case-insensitive text comparisons.
    const Dialect dialect = dm ? dm->dialect() : Dialect();
    QStringList lines{
        QStringLiteral("Select I.*, G.GuestLeaveTime, G.LeaveTime, G.GuestName, G.GuestID,"),
        QStringLiteral("G.InputTime, G.InputUser, G.Rom, G.GuestInTime from"),
        QStringLiteral("(Select I.Room, I.Building, I.Floor, I.District, T.guest_count as inMax,"),
        QStringLiteral("B.building_name as Building_name, T.Title as RoomType, S.State_Title as RoomState, T.Price"),
        QStringLiteral("from RoomInfo I, RoomStateType S, RoomType T, building B"),
        QStringLiteral("Where I.RoomState = S.ID and I.RoomType = T.ID and I.building = B.building_id"),
    };
    // Each value is appended right after its condition line, so the values follow the order of the
    // placeholders: room type, building name, floor.
    QVariantList values;
    if (filter.roomType) {
        lines << QStringLiteral("And ") + dialect.textEquals(QStringLiteral("T.Title"));
        values << *filter.roomType;
    }
    if (filter.buildingName) {
        lines << QStringLiteral("And ") + dialect.textEquals(QStringLiteral("B.building_name"));
        values << *filter.buildingName;
    }
    if (filter.floor) {
        lines << QStringLiteral("And I.Floor = ?");
        values << *filter.floor;
    }
    lines << QStringLiteral(") I left join") << QStringLiteral("(select * from GuestInRecord")
          << QStringLiteral("where enOverride = 0) G") << QStringLiteral("On I.Room = G.Room");
    // The occupancy test reads the joined stay's GuestInTime, which is null for a room the left
    // join found no active stay for.
    switch (filter.occupancy) {
        case RoomOccupancy::Free:
            lines << QStringLiteral("Where G.GuestInTime is Null");
            break;
        case RoomOccupancy::Occupied:
            lines << QStringLiteral("Where G.GuestInTime is not Null");
            break;
        case RoomOccupancy::All:
            break;
    }
    lines << QStringLiteral("ORDER BY I.Building, I.Floor, I.Room");
    return {lines.join(u'\n'), values};
}

QList<RoomListRow> FindRoomList(const RoomListFilter &filter) {
    const RoomListStatement statement = RoomListQuery(filter);
    QSqlQuery q = RunQuery(statement.sql, statement.values);
    QList<RoomListRow> rows;
    while (q.next()) {
        // The columns in the order of the statement: the room's nine, then the stay's.
        RoomListRow r;
        r.room = q.value(0).toInt();
        r.building = q.value(1).toInt();
        r.floor = q.value(2);
        r.district = q.value(3);
        r.inMax = q.value(4);
        r.buildingName = q.value(5).toString();
        r.roomType = q.value(6).toString();
        r.roomState = q.value(7).toString();
        r.price = q.value(8);
        r.guestLeaveTime = DateTimeValue(q.value(9));
        r.leaveTime = DateTimeValue(q.value(10));
        r.guestName = q.value(11).toString();
        r.guestId = q.value(12).toString();
        r.inputTime = DateTimeValue(q.value(13));
        r.inputUser = q.value(14).toString();
        r.rom = q.value(15).toString();
        // Column 16 is read twice. Its null marks a room without an active stay, the same test the
        // Free and Occupied filters use.
        r.occupied = !q.value(16).isNull();
        r.guestInTime = DateTimeValue(q.value(16));
        rows << r;
    }
    return rows;
}

RoomListChoices RoomListFilterChoices() {
    RoomListChoices choices;
    auto texts = [](const QString &sql) {
        QStringList out;
        QSqlQuery q = RunQuery(sql);
        while (q.next())
            if (!q.value(0).isNull() && !q.value(0).toString().isEmpty()) out << q.value(0).toString();
        return out;
    };
    choices.roomTypes = texts(QStringLiteral("select Title from RoomType order by ID"));
    choices.buildingNames = texts(QStringLiteral("select building_name from building order by building_id"));
    // These are the distinct floors in ascending order, with nulls left out. The floor index
    // chosen in the window indexes this list.
    QSqlQuery q =
        RunQuery(QStringLiteral("select DISTINCT Floor from RoomInfo where Floor is not null order by Floor"));
    while (q.next())
        choices.floors << q.value(0).toInt();
    return choices;
}

RoomListFilter ChosenRoomListFilter(const RoomListChoices &choices, int roomType, int building, int floor,
                                    int occupancy) {
    // An index counts as chosen only within its list. With three room types, 3 (the "all" entry)
    // or -1 leaves roomType unset.
    auto chosen = [](int i, qsizetype values) { return i >= 0 && i < values; };
    RoomListFilter f;
    if (chosen(roomType, choices.roomTypes.size())) f.roomType = choices.roomTypes.at(roomType);
    if (chosen(building, choices.buildingNames.size())) f.buildingName = choices.buildingNames.at(building);
    if (chosen(floor, choices.floors.size())) f.floor = choices.floors.at(floor);
    // Occupancy 0 gives Free and 2 gives Occupied; any other number, such as 1 or an unexpected 7,
    // gives All.
    f.occupancy = occupancy == int(RoomOccupancy::Free)       ? RoomOccupancy::Free
                  : occupancy == int(RoomOccupancy::Occupied) ? RoomOccupancy::Occupied
                                                              : RoomOccupancy::All;
    return f;
}

}  // namespace pardova
