// The room status board of the main window: its query, its two filters and the check-out of
// the selected rooms. No widgets: the window shows what this reads.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

namespace pardova {

// The status bar's two filters; an empty building and no floor mean "all". `rooms`, when not
// empty, reads only these rooms (a redraw of the rooms a change named).
struct BoardFilter {
    QString building;
    std::optional<int> floor;
    QList<int> rooms;
};

// The condition lines the filters add to the statement ("where", the building line, "and",
// the floor line), with the values they bind in order.
struct BoardConditions {
    QStringList lines;
    QVariantList values;
};
BoardConditions BuildBoardConditions(const BoardFilter &filter);

// The board is read by two statements, one line per element joined by line breaks: the rooms
// with their type, state and building, in board order, and the active stays (only those of the
// filter's rooms when it names rooms), which the program joins to their rooms. Each is answered
// by its own index however many closed stays the years leave behind (a join of the two left the
// choice of plan to the database, and SQLite's grew with the history).
QString BoardStatement(const BoardFilter &filter);
QString ActiveStaysStatement(const BoardFilter &filter);

// One entry of the board: a room, with its current stay when it has one (a room with two
// active stays gives two rows). Its date-times are the wall-clock times the database holds, read
// without a time-zone lookup (marked Qt::UTC so that they are shown as stored, never converted).
struct BoardRow {
    int room = 0;
    QString buildingName;
    int building = 0;
    int floor = 0;
    int district = 0;
    QString roomType;
    QVariant inMax;
    QString roomState;
    int roomStateId = -1;
    bool occupied = false;  // an active stay exists
    QString rom;
    QString guestName;
    QString guestId;
    QDateTime guestInTime;
    QDateTime guestLeaveTime;
    QDateTime leaveTime;
    QString inputUser;
    QDateTime inputTime;

    bool operator==(const BoardRow &) const = default;
};

// A stored date-time (the database's text, or a date-time its driver made) as the wall-clock
// time it holds, without a time-zone lookup; invalid for null or unreadable values.
QDateTime StoredWallClock(const QVariant &value);

// The board's icon index for a row: 2 for any room with an active stay, otherwise by its state
// (0 → 0, 1 → 1, 2 → 3, 3 → 4, 4 → 5); -1 for a state without an icon.
int BoardIcon(int roomStateId, bool occupied);

enum class BoardIconIndex { Free = 0, Bad = 1, CheckIn = 2, Booked = 3, State3 = 4, Dirty = 5 };

// Reads the board on the data module's connection. False with the database's message when the
// statement fails (the connection lost, for instance); rows then holds what was read.
bool ReadRoomBoard(const BoardFilter &filter, std::vector<BoardRow> &rows, QString *error = nullptr);

// The texts of the fourteen columns after the room (building name … input time), as the board
// shows them; date-times in the locale's short format. BoardCellText is one of them (0 to 13).
inline constexpr int BoardTextColumns = 14;
QString BoardCellText(const BoardRow &row, int column, const QLocale &locale);
QStringList BoardColumnTexts(const BoardRow &row);
// Which of those columns hold date-times.
bool IsBoardDateColumn(int column);

// Closes every active stay of each room, in the given order, at `now`; no card is touched.
// False with the database's message on the first failure.
bool CheckOutBoardRooms(const QList<int> &rooms, const QDateTime &now, QString *error = nullptr);

// The rooms handed to the quick check-in window from the board: the selected rooms in board
// order, at most eight; `moreRooms` is set when more than one was selected.
struct BoardCheckIn {
    QList<int> rooms;
    bool moreRooms = false;
};
BoardCheckIn CheckInFromBoard(const QList<int> &selectedInBoardOrder);

// What the pop-up menu offers for a selection, given the icons of the selected entries in board
// order: check-in stays only while every entry is free, booked or in state 3; check-out only
// while none is. With moreGuestCards check-in is offered again.
struct PopupOffer {
    bool checkIn = true;
    bool groupCheckIn = true;
    bool checkOut = true;
};
PopupOffer PopupOfferFor(const QList<int> &iconsInBoardOrder, bool moreGuestCards);

}  // namespace pardova
