/*
 * Wraps the lock system's card library for the rest of the program and keeps the database in step
 * with what is written to cards. Card calls go through a CardRunner, CallCardLibraryAlone lets one
 * call into the library at a time, and CardCallGuard counts the calls in flight for
 * CardCallInProgress. Helpers convert between TCardInfo fields and Qt dates and texts, and map
 * library result codes to keys and to messages read from EncodeMsg.ini. On the database side it
 * writes issue records, closes a card's open stays in guestinrecord, revokes makecardrecord rows
 * and finds a card's holder.
 */
#include "app/cards/CardService.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVariant>
#include <atomic>
#include <cstring>
#include <mutex>

#include "IniFile.h"
#include "MestralText.h"
#include "Tarvik.h"
#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/core/OperatorLog.h"
#include "app/core/ProgramHome.h"
#include "app/core/RoomState.h"
#include "app/core/Schema.h"
#include "app/core/Settings.h"

namespace pardova {

namespace {

// When set through SetUnitTextSource, this replaces the language file as the source of UnitText.
UnitTextSource g_unitText;

}  // namespace

TCardInfo ClearedCardInfo() {
    TCardInfo info;
    // Every field starts at zero, so any field a caller or a read does not fill holds zero.
    std::memset(&info, 0, sizeof info);
    return info;
}

void DateTimeToCardTime(const QDateTime &when, int16_t time[6]) {
    const QDate d = when.date();
    const QTime t = when.time();
    time[0] = static_cast<int16_t>(d.year());
    time[1] = static_cast<int16_t>(d.month());
    time[2] = static_cast<int16_t>(d.day());
    time[3] = static_cast<int16_t>(t.hour());
    time[4] = static_cast<int16_t>(t.minute());
}

// Seconds are dropped, because element 5 is not read. A block of zeros gives an invalid date and
// so an invalid QDateTime.
QDateTime CardTimeToDateTime(const int16_t time[6]) {
    const QDate d(time[0], time[1], time[2]);
    const QTime t(time[3], time[4], 0);
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t);
}

