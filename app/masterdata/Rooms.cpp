/*
 * Holds the room-number range check and the room-table statements that other areas use. It steps
 * room numbers, builds the rooms window's table model, and names the guest that blocks a room
 * change. It also converts between room numbers and row IDs in fixed int16_t arrays. Every
 * statement runs through RunQuery on the shared connection, and the array functions write their
 * results back into the caller's array in place.
 */
#include "app/masterdata/Rooms.h"

#include <QSqlQuery>
#include <QVariant>

#include "app/core/Database.h"
#include "app/core/Schema.h"

namespace pardova {

bool IsValidRoomNumber(long long room) {
    return room >= MinRoomNumber && room <= MaxRoomNumber;
}

std::optional<RoomValues> NextRoomAfter(const RoomValues &last) {
    // The sum is widened to long long, so even a Room of INT_MAX is checked without overflow. With
    // Room 32767, the next number 32768 fails the range and nothing comes back.
    if (!IsValidRoomNumber(static_cast<long long>(last.Room) + 1)) return std::nullopt;
    RoomValues next = last;
    next.Room = last.Room + 1;
    return next;
}

CheckedTableModel *NewRoomTable(QObject *parent) {
    auto *model = new CheckedTableModel(parent, dm->conn());
    model->setTable(QStringLiteral("roominfo"));
    // Edits stay in the model until they are submitted, and the sort puts rows in room-number
    // order.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->setSort(model->fieldIndex(QStringLiteral("room")), Qt::AscendingOrder);
    model->setLogKey(QStringLiteral("room"), true);
    return model;
}

std::optional<QString> GuestInRoom(int room) {
    // Room 12 gives the pattern "%,12,%". The query also wraps rooms in commas, so a list "5,12"
    // (",5,12,") matches while "112" (",112,") does not.
    const QString pattern = QStringLiteral("%,") + QString::number(room) + QStringLiteral(",%");
    // Active stays (pending 0) sort before card issues still being written (pending 1), each group
    // by ID, so the single q.next() below takes the first stay if there is one.
    QSqlQuery q = RunQuery(
        QStringLiteral("select guestname, rom, 0 as pending, ID from guestinrecord where room = ? and enoverride = 0 "
                       "union all "
                       "select guestname, rom, 1 as pending, ID from cardissue where state = 0 and recordstays = 1 "
                       "and ',' || rooms || ',' like ? order by pending, ID"),
        {room, pattern});
    if (!q.next()) return std::nullopt;
    const QString name = q.value(0).toString().trimmed();
    // A blank name or the literal "empty" falls back to the rom column of the same row.
    return name.isEmpty() || name == QLatin1StringView("empty") ? q.value(1).toString() : name;
}

bool IsRoomInUseRefusal(const DbError &error) {
    return error.reason().contains(QLatin1StringView(RoomInUseRefusal));
}

bool RoomExists(int room) {
    return RunQuery(QStringLiteral("select ID from roominfo where room = ?"), {room}).next();
}

void GetRoomLocation(int16_t location[4]) {
    // location[0] is the room number that is looked up.
    QSqlQuery q = RunQuery(QStringLiteral("select building, floor from roominfo where room = ?"), {location[0]});
    // An unknown room leaves location[1] and location[2] as the caller set them.
    if (!q.next()) return;
    location[1] = static_cast<int16_t>(q.value(0).toInt());
    location[2] = static_cast<int16_t>(q.value(1).toInt());
}

namespace {
void mapRooms(int16_t values[7], const QString &sql) {
    // The four placeholders are bound from values[3] down to values[0]. Because the statement uses
    // an IN list, that order does not change which rows match.
    QSqlQuery q = RunQuery(sql, {values[3], values[2], values[1], values[0]});
    // At most seven rows are read, and the nth row overwrites values[n]. Slots for which no row
    // comes back keep their old contents.
    for (int n = 0; n < 7 && q.next(); ++n)
        values[n] = static_cast<int16_t>(q.value(0).toInt());
}
}  // namespace

void RoomNumbersToIDs(int16_t rooms[7]) {
    mapRooms(rooms, QStringLiteral("select ID from roominfo where room in (?, ?, ?, ?)"));
}

void RoomIDsToNumbers(int16_t ids[7]) {
    mapRooms(ids, QStringLiteral("select room from roominfo where ID in (?, ?, ?, ?)"));
}

}  // namespace pardova
