// The guest query: stays found by guest name, room and date ranges, for the front desk's
// questions and the night audit's guest report. Reads only.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

#include "app/core/RecordTable.h"

namespace pardova {

// A range of whole days: from the start of `first` to the end of `last`.
struct DayRange {
    QDate first, last;
};

struct GuestQueryFilter {
    enum class Guests { Staying, All, Left };
    Guests guests = Guests::Staying;
    DayRange checkIn;                           // always applied
    QString name;                               // part of the guest name; surrounding spaces do not count
    std::optional<int> room;                    // one room
    std::optional<DayRange> expectedDeparture;  // the stay's expected departure
    std::optional<DayRange> checkOut;           // the moment the guest left
};

struct GuestQueryRow {
    int id = 0;
    QString guestName, guestId;
    int room = 0;
    QString rom;
    QDateTime guestInTime, guestLeaveTime, leaveTime;
    int enOverride = 0;
    QString inputUser;
    QDateTime inputTime;
};

// The stays the filter finds, by check-in. A stay without a guest name is never found (as the
// name's pattern needs a name). Throws DbError.
QList<GuestQueryRow> FindGuests(const GuestQueryFilter &filter);

// The list as the guest query shows and prints it: guest name, identity document, room, card
// number, check-in, expected departure, check-out, operator, registered; the times in `shown`'s
// short format.
QList<RecordTableModel::Column> GuestQueryColumns();
QList<QStringList> GuestQueryTexts(const QList<GuestQueryRow> &rows, const QLocale &shown);

}  // namespace pardova
