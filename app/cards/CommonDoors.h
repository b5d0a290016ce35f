// The extras a card can carry besides its rooms: up to 32 common doors (flags in the card block)
// and, on Mifare cards, a common-data sector with lift floors and the validity.
#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

namespace pardova {

class CardRunner;

// Five words; words 0 to 3 carry the door flags in their low bytes: bit b of word w is door
// 8w + b + 1. Word 4 is carried along from a card read and read by nothing.
struct CommonDoorWords {
    std::array<int16_t, 5> words{};
    void clear() { words.fill(0); }
};

// The image of the card's common-data sector: element 0 the sector, elements 1 to 48 the data
// bytes (low byte of each).
struct CommonDataRecord {
    std::array<int16_t, 49> values{};
    // Elements 16 to 48: validity, card kind and lift ranges.
    void clearExtras();
    // Lift range k (0 to 3): building, first floor, last floor in elements 32 + 3k to 34 + 3k.
    void setLiftRange(int k, int16_t building, int16_t firstFloor, int16_t lastFloor);
};

// The four lift ranges of the lift window as the record carries them in elements 32 to 43:
// building number, first floor, last floor.
using LiftRanges = std::array<int16_t, 12>;

// The door numbers (1 to 32) whose flags are set in words 0 to 3, in ascending order.
QList<int> CommonDoorNumbers(const CommonDoorWords &doors);
// Words 0 to 3 for the given door numbers; numbers outside 1 to 32 are ignored, word 4 is 0.
CommonDoorWords CommonDoorWordsOf(const QList<int> &doors);

// Words 0 to 3 from the default common doors of the settings file (0 when missing); word 4 stays.
void LoadDefaultCommonDoors(CommonDoorWords &doors);

// The Enabled flags of the common-door table are the working copy of the door flags while the
// common-door window is open: door n is the n-th row in ID order (rows beyond the 32nd are no
// doors). Database errors reach the caller as std::runtime_error.
struct CommonDoorRow {
    int id = 0;
    QString title;     // cd_title
    QString describe;  // cd_describe
    bool enabled = false;
};
// Every row in ID order.
QList<CommonDoorRow> ReadCommonDoors();
// Sets the flags of the first 32 rows from the low bytes of words 0 to 3, all or nothing.
void StoreCommonDoorFlags(const CommonDoorWords &doors);
// Rebuilds words 0 to 3 from the flags (doors without a row are 0); word 4 is left as it is.
void LoadCommonDoorFlags(CommonDoorWords &doors);
// Flips the flag of the row with this ID; the new flag (false when there is no such row).
bool ToggleCommonDoor(int id);
// Stores the name and the description of the row with this ID.
void SaveCommonDoor(int id, const QString &title, const QString &describe);

// The Mifare common-data sector of the settings file ([Config] M1CommonDataSector, 0 = none).
int M1CommonDataSector();

// Writes the record to the card on the encoder after putting the configured sector into element
// 0; with no sector configured nothing is written and the result is 1.
int16_t WriteM1CommonData(CardRunner &runner, CommonDataRecord &record);
// Writes an empty common-data sector (same rule for no sector).
int16_t ClearM1CommonData(CardRunner &runner);
// Reads the card's common-data sector into the record after putting the configured sector into
// element 0; the card library's result.
int16_t ReadM1CommonData(CardRunner &runner, CommonDataRecord &record);

}  // namespace pardova
