/*
 * Handles group bookings, kept in group_checkin_rec as one row per room. rec_id numbers the
 * booking, group_id is 0 until Save names the group, and enoverride is 0 while the row is open.
 * Start numbers a new booking and adds its rooms unsaved. AddRooms and DeleteRoom change the
 * rooms, DeleteUnsaved drops bookings never saved, and CheckOut closes the rooms' guest stays
 * together with the booking. IssueGroupCard writes one guest card for a booking room through an
 * issue plan. When the card on the encoder is not blank, it tries once more after the caller
 * agrees to clear it.
 */
#include "app/stays/GroupCheckIn.h"

#include <QSqlQuery>
#include <QVariant>

#include "EncoderResults.h"
#include "UserPrompt.h"
#include "app/cards/CardIssue.h"
#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/core/RoomState.h"
#include "app/core/Schema.h"
#include "app/masterdata/Rooms.h"
#include "app/stays/QuickCheckIn.h"

namespace pardova {

namespace {

// The user name is cut to the column's width, and the times go through DateTimeOrNull. add_dt is
// the moment of insertion.
void insertRoom(int recId, int groupId, int room, const QDateTime &inTime, const QDateTime &outTime,
                const QString &user) {
    RunQuery(QStringLiteral("insert into group_checkin_rec (rec_id, group_id, room, in_time, out_time, add_user, "
                            "add_dt) values (?, ?, ?, ?, ?, ?, ?)"),
             {recId, groupId, room, DateTimeOrNull(inTime), DateTimeOrNull(outTime),
              FitToColumn("group_checkin_rec", "add_user", user), QDateTime::currentDateTime()});
}

}  // namespace

namespace GroupBookings {

void DeleteUnsaved() {
    // A group_id of 0 marks rooms from Start whose booking was never saved.
    RunQuery(QStringLiteral("DELETE FROM group_checkin_rec WHERE group_id = 0"));
}

// DISTINCT makes one entry per booking as long as all its open rows share group and times. Rows
// with different times would give one entry each. The left join leaves the name empty for a group
// with no group_info row, such as 0.
QList<GroupBooking> Open() {
    QSqlQuery q = RunQuery(QStringLiteral(
        "SELECT R.rec_id, R.group_id, R.in_time, R.out_time, G.group_name FROM "
        "(SELECT DISTINCT rec_id, group_id, in_time, out_time FROM group_checkin_rec WHERE enoverride = 0) R "
        "LEFT JOIN group_info G ON G.group_id = R.group_id ORDER BY R.rec_id"));
    QList<GroupBooking> out;
    while (q.next()) {
        GroupBooking b;
        b.recId = q.value(0).toInt();
        b.groupId = q.value(1).toInt();
        b.inTime = DateTimeValue(q.value(2));
        b.outTime = DateTimeValue(q.value(3));
        b.groupName = q.value(4).toString();
        out << b;
    }
    return out;
}

// With no recId, the open rooms of every booking are listed.
QList<BookingRoom> Rooms(std::optional<int> recId) {
    QVariantList values;
    QString booking;
    if (recId) {
        booking = QStringLiteral(" AND rec_id = ?");
        values << *recId;
    }
    QSqlQuery q = RunQuery(
        QStringLiteral("SELECT G.rec_id, G.group_id, G.room, G.in_time, G.out_time, I.building_name, I.floor, "
                       "I.roomtype, A.room FROM (SELECT * FROM group_checkin_rec WHERE enoverride = 0") +
            booking +
            QStringLiteral(") G LEFT JOIN (SELECT I.room, I.floor, B.building_name AS building_name, T.title AS "
                           "roomtype FROM roominfo I, roomtype T, building B WHERE I.roomtype = T.ID AND "
                           "I.building = B.building_id) I ON I.room = G.room "
                           "LEFT JOIN (SELECT DISTINCT room FROM guestinrecord WHERE enoverride = 0) A "
                           "ON A.room = G.room ORDER BY G.room"),
        values);
    QList<BookingRoom> out;
    while (q.next()) {
        BookingRoom r;
        r.recId = q.value(0).toInt();
        r.groupId = q.value(1).toInt();
        r.room = q.value(2).toInt();
        r.inTime = DateTimeValue(q.value(3));
        r.outTime = DateTimeValue(q.value(4));
        r.buildingName = q.value(5).toString();
        // The floor is kept as the database value, so a room without room info keeps it null.
        r.floor = q.value(6);
        r.roomType = q.value(7).toString();
        // A room counts as occupied when any open stay exists in it, whatever booking that stay
        // belongs to.
        r.occupied = !q.value(8).isNull();
        out << r;
    }
    return out;
}

int Start(const QList<int> &rooms, const QDateTime &inTime, const QDateTime &outTime, const QString &user) {
    int recId = 0;
    RunInWriteTransaction([&] {
        // The table lock comes before reading the maximum, so the new number and the inserts are
        // made under it.
        LockTableForWriters("group_checkin_rec");
        QSqlQuery q = RunQuery(QStringLiteral("SELECT max(rec_id) FROM group_checkin_rec"));
        // An empty table gives booking 1, and a maximum of 7 gives 8.
        recId = (q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0) + 1;
        for (int room : rooms)
            insertRoom(recId, 0, room, inTime, outTime, user);
    });
    return recId;
}

std::optional<int> AddRooms(const GroupBooking &booking, const QList<int> &rooms, const QString &user) {
    std::optional<int> held;
    RunInWriteTransaction([&] {
        LockTableForWriters("group_checkin_rec");
        for (int room : rooms) {
            if (RunQuery(QStringLiteral("SELECT ID FROM group_checkin_rec WHERE enoverride = 0 AND room = ? AND "
                                        "rec_id = ?"),
                         {room, booking.recId})
                    .next()) {
                // The first room already open in the booking is given back, and the return leaves
                // the lambda only. Rooms before it in the list have already been inserted by then.
                held = room;
                return;
            }
            // The new rows take the booking's group and times, not the operator's current entry.
            insertRoom(booking.recId, booking.groupId, room, booking.inTime, booking.outTime, user);
        }
    });
    return held;
}

void DeleteRoom(int recId, int room) {
    RunQuery(QStringLiteral("DELETE FROM group_checkin_rec WHERE enoverride = 0 AND room = ? AND rec_id = ?"),
             {room, recId});
}

void Save(int recId, int groupId, const QDateTime &inTime, const QDateTime &outTime) {
    // Every row of the booking is changed, closed rows included.
    RunQuery(QStringLiteral("UPDATE group_checkin_rec SET group_id = ?, in_time = ?, out_time = ? WHERE rec_id = ?"),
             {groupId, DateTimeOrNull(inTime), DateTimeOrNull(outTime), recId});
}

QList<int> CheckOut(int recId, const QDateTime &now) {
    QList<int> rooms;
    RunInWriteTransaction([&] {
        LockTableForWriters("group_checkin_rec");
        QSqlQuery q = RunQuery(
            QStringLiteral("SELECT room FROM group_checkin_rec WHERE rec_id = ? AND enoverride = 0 ORDER BY room"),
            {recId});
        while (q.next())
            rooms << q.value(0).toInt();
        // The rooms are read sorted and locked together before any stay changes.
        LockRoomRows(rooms);
        for (int room : rooms) {
            const QSqlQuery closed = RunQuery(QStringLiteral("UPDATE guestinrecord SET enoverride = 1, leavetime = ? "
                                                             "WHERE room = ? AND enoverride = 0"),
                                              {now, room});
            // Only rooms where a stay was closed get a log entry, but every booking room is
            // returned and notified.
            if (closed.numRowsAffected() > 0)
                LogOperatorAction(LogAction::CheckOut, room, {}, QStringLiteral("group booking %1").arg(recId));
        }
        RunQuery(QStringLiteral("UPDATE group_checkin_rec SET enoverride = 1, leavetime = ? WHERE rec_id = ? AND "
                                "enoverride = 0"),
                 {now, recId});
        NotifyRoomsChanged(rooms);
    });
    return rooms;
}

}  // namespace GroupBookings

GroupCardResult IssueGroupCard(UserPrompt &prompt, CardRunner &runner, const GroupCardInput &input,
                               const std::function<bool()> &clearCard) {
    // The card's validity comes from the booking's times, widened by the tolerance.
    const QDateTime start = QuickCheckIn::validityStart(input.inTime, input.tolerance);
    const QDateTime end = QuickCheckIn::validityEnd(input.outTime, input.tolerance);
    bool asked = false;
    for (;;) {
        // The card info, plan and issue are built afresh on each pass, so the retry after clearing
        // starts from nothing.
        GroupCardResult result;
        TCardInfo info = ClearedCardInfo();
        DateTimeToCardTime(start, info.StartTime);
        DateTimeToCardTime(end, info.EndTime);
        // A loss report writes 0 into Override, otherwise 1, and the plan records the same value.
        info.Override = input.lossReport ? 0 : 1;
        info.Targets[0] = static_cast<int16_t>(input.room);

        // The stays carry the booking's own group: its name and number.
        IssuePlan plan;
        plan.operation = QStringLiteral("groupcheckin");
        plan.cardType = CardKindGuest;
        plan.rooms = {input.room};
        plan.holder = input.booking.groupName;
        plan.explanation = QStringLiteral("Group check-in");
        plan.guestName = input.booking.groupName;
        plan.guestId = QString::number(input.booking.groupId);
        plan.start = start;
        plan.end = end;
        plan.override = info.Override;
        plan.makeUser = input.user;
        plan.groupId = input.booking.groupId;
        bool held = false;
        const std::optional<int> issueId = BeginCardIssue(plan, [&](IssuePlan &p) {
            // A room that does not exist, or that a pending issue holds, stops the issue. It is
            // then reported as HeldElsewhere.
            if (!RoomExists(input.room) || !RoomsHeldByPendingIssues(p.rooms).isEmpty()) {
                held = true;
                return false;
            }
            // A room that already has a stay gets the card and its record, not a second stay.
            p.recordStays = !RunQuery(QStringLiteral("SELECT ID FROM guestinrecord WHERE enoverride = 0 AND room = ?"),
                                      {input.room})
                                 .next();
            return true;
        });
        if (!issueId) {
            result.outcome = GroupCardOutcome::HeldElsewhere;
            return result;
        }
        result.code = CallMakeGuestCard(runner, info);
        // Only the first not-blank answer leads to a question. A second one falls through and ends
        // as EncoderFailed.
        if (result.code == rlCardNotEmpty && !asked) {
            // The issue opened for this pass is failed before asking, because the retry opens a
            // new one.
            FailCardIssue(*issueId, QStringLiteral("The card on the encoder is not blank."));
            asked = true;
            if (!clearCard || !clearCard()) {
                result.outcome = GroupCardOutcome::Cancelled;
                return result;
            }
            // The clearing's own result is not checked. The next write attempt shows whether the
            // card is now blank.
            CallClearCardData(runner, info);
            RevokeCardRecords(info);
            continue;  // once more, on the emptied card
        }
        ShowEncodeResult(prompt, result.code);
        if (result.code != rlOK) {
            FailCardIssueFor(*issueId, result.code);
            result.outcome = GroupCardOutcome::EncoderFailed;
            return result;
        }
        // The card number is taken from the info the library filled while writing.
        result.rom = CardNumberText(info);
        // At this point the card is written. A failure to record it is returned as NotRecorded
        // with its reason in result.error.
        if (!RecordWrittenCard(*issueId, info, &result.error)) {
            result.outcome = GroupCardOutcome::NotRecorded;
            return result;
        }
        result.outcome = GroupCardOutcome::Issued;
        return result;
    }
}

}  // namespace pardova
