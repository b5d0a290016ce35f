// Setting cards and the hand-held programmer: what a lock is told about itself at installation.
//
// A setting card names the lock's room (or common door), building, floor and district together
// with two option bytes: A, the door-alarm value, and M, the motor value, both taken from the
// settings file. The hand-held programmer gets the same entries for a whole list of rooms (or the
// 32 common doors) in its memory, record by record, and carries them to the locks.
//
// No widgets: the setting-card window fills the inputs, answers the prompts and shows the
// transfer's progress; tests call the same functions.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/cards/CardService.h"
#include "app/cards/CommonDoors.h"

namespace pardova {

class IniFile;
class UserPrompt;

// The two option bytes a lock takes from its setting card or from the hand-held.
struct LockOptions {
    uint8_t alarm = 0x30;  // A
    uint8_t motor = 0x40;  // M
};

// Byte A from [SystemInfo] of `settings` and the door-ajar alarm box:
//   ticked: DoorAlarmSound when it is 0, 16 or 32 (otherwise, a missing key included, 0);
//   not ticked: 0x30;
//   then OR 0x40 when enOpeningMusic is 1, OR OpenRecordUnit when it is 0, 4 or 8, OR
//   OpenRecordCounts when it is 0 to 3, OR 0x80 when LockEepType is 8.
uint8_t DoorAlarmValue(const IniFile &settings, bool openAlarm);
// Byte M: (MotorInterval AND 0x3F) OR 0x40; a missing key counts as 0.
uint8_t MotorValue(const IniFile &settings);
// Both bytes from the program's settings file, read afresh on every call.
LockOptions ReadLockOptions(bool openAlarm);

// A room as its lock learns it.
struct SettingRoom {
    int room = 0;
    int building = 0;
    int floor = 0;
    int district = 0;
};

// A setting card's validity: `from` less and `until` plus the tolerance (minutes), to the minute.
struct SettingPeriod {
    QDateTime start, end;
};
SettingPeriod SettingCardPeriod(const QDateTime &from, const QDateTime &until, int tolerance);

// The block MakeInstallCard is given for a room's lock; every field not named is 0. `cardRoom` is
// the room as the cards carry it (its number, or its ID where the cards carry IDs).
TCardInfo RoomSettingBlock(const SettingRoom &room, int16_t cardRoom, const LockOptions &options,
                           const SettingPeriod &period, bool lossReport);
// The block for a common-door lock: room 0 and the door's number (1 to 32) in Targets[8].
TCardInfo CommonDoorSettingBlock(int door, const LockOptions &options, const SettingPeriod &period, bool lossReport);
// The Mifare common-data record that follows a room's setting card: the room in element 0, 119
// in 1, floor and building in 3 and 4 (and the floor in 2), the validity in 16 to 25 with the
// years less 2000, the card kind 11 in 26, the building in 32 and 4 in 37.
CommonDataRecord SettingCardCommonData(int room, int16_t building, int16_t floor, const SettingPeriod &period);

// The common door a setting card and the hand-held name: the position (1 to 32) of the row with
// this ID among the common-door rows in ID order, as guest cards number their door flags; nothing
// when the row is missing or lies beyond the 32nd. Throws DbError.
std::optional<int> CommonDoorNumberOf(int id);

// One setting card.
struct SettingCardInput {
    std::optional<SettingRoom> room;  // a room's setting card: the room
    std::optional<int> commonDoor;    // a common-door setting card: the door number (the room is not used)
    SettingPeriod period;
    bool lossReport = false;  // "apply loss report": the card's override flag is 0
    LockOptions options;
    QString holder;
    QString user;
    bool useRoomId = false;       // the cards carry room IDs
    bool lift = false;            // the common-data record is written after a room's card
    bool encodeDirectly = false;  // the card on the encoder is read and cleared first
};

enum class SettingCardOutcome {
    Issued,         // written and recorded (the result was shown)
    NotCleared,     // the card on the encoder could not be read or cleared first; nothing written
    RoomGone,       // the room was deleted meanwhile; nothing written
    EncoderFailed,  // the encoder refused; the issue is kept as failed (the result was shown)
    NotRecorded,    // the card works, its record failed; the pending issue says so
};
struct SettingCardResult {
    SettingCardOutcome outcome = SettingCardOutcome::EncoderFailed;
    int16_t code = 0;      // the result shown: the card's, or the common data's when that was written
    int16_t cardCode = 0;  // the card's own result
    QString rom;
    QString error;  // NotRecorded: the database's words
};

// Writes the setting card through the card issue protocol (a pending issue "settingcard" first,
// the card, then its record with the holder and no explanation) and shows the result through
// `prompt`. After a room's card the common-data record is written when `lift` is set; its result
// then stands for the card's in what is shown. Throws DbError when the pending issue cannot be
// stored (no card is written then).
SettingCardResult IssueSettingCard(UserPrompt &prompt, CardRunner &runner, const SettingCardInput &input);

// The hand-held programmer's memory, written record by record: each record is the address and
// the eight bytes stored there.
inline constexpr uint16_t HandHeldStatusAddress = 0x1FA0;  // eight 0xFF while a transfer runs, 0 when done
inline constexpr uint16_t HandHeldListAddress = 0x1000;    // entry n at 0x1000 + 8(n - 1)
inline constexpr int HandHeldMaxRooms = 499;               // 0x1000 to 0x1F9F
inline constexpr int HandHeldCommonDoors = 32;

struct HandHeldRecord {
    uint16_t address = 0;
    std::array<uint8_t, 8> bytes{};
    // The ten values PDA_SetRoomNumber takes: address high and low byte, then the eight bytes.
    std::array<int16_t, 10> values() const;
};

// A whole transfer: the status header set, the entries, the end mark after the last entry and
// the header cleared, in the order they are sent.
struct HandHeldTransfer {
    QList<HandHeldRecord> records;
    QList<int> entryRooms;  // the room (or door number) of each entry, in order
    int notSent = 0;        // rooms of the list that did not fit
    int firstNotSent = 0;   // the first of them, when there are any

