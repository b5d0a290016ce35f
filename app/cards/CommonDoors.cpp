/*
 * Converts between common-door numbers and the four flag words, keeps those flags in the
 * commondoor table, and reads or writes the Mifare common-data sector through a CardRunner. Door n
 * is bit (n-1)%8 of word (n-1)/8 everywhere, and in the table door n is the n-th row in ID order.
 * StoreCommonDoorFlags writes words into rows, LoadCommonDoorFlags rebuilds words from rows, and
 * ToggleCommonDoor flips one row between them. The common-data calls put the configured sector
 * into element 0 before the card call.
 */
#include "app/cards/CommonDoors.h"

#include <QSqlQuery>

#include "IniFile.h"
#include "Tarvik.h"
#include "app/cards/CardService.h"
#include "app/core/Database.h"
#include "app/core/Settings.h"

namespace pardova {

// Elements 0 to 15 keep their values; with 49 elements this zeroes 16 to 48 inclusive.
void CommonDataRecord::clearExtras() {
    for (std::size_t i = 16; i < values.size(); ++i)
        values[i] = 0;
}

void CommonDataRecord::setLiftRange(int k, int16_t building, int16_t firstFloor, int16_t lastFloor) {
    // Any k outside 0 to 3 is ignored; k = 3 writes elements 41 to 43, the last of the lift block.
    if (k < 0 || k > 3) return;
    const std::size_t at = 32 + 3 * static_cast<std::size_t>(k);
    values[at] = building;
    values[at + 1] = firstFloor;
    values[at + 2] = lastFloor;
}

QList<int> CommonDoorNumbers(const CommonDoorWords &doors) {
    QList<int> numbers;
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 8; ++b) {
            // Only bits 0 to 7 of each word count. Word 1 holding 0x05 gives doors 9 and 11; the
            // loop order keeps the list ascending.
            if (doors.words[static_cast<std::size_t>(w)] & (1 << b)) numbers << 8 * w + b + 1;
        }
    }
    return numbers;
}

CommonDoorWords CommonDoorWordsOf(const QList<int> &doors) {
    CommonDoorWords words;
    for (int door : doors) {
        // Door 10 is bit 9, so word 1 gets 0x02; a duplicate number only sets the same bit again.
        if (door < 1 || door > 32) continue;
        const int bit = door - 1;
        words.words[static_cast<std::size_t>(bit / 8)] |= static_cast<int16_t>(1 << (bit % 8));
    }
    return words;
}

void LoadDefaultCommonDoors(CommonDoorWords &doors) {
    // Starts zeroed, so whatever ReadDefaultCommonDoors leaves unset becomes 0; word 4 of `doors`
    // is not touched.
    uint16_t defaults[4] = {};
    ReadDefaultCommonDoors(defaults);
    for (int w = 0; w < 4; ++w)
        doors.words[static_cast<std::size_t>(w)] = static_cast<int16_t>(defaults[w]);
}

namespace {

constexpr int DoorCount = 32;

// The IDs of the rows that stand for doors 1 to 32, in door order.
QList<int> doorRowIds() {
    QSqlQuery q = RunQuery(QStringLiteral("select ID from commondoor order by ID"));
    QList<int> ids;
    // Stops after 32 IDs, so rows beyond the 32nd never take part.
    while (ids.size() < DoorCount && q.next())
        ids << q.value(0).toInt();
    return ids;
}

}  // namespace

QList<CommonDoorRow> ReadCommonDoors() {
    QSqlQuery q = RunQuery(QStringLiteral("select ID, cd_title, cd_describe, enabled from commondoor order by ID"));
    QList<CommonDoorRow> rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() != 0});
    return rows;
}

void StoreCommonDoorFlags(const CommonDoorWords &doors) {
    // Inside one transaction, so either every flag is updated or none.
    RunInTransaction([&] {
        const QList<int> ids = doorRowIds();
        // Fewer than 32 rows leaves the bits of the missing doors unstored; the flag is 0-based
        // here (door 0 is door number 1).
        for (int door = 0; door < ids.size(); ++door) {
            const bool on = doors.words[static_cast<std::size_t>(door / 8)] & (1 << (door % 8));
            RunQuery(QStringLiteral("update commondoor set enabled = ? where ID = ?"), {on ? 1 : 0, ids[door]});
        }
    });
}

void LoadCommonDoorFlags(CommonDoorWords &doors) {
    QSqlQuery q = RunQuery(QStringLiteral("select enabled from commondoor order by ID"));
    for (int w = 0; w < 4; ++w)
        doors.words[static_cast<std::size_t>(w)] = 0;
    for (int door = 0; door < DoorCount && q.next(); ++door) {
        if (q.value(0).toInt() != 0)
            doors.words[static_cast<std::size_t>(door / 8)] |= static_cast<int16_t>(1 << (door % 8));
    }
}

bool ToggleCommonDoor(int id) {
    // `1 - enabled` swaps 0 and 1. For an unknown ID the update touches nothing and the select
    // finds no row, so the result is false.
    RunQuery(QStringLiteral("update commondoor set enabled = 1 - enabled where ID = ?"), {id});
    QSqlQuery q = RunQuery(QStringLiteral("select enabled from commondoor where ID = ?"), {id});
    return q.next() && q.value(0).toInt() != 0;
}

void SaveCommonDoor(int id, const QString &title, const QString &describe) {
    RunQuery(QStringLiteral("update commondoor set cd_title = ?, cd_describe = ? where ID = ?"), {title, describe, id});
}

int M1CommonDataSector() {
    return static_cast<int>(settingsFile().readInteger(ini::Config, "M1CommonDataSector", 0));
}

int16_t WriteM1CommonData(CardRunner &runner, CommonDataRecord &record) {
    const int sector = M1CommonDataSector();
    // The sector goes into the caller's record even when it is 0; with 0 nothing reaches the card
    // and rlOK is returned.
    record.values[0] = static_cast<int16_t>(sector);
    if (sector == 0) return rlOK;
    return runner.run([&record] { return ::M1WriteCommonData(record.values.data()); });
}

int16_t ClearM1CommonData(CardRunner &runner) {
    // All zero; WriteM1CommonData then puts the sector into element 0.
    CommonDataRecord empty;
    return WriteM1CommonData(runner, empty);
}

int16_t ReadM1CommonData(CardRunner &runner, CommonDataRecord &record) {
    // Unlike the write, a sector of 0 is still passed to the card library.
    record.values[0] = static_cast<int16_t>(M1CommonDataSector());
    return runner.run([&record] { return ::M1ReadCommonData(record.values.data()); });
}

}  // namespace pardova
