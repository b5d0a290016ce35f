#include "app/stays/QuickCheckIn.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

#include "UserPrompt.h"
#include "app/cards/CardIssue.h"
#include "app/core/Database.h"
#include "app/masterdata/Rooms.h"

namespace pardova {

namespace {

QDateTime withoutSeconds(const QDateTime &when) {
    const QTime t = when.time();
    return QDateTime(when.date(), QTime(t.hour(), t.minute()));
}

void setCardTimes(TCardInfo &info, const QDateTime &start, const QDateTime &end) {
    DateTimeToCardTime(start, info.StartTime);
    DateTimeToCardTime(end, info.EndTime);
}

}  // namespace

QuickCheckIn::QuickCheckIn(UserPrompt &prompt, CardRunner &runner, QuickCheckInTexts texts,
                           const TLockSystemInfo &settings)
    : prompt_(prompt), runner_(runner), texts_(std::move(texts)), settings_(settings) {}

QDateTime QuickCheckIn::validityStart(const QDateTime &checkIn, int toleranceMinutes) {
    return withoutSeconds(checkIn).addSecs(-60LL * toleranceMinutes);
}

QDateTime QuickCheckIn::validityEnd(const QDateTime &checkOut, int toleranceMinutes) {
    return withoutSeconds(checkOut).addSecs(60LL * toleranceMinutes);
}

QuickCheckIn::Result QuickCheckIn::issue(const QuickCheckInInput &input) {
    const int n = roomFieldCount();
    // Built-in texts where the window has none (the English ones of the language data).
    auto text = [](const QString &t, const char *builtIn) { return t.isEmpty() ? QString::fromUtf8(builtIn) : t; };
    const QString infoCaption = text(texts_.infoCaption, "Info");
    for (;;) {
        Result result;
        const QDateTime start = validityStart(input.checkIn, settings_.TimeTolerance);
        const QDateTime end = validityEnd(input.checkOut, settings_.TimeTolerance);

        TCardInfo info = ClearedCardInfo();
        setCardTimes(info, start, end);
        info.Override = input.lossReport ? 0 : 1;
        info.Kind[1] = input.longOpen ? CardOptionLongOpen : 0;

        std::array<int, 8> rooms{};
        rooms[0] = input.rooms[0];
        if (input.moreRooms) {
            for (std::size_t i = 1; i < rooms.size(); ++i)
                rooms[i] = input.rooms[i];
        }
        bool any = false;
        for (int room : rooms)
            any = any || room != 0;
        if (!any) {
            prompt_.message(infoCaption, text(texts_.noRoom, "Please input room number!"),
                            UserPrompt::Icon::Information);
            return result;
        }
        // A card carries signed 16-bit room numbers: a larger number would arrive as another room.
        for (int room : rooms) {
            if (room == 0) continue;
            if (!IsValidRoomNumber(room)) {
                prompt_.message(infoCaption,
                                text(texts_.invalidRoom, "Invalid room :") + QString::number(room) +
                                    text(texts_.cardLimit, " (a card carries room numbers up to 32767)"),
                                UserPrompt::Icon::Information);
                return result;
            }
        }
        // A card whose departure is not after its arrival, or already past, would open nothing
        // (or open for the wrong days): it is refused before anything is written.
        const QDateTime now = input.now.isValid() ? input.now : QDateTime::currentDateTime();
        if (!(input.checkOut > input.checkIn) || !(end > now)) {
            prompt_.message(texts_.caption, texts_.badValidity, UserPrompt::Icon::Error);
            return result;
        }
        for (std::size_t i = 0; i < rooms.size(); ++i)
            info.Targets[i] = static_cast<int16_t>(rooms[i]);
        if (isOn(settings_.DataExtension)) {
            for (std::size_t w = 0; w < 4; ++w)
                info.Targets[8 + w] = input.commonDoors.words[w];
        }

        // The issue is recorded as pending before the card exists, under a lock that holds the
        // rooms: a second desk checking in the same room waits and then finds it taken.
        IssuePlan plan;
        plan.operation = QStringLiteral("checkin");
        plan.cardType = CardKindGuest;
        plan.holder = input.guestName;
        plan.guestName = input.guestName;
        plan.guestId = input.guestId;
        plan.start = start;
        plan.end = end;
        plan.override = info.Override;
        plan.lossReport = input.lossReport;
        plan.recordStays = true;
        plan.makeUser = settings_.OperatorID;
        plan.reservation = input.reservation;
        plan.clerk = input.clerk;
        // The stays are stored for the rooms of the card: room 1, or every room field when more
        // rooms are ticked; the issue record's explanation lists the latter.
        QStringList listed;
        for (int i = 0; i < (input.moreRooms ? n : 1); ++i) {
            if (info.Targets[i] < 1) continue;
            plan.rooms << info.Targets[i];
            listed << QString::number(info.Targets[i]);
        }
        plan.explanation = input.moreRooms ? texts_.severalRooms + listed.join(u',') : QStringLiteral("OK");
        QStringList occupied;
        std::optional<int> missing;
        std::optional<int> issueId;
        try {
            issueId = BeginCardIssue(plan, [&](IssuePlan &p) {
                // Asked under the lock: a room deleted or renumbered at another desk a moment ago
                // is not there any more.
                for (int room : rooms) {
                    if (room != 0 && !RoomExists(room)) {
                        missing = room;
                        return false;
                    }
                }
                if (input.lossReport) return true;  // the card replaces the rooms' earlier cards
                occupied = occupiedRooms(info, input.moreRooms);
                if (occupied.isEmpty()) return true;
                if (!isOn(settings_.MoreGuestCards)) return false;
                p.recordStays = false;  // another card for an occupied room: its stays are there
                return true;
            });
        } catch (const DbError &e) {
            throw DbError(texts_.notWritable, e.reason(), e.kind());
        }
        if (!issueId && missing) {
            prompt_.message(infoCaption, text(texts_.invalidRoom, "Invalid room :") + QString::number(*missing),
                            UserPrompt::Icon::Information);
            return result;
        }
        if (!issueId) {
            for (const QString &room : occupied)
                prompt_.message(texts_.caption, texts_.occupiedRoom + room, UserPrompt::Icon::Error);
            result.outcome = Outcome::Occupied;
            return result;
        }

        int16_t code = CallMakeGuestCard(runner_, info);
        if (code == rlCardNotEmpty) {
            FailCardIssue(*issueId, QStringLiteral("The card on the encoder is not blank."));
            if (!prompt_.okCancel(texts_.caption, texts_.cardNotEmpty, UserPrompt::Icon::Question)) {
                result.outcome = Outcome::Cancelled;
                result.code = code;
                return result;
            }
            CallClearCardData(runner_, info);
            RevokeCardRecords(info);
            continue;  // the whole command again, on the emptied card
        }
        if (code != rlOK) {
            FailCardIssueFor(*issueId, code);
            ShowEncodeResult(prompt_, code);
            result.outcome = Outcome::EncoderFailed;
            result.code = code;
            return result;
        }
        ReachedIssueStep(IssueStep::Written);
        result.rom = CardNumberText(info);

        prepareCommonData(info, input);
        if (isOn(settings_.Lift)) result.liftCode = WriteM1CommonData(runner_, commonData_);

        try {
            FinishCardIssue(*issueId, info);
        } catch (const DbError &e) {
            // The card works; what is missing is its record. The pending issue says so until the
            // card is recorded from the card window.
            QString text = texts_.notRecorded;
            text.replace(QStringLiteral("%s"), e.message());
            prompt_.message(texts_.caption, text, UserPrompt::Icon::Warning);
            result.outcome = Outcome::Unrecorded;
            result.code = code;
            return result;
        }
        result.staysRecorded = plan.recordStays;
        ShowEncodeResult(prompt_, code);
        if (result.liftCode != rlOK) {
            // The card opens its rooms and is recorded; only its lift data are missing.
            QString text = texts_.liftFailed;
            text.replace(QStringLiteral("%s"), EncodeResultMessage(result.liftCode, LockSystemInfo.LanguageID));
            prompt_.message(texts_.caption, text, UserPrompt::Icon::Warning);
        }
        result.outcome = Outcome::Issued;
        result.code = code;
        return result;
    }
}

QStringList QuickCheckIn::occupiedRooms(const TCardInfo &info, bool moreRooms) {
    // The first four room fields only, also when the card carries eight. A room is taken by an
    // active stay or by a check-in another desk has begun (or a card written and not recorded).
    QSqlQuery q =
        RunQuery(QStringLiteral("Select Room From GuestInRecord\nWhere Room in (?,?,?,?)\nAnd\nenOverride = 0\n"
                                "Order by ID"),
                 {info.Targets[0], info.Targets[1], info.Targets[2], info.Targets[3]});
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    QList<int> first4;
    for (int i = 0; i < 4; ++i) {
        if (info.Targets[i] != 0) first4 << info.Targets[i];
    }
    for (int room : RoomsHeldByPendingIssues(first4))
        found << QString::number(room);
    // The message names the first room found, or every one when more rooms are ticked.
    if (!moreRooms && found.size() > 1) found = found.mid(0, 1);
    return found;
}

void QuickCheckIn::prepareCommonData(const TCardInfo &info, const QuickCheckInInput &input) {
    auto &v = commonData_.values;
    commonData_.clearExtras();
    int16_t location[4] = {info.Targets[0], 0, 0, 0};
    GetRoomLocation(location);
    v[0] = info.Targets[0];
    v[1] = 119;
    v[2] = static_cast<int16_t>(info.Targets[0] % 100);
    v[3] = location[2];
    v[4] = location[1];
    // Years as the card carries them: less 2000.
    const int16_t *times[2] = {info.StartTime, info.EndTime};
    for (int t = 0; t < 2; ++t) {
        const int16_t year = times[t][0] >= 2000 ? static_cast<int16_t>(times[t][0] - 2000) : times[t][0];
        v[16 + 5 * static_cast<std::size_t>(t)] = year;
        for (std::size_t k = 1; k < 5; ++k)
            v[16 + 5 * static_cast<std::size_t>(t) + k] = times[t][k];
    }
    v[26] = 4;
    if (input.liftRanges) {
        for (std::size_t k = 0; k < 12; ++k)
            v[32 + k] = (*input.liftRanges)[k];
    } else {
        commonData_.setLiftRange(0, location[1], location[2], location[2]);
    }
}

}  // namespace pardova
