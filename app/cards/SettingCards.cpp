/*
 * Builds and issues the setting cards that program a room lock or a common door, and builds and
 * sends the hand-held programmer's transfers. Lock options come from the SystemInfo settings as an
 * alarm byte and a motor byte; both card blocks and hand-held entries carry them. IssueSettingCard
 * optionally clears the card on the encoder, fills the block, begins an issue record through
 * BeginCardIssue, makes the card, writes the common-data sector for a room when lifts are asked
 * for, and records the card. A hand-held transfer is framed by status records around its entries,
 * and SendHandHeldTransfer sends it record by record, stopping on a cancel or on a failure.
 */
#include "app/cards/SettingCards.h"

#include <QDate>
#include <QSet>
#include <QTime>

#include "EncoderResults.h"
#include "IniFile.h"
#include "Tarvik.h"
#include "UserPrompt.h"
#include "app/cards/CardIssue.h"
#include "app/core/Settings.h"
#include "app/masterdata/Rooms.h"

namespace pardova {

namespace {

long long systemInfo(const IniFile &settings, const char *key, long long def) {
    return settings.readInteger(ini::SystemInfo, key, def);
}

// A prompt that passes everything on and notes whether a message was shown.
class WatchedPrompt : public UserPrompt {
public:
    explicit WatchedPrompt(UserPrompt &inner) : inner_(inner) {}
    bool messageShown() const { return shown_; }

    // Only messages set the flag; questions and input pass through unchanged.
    void message(const QString &caption, const QString &text, Icon icon) override {
        shown_ = true;
        inner_.message(caption, text, icon);
    }
    bool okCancel(const QString &caption, const QString &text, Icon icon) override {
        return inner_.okCancel(caption, text, icon);
    }
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &text) override {
        return inner_.input(caption, prompt, text);
    }

private:
    UserPrompt &inner_;
    bool shown_ = false;
};

void fillPeriod(TCardInfo &info, const SettingPeriod &period, bool lossReport) {
    DateTimeToCardTime(period.start, info.StartTime);
    DateTimeToCardTime(period.end, info.EndTime);
    // A loss report gets Override 0; every other setting card gets 1.
    info.Override = lossReport ? 0 : 1;
}

uint8_t lowByte(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// Every one of the eight bytes gets the same value.
HandHeldRecord filled(uint16_t address, uint8_t value) {
    HandHeldRecord r;
    r.address = address;
    r.bytes.fill(value);
    return r;
}

HandHeldTransfer framed(HandHeldTransfer t, const QList<HandHeldRecord> &entries) {
    // With two entries the records are: the status record set to 0xFF, the entries at the list
    // address and the list address + 8, a zero record at the list address + 16, then the status
    // record set to 0. There are always three records more than entries.
    t.records << filled(HandHeldStatusAddress, 0xFF);
    t.records << entries;
    t.records << filled(static_cast<uint16_t>(HandHeldListAddress + 8 * entries.size()), 0);
    t.records << filled(HandHeldStatusAddress, 0);
    return t;
}

}  // namespace

uint8_t DoorAlarmValue(const IniFile &settings, bool openAlarm) {
    int a = 0x30;
    // Without an open alarm the byte starts at 0x30. With one, only a sound of 0, 16 or 32 is
    // taken; anything else, including the default of 136, gives 0.
    if (openAlarm) {
        const long long sound = systemInfo(settings, "DoorAlarmSound", 136);
        a = sound == 0 || sound == 16 || sound == 32 ? int(sound) : 0;
    }
    // Each setting adds its bits only when its value is allowed. With no open alarm, music 1, unit
    // 4, counts 2 and EEPROM type 8, the byte is 0x30 | 0x40 | 4 | 2 | 0x80 = 0xF6.
    if (systemInfo(settings, "enOpeningMusic", 0) == 1) a |= 0x40;
    const long long unit = systemInfo(settings, "OpenRecordUnit", 0);
    if (unit == 0 || unit == 4 || unit == 8) a |= int(unit);
    const long long counts = systemInfo(settings, "OpenRecordCounts", 0);
    if (counts >= 0 && counts <= 3) a |= int(counts);
    if (systemInfo(settings, "LockEepType", 2) == 8) a |= 0x80;
    return static_cast<uint8_t>(a);
}

uint8_t MotorValue(const IniFile &settings) {
    // Keeps the low six bits of the interval and sets bit 6: 5 gives 0x45, and 70 gives 6 | 0x40 =
    // 0x46.
    return static_cast<uint8_t>((systemInfo(settings, "MotorInterval", 0) & 0x3F) | 0x40);
}

LockOptions ReadLockOptions(bool openAlarm) {
    // The settings are read once and shared by both bytes.
    const IniFile settings = settingsFile();
    return {DoorAlarmValue(settings, openAlarm), MotorValue(settings)};
}

SettingPeriod SettingCardPeriod(const QDateTime &from, const QDateTime &until, int tolerance) {
    // Cards carry minutes: the seconds go before the tolerance is applied.
    auto toMinute = [](const QDateTime &t) { return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute())); };
    // A tolerance of 5 turns 10:07:42 into 10:02 and 12:30:15 into 12:35; a negative tolerance
    // narrows the period instead.
    return {toMinute(from).addSecs(-60LL * tolerance), toMinute(until).addSecs(60LL * tolerance)};
}

