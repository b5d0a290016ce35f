// Rooms, room types, buildings and guest groups: what the editing windows need besides their
// table models, kept here so that it can be driven without windows.
#pragma once

#include <QString>
#include <optional>

class QSqlError;

namespace pardova {

// Why the database refused to store or delete a row, in the terms the operator needs.
enum class RefusalKind {
    Duplicate,     // a unique index (room number, group number, building number)
    InUse,         // a foreign key: rooms still refer to the row, or the row refers to nothing
    MissingValue,  // a required column left empty
    Other,
};

RefusalKind ClassifyRefusal(const QSqlError &error);
// The database's own words, on one line.
QString RefusalReason(const QSqlError &error);

// One row of the rooms window.
struct RoomValues {
    int Room = 0;
    int Building = 1;
    int Floor = 1;
    int District = 1;
    int RoomType = 1;
    int RoomState = 0;
};

// The row the automatic room button adds after `last` (the room with the highest number): the
// next room number with the same building, floor, district, type and state. Nothing when the
// room number cannot grow any further.
std::optional<RoomValues> NextRoomAfter(const RoomValues &last);

}  // namespace pardova
