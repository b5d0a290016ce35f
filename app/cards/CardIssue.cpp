/*
 * Keeps each key card tied to a row of the cardissue table through a pending, done or failed
 * state. BeginCardIssue locks the rooms' rows, runs the caller's check and inserts a Pending row
 * inside one write transaction. FinishCardIssue reloads that plan, claims the row by moving it
 * from Pending to Done, and in the same transaction writes the card record, closes or stores
 * stays, moves an extended stay, logs the action and notifies the rooms. FailCardIssue and
 * AbandonPendingIssue move a still-pending row to Failed. RecordPendingCard and ClearPendingCard
 * first compare the card on the encoder with the stored plan. The step hook lets tests observe
 * each stage.
 */
#include "app/cards/CardIssue.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/core/RoomState.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {

// Empty unless a test sets it; ReachedIssueStep calls it only when it holds a function.
std::function<void(IssueStep)> g_stepHook;

// The stored form of a room list: [101, 102] becomes "101,102", which roomsOf reads back.
QString roomsText(const QList<int> &rooms) {
    QStringList out;
    for (int room : rooms)
        out << QString::number(room);
    return out.join(u',');
}

// Empty parts and parts that are not integers are dropped, and spaces are trimmed: "101, x,,102"
// gives [101, 102].
QList<int> roomsOf(const QString &text) {
    QList<int> rooms;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int room = part.trimmed().toInt(&ok);
        if (ok) rooms << room;
    }
    return rooms;
}

// The plan of a pending issue, as stored.
std::optional<IssuePlan> loadPending(int issueId) {
    // Only a row still in the Pending state matches. A Done or Failed issue gives nothing, which
    // FinishCardIssue turns into an error and readPendingCard into NotThisCard.
    QSqlQuery q =
        RunQuery(QStringLiteral("select operation, cardtype, rooms, holder, explain, guestname, guestid, "
                                "starttime, endtime, enoverride, lossreport, recordstays, makeuser, "
                                "group_id, stay_id, reservation, clerk from cardissue where ID = ? and state = ?"),
                 {issueId, int(IssueState::Pending)});
    if (!q.next()) return std::nullopt;
    IssuePlan p;
    p.operation = q.value(0).toString();
    p.cardType = q.value(1).toInt();
    p.rooms = roomsOf(q.value(2).toString());
    p.holder = q.value(3).toString();
    p.explanation = q.value(4).toString();
    p.guestName = q.value(5).toString();
    p.guestId = q.value(6).toString();
    p.start = q.value(7).toDateTime();
    p.end = q.value(8).toDateTime();
    p.override = q.value(9).toInt();
    p.lossReport = q.value(10).toInt() != 0;
    p.recordStays = q.value(11).toInt() != 0;
    p.makeUser = q.value(12).toString();
    p.groupId = q.value(13).toInt();
    // A NULL stay_id leaves stayId empty, so FinishCardIssue moves no stay.
    if (!q.value(14).isNull()) p.stayId = q.value(14).toInt();
    p.reservation = q.value(15).toString();
    p.clerk = q.value(16).toString();
    return p;
}

// Ends a pending issue as failed, with the reason.
void markFailed(int issueId, const QString &reason) {
    // The state condition leaves a row that is already Done or Failed unchanged, and no error is
    // raised when no row matches.
    RunQuery(QStringLiteral("update cardissue set state = ?, reason = ?, finishtime = ? where ID = ? and state = ?"),
             {int(IssueState::Failed), FitToColumn("cardissue", "reason", reason), QDateTime::currentDateTime(),
              issueId, int(IssueState::Pending)});
}

