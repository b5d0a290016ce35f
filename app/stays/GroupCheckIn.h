// Group bookings: a numbered set of rooms held for one guest group with one arrival and one
// departure, a card per room when the guests arrive, and one check-out for the whole booking. The
// logic behind the group check-in window; every card goes through the card issue protocol.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/cards/CardService.h"

namespace pardova {

// An open booking (its rows share rec_id); group 0 while it is not saved.
struct GroupBooking {
    int recId = 0;
    int groupId = 0;
    QString groupName;
    QDateTime inTime, outTime;
};

// A room of an open booking.
struct BookingRoom {
    int recId = 0;
    int groupId = 0;
    int room = 0;
    QString buildingName;
    QVariant floor;
    QString roomType;
    QDateTime inTime, outTime;
    bool occupied = false;  // the room has an active stay
};

// Every statement throws DbError.
namespace GroupBookings {

// Rows of bookings never saved (group 0): dropped when the window opens and at a new booking.
void DeleteUnsaved();
// The open bookings, by number.
QList<GroupBooking> Open();
// The rooms of a booking, or of every open booking, by room.
QList<BookingRoom> Rooms(std::optional<int> recId);
// A new booking of these rooms (group 0, the times given, the operator and the moment of adding).
// Its number is taken by the database in the transaction that inserts its rows, so two desks
// starting bookings at once get two numbers. Returns the number.
int Start(const QList<int> &rooms, const QDateTime &inTime, const QDateTime &outTime, const QString &user);
// Adds rooms to a booking in their order; the first room it already holds stops the adding and is
// returned (the rooms before it are added).
std::optional<int> AddRooms(const GroupBooking &booking, const QList<int> &rooms, const QString &user);
void DeleteRoom(int recId, int room);
// The group and the times of every row of the booking.
void Save(int recId, int groupId, const QDateTime &inTime, const QDateTime &outTime);
// Closes every active stay of the booking's rooms and the booking itself, all or nothing. Returns
// the rooms.
QList<int> CheckOut(int recId, const QDateTime &now);

}  // namespace GroupBookings

// One card for one room of a saved booking.
struct GroupCardInput {
    GroupBooking booking;  // its group and name are what the card and the stay carry
    int room = 0;
    QDateTime inTime, outTime;  // the window's times; the tolerance widens them
    bool lossReport = false;    // the card cancels the room's earlier guest cards
    int tolerance = 0;          // minutes
    QString user;
};

enum class GroupCardOutcome {
    Issued,         // written and recorded (with a stay when the room had none)
    Cancelled,      // the card on the encoder was not blank and the operator kept it
    EncoderFailed,  // the encoder refused; nothing recorded (the result was shown)
    HeldElsewhere,  // another desk is writing a card for the room; nothing written
    NotRecorded,    // the card works, its record failed; the pending issue says so
};
struct GroupCardResult {
    GroupCardOutcome outcome = GroupCardOutcome::EncoderFailed;
    int16_t code = 0;
    QString rom;
    QString error;  // NotRecorded: the database's words
};

// Writes the room's card: recorded as pending first, then written, then recorded with explanation
// "Group check-in" and the group's name as holder, and a stay (the group's name and number) when
// the room has no active stay. A card that is not blank is cleared (and its records revoked) only
// when `clearCard` says so; its answer is asked once. Results are shown through `prompt`.
GroupCardResult IssueGroupCard(UserPrompt &prompt, CardRunner &runner, const GroupCardInput &input,
                               const std::function<bool()> &clearCard);

}  // namespace pardova
