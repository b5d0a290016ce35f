/*
 * Ends stays, which are rows of GuestInRecord that are open while enOverride is 0. withCard reads
 * the guest card, asks for confirmation, clears the card, and only then closes the card's stays.
 * withoutCard closes chosen stay IDs in one write transaction. It logs and notifies each room it
 * closed itself, and reports rooms already closed elsewhere separately. fromBoard hands the chosen
 * rooms and the current time to the room board.
 */
#include "app/stays/CheckOut.h"
#include "app/core/RoomState.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

#include "UserPrompt.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/stays/RoomBoard.h"

namespace pardova {

namespace {}  // namespace

CheckOut::CheckOut(UserPrompt &prompt, CardRunner &runner, CheckOutTexts texts)
    : prompt_(prompt), runner_(runner), texts_(std::move(texts)) {}

QList<ActiveStay> CheckOut::activeStays(const QString &roomFilter) {
    QString sql = QStringLiteral(
        "select ID, room, rom, guestname, guestid, guestintime, guestleavetime, leavetime, inputuser, inputtime\n"
        "from GuestInRecord\nwhere\nenOverride = 0");
    QVariantList values;
    // A blank filter lists every room. A filter that is not a number, such as "12a", gives an
    // empty list rather than all stays.
    if (!roomFilter.trimmed().isEmpty()) {
        bool ok = false;
        const int room = roomFilter.trimmed().toInt(&ok);
        if (!ok) return {};
        sql += QStringLiteral("\nand Room = ?");
        values << room;
    }
    sql += QStringLiteral("\norder by ID");
    QSqlQuery q = RunQuery(sql, values);
    QList<ActiveStay> stays;
    auto dateTime = [&q](int column) { return DateTimeValue(q.value(column)); };
    while (q.next()) {
        stays << ActiveStay{q.value(0).toInt(),    q.value(1).toInt(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), dateTime(5),        dateTime(6),           dateTime(7),
                            q.value(8).toString(), dateTime(9)};
    }
    return stays;
}

CheckOut::Outcome CheckOut::withCard(int16_t *clearResult) {
    TCardInfo info = ClearedCardInfo();
    const int16_t read = CallReadCard(runner_, info);
    if (read != rlOK) {
        ShowEncodeResult(prompt_, read);
        return Outcome::ReadFailed;
    }
    // Only the first kind entry is checked, and every other kind ends with the same text as both
    // the message and its caption.
    if (info.Kind[0] != CardKindGuest) {
        prompt_.message(texts_.notGuestCard, texts_.notGuestCard, UserPrompt::Icon::Information);
        return Outcome::NotGuestCard;
    }
    if (!ConfirmClosingStaysOfCard(prompt_, info)) return Outcome::Declined;
    // The card is cleared first: its stays close only once it opens nothing any more.
    const int16_t r = CallClearCardData(runner_, info);
    // clearResult is set only once clearing was tried, so an earlier exit leaves it untouched.
    if (clearResult) *clearResult = r;
    // The result is shown on success as well as on failure.
    ShowEncodeResult(prompt_, r);
    if (r != rlOK) return Outcome::ClearFailed;
    CloseActiveStaysOfCard(info, true);
    prompt_.message(texts_.doneWithCardTitle, texts_.doneWithCard, UserPrompt::Icon::Information);
    return Outcome::CheckedOut;
}

QString CheckOut::withoutCard(const QList<int> &stayIds) {
    if (stayIds.isEmpty()) return {};
    const QDateTime now = QDateTime::currentDateTime();
    QStringList rooms, alreadyClosed;
    QList<int> changed;
    // The update itself settles which desk closes a stay: only an open one changes.
    RunInWriteTransaction([&] {
        for (int id : stayIds) {
            QSqlQuery q = RunQuery(QStringLiteral("select room from GuestInRecord where ID = ?"), {id});
            // IDs that no longer exist are skipped without any message.
            if (!q.next()) continue;
            const QString room = q.value(0).toString();
            const QSqlQuery closed =
                RunQuery(QStringLiteral(
                             "update GuestInRecord set enOverride = 1, LeaveTime = ? where ID = ? and enOverride = 0"),
                         {now, id});
            // The update only touches a row that is still open, so one affected row means this
            // desk closed it. Zero rows means another desk closed it first.
            const bool closedHere = closed.numRowsAffected() == 1;
            (closedHere ? rooms : alreadyClosed) << room;
            if (closedHere) {
                LogOperatorAction(LogAction::CheckOut, room.toInt(), {}, QStringLiteral("without the card"));
                changed << room.toInt();
            }
        }
        NotifyRoomsChanged(changed);
    });
    const QString list = rooms.join(u',');
    // The done message is also shown when nothing was closed and nothing was already closed, for
    // example when every ID is missing. The list is then empty. With stays of rooms 101 and 102,
    // where 102 was closed elsewhere, the done message names 101 and a second message names 102.
    if (!rooms.isEmpty() || alreadyClosed.isEmpty())
        prompt_.message(texts_.doneWithoutCardTitle, texts_.doneWithoutCard + list, UserPrompt::Icon::Information);
    if (!alreadyClosed.isEmpty()) {
        prompt_.message(texts_.doneWithoutCardTitle, texts_.alreadyClosed + alreadyClosed.join(u','),
                        UserPrompt::Icon::Information);
    }
    // Only the rooms closed by this call are given back.
    return list;
}

bool CheckOut::fromBoard(const QList<int> &rooms, QString *error) {
    return CheckOutBoardRooms(rooms, QDateTime::currentDateTime(), error);
}

}  // namespace pardova