TCardInfo RoomSettingBlock(const SettingRoom &room, int16_t cardRoom, const LockOptions &options,
                           const SettingPeriod &period, bool lossReport) {
    TCardInfo info = ClearedCardInfo();
    fillPeriod(info, period, lossReport);
    info.Kind[1] = options.alarm;
    info.Kind[2] = options.motor;
    // The room goes into Targets[0], the building into Number, the floor into List1[0] and the
    // district into List2[0].
    info.Targets[0] = cardRoom;
    info.Number = static_cast<int16_t>(room.building);
    info.List1[0] = static_cast<int16_t>(room.floor);
    info.List2[0] = static_cast<int16_t>(room.district);
    return info;
}

TCardInfo CommonDoorSettingBlock(int door, const LockOptions &options, const SettingPeriod &period, bool lossReport) {
    TCardInfo info = ClearedCardInfo();
    fillPeriod(info, period, lossReport);
    info.Kind[1] = options.alarm;
    info.Kind[2] = options.motor;
    // A common-door block carries the door in Targets[8] and leaves every room field cleared.
    info.Targets[8] = static_cast<int16_t>(door);
    return info;
}

CommonDataRecord SettingCardCommonData(int room, int16_t building, int16_t floor, const SettingPeriod &period) {
    CommonDataRecord record;
    auto &v = record.values;
    v[0] = static_cast<int16_t>(room);
    v[1] = 119;
    v[2] = floor;
    v[3] = floor;
    // The floor fills both elements 2 and 3, followed by the building in element 4.
    v[4] = building;
    // The card library is given copies of the card times and never shortens these years: the
    // record carries them less 2000, as the card does.
    const QDateTime *times[2] = {&period.start, &period.end};
    for (std::size_t t = 0; t < 2; ++t) {
        int16_t card[6] = {};
        DateTimeToCardTime(*times[t], card);
        // A year of 2000 + n becomes n; a year below 2000 stays as it is.
        if (card[0] >= 2000) card[0] = static_cast<int16_t>(card[0] - 2000);
        // The start goes into elements 16 to 20 and the end into 21 to 25, from year to minute;
        // the seconds are dropped.
        for (std::size_t k = 0; k < 5; ++k)
            v[16 + 5 * t + k] = card[k];
    }
    v[26] = CardKindSetting;
    // Element 32 is the building of the first lift range.
    v[32] = building;
    v[37] = 4;
    return record;
}