// Takes bytes 3 down to 0 of CardSn as two upper-case hex digits each, and the cast keeps only the
// low byte. CardSn {0x3D, 0x2C, 0x1B, 0x0A} gives "0A1B2C3D".
QString CardNumberText(const TCardInfo &info) {
    QString text;
    for (int i = 3; i >= 0; --i) {
        text += QStringLiteral("%1").arg(static_cast<uint8_t>(info.CardSn[i]), 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

namespace {
// Counts the CardCallGuard objects alive; being atomic, guards on different threads update it
// without a lock.
std::atomic<int> g_cardCalls{0};
}  // namespace

CardCallGuard::CardCallGuard() {
    g_cardCalls.fetch_add(1);
}

CardCallGuard::~CardCallGuard() {
    g_cardCalls.fetch_sub(1);
}

bool CardCallInProgress() {
    return g_cardCalls.load() > 0;
}

int16_t CallCardLibraryAlone(const std::function<int16_t()> &call) {
    // Recursive: a call may run further card calls on the same thread (a data card read record by
    // record inside one runner call).
    static std::recursive_mutex library;
    // The lock is held for the whole call, so a second thread waits here until the library call in
    // progress returns.
    std::lock_guard<std::recursive_mutex> one(library);
    return call();
}

// Sets elements 0 through highestIndex inclusive, which is highestIndex + 1 values.
void ZeroCardArray(int16_t *array, int highestIndex) {
    for (int i = 0; i <= highestIndex; ++i)
        array[i] = 0;
}

int16_t CallMakeCard(CardRunner &runner, MakeCardExport make, TCardInfo &i) {
    // The lambda holds i by reference and the export by value. Start and end are handed over as
    // local copies, so i's StartTime and EndTime are unchanged whatever the export does with its
    // arguments.
    return runner.run([&i, make] {
        int16_t start[6], end[6];
        std::memcpy(start, i.StartTime, sizeof start);
        std::memcpy(end, i.EndTime, sizeof end);
        return make(i.CardSn, i.Reserve1, i.Number, i.List1, i.List2, i.Targets, i.Override, i.Kind, i.TimeWindow,
                    start, end);
    });
}

int16_t CallMakeGuestCard(CardRunner &runner, TCardInfo &i) {
    return CallMakeCard(runner, MakeGuestCard, i);
}

int16_t CallReadSystemPas(CardRunner &runner, int16_t words[5]) {
    return runner.run([words] { return ReadSystemPas(words); });
}

int16_t CallPdaSetTime(CardRunner &runner, const int16_t time[6]) {
    // The caller's array is copied inside the call, so the library gets six values of its own.
    return runner.run([time] {
        int16_t copy[6];
        std::memcpy(copy, time, sizeof copy);
        return PDA_SetTime(copy);
    });
}

int16_t CallPdaSetRoomNumber(CardRunner &runner, const int16_t record[10]) {
    return runner.run([record] {
        int16_t copy[10];
        std::memcpy(copy, record, sizeof copy);
        return PDA_SetRoomNumber(copy);
    });
}

// ReadCard fills i's fields in place through pointers and arrays.
int16_t CallReadCard(CardRunner &runner, TCardInfo &i) {
    return runner.run([&i] {
        return ReadCard(i.CardSn, i.Reserve1, &i.Number, i.List1, i.List2, i.Targets, &i.Override, i.Kind, i.TimeWindow,
                        i.StartTime, i.EndTime);
    });
}

int16_t CallClearCardData(CardRunner &runner, TCardInfo &i) {
    return runner.run([&i] { return ClearCardData(i.CardSn); });
}

int16_t CallReadDataCard(CardRunner &runner) {
    return runner.run([] { return ReadDataCard(0); });
}

// Only the lock number, header, record type, time and card bytes are kept; three outputs are
// passed as null.
int16_t CallReadOneOpenDoorRecord(CardRunner &runner, TOpenDoorRecord &r) {
    return runner.run([&r] {
        return ReadOneOpenDoorRecord(&r.LockNo, nullptr, nullptr, nullptr, r.Header, &r.RecType, r.When, r.CardBytes);
    });
}

int16_t CallMF_EraseA1208Eep(CardRunner &runner) {
    return runner.run([] { return MF_EraseA1208Eep(); });
}

QString EncodeResultKey(int code) {
    static const char *const keys[] = {
        "rlCardPlace",        "rlMakeCardMachineConn", "rlCardUseForSys",    "rlCardTypeError",   "rlReadWriteError",
        "rlComProtOpenError", "rlDataCardReadOver",    "rlParameterInvalid", "rlNonSupportDoing", "rlOtherError",
        "rlPortUseingError",  "rlCorrespondenceError", "rlCardNotEmpty",     "rlPassError",       "rlOperationFailure"};
    if (code == rlOK) return QStringLiteral("rlOK");
    // The table is indexed by -code - 1, so -1 takes the first key and each lower code the next.
    // Codes outside rlCardPlace to rlOperationFailure, other than rlOK, become rlUnKnown.
    if (code <= rlCardPlace && code >= rlOperationFailure) return QString::fromLatin1(keys[-code - 1]);
    return QStringLiteral("rlUnKnown");
}

QString EncodeResultMessage(int code, int languageId) {
    // The file is read again on each call; the section is the language number and the key is the
    // code's name.
    const IniFile messages(ProgramHome::readPath(QStringLiteral("db/EncodeMsg.ini")).toStdString());
    return QString::fromStdString(messages.readString(std::to_string(languageId), EncodeResultKey(code).toStdString()));
}

void ShowEncodeResult(UserPrompt &prompt, int code) {
    // The caption in the operator's language ("Information" where it has none), then the code.
    const IniFile messages(ProgramHome::readPath(QStringLiteral("db/EncodeMsg.ini")).toStdString());
    const QString caption = QString::fromStdString(
        messages.readString(std::to_string(LockSystemInfo.LanguageID), "rlCaption", "Information"));
    // The code is appended to the caption as a number, so code -13 under "Information" shows
    // "Information-13".
    prompt.message(caption + QString::number(code), EncodeResultMessage(code, LockSystemInfo.LanguageID),
                   UserPrompt::Icon::Information);
}

void SetUnitTextSource(UnitTextSource source) {
    g_unitText = std::move(source);
}

QString UnitText(int number) {
    // A source that is set wins; otherwise the text comes from the language's unit-text file.
    if (g_unitText) return g_unitText(number);
    return GetUnitText(ProgramHome::readPath(mestralRelativePath(LockSystemInfo.LanguageID)), number);
}

int WriteCardRecord(const TCardInfo &info, const QString &holder, const QString &explanation) {
    const int type = info.Kind[0];
    QStringList columns{QStringLiteral("rom"),      QStringLiteral("enoverride"), QStringLiteral("explain"),
                        QStringLiteral("cardtype"), QStringLiteral("makeuser"),   QStringLiteral("inputtime")};
    // Texts the program composes are cut to their columns: the row is never refused for a length.
    QVariantList values{CardNumberText(info),
                        info.Override,
                        FitToColumn("makecardrecord", "explain", explanation),
                        type,
                        FitToColumn("makecardrecord", "makeuser", LockSystemInfo.OperatorID),
                        QDateTime::currentDateTime()};
    // A blank or all-space holder leaves the holder column out of the insert.
    if (!holder.trimmed().isEmpty()) {
        columns << QStringLiteral("holder");
        values << FitToColumn("makecardrecord", "holder", holder);
    }
    // Targets[0] goes into the one column that fits the kind; other kinds store no place.
    const char *where = type == CardKindGuest || type == CardKindSetting ? "room"
                        : type == CardKindFloor                          ? "floor"
                        : type == CardKindDistrict                       ? "district"
                        : type == CardKindBuilding                       ? "building"
                                                                         : nullptr;
    if (where) {
        columns << QString::fromLatin1(where);
        values << info.Targets[0];
    }
    // System and time cards are recorded without validity. Every other kind must carry a valid
    // start and end, or the insert is not run.
    if (type != CardKindSystem && type != CardKindTime) {
        const QDateTime start = CardTimeToDateTime(info.StartTime), end = CardTimeToDateTime(info.EndTime);
        if (!start.isValid() || !end.isValid())
            throw DbError(QStringLiteral("The card's validity is not a valid date."), QString());
        columns << QStringLiteral("starttime") << QStringLiteral("endtime");
        values << start << end;
    }
    RunQuery(QStringLiteral("insert into makecardrecord (") + columns.join(QStringLiteral(", ")) +
                 QStringLiteral(") values (") + Placeholders(values.size()) + QStringLiteral(")"),
             values);
    // Only rlOK is returned; failures leave through exceptions.
    return rlOK;
}

bool ConfirmClosingStaysOfCard(UserPrompt &prompt, const TCardInfo &info) {
    QSqlQuery q = RunQuery(QStringLiteral("select room from guestinrecord where rom = ? and enoverride = 0"),
                           {CardNumberText(info)});
    QStringList rooms;
    while (q.next())
        rooms << q.value(0).toString();
    // With no open stay it returns true without asking. Otherwise unit text 2 has %s replaced by
    // the rooms joined with commas, as in "101,102", and unit text 1 is the caption.
    if (rooms.isEmpty()) return true;
    const QString question = UnitText(2).replace(QStringLiteral("%s"), rooms.join(u','));
    return prompt.okCancel(UnitText(1), question, UserPrompt::Icon::Question);
}

int CloseActiveStaysOfCard(const TCardInfo &info, bool checkOut) {
    const QString rom = CardNumberText(info);
    QList<int> rooms;
    RunInWriteTransaction([&] {
        // The list is emptied at the start of the body, so the count and the notice cover only the
        // rooms this run of it found.
        rooms.clear();
        // The stays are held while they close: a second desk closing them at once finds none.
        QSqlQuery open = RunQuery(QStringLiteral("select room from guestinrecord where rom = ? and enoverride = 0") +
                                      (dm->dialect().isSQLite() ? QString() : QStringLiteral(" for update")),
                                  {rom});
        while (open.next())
            rooms << open.value(0).toInt();
        if (rooms.isEmpty()) return;
        // Setting enoverride = 1 together with the leave time marks each stay closed; the where
        // clause matches the rows selected above.
        RunQuery(
            QStringLiteral("update guestinrecord set enoverride = 1, leavetime = ? where rom = ? and enoverride = 0"),
            {QDateTime::currentDateTime(), rom});
        if (checkOut) {
            for (int room : rooms)
                LogOperatorAction(LogAction::CheckOut, room, rom, QStringLiteral("card"));
        }
        NotifyRoomsChanged(rooms);
    });
    // Returns the number of stays closed, counting a room once per stay; 0 when there were none.
    return int(rooms.size());
}

bool CloseStaysOfCard(UserPrompt &prompt, const TCardInfo &info) {
    if (!ConfirmClosingStaysOfCard(prompt, info)) return false;
    CloseActiveStaysOfCard(info, true);
    return true;
}

void RevokeCardRecords(const TCardInfo &info) {
    const QString rom = CardNumberText(info);
    // Every unrevoked record of the card is marked revoked. The revoke time then goes into
    // explain, replacing its text, only on the last row the second query returns.
    RunQuery(QStringLiteral("update makecardrecord set cardstatus = 1 where cardstatus = 0 and rom = ?"), {rom});
    QSqlQuery q = RunQuery(QStringLiteral("select ID from makecardrecord where cardstatus = 1 and rom = ?"), {rom});
    QVariant last;
    while (q.next())
        last = q.value(0);
    // With no record of that card there is nothing more to write.
    if (!last.isValid()) return;
    RunQuery(QStringLiteral("update makecardrecord set explain = ? where ID = ?"),
             {QString(QStringLiteral("Revoke time:") +
                      QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)),
              last});
}

int16_t ReadAndClearCard(UserPrompt &prompt, CardRunner &runner) {
    TCardInfo info = ClearedCardInfo();
    const int16_t r = CallReadCard(runner, info);
    if (r != rlOK) {
        ShowEncodeResult(prompt, r);
        return r;
    }
    if (info.Kind[0] == CardKindBlank) return rlOK;  // nothing to clear
    // Asked first; the card is cleared whatever the answer, and its stays close (when agreed) only
    // once it opens nothing any more: a card that could not be cleared keeps them.
    const bool closeStays = ConfirmClosingStaysOfCard(prompt, info);
    const int16_t cleared = CallClearCardData(runner, info);
    // A failed clear changes nothing in the database; its code is returned and, unlike a failed
    // read, is not shown.
    if (cleared == rlOK) {
        RunInTransaction([&] {
            const int closed = closeStays ? CloseActiveStaysOfCard(info, false) : 0;
            LogOperatorAction(LogAction::CardCancelled, 0, CardNumberText(info),
                              closed > 0 ? QStringLiteral("cleared; its stays closed") : QStringLiteral("cleared"));
        });
    }
    return cleared;
}

QString GetCardHolder(const TCardInfo &info) {
    // A card number comes back when a card is issued again: the holder is that of the newest
    // record that is not revoked, and of the record of this very issue where the card carries its
    // validity.
    const QString rom = CardNumberText(info);
    const QDateTime start = CardTimeToDateTime(info.StartTime), end = CardTimeToDateTime(info.EndTime);
    // When the card carries a start and end, the record of this issue is looked for first, newest
    // first if the same validity was issued twice.
    if (start.isValid() && end.isValid()) {
        QSqlQuery q = RunQuery(QStringLiteral("select holder from makecardrecord where cardstatus = 0 and rom = ? "
                                              "and starttime = ? and endtime = ? order by inputtime desc, ID desc"),
                               {rom, start, end});
        if (q.next()) return q.value(0).toString();
    }
    // With no such record, or no validity on the card, the holder is taken from the newest
    // unrevoked record of the number, or is empty text when there is none.
    QSqlQuery q = RunQuery(
        QStringLiteral(
            "select holder from makecardrecord where cardstatus = 0 and rom = ? order by inputtime desc, ID desc"),
        {rom});
    return q.next() ? q.value(0).toString() : QString();
}

}  // namespace pardova