    int entries() const { return int(entryRooms.size()); }

    // Entries building, room high, room low, floor, district, A, 0, M; at most HandHeldMaxRooms,
    // a room that comes twice (a room with two stays) once.
    static HandHeldTransfer ofRooms(const QList<SettingRoom> &rooms, const LockOptions &options);
    // Entries 0, 0, 0, 0, 0, A, n, M for the doors 1 to 32.
    static HandHeldTransfer ofCommonDoors(const LockOptions &options);
};

enum class HandHeldOutcome {
    Sent,       // every record sent, the header cleared (the last result is the header's)
    Failed,     // a record was refused: the transfer ended there, the header stays set
    Cancelled,  // stopped after the current record: the header stays set
};
struct HandHeldResult {
    HandHeldOutcome outcome = HandHeldOutcome::Failed;
    int16_t code = 0;     // the result of the last record sent
    int entriesSent = 0;  // list entries the hand-held took
};

// Sends one record (PDA_SetRoomNumber in the program); its result.
using HandHeldSender = std::function<int16_t(const std::array<int16_t, 10> &record)>;
// Called before each entry is sent (`sent` of `total` sent so far, `room` the entry's room or
// door) and once all entries are through (room 0).
using HandHeldProgress = std::function<void(int sent, int total, int room)>;

// Sends the records one after another. A refused record ends the transfer at once; `cancel` is
// looked at between records (the record being sent is finished first). May run on any thread:
// it touches neither the database nor any window.
HandHeldResult SendHandHeldTransfer(const HandHeldTransfer &transfer, const HandHeldSender &send,
                                    const std::atomic<bool> &cancel, const HandHeldProgress &progress = {});

// The hand-held's clock: now, through PDA_SetTime.
int16_t SendHandHeldTime(CardRunner &runner, const QDateTime &now);

}  // namespace pardova