// The card as the plan has it: its kind, rooms, override and validity.
TCardInfo plannedCard(const IssuePlan &p, const TCardInfo &written) {
    // Starts from a cleared card and takes only the serial number from the written card; every
    // other field comes from the plan. Rooms after the eighth are dropped, and an invalid start or
    // end keeps the cleared time.
    TCardInfo info = ClearedCardInfo();
    std::copy(std::begin(written.CardSn), std::end(written.CardSn), std::begin(info.CardSn));
    info.Kind[0] = static_cast<int16_t>(p.cardType);
    for (qsizetype i = 0; i < p.rooms.size() && i < 8; ++i)
        info.Targets[i] = static_cast<int16_t>(p.rooms[i]);
    info.Override = static_cast<int16_t>(p.override);
    if (p.start.isValid()) DateTimeToCardTime(p.start, info.StartTime);
    if (p.end.isValid()) DateTimeToCardTime(p.end, info.EndTime);
    return info;
}

// Whether the card read from the encoder is the one the plan describes.
bool isPlannedCard(const IssuePlan &p, const TCardInfo &read) {
    // Compares the kind, the first rooms of the plan (at most eight) and the start and end where
    // the plan has them; the override is not compared.
    if (read.Kind[0] != p.cardType) return false;
    for (qsizetype i = 0; i < p.rooms.size() && i < 8; ++i) {
        if (read.Targets[i] != p.rooms[i]) return false;
    }
    if (p.start.isValid() && CardTimeToDateTime(read.StartTime) != p.start) return false;
    if (p.end.isValid() && CardTimeToDateTime(read.EndTime) != p.end) return false;
    return true;
}

// An empty text is stored as no value.
QVariant textOrNull(const QString &text) {
    // A QString-typed null variant, so the bound column receives SQL NULL rather than an empty
    // text.
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// Inserts one row per planned room, skipping room numbers below 1, all with the card number fitted
// to the rom column.
void storeStays(const IssuePlan &p, const QString &rom, const QDateTime &now) {
    const QString room8 = FitToColumn("guestinrecord", "rom", rom);
    for (int room : p.rooms) {
        if (room < 1) continue;
        QStringList columns{
            QStringLiteral("guestid"),     QStringLiteral("room"),           QStringLiteral("rom"),
            QStringLiteral("guestintime"), QStringLiteral("guestleavetime"), QStringLiteral("inputuser"),
            QStringLiteral("inputtime"),   QStringLiteral("group_id")};
        QVariantList values{FitToColumn("guestinrecord", "guestid", p.guestId),    room, room8,    p.start, p.end,
                            FitToColumn("guestinrecord", "inputuser", p.makeUser), now,  p.groupId};
        // The reservation and clerk columns are added only when either one is set, so a plain
        // issue leaves both at their defaults.
        if (!p.reservation.isEmpty() || !p.clerk.isEmpty()) {
            columns << QStringLiteral("reservation") << QStringLiteral("clerk");
            values << textOrNull(FitToColumn("guestinrecord", "reservation", p.reservation))
                   << textOrNull(FitToColumn("guestinrecord", "clerk", p.clerk));
        }
        // A stay without a guest name keeps the column's default.
        if (!p.guestName.trimmed().isEmpty()) {
            // The column name and its value are both prepended, so the two lists stay aligned pair
            // by pair.
            columns.prepend(QStringLiteral("guestname"));
            values.prepend(FitToColumn("guestinrecord", "guestname", p.guestName));
        }
        // Placeholders(values.size()) matches the column count, because every column above was
        // added together with its value.
        RunQuery(QStringLiteral("insert into guestinrecord (") + columns.join(QStringLiteral(", ")) +
                     QStringLiteral(") values (") + Placeholders(values.size()) + QStringLiteral(")"),
                 values);
    }
}

// The operator log's row of a recorded card: a check-in when the card brought stays, a staff card
// for every card that is not a guest's.
void logIssue(const IssuePlan &p, const QString &rom) {
    // Falls back to the system's operator when the plan names no maker. For example, rooms [101,
    // 102] with an empty explanation and operation "checkin" give the detail "101,102; checkin". A
    // guest card that stores no stays writes no log row.
    const QString who = p.makeUser.isEmpty() ? LockSystemInfo.OperatorID : p.makeUser;
    const QString detail = (p.rooms.isEmpty() ? QString() : roomsText(p.rooms) + QStringLiteral("; ")) +
                           (p.explanation.isEmpty() ? p.operation : p.explanation);
    const int room = p.rooms.isEmpty() ? 0 : p.rooms.first();
    if (p.recordStays)
        LogOperatorActionAs(who, LogAction::CheckIn, room, rom, detail);
    else if (p.cardType != CardKindGuest)
        LogOperatorActionAs(who, LogAction::StaffCard, room, rom, detail);
}

}  // namespace