std::optional<int> CommonDoorNumberOf(int id) {
    const QList<CommonDoorRow> rows = ReadCommonDoors();
    // Only the first HandHeldCommonDoors rows count, and row position n is door n + 1; an unknown
    // ID or one beyond them gives nullopt.
    for (int n = 0; n < rows.size() && n < HandHeldCommonDoors; ++n) {
        if (rows[n].id == id) return n + 1;
    }
    return std::nullopt;
}

SettingCardResult IssueSettingCard(UserPrompt &prompt, CardRunner &runner, const SettingCardInput &input) {
    SettingCardResult result;
    if (input.encodeDirectly) {
        // Whatever lies on the encoder is emptied first; a failure is shown once.
        WatchedPrompt watched(prompt);
        const int16_t cleared = ReadAndClearCard(watched, runner);
        if (cleared != rlOK) {
            // When the clear fails, no issue record is begun and nothing is written; the code goes
            // into both code and cardCode.
            if (!watched.messageShown()) ShowEncodeResult(prompt, cleared);
            result.outcome = SettingCardOutcome::NotCleared;
            result.code = result.cardCode = cleared;
            return result;
        }
    }

    const bool commonDoor = input.commonDoor.has_value();
    // With a common door the room stays a default SettingRoom and is used only for plan.rooms,
    // which is skipped for common doors.
    const SettingRoom room = input.room.value_or(SettingRoom{});
    TCardInfo info;
    if (commonDoor) {
        info = CommonDoorSettingBlock(*input.commonDoor, input.options, input.period, input.lossReport);
    } else {
        int16_t cardRoom = static_cast<int16_t>(room.room);
        if (input.useRoomId) {
            // RoomNumbersToIDs takes seven entries; only element 0 is used here. The card gets its
            // result, while the plan below keeps the room number.
            int16_t rooms[7] = {cardRoom, 0, 0, 0, 0, 0, 0};
            RoomNumbersToIDs(rooms);
            cardRoom = rooms[0];
        }
        info = RoomSettingBlock(room, cardRoom, input.options, input.period, input.lossReport);
    }

    IssuePlan plan;
    plan.operation = QStringLiteral("settingcard");
    plan.cardType = CardKindSetting;
    if (!commonDoor) plan.rooms = {room.room};
    plan.holder = input.holder;
    plan.start = input.period.start;
    plan.end = input.period.end;
    plan.override = info.Override;
    plan.makeUser = input.user;
    const std::optional<int> issueId =
        BeginCardIssue(plan, [&](IssuePlan &) { return commonDoor || RoomExists(room.room); });
    if (!issueId) {
        result.outcome = SettingCardOutcome::RoomGone;
        return result;
    }

    result.code = result.cardCode = CallMakeCard(runner, MakeInstallCard, info);
    if (result.cardCode != rlOK) {
        // The issue record is marked failed with the encoder's code before the message is shown.
        FailCardIssueFor(*issueId, result.cardCode);
        ShowEncodeResult(prompt, result.code);
        result.outcome = SettingCardOutcome::EncoderFailed;
        return result;
    }
    result.rom = CardNumberText(info);

    if (!commonDoor) {
        int16_t location[4] = {static_cast<int16_t>(room.room), 0, 0, 0};
        GetRoomLocation(location);
        // Elements 1 and 2 of what GetRoomLocation fills are taken as the building and the floor.
        // The record is built either way but is written only when lifts are asked for.
        CommonDataRecord data = SettingCardCommonData(room.room, location[1], location[2], input.period);
        // From here code holds the common-data result, while cardCode keeps the card's result.
        if (input.lift) result.code = WriteM1CommonData(runner, data);
    }

    // The card is recorded whatever the common data gave: the card itself was written.
    const bool recorded = RecordWrittenCard(*issueId, info, &result.error);
    // Shows the common-data result when lifts were written, otherwise the card's result.
    ShowEncodeResult(prompt, result.code);
    result.outcome = recorded ? SettingCardOutcome::Issued : SettingCardOutcome::NotRecorded;
    return result;
}

