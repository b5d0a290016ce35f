// The room table: the room-number rule and the statements on rooms the other areas need. Every
// window and step that takes a room number asks the rule here, so that a room a card cannot
// carry is refused where it is typed.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "app/core/DbError.h"

class QObject;

namespace pardova {

class CheckedTableModel;

// A card carries a room number as a signed 16-bit value: 1 to 32767.
inline constexpr int MinRoomNumber = 1;
inline constexpr int MaxRoomNumber = 32767;

bool IsValidRoomNumber(long long room);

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
// next number is beyond what a card can carry.
std::optional<RoomValues> NextRoomAfter(const RoomValues &last);

bool RoomExists(int room);

// The rooms window's table object on the shared connection, owned by `parent`: the room table in
// the order of the room numbers, its rows changed only as read and logged by room number.
CheckedTableModel *NewRoomTable(QObject *parent);

// A room with an active stay, or with a check-in whose card is being written, may be neither
// deleted nor renumbered: the stay would lose its room and vanish from the board. The database
// refuses both (with RoomInUseRefusal, whoever asks); a window asks first to name the guest: the
// guest of the room's first active stay or pending check-in (its name, else its card number), or
// nothing when the room has none.
std::optional<QString> GuestInRoom(int room);
// Whether the database refused a change because a guest is checked in to the room.
bool IsRoomInUseRefusal(const DbError &error);
// location: room, building, floor, spare; building and floor are filled when the room exists.
void GetRoomLocation(int16_t location[4]);
// The first four values are room numbers (IDs); each returned row's ID (number) goes to the next value.
void RoomNumbersToIDs(int16_t rooms[7]);
void RoomIDsToNumbers(int16_t ids[7]);

}  // namespace pardova
