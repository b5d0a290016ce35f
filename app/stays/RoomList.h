// The room list: every room with its building, floor, type and state, and the guest of its
// active stay, filtered by room type, building, floor and occupancy. No widgets: the room list
// window shows what this reads, and the windows that pick rooms take them from there.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace pardova {

// The occupancy filter, in the order of the window's radio group.
enum class RoomOccupancy { Free = 0, All = 1, Occupied = 2 };

// A filter that is not set adds no condition.
struct RoomListFilter {
    std::optional<QString> roomType;      // room type title, compared without regard to case
    std::optional<QString> buildingName;  // compared without regard to case
    std::optional<int> floor;
    RoomOccupancy occupancy = RoomOccupancy::All;
};

// One row of the list: a room and its active stay, if it has one. A room with two active
// stays (several guest cards for one room) gives two rows.
struct RoomListRow {
    int room = 0;
    int building = 0;
    QVariant floor;
    QVariant district;
    QVariant inMax;  // the room type's guest count
    QVariant price;  // the room type's price
    QString buildingName;
    QString roomType;
    QString roomState;
    bool occupied = false;  // an active stay exists; the stay values below are empty otherwise
    QDateTime guestLeaveTime;
    QDateTime leaveTime;
    QString guestName;
    QString guestId;
    QDateTime inputTime;
    QString inputUser;
    QString rom;
    QDateTime guestInTime;
};

// The statement with its bound values in order.
struct RoomListStatement {
    QString sql;
    QVariantList values;
};
RoomListStatement RoomListQuery(const RoomListFilter &filter);

// Find rooms: the rows in building, floor and room order. A database error reaches the caller
// as std::runtime_error with the database's message.
QList<RoomListRow> FindRoomList(const RoomListFilter &filter);

// What the filters offer: the room type titles, the building names and the floors that rooms
// have. Empty values are left out, since no room can match them. Throws as FindRoomList.
struct RoomListChoices {
    QStringList roomTypes;
    QStringList buildingNames;
    QList<int> floors;  // ascending
};
RoomListChoices RoomListFilterChoices();
// The filter of the entries chosen in the choices' lists (an index outside its list, as the "all"
// entry after the choices or no choice at all, sets no condition) and of the occupancy item.
RoomListFilter ChosenRoomListFilter(const RoomListChoices &choices, int roomType, int building, int floor,
                                    int occupancy);

}  // namespace pardova