// Replaces any earlier hook; an empty function switches it off.
void SetIssueStepHook(std::function<void(IssueStep)> hook) {
    g_stepHook = std::move(hook);
}

void ReachedIssueStep(IssueStep step) {
    if (g_stepHook) g_stepHook(step);
}

// Only pending checkin and groupcheckin issues count. The result has no duplicates and follows the
// order of issue IDs: asking for [5, 7] while a pending issue holds "7,9" gives [7].
QList<int> RoomsHeldByPendingIssues(const QList<int> &rooms) {
    QList<int> held;
    // A pending check-in, of one guest or of a group's room.
    QSqlQuery q =
        RunQuery(QStringLiteral("select rooms from cardissue where state = ? and operation in (?, ?) order by ID"),
                 {int(IssueState::Pending), QStringLiteral("checkin"), QStringLiteral("groupcheckin")});
    while (q.next()) {
        for (int room : roomsOf(q.value(0).toString())) {
            if (rooms.contains(room) && !held.contains(room)) held << room;
        }
    }
    return held;
}

// The rooms are locked before the check runs, so the check and the insert see the same state and a
// second desk waits. When the check returns false the lambda returns before the insert, `id` stays
// empty and no Pending step is reported.
std::optional<int> BeginCardIssue(IssuePlan &plan, const std::function<bool(IssuePlan &)> &checkUnderLock) {
    std::optional<int> id;
    RunInWriteTransaction([&] {
        LockRoomRows(plan.rooms);
        if (checkUnderLock && !checkUnderLock(plan)) return;
        const QDateTime now = QDateTime::currentDateTime();
        QSqlQuery insert =
            RunQuery(QStringLiteral("insert into cardissue (state, operation, cardtype, room, rooms, holder, explain, "
                                    "guestname, guestid, starttime, endtime, enoverride, lossreport, recordstays, "
                                    "makeuser, inputtime, group_id, stay_id, reservation, clerk) values (") +
                         Placeholders(20) + u')',
                     {int(IssueState::Pending),
                      FitToColumn("cardissue", "operation", plan.operation),
                      plan.cardType,
                      plan.rooms.isEmpty() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(plan.rooms.first()),
                      FitToColumn("cardissue", "rooms", roomsText(plan.rooms)),
                      FitToColumn("cardissue", "holder", plan.holder),
                      FitToColumn("cardissue", "explain", plan.explanation),
                      FitToColumn("cardissue", "guestname", plan.guestName),
                      FitToColumn("cardissue", "guestid", plan.guestId),
                      DateTimeOrNull(plan.start),
                      DateTimeOrNull(plan.end),
                      plan.override,
                      plan.lossReport ? 1 : 0,
                      plan.recordStays ? 1 : 0,
                      FitToColumn("cardissue", "makeuser", plan.makeUser),
                      now,
                      plan.groupId,
                      plan.stayId ? QVariant(*plan.stayId) : QVariant(QMetaType(QMetaType::Int)),
                      textOrNull(FitToColumn("cardissue", "reservation", plan.reservation)),
                      textOrNull(FitToColumn("cardissue", "clerk", plan.clerk))});
        // Without a readable key, the issue number could not be given back, so DbError is thrown
        // out of the transaction.
        const QVariant key = insert.lastInsertId();
        if (!key.isValid()) throw DbError(QString(), QStringLiteral("the pending issue's number cannot be read"));
        id = key.toInt();
    });
    if (id) ReachedIssueStep(IssueStep::Pending);
    return id;
}

