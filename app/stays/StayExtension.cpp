/*
 * Lists the stays that can be extended and extends one of them by rewriting its guest card.
 * FindExtendableStays reads the stays with enOverride = 0 and no LeaveTime, joined to their room,
 * type and state, optionally for one room only. ExtendStay first reads the card on the encoder and
 * decides whether it may be overwritten. It then begins a card issue for the stay, wipes the card
 * and writes a new one. The issue is begun before the card is touched, and afterwards it is either
 * failed with the encoder's code or recorded with the written card.
 */
#include "app/stays/StayExtension.h"

#include <QSqlQuery>

#include "EncoderResults.h"
#include "UserPrompt.h"
#include "app/cards/CardIssue.h"
#include "app/core/Database.h"
#include "app/masterdata/Rooms.h"
#include "app/stays/QuickCheckIn.h"

namespace pardova {

QList<ExtendableStay> FindExtendableStays(std::optional<int> room) {
    // The room condition and its one bound value are added together, so without a room the
    // statement has no placeholder.
    QVariantList values;
    QString roomLine;
    if (room) {
        roomLine = QStringLiteral(" and I.Room = ?");
        values << *room;
    }
    QSqlQuery q = RunQuery(
        QStringLiteral("Select I.Room, I.Building, I.Floor, T.Price, G.ID, T.Title, S.State_Title, G.Rom, "
                       "G.GuestName, G.GuestID, G.GuestLeaveTime, G.LeaveTime, G.GuestInTime, G.InputUser, "
                       "G.InputTime from RoomInfo I, RoomStateType S, RoomType T, GuestInRecord G "
                       "Where I.RoomState = S.ID and I.RoomType = T.ID and I.Room = G.Room and G.enOverride = 0 "
                       "and G.LeaveTime is null") +
            roomLine + QStringLiteral(" ORDER BY I.Building, I.Floor, I.Room"),
        values);
    // Reads column c of the query's current row, so it is only called after q.next().
    auto time = [&](int c) { return DateTimeValue(q.value(c)); };
    QList<ExtendableStay> out;
    while (q.next()) {
        ExtendableStay s;
        s.room = q.value(0).toInt();
        s.building = q.value(1).toInt();
        s.floor = q.value(2);
        s.price = q.value(3);
        s.id = q.value(4).toInt();
        s.roomType = q.value(5).toString();
        s.roomState = q.value(6).toString();
        s.rom = q.value(7).toString();
        s.guestName = q.value(8).toString();
        s.guestId = q.value(9).toString();
        s.guestLeaveTime = time(10);
        s.leaveTime = time(11);
        s.guestInTime = time(12);
        s.inputUser = q.value(13).toString();
        s.inputTime = time(14);
        out << s;
    }
    return out;
}

StayExtensionResult ExtendStay(UserPrompt &prompt, CardRunner &runner, const StayExtensionInput &input,
                               const std::function<bool(int kind, int room)> &wipeOtherCard) {
    StayExtensionResult result;
    // What lies on the encoder is looked at before anything is wiped.
    TCardInfo found = ClearedCardInfo();
    // A read failure stops here with NoCard, before any issue is begun or any card is wiped.
    result.code = CallReadCard(runner, found);
    if (result.code != rlOK) {
        ShowEncodeResult(prompt, result.code);
        result.outcome = StayExtensionOutcome::NoCard;
        return result;
    }
    // The room as the card carries it: its number, or its ID where the cards carry IDs.
    int16_t cardRoom = static_cast<int16_t>(input.stay.room);
    if (input.useRoomId) {
        // The conversion takes a seven-entry array; only the first entry is filled and read back.
        int16_t rooms[7] = {cardRoom, 0, 0, 0, 0, 0, 0};
        RoomNumbersToIDs(rooms);
        cardRoom = rooms[0];
    }
    const bool guestCardOfRoom = found.Kind[0] == CardKindGuest && found.Targets[0] == cardRoom;
    // Only a blank card or this room's guest card is rewritten without asking. Any other card is
    // kept, with outcome Kept and nothing written, unless wipeOtherCard is set and returns true
    // for the card's kind and target.
    if (found.Kind[0] != CardKindBlank && !guestCardOfRoom &&
        !(wipeOtherCard && wipeOtherCard(found.Kind[0], found.Targets[0]))) {
        result.outcome = StayExtensionOutcome::Kept;
        return result;
    }

    // The card keeps the stay's arrival; its end is the new departure with the tolerance.
    const QDateTime start = input.stay.guestInTime;
    const QDateTime end = QuickCheckIn::validityEnd(input.newDeparture, input.tolerance);
    IssuePlan plan;
    plan.operation = QStringLiteral("extend");
    plan.cardType = CardKindGuest;
    plan.rooms = {input.stay.room};
    plan.holder = input.stay.guestName;
    plan.explanation = QStringLiteral("Modify");
    plan.guestName = input.stay.guestName;
    plan.guestId = input.stay.guestId;
    plan.start = start;
    plan.end = end;
    // A loss report writes override 0 to the card; otherwise the card gets 1.
    plan.override = input.lossReport ? 0 : 1;
    plan.makeUser = input.user;
    plan.stayId = input.stay.id;
    plan.reservation = input.reservation;
    plan.clerk = input.clerk;
    // The check given to the issue looks for the stay still active (enoverride = 0). Without an
    // issue ID the call ends with StayGone, and the card on the encoder is left untouched.
    const std::optional<int> issueId = BeginCardIssue(plan, [&](IssuePlan &p) {
        return RunQuery(QStringLiteral("select ID from guestinrecord where ID = ? and enoverride = 0"), {*p.stayId})
            .next();
    });
    if (!issueId) {
        result.outcome = StayExtensionOutcome::StayGone;
        return result;
    }

    // A blank card needs no wipe; any other card reaching this point was accepted above.
    if (found.Kind[0] != CardKindBlank) CallClearCardData(runner, found);
    TCardInfo info = ClearedCardInfo();
    DateTimeToCardTime(start, info.StartTime);
    DateTimeToCardTime(end, info.EndTime);
    info.Override = static_cast<int16_t>(plan.override);
    info.Targets[0] = cardRoom;
    result.code = CallMakeGuestCard(runner, info);
    ShowEncodeResult(prompt, result.code);
    if (result.code != rlOK) {
        // The begun issue is given the encoder's code.
        FailCardIssueFor(*issueId, result.code);
        result.outcome = StayExtensionOutcome::EncoderFailed;
        return result;
    }
    // The card number is set even when recording below fails, since the card is already written by
    // then.
    result.rom = CardNumberText(info);
    if (!RecordWrittenCard(*issueId, info, &result.error)) {
        result.outcome = StayExtensionOutcome::NotRecorded;
        return result;
    }
    result.outcome = StayExtensionOutcome::Extended;
    return result;
}

}  // namespace pardova