std::array<int16_t, 10> HandHeldRecord::values() const {
    std::array<int16_t, 10> v{};
    // Address 0x0123 gives 0x01 and 0x23 in elements 0 and 1; the eight bytes fill elements 2 to
    // 9.
    v[0] = static_cast<int16_t>(address >> 8);
    v[1] = static_cast<int16_t>(address & 0xFF);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v[2 + i] = bytes[i];
    return v;
}

HandHeldTransfer HandHeldTransfer::ofRooms(const QList<SettingRoom> &rooms, const LockOptions &options) {
    HandHeldTransfer t;
    QList<HandHeldRecord> entries;
    QSet<int> seen;
    for (const SettingRoom &r : rooms) {
        // A repeated room is skipped silently and is counted neither as an entry nor as not sent.
        if (seen.contains(r.room)) continue;
        seen.insert(r.room);
        if (entries.size() == HandHeldMaxRooms) {
            // Rooms past HandHeldMaxRooms are counted in notSent, and the first of them is
            // remembered.
            if (t.notSent++ == 0) t.firstNotSent = r.room;
            continue;
        }
        HandHeldRecord e;
        e.address = static_cast<uint16_t>(HandHeldListAddress + 8 * entries.size());
        // Entry layout: building, room high byte, room low byte, floor, district, alarm, 0, motor.
        // The common-door entries zero the location and put the door number in byte 6.
        e.bytes = {lowByte(r.building),
                   lowByte(r.room >> 8),
                   lowByte(r.room),
                   lowByte(r.floor),
                   lowByte(r.district),
                   options.alarm,
                   0,
                   options.motor};
        entries << e;
        t.entryRooms << r.room;
    }
    return framed(t, entries);
}

HandHeldTransfer HandHeldTransfer::ofCommonDoors(const LockOptions &options) {
    HandHeldTransfer t;
    QList<HandHeldRecord> entries;
    for (int n = 1; n <= HandHeldCommonDoors; ++n) {
        HandHeldRecord e;
        e.address = static_cast<uint16_t>(HandHeldListAddress + 8 * (n - 1));
        e.bytes = {0, 0, 0, 0, 0, options.alarm, lowByte(n), options.motor};
        entries << e;
        t.entryRooms << n;
    }
    return framed(t, entries);
}

HandHeldResult SendHandHeldTransfer(const HandHeldTransfer &transfer, const HandHeldSender &send,
                                    const std::atomic<bool> &cancel, const HandHeldProgress &progress) {
    HandHeldResult result;
    const int total = transfer.entries();
    for (qsizetype i = 0; i < transfer.records.size(); ++i) {
        // Records 1 to total are the entries; the first is the header, then come the end mark
        // and the header again.
        const bool entry = i >= 1 && i <= total;
        // Cancel is checked before every record except the first.
        if (i > 0 && cancel.load()) {
            result.outcome = HandHeldOutcome::Cancelled;
            return result;
        }
        if (progress && entry) progress(result.entriesSent, total, transfer.entryRooms[i - 1]);
        // With three entries, progress comes before records 1, 2 and 3 with 0, 1 and 2 sent, then
        // as (3, 3, 0) before the end mark at index 4.
        if (progress && i == total + 1) progress(total, total, 0);
        result.code = send(transfer.records[i].values());
        // Stops at the first code other than rlOK; entriesSent counts only the entries that were
        // answered with rlOK.
        if (result.code != rlOK) {
            result.outcome = HandHeldOutcome::Failed;
            return result;
        }
        if (entry) ++result.entriesSent;
    }
    result.outcome = HandHeldOutcome::Sent;
    return result;
}

int16_t SendHandHeldTime(CardRunner &runner, const QDateTime &now) {
    int16_t time[6] = {};
    DateTimeToCardTime(now, time);
    // The seconds are set here from `now`, since the programmer's clock takes them.
    time[5] = static_cast<int16_t>(now.time().second());
    return CallPdaSetTime(runner, time);
}

}  // namespace pardova