// All the steps run in one write transaction in this order: reload, lock, claim, record, loss
// report, stays, extension, log, notify. The Recorded step is reported only when the transaction
// returns without throwing.
void FinishCardIssue(int issueId, const TCardInfo &written) {
    const QString rom = CardNumberText(written);
    QList<int> rooms;
    RunInWriteTransaction([&] {
        const std::optional<IssuePlan> stored = loadPending(issueId);
        if (!stored) {
            throw DbError(QStringLiteral("This card issue is no longer pending: it was finished or ended at another "
                                         "desk."),
                          QString());
        }
        const IssuePlan &p = *stored;
        // The rooms' rows are held until the stays are stored, as a check-in's start holds them:
        // a desk that checks the same room meanwhile waits, and then finds the stays, never a moment
        // in which the pending issue is done but its stays not yet visible.
        if (p.recordStays || p.lossReport) LockRoomRows(p.rooms);
        const QDateTime now = QDateTime::currentDateTime();
        // The issue is claimed first: of two desks finishing it, one changes the row.
        QSqlQuery claim = RunQuery(QStringLiteral("update cardissue set state = ?, rom = ?, finishtime = ? "
                                                  "where ID = ? and state = ?"),
                                   {int(IssueState::Done), rom, now, issueId, int(IssueState::Pending)});
        // Any count other than one means another desk claimed the row first, so this attempt
        // throws.
        if (claim.numRowsAffected() != 1) {
            throw DbError(QStringLiteral("This card issue was finished at another desk."), QString());
        }
        // The record carries the plan's kind, rooms, override and times together with the written
        // card's serial number.
        WriteCardRecord(plannedCard(p, written), p.holder, p.explanation);
        // The highest ID that has this card number is taken as the row just written. When no row
        // matches, the issue keeps no record_id and no reservation or clerk is copied to the
        // record.
        QSqlQuery record = RunQuery(QStringLiteral("select max(ID) from makecardrecord where rom = ?"), {rom});
        if (record.next() && !record.value(0).isNull()) {
            RunQuery(QStringLiteral("update cardissue set record_id = ? where ID = ?"), {record.value(0), issueId});
            if (!p.reservation.isEmpty() || !p.clerk.isEmpty()) {
                RunQuery(QStringLiteral("update makecardrecord set reservation = ?, clerk = ? where ID = ?"),
                         {textOrNull(FitToColumn("makecardrecord", "reservation", p.reservation)),
                          textOrNull(FitToColumn("makecardrecord", "clerk", p.clerk)), record.value(0)});
            }
        }
        // Closes every stay in these rooms that is still open (enoverride = 0). The values follow
        // the placeholders: rooms [3, 4] give [now, 3, 4] against "room in (?, ?)".
        if (p.lossReport && !p.rooms.isEmpty()) {
            QVariantList values{now};
            for (int room : p.rooms)
                values << room;
            RunQuery(QStringLiteral("update guestinrecord set enoverride = 1, leavetime = ? where room in (") +
                         Placeholders(p.rooms.size()) + QStringLiteral(") and enoverride = 0"),
                     values);
        }
        // Runs after the loss report, so the rows inserted here cannot be closed by that update.
        if (p.recordStays) storeStays(p, rom, now);
        if (p.stayId) {
            // The extended stay departs at the card's new end and is found by the card now in the
            // guest's hand.
            RunQuery(
                QStringLiteral("update guestinrecord set guestleavetime = ?, rom = ? where ID = ? and enoverride = 0"),
                {p.end, FitToColumn("guestinrecord", "rom", rom), *p.stayId});
        }
        rooms = p.rooms;
        logIssue(p, rom);
        NotifyRoomsChanged(rooms);
    });
    ReachedIssueStep(IssueStep::Recorded);
}

// Swallows DbError, so callers on a failed write need no error path.
void FailCardIssue(int issueId, const QString &reason) {
    try {
        markFailed(issueId, reason);
    } catch (const DbError &) {
        // The issue stays pending: the operator is shown it and ends it from the card window.
    }
}

