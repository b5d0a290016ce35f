/*
 * Finds stays in guestinrecord by guest name, room and day ranges, and turns them into the nine
 * columns and texts the guest query shows. FindGuests builds the where clause and its bound values
 * side by side, so each "?" gets its value in the same order. The row texts and the column list
 * must keep the same nine entries in the same order.
 */
#include "app/stays/GuestQuery.h"

#include <QSqlQuery>

#include "app/core/Database.h"

namespace pardova {

namespace {

// "column >= ? and column < ?": the start of the first day and the start of the day after the
// last, so the column's index serves the range and every moment of the last day counts.
void addRange(QStringList &where, QVariantList &values, const QString &column, const DayRange &range) {
    where << column + QStringLiteral(" >= ?") << column + QStringLiteral(" < ?");
    // A range with first == last covers one day: from that day at 00:00 up to, but not including,
    // the next day at 00:00.
    values << QDateTime(range.first, QTime(0, 0)) << QDateTime(range.last.addDays(1), QTime(0, 0));
}

}  // namespace

QList<GuestQueryRow> FindGuests(const GuestQueryFilter &filter) {
    // The name pattern is always the first condition and the first value. An empty name still adds
    // it, so it matches any stay that has a name.
    QStringList where{dm->dialect().textLike(QStringLiteral("guestname"))};
    QVariantList values{LikeContaining(filter.name.trimmed())};
    if (filter.room) {
        where << QStringLiteral("room = ?");
        values << *filter.room;
    }
    addRange(where, values, QStringLiteral("guestintime"), filter.checkIn);
    if (filter.expectedDeparture) addRange(where, values, QStringLiteral("guestleavetime"), *filter.expectedDeparture);
    if (filter.checkOut) addRange(where, values, QStringLiteral("leavetime"), *filter.checkOut);
    // Guests::All adds no condition here, so it finds both active and closed stays.
    if (filter.guests == GuestQueryFilter::Guests::Staying) where << QStringLiteral("enoverride = 0");
    if (filter.guests == GuestQueryFilter::Guests::Left) where << QStringLiteral("enoverride = 1");
    // The selected columns are read back by position (0 to 10) below, so the two lists must change
    // together. Sorting by ID as well keeps stays with the same check-in in a fixed order.
    QSqlQuery q = RunQuery(QStringLiteral("select ID, guestname, guestid, room, rom, guestintime, guestleavetime, "
                                          "leavetime, enoverride, inputuser, inputtime from guestinrecord where ") +
                               where.join(QStringLiteral(" and ")) + QStringLiteral(" order by guestintime, ID"),
                           values);
    QList<GuestQueryRow> out;
    while (q.next()) {
        GuestQueryRow r;
        r.id = q.value(0).toInt();
        r.guestName = q.value(1).toString();
        r.guestId = q.value(2).toString();
        r.room = q.value(3).toInt();
        r.rom = q.value(4).toString();
        r.guestInTime = DateTimeValue(q.value(5));
        r.guestLeaveTime = DateTimeValue(q.value(6));
        r.leaveTime = DateTimeValue(q.value(7));
        r.enOverride = q.value(8).toInt();
        r.inputUser = q.value(9).toString();
        r.inputTime = DateTimeValue(q.value(10));
        out << r;
    }
    return out;
}

// Nine columns, in the order GuestQueryTexts writes each row's texts; the row's id and enOverride
// are not shown.
QList<RecordTableModel::Column> GuestQueryColumns() {
    return {{QStringLiteral("GuestName"), QStringLiteral("Guest name")},
            {QStringLiteral("GuestID"), QStringLiteral("Identity document")},
            {QStringLiteral("Room"), QStringLiteral("Room")},
            {QStringLiteral("Rom"), QStringLiteral("Card number")},
            {QStringLiteral("GuestInTime"), QStringLiteral("Check-in")},
            {QStringLiteral("GuestLeaveTime"), QStringLiteral("Expected departure")},
            {QStringLiteral("LeaveTime"), QStringLiteral("Checked out")},
            {QStringLiteral("InputUser"), QStringLiteral("Operator")},
            {QStringLiteral("InputTime"), QStringLiteral("Registered")}};
}

QList<QStringList> GuestQueryTexts(const QList<GuestQueryRow> &rows, const QLocale &shown) {
    auto when = [&](const QDateTime &t) { return ShownDateTime(t, shown); };
    QList<QStringList> out;
    out.reserve(rows.size());
    for (const GuestQueryRow &r : rows)
        out << QStringList{
            r.guestName,       r.guestId,   QString::number(r.room), r.rom, when(r.guestInTime), when(r.guestLeaveTime),
            when(r.leaveTime), r.inputUser, when(r.inputTime)};
    return out;
}

}  // namespace pardova
