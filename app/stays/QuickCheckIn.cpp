#include "app/stays/QuickCheckIn.h"
#include "app/core/RoomState.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

#include "UserPrompt.h"
#include "app/core/Database.h"
#include "app/masterdata/Rooms.h"

namespace pardova {

namespace {

QString placeholders(int count) {
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(u',');
}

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
    const QString infoCaption = QStringLiteral("Info");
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
            prompt_.message(infoCaption, QStringLiteral("Please input room number!"), UserPrompt::Icon::Information);
            return result;
        }
        // A card carries signed 16-bit room numbers: a larger number would arrive as another room.
        for (int room : rooms) {
            if (room == 0) continue;
            if (!IsValidRoomNumber(room)) {
                prompt_.message(infoCaption,
                                QStringLiteral("Invalid room :") + QString::number(room) +
                                    QStringLiteral(" (a card carries room numbers up to %1)").arg(MaxRoomNumber),
                                UserPrompt::Icon::Information);
                return result;
            }
        }
        for (int room : rooms) {
            if (room != 0 && !RoomExists(room)) {
                prompt_.message(infoCaption, QStringLiteral("Invalid room :") + QString::number(room),
                                UserPrompt::Icon::Information);
                return result;
            }
        }
        for (std::size_t i = 0; i < rooms.size(); ++i)
            info.Targets[i] = static_cast<int16_t>(rooms[i]);
        if (isOn(settings_.DataExtension)) {
            for (std::size_t w = 0; w < 4; ++w)
                info.Targets[8 + w] = input.commonDoors.words[w];
        }

        bool recordNewStays = true;
        if (input.lossReport) {
            closeEarlierStays(info, n);
        } else if (roomsOccupied(info, input.moreRooms)) {
            if (!isOn(settings_.MoreGuestCards)) {
                result.outcome = Outcome::Occupied;
                return result;
            }
            recordNewStays = false;
        }

        int16_t code = CallMakeGuestCard(runner_, info);
        if (code == rlCardNotEmpty) {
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
            ShowEncodeResult(prompt_, code);
            result.outcome = Outcome::EncoderFailed;
            result.code = code;
            return result;
        }

        NotifyRoomsChanged();
        prepareCommonData(info, input);
        if (isOn(settings_.Lift)) code = WriteM1CommonData(runner_, commonData_);

        info.Kind[0] = CardKindGuest;
        setCardTimes(info, start, end);  // the card call reduced the years
        QString explanation = QStringLiteral("OK");
        if (input.moreRooms) {
            QStringList listed;
            for (int i = 0; i < n; ++i) {
                if (info.Targets[i] >= 1) listed << QString::number(info.Targets[i]);
            }
            explanation = texts_.severalRooms + listed.join(u',');
        }
        // The card exists: its issue record is committed on its own before anything else.
        WriteCardRecord(info, input.guestName, explanation);
        result.rom = CardNumberText(info);
        if (recordNewStays) {
            recordStays(info, input, start, end, n);
            result.staysRecorded = true;
        }
        ShowEncodeResult(prompt_, code);
        result.outcome = Outcome::Issued;
        result.code = code;
        return result;
    }
}

void QuickCheckIn::closeEarlierStays(const TCardInfo &info, int n) {
    QVariantList values{QDateTime::currentDateTime()};
    for (int i = 0; i < n; ++i)
        values << info.Targets[i];
    RunQuery(QStringLiteral("Update GuestInRecord Set enOverride = 1, LeaveTime = ?\nWhere Room in (") +
                 placeholders(n) + QStringLiteral(")\nand\n(enOverride = 0 or enOverride is null)"),
             values);
}

bool QuickCheckIn::roomsOccupied(const TCardInfo &info, bool moreRooms) {
    // The first four room fields only, also when the card carries eight.
    QSqlQuery q =
        RunQuery(QStringLiteral("Select Room From GuestInRecord\nWhere Room in (?,?,?,?)\nAnd\nenOverride = 0\n"
                                "Order by ID"),
                 {info.Targets[0], info.Targets[1], info.Targets[2], info.Targets[3]});
    bool found = false;
    while (q.next()) {
        if (!isOn(settings_.MoreGuestCards) && (!found || moreRooms)) {
            prompt_.message(texts_.caption, texts_.occupiedRoom + q.value(0).toString(), UserPrompt::Icon::Error);
        }
        found = true;
    }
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

void QuickCheckIn::recordStays(const TCardInfo &info, const QuickCheckInInput &input, const QDateTime &start,
                               const QDateTime &end, int n) {
    QList<int> rooms;
    if (!input.moreRooms) {
        if (info.Targets[0] > 0) rooms << info.Targets[0];
    } else {
        for (int i = 0; i < n; ++i) {
            if (info.Targets[i] >= 1) rooms << info.Targets[i];
        }
    }
    if (rooms.isEmpty()) return;
    const bool named = !input.guestName.trimmed().isEmpty();
    const QString sql =
        QStringLiteral("insert into guestinrecord (") + (named ? QStringLiteral("guestname, ") : QString()) +
        QStringLiteral("guestid, room, rom, guestintime, guestleavetime, inputuser, inputtime) values (") +
        placeholders(named ? 8 : 7) + QStringLiteral(")");
    const QString rom = CardNumberText(info);
    const QDateTime now = QDateTime::currentDateTime();
    RunInTransaction([&] {
        for (int room : rooms) {
            QVariantList values;
            if (named) values << input.guestName;
            values << input.guestId << room << rom << start << end << settings_.OperatorID << now;
            RunQuery(sql, values);
        }
    });
}

}  // namespace pardova