// For example, code 5 gives "The encoder answered 5 (" followed by EncodeResultKey(5) and ")".
void FailCardIssueFor(int issueId, int16_t code) {
    FailCardIssue(issueId, QStringLiteral("The encoder answered %1 (%2).").arg(code).arg(EncodeResultKey(code)));
}

// The Written step is reported before anything is recorded. The message prefers the DbError's
// reason and falls back to its text when the reason is empty.
bool RecordWrittenCard(int issueId, const TCardInfo &written, QString *error) {
    ReachedIssueStep(IssueStep::Written);
    try {
        FinishCardIssue(issueId, written);
    } catch (const DbError &e) {
        if (error) *error = e.reason().isEmpty() ? e.text() : e.reason();
        return false;
    }
    return true;
}

// Ordered by ID, with the list fields read the same way loadPending reads them.
QList<PendingIssue> PendingCardIssues() {
    QList<PendingIssue> out;
    QSqlQuery q =
        RunQuery(QStringLiteral("select ID, operation, cardtype, rooms, holder, starttime, endtime, makeuser, "
                                "inputtime from cardissue where state = ? order by ID"),
                 {int(IssueState::Pending)});
    while (q.next()) {
        PendingIssue p;
        p.id = q.value(0).toInt();
        p.operation = q.value(1).toString();
        p.cardType = q.value(2).toInt();
        p.rooms = roomsOf(q.value(3).toString());
        p.holder = q.value(4).toString();
        p.start = q.value(5).toDateTime();
        p.end = q.value(6).toDateTime();
        p.makeUser = q.value(7).toString();
        p.inputTime = q.value(8).toDateTime();
        out << p;
    }
    return out;
}

namespace {

// Reads the card on the encoder into `info` and tells whether it is the pending issue's card.
PendingCardOutcome readPendingCard(UserPrompt &prompt, CardRunner &runner, int issueId, TCardInfo &info) {
    // When the issue is no longer pending, the encoder is not read at all. Recorded here only
    // means that the card matches the plan.
    const std::optional<IssuePlan> plan = loadPending(issueId);
    if (!plan) return PendingCardOutcome::NotThisCard;
    info = ClearedCardInfo();
    const int16_t r = CallReadCard(runner, info);
    if (r != rlOK) {
        ShowEncodeResult(prompt, r);
        return PendingCardOutcome::ReadFailed;
    }
    return isPlannedCard(*plan, info) ? PendingCardOutcome::Recorded : PendingCardOutcome::NotThisCard;
}

}  // namespace

// Only a card that matches the plan is recorded; any other outcome is passed on unchanged.
PendingCardOutcome RecordPendingCard(UserPrompt &prompt, CardRunner &runner, int issueId) {
    TCardInfo info;
    const PendingCardOutcome found = readPendingCard(prompt, runner, issueId, info);
    if (found != PendingCardOutcome::Recorded) return found;
    FinishCardIssue(issueId, info);
    return PendingCardOutcome::Recorded;
}

// Only the issue's own card is cleared. An encoder error while clearing is reported as ReadFailed
// and leaves the issue pending, while a successful clear ends the issue as failed with the card
// number in the reason.
PendingCardOutcome ClearPendingCard(UserPrompt &prompt, CardRunner &runner, int issueId) {
    TCardInfo info;
    const PendingCardOutcome found = readPendingCard(prompt, runner, issueId, info);
    if (found != PendingCardOutcome::Recorded) return found;
    const int16_t r = CallClearCardData(runner, info);
    if (r != rlOK) {
        ShowEncodeResult(prompt, r);
        return PendingCardOutcome::ReadFailed;
    }
    AbandonPendingIssue(issueId, QStringLiteral("The card was cleared: ") + CardNumberText(info));
    return PendingCardOutcome::Cleared;
}

// Unlike FailCardIssue, this call lets DbError through. It then notifies without naming any rooms.
void AbandonPendingIssue(int issueId, const QString &reason) {
    markFailed(issueId, reason);
    NotifyRoomsChanged();
}

}  // namespace pardova
